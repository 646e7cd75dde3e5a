// The caret of an edit as a person moves it: arrow keys by whole UTF-8 characters, Home and End,
// Shift extending the selection, a click at the nearest character boundary of the text as drawn,
// a drag selecting, and typing and erasing where the caret went. The picture of the edit shows
// the selection and the caret where the clicks find them.

#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using sdui::ScriptedUser;

struct Key {
    UINT key;
    bool shift;
};

constexpr Key kLeft{VK_LEFT, false};
constexpr Key kRight{VK_RIGHT, false};
constexpr Key kHome{VK_HOME, false};
constexpr Key kEnd{VK_END, false};
constexpr Key kShiftLeft{VK_LEFT, true};
constexpr Key kShiftRight{VK_RIGHT, true};
constexpr Key kShiftHome{VK_HOME, true};
constexpr Key kShiftEnd{VK_END, true};

void pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

std::pair<int, int> selectionOf(HWND edit) {
    DWORD a = 0, b = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {static_cast<int>(a), static_cast<int>(b)};
}

std::string textOf(HWND hwnd) {
    char buffer[256];
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

LPARAM at(int x, int y) {
    return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
}

class EditCaretTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedUser::reset();
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "EditCaretTestHost";
        RegisterClassA(&wc);
        host = CreateWindowExA(0, "EditCaretTestHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420,
                               200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(host, nullptr);
    }
    void TearDown() override {
        DestroyWindow(host);
        pump();
    }
    HWND makeEdit(DWORD style, const char* text) {
        HWND edit = CreateWindowExA(0, "Edit", text, WS_CHILD | WS_VISIBLE | WS_BORDER | style, 20, 20, 360,
                                    40, host, nullptr, nullptr, nullptr);
        EXPECT_NE(edit, nullptr);
        SetFocus(edit);
        return edit;
    }
    void press(HWND edit, const std::vector<Key>& keys) {
        for (const Key& k : keys) {
            ASSERT_TRUE(ScriptedUser::pressKey(edit, k.key, k.shift ? FSHIFT : 0));
            pump();
        }
    }
    HWND host = nullptr;
};

// Where the edit draws the start of its text in its client area: 3 pixels in from the window's
// left edge, inside a 1-pixel border.
constexpr int kTextLeft = 3 - 1;

// Size of `text` in the font the edit was given (the default GUI font when none).
SIZE extentIn(HWND edit, const std::string& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0));
    HGDIOBJ old =
        SelectObject(dc, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    return size;
}

int widthIn(HWND edit, const std::string& text) {
    return static_cast<int>(extentIn(edit, text).cx);
}

TEST_F(EditCaretTest, KeysMoveAndExtendTheSelectionByWholeCharacters) {
    struct Case {
        const char* why;
        DWORD style;
        const char* text;
        int selStart, selEnd; // EM_SETSEL before the keys
        std::vector<Key> keys;
        int wantA, wantB;
    };
    const Case cases[] = {
        {"Left moves one character back", 0, "abc", 3, 3, {kLeft}, 2, 2},
        {"Left steps over a whole three-byte character", 0, "日本語", 9, 9, {kLeft}, 6, 6},
        {"Right steps over a whole three-byte character", 0, "日本語", 0, 0, {kRight, kRight}, 6, 6},
        {"Left stops at the start", 0, "日本語", 3, 3, {kLeft, kLeft, kLeft}, 0, 0},
        {"Right stops at the end", 0, "a日", 1, 1, {kRight, kRight, kRight}, 4, 4},
        {"Shift+Right selects the next character", 0, "a日b", 1, 1, {kShiftRight}, 1, 4},
        {"Shift+Left shrinks back from the caret end",
         0,
         "a日b",
         1,
         1,
         {kShiftRight, kShiftRight, kShiftLeft},
         1,
         4},
        {"Shift+Left selects backwards from the caret", 0, "a日b", 5, 5, {kShiftLeft, kShiftLeft}, 1, 5},
        {"Shift across the anchor turns the selection",
         0,
         "日本語",
         3,
         3,
         {kShiftRight, kShiftLeft, kShiftLeft},
         0,
         3},
        {"Left on a selection goes to its start", 0, "a日b", 1, 4, {kLeft}, 1, 1},
        {"Right on a selection goes to its end", 0, "a日b", 1, 4, {kRight}, 4, 4},
        {"Home goes to the start", 0, "日本語", 6, 6, {kHome}, 0, 0},
        {"End goes to the end", 0, "日本語", 3, 3, {kEnd}, 9, 9},
        {"Shift+End selects to the end", 0, "日本語", 3, 3, {kShiftEnd}, 3, 9},
        {"Shift+Home selects to the start", 0, "日本語", 6, 6, {kShiftHome}, 0, 6},
        {"after select-all Shift+Left shrinks from the end", 0, "abc", 0, -1, {kShiftLeft}, 0, 2},
        {"Home in a multi-line edit goes to the line's start", ES_MULTILINE, "ab\r\ncd", 5, 5, {kHome}, 4, 4},
        {"End in a multi-line edit stops before the line break",
         ES_MULTILINE,
         "ab\r\ncd",
         1,
         1,
         {kEnd},
         2,
         2},
        {"Right steps over a line break whole", ES_MULTILINE, "ab\r\ncd", 2, 2, {kRight}, 4, 4},
        {"Left steps over a line break whole", ES_MULTILINE, "ab\r\ncd", 4, 4, {kLeft}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HWND edit = makeEdit(c.style, c.text);
        SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(c.selStart), c.selEnd);
        press(edit, c.keys);
        EXPECT_EQ(selectionOf(edit), std::make_pair(c.wantA, c.wantB));
        EXPECT_GE(GetKeyState(VK_SHIFT), 0); // the Shift press was let go
        DestroyWindow(edit);
    }
}

TEST_F(EditCaretTest, AClickPutsTheCaretAtTheNearestCharacterBoundary) {
    LOGFONTA big{};
    big.lfHeight = -22;
    HFONT bigFont = CreateFontIndirectA(&big);
    struct Case {
        const char* why;
        DWORD style;
        bool bigFont;
        const char* text;
        const char* shownBefore; // the text drawn left of the boundary clicked at
        int dx;                  // pixels from that boundary
        int want;                // byte offset of the caret
    };
    const Case cases[] = {
        {"on the boundary between two letters", 0, false, "Wide text", "Wi", 0, 2},
        {"a pixel right of a boundary", 0, false, "Wide text", "Wid", 1, 3},
        {"a pixel left of a boundary", 0, false, "Wide text", "Wid", -1, 3},
        {"between two Japanese characters", 0, false, "日本語", "日本", 0, 6},
        {"just inside a Japanese character's left half", 0, false, "日本語", "日", 2, 3},
        {"in the edit's own font", 0, true, "Wide text", "Wide", 0, 4},
        {"Japanese in the edit's own font", 0, true, "日本語", "日", 1, 3},
        {"a password edit measures its stars", ES_PASSWORD, false, "pw日x", "***", 0, 5},
        {"an ampersand is shown as itself", 0, false, "R&D", "R&", 0, 2},
        {"left of the text: the start", 0, false, "Wide text", "", -kTextLeft, 0},
        {"right of the text: the end", 0, false, "Wide text", "Wide text", 40, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HWND edit = makeEdit(c.style, c.text);
        if (c.bigFont)
            SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(bigFont), FALSE);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        const int x = kTextLeft + widthIn(edit, c.shownBefore) + c.dx;
        SendMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, at(x, 10));
        SendMessageA(edit, WM_LBUTTONUP, 0, at(x, 10));
        EXPECT_EQ(selectionOf(edit), std::make_pair(c.want, c.want));
        EXPECT_EQ(GetCapture(), nullptr);
        DestroyWindow(edit);
    }
    DeleteObject(bigFont);

    // The nearer boundary wins: within "m", left of its middle is before it, right of it after.
    HWND edit = makeEdit(0, "mmm");
    const int m = widthIn(edit, "m");
    ASSERT_GE(m, 4);
    SendMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, at(kTextLeft + m + m / 2 - 1, 10));
    EXPECT_EQ(selectionOf(edit), std::make_pair(1, 1));
    SendMessageA(edit, WM_LBUTTONUP, 0, 0);
    SendMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, at(kTextLeft + m + m / 2 + 2, 10));
    EXPECT_EQ(selectionOf(edit), std::make_pair(2, 2));
    SendMessageA(edit, WM_LBUTTONUP, 0, 0);

    // A multi-line edit: lines one text height apart from 2 pixels below the window's top edge.
    HWND lines = makeEdit(ES_MULTILINE, "ab\r\ncd\r\nef");
    const int h = static_cast<int>(extentIn(lines, "M").cy);
    const int top = 2 - 1;
    SendMessageA(lines, WM_LBUTTONDOWN, MK_LBUTTON, at(kTextLeft + widthIn(lines, "c"), top + h + h / 2));
    SendMessageA(lines, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(selectionOf(lines), std::make_pair(5, 5));
    SendMessageA(lines, WM_LBUTTONDOWN, MK_LBUTTON, at(300, top + 2 * h + 1));
    SendMessageA(lines, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(selectionOf(lines), std::make_pair(10, 10)); // right of the third line: its end
    SendMessageA(lines, WM_LBUTTONDOWN, MK_LBUTTON, at(300, top + h - 1));
    SendMessageA(lines, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(selectionOf(lines), std::make_pair(2, 2)); // before the first line break
}

TEST_F(EditCaretTest, ADragSelectsAndShiftClickExtends) {
    HWND edit = makeEdit(0, "日本語です");
    const int x1 = kTextLeft + widthIn(edit, "日");
    const int x3 = kTextLeft + widthIn(edit, "日本語");
    SendMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, at(x3, 10));
    EXPECT_EQ(GetCapture(), edit);
    SendMessageA(edit, WM_MOUSEMOVE, MK_LBUTTON, at(x1, 10));
    EXPECT_EQ(selectionOf(edit), std::make_pair(3, 9)); // dragged back to before "本"
    SendMessageA(edit, WM_LBUTTONUP, 0, at(x1, 10));
    EXPECT_EQ(GetCapture(), nullptr);
    SendMessageA(edit, WM_MOUSEMOVE, 0, at(kTextLeft, 10)); // no button: nothing changes
    EXPECT_EQ(selectionOf(edit), std::make_pair(3, 9));
    // A release that went elsewhere: the next move without the button ends the drag.
    SendMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, at(x3, 10));
    SendMessageA(edit, WM_MOUSEMOVE, 0, at(x1, 10));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(selectionOf(edit), std::make_pair(9, 9));
    SendMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, at(x3, 10));
    SendMessageA(edit, WM_MOUSEMOVE, MK_LBUTTON, at(x1, 10));
    SendMessageA(edit, WM_LBUTTONUP, 0, at(x1, 10));
    EXPECT_EQ(selectionOf(edit), std::make_pair(3, 9));
    // The caret end is where the drag stopped: Shift+Left grows the selection from there.
    press(edit, {kShiftLeft});
    EXPECT_EQ(selectionOf(edit), std::make_pair(0, 9));

    // Shift+click keeps the anchor of a caret placed by a click.
    SendMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, at(x1, 10));
    SendMessageA(edit, WM_LBUTTONUP, 0, at(x1, 10));
    SendMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at(x3, 10));
    SendMessageA(edit, WM_LBUTTONUP, 0, at(x3, 10));
    EXPECT_EQ(selectionOf(edit), std::make_pair(3, 9));
}

TEST_F(EditCaretTest, TypingAndErasingHappenAtTheMovedCaret) {
    struct Case {
        const char* why;
        const char* text;
        std::vector<Key> keys;
        const char* typed; // "\b" is Backspace
        bool pressDelete;
        const char* want;
        int wantCaret;
    };
    const Case cases[] = {
        {"typing after Left inserts before the last character",
         "日本語",
         {kEnd, kLeft},
         "x",
         false,
         "日本x語",
         7},
        {"typing after Home inserts at the start", "abc", {kEnd, kHome}, "Z", false, "Zabc", 1},
        {"Backspace after Left erases the character before the caret",
         "日本語",
         {kEnd, kLeft},
         "\b",
         false,
         "日語",
         3},
        {"Delete after Home erases the first character", "日本語", {kHome}, "", true, "本語", 0},
        {"Delete after Right erases the character after the caret",
         "a日b",
         {kHome, kRight},
         "",
         true,
         "ab",
         1},
        {"typing replaces a Shift-selected piece",
         "abcd",
         {kEnd, kShiftLeft, kShiftLeft},
         "Z",
         false,
         "abZ",
         3},
        {"Delete erases a Shift-selected piece",
         "日本語",
         {kHome, kShiftRight, kShiftRight},
         "",
         true,
         "語",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HWND edit = makeEdit(0, c.text);
        press(edit, c.keys);
        ScriptedUser::type(edit, c.typed);
        if (c.pressDelete)
            press(edit, {{VK_DELETE, false}});
        EXPECT_EQ(textOf(edit), c.want);
        EXPECT_EQ(selectionOf(edit), std::make_pair(c.wantCaret, c.wantCaret));
        DestroyWindow(edit);
    }

    // A click between two characters, then typing.
    HWND edit = makeEdit(0, "abcd");
    const int x = kTextLeft + widthIn(edit, "ab");
    SendMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, at(x, 10));
    SendMessageA(edit, WM_LBUTTONUP, 0, at(x, 10));
    ScriptedUser::type(edit, "日");
    EXPECT_EQ(textOf(edit), "ab日cd");
}

TEST_F(EditCaretTest, ThePictureShowsTheSelectionAndCaretWhereClicksFindThem) {
    const uint32_t selection = 0x0078D7; // the selection colour
    HWND edit = makeEdit(0, "a&日本b");
    // Select "日本" by dragging between the boundaries a click finds.
    const int from = kTextLeft + widthIn(edit, "a&");
    const int to = kTextLeft + widthIn(edit, "a&日本");
    SendMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, at(from, 10));
    SendMessageA(edit, WM_MOUSEMOVE, MK_LBUTTON, at(to, 10));
    SendMessageA(edit, WM_LBUTTONUP, 0, at(to, 10));
    ASSERT_EQ(selectionOf(edit), std::make_pair(2, 8));
    sdui::WindowPicture picture;
    ASSERT_TRUE(sdui::drawWindowPicture(edit, &picture));
    // Picture columns are window columns: the client area starts after the 1-pixel border.
    int runStart = -1, runEnd = -1, row = -1;
    for (int y = 0; y < picture.height && row < 0; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y) == selection) {
                row = y;
                break;
            }
        }
    }
    ASSERT_GE(row, 0) << "no selection drawn";
    for (int x = 0; x < picture.width; ++x) {
        if (picture.at(x, row) == selection) {
            if (runStart < 0)
                runStart = x;
            runEnd = x + 1;
        }
    }
    EXPECT_EQ(runStart - 1, from);
    EXPECT_EQ(runEnd - 1, to);

    // A collapsed caret at the end of the text: a full-height line in the text's colour.
    SendMessageA(edit, EM_SETSEL, 9, 9);
    ASSERT_TRUE(sdui::drawWindowPicture(edit, &picture));
    const int caretX = kTextLeft + widthIn(edit, "a&日本b") + 1;
    int dark = 0;
    for (int y = 0; y < picture.height; ++y)
        dark += picture.at(caretX, y) == 0 ? 1 : 0;
    SIZE line{};
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    GetTextExtentPoint32A(dc, "M", 1, &line);
    DeleteDC(dc);
    EXPECT_EQ(dark, line.cy);
    // Without the keyboard the edit shows no caret.
    SetFocus(host);
    ASSERT_TRUE(sdui::drawWindowPicture(edit, &picture));
    for (int y = 0; y < picture.height; ++y)
        EXPECT_NE(picture.at(caretX, y), 0u) << "row " << y;
}

} // namespace
