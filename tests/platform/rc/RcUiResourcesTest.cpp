#include "platform/rc/RcCodeWriter.h"
#include "platform/rc/RcError.h"
#include "platform/rc/RcParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sdrc {
namespace {

TEST(RcUiResources, DialogControlsGetTheirClassesAndDefaultStyles) {
    const char* script = R"(#define IDD_X 133
#define IDC_Q 1002
IDD_X DIALOGEX 10, 20, 186, 90, 0
STYLE DS_MODALFRAME | WS_POPUP | WS_SYSMENU
EXSTYLE WS_EX_TOOLWINDOW
CAPTION "JPEG品質"
FONT 9, "MS UI Gothic", 400, 0, 0x80
BEGIN
    LTEXT "JPEG品質：", IDC_STATIC, 7, 9, 50, 8
    COMBOBOX IDC_Q, 60, 7, 60, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
    DEFPUSHBUTTON "OK", IDOK, 75, 69, 50, 14
    PUSHBUTTON "Cancel", IDCANCEL, 129, 69, 50, 14, NOT WS_TABSTOP
    AUTORADIOBUTTON "ASCII", 1018, 7, 30, 40, 10, WS_GROUP
    EDITTEXT 1019, 7, 44, 80, 14, ES_NUMBER, WS_EX_CLIENTEDGE
    CONTROL "", 1142, "SysTabControl32", 0x0, 7, 60, 100, 30, WS_EX_STATICEDGE
    CONTROL "", 1057, PROGRESS_CLASS, WS_BORDER, 7, 60, 100, 8
END
)";
    RcScript s = RcParser::parse(script);
    ASSERT_EQ(s.dialogs.size(), 1u);
    const sdui::DialogTemplate& d = s.dialogs[0].dialog;
    EXPECT_EQ(s.dialogs[0].id, 133);
    EXPECT_EQ(d.caption, "JPEG品質");
    EXPECT_EQ(d.x, 10);
    EXPECT_EQ(d.cy, 90);
    EXPECT_EQ(d.style, 0x80u | 0x80000000u | 0x00080000u | 0x00C00000u); // CAPTION adds WS_CAPTION
    EXPECT_EQ(d.exStyle, 0x80u);
    EXPECT_EQ(d.pointSize, 9);
    EXPECT_EQ(d.fontName, "MS UI Gothic");
    ASSERT_EQ(d.items.size(), 8u);

    constexpr uint32_t kChildVisible = 0x50000000;
    struct Row {
        const char* why;
        size_t index;
        const char* className;
        int id;
        uint32_t style;
        uint32_t exStyle;
    };
    const Row rows[] = {
        {"LTEXT is a left static starting a group, IDC_STATIC is -1", 0, "Static", -1,
         kChildVisible | 0x00020000, 0},
        {"COMBOBOX keeps the statement's tab stop and adds the given styles", 1, "ComboBox", 1002,
         kChildVisible | 0x3 | 0x00200000 | 0x00010000, 0},
        {"DEFPUSHBUTTON is a default push button with a tab stop", 2, "Button", 1,
         kChildVisible | 0x1 | 0x00010000, 0},
        {"NOT removes a default style", 3, "Button", 2, kChildVisible, 0},
        {"AUTORADIOBUTTON has no tab stop of its own", 4, "Button", 1018, kChildVisible | 0x9 | 0x00020000,
         0},
        {"EDITTEXT has a border and a tab stop; the second number is the extended style", 5, "Edit", 1019,
         kChildVisible | 0x00800000 | 0x00010000 | 0x2000, 0x200},
        {"CONTROL takes the class as written and its last number as extended style", 6, "SysTabControl32",
         1142, kChildVisible, 0x20000},
        {"CONTROL maps the class-name macros", 7, "msctls_progress32", 1057, kChildVisible | 0x00800000, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const sdui::DialogItemTemplate& item = d.items[r.index];
        EXPECT_EQ(item.className, r.className);
        EXPECT_EQ(item.id, r.id);
        EXPECT_EQ(item.style, r.style);
        EXPECT_EQ(item.exStyle, r.exStyle);
    }
    EXPECT_EQ(d.items[1].x, 60);
    EXPECT_EQ(d.items[1].cy, 80);
}

TEST(RcUiResources, MenusAndAcceleratorsBecomeTheirByteForms) {
    const char* script = R"(128 MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&Scan\tCtrl+S", 32771
        MENUITEM SEPARATOR
        MENUITEM "E&xit", 32772, GRAYED
    END
END
131 ACCELERATORS
BEGIN
    "s", 32771, VIRTKEY, CONTROL, NOINVERT
    "^Q", 32772
    VK_F1, 16, VIRTKEY, SHIFT
END
)";
    RcScript s = RcParser::parse(script);
    ASSERT_EQ(s.binaries.size(), 2u);
    const BinaryResource& menuRes = s.binaries[0];
    EXPECT_EQ(menuRes.typeId, 4);
    EXPECT_EQ(menuRes.id, 128);
    sdui::MenuTemplate menu;
    ASSERT_TRUE(sdui::MenuTemplate::parse(menuRes.bytes.data(), menuRes.bytes.size(), menu));
    ASSERT_EQ(menu.items.size(), 1u);
    EXPECT_EQ(menu.items[0].flags, sdui::MF_POPUP);
    ASSERT_EQ(menu.items[0].items.size(), 3u);
    EXPECT_EQ(menu.items[0].items[0].text, "&Scan\tCtrl+S");
    EXPECT_EQ(menu.items[0].items[0].id, 32771u);
    EXPECT_EQ(menu.items[0].items[1].flags, sdui::MF_SEPARATOR);
    EXPECT_EQ(menu.items[0].items[2].flags, sdui::MF_GRAYED);

    const BinaryResource& accel = s.binaries[1];
    EXPECT_EQ(accel.typeId, 9);
    // flags, key, command, padding: VIRTKEY|NOINVERT|CONTROL with 'S' (upper case for a virtual
    // key); ^Q as the control character 0x11; VK_F1 with SHIFT and the last-entry mark 0x80.
    const std::vector<uint8_t> expected = {0x0b, 0, 'S',  0, 0x03, 0x80, 0, 0, //
                                           0x00, 0, 0x11, 0, 0x04, 0x80, 0, 0, //
                                           0x85, 0, 0x70, 0, 16,   0,    0, 0};
    EXPECT_EQ(accel.bytes, expected);
}

TEST(RcUiResources, MistakesNameTheLine) {
    struct Case {
        const char* why;
        const char* script;
        int line;
    };
    const Case cases[] = {
        {"unknown control statement", "1 DIALOG 0, 0, 10, 10\nBEGIN\n  SLIDER 5, 0, 0, 1, 1\nEND\n", 3},
        {"dialog not closed", "1 DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 5, 0, 0, 1, 1\n", 4},
        {"unknown style word", "1 DIALOG 0, 0, 10, 10\nSTYLE WS_POPUP | WS_FANCY\nBEGIN\nEND\n", 2},
        {"coordinate out of range", "1 DIALOG 0, 0, 40000, 10\nBEGIN\nEND\n", 1},
        {"same dialog twice", "1 DIALOG 0, 0, 1, 1\nBEGIN\nEND\n1 DIALOG 0, 0, 1, 1\nBEGIN\nEND\n", 4},
        {"accelerator key of two letters", "1 ACCELERATORS\nBEGIN\n  \"ab\", 5\nEND\n", 3},
        {"empty accelerator table", "1 ACCELERATORS\nBEGIN\nEND\n", 1},
        {"unknown menu option", "1 MENU\nBEGIN\n  MENUITEM \"x\", 5, BLINKING\nEND\n", 3},
        {"menu item without id", "1 MENU\nBEGIN\n  MENUITEM \"x\"\nEND\n", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        try {
            RcParser::parse(c.script);
            ADD_FAILURE() << "no error";
        } catch (const RcError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
        }
    }
}

TEST(RcUiResources, DialogInitMustNameAControlOfItsDialog) {
    RcScript good = RcParser::parse("1 DIALOG 0, 0, 9, 9\nBEGIN\n  COMBOBOX 7, 0, 0, 9, 9\nEND\n1 "
                                    "DLGINIT\nBEGIN\n  7, \"a\", \"b\"\nEND\n");
    std::vector<std::string> deps;
    std::string code = RcCodeWriter::write(good, ".", "x.rc", deps);
    EXPECT_NE(code.find("{5, nullptr, 1, nullptr,"), std::string::npos); // a dialog resource entry

    RcScript bad = RcParser::parse("1 DIALOG 0, 0, 9, 9\nBEGIN\nEND\n1 DLGINIT\nBEGIN\n  7, \"a\"\nEND\n");
    try {
        RcCodeWriter::write(bad, ".", "x.rc", deps);
        ADD_FAILURE() << "no error";
    } catch (const RcError& e) {
        EXPECT_EQ(e.line(), 4);
    }
}

} // namespace
} // namespace sdrc
