// Resource-script statements of the user interface: dialogs, their initial list entries, menus
// and accelerator tables.

#include "platform/rc/RcParser.h"

#include "platform/rc/RcError.h"

#include <cstring>

namespace sdrc {

namespace {

// One script word and its value. Two words may share a value, such as WS_GROUP and WS_MINIMIZEBOX
// (both 0x00020000), because lookup goes from name to value and never back. Each name should
// appear once in the table, as the first match wins.
struct KnownName {
    const char* name;
    uint32_t value;
};

// Names a script may use without defining them: window, dialog and control styles, the
// standard command ids and virtual keys, with the values of the Windows API.
constexpr KnownName kKnownNames[] = {
    {"WS_OVERLAPPED", 0x00000000},
    {"WS_POPUP", 0x80000000},
    {"WS_CHILD", 0x40000000},
    {"WS_MINIMIZE", 0x20000000},
    {"WS_VISIBLE", 0x10000000},
    {"WS_DISABLED", 0x08000000},
    {"WS_CLIPSIBLINGS", 0x04000000},
    {"WS_CLIPCHILDREN", 0x02000000},
    {"WS_MAXIMIZE", 0x01000000},
    {"WS_CAPTION", 0x00C00000},
    {"WS_BORDER", 0x00800000},
    {"WS_DLGFRAME", 0x00400000},
    {"WS_VSCROLL", 0x00200000},
    {"WS_HSCROLL", 0x00100000},
    {"WS_SYSMENU", 0x00080000},
    {"WS_THICKFRAME", 0x00040000},
    {"WS_GROUP", 0x00020000},
    {"WS_TABSTOP", 0x00010000},
    {"WS_MINIMIZEBOX", 0x00020000},
    {"WS_MAXIMIZEBOX", 0x00010000},
    {"WS_EX_DLGMODALFRAME", 0x1},
    {"WS_EX_TOPMOST", 0x8},
    {"WS_EX_TRANSPARENT", 0x20},
    {"WS_EX_TOOLWINDOW", 0x80},
    {"WS_EX_CLIENTEDGE", 0x200},
    {"WS_EX_STATICEDGE", 0x20000},
    {"WS_EX_CONTROLPARENT", 0x10000},
    {"WS_EX_APPWINDOW", 0x40000},
    {"DS_SYSMODAL", 0x2},
    {"DS_3DLOOK", 0x4},
    {"DS_FIXEDSYS", 0x8},
    {"DS_SETFONT", 0x40},
    {"DS_MODALFRAME", 0x80},
    {"DS_CONTROL", 0x400},
    {"DS_CENTER", 0x800},
    {"DS_SHELLFONT", 0x48},
    {"BS_PUSHBUTTON", 0x0},
    {"BS_DEFPUSHBUTTON", 0x1},
    {"BS_CHECKBOX", 0x2},
    {"BS_AUTOCHECKBOX", 0x3},
    {"BS_RADIOBUTTON", 0x4},
    {"BS_3STATE", 0x5},
    {"BS_AUTO3STATE", 0x6},
    {"BS_GROUPBOX", 0x7},
    {"BS_AUTORADIOBUTTON", 0x9},
    {"BS_OWNERDRAW", 0xB},
    {"BS_LEFTTEXT", 0x20},
    {"BS_BITMAP", 0x80},
    {"BS_CENTER", 0x300},
    {"BS_VCENTER", 0xC00},
    {"BS_MULTILINE", 0x2000},
    {"BS_NOTIFY", 0x4000},
    {"BS_FLAT", 0x8000},
    {"ES_LEFT", 0x0},
    {"ES_CENTER", 0x1},
    {"ES_RIGHT", 0x2},
    {"ES_MULTILINE", 0x4},
    {"ES_UPPERCASE", 0x8},
    {"ES_LOWERCASE", 0x10},
    {"ES_PASSWORD", 0x20},
    {"ES_AUTOVSCROLL", 0x40},
    {"ES_AUTOHSCROLL", 0x80},
    {"ES_NOHIDESEL", 0x100},
    {"ES_READONLY", 0x800},
    {"ES_WANTRETURN", 0x1000},
    {"ES_NUMBER", 0x2000},
    {"SS_LEFT", 0x0},
    {"SS_CENTER", 0x1},
    {"SS_RIGHT", 0x2},
    {"SS_ICON", 0x3},
    {"SS_BLACKRECT", 0x4},
    {"SS_BLACKFRAME", 0x7},
    {"SS_OWNERDRAW", 0xD},
    {"SS_BITMAP", 0xE},
    {"SS_ETCHEDHORZ", 0x10},
    {"SS_ETCHEDVERT", 0x11},
    {"SS_ETCHEDFRAME", 0x12},
    {"SS_NOPREFIX", 0x80},
    {"SS_NOTIFY", 0x100},
    {"SS_CENTERIMAGE", 0x200},
    {"SS_REALSIZEIMAGE", 0x800},
    {"SS_SUNKEN", 0x1000},
    {"CBS_SIMPLE", 0x1},
    {"CBS_DROPDOWN", 0x2},
    {"CBS_DROPDOWNLIST", 0x3},
    {"CBS_OWNERDRAWFIXED", 0x10},
    {"CBS_AUTOHSCROLL", 0x40},
    {"CBS_SORT", 0x100},
    {"CBS_HASSTRINGS", 0x200},
    {"LBS_NOTIFY", 0x1},
    {"LBS_SORT", 0x2},
    {"LBS_NOINTEGRALHEIGHT", 0x100},
    {"LBS_HASSTRINGS", 0x40},
    {"UDS_WRAP", 0x1},
    {"UDS_SETBUDDYINT", 0x2},
    {"UDS_ALIGNRIGHT", 0x4},
    {"UDS_ALIGNLEFT", 0x8},
    {"UDS_AUTOBUDDY", 0x10},
    {"UDS_ARROWKEYS", 0x20},
    {"UDS_HORZ", 0x40},
    {"UDS_NOTHOUSANDS", 0x80},
    {"PBS_SMOOTH", 0x1},
    {"PBS_VERTICAL", 0x4},
    {"TCS_TABS", 0x0},
    {"TCS_MULTILINE", 0x200},
    {"TCS_FIXEDWIDTH", 0x400},
    {"TCS_FOCUSNEVER", 0x8000},
    {"TVS_HASBUTTONS", 0x1},
    {"TVS_HASLINES", 0x2},
    {"TVS_LINESATROOT", 0x4},
    {"TVS_SHOWSELALWAYS", 0x20},
    {"IDOK", 1},
    {"IDCANCEL", 2},
    {"IDABORT", 3},
    {"IDRETRY", 4},
    {"IDIGNORE", 5},
    {"IDYES", 6},
    {"IDNO", 7},
    {"IDCLOSE", 8},
    {"IDHELP", 9},
    {"IDC_STATIC", 0xFFFFFFFF},
    {"VK_BACK", 0x08},
    {"VK_TAB", 0x09},
    {"VK_RETURN", 0x0D},
    {"VK_ESCAPE", 0x1B},
    {"VK_SPACE", 0x20},
    {"VK_PRIOR", 0x21},
    {"VK_NEXT", 0x22},
    {"VK_END", 0x23},
    {"VK_HOME", 0x24},
    {"VK_LEFT", 0x25},
    {"VK_UP", 0x26},
    {"VK_RIGHT", 0x27},
    {"VK_DOWN", 0x28},
    {"VK_INSERT", 0x2D},
    {"VK_DELETE", 0x2E},
    {"VK_F1", 0x70},
    {"VK_F2", 0x71},
    {"VK_F3", 0x72},
    {"VK_F4", 0x73},
    {"VK_F5", 0x74},
    {"VK_F6", 0x75},
    {"VK_F7", 0x76},
    {"VK_F8", 0x77},
    {"VK_F9", 0x78},
    {"VK_F10", 0x79},
    {"VK_F11", 0x7A},
    {"VK_F12", 0x7B},
};

// Scans the table from the top with an exact, case-sensitive comparison. On a miss it returns
// false and leaves `value` as it was, so the caller has to test the result before using the
// number.
bool knownName(const std::string& name, uint32_t& value) {
    for (const KnownName& k : kKnownNames) {
        if (name == k.name) {
            value = k.value;
            return true;
        }
    }
    return false;
}

// A row of the table that turns a short control statement into a window class and starting styles.
// `hasText` decides the grammar: when false, as for EDITTEXT, COMBOBOX and LISTBOX, the statement
// starts directly with the control id. In `defaultStyle`, 0x00010000 is WS_TABSTOP, 0x00020000 is
// WS_GROUP and 0x00800000 is WS_BORDER.
struct ControlKind {
    const char* keyword;
    const char* className;
    uint32_t defaultStyle;
    bool hasText;
};

// Statement words and the control each makes, with its styles before the script's own.
constexpr ControlKind kControlKinds[] = {
    {"LTEXT", "Static", 0x0 | 0x00020000, true},
    {"RTEXT", "Static", 0x2 | 0x00020000, true},
    {"CTEXT", "Static", 0x1 | 0x00020000, true},
    {"ICON", "Static", 0x3, true},
    {"PUSHBUTTON", "Button", 0x0 | 0x00010000, true},
    {"DEFPUSHBUTTON", "Button", 0x1 | 0x00010000, true},
    {"CHECKBOX", "Button", 0x2 | 0x00010000, true},
    {"AUTOCHECKBOX", "Button", 0x3 | 0x00010000, true},
    {"STATE3", "Button", 0x5 | 0x00010000, true},
    {"AUTO3STATE", "Button", 0x6 | 0x00010000, true},
    {"RADIOBUTTON", "Button", 0x4, true},
    {"AUTORADIOBUTTON", "Button", 0x9, true},
    {"GROUPBOX", "Button", 0x7, true},
    {"EDITTEXT", "Edit", 0x0 | 0x00800000 | 0x00010000, false},
    {"COMBOBOX", "ComboBox", 0x1 | 0x00010000, false},
    {"LISTBOX", "ListBox", 0x1 | 0x00800000, false},
};

// WS_CHILD | WS_VISIBLE, together 0x50000000. Controls start from these bits, so a script has to
// write NOT WS_VISIBLE to get a hidden one.
constexpr uint32_t kChildVisible = 0x40000000 | 0x10000000;

// Translates the header constants a CONTROL statement may use as its class into the window class
// names they stand for. Everything else, such as "Button" or a class of the program's own, passes
// through unchanged.
std::string controlClass(const std::string& written) {
    if (written == "WC_TABCONTROL")
        return "SysTabControl32";
    if (written == "PROGRESS_CLASS")
        return "msctls_progress32";
    if (written == "UPDOWN_CLASS")
        return "msctls_updown32";
    if (written == "WC_TREEVIEW")
        return "SysTreeView32";
    return written;
}

// Appends the low 16 bits, low byte first: 0x1234 becomes 34 12. Higher bits are dropped, so
// callers must check the range beforehand, as parseAccelerators does for keys and commands.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

} // namespace

// Picks the parse function by the exact, upper-case type word. For any other word it returns false
// without reading a token or touching the script, so the caller can still treat the statement as
// another kind of resource. When it returns true, the whole statement has been read, including its
// closing END.
bool RcParser::parseUiResource(RcScript& script, const Token& type, uint16_t id, const std::string& name,
                               int line) {
    if (type.text == "DIALOG" || type.text == "DIALOGEX") {
        parseDialog(script, id, name, line, type.text == "DIALOGEX");
    } else if (type.text == "DLGINIT") {
        parseDialogInit(script, id, name, line);
    } else if (type.text == "MENU" || type.text == "MENUEX") {
        parseMenu(script, id, name, line);
    } else if (type.text == "ACCELERATORS") {
        parseAccelerators(script, id, name, line);
    } else {
        return false;
    }
    return true;
}

// Folds terms joined by `|` into `initial`, from left to right, and stops at the first token after
// a term that is not a pipe. NOT applies only to the term right after it and clears that term's
// bits. From 0x50010000, `NOT WS_TABSTOP | BS_FLAT` gives 0x50000000, then 0x50008000. At least
// one term is required. Ids, sizes and other plain numbers are read here too, with `initial` 0.
uint32_t RcParser::styleValue(uint32_t initial, const char* what) {
    uint32_t value = initial;
    for (;;) {
        bool negate = false;
        if (tok_.kind == TokenKind::Name && tok_.text == "NOT") {
            negate = true;
            advance();
        }
        uint32_t term = 0;
        if (tok_.kind == TokenKind::Number) {
            term = tok_.number;
        } else if (tok_.kind == TokenKind::Name && defines_.count(tok_.text)) {
            // The script's own defines are consulted before the built-in table, so a #define of
            // the same name wins. The count() test comes first because operator[] would add an
            // entry for an unknown name.
            term = defines_[tok_.text];
        } else if (tok_.kind != TokenKind::Name || !knownName(tok_.text, term)) {
            throw RcError(tok_.line, std::string("expected ") + what + ", found " +
                                         (tok_.kind == TokenKind::Name ? "'" + tok_.text + "'"
                                                                       : std::string("another token")));
        }
        advance();
        // The order of terms matters: a bit cleared by NOT comes back if a later term sets it
        // again.
        value = negate ? (value & ~term) : (value | term);
        if (tok_.kind != TokenKind::Pipe)
            return value;
        advance();
    }
}

// Reads a position or size that must fit a signed 16-bit field. The check is made on the unsigned
// value, so 32767 passes, while 32768 and anything that wrapped round from below zero are rejected
// instead of being cut to 16 bits.
int16_t RcParser::coordinate(const char* what) {
    // Kept before styleValue moves on, since the token after the number may already be on the next
    // line.
    int line = tok_.line;
    uint32_t v = styleValue(0, what);
    if (v > 0x7FFF)
        throw RcError(line, std::string(what) + " must be 0 to 32767, found " + std::to_string(v));
    return static_cast<int16_t>(v);
}

// Reads the position and size, then the options up to BEGIN, then the controls up to END. The
// result is built in a local and joins the script only at the end, so an error halfway leaves no
// partial dialog behind. `extended` matters only for the optional help id.
void RcParser::parseDialog(RcScript& script, uint16_t id, const std::string& name, int line, bool extended) {
    // A dialog is identified by id and name together, since a named one has no number of its own.
    // A second one with the same pair is an error reported at the later statement.
    for (const DialogResource& d : script.dialogs) {
        if (d.id == id && d.name == name)
            throw RcError(line,
                          "dialog " + (name.empty() ? std::to_string(id) : name) + " is already defined");
    }
    DialogResource res;
    res.id = id;
    res.name = name;
    res.line = line;
    sdui::DialogTemplate& d = res.dialog;
    d.x = coordinate("the dialog's x");
    expect(TokenKind::Comma, "','");
    d.y = coordinate("the dialog's y");
    expect(TokenKind::Comma, "','");
    d.cx = coordinate("the dialog's width");
    expect(TokenKind::Comma, "','");
    d.cy = coordinate("the dialog's height");
    // Only DIALOGEX may carry a fifth number. It is parsed so that the statement reads correctly,
    // but its value is not kept.
    if (extended && tok_.kind == TokenKind::Comma) {
        advance();
        styleValue(0, "a help id");
    }
    d.style = 0x80000000 | 0x00800000 | 0x00080000; // WS_POPUP | WS_BORDER | WS_SYSMENU unless STYLE says
    bool hasCaption = false;
    // BEGIN has a token kind of its own, so the first token that is not a name ends the options.
    // They may come in any order, and a repeated option overwrites the earlier value.
    while (tok_.kind == TokenKind::Name) {
        Token option = tok_;
        advance();
        if (option.text == "STYLE") {
            // STYLE replaces the default instead of adding to it: starting from 0, `STYLE
            // WS_CHILD` yields 0x40000000 with none of the pop-up, border or system menu bits
            // left.
            d.style = styleValue(0, "a style");
        } else if (option.text == "EXSTYLE") {
            d.exStyle = styleValue(0, "an extended style");
        } else if (option.text == "CAPTION") {
            d.caption = expect(TokenKind::String, "a caption in quotes").text;
            hasCaption = true;
        } else if (option.text == "FONT") {
            d.pointSize = static_cast<WORD>(styleValue(0, "a point size"));
            expect(TokenKind::Comma, "','");
            d.fontName = expect(TokenKind::String, "a font name in quotes").text;
            // These numbers are checked for syntax and then dropped; only the point size and the
            // font name reach the template.
            while (tok_.kind == TokenKind::Comma) { // weight, italic, character set
                advance();
                styleValue(0, "a font number");
            }
        } else if (option.text == "MENU") {
            // A menu given by number is stored as "#" and its decimal digits, which keeps ids and
            // names apart in one string field. With `#define IDR_MAIN 101`, both `MENU 101` and
            // `MENU IDR_MAIN` give "#101", while an undefined name is kept as a resource name.
            if (tok_.kind == TokenKind::Number) {
                d.menuName = "#" + std::to_string(tok_.number);
            } else {
                d.menuName = expect(TokenKind::Name, "a menu name").text;
                if (defines_.count(d.menuName))
                    d.menuName = "#" + std::to_string(defines_[d.menuName]);
                // expect() has already moved past the name, so the advance() below, meant for the
                // number case, must be skipped or it would swallow the next option.
                continue;
            }
            advance();
        } else if (option.text == "CLASS") {
            d.className = expect(TokenKind::String, "a class name in quotes").text;
        } else if (option.text == "LANGUAGE") {
            styleValue(0, "a language number");
            expect(TokenKind::Comma, "','");
            styleValue(0, "a sublanguage number");
        } else if (option.text == "CHARACTERISTICS" || option.text == "VERSION") {
            styleValue(0, "a number");
        } else {
            throw RcError(option.line, "unknown dialog option '" + option.text + "'");
        }
    }
    // Done after the loop because a STYLE written after CAPTION would otherwise wipe the bits out
    // again. With the default style, 0x80880000 becomes 0x80C80000.
    if (hasCaption)
        d.style |= 0x00C00000; // WS_CAPTION
    expect(TokenKind::Begin, "BEGIN of the dialog's controls");
    // Finish is the word END, whereas End is the end of the input. Testing for End inside the loop
    // gives an unclosed dialog its own message.
    while (tok_.kind != TokenKind::Finish) {
        if (tok_.kind == TokenKind::End)
            throw RcError(tok_.line, "dialog is not closed by END");
        Token keyword = expect(TokenKind::Name, "a control statement");
        parseDialogControl(d, keyword);
    }
    advance();
    // `d` refers into `res`, so it must not be used once `res` has been moved.
    script.dialogs.push_back(std::move(res));
}

// Reads one control, starting with the token after its keyword, and appends it to the dialog.
// CONTROL spells out class and style before the position; the short statements take both from
// kControlKinds and allow a style only after the size. Controls keep the order of the script.
void RcParser::parseDialogControl(sdui::DialogTemplate& dialog, const Token& keyword) {
    sdui::DialogItemTemplate item;
    if (keyword.text == "CONTROL") {
        item.text = expect(TokenKind::String, "the control's text in quotes").text;
        expect(TokenKind::Comma, "','");
        // The conversion to int turns IDC_STATIC, 0xFFFFFFFF, into -1.
        item.id = static_cast<int>(styleValue(0, "a control id"));
        expect(TokenKind::Comma, "','");
        if (tok_.kind == TokenKind::String || tok_.kind == TokenKind::Name) {
            item.className = controlClass(tok_.text);
            advance();
        } else {
            throw RcError(tok_.line, "expected the control's class");
        }
        expect(TokenKind::Comma, "','");
        // Starts from the child and visible bits, so the script need not name them but can still
        // remove one: `NOT WS_VISIBLE` leaves 0x40000000.
        item.style = styleValue(kChildVisible, "a style");
        expect(TokenKind::Comma, "','");
    } else {
        const ControlKind* kind = nullptr;
        for (const ControlKind& k : kControlKinds) {
            if (keyword.text == k.keyword)
                kind = &k;
        }
        if (kind == nullptr)
            throw RcError(keyword.line, "unknown control statement '" + keyword.text + "'");
        item.className = kind->className;
        if (kind->hasText) {
            // In place of quoted text a statement may give a resource id, stored as "#" and the
            // decimal number: `ICON 101, …` has the text "#101".
            if (tok_.kind == TokenKind::String) {
                item.text = tok_.text;
                advance();
            } else {
                item.text = "#" + std::to_string(styleValue(0, "an icon id")); // ICON by resource id
            }
            expect(TokenKind::Comma, "','");
        }
        item.id = static_cast<int>(styleValue(0, "a control id"));
        expect(TokenKind::Comma, "','");
        // For DEFPUSHBUTTON this gives 0x50010001: child, visible, tab stop and default button. A
        // style written after the size is combined with this value.
        item.style = kind->defaultStyle | kChildVisible;
    }
    item.x = coordinate("the control's x");
    expect(TokenKind::Comma, "','");
    item.y = coordinate("the control's y");
    // ICON may end after its position. The width and height then keep the template's initial
    // values.
    if (keyword.text == "ICON" && tok_.kind != TokenKind::Comma) {
        dialog.items.push_back(std::move(item));
        return;
    }
    expect(TokenKind::Comma, "','");
    item.cx = coordinate("the control's width");
    expect(TokenKind::Comma, "','");
    item.cy = coordinate("the control's height");
    if (tok_.kind == TokenKind::Comma) {
        advance();
        // The optional tail differs: CONTROL has had its style already, so one extended style is
        // all that can follow, while the short statements take a style and then an extended style.
        if (keyword.text == "CONTROL") {
            item.exStyle = styleValue(0, "an extended style");
        } else {
            // Passing the current style as the start lets a script switch off a default:
            // PUSHBUTTON with `NOT WS_TABSTOP` goes from 0x50010000 to 0x50000000.
            item.style = styleValue(item.style, "a style");
            if (tok_.kind == TokenKind::Comma) {
                advance();
                item.exStyle = styleValue(0, "an extended style");
            }
        }
    }
    dialog.items.push_back(std::move(item));
}

// Reads groups of one control id and its quoted entries. Nothing separates the groups except the
// missing comma: after `IDC_A, "x", "y"` the next token without a comma starts a new control. An
// id without entries gives an empty list, and an id written twice gives two lists in script order.
// Whether the control exists in a dialog is not checked here.
void RcParser::parseDialogInit(RcScript& script, uint16_t id, const std::string& name, int line) {
    DialogInitResource init;
    init.id = id;
    init.name = name;
    init.line = line;
    expect(TokenKind::Begin, "BEGIN after DLGINIT");
    while (tok_.kind != TokenKind::Finish) {
        if (tok_.kind == TokenKind::End)
            throw RcError(tok_.line, "DLGINIT is not closed by END");
        int control = static_cast<int>(styleValue(0, "a control id"));
        std::vector<std::string> entries;
        while (tok_.kind == TokenKind::Comma) {
            advance();
            entries.push_back(expect(TokenKind::String, "a list entry in quotes").text);
        }
        init.lists.emplace_back(control, std::move(entries));
    }
    advance();
    script.dialogInits.push_back(std::move(init));
}

// Unlike a dialog, a menu is turned into its stored bytes right away and goes to script.binaries.
// This function takes the BEGIN, and parseMenuItems reads everything up to and including the
// matching END.
void RcParser::parseMenu(RcScript& script, uint16_t id, const std::string& name, int line) {
    sdui::MenuTemplate menu;
    expect(TokenKind::Begin, "BEGIN of the menu");
    parseMenuItems(menu.items, 1);
    BinaryResource res;
    res.typeId = 4; // RT_MENU
    res.id = id;
    res.name = name;
    res.line = line;
    res.bytes = menu.serialize();
    script.binaries.push_back(std::move(res));
}

// Reads the items of one level and calls itself for each POPUP. The caller must have taken the
// BEGIN; this function takes the END that closes its level, so after an inner call the outer loop
// stands at the next item. `depth` is 1 for the menu bar, and 16 is the last level allowed, which
// also bounds the recursion.
void RcParser::parseMenuItems(std::vector<sdui::MenuItemTemplate>& items, int depth) {
    if (depth > 16)
        throw RcError(tok_.line, "menus nest deeper than 16 levels");
    while (tok_.kind != TokenKind::Finish) {
        if (tok_.kind == TokenKind::End)
            throw RcError(tok_.line, "menu is not closed by END");
        Token keyword = expect(TokenKind::Name, "MENUITEM or POPUP");
        sdui::MenuItemTemplate item;
        // Tested before anything else because SEPARATOR is a bare word where other items have
        // quoted text. A separator has no id and takes no options.
        if (keyword.text == "MENUITEM" && tok_.kind == TokenKind::Name && tok_.text == "SEPARATOR") {
            advance();
            item.flags = sdui::MF_SEPARATOR;
            items.push_back(std::move(item));
            continue;
        }
        if (keyword.text != "MENUITEM" && keyword.text != "POPUP")
            throw RcError(keyword.line, "expected MENUITEM or POPUP, found '" + keyword.text + "'");
        item.text = expect(TokenKind::String, "the item's text in quotes").text;
        if (keyword.text == "MENUITEM") {
            expect(TokenKind::Comma, "','");
            item.id = styleValue(0, "a command id");
        } else {
            item.flags |= sdui::MF_POPUP;
        }
        // Options need a comma before each one and add up, so `GRAYED, CHECKED` sets both flags.
        // For a POPUP they stand between the text and BEGIN.
        while (tok_.kind == TokenKind::Comma) {
            advance();
            Token option = expect(TokenKind::Name, "a menu item option");
            if (option.text == "GRAYED") {
                item.flags |= sdui::MF_GRAYED;
            } else if (option.text == "INACTIVE") {
                item.flags |= sdui::MF_DISABLED;
            } else if (option.text == "CHECKED") {
                item.flags |= sdui::MF_CHECKED;
            } else if (option.text == "MENUBARBREAK") {
                item.flags |= sdui::MF_MENUBARBREAK;
            } else if (option.text == "MENUBREAK") {
                item.flags |= sdui::MF_MENUBREAK;
            } else if (option.text == "HELP") {
                item.flags |= sdui::MF_HELP;
            } else {
                throw RcError(option.line, "unknown menu item option '" + option.text + "'");
            }
        }
        if (keyword.text == "POPUP") {
            expect(TokenKind::Begin, "BEGIN of the pop-up");
            parseMenuItems(item.items, depth + 1);
        }
        items.push_back(std::move(item));
    }
    advance();
}

// Collects all entries first and writes the bytes afterwards, because the last entry needs a mark
// that can't be known while reading. `line` is the statement's own line, used for the empty-table
// error; faults within an entry are reported at that entry.
void RcParser::parseAccelerators(RcScript& script, uint16_t id, const std::string& name, int line) {
    struct Entry {
        uint32_t flags, key, command;
    };
    std::vector<Entry> entries;
    expect(TokenKind::Begin, "BEGIN of the accelerator table");
    while (tok_.kind != TokenKind::Finish) {
        if (tok_.kind == TokenKind::End)
            throw RcError(tok_.line, "ACCELERATORS is not closed by END");
        const int entryLine = tok_.line;
        Entry e{0, 0, 0};
        std::string keyText;
        bool isText = tok_.kind == TokenKind::String;
        if (isText) {
            keyText = tok_.text;
            advance();
            // Lengths are in bytes. A single "^" stands for that character itself; with two bytes
            // the first must be "^". A character that takes two bytes in UTF-8 is therefore
            // refused.
            if (keyText.empty() || keyText.size() > 2 || (keyText.size() == 2 && keyText[0] != '^'))
                throw RcError(entryLine, "an accelerator key is one character or ^ and a letter, found \"" +
                                             keyText + "\"");
        } else {
            e.key = styleValue(0, "a key");
        }
        expect(TokenKind::Comma, "','");
        e.command = styleValue(0, "a command id");
        bool virtualKey = false;
        while (tok_.kind == TokenKind::Comma) {
            advance();
            Token option = expect(TokenKind::Name, "an accelerator option");
            if (option.text == "VIRTKEY") {
                virtualKey = true;
                e.flags |= 0x01;
            } else if (option.text == "ASCII") {
                virtualKey = false;
            } else if (option.text == "NOINVERT") {
                e.flags |= 0x02;
            } else if (option.text == "SHIFT") {
                e.flags |= 0x04;
            } else if (option.text == "CONTROL") {
                e.flags |= 0x08;
            } else if (option.text == "ALT") {
                e.flags |= 0x10;
            } else {
                throw RcError(option.line, "unknown accelerator option '" + option.text + "'");
            }
        }
        // The key text is converted only now because VIRTKEY, which changes its meaning, comes
        // after it. "s" gives 0x73 as a character but 0x53 with VIRTKEY, since virtual key codes
        // of letters are those of the capitals.
        if (isText) {
            unsigned char c = static_cast<unsigned char>(keyText.back());
            if (keyText.size() == 2) {
                if (c >= 'a' && c <= 'z')
                    c = static_cast<unsigned char>(c - 'a' + 'A');
                // Both "^S" and "^s" give 0x53 - 0x40 = 0x13. A character below '@', as in "^1",
                // makes the difference negative; as an unsigned number it is huge and fails the
                // range check below.
                e.key = static_cast<uint32_t>(c - '@'); // ^S: the control character
            } else {
                e.key = (virtualKey && c >= 'a' && c <= 'z') ? static_cast<uint32_t>(c - 'a' + 'A') : c;
            }
        }
        // Both values are stored in 16 bits, and put16 would cut off larger ones silently.
        if (e.key > 0xFFFF || e.command > 0xFFFF)
            throw RcError(entryLine, "accelerator key and command must be below 65536");
        entries.push_back(e);
    }
    advance();
    // The end of the table is marked on its last entry, so a table without entries could not be
    // written.
    if (entries.empty())
        throw RcError(line, "accelerator table is empty");
    BinaryResource res;
    res.typeId = 9; // RT_ACCELERATOR: entries of flags, key, command and padding, 16 bits each
    res.id = id;
    res.name = name;
    res.line = line;
    for (size_t i = 0; i < entries.size(); ++i) {
        // 0x80 marks the last entry. A table holding only `"^S", 100` becomes the words 0x80,
        // 0x13, 100, 0, which is eight bytes.
        put16(res.bytes, entries[i].flags | (i + 1 == entries.size() ? 0x80 : 0));
        put16(res.bytes, entries[i].key);
        put16(res.bytes, entries[i].command);
        put16(res.bytes, 0);
    }
    script.binaries.push_back(std::move(res));
}

} // namespace sdrc
