// The caret and selection of an edit under keys and clicks, and edits narrower than their text.

#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/gdi.h"
#include "platform/ui/ui.h"

#include "platform/base/CodePage.h"

#include "tests/platform/ui/FocusTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using sdtest::FocusTest;
using sdtest::pump;
using sdui::ScriptedUser;

constexpr UINT kVkHome = 0x24;
constexpr UINT kVkEnd = 0x23;

// ---- Caret and selection of an edit ----

/// One step a person takes in an edit.
struct Step {
    enum class Kind { Key, Char, Click, ShiftClick, DoubleClick, Drag } kind;
    UINT key = 0;       // Key: the virtual key; Char: the character; clicks: the boundary (byte)
    UINT modifiers = 0; // Key: FCONTROL, FSHIFT
    UINT to = 0;        // Drag: the boundary the pointer is dragged to
};

Step key(UINT k, UINT modifiers = 0) {
    return Step{Step::Kind::Key, k, modifiers, 0};
}
std::vector<Step> chars(const std::string& text) {
    std::vector<Step> out;
    for (unsigned char c : text)
        out.push_back(Step{Step::Kind::Char, c, 0, 0});
    return out;
}
Step click(UINT byte) {
    return Step{Step::Kind::Click, byte, 0, 0};
}
Step shiftClick(UINT byte) {
    return Step{Step::Kind::ShiftClick, byte, 0, 0};
}
Step doubleClick(UINT byte) {
    return Step{Step::Kind::DoubleClick, byte, 0, 0};
}
Step drag(UINT from, UINT to) {
    return Step{Step::Kind::Drag, from, 0, to};
}

/// The client x of the boundary before byte `byte` of the edit's text, measured here: the text
/// is drawn 3 pixels in from the window's edge, in the edit's font; one pixel right of it.
int boundaryX(HWND edit, UINT byte) {
    char text[256] = {};
    GetWindowTextA(edit, text, sizeof text);
    RECT window{}, client{};
    GetWindowRect(edit, &window);
    GetClientRect(edit, &client);
    const int border = ((window.right - window.left) - client.right) / 2;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(edit, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE extent{};
    if (byte > 0)
        GetTextExtentPoint32A(dc, text, static_cast<int>(byte), &extent);
    SelectObject(dc, old);
    DeleteDC(dc);
    return 3 - border + extent.cx + 1;
}

LPARAM at(HWND edit, UINT byte) {
    return MAKELPARAM(static_cast<WORD>(boundaryX(edit, byte)), 5);
}

void play(HWND edit, const Step& s) {
    switch (s.kind) {
    case Step::Kind::Key:
        ScriptedUser::pressKey(edit, s.key, s.modifiers);
        break;
    case Step::Kind::Char:
        PostMessageA(edit, WM_CHAR, s.key, 1);
        break;
    case Step::Kind::Click:
    case Step::Kind::ShiftClick: {
        const WPARAM keys = MK_LBUTTON | (s.kind == Step::Kind::ShiftClick ? 0x0004 : 0);
        PostMessageA(edit, WM_LBUTTONDOWN, keys, at(edit, s.key));
        PostMessageA(edit, WM_LBUTTONUP, keys & ~MK_LBUTTON, at(edit, s.key));
        break;
    }
    case Step::Kind::DoubleClick:
        PostMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, at(edit, s.key));
        PostMessageA(edit, WM_LBUTTONUP, 0, at(edit, s.key));
        PostMessageA(edit, WM_LBUTTONDBLCLK, MK_LBUTTON, at(edit, s.key));
        PostMessageA(edit, WM_LBUTTONUP, 0, at(edit, s.key));
        break;
    case Step::Kind::Drag:
        PostMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, at(edit, s.key));
        PostMessageA(edit, WM_MOUSEMOVE, MK_LBUTTON, at(edit, s.to));
        PostMessageA(edit, WM_LBUTTONUP, 0, at(edit, s.to));
        break;
    }
    pump();
}

TEST_F(FocusTest, KeysAndClicksMoveTheCaretAndTheSelectionOfAnEdit) {
    struct Case {
        const char* reason;
        std::string text;
        std::vector<std::vector<Step>> steps; // flattened in order
        std::string expected;
        DWORD selStart, selEnd;
    };
    const std::string stamp = "20261213_042042.pdf";
    const std::vector<Case> cases = {
        {"a set text puts the caret first; End then typing appends",
         "scan",
         {{key(kVkEnd)}, chars("1")},
         "scan1",
         5,
         5},
        {"Home then typing puts it in front",
         "scan",
         {{key(kVkEnd), key(kVkHome)}, chars("x")},
         "xscan",
         1,
         1},
        {"Ctrl+A selects everything and typing replaces it",
         stamp,
         {{key('A', FCONTROL)}, chars("mydoc.pdf")},
         "mydoc.pdf",
         9,
         9},
        {"Left steps over a whole UTF-8 character; Backspace takes it",
         "aあb",
         {{key(kVkEnd), key(VK_LEFT)}, chars("\b")},
         "ab",
         1,
         1},
        {"Shift+Left selects; typing replaces the selection",
         "scan.pdf",
         {{key(kVkEnd), key(VK_LEFT, FSHIFT), key(VK_LEFT, FSHIFT), key(VK_LEFT, FSHIFT)}, chars("tif")},
         "scan.tif",
         8,
         8},
        {"Shift+Home selects back to the start and Delete empties the edit",
         "abc def",
         {{key(kVkEnd), key(kVkHome, FSHIFT), key(VK_DELETE)}},
         "",
         0,
         0},
        {"Left closes a selection at its start",
         "abcdef",
         {{key('A', FCONTROL), key(VK_LEFT)}, chars("x")},
         "xabcdef",
         1,
         1},
        {"Right closes a selection at its end",
         "abcdef",
         {{key('A', FCONTROL), key(VK_RIGHT)}, chars("x")},
         "abcdefx",
         7,
         7},
        {"Right at the end stays there",
         "ab",
         {{key(kVkEnd), key(VK_RIGHT), key(VK_RIGHT)}, chars("c")},
         "abc",
         3,
         3},
        {"Backspace removes a selection whole",
         "hello world",
         {{key(kVkHome), key(VK_RIGHT, FSHIFT)}, chars("\b")},
         "ello world",
         0,
         0},
        {"Ctrl+Left goes to the start of the word",
         "one two three",
         {{key(kVkEnd), key(VK_LEFT, FCONTROL)}, chars("x")},
         "one two xthree",
         9,
         9},
        {"Ctrl+Right goes to the start of the next word",
         "one two",
         {{key(kVkHome), key(VK_RIGHT, FCONTROL)}, chars("x")},
         "one xtwo",
         5,
         5},
        {"a click puts the caret between the characters under it",
         "abcdef",
         {{click(3)}, chars("X")},
         "abcXdef",
         4,
         4},
        {"Shift+click selects from the caret to the point",
         "abcdef",
         {{click(1), shiftClick(4)}},
         "abcdef",
         1,
         4},
        {"Shift+click then Delete removes that part",
         "abcdef",
         {{click(1), shiftClick(4), key(VK_DELETE)}},
         "aef",
         1,
         1},
        {"a drag selects", "abcdef", {{drag(5, 2)}}, "abcdef", 2, 5},
        {"a double click selects the word under it, not the extension",
         stamp,
         {{doubleClick(3)}},
         stamp,
         0,
         15},
        {"typing over a double-clicked word keeps the rest",
         stamp,
         {{doubleClick(3)}, chars("mydoc")},
         "mydoc.pdf",
         5,
         5},
        {"a double click on the extension selects it alone", stamp, {{doubleClick(17)}}, stamp, 16, 19},
        {"a double click on a number's decimals selects the number whole",
         "142.2",
         {{doubleClick(4)}},
         "142.2",
         0,
         5},
        {"a number's thousands separator and point hold it together, not the space after it",
         "1,024.5 kB",
         {{doubleClick(1)}},
         "1,024.5 kB",
         0,
         7},
        {"a point that ends a number is no part of it", "12. ab", {{doubleClick(1)}}, "12. ab", 0, 2},
        {"Ctrl+Right steps over a number whole",
         "142.2 mm",
         {{key(kVkHome), key(VK_RIGHT, FCONTROL)}, chars("x")},
         "142.2 xmm",
         7,
         7},
    };
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 10, 10, 360,
                                24, window_, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        SetWindowTextA(edit, c.text.c_str());
        SetFocus(edit);
        for (const std::vector<Step>& group : c.steps) {
            for (const Step& s : group)
                play(edit, s);
        }
        char text[128] = {};
        GetWindowTextA(edit, text, sizeof text);
        EXPECT_EQ(std::string(text), c.expected);
        DWORD start = 99, end = 99;
        SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, c.selStart);
        EXPECT_EQ(end, c.selEnd);
        EXPECT_EQ(GetCapture(), nullptr) << "the edit lets the pointer go with the button";
    }
}

TEST_F(FocusTest, TheCaretStaysAtTheEndGivenToEmSetSel) {
    // EM_SETSEL(5, 2): the anchor is 5 and the caret 2; Shift+Right moves the caret, not the anchor.
    HWND edit = CreateWindowExA(0, "Edit", "abcdefgh", WS_CHILD | WS_VISIBLE, 10, 10, 300, 20, window_,
                                nullptr, nullptr, nullptr);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 5, 2);
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 5u);
    play(edit, key(VK_RIGHT, FSHIFT));
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 5u);
    SendMessageA(edit, EM_SETSEL, 2, 5);
    play(edit, key(VK_RIGHT, FSHIFT));
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 6u);
}

// ---- Edits narrower than their text ----

int gMaxText = 0; // EN_MAXTEXT heard by the edit host

LRESULT CALLBACK editHostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && HIWORD(wParam) == EN_MAXTEXT)
        ++gMaxText;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

/// A window that counts the EN_MAXTEXT of its edits.
HWND editHost() {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = editHostProc;
        wc.lpszClassName = "FocusTestEditHost";
        RegisterClassA(&wc);
        return true;
    }();
    (void)registered;
    return CreateWindowExA(0, "FocusTestEditHost", "host", WS_POPUP | WS_VISIBLE, 40, 40, 400, 100, nullptr,
                           nullptr, nullptr, nullptr);
}

/// The width of a text in the edit's font.
int textWidth(HWND edit, const std::string& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(edit, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE extent{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
    DeleteDC(dc);
    return extent.cx;
}

DWORD caretOf(HWND edit) {
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return end;
}

/// The start of the selection (the caret, when a drag selected leftwards).
DWORD selectionStartOf(HWND edit) {
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return start;
}

TEST_F(FocusTest, AnEditWithAutoHScrollScrollsSidewaysToKeepTheCaretInView) {
    const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789";
    HWND host = editHost();
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 80,
                                22, host, nullptr, nullptr, nullptr);
    ASSERT_GT(textWidth(edit, text), 200) << "the text is far wider than the edit";
    ScriptedUser::type(edit, text);
    pump();
    char got[64] = {};
    GetWindowTextA(edit, got, sizeof got);
    EXPECT_EQ(std::string(got), text) << "an edit that scrolls takes what does not fit";

    // Where the caret is shown: after typing and End at the view's right end, after Home at its left.
    RECT client{};
    GetClientRect(edit, &client);
    auto clickAt = [&](int x) {
        PostMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 5));
        PostMessageA(edit, WM_LBUTTONUP, 0, MAKELPARAM(x, 5));
        pump();
        return caretOf(edit);
    };
    const int n = static_cast<int>(text.size());
    struct Case {
        const char* why;
        UINT key;
        int clickX;  // then a click there (-1: none)
        DWORD caret; // expected after the click
        DWORD slack; // the caret may lie this many characters off
    } cases[] = {
        {"End: a click at the right edge is at the end", kVkEnd, client.right - 2, static_cast<DWORD>(n), 1},
        {"Home: a click at the left edge is at the start", kVkHome, 2, 0, 0},
        {"End then a click near the left edge is far from the start", kVkEnd, 4, static_cast<DWORD>(n - 12),
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ScriptedUser::pressKey(edit, c.key);
        pump();
        const DWORD caret = clickAt(c.clickX);
        EXPECT_LE(caret > c.caret ? caret - c.caret : c.caret - caret, c.slack) << "caret at " << caret;
    }

    // At the end the caret takes the view's last pixel exactly: a pixel further and the margin
    // hides it, a pixel short and the text scrolled further than it needs. A letter typed there
    // keeps it so; a step back inside the view scrolls nothing.
    const struct {
        const char* why;
        UINT key;
        int stepsBack; // the caret this many characters before the end
    } ends[] = {{"End", kVkEnd, 0}, {"a letter typed at the end", 0, 0}, {"Left from the end", VK_LEFT, 1}};
    ScriptedUser::pressKey(edit, kVkEnd);
    pump();
    for (const auto& e : ends) {
        SCOPED_TRACE(e.why);
        const int scrollBefore = sdui::editLayout(edit).scroll;
        if (e.key != 0)
            ScriptedUser::pressKey(edit, e.key);
        else
            ScriptedUser::type(edit, "w");
        pump();
        const sdui::EditLayout layout = sdui::editLayout(edit);
        const int caretX = layout.xs[layout.xs.size() - 1 - static_cast<size_t>(e.stepsBack)];
        if (e.stepsBack == 0)
            EXPECT_EQ(caretX - layout.scroll, layout.viewWidth - 1);
        else
            EXPECT_EQ(layout.scroll, scrollBefore) << "the caret was in view already";
    }
    ScriptedUser::pressKey(edit, kVkEnd);
    ScriptedUser::pressKey(edit, VK_BACK); // the letter typed goes again
    pump();

    // The picture moves with the scroll: the left of the view shows other letters at the end.
    auto leftColumns = [&] {
        sdui::WindowPicture picture;
        EXPECT_TRUE(sdui::drawWindowPicture(edit, &picture));
        std::vector<uint32_t> out;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 6; x < 30; ++x)
                out.push_back(picture.at(x, y));
        return out;
    };
    ScriptedUser::pressKey(edit, kVkHome);
    pump();
    const std::vector<uint32_t> atStart = leftColumns();
    ScriptedUser::pressKey(edit, kVkEnd);
    pump();
    EXPECT_NE(leftColumns(), atStart);
    ScriptedUser::pressKey(edit, kVkHome);
    pump();
    EXPECT_EQ(leftColumns(), atStart) << "Home scrolls back to the start";

    // A drag from the start past the right edge selects and scrolls with it.
    PostMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 5));
    for (int x = client.right + 10; x < client.right + 300; x += 40)
        PostMessageA(edit, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, 5));
    PostMessageA(edit, WM_LBUTTONUP, 0, MAKELPARAM(client.right + 300, 5));
    pump();
    DWORD start = 99, end = 99;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, static_cast<DWORD>(n)) << "each move past the edge reaches further";

    // Held still beside the view, the selection goes on growing, and stops when the button is let go.
    struct Hold {
        const char* why;
        UINT startKey;
        int x;          // where the pointer rests, beside the view
        bool rightward; // the caret moves towards the end
    } const holds[] = {
        {"right of the view", kVkHome, client.right + 5, true},
        {"left of the view", kVkEnd, -5, false},
    };
    for (const Hold& h : holds) {
        SCOPED_TRACE(h.why);
        // The caret: the selection's end when it grows rightwards, its start when leftwards.
        auto reach = [&] { return h.rightward ? caretOf(edit) : selectionStartOf(edit); };
        ScriptedUser::pressKey(edit, h.startKey);
        pump();
        const int inside = h.rightward ? client.right - 6 : 6;
        PostMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside, 5));
        PostMessageA(edit, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(h.x), 5));
        pump();
        const DWORD moved = reach();
        const DWORD holdStart = GetTickCount();
        while (GetTickCount() - holdStart < 600) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const DWORD held = reach();
        EXPECT_GE(h.rightward ? static_cast<int>(held - moved) : static_cast<int>(moved - held), 3)
            << "from " << moved << " to " << held;
        PostMessageA(edit, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(h.x), 5));
        pump();
        const DWORD released = reach();
        const DWORD waitStart = GetTickCount();
        while (GetTickCount() - waitStart < 300) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(reach(), released) << "let go, it stays";
    }
    DestroyWindow(host);
}

TEST_F(FocusTest, TheCaretTypedToTheEndStaysOnTheViewsLastPixelWhateverTheEditsWidth) {
    // Letter by letter into edits of many widths, so that a letter's right edge falls on the
    // view's last pixel, and one pixel past it, in some of them.
    const std::string text = "abcdefghijklmnopqrstuvwxyz";
    HWND host = editHost();
    for (int width = 60; width <= 100; ++width) {
        HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10,
                                    width, 22, host, nullptr, nullptr, nullptr);
        ASSERT_NE(edit, nullptr);
        for (size_t n = 1; n <= text.size(); ++n) {
            ScriptedUser::type(edit, text.substr(n - 1, 1));
            pump();
            const sdui::EditLayout layout = sdui::editLayout(edit);
            ASSERT_EQ(caretOf(edit), n);
            const int caretX = layout.xs.back();
            SCOPED_TRACE("width " + std::to_string(width) + " after \"" + text.substr(0, n) +
                         "\", caret at " + std::to_string(caretX) + ", view " +
                         std::to_string(layout.viewWidth));
            // In view, and no further scrolled than the caret needs.
            ASSERT_EQ(caretX - layout.scroll, std::min(caretX, layout.viewWidth - 1));
        }
        DestroyWindow(edit);
    }
    DestroyWindow(host);
}

/// The picture of a window; empty when it cannot be taken.
sdui::WindowPicture pictureOf(HWND window) {
    sdui::WindowPicture picture;
    sdui::drawWindowPicture(window, &picture);
    return picture;
}

// A multi-line edit breaks its lines at its width (between words, or between the characters of a
// text without spaces) unless it scrolls sideways, and its view follows the caret, so that what a
// person typed last is in view: its picture is that of an edit holding only the lines it shows.
TEST_F(FocusTest, AMultiLineEditWrapsAndKeepsItsCaretInView) {
    const std::string words = "the quick brown fox jumps over the lazy dog and runs far away ";
    std::string japanese;
    for (int i = 0; i < 12; ++i)
        japanese += "日本語のテスト";
    const struct {
        const char* why;
        DWORD style;
        std::string text;
    } cases[] = {
        {"words break at spaces", ES_AUTOVSCROLL, words + words + words},
        {"Japanese breaks between characters", ES_AUTOVSCROLL, japanese},
        {"lines a person broke", ES_AUTOVSCROLL | ES_WANTRETURN, "one\rtwo\rthree\rfour\rfive\rsix\r"},
        {"an edit that scrolls sideways keeps its lines whole",
         ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN, words + "\r" + words + "\r" + words + "\r" + words},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        HWND host = editHost();
        const DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | c.style;
        HWND edit = CreateWindowExA(0, "Edit", "", style, 10, 10, 120, 50, host, nullptr, nullptr, nullptr);
        ASSERT_NE(edit, nullptr);
        SetFocus(edit);
        for (size_t next = 0; next < c.text.size();) {
            const size_t length = SdDecodeUtf8(c.text, next).length;
            ScriptedUser::type(edit, c.text.substr(next, length));
            next += length;
            pump();
            const sdui::EditLines lines = sdui::editLines(edit);
            const size_t at = lines.lineOf(static_cast<int>(caretOf(edit)));
            ASSERT_GE(static_cast<int>(at), lines.firstLine) << "the caret went above the view";
            ASSERT_LT(static_cast<int>(at), lines.firstLine + lines.visibleLines)
                << "the caret went below it";
        }
        char buffer[2048] = {};
        GetWindowTextA(edit, buffer, sizeof buffer);
        const std::string text = buffer;
        const sdui::EditLines lines = sdui::editLines(edit);
        ASSERT_GT(lines.visibleLines, 1);
        ASSERT_GT(static_cast<int>(lines.lines.size()), lines.visibleLines)
            << "the text is longer than the view";
        EXPECT_GT(lines.firstLine, 0) << "the view moved down with the caret";
        std::string shown;
        for (size_t i = 0; i < lines.lines.size(); ++i) {
            const sdui::EditLine& line = lines.lines[i];
            const std::string part =
                text.substr(static_cast<size_t>(line.start), static_cast<size_t>(line.end - line.start));
            if (!(c.style & ES_AUTOHSCROLL)) {
                EXPECT_LT(textWidth(edit, part), lines.viewWidth) << "line " << i << " \"" << part << "\"";
            }
            if (static_cast<int>(i) >= lines.firstLine &&
                static_cast<int>(i) < lines.firstLine + lines.visibleLines)
                shown += (shown.empty() ? "" : "\r\n") + part;
        }
        // An edit of the same size holding only the lines shown, its caret at its end, looks the
        // same (caret included).
        const sdui::WindowPicture typedPicture = pictureOf(edit);
        HWND same = CreateWindowExA(0, "Edit", shown.c_str(), style, 10, 10, 120, 50, host, nullptr, nullptr,
                                    nullptr);
        SetFocus(same);
        SendMessageA(same, EM_SETSEL, shown.size(), shown.size());
        const sdui::WindowPicture shownPicture = pictureOf(same);
        ASSERT_GT(typedPicture.width, 0);
        EXPECT_EQ(typedPicture.width, shownPicture.width);
        EXPECT_TRUE(typedPicture.pixels == shownPicture.pixels) << "the view shows other lines: " << shown;
        // The view goes back up with the caret.
        SetFocus(edit);
        ScriptedUser::pressKey(edit, VK_HOME, FCONTROL);
        pump();
        EXPECT_EQ(caretOf(edit), 0u);
        EXPECT_EQ(sdui::editLines(edit).firstLine, 0);
        DestroyWindow(host);
    }
}

// Up and Down go to the nearest place on the line above and below, Home and End to the ends of
// the caret's line; a click goes to the line under the pointer.
TEST_F(FocusTest, AMultiLineEditsCaretMovesByLines) {
    HWND host = editHost();
    HWND edit = CreateWindowExA(0, "Edit", "abcdef\r\nab\r\nabcdefgh",
                                WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL, 10, 10,
                                200, 80, host, nullptr, nullptr, nullptr);
    SetFocus(edit);
    // Bytes: line 0 is 0..6, line 1 is 8..10, line 2 is 12..20.
    const struct {
        const char* why;
        DWORD from;
        UINT key;
        DWORD to;
    } cases[] = {
        {"Down from the middle of a line to the shorter line's end", 4, VK_DOWN, 10},
        {"Down again to the same place on the longer line", 10, VK_DOWN, 14},
        {"Up keeps the place", 14, VK_UP, 10},
        {"Up on the first line goes to its start", 3, VK_UP, 0},
        {"Down on the last line goes to its end", 15, VK_DOWN, 20},
        {"Home goes to the line's start", 16, VK_HOME, 12},
        {"End goes to the line's end", 2, VK_END, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SendMessageA(edit, EM_SETSEL, c.from, c.from);
        ScriptedUser::pressKey(edit, c.key);
        pump();
        EXPECT_EQ(caretOf(edit), c.to);
    }
    const sdui::EditLines lines = sdui::editLines(edit);
    RECT window{}, client{};
    GetWindowRect(edit, &window);
    GetClientRect(edit, &client);
    const int border = ((window.bottom - window.top) - client.bottom) / 2;
    const int y = lines.top - border + 2 * lines.lineHeight + lines.lineHeight / 2; // the third line
    PostMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, y));
    PostMessageA(edit, WM_LBUTTONUP, 0, MAKELPARAM(200, y));
    pump();
    EXPECT_EQ(caretOf(edit), 20u) << "a click right of the third line is at its end";
    DestroyWindow(host);
}

// Page Down and Page Up move the caret by the view's lines less one, so that the line the caret
// left stays in view; a line breaks only where its text would pass the view's width, not where it
// fills it exactly (a pixel is kept for the caret after the last character).
TEST_F(FocusTest, AMultiLineEditPagesByItsViewAndWrapsOnlyPastItsWidth) {
    HWND host = editHost();
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    HWND edit = CreateWindowExA(0, "Edit", text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE, 10,
                                10, 200, 80, host, nullptr, nullptr, nullptr);
    SetFocus(edit);
    const int view = sdui::editLines(edit).visibleLines;
    ASSERT_GT(view, 2);
    const struct {
        const char* why;
        UINT key;
        size_t line;
    } steps[] = {
        {"Page Down from the first line", VK_NEXT, static_cast<size_t>(view - 1)},
        {"Page Down again", VK_NEXT, static_cast<size_t>(2 * (view - 1))},
        {"Page Up", VK_PRIOR, static_cast<size_t>(view - 1)},
        {"Page Up to the first line", VK_PRIOR, 0},
    };
    SendMessageA(edit, EM_SETSEL, 0, 0);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.why);
        ScriptedUser::pressKey(edit, step.key);
        pump();
        EXPECT_EQ(sdui::editLines(edit).lineOf(static_cast<int>(caretOf(edit))), step.line);
    }

    // The edit's text starts 3 pixels in and keeps 2 at the right; the wrap keeps 1 more.
    const std::string word = "abcdefghij";
    const int width = textWidth(edit, word);
    const struct {
        const char* why;
        int windowWidth;
        size_t lines;
    } widths[] = {
        {"the text fills the view to its last pixel but the caret's", width + 6, 1},
        {"a pixel less: the last character goes to the next line", width + 5, 2},
    };
    for (const auto& w : widths) {
        SCOPED_TRACE(w.why);
        HWND narrow =
            CreateWindowExA(0, "Edit", word.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE, 10,
                            100, w.windowWidth, 60, host, nullptr, nullptr, nullptr);
        EXPECT_EQ(sdui::editLines(narrow).lines.size(), w.lines);
        DestroyWindow(narrow);
    }
    DestroyWindow(host);
}

// An edit keeps where its characters fall between edits and measures again only from where its
// text changed: after each change below every boundary is where the whole text, measured afresh,
// puts it (an edit in the middle moves what follows; a character replaced by a longer one; a font
// or a password character changes every place).
TEST_F(FocusTest, AnEditsCharacterPlacesFollowEveryChangeOfItsText) {
    HWND host = editHost();
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10,
                                200, 24, host, nullptr, nullptr, nullptr);
    LOGFONTA description{};
    description.lfHeight = -20;
    std::strcpy(description.lfFaceName, "MS UI Gothic");
    HFONT big = CreateFontIndirectA(&description);
    auto textOf = [](HWND hwnd) {
        char buffer[256] = {};
        GetWindowTextA(hwnd, buffer, sizeof buffer);
        return std::string(buffer);
    };
    const struct {
        const char* why;
        std::function<void()> change;
        std::string text; // what the edit holds after it
    } changes[] = {
        {"typed at the end", [&] { ScriptedUser::type(edit, "abcWW"); }, "abcWW"},
        {"typed on", [&] { ScriptedUser::type(edit, "iii"); }, "abcWWiii"},
        {"a wide letter put in the middle",
         [&] {
             SendMessageA(edit, EM_SETSEL, 1, 1);
             SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("M"));
         },
         "aMbcWWiii"},
        {"a narrow letter replaced by a Japanese one",
         [&] {
             SendMessageA(edit, EM_SETSEL, 8, 9);
             SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("日"));
         },
         "aMbcWWii日"},
        {"the Japanese one replaced by another of the same first byte",
         [&] {
             SendMessageA(edit, EM_SETSEL, 8, 11);
             SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("曜"));
         },
         "aMbcWWii曜"},
        {"the front cut", [&] { SetWindowTextA(edit, "bcWWii曜"); }, "bcWWii曜"},
        {"another font", [&] { SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE); },
         "bcWWii曜"},
        {"a password character", [&] { SendMessageA(edit, EM_SETPASSWORDCHAR, '*', 0); }, "bcWWii曜"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.why);
        c.change();
        const std::string text = textOf(edit);
        ASSERT_EQ(text, c.text);
        const char password = static_cast<char>(SendMessageA(edit, EM_GETPASSWORDCHAR, 0, 0));
        const sdui::EditLayout layout = sdui::editLayout(edit);
        ASSERT_EQ(layout.bytes.size(), layout.xs.size());
        ASSERT_FALSE(layout.bytes.empty());
        EXPECT_EQ(layout.bytes.back(), static_cast<int>(text.size()));
        std::string shown;
        for (size_t i = 0; i < layout.bytes.size(); ++i) {
            const int byte = layout.bytes[i];
            shown = password != 0 ? std::string(i, password) : text.substr(0, static_cast<size_t>(byte));
            EXPECT_EQ(layout.xs[i], textWidth(edit, shown)) << "the boundary at byte " << byte;
        }
    }
    DestroyWindow(host);
    DeleteObject(big);
}

TEST_F(FocusTest, AnEditWithoutAutoHScrollRefusesWhatWouldNotFit) {
    const std::string text = "abcdefghijklmnopqrstuvwxyz";
    struct Case {
        const char* why;
        DWORD style;
        int width;
        bool allTaken;
    } cases[] = {
        {"a narrow edit stops at its width", 0, 80, false},
        {"a password edit counts its stars", ES_PASSWORD, 40, false},
        {"a wide edit takes it all", 0, 300, true},
        {"a narrow edit that scrolls takes it all", ES_AUTOHSCROLL, 80, true},
        {"a multi-line edit is not cut at its width", ES_MULTILINE, 80, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HWND host = editHost();
        HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | c.style, 10, 10,
                                    c.width, 22, host, nullptr, nullptr, nullptr);
        gMaxText = 0;
        ScriptedUser::type(edit, text);
        pump();
        char got[64] = {};
        GetWindowTextA(edit, got, sizeof got);
        const std::string taken = got;
        if (c.allTaken) {
            EXPECT_EQ(taken, text);
            EXPECT_EQ(gMaxText, 0);
        } else {
            ASSERT_FALSE(taken.empty());
            ASSERT_LT(taken.size(), text.size());
            EXPECT_EQ(taken, text.substr(0, taken.size())) << "the first letters, in order";
            const std::string shown = (c.style & ES_PASSWORD) ? std::string(taken.size(), '*') : taken;
            const std::string more = (c.style & ES_PASSWORD) ? shown + "*" : shown + text[taken.size()];
            EXPECT_LT(textWidth(edit, shown), c.width - 5) << "what is kept fits between the margins";
            EXPECT_GE(textWidth(edit, more), c.width - 6) << "one letter more would not";
            EXPECT_EQ(gMaxText, static_cast<int>(text.size() - taken.size())) << "each refusal is told";
            // Room made by Backspace takes a letter again.
            ScriptedUser::type(edit, "\bz");
            pump();
            GetWindowTextA(edit, got, sizeof got);
            EXPECT_EQ(std::string(got), taken.substr(0, taken.size() - 1) + "z");
        }
        DestroyWindow(host);
    }
}
} // namespace
