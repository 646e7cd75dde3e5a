// The built-in controls: buttons, edits, statics, combo boxes, list boxes, progress and tab
// controls (the up-down control has a file of its own). Each keeps its state in the window's
// ControlState and tells its parent about user changes with WM_COMMAND or WM_NOTIFY, as the
// system's dialogs expect.

#include "platform/ui/Presenter.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/icons.h"
#include "platform/ui/ui.h"

#include "platform/base/CodePage.h"
#include "platform/base/SystemInfo.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

using sdui::ControlState;
using sdui::ListItem;
using sdui::Window;
using sdui::WindowSystem;
using sdui::ws;

namespace {

// Runs `fn` on the control's record under the window-system lock; answers `fallback` when
// the window is gone.
template <typename Fn, typename R> R withWindow(HWND hwnd, R fallback, Fn fn) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    std::shared_ptr<Window> w = ws().find(hwnd);
    if (!w)
        return fallback;
    return fn(*w);
}

std::string encodeUtf8(uint32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

// Start of the UTF-8 character that ends just before byte `pos`.
int previousCharStart(const std::string& text, int pos) {
    int p = pos - 1;
    while (p > 0 && (static_cast<unsigned char>(text[static_cast<size_t>(p)]) & 0xC0) == 0x80)
        --p;
    return std::max(p, 0);
}

int nextCharEnd(const std::string& text, int pos) {
    int n = static_cast<int>(text.size());
    int p = pos + 1;
    while (p < n && (static_cast<unsigned char>(text[static_cast<size_t>(p)]) & 0xC0) == 0x80)
        ++p;
    return std::min(p, n);
}

DWORD styleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
}

bool lessNoCase(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// ---- buttons -------------------------------------------------------------------------------

DWORD buttonType(HWND hwnd) {
    return styleOf(hwnd) & BS_TYPEMASK;
}

bool isRadio(DWORD type) {
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// The auto radio buttons of the group around `hwnd`: siblings from the group start (WS_GROUP)
// to the next group start.
std::vector<HWND> radioGroup(HWND hwnd) {
    std::vector<HWND> siblings;
    HWND parent = GetParent(hwnd);
    withWindow(parent, 0, [&](Window& p) {
        siblings = p.children;
        return 0;
    });
    std::vector<HWND> group;
    auto self = std::find(siblings.begin(), siblings.end(), hwnd);
    if (self == siblings.end())
        return {hwnd};
    auto begin = self;
    while (begin != siblings.begin() && !(styleOf(*begin) & WS_GROUP))
        --begin;
    for (auto it = begin; it != siblings.end(); ++it) {
        if (it != begin && (styleOf(*it) & WS_GROUP))
            break;
        if (buttonType(*it) == BS_AUTORADIOBUTTON)
            group.push_back(*it);
    }
    return group;
}

// Asks the parent of an owner-drawn button to draw it (WM_DRAWITEM) on the button's surface.
void requestDraw(HWND hwnd, UINT action) {
    if (buttonType(hwnd) != BS_OWNERDRAW)
        return;
    HWND parent = GetParent(hwnd);
    if (parent == nullptr)
        return;
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    dis.itemAction = action;
    withWindow(hwnd, 0, [&](Window& w) {
        if (w.control.pushed)
            dis.itemState |= ODS_SELECTED;
        if (w.style & WS_DISABLED)
            dis.itemState |= ODS_DISABLED;
        if (ws().focus == hwnd)
            dis.itemState |= ODS_FOCUS;
        if (w.uiState & UISF_HIDEFOCUS)
            dis.itemState |= ODS_NOFOCUSRECT;
        if (w.uiState & UISF_HIDEACCEL)
            dis.itemState |= ODS_NOACCEL;
        return 0;
    });
    dis.hwndItem = hwnd;
    GetClientRect(hwnd, &dis.rcItem);
    dis.hDC = GetDC(hwnd);
    SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    ReleaseDC(hwnd, dis.hDC);
}

void buttonClicked(HWND hwnd) {
    DWORD type = buttonType(hwnd);
    if (type == BS_AUTOCHECKBOX) {
        WPARAM check = static_cast<WPARAM>(SendMessageA(hwnd, BM_GETCHECK, 0, 0));
        SendMessageA(hwnd, BM_SETCHECK, check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    } else if (type == BS_AUTO3STATE) {
        WPARAM check = static_cast<WPARAM>(SendMessageA(hwnd, BM_GETCHECK, 0, 0));
        SendMessageA(hwnd, BM_SETCHECK, (check + 1) % 3, 0);
    } else if (type == BS_AUTORADIOBUTTON) {
        for (HWND other : radioGroup(hwnd)) {
            if (other != hwnd)
                SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        SendMessageA(hwnd, BM_SETCHECK, BST_CHECKED, 0);
    }
    sdui::notifyParent(hwnd, BN_CLICKED);
}

} // namespace

namespace sdui {

void notifyParent(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (parent == nullptr || !IsWindow(parent))
        return;
    int id = GetDlgCtrlID(control);
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code),
                 reinterpret_cast<LPARAM>(control));
}

LRESULT notifyParentNmhdr(HWND control, UINT code) {
    HWND parent = GetParent(control);
    if (parent == nullptr || !IsWindow(parent))
        return 0;
    NMHDR hdr{control, static_cast<UINT_PTR>(GetDlgCtrlID(control)), code};
    return SendMessageA(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

LRESULT buttonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case BM_GETCHECK:
        return withWindow(hwnd, LRESULT{0}, [](Window& w) { return static_cast<LRESULT>(w.control.check); });
    case BM_SETCHECK:
        withWindow(hwnd, 0, [&](Window& w) {
            DWORD type = w.style & BS_TYPEMASK;
            if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW ||
                type == BS_GROUPBOX)
                return 0;
            w.control.check = (type == BS_3STATE || type == BS_AUTO3STATE)
                                  ? std::min<WPARAM>(wParam, BST_INDETERMINATE)
                                  : (wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED);
            // Tab reaches the checked radio button of a group, and only that one.
            if (isRadio(type)) {
                if (w.control.check == BST_CHECKED)
                    w.style |= WS_TABSTOP;
                else
                    w.style &= ~WS_TABSTOP;
            }
            w.needsPaint = true;
            return 0;
        });
        return 0;
    case BM_GETSTATE:
        return withWindow(hwnd, LRESULT{0}, [&](Window& w) {
            LRESULT s = static_cast<LRESULT>(w.control.check);
            if (w.control.pushed)
                s |= BST_PUSHED;
            if (ws().focus == hwnd)
                s |= BST_FOCUS;
            return s;
        });
    case BM_SETSTATE: {
        bool changed = withWindow(hwnd, false, [&](Window& w) {
            bool was = w.control.pushed;
            w.control.pushed = wParam != 0;
            return was != w.control.pushed;
        });
        if (changed)
            requestDraw(hwnd, ODA_SELECT);
        return 0;
    }
    case BM_SETSTYLE:
        withWindow(hwnd, 0, [&](Window& w) {
            w.style = (w.style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFFu);
            return 0;
        });
        return 0;
    case BM_SETIMAGE:
        return withWindow(hwnd, LRESULT{0}, [&](Window& w) {
            HANDLE old = w.control.image;
            w.control.image = reinterpret_cast<HANDLE>(lParam);
            return reinterpret_cast<LRESULT>(old);
        });
    case BM_GETIMAGE:
        return withWindow(hwnd, LRESULT{0},
                          [](Window& w) { return reinterpret_cast<LRESULT>(w.control.image); });
    case BM_CLICK:
        if (!acceptsInput(hwnd))
            return 0;
        SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageA(hwnd, WM_LBUTTONUP, 0, 0);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (buttonType(hwnd) == BS_GROUPBOX || !acceptsInput(hwnd))
            return 0;
        withWindow(hwnd, 0, [](Window& w) {
            w.control.pushed = true;
            return 0;
        });
        if ((styleOf(hwnd) & WS_TABSTOP) || isRadio(buttonType(hwnd)))
            SetFocus(hwnd);
        requestDraw(hwnd, ODA_SELECT);
        return 0;
    case WM_LBUTTONUP: {
        bool wasPushed = withWindow(hwnd, false, [](Window& w) {
            bool p = w.control.pushed;
            w.control.pushed = false;
            return p;
        });
        if (wasPushed) {
            requestDraw(hwnd, ODA_SELECT);
            buttonClicked(hwnd);
        }
        return 0;
    }
    case WM_PAINT:
        DefWindowProcA(hwnd, msg, wParam, lParam);
        requestDraw(hwnd, ODA_DRAWENTIRE);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE)
            SendMessageA(hwnd, BM_CLICK, 0, 0);
        return 0;
    case WM_NCHITTEST:
        // A group box only frames the controls inside it: the mouse goes to what lies below.
        return buttonType(hwnd) == BS_GROUPBOX ? HTTRANSPARENT : DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE: {
        DWORD type = buttonType(hwnd);
        if (type == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW)
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (isRadio(type))
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type == BS_GROUPBOX)
            return DLGC_STATIC;
        return DLGC_BUTTON;
    }
    case WM_SETFOCUS:
        if (styleOf(hwnd) & BS_NOTIFY)
            notifyParent(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (styleOf(hwnd) & BS_NOTIFY)
            notifyParent(hwnd, BN_KILLFOCUS);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// ---- edits ---------------------------------------------------------------------------------

namespace {

struct EditEdit {
    bool changed = false;
    bool refused = false;
    bool hitLimit = false;
};

// Replaces the selection with `insert` (cut at the limit without splitting a character).
EditEdit replaceSelection(HWND hwnd, const std::string& insert, bool refuseWhenLong) {
    return withWindow(hwnd, EditEdit{}, [&](Window& w) {
        EditEdit e;
        ControlState& c = w.control;
        int len = static_cast<int>(w.text.size());
        int a = std::clamp(std::min(c.selStart, c.selEnd), 0, len);
        int b = std::clamp(std::max(c.selStart, c.selEnd), 0, len);
        size_t kept = w.text.size() - static_cast<size_t>(b - a);
        std::string piece = insert;
        if (kept + piece.size() > c.limit) {
            e.hitLimit = true;
            if (refuseWhenLong) {
                e.refused = true;
                return e;
            }
            size_t room = c.limit > kept ? c.limit - kept : 0;
            piece.resize(SdUtf8CutLength(piece, room));
        }
        if (piece.empty() && a == b)
            return e;
        w.text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), piece);
        c.selStart = c.selEnd = a + static_cast<int>(piece.size());
        c.modified = true;
        e.changed = true;
        return e;
    });
}

void editChanged(HWND hwnd) {
    sdui::notifyParent(hwnd, EN_UPDATE);
    sdui::notifyParent(hwnd, EN_CHANGE);
}

void editRefused(HWND hwnd, bool hitLimit) {
    MessageBeep(static_cast<UINT>(-1));
    if (hitLimit)
        sdui::notifyParent(hwnd, EN_MAXTEXT);
}

constexpr UINT kVkEnd = 0x23;
constexpr UINT kVkHome = 0x24;
constexpr UINT kMouseShift = 0x0004; // MK_SHIFT

bool keyHeld(UINT key) {
    return (GetKeyState(static_cast<int>(key)) & 0x8000) != 0;
}

// Letters, digits, the underscore and every character beyond ASCII make words; a double click
// selects the run of such characters (or of the other kind) around the point.
bool wordByte(unsigned char c) {
    return c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

bool digitAt(const std::string& text, int i) {
    return i >= 0 && i < static_cast<int>(text.size()) && text[static_cast<size_t>(i)] >= '0' &&
           text[static_cast<size_t>(i)] <= '9';
}

// Whether the byte at `i` belongs to a word: a word byte, or a decimal point or thousands
// separator between two digits, so that a number ("142.2", "1,024") is one word while a name's
// extension ("scan_01.pdf") stays a word of its own.
bool inWord(const std::string& text, int i) {
    const char c = text[static_cast<size_t>(i)];
    if ((c == '.' || c == ',') && digitAt(text, i - 1) && digitAt(text, i + 1))
        return true;
    return wordByte(static_cast<unsigned char>(c));
}

// The start of the word before `pos` (Ctrl+Left) and the start of the next word (Ctrl+Right).
int wordLeft(const std::string& text, int pos) {
    while (pos > 0 && !inWord(text, pos - 1))
        pos = previousCharStart(text, pos);
    while (pos > 0 && inWord(text, pos - 1))
        pos = previousCharStart(text, pos);
    return pos;
}

int wordRight(const std::string& text, int pos) {
    const int n = static_cast<int>(text.size());
    while (pos < n && inWord(text, pos))
        pos = nextCharEnd(text, pos);
    while (pos < n && !inWord(text, pos))
        pos = nextCharEnd(text, pos);
    return pos;
}

// Moves the caret to `caret`; with `extend` the anchor stays (Shift), else the selection closes.
void setCaret(HWND hwnd, int caret, bool extend) {
    withWindow(hwnd, 0, [&](Window& w) {
        caret = std::clamp(caret, 0, static_cast<int>(w.text.size()));
        w.control.selEnd = caret;
        if (!extend)
            w.control.selStart = caret;
        w.needsPaint = true;
        return 0;
    });
    sdui::caretMoved();
}

// The character boundary nearest to a client x.
int boundaryAt(HWND hwnd, int clientX) {
    const sdui::EditLayout layout = sdui::editLayout(hwnd);
    const int x = clientX - layout.left;
    size_t best = 0;
    for (size_t i = 1; i < layout.xs.size(); ++i) {
        if (std::abs(layout.xs[i] - x) < std::abs(layout.xs[best] - x))
            best = i;
    }
    return layout.bytes.empty() ? 0 : layout.bytes[best];
}

// The arrows, Home and End (Shift extends the selection, Ctrl moves by words), Ctrl+A and
// Delete; false for keys the edit leaves alone.
bool editKey(HWND hwnd, UINT key) {
    const bool shift = keyHeld(VK_SHIFT);
    const bool control = keyHeld(VK_CONTROL);
    struct Sel {
        std::string text;
        int anchor = 0;
        int caret = 0;
    } s = withWindow(hwnd, Sel{}, [](Window& w) {
        const int n = static_cast<int>(w.text.size());
        return Sel{w.text, std::clamp(w.control.selStart, 0, n), std::clamp(w.control.selEnd, 0, n)};
    });
    const int low = std::min(s.anchor, s.caret);
    const int high = std::max(s.anchor, s.caret);
    switch (key) {
    case VK_LEFT:
        if (control)
            setCaret(hwnd, wordLeft(s.text, s.caret), shift);
        else if (!shift && low != high)
            setCaret(hwnd, low, false); // an arrow closes a selection at its own end
        else
            setCaret(hwnd, s.caret > 0 ? previousCharStart(s.text, s.caret) : 0, shift);
        return true;
    case VK_RIGHT:
        if (control)
            setCaret(hwnd, wordRight(s.text, s.caret), shift);
        else if (!shift && low != high)
            setCaret(hwnd, high, false);
        else
            setCaret(hwnd, s.caret < static_cast<int>(s.text.size()) ? nextCharEnd(s.text, s.caret) : s.caret,
                     shift);
        return true;
    case kVkHome:
        setCaret(hwnd, 0, shift);
        return true;
    case kVkEnd:
        setCaret(hwnd, static_cast<int>(s.text.size()), shift);
        return true;
    case 'A':
        if (!control)
            return false;
        SendMessageA(hwnd, EM_SETSEL, 0, -1);
        return true;
    case VK_DELETE: {
        if (styleOf(hwnd) & ES_READONLY)
            return true;
        bool any = withWindow(hwnd, false, [](Window& w) {
            ControlState& c = w.control;
            if (c.selStart == c.selEnd) {
                if (c.selEnd >= static_cast<int>(w.text.size()))
                    return false;
                c.selEnd = nextCharEnd(w.text, c.selEnd);
            }
            return true;
        });
        if (any && replaceSelection(hwnd, std::string(), false).changed)
            editChanged(hwnd);
        sdui::caretMoved();
        return true;
    }
    default:
        return false;
    }
}

// A press of the left button: the caret goes to the character boundary under the pointer (Shift
// extends the selection to it), a double click selects the word there; the edit keeps the
// pointer while the button is held, so that a drag selects.
void editPress(HWND hwnd, WPARAM keys, LPARAM point, bool doubleClick) {
    if (!sdui::acceptsInput(hwnd))
        return;
    if (GetFocus() != hwnd)
        SetFocus(hwnd);
    const int at = boundaryAt(hwnd, static_cast<short>(LOWORD(point)));
    if (doubleClick) {
        withWindow(hwnd, 0, [&](Window& w) {
            const std::string& t = w.text;
            const int n = static_cast<int>(t.size());
            // The character under the point decides the kind of run (its right neighbour at a
            // boundary, the last character at the end).
            int probe = at < n ? at : std::max(0, previousCharStart(t, n));
            if (n == 0) {
                w.control.selStart = w.control.selEnd = 0;
                return 0;
            }
            const bool word = inWord(t, probe);
            int a = probe;
            while (a > 0 && inWord(t, previousCharStart(t, a)) == word)
                a = previousCharStart(t, a);
            int b = probe;
            while (b < n && inWord(t, b) == word)
                b = nextCharEnd(t, b);
            w.control.selStart = a;
            w.control.selEnd = b;
            w.needsPaint = true;
            return 0;
        });
        sdui::caretMoved();
        return;
    }
    setCaret(hwnd, at, (keys & kMouseShift) != 0);
    withWindow(hwnd, 0, [](Window& w) {
        w.control.mouseSelecting = true;
        return 0;
    });
    SetCapture(hwnd);
}

} // namespace

namespace {

// A single-line edit with ES_AUTOHSCROLL scrolls its text sideways so that the caret stays in
// view, and no further than its text's end needs; any other edit shows its text from the start.
void scrollToCaret(HWND hwnd) {
    const DWORD style = styleOf(hwnd);
    if (style & ES_MULTILINE)
        return;
    int scroll = 0;
    if (style & ES_AUTOHSCROLL) {
        const EditLayout layout = editLayout(hwnd);
        const int caret = withWindow(hwnd, 0, [](Window& w) { return w.control.selEnd; });
        const auto at = std::lower_bound(layout.bytes.begin(), layout.bytes.end(), caret);
        const size_t i = static_cast<size_t>(at - layout.bytes.begin());
        const int caretX = i < layout.xs.size() ? layout.xs[i] : layout.xs.back();
        const int view = std::max(1, layout.viewWidth);
        scroll = layout.scroll;
        if (caretX - scroll > view - 1) // the caret takes a pixel of its own
            scroll = caretX - view + 1;
        if (caretX < scroll)
            scroll = caretX;
        scroll = std::clamp(scroll, 0, std::max(0, layout.xs.back() - view + 1));
    }
    withWindow(hwnd, 0, [&](Window& w) {
        if (w.control.scrollX != scroll) {
            w.control.scrollX = scroll;
            w.needsPaint = true;
        }
        return 0;
    });
}

// Whether the text, with the selection replaced by `insert`, fits the view of a single-line edit
// that does not scroll sideways.
bool fitsView(HWND hwnd, const std::string& insert) {
    const DWORD style = styleOf(hwnd);
    if (style & (ES_MULTILINE | ES_AUTOHSCROLL))
        return true;
    struct Shown {
        std::string text;
        char password = 0;
        HFONT font = nullptr;
        int width = 0;
    } s = withWindow(hwnd, Shown{}, [&](Window& w) {
        const int n = static_cast<int>(w.text.size());
        const int a = std::clamp(std::min(w.control.selStart, w.control.selEnd), 0, n);
        const int b = std::clamp(std::max(w.control.selStart, w.control.selEnd), 0, n);
        std::string text = w.text;
        text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), insert);
        return Shown{text, w.control.passwordChar, w.font,
                     static_cast<int>(w.rect.right - w.rect.left) - kEditTextLeft - kEditTextRight};
    });
    if (s.password != 0) {
        const auto chars =
            std::count_if(s.text.begin(), s.text.end(), [](char c) { return (c & 0xC0) != 0x80; });
        s.text.assign(static_cast<size_t>(chars), s.password);
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old =
        SelectObject(dc, s.font != nullptr ? static_cast<HGDIOBJ>(s.font) : GetStockObject(DEFAULT_GUI_FONT));
    SIZE extent{};
    GetTextExtentPoint32A(dc, s.text.c_str(), static_cast<int>(s.text.size()), &extent);
    SelectObject(dc, old);
    DeleteDC(dc);
    return extent.cx <= s.width - 1; // and a pixel for the caret after it
}

constexpr UINT_PTR kDragScrollTimer = 0xFFF1; // a selection dragged beside the view
constexpr UINT kDragScrollMs = 100;

// Which side of a scrolling edit's view a client x lies: -1 left of it, 1 right of it, else 0.
int dragSide(HWND hwnd, int x) {
    if ((styleOf(hwnd) & (ES_AUTOHSCROLL | ES_MULTILINE)) != ES_AUTOHSCROLL)
        return 0;
    const EditLayout layout = editLayout(hwnd);
    const int viewLeft = layout.left + layout.scroll;
    return x < viewLeft ? -1 : x >= viewLeft + layout.viewWidth ? 1 : 0;
}

LRESULT editMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace

LRESULT editProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = editMessage(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_SETTEXT:
    case WM_CHAR:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_TIMER:
    case WM_SIZE:
    case WM_SETFONT:
    case EM_SETSEL:
    case EM_REPLACESEL:
    case EM_SCROLLCARET:
        if (IsWindow(hwnd))
            scrollToCaret(hwnd);
        break;
    default:
        break;
    }
    return result;
}

namespace {

LRESULT editMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
        withWindow(hwnd, 0, [](Window& w) {
            if (w.style & ES_PASSWORD)
                w.control.passwordChar = '*';
            return 0;
        });
        return r;
    }
    case WM_SETTEXT: {
        DefWindowProcA(hwnd, msg, wParam, lParam);
        withWindow(hwnd, 0, [](Window& w) {
            w.control.selStart = w.control.selEnd = 0;
            w.control.modified = false;
            return 0;
        });
        editChanged(hwnd);
        return TRUE;
    }
    case WM_CHAR: {
        DWORD style = styleOf(hwnd);
        uint32_t ch = static_cast<uint32_t>(wParam);
        if (ch == VK_BACK) {
            if (style & ES_READONLY) {
                MessageBeep(static_cast<UINT>(-1));
                return 0;
            }
            bool any = withWindow(hwnd, false, [](Window& w) {
                ControlState& c = w.control;
                if (c.selStart == c.selEnd) {
                    if (c.selStart <= 0)
                        return false;
                    c.selStart = previousCharStart(w.text, c.selStart);
                }
                return true;
            });
            if (any && replaceSelection(hwnd, std::string(), false).changed)
                editChanged(hwnd);
            return 0;
        }
        if (ch < 0x20)
            return 0; // Enter, Tab and Escape belong to the dialog
        if (style & ES_READONLY) {
            MessageBeep(static_cast<UINT>(-1));
            return 0;
        }
        if ((style & ES_NUMBER) && (ch < '0' || ch > '9')) {
            MessageBeep(static_cast<UINT>(-1));
            return 0;
        }
        if ((style & ES_UPPERCASE) && ch >= 'a' && ch <= 'z')
            ch -= 'a' - 'A';
        if ((style & ES_LOWERCASE) && ch >= 'A' && ch <= 'Z')
            ch += 'a' - 'A';
        // Without ES_AUTOHSCROLL a single-line edit takes no more than it can show.
        if (!fitsView(hwnd, encodeUtf8(ch))) {
            editRefused(hwnd, true);
            return 0;
        }
        EditEdit e = replaceSelection(hwnd, encodeUtf8(ch), true);
        if (e.refused) {
            editRefused(hwnd, e.hitLimit);
        } else if (e.changed) {
            editChanged(hwnd);
        }
        return 0;
    }
    case WM_KEYDOWN:
        if (!buddyArrowKey(hwnd, static_cast<UINT>(wParam)))
            editKey(hwnd, static_cast<UINT>(wParam));
        return 0;
    case EM_REPLACESEL: {
        const char* text = reinterpret_cast<const char*>(lParam);
        EditEdit e = replaceSelection(hwnd, text ? text : "", false);
        if (e.hitLimit)
            editRefused(hwnd, true);
        if (e.changed)
            editChanged(hwnd);
        return 0;
    }
    case EM_SETSEL:
        withWindow(hwnd, 0, [&](Window& w) {
            int len = static_cast<int>(w.text.size());
            int start = static_cast<int>(static_cast<LONG_PTR>(wParam));
            int end = static_cast<int>(lParam);
            if (start < 0) {
                w.control.selStart = w.control.selEnd; // removes the selection, caret kept
                return 0;
            }
            if (end < 0)
                end = len;
            // The caret goes to the end given, which may lie before the start.
            w.control.selStart = std::clamp(start, 0, len);
            w.control.selEnd = std::clamp(end, 0, len);
            w.needsPaint = true;
            return 0;
        });
        caretMoved();
        return 0;
    case EM_GETSEL:
        return withWindow(hwnd, LRESULT{0}, [&](Window& w) {
            DWORD a = static_cast<DWORD>(std::min(w.control.selStart, w.control.selEnd));
            DWORD b = static_cast<DWORD>(std::max(w.control.selStart, w.control.selEnd));
            if (wParam != 0)
                *reinterpret_cast<DWORD*>(wParam) = a;
            if (lParam != 0)
                *reinterpret_cast<DWORD*>(lParam) = b;
            return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b)));
        });
    case EM_LIMITTEXT:
        withWindow(hwnd, 0, [&](Window& w) {
            w.control.limit = wParam == 0 ? 0x7FFFFFFE : static_cast<size_t>(wParam);
            return 0;
        });
        return 0;
    case EM_GETLIMITTEXT:
        return withWindow(hwnd, LRESULT{0}, [](Window& w) { return static_cast<LRESULT>(w.control.limit); });
    case EM_SETPASSWORDCHAR:
        withWindow(hwnd, 0, [&](Window& w) {
            w.control.passwordChar = static_cast<char>(wParam);
            if (wParam != 0) {
                w.style |= ES_PASSWORD;
            } else {
                w.style &= ~ES_PASSWORD;
            }
            return 0;
        });
        return 0;
    case EM_GETPASSWORDCHAR:
        return withWindow(hwnd, LRESULT{0}, [](Window& w) {
            return static_cast<LRESULT>(static_cast<unsigned char>(w.control.passwordChar));
        });
    case EM_SETREADONLY:
        withWindow(hwnd, 0, [&](Window& w) {
            if (wParam) {
                w.style |= ES_READONLY;
            } else {
                w.style &= ~ES_READONLY;
            }
            return 0;
        });
        return TRUE;
    case EM_GETMODIFY:
        return withWindow(hwnd, LRESULT{0},
                          [](Window& w) { return static_cast<LRESULT>(w.control.modified); });
    case EM_SETMODIFY:
        withWindow(hwnd, 0, [&](Window& w) {
            w.control.modified = wParam != 0;
            return 0;
        });
        return 0;
    case EM_SCROLLCARET:
        return TRUE;
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETFOCUS:
        caretMoved();
        notifyParent(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        notifyParent(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        editPress(hwnd, wParam, lParam, msg == WM_LBUTTONDBLCLK);
        return 0;
    case WM_MOUSEMOVE:
        if (withWindow(hwnd, false, [](Window& w) { return w.control.mouseSelecting; }) &&
            (wParam & MK_LBUTTON)) {
            const int x = static_cast<short>(LOWORD(lParam));
            setCaret(hwnd, boundaryAt(hwnd, x), true);
            // Held beside the view, the selection goes on growing and the text scrolling.
            withWindow(hwnd, 0, [&](Window& w) {
                w.control.dragX = x;
                return 0;
            });
            if (dragSide(hwnd, x) != 0)
                SetTimer(hwnd, kDragScrollTimer, kDragScrollMs, nullptr);
            else
                KillTimer(hwnd, kDragScrollTimer);
        }
        return 0;
    case WM_TIMER:
        if (wParam != kDragScrollTimer)
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        {
            struct Drag {
                bool on = false;
                int x = 0;
                int caret = 0;
                std::string text;
            } d = withWindow(hwnd, Drag{}, [](Window& w) {
                return Drag{w.control.mouseSelecting, w.control.dragX, w.control.selEnd, w.text};
            });
            const int side = d.on ? dragSide(hwnd, d.x) : 0;
            if (side == 0) {
                KillTimer(hwnd, kDragScrollTimer);
                return 0;
            }
            setCaret(hwnd, side < 0 ? previousCharStart(d.text, d.caret) : nextCharEnd(d.text, d.caret),
                     true);
        }
        return 0;
    case WM_LBUTTONUP:
        KillTimer(hwnd, kDragScrollTimer);
        if (withWindow(hwnd, false,
                       [](Window& w) {
                           bool was = w.control.mouseSelecting;
                           w.control.mouseSelecting = false;
                           return was;
                       }) &&
            GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace

EditLayout editLayout(HWND edit) {
    EditLayout layout;
    struct Shown {
        std::string text;
        char password = 0;
        RECT rect{};
        HFONT font = nullptr;
        int scroll = 0;
    } s = withWindow(edit, Shown{}, [](Window& w) {
        return Shown{w.text, w.control.passwordChar, w.rect, w.font, w.control.scrollX};
    });
    // Pictures draw an edit's text 3 pixels in from the window's left edge; the client area
    // starts after the border.
    RECT client{};
    GetClientRect(edit, &client);
    const int border = std::max<int>(0, ((s.rect.right - s.rect.left) - client.right) / 2);
    layout.scroll = s.scroll;
    layout.left = kEditTextLeft - border - s.scroll;
    layout.viewWidth = std::max<int>(0, (s.rect.right - s.rect.left) - kEditTextLeft - kEditTextRight);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old =
        SelectObject(dc, s.font != nullptr ? static_cast<HGDIOBJ>(s.font) : GetStockObject(DEFAULT_GUI_FONT));
    std::string shown;
    int at = 0;
    const int n = static_cast<int>(s.text.size());
    while (true) {
        SIZE extent{};
        if (!shown.empty())
            GetTextExtentPoint32A(dc, shown.c_str(), static_cast<int>(shown.size()), &extent);
        layout.bytes.push_back(at);
        layout.xs.push_back(extent.cx);
        if (at >= n)
            break;
        const int next = nextCharEnd(s.text, at);
        if (s.password != 0)
            shown.push_back(s.password);
        else
            shown.append(s.text, static_cast<size_t>(at), static_cast<size_t>(next - at));
        at = next;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return layout;
}

namespace {

std::atomic<ULONGLONG> caretMovedMs{0};

unsigned caretBlinkMs() {
    static const unsigned blink = [] {
        const char* v = std::getenv("SD_CARET_BLINK_MS");
        return v != nullptr && *v != '\0' ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : 530u;
    }();
    return blink;
}

} // namespace

void caretMoved() {
    caretMovedMs = GetTickCount64();
}

bool caretPhaseOn() {
    const unsigned blink = caretBlinkMs();
    if (blink == 0 || !Presenter::active())
        return true;
    return ((GetTickCount64() - caretMovedMs) / blink) % 2 == 0;
}

// ---- statics -------------------------------------------------------------------------------

namespace {

// Paints a static: owner-drawn ones ask their parent (WM_DRAWITEM); text ones take their
// colours and background brush from the parent's WM_CTLCOLORSTATIC answer (no answer: the
// button face) and draw their text in their font.
void paintStatic(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr)
        return;
    DWORD type = styleOf(hwnd) & SS_TYPEMASK;
    HWND parent = GetParent(hwnd);
    RECT client{};
    GetClientRect(hwnd, &client);
    if (type == SS_OWNERDRAW) {
        if (parent != nullptr) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_STATIC;
            dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            dis.itemAction = ODA_DRAWENTIRE;
            dis.hwndItem = hwnd;
            dis.hDC = hdc;
            dis.rcItem = client;
            SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        }
    } else if (type <= SS_RIGHT) {
        HBRUSH brush = parent != nullptr
                           ? reinterpret_cast<HBRUSH>(SendMessageA(parent, WM_CTLCOLORSTATIC,
                                                                   reinterpret_cast<WPARAM>(hdc),
                                                                   reinterpret_cast<LPARAM>(hwnd)))
                           : nullptr;
        FillRect(hdc, &client, brush != nullptr ? brush : GetSysColorBrush(COLOR_BTNFACE));
        HFONT font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
        if (font != nullptr)
            SelectObject(hdc, font);
        std::string text = withWindow(hwnd, std::string(), [](Window& w) { return w.text; });
        UINT align = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
        DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &client, align);
    } else if (type == SS_ICON) {
        // The icon at its own size in the corner, on the parent's background.
        HBRUSH brush = parent != nullptr
                           ? reinterpret_cast<HBRUSH>(SendMessageA(parent, WM_CTLCOLORSTATIC,
                                                                   reinterpret_cast<WPARAM>(hdc),
                                                                   reinterpret_cast<LPARAM>(hwnd)))
                           : nullptr;
        FillRect(hdc, &client, brush != nullptr ? brush : GetSysColorBrush(COLOR_BTNFACE));
        auto icon = static_cast<HICON>(withWindow(hwnd, HANDLE{}, [](Window& w) { return w.control.image; }));
        if (icon != nullptr)
            DrawIconEx(hdc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    }
    EndPaint(hwnd, &ps);
}

} // namespace

LRESULT staticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT:
        paintStatic(hwnd);
        return 0;
    case STM_SETIMAGE:
    case STM_SETICON:
        return withWindow(hwnd, LRESULT{0}, [&](Window& w) {
            HANDLE old = w.control.image;
            w.control.image =
                reinterpret_cast<HANDLE>(msg == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
            w.needsPaint = true;
            return reinterpret_cast<LRESULT>(old);
        });
    case STM_GETIMAGE:
    case STM_GETICON:
        return withWindow(hwnd, LRESULT{0},
                          [](Window& w) { return reinterpret_cast<LRESULT>(w.control.image); });
    case WM_LBUTTONUP:
        if (styleOf(hwnd) & SS_NOTIFY)
            notifyParent(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (styleOf(hwnd) & SS_NOTIFY)
            notifyParent(hwnd, STN_DBLCLK);
        return 0;
    case WM_NCHITTEST:
        // A static that does not notify is a label or a picture: the mouse passes through it.
        return (styleOf(hwnd) & SS_NOTIFY) ? DefWindowProcA(hwnd, msg, wParam, lParam) : HTTRANSPARENT;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// ---- combo boxes and list boxes --------------------------------------------------------------

namespace {

// Messages that list boxes and combo boxes share, with the list-box numbering.
enum class ListOp {
    Add,
    Insert,
    Delete,
    Reset,
    Count,
    GetCurSel,
    SetCurSel,
    GetText,
    GetTextLen,
    Find,
    FindExact,
    Select,
    GetData,
    SetData
};

LRESULT listOperation(HWND hwnd, ListOp op, WPARAM wParam, LPARAM lParam, bool sorted, bool comboText) {
    auto syncText = [&](Window& w) {
        if (!comboText)
            return;
        ControlState& c = w.control;
        w.text = (c.curSel >= 0 && c.curSel < static_cast<int>(c.items.size()))
                     ? c.items[static_cast<size_t>(c.curSel)].text
                     : std::string();
    };
    auto find = [](const std::vector<ListItem>& items, WPARAM start, const char* text,
                   bool exact) -> LRESULT {
        if (text == nullptr || items.empty())
            return -1;
        size_t n = items.size();
        size_t from = static_cast<LONG_PTR>(start) < 0 || start >= n ? 0 : static_cast<size_t>(start) + 1;
        size_t len = std::strlen(text);
        for (size_t k = 0; k < n; ++k) {
            size_t i = (from + k) % n;
            const std::string& t = items[i].text;
            bool hit = exact ? strcasecmp(t.c_str(), text) == 0 : strncasecmp(t.c_str(), text, len) == 0;
            if (hit)
                return static_cast<LRESULT>(i);
        }
        return -1;
    };
    return withWindow(hwnd, LRESULT{-1}, [&](Window& w) -> LRESULT {
        ControlState& c = w.control;
        int count = static_cast<int>(c.items.size());
        int index = static_cast<int>(static_cast<LONG_PTR>(wParam));
        switch (op) {
        case ListOp::Add:
        case ListOp::Insert: {
            const char* text = reinterpret_cast<const char*>(lParam);
            ListItem item{text ? text : "", 0};
            size_t at = c.items.size();
            if (op == ListOp::Insert && index >= 0) {
                if (index > count)
                    return -1;
                at = static_cast<size_t>(index);
            } else if (op == ListOp::Add && sorted) {
                at = static_cast<size_t>(std::upper_bound(c.items.begin(), c.items.end(), item,
                                                          [](const ListItem& a, const ListItem& b) {
                                                              return lessNoCase(a.text, b.text);
                                                          }) -
                                         c.items.begin());
            }
            c.items.insert(c.items.begin() + static_cast<std::ptrdiff_t>(at), item);
            if (c.curSel >= static_cast<int>(at))
                ++c.curSel;
            return static_cast<LRESULT>(at);
        }
        case ListOp::Delete:
            if (index < 0 || index >= count)
                return -1;
            c.items.erase(c.items.begin() + index);
            if (c.curSel == index) {
                c.curSel = -1;
            } else if (c.curSel > index) {
                --c.curSel;
            }
            syncText(w);
            return static_cast<LRESULT>(c.items.size());
        case ListOp::Reset:
            c.items.clear();
            c.curSel = -1;
            syncText(w);
            return 0;
        case ListOp::Count:
            return count;
        case ListOp::GetCurSel:
            return c.curSel;
        case ListOp::SetCurSel:
            if (index < 0 || index >= count) {
                c.curSel = -1;
                syncText(w);
                return -1;
            }
            c.curSel = index;
            syncText(w);
            return index;
        case ListOp::GetText:
            if (index < 0 || index >= count || lParam == 0)
                return -1;
            std::memcpy(reinterpret_cast<char*>(lParam), c.items[static_cast<size_t>(index)].text.c_str(),
                        c.items[static_cast<size_t>(index)].text.size() + 1);
            return static_cast<LRESULT>(c.items[static_cast<size_t>(index)].text.size());
        case ListOp::GetTextLen:
            if (index < 0 || index >= count)
                return -1;
            return static_cast<LRESULT>(c.items[static_cast<size_t>(index)].text.size());
        case ListOp::Find:
        case ListOp::FindExact:
            return find(c.items, wParam, reinterpret_cast<const char*>(lParam), op == ListOp::FindExact);
        case ListOp::Select: {
            LRESULT hit = find(c.items, wParam, reinterpret_cast<const char*>(lParam), false);
            if (hit >= 0) {
                c.curSel = static_cast<int>(hit);
                syncText(w);
            }
            return hit;
        }
        case ListOp::GetData:
            if (index < 0 || index >= count)
                return -1;
            return c.items[static_cast<size_t>(index)].data;
        case ListOp::SetData:
            if (index < 0 || index >= count)
                return -1;
            c.items[static_cast<size_t>(index)].data = lParam;
            return 0;
        }
        return -1;
    });
}

constexpr int kComboBoxHeight = 21; // the box of a drop-down combo box; its list opens below
constexpr UINT kListKeyPageUp = 0x21;
constexpr UINT kListKeyPageDown = 0x22;
constexpr UINT kListKeyEnd = 0x23;
constexpr UINT kListKeyHome = 0x24;
constexpr UINT kListKeyF4 = 0x73;

int comboCount(HWND combo) {
    return static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
}

int comboSelection(HWND combo) {
    return static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
}

// Moves the selection as the person asked, telling the parent when it changed.
void comboSelect(HWND combo, int index) {
    if (index < 0 || index >= comboCount(combo) || index == comboSelection(combo))
        return;
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    sdui::notifyParent(combo, CBN_SELCHANGE);
}

// Closes the dropped list: `accept` keeps the selection (CBN_SELENDOK), else the selection goes
// back to what it was when the list opened (CBN_SELENDCANCEL).
void closeComboList(HWND combo, bool accept) {
    if (!accept) {
        const int before = withWindow(combo, -1, [](Window& w) { return w.control.dropStartSel; });
        if (before != comboSelection(combo)) {
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(before), 0);
            sdui::notifyParent(combo, CBN_SELCHANGE);
        }
    }
    if (IsWindow(combo))
        SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    if (IsWindow(combo))
        sdui::notifyParent(combo, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
}

// The keyboard of a combo box: F4 and Alt with an arrow open and close the list; arrows, Home,
// End and the page keys step the selection, open or not; Enter takes the choice of an open list,
// Escape drops it.
void comboKey(HWND combo, UINT key, bool alt) {
    if ((styleOf(combo) & 0x3) == CBS_SIMPLE)
        return;
    const bool dropped = SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0;
    if (key == kListKeyF4 || (alt && (key == VK_DOWN || key == VK_UP))) {
        if (dropped)
            closeComboList(combo, true);
        else
            SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
        return;
    }
    if (alt)
        return;
    const int n = comboCount(combo);
    const int at = comboSelection(combo);
    switch (key) {
    case VK_DOWN:
        comboSelect(combo, std::min(n - 1, at + 1));
        break;
    case VK_UP:
        comboSelect(combo, at < 0 ? 0 : std::max(0, at - 1));
        break;
    case kListKeyHome:
        comboSelect(combo, 0);
        break;
    case kListKeyEnd:
        comboSelect(combo, n - 1);
        break;
    case kListKeyPageDown:
        comboSelect(combo, std::min(n - 1, at + 8));
        break;
    case kListKeyPageUp:
        comboSelect(combo, std::max(0, at - 8));
        break;
    case VK_RETURN:
        if (dropped)
            closeComboList(combo, true);
        break;
    case VK_ESCAPE:
        if (dropped)
            closeComboList(combo, false);
        break;
    default:
        break;
    }
}

} // namespace

LRESULT comboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    DWORD style = styleOf(hwnd);
    bool sorted = (style & CBS_SORT) != 0;
    bool listOnly = (style & 0x3) == CBS_DROPDOWNLIST;
    switch (msg) {
    case CB_ADDSTRING:
        return listOperation(hwnd, ListOp::Add, wParam, lParam, sorted, listOnly);
    case CB_INSERTSTRING:
        return listOperation(hwnd, ListOp::Insert, wParam, lParam, sorted, listOnly);
    case CB_DELETESTRING:
        return listOperation(hwnd, ListOp::Delete, wParam, lParam, sorted, listOnly);
    case CB_RESETCONTENT:
        return listOperation(hwnd, ListOp::Reset, wParam, lParam, sorted, listOnly);
    case CB_GETCOUNT:
        return listOperation(hwnd, ListOp::Count, wParam, lParam, sorted, listOnly);
    case CB_GETCURSEL:
        return listOperation(hwnd, ListOp::GetCurSel, wParam, lParam, sorted, listOnly);
    case CB_SETCURSEL:
        return listOperation(hwnd, ListOp::SetCurSel, wParam, lParam, sorted, listOnly);
    case CB_GETLBTEXT:
        return listOperation(hwnd, ListOp::GetText, wParam, lParam, sorted, listOnly);
    case CB_GETLBTEXTLEN:
        return listOperation(hwnd, ListOp::GetTextLen, wParam, lParam, sorted, listOnly);
    case CB_FINDSTRING:
        return listOperation(hwnd, ListOp::Find, wParam, lParam, sorted, listOnly);
    case CB_FINDSTRINGEXACT:
        return listOperation(hwnd, ListOp::FindExact, wParam, lParam, sorted, listOnly);
    case CB_SELECTSTRING:
        return listOperation(hwnd, ListOp::Select, wParam, lParam, sorted, listOnly);
    case CB_GETITEMDATA:
        return listOperation(hwnd, ListOp::GetData, wParam, lParam, sorted, listOnly);
    case CB_SETITEMDATA:
        return listOperation(hwnd, ListOp::SetData, wParam, lParam, sorted, listOnly);
    case CB_SHOWDROPDOWN: {
        bool changed = withWindow(hwnd, false, [&](Window& w) {
            bool was = w.control.droppedDown;
            w.control.droppedDown = wParam != 0;
            if (wParam != 0 && !was)
                w.control.dropStartSel = w.control.curSel;
            w.needsPaint = true;
            return was != (wParam != 0);
        });
        if (changed)
            notifyParent(hwnd, wParam ? CBN_DROPDOWN : CBN_CLOSEUP);
        return TRUE;
    }
    case CB_GETDROPPEDSTATE:
        return withWindow(hwnd, LRESULT{0},
                          [](Window& w) { return static_cast<LRESULT>(w.control.droppedDown); });
    case CB_LIMITTEXT:
        withWindow(hwnd, 0, [&](Window& w) {
            w.control.limit = wParam == 0 ? 0x7FFFFFFE : static_cast<size_t>(wParam);
            return 0;
        });
        return TRUE;
    case WM_SETFOCUS:
        notifyParent(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // The list does not stay open for a box that lost the keyboard. What it shows stays: the
        // parent has been told of it, and may be asking the person about it in a box of its own
        // that took the keyboard (a choice taken back behind its back would leave it out of step).
        if (SendMessageA(hwnd, CB_GETDROPPEDSTATE, 0, 0))
            closeComboList(hwnd, true);
        if (IsWindow(hwnd))
            notifyParent(hwnd, CBN_KILLFOCUS);
        return 0;
    case WM_NCHITTEST: {
        // The window holds the dropped list's room too; only the box itself takes the mouse.
        RECT r{};
        GetWindowRect(hwnd, &r);
        const int y = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)));
        if ((style & 0x3) != CBS_SIMPLE && y >= r.top + kComboBoxHeight)
            return HTTRANSPARENT;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A click on the box opens its list, a second one closes it keeping what it shows.
        if (!acceptsInput(hwnd) || (style & 0x3) == CBS_SIMPLE)
            return 0;
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        if (!IsWindow(hwnd))
            return 0;
        if (SendMessageA(hwnd, CB_GETDROPPEDSTATE, 0, 0))
            closeComboList(hwnd, true);
        else
            SendMessageA(hwnd, CB_SHOWDROPDOWN, TRUE, 0);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        comboKey(hwnd, static_cast<UINT>(wParam), msg == WM_SYSKEYDOWN);
        return msg == WM_SYSKEYDOWN ? DefWindowProcA(hwnd, msg, wParam, lParam) : 0;
    case WM_GETDLGCODE: {
        // While the list is open, Enter and Escape close it instead of ending the dialog.
        const bool dropped = SendMessageA(hwnd, CB_GETDROPPEDSTATE, 0, 0) != 0;
        return DLGC_WANTCHARS | DLGC_WANTARROWS | (dropped ? DLGC_WANTALLKEYS : 0);
    }
    case WM_COMMAND:
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

void chooseFromComboList(HWND combo, int index) {
    if (!IsWindow(combo) || index < 0 || index >= comboCount(combo))
        return;
    // The list closes on the choice before the parent hears of it: what the parent does about it
    // (a question in a box of its own) comes after the list, not under it.
    const bool changed = index != comboSelection(combo);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    closeComboList(combo, true);
    if (changed && IsWindow(combo))
        sdui::notifyParent(combo, CBN_SELCHANGE);
}

LRESULT listBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    bool sorted = (styleOf(hwnd) & LBS_SORT) != 0;
    switch (msg) {
    case LB_ADDSTRING:
        return listOperation(hwnd, ListOp::Add, wParam, lParam, sorted, false);
    case LB_INSERTSTRING:
        return listOperation(hwnd, ListOp::Insert, wParam, lParam, sorted, false);
    case LB_DELETESTRING:
        return listOperation(hwnd, ListOp::Delete, wParam, lParam, sorted, false);
    case LB_RESETCONTENT:
        return listOperation(hwnd, ListOp::Reset, wParam, lParam, sorted, false);
    case LB_GETCOUNT:
        return listOperation(hwnd, ListOp::Count, wParam, lParam, sorted, false);
    case LB_GETCURSEL:
        return listOperation(hwnd, ListOp::GetCurSel, wParam, lParam, sorted, false);
    case LB_SETCURSEL:
        return listOperation(hwnd, ListOp::SetCurSel, wParam, lParam, sorted, false);
    case LB_GETTEXT:
        return listOperation(hwnd, ListOp::GetText, wParam, lParam, sorted, false);
    case LB_GETTEXTLEN:
        return listOperation(hwnd, ListOp::GetTextLen, wParam, lParam, sorted, false);
    case LB_FINDSTRING:
        return listOperation(hwnd, ListOp::Find, wParam, lParam, sorted, false);
    case LB_FINDSTRINGEXACT:
        return listOperation(hwnd, ListOp::FindExact, wParam, lParam, sorted, false);
    case LB_SELECTSTRING:
        return listOperation(hwnd, ListOp::Select, wParam, lParam, sorted, false);
    case LB_GETITEMDATA:
        return listOperation(hwnd, ListOp::GetData, wParam, lParam, sorted, false);
    case LB_SETITEMDATA:
        return listOperation(hwnd, ListOp::SetData, wParam, lParam, sorted, false);
    case LB_GETSEL:
        return withWindow(hwnd, LRESULT{-1}, [&](Window& w) {
            return static_cast<LRESULT>(static_cast<int>(wParam) == w.control.curSel);
        });
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// ---- progress, tab ---------------------------------------------------------------------------

namespace {

// The bar's range, step and position.
LRESULT progressState(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return withWindow(hwnd, LRESULT{0}, [&](Window& w) -> LRESULT {
        ControlState& c = w.control;
        int lo = std::min(c.rangeLow, c.rangeHigh);
        int hi = std::max(c.rangeLow, c.rangeHigh);
        auto clampPos = [&](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, lo, hi)); };
        // Every change shows at the next picture.
        if (msg != PBM_GETRANGE && msg != PBM_GETPOS)
            w.needsPaint = true;
        auto setRange = [&](int low, int high) {
            LRESULT old = MAKELONG(static_cast<WORD>(c.rangeLow), static_cast<WORD>(c.rangeHigh));
            c.rangeLow = low;
            c.rangeHigh = high;
            lo = std::min(low, high);
            hi = std::max(low, high);
            c.pos = clampPos(c.pos);
            return old;
        };
        switch (msg) {
        case PBM_SETRANGE:
            return setRange(LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)));
        case PBM_SETRANGE32:
            return setRange(static_cast<int>(wParam), static_cast<int>(lParam));
        case PBM_GETRANGE:
            if (lParam != 0) {
                auto* range = reinterpret_cast<PBRANGE*>(lParam);
                range->iLow = c.rangeLow;
                range->iHigh = c.rangeHigh;
            }
            return wParam ? c.rangeLow : c.rangeHigh;
        case PBM_SETPOS: {
            int old = c.pos;
            c.pos = clampPos(static_cast<int>(wParam));
            return old;
        }
        case PBM_DELTAPOS: {
            int old = c.pos;
            c.pos = clampPos(int64_t{c.pos} + static_cast<int>(wParam));
            return old;
        }
        case PBM_GETPOS:
            return c.pos;
        case PBM_SETSTEP: {
            int old = c.step;
            c.step = static_cast<int>(wParam);
            return old;
        }
        case PBM_STEPIT: {
            // Stepping past the end starts again from the beginning of the range.
            int old = c.pos;
            const int64_t next = int64_t{c.pos} + c.step;
            c.pos = clampPos(next > hi ? int64_t{lo} + (next - hi) - 1 : next);
            return old;
        }
        default:
            return 0;
        }
    });
}

} // namespace

LRESULT progressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg < PBM_SETRANGE || msg > PBM_GETPOS)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    const LRESULT result = progressState(hwnd, msg, wParam, lParam);
    // The bar shows its new length at once, as the system's bar does while its program works on.
    if (msg != PBM_GETRANGE && msg != PBM_GETPOS)
        showAtOnce(hwnd, false);
    return result;
}

namespace {

constexpr int kTabHeight = 22; // the row of tabs; the pages start below it
constexpr int kTabPadding = 8; // room on either side of a tab's text

// The tabs' places in the control's client area: side by side from the left, each as wide as its
// text in the control's font.
std::vector<RECT> tabRects(HWND tab) {
    std::vector<std::string> texts = withWindow(tab, std::vector<std::string>(), [](Window& w) {
        std::vector<std::string> out;
        for (const ListItem& item : w.control.items)
            out.push_back(item.text);
        return out;
    });
    std::vector<RECT> rects;
    HDC probe = CreateCompatibleDC(nullptr);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(tab, WM_GETFONT, 0, 0));
    SelectObject(probe, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    int x = 2;
    for (const std::string& text : texts) {
        SIZE extent{};
        GetTextExtentPoint32A(probe, text.c_str(), static_cast<int>(text.size()), &extent);
        const int width = std::max<int>(40, extent.cx + 2 * kTabPadding);
        rects.push_back(RECT{x, 2, x + width, kTabHeight});
        x += width;
    }
    DeleteDC(probe);
    return rects;
}

int tabAt(HWND tab, POINT client) {
    const std::vector<RECT> rects = tabRects(tab);
    for (size_t i = 0; i < rects.size(); ++i) {
        const RECT& r = rects[i];
        if (client.x >= r.left && client.x < r.right && client.y >= 0 && client.y < r.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

// Keys of a tab control with the keyboard: the arrows step to the tab beside, Home and End go to
// the first and the last.
void tabKey(HWND tab, UINT key) {
    const int n = static_cast<int>(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0));
    const int at = static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0));
    int next = at;
    if (key == VK_RIGHT || key == VK_DOWN)
        next = at + 1;
    else if (key == VK_LEFT || key == VK_UP)
        next = at - 1;
    else if (key == kListKeyHome)
        next = 0;
    else if (key == kListKeyEnd)
        next = n - 1;
    if (next != at && next >= 0 && next < n)
        sdui::selectTabAsUser(tab, next);
}

} // namespace

bool selectTabAsUser(HWND tab, int index) {
    if (!IsWindow(tab) || index < 0 || index >= SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0))
        return false;
    if (SendMessageA(tab, TCM_GETCURSEL, 0, 0) == index)
        return true;
    if (notifyParentNmhdr(tab, TCN_SELCHANGING) != 0)
        return false; // the parent keeps its page
    SendMessageA(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    notifyParentNmhdr(tab, TCN_SELCHANGE);
    return IsWindow(tab) && SendMessageA(tab, TCM_GETCURSEL, 0, 0) == index;
}

LRESULT tabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case TCM_INSERTITEMA:
    case TCM_SETITEMA:
        return withWindow(hwnd, LRESULT{-1}, [&](Window& w) -> LRESULT {
            const auto* item = reinterpret_cast<const TCITEMA*>(lParam);
            if (item == nullptr)
                return -1;
            ControlState& c = w.control;
            int count = static_cast<int>(c.items.size());
            int index = static_cast<int>(wParam);
            if (msg == TCM_SETITEMA) {
                if (index < 0 || index >= count)
                    return FALSE;
                ListItem& it = c.items[static_cast<size_t>(index)];
                if ((item->mask & TCIF_TEXT) && item->pszText)
                    it.text = item->pszText;
                if (item->mask & TCIF_PARAM)
                    it.data = item->lParam;
                return TRUE;
            }
            if (index < 0)
                return -1;
            index = std::min(index, count);
            ListItem it;
            if ((item->mask & TCIF_TEXT) && item->pszText)
                it.text = item->pszText;
            if (item->mask & TCIF_PARAM)
                it.data = item->lParam;
            c.items.insert(c.items.begin() + index, it);
            if (c.curSel < 0) {
                c.curSel = 0; // the first tab is selected as soon as there is one
            } else if (c.curSel >= index) {
                ++c.curSel;
            }
            return index;
        });
    case TCM_GETITEMA:
        return withWindow(hwnd, LRESULT{FALSE}, [&](Window& w) -> LRESULT {
            auto* item = reinterpret_cast<TCITEMA*>(lParam);
            int index = static_cast<int>(wParam);
            if (item == nullptr || index < 0 || index >= static_cast<int>(w.control.items.size()))
                return FALSE;
            const ListItem& it = w.control.items[static_cast<size_t>(index)];
            if ((item->mask & TCIF_TEXT) && item->pszText)
                copyText(it.text, item->pszText, item->cchTextMax);
            if (item->mask & TCIF_PARAM)
                item->lParam = it.data;
            return TRUE;
        });
    case TCM_GETITEMCOUNT:
        return withWindow(hwnd, LRESULT{0},
                          [](Window& w) { return static_cast<LRESULT>(w.control.items.size()); });
    case TCM_GETCURSEL:
        return withWindow(hwnd, LRESULT{-1},
                          [](Window& w) { return static_cast<LRESULT>(w.control.curSel); });
    case TCM_SETCURSEL:
    case TCM_SETCURFOCUS:
        return withWindow(hwnd, LRESULT{-1}, [&](Window& w) -> LRESULT {
            int index = static_cast<int>(wParam);
            if (index < 0 || index >= static_cast<int>(w.control.items.size()))
                return -1;
            int old = w.control.curSel;
            w.control.curSel = index;
            return old;
        });
    case TCM_DELETEITEM:
        return withWindow(hwnd, LRESULT{FALSE}, [&](Window& w) -> LRESULT {
            int index = static_cast<int>(wParam);
            ControlState& c = w.control;
            if (index < 0 || index >= static_cast<int>(c.items.size()))
                return FALSE;
            c.items.erase(c.items.begin() + index);
            if (c.curSel == index) {
                c.curSel = -1;
            } else if (c.curSel > index) {
                --c.curSel;
            }
            return TRUE;
        });
    case TCM_DELETEALLITEMS:
        withWindow(hwnd, 0, [](Window& w) {
            w.control.items.clear();
            w.control.curSel = -1;
            return 0;
        });
        return TRUE;
    case TCM_GETITEMRECT:
        return withWindow(hwnd, LRESULT{FALSE}, [&](Window& w) -> LRESULT {
            int index = static_cast<int>(wParam);
            auto* r = reinterpret_cast<RECT*>(lParam);
            if (r == nullptr || index < 0 || index >= static_cast<int>(w.control.items.size()))
                return FALSE;
            *r = tabRects(hwnd)[static_cast<size_t>(index)];
            return TRUE;
        });
    case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (r == nullptr)
            return 0;
        // The display area lies below the row of tabs, inside a 4-pixel border.
        int sign = wParam ? -1 : 1;
        r->left += sign * 4;
        r->right -= sign * 4;
        r->top += sign * (kTabHeight + 4);
        r->bottom -= sign * 4;
        return 0;
    }
    case WM_NCHITTEST: {
        // Only the tabs take the mouse; the pages shown below them get their own clicks.
        POINT p{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
        ScreenToClient(hwnd, &p);
        return tabAt(hwnd, p) >= 0 ? DefWindowProcA(hwnd, msg, wParam, lParam) : HTTRANSPARENT;
    }
    case WM_LBUTTONDOWN: {
        if (!acceptsInput(hwnd))
            return 0;
        const int index = tabAt(hwnd, POINT{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                                            static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)))});
        if (index < 0)
            return 0;
        if ((styleOf(hwnd) & WS_TABSTOP) && GetFocus() != hwnd)
            SetFocus(hwnd);
        selectTabAsUser(hwnd, index);
        return 0;
    }
    case WM_KEYDOWN:
        tabKey(hwnd, static_cast<UINT>(wParam));
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

LRESULT genericControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void registerSystemClasses(WindowSystem& system) {
    struct Entry {
        const char* name;
        WNDPROC proc;
    };
    const Entry entries[] = {
        {"Button", buttonProc},
        {"Edit", editProc},
        {"Static", staticProc},
        {"ComboBox", comboBoxProc},
        {"ListBox", listBoxProc},
        {"ScrollBar", scrollBarProc},
        {UPDOWN_CLASSA, upDownProc},
        {PROGRESS_CLASSA, progressProc},
        {WC_TABCONTROLA, tabProc},
        {WC_TREEVIEWA, treeViewProc},
        {"SysListView32", genericControlProc},
        {"msctls_trackbar32", genericControlProc},
        {"#32770", dialogClassProc},
    };
    for (const Entry& e : entries) {
        auto c = std::make_shared<WindowClass>();
        c->name = e.name;
        c->proc = e.proc;
        if (e.proc == editProc)
            c->style = 0x0008; // CS_DBLCLKS: a double click selects a word
        system.addClass(c);
    }
}

} // namespace sdui
