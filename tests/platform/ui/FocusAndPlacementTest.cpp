// The keyboard focus, the caret of edits and the places of dialogs: Tab and Shift+Tab through a
// dialog, the focus a dialog takes first and gives back to its owner, editing keys and clicks in
// an edit, edits narrower than their text, the keyboard cues (focus frame, mnemonics) a dialog
// shows once the keyboard is used, where dialogs and message boxes open, and the window system's
// own texts in Japanese.

#include "platform/ui/Presenter.h"
#include "platform/ui/PresenterSdl.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/gdi.h"
#include "platform/ui/icons.h"
#include "platform/ui/ui.h"

#include "platform/base/CodePage.h"
#include "platform/base/SystemInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using sdui::DialogItemTemplate;
using sdui::DialogTemplate;
using sdui::ScriptedUser;

constexpr UINT kVkHome = 0x24;
constexpr UINT kVkEnd = 0x23;

/// Handles what is queued for this thread, as a message loop would.
void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

DialogItemTemplate item(int id, const char* cls, const char* text, DWORD style, short y) {
    DialogItemTemplate it;
    it.id = id;
    it.className = cls;
    it.text = text;
    it.style = style;
    it.x = 10;
    it.y = y;
    it.cx = 90;
    it.cy = 12;
    return it;
}

/// What a window showing modally looked like, read from inside its loop: a message posted to the
/// inspector before the window opens is handled once it is up.
struct Inspected {
    HWND window = nullptr;
    RECT rect{};
    int focusId = -1;
    DWORD selStart = 99, selEnd = 99; // of the focused control, when an edit
    std::string cancel, no;           // texts of the IDCANCEL and IDNO buttons
    // Of a message box: the room its text needs at the width of its label, the label's client
    // area, and the lowest bottom of the label and the highest top of the buttons, in the box.
    RECT textNeeds{}, label{};
    LONG labelBottom = 0, buttonsTop = std::numeric_limits<LONG>::max(), buttonsRight = 0;
    LONG buttonsLeft = std::numeric_limits<LONG>::max();
    RECT client{};
};
Inspected gInspected;
constexpr UINT kInspect = WM_APP + 9;

LRESULT CALLBACK inspectorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != kInspect)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    Inspected& i = gInspected;
    i = Inspected{};
    i.window = GetActiveWindow();
    GetWindowRect(i.window, &i.rect);
    HWND focus = GetFocus();
    i.focusId = focus != nullptr ? GetDlgCtrlID(focus) : 0;
    if (focus != nullptr)
        SendMessageA(focus, EM_GETSEL, reinterpret_cast<WPARAM>(&i.selStart),
                     reinterpret_cast<LPARAM>(&i.selEnd));
    char text[64] = {};
    GetDlgItemTextA(i.window, IDCANCEL, text, sizeof text);
    i.cancel = text;
    text[0] = '\0';
    GetDlgItemTextA(i.window, IDNO, text, sizeof text);
    i.no = text;
    GetClientRect(i.window, &i.client);
    if (HWND label = GetDlgItem(i.window, 0xFFFF); label != nullptr) {
        GetClientRect(label, &i.label);
        char all[1024] = {};
        GetWindowTextA(label, all, sizeof all);
        i.textNeeds = RECT{0, 0, i.label.right, 0};
        HDC dc = GetDC(label);
        HGDIOBJ was = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(label, WM_GETFONT, 0, 0)));
        DrawTextA(dc, all, -1, &i.textNeeds, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, was);
        ReleaseDC(label, dc);
        for (HWND c = GetWindow(i.window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            RECT r{};
            GetWindowRect(c, &r);
            MapWindowPoints(nullptr, i.window, reinterpret_cast<POINT*>(&r), 2);
            if (c == label) {
                i.labelBottom = r.bottom;
            } else {
                i.buttonsTop = std::min(i.buttonsTop, r.top);
                i.buttonsRight = std::max(i.buttonsRight, r.right);
                i.buttonsLeft = std::min(i.buttonsLeft, r.left);
            }
        }
    }
    return 0;
}

/// A hidden window that inspects the active window when asked.
HWND inspector() {
    static HWND window = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = inspectorProc;
        wc.lpszClassName = "FocusTestInspector";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "FocusTestInspector", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                               nullptr);
    }();
    return window;
}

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

class FocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = CreateWindowExA(0, "#32770", "Editing", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 400,
                                  120, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(window_);
        pump();
        ScriptedUser::reset();
        sdui::setScreenSize(0, 0);
        SdSetUILanguage(0);
    }
    HWND window_ = nullptr;
};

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
            if (!(c.style & ES_AUTOHSCROLL))
                EXPECT_LT(textWidth(edit, part), lines.viewWidth) << "line " << i << " \"" << part << "\"";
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

// ---- Focus in dialogs ----

constexpr int kName = 101, kOff = 102, kHidden = 103, kApply = 104, kNote = 105, kFixed = 106;

DialogTemplate focusTemplate() {
    DialogTemplate t;
    t.caption = "Focus";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 200;
    t.cy = 120;
    t.items = {
        item(kFixed, "Static", "label", WS_VISIBLE, 4),
        item(kName, "Edit", "first name", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 16),
        item(kOff, "Button", "off", WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, 30),
        item(kHidden, "Button", "hidden", WS_TABSTOP | BS_AUTOCHECKBOX, 44),
        item(kApply, "Button", "apply", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 58),
        item(kNote, "Edit", "a note", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 72),
        item(IDCANCEL, "Button", "Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 90),
    };
    return t;
}

int gInitFocus = 0;         // WM_INITDIALOG: 0 answers TRUE; an id: focus it and answer FALSE
bool gDisableFirst = false; // WM_INITDIALOG disables the first tab stop
int gCancelled = 0;         // IDCANCEL commands heard
bool gEndAtOnce = false;    // ends the dialog from its first posted message
constexpr UINT kEnd = WM_APP + 3;

INT_PTR focusDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        if (gEndAtOnce)
            PostMessageA(dialog, kEnd, 0, 0);
        if (gDisableFirst)
            EnableWindow(GetDlgItem(dialog, kName), FALSE);
        if (gInitFocus == 0)
            return TRUE;
        SetFocus(GetDlgItem(dialog, gInitFocus));
        return FALSE;
    case kEnd:
        EndDialog(dialog, IDOK);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            ++gCancelled;
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

/// Runs the thread's loop for a modeless dialog: keys go through IsDialogMessage.
void pumpDialog(HWND dialog) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (IsDialogMessageA(dialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

TEST_F(FocusTest, ADialogOpenedFromTheKeyboardShowsItsFocusCuesAtOnce) {
    gInitFocus = 0;
    gEndAtOnce = false;
    HWND owner = CreateWindowExA(0, "#32770", "Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    const struct {
        const char* after;
        UINT message;
        WPARAM wParam;
        LRESULT hidden; // the cues hidden when the dialog has opened
    } cases[] = {
        {"a key (Ctrl+S, say)", WM_KEYDOWN, 'S', 0},
        {"a click", WM_LBUTTONDOWN, MK_LBUTTON, UISF_HIDEFOCUS | UISF_HIDEACCEL},
        {"a key again", WM_SYSKEYDOWN, 'F', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        PostMessageA(owner, c.message, c.wParam, 0);
        MSG msg;
        while (PeekMessageA(&msg, owner, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        DialogTemplate t = focusTemplate();
        HWND dialog = CreateDialogIndirectParamA(nullptr, &t, owner, focusDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(SendMessageA(dialog, WM_QUERYUISTATE, 0, 0) & (UISF_HIDEFOCUS | UISF_HIDEACCEL), c.hidden);
        EXPECT_EQ(SendDlgItemMessageA(dialog, kName, WM_QUERYUISTATE, 0, 0) &
                      (UISF_HIDEFOCUS | UISF_HIDEACCEL),
                  c.hidden)
            << "its controls take its state";
        DestroyWindow(dialog);
    }
    DestroyWindow(owner);
}

TEST_F(FocusTest, TabAndShiftTabGoThroughTheTabStopsSkippingDisabledAndHiddenOnes) {
    gInitFocus = 0;
    gEndAtOnce = false;
    DialogTemplate t = focusTemplate();
    t.style |= WS_VISIBLE;
    HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, focusDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kName)) << "the first tab stop";
    DWORD start = 9, end = 9;
    SendDlgItemMessageA(dialog, kName, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                        reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 10u) << "an edit given the focus by the dialog shows its text selected";

    struct Move {
        UINT modifiers;
        int expected;
    };
    const Move moves[] = {
        {0, kApply},        // the disabled and the hidden buttons are skipped
        {0, kNote},         //
        {0, IDCANCEL},      //
        {0, kName},         // round to the first again
        {FSHIFT, IDCANCEL}, // Shift+Tab goes back, round the end
        {FSHIFT, kNote},    //
        {FSHIFT, kApply},   //
    };
    for (const Move& m : moves) {
        ScriptedUser::pressKey(GetFocus(), VK_TAB, m.modifiers);
        pumpDialog(dialog);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), m.expected) << (m.modifiers ? "Shift+Tab" : "Tab");
    }
    // Tab into an edit selects its whole text, as after a click elsewhere typing would not.
    SendDlgItemMessageA(dialog, kNote, EM_SETSEL, 1, 1);
    ScriptedUser::pressKey(GetFocus(), VK_TAB);
    pumpDialog(dialog);
    ASSERT_EQ(GetDlgCtrlID(GetFocus()), kNote);
    SendDlgItemMessageA(dialog, kNote, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                        reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 6u);
    DestroyWindow(dialog);
}

// ---- Pages inside a dialog ----

constexpr int kClose = 201, kReset = 202, kDpi = 211, kDpiNote = 212, kHiddenOption = 221, kQuality = 231;
std::vector<int> gPageCommands; // ids of the commands the outer dialog heard

INT_PTR outerDialogProc(HWND, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        gPageCommands.push_back(LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

INT_PTR pageDialogProc(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

/// The dialog that holds the pages, with these controls of its own.
HWND makeOuter(std::vector<DialogItemTemplate> items) {
    DialogTemplate t;
    t.caption = "Pages";
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.cx = 200;
    t.cy = 140;
    t.items = std::move(items);
    return CreateDialogIndirectParamA(nullptr, &t, nullptr, outerDialogProc, 0);
}

/// A page: a child dialog made to lie in another, at `y` in dialog units.
HWND makePage(HWND outer, std::vector<DialogItemTemplate> items, bool visible) {
    DialogTemplate t;
    t.style = WS_CHILD | DS_CONTROL | (visible ? WS_VISIBLE : 0);
    t.x = 10;
    t.y = 60;
    t.cx = 180;
    t.cy = 60;
    t.items = std::move(items);
    return CreateDialogIndirectParamA(nullptr, &t, outer, pageDialogProc, 0);
}

/// Runs the loop as the class library does for a dialog with pages: a key in a page goes to the
/// page's IsDialogMessage first, then the outer dialog's.
void pumpPages(HWND outer) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        HWND page = GetParent(msg.hwnd);
        if (page != nullptr && page != outer && IsChild(outer, page) && IsDialogMessageA(page, &msg))
            continue;
        if (IsDialogMessageA(outer, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

TEST_F(FocusTest, TabGoesThroughTheControlsOfPagesAndEnterPressesTheFocusedButton) {
    HWND outer = makeOuter({item(kClose, "Button", "Close", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 4),
                            item(kReset, "Button", "Reset", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 20),
                            item(IDOK, "Button", "Scan", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 36)});
    ASSERT_NE(outer, nullptr);
    // A page of two controls, a page not shown, and a page of one control.
    HWND page = makePage(outer,
                         {item(kDpi, "Button", "dpi", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 4),
                          item(kDpiNote, "Edit", "300", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 20)},
                         true);
    HWND hidden = makePage(outer, {item(kHiddenOption, "Edit", "x", WS_VISIBLE | WS_TABSTOP, 4)}, false);
    HWND single = makePage(outer, {item(kQuality, "Edit", "high", WS_VISIBLE | WS_TABSTOP, 40)}, true);
    ASSERT_TRUE(page != nullptr && hidden != nullptr && single != nullptr);
    EXPECT_TRUE(GetWindowLongA(page, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) << "a page shares the keyboard";

    SetFocus(GetDlgItem(outer, kClose));
    struct Move {
        UINT modifiers;
        HWND parent;
        int expected;
    };
    const Move moves[] = {
        {0, outer, kReset},         // the outer dialog's own stops first
        {0, outer, IDOK},           //
        {0, page, kDpi},            // then into the page
        {0, page, kDpiNote},        //
        {0, single, kQuality},      // the hidden page is skipped; Tab leaves a one-control page
        {0, outer, kClose},         // round to the first
        {FSHIFT, single, kQuality}, // Shift+Tab goes back into the last page
        {FSHIFT, page, kDpiNote},   // and out of a one-control page backwards
        {FSHIFT, page, kDpi},       //
        {FSHIFT, outer, IDOK},      //
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(std::to_string(m.expected) + (m.modifiers ? " by Shift+Tab" : " by Tab"));
        ScriptedUser::pressKey(GetFocus(), VK_TAB, m.modifiers);
        pumpPages(outer);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), m.expected);
        EXPECT_EQ(GetParent(GetFocus()), m.parent);
    }
    EXPECT_EQ(GetNextDlgTabItem(outer, GetDlgItem(page, kDpiNote), FALSE), GetDlgItem(single, kQuality));

    // Enter presses the push button that has the focus, else the default one, from a page too.
    const struct {
        HWND parent;
        int focus;
        int pressed;
    } enters[] = {
        {outer, kReset, kReset}, // a push button with the focus is the one pressed
        {outer, kClose, kClose}, //
        {page, kDpiNote, IDOK},  // from an edit in a page, the outer dialog's default button
        {page, kDpi, IDOK},      // a check box is no push button
    };
    for (const auto& e : enters) {
        SCOPED_TRACE(e.focus);
        gPageCommands.clear();
        SetFocus(GetDlgItem(e.parent, e.focus));
        ScriptedUser::pressKey(GetFocus(), VK_RETURN);
        pumpPages(outer);
        EXPECT_EQ(gPageCommands, std::vector<int>{e.pressed});
    }
    DestroyWindow(outer);
}

// A page given the keyboard (its tab chosen, a program's SetFocus) hands it on to its first tab
// stop, where the person sees it and from where Tab goes on through the page.
TEST_F(FocusTest, APageGivenTheKeyboardHandsItToItsFirstTabStop) {
    HWND outer = makeOuter({item(kClose, "Button", "Close", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 4)});
    ASSERT_NE(outer, nullptr);
    const struct {
        const char* why;
        std::vector<DialogItemTemplate> items;
        bool disableFirst;
        int expected; // 0: the page keeps the keyboard
    } cases[] = {
        {"a label first, then the tab stops",
         {item(kDpiNote + 10, "Static", "dpi:", WS_VISIBLE, 4),
          item(kDpi, "Button", "dpi", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 20),
          item(kDpiNote, "Edit", "300", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 36)},
         false,
         kDpi},
        {"the first tab stop disabled",
         {item(kDpi, "Button", "dpi", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 4),
          item(kDpiNote, "Edit", "300", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 20)},
         true,
         kDpiNote},
        {"no tab stop at all", {item(kDpiNote + 10, "Static", "dpi:", WS_VISIBLE, 4)}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        HWND page = makePage(outer, c.items, true);
        ASSERT_NE(page, nullptr);
        if (c.disableFirst)
            EnableWindow(GetDlgItem(page, c.items.front().id), FALSE);
        SetFocus(GetDlgItem(outer, kClose));
        SetFocus(page);
        if (c.expected == 0) {
            EXPECT_EQ(GetFocus(), page);
        } else {
            EXPECT_EQ(GetParent(GetFocus()), page);
            EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.expected);
        }
        DestroyWindow(page);
    }
    DestroyWindow(outer);
}

TEST_F(FocusTest, EnterIsANewLineOnlyInAMultiLineEditThatWantsIt) {
    constexpr int kEdit = 301;
    const struct {
        const char* what;
        DWORD style;
        const char* text;          // after "ab", Enter, "cd"
        std::vector<int> commands; // the buttons Enter pressed
    } cases[] = {
        {"multi-line with ES_WANTRETURN", ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, "ab\r\ncd", {}},
        {"multi-line without ES_WANTRETURN", ES_MULTILINE | ES_AUTOVSCROLL, "abcd", {IDOK}},
        {"single-line", ES_AUTOHSCROLL, "abcd", {IDOK}},
        {"single-line with ES_WANTRETURN", ES_AUTOHSCROLL | ES_WANTRETURN, "abcd", {IDOK}},
        // Nothing typed reaches it; Enter is its own key still, and adds no line either.
        {"read-only multi-line with ES_WANTRETURN",
         ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_READONLY,
         "",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DialogTemplate t;
        t.caption = "Comment";
        t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        t.cx = 200;
        t.cy = 100;
        DialogItemTemplate edit = item(kEdit, "Edit", "", WS_VISIBLE | WS_TABSTOP | WS_BORDER | c.style, 4);
        edit.cy = 40;
        t.items = {edit, item(IDOK, "Button", "Save", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 60),
                   item(IDCANCEL, "Button", "Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 76)};
        HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, outerDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        HWND box = GetDlgItem(dialog, kEdit);
        gPageCommands.clear();
        ScriptedUser::type(box, "ab");
        pumpPages(dialog);
        ScriptedUser::pressKey(GetFocus(), VK_RETURN);
        pumpPages(dialog);
        ScriptedUser::type(box, "cd");
        pumpPages(dialog);
        char text[32] = {};
        GetWindowTextA(box, text, sizeof text);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(gPageCommands, c.commands);
        // Tab still leaves the edit for the next control.
        SetFocus(box);
        ScriptedUser::pressKey(box, VK_TAB);
        pumpPages(dialog);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDOK);
        DestroyWindow(dialog);
    }
}

TEST_F(FocusTest, TabReachesTheCheckedRadioButtonOfAGroup) {
    constexpr int kAscii = 301, kBinary = 302, kAfter = 303;
    DialogTemplate t;
    t.caption = "Radios";
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.cx = 200;
    t.cy = 100;
    t.items = {item(kName, "Edit", "name", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 4),
               item(kAscii, "Button", "ASCII", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 20),
               item(kBinary, "Button", "Binary", WS_VISIBLE | BS_AUTORADIOBUTTON, 34),
               item(kAfter, "Button", "mixed", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 48)};
    HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, focusDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    const struct {
        const char* why;
        int checked;
    } cases[] = {{"the second button chosen", kBinary}, {"the first chosen again", kAscii}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CheckRadioButton(dialog, kAscii, kBinary, c.checked);
        SetFocus(GetDlgItem(dialog, kName));
        ScriptedUser::pressKey(GetFocus(), VK_TAB);
        pumpDialog(dialog);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.checked) << "Tab lands on the chosen button";
        ScriptedUser::pressKey(GetFocus(), VK_TAB);
        pumpDialog(dialog);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), kAfter) << "and the next Tab leaves the group";
    }
    DestroyWindow(dialog);
}

// ---- Keyboard cues ----

/// Black pixels of the window's own picture: the label's ink, its underlined mnemonic and the
/// dotted focus frame.
int blackPixels(HWND window) {
    sdui::WindowPicture picture;
    if (!sdui::drawWindowPicture(window, &picture))
        return -1;
    int n = 0;
    for (uint32_t v : picture.pixels)
        n += v == 0 ? 1 : 0;
    return n;
}

/// The focus frame's first dot, 3 pixels in from the button's corner, is drawn.
bool showsFocusFrame(HWND button) {
    sdui::WindowPicture picture;
    return sdui::drawWindowPicture(button, &picture) && picture.at(3, 3) == 0;
}

TEST_F(FocusTest, AComboBoxAListBoxAndATabControlShowTheFocus) {
    HWND combo = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 10,
                                 10, 120, 120, window_, nullptr, nullptr, nullptr);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("300 dpi"));
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    HWND tabs = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 150, 10, 200, 80,
                                window_, nullptr, nullptr, nullptr);
    TCITEMA tab{};
    tab.mask = TCIF_TEXT;
    char first[] = "Basic", second[] = "Quality";
    tab.pszText = first;
    SendMessageA(tabs, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&tab));
    tab.pszText = second;
    SendMessageA(tabs, TCM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&tab));
    RECT chosen{};
    ASSERT_TRUE(SendMessageA(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&chosen)));
    // A list box with its second entry chosen: the mark goes round that entry, inside the border.
    HWND list = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | LBS_NOTIFY,
                                10, 140, 120, 62, window_, nullptr, nullptr, nullptr);
    for (const char* entry : {"standard", "office"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    RECT entry{};
    ASSERT_NE(SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&entry)), LB_ERR);
    // The first dot of each control's focus frame; the combo box's text area lights too.
    const struct {
        const char* what;
        HWND control;
        POINT dot;
    } controls[] = {{"combo box", combo, {2, 2}},
                    {"tab control", tabs, {chosen.left + 1, chosen.top + 1}},
                    {"list box", list, {entry.left + 1, entry.top + 1}}};
    const struct {
        const char* why;
        bool focused;
        bool cues;
        bool dotted;
    } states[] = {
        {"focused, keyboard cues shown", true, true, true},
        {"focused, cues hidden (the mouse was used)", true, false, false},
        {"not focused", false, true, false},
    };
    for (const auto& c : controls) {
        for (const auto& st : states) {
            SCOPED_TRACE(std::string(c.what) + ", " + st.why);
            SendMessageA(window_, WM_CHANGEUISTATE, MAKEWPARAM(st.cues ? UIS_CLEAR : UIS_SET, UISF_HIDEFOCUS),
                         0);
            SetFocus(st.focused ? c.control : window_);
            sdui::WindowPicture picture;
            ASSERT_TRUE(sdui::drawWindowPicture(c.control, &picture));
            EXPECT_EQ(picture.at(c.dot.x, c.dot.y) == 0, st.dotted);
            if (c.control == combo) {
                EXPECT_EQ(picture.at(1, 1) == 0x0078D7, st.focused)
                    << "the text area on the selection colour";
            }
        }
    }
}

TEST_F(FocusTest, OnlyTheChosenTabOfAFocusedTabControlShowsTheFocusFrame) {
    HWND tabs = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 300, 80,
                                window_, nullptr, nullptr, nullptr);
    char names[3][16] = {"Basic", "Quality", "Input"};
    for (int i = 0; i < 3; ++i) {
        TCITEMA tab{};
        tab.mask = TCIF_TEXT;
        tab.pszText = names[i];
        SendMessageA(tabs, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab));
    }
    SendMessageA(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    SetFocus(tabs);
    for (int chosen = 0; chosen < 3; ++chosen) {
        SendMessageA(tabs, TCM_SETCURSEL, static_cast<WPARAM>(chosen), 0);
        sdui::WindowPicture picture;
        ASSERT_TRUE(sdui::drawWindowPicture(tabs, &picture));
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("tab " + std::to_string(i) + " with tab " + std::to_string(chosen) + " chosen");
            RECT at{};
            ASSERT_TRUE(
                SendMessageA(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&at)));
            // The frame's first dot: 3 pixels inside the tab, which the chosen one widens by 2.
            const int inset = i == chosen ? 1 : 3;
            EXPECT_EQ(picture.at(at.left + inset, at.top + inset) == 0, i == chosen);
        }
    }
}

TEST_F(FocusTest, ADialogHidesItsFocusFrameAndMnemonicsUntilTheKeyboardIsUsed) {
    constexpr WORD kBoth = UISF_HIDEFOCUS | UISF_HIDEACCEL;
    struct Case {
        const char* why;
        UINT key;
        UINT modifiers;
        WORD expected; // the dialog's and its controls' flags afterwards
    } cases[] = {
        {"Tab shows the focus frame, not the mnemonics", VK_TAB, 0, UISF_HIDEACCEL},
        {"Shift+Tab too", VK_TAB, FSHIFT, UISF_HIDEACCEL},
        {"an arrow key moving in a group too", VK_DOWN, 0, UISF_HIDEACCEL},
        {"Alt with a letter shows both", 'Q', FALT, 0},
        {"Ctrl+A is no move about the dialog", 'A', FCONTROL, kBoth},
        {"a typed letter neither", 'X', 0, kBoth},
    };
    gInitFocus = kApply;
    gEndAtOnce = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        sdui::forgetLastInput(); // each dialog opened by the mouse, not after the last case's key
        DialogTemplate t = focusTemplate();
        t.style |= WS_VISIBLE;
        t.items.push_back(item(kOff + 20, "Button", "&Go", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 104));
        HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, focusDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        HWND go = GetDlgItem(dialog, kOff + 20);
        SetFocus(go);
        EXPECT_EQ(SendMessageA(dialog, WM_QUERYUISTATE, 0, 0), kBoth) << "a dialog opens without the cues";
        EXPECT_EQ(SendMessageA(go, WM_QUERYUISTATE, 0, 0), kBoth) << "its controls take its state";
        EXPECT_FALSE(showsFocusFrame(go)) << "the focused button shows no frame yet";
        // A click leaves the cues hidden.
        ScriptedUser::click(GetDlgItem(dialog, kApply));
        pumpDialog(dialog);
        EXPECT_EQ(SendMessageA(dialog, WM_QUERYUISTATE, 0, 0), kBoth);

        SetFocus(go);
        ScriptedUser::pressKey(go, c.key, c.modifiers);
        pumpDialog(dialog);
        for (int id : {0, kApply, IDCANCEL, kOff + 20}) {
            HWND w = id == 0 ? dialog : GetDlgItem(dialog, id);
            EXPECT_EQ(SendMessageA(w, WM_QUERYUISTATE, 0, 0), c.expected) << "window #" << id;
        }
        // The push button with the focus shows its frame as the flags say.
        HWND button = GetFocus();
        char cls[16] = {};
        GetClassNameA(button, cls, sizeof cls);
        if (std::string(cls) != "Button" ||
            (GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) != BS_PUSHBUTTON) {
            button = go;
            SetFocus(go);
        }
        EXPECT_EQ(showsFocusFrame(button), (c.expected & UISF_HIDEFOCUS) == 0);
        DestroyWindow(dialog);
    }
    gInitFocus = 0;
}

TEST_F(FocusTest, UiStateChangesTravelUpToTheTopWindowAndDownToEveryControl) {
    // A plain window shows its cues; a change asked by one control reaches its siblings through
    // the top-level window, and the pictures follow.
    HWND panel = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 80, window_, nullptr,
                                 nullptr, nullptr);
    HWND go = CreateWindowExA(0, "Button", "&Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80, 24,
                              panel, nullptr, nullptr, nullptr);
    HWND stop = CreateWindowExA(0, "Button", "&Stop", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 100, 10, 80, 24,
                                window_, nullptr, nullptr, nullptr);
    SetFocus(go);
    EXPECT_EQ(SendMessageA(go, WM_QUERYUISTATE, 0, 0), 0) << "a window not made as a dialog shows its cues";
    EXPECT_TRUE(showsFocusFrame(go));
    const int withMnemonic = blackPixels(stop);

    struct Step {
        const char* why;
        HWND asking;
        WORD action, flags;
        WORD expected;
    } steps[] = {
        {"a control hides the focus frame", go, UIS_SET, UISF_HIDEFOCUS, UISF_HIDEFOCUS},
        {"another hides the mnemonics", stop, UIS_SET, UISF_HIDEACCEL, UISF_HIDEFOCUS | UISF_HIDEACCEL},
        {"the top window shows the focus frame again", window_, UIS_CLEAR, UISF_HIDEFOCUS, UISF_HIDEACCEL},
        {"an unknown action changes nothing", go, 9, UISF_HIDEACCEL | UISF_HIDEFOCUS, UISF_HIDEACCEL},
        {"the initial state hides both", panel, UIS_INITIALIZE, UISF_HIDEFOCUS | UISF_HIDEACCEL,
         UISF_HIDEFOCUS | UISF_HIDEACCEL},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        SendMessageA(s.asking, WM_CHANGEUISTATE, MAKEWPARAM(s.action, s.flags), 0);
        for (HWND w : {window_, panel, go, stop})
            EXPECT_EQ(SendMessageA(w, WM_QUERYUISTATE, 0, 0), s.expected);
        EXPECT_EQ(showsFocusFrame(go), (s.expected & UISF_HIDEFOCUS) == 0);
    }
    // The mnemonic's underline is ink of its own.
    EXPECT_LT(blackPixels(stop), withMnemonic) << "hidden mnemonics are not underlined";
}

TEST_F(FocusTest, TheDialogProcedureDecidesTheFirstFocus) {
    gEndAtOnce = false;
    struct Case {
        const char* reason;
        int setByProcedure;
        bool disableFirst;
        int expected;
    };
    const Case cases[] = {
        {"TRUE: the first tab stop", 0, false, kName},
        {"FALSE after setting it: the procedure's choice stays", kNote, false, kNote},
        {"TRUE after disabling the first: the first that takes the keyboard now", 0, true, kApply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        gInitFocus = c.setByProcedure;
        gDisableFirst = c.disableFirst;
        DialogTemplate t = focusTemplate();
        t.style |= WS_VISIBLE;
        HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, focusDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        pumpDialog(dialog);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.expected);
        DestroyWindow(dialog);
    }
    gInitFocus = 0;
    gDisableFirst = false;
}

TEST_F(FocusTest, TheOwnerHasTheKeyboardAgainWhenAModalDialogOrMessageBoxEnds) {
    gInitFocus = 0;
    DialogTemplate t = focusTemplate();
    t.style |= WS_VISIBLE;
    gEndAtOnce = false;
    HWND owner = CreateDialogIndirectParamA(nullptr, &t, nullptr, focusDialogProc, 0);
    ASSERT_NE(owner, nullptr);
    HWND note = GetDlgItem(owner, kNote);
    SetFocus(note);

    // A modal dialog takes the keyboard while it runs and gives it back to the control that had it.
    HWND focusInside = nullptr;
    ScriptedUser::whenIdle([&](HWND dialog) {
        focusInside = GetFocus();
        EndDialog(dialog, IDOK);
    });
    DialogTemplate modal = focusTemplate();
    modal.caption = "Modal";
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &modal, owner, focusDialogProc, 0), IDOK);
    EXPECT_NE(focusInside, nullptr);
    EXPECT_NE(GetAncestor(focusInside, GA_ROOT), owner) << "the modal dialog had the keyboard";
    EXPECT_EQ(GetFocus(), note);
    EXPECT_EQ(GetActiveWindow(), owner);

    // A dialog that ends before it is shown leaves it where it was too.
    gEndAtOnce = true;
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &modal, owner, focusDialogProc, 0), IDOK);
    gEndAtOnce = false;
    EXPECT_EQ(GetFocus(), note);

    // So does a message box, whose default button has the keyboard while it is up.
    PostMessageA(inspector(), kInspect, 0, 0);
    EXPECT_EQ(MessageBoxA(owner, "Replace it?", "Question", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(gInspected.focusId, IDNO);
    EXPECT_EQ(GetFocus(), note);

    // Escape pressed at once reaches the owner's dialog: nothing else holds the keyboard.
    gCancelled = 0;
    ScriptedUser::pressKey(nullptr, VK_ESCAPE);
    pumpDialog(owner);
    EXPECT_EQ(gCancelled, 1);
    DestroyWindow(owner);
}

TEST_F(FocusTest, TheLastActivePopupIsTheOwnedWindowActiveLastWhileItShows) {
    // window_ owns a dialog, which owns a question of its own; another window owns nothing.
    auto popup = [](const char* name, HWND owner) {
        return CreateWindowExA(0, "#32770", name, WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 200, 100,
                               owner, nullptr, nullptr, nullptr);
    };
    HWND dialog = popup("Save As", window_);
    HWND question = popup("Options", dialog);
    HWND stranger = popup("Other", nullptr);
    struct Step {
        const char* why;
        std::function<void()> act;
        HWND of;
        HWND expected;
    };
    const Step steps[] = {
        {"the owner itself was active last", [&] { SetActiveWindow(window_); }, window_, window_},
        {"its dialog was", [&] { SetActiveWindow(dialog); }, window_, dialog},
        {"the dialog's own question was (owned through the dialog)", [&] { SetActiveWindow(question); },
         window_, question},
        {"the dialog asks of its own", [] {}, dialog, dialog},
        {"a window of no owner's does not count", [&] { SetActiveWindow(stranger); }, window_, question},
        {"a window that owns nothing", [] {}, stranger, stranger},
        {"the question hidden", [&] { ShowWindow(question, SW_HIDE); }, window_, window_},
        {"the question gone while active: the dialog it came from is active again",
         [&] {
             ShowWindow(question, SW_SHOW);
             SetActiveWindow(question);
             DestroyWindow(question);
         },
         window_, dialog},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        step.act();
        EXPECT_EQ(GetLastActivePopup(step.of), step.expected);
    }
    EXPECT_EQ(GetLastActivePopup(question), nullptr) << "no window";
    DestroyWindow(stranger);
    DestroyWindow(dialog);
}

// The top-level windows from the topmost down.
std::vector<HWND> zOrder(HWND any) {
    std::vector<HWND> order;
    for (HWND hwnd = GetWindow(any, GW_HWNDFIRST); hwnd != nullptr; hwnd = GetWindow(hwnd, GW_HWNDNEXT))
        order.push_back(hwnd);
    return order;
}

// Where a window stands in a Z order, 0 the top (the order's size when it is not there).
size_t placeIn(const std::vector<HWND>& order, HWND hwnd) {
    return static_cast<size_t>(std::find(order.begin(), order.end(), hwnd) - order.begin());
}

TEST_F(FocusTest, AnActivatedWindowComesToTheTopUnderTheWindowsItOwns) {
    auto popup = [](const char* name, HWND owner, DWORD visible) {
        return CreateWindowExA(0, "#32770", name, WS_POPUP | WS_CAPTION | visible, 100, 100, 200, 100, owner,
                               nullptr, nullptr, nullptr);
    };
    HWND dialog = popup("Source", window_, WS_VISIBLE);
    HWND progress = popup("Progress", dialog, WS_VISIBLE);
    HWND other = popup("Other", nullptr, WS_VISIBLE);
    HWND later = popup("Later", nullptr, 0);
    struct Step {
        const char* why;
        std::function<void()> act;
        std::vector<HWND> top; // the windows at the top afterwards, the topmost first
    };
    const Step steps[] = {
        {"an owner activated brings what it owns above it (a hidden window opened on top)",
         [&] { SetActiveWindow(window_); },
         {progress, dialog, window_, later, other}},
        {"a window activated comes above the others", [&] { SetActiveWindow(other); }, {other, progress}},
        {"a window shown comes to the top, activated or not",
         [&] { ShowWindow(later, SW_SHOWNA); },
         {later, other}},
        {"SetWindowPos sends a window to the bottom",
         [&] { SetWindowPos(later, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); },
         {other, progress, dialog, window_}},
        {"a disabled window brought to the top comes there without the activation",
         [&] {
             EnableWindow(dialog, FALSE);
             BringWindowToTop(dialog);
         },
         {progress, dialog, other}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        step.act();
        const std::vector<HWND> order = zOrder(window_);
        ASSERT_GE(order.size(), step.top.size());
        EXPECT_EQ(std::vector<HWND>(order.begin(), order.begin() + static_cast<long>(step.top.size())),
                  step.top);
    }
    EXPECT_EQ(GetActiveWindow(), other);
    EXPECT_EQ(zOrder(window_).back(), later);
    DestroyWindow(later);
    DestroyWindow(other);
    DestroyWindow(dialog);
}

// What the program does while a message box waits for its answer (from the box's own loop), and
// what it finds right after.
struct BoxHold {
    const char* caption = nullptr;   // the box's
    std::function<HWND()> bringUp;   // answers the window it brought up
    std::function<void()> meanwhile; // after that, still inside the box's loop (a box of its own)
    HWND box = nullptr;
    HWND broughtUp = nullptr;
    HWND active = nullptr;
    std::vector<HWND> order;
};
BoxHold gHold;
BoxHold gInnerHold; // the second box's, opened from the first one's loop

void lookAt(BoxHold& hold) {
    hold.box = FindWindowA(nullptr, hold.caption);
    hold.active = GetActiveWindow();
    hold.order = zOrder(hold.box);
}

LRESULT CALLBACK boxHoldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    BoxHold* hold = msg == WM_APP ? &gHold : msg == WM_APP + 1 ? &gInnerHold : nullptr;
    if (hold == nullptr)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    hold->broughtUp = hold->bringUp();
    lookAt(*hold);
    if (hold->meanwhile)
        hold->meanwhile();
    return 0;
}

TEST_F(FocusTest, AMessageBoxStaysActiveAndAboveTheOtherWindowsOfItsProgram) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = boxHoldProc;
    wc.lpszClassName = "BoxHoldProgram";
    RegisterClassA(&wc);
    HWND program =
        CreateWindowExA(0, "BoxHoldProgram", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(program, nullptr);
    // window_ is the program's main window; a source's dialog shows over it with its progress window.
    HWND dialog = CreateWindowExA(0, "#32770", "Source", WS_POPUP | WS_CAPTION | WS_VISIBLE, 60, 60, 300, 200,
                                  window_, nullptr, nullptr, nullptr);
    HWND progress = CreateWindowExA(0, "#32770", "Progress", WS_POPUP | WS_CAPTION | WS_VISIBLE, 80, 80, 200,
                                    80, dialog, nullptr, nullptr, nullptr);
    std::vector<HWND> opened; // windows the program opened meanwhile
    auto openJob = [&opened, dialog] {
        // A window a job opens without activation as it starts.
        HWND job = CreateWindowExA(0, "#32770", "Job", WS_POPUP | WS_CAPTION, 90, 90, 200, 80, dialog,
                                   nullptr, nullptr, nullptr);
        ShowWindow(job, SW_SHOWNA);
        opened.push_back(job);
        return job;
    };
    const struct {
        const char* why;
        std::function<HWND()> bringUp;
    } cases[] = {
        {"a window opened without activation", openJob},
        {"a window brought to the top",
         [progress] {
             BringWindowToTop(progress);
             return progress;
         }},
        {"a window activated",
         [progress] {
             SetActiveWindow(progress);
             return progress;
         }},
        {"a window placed on top",
         [progress] {
             SetWindowPos(progress, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
             return progress;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        gHold = BoxHold{};
        gHold.caption = "Write failure";
        gHold.bringUp = c.bringUp;
        PostMessageA(program, WM_APP, 0, 0);
        ScriptedUser::answerNextMessageBox(IDOK);
        EXPECT_EQ(MessageBoxA(window_, "scan.tif could not be written.", gHold.caption, MB_OK), IDOK);
        ASSERT_NE(gHold.box, nullptr) << "the box was never looked at";
        EXPECT_EQ(gHold.active, gHold.box) << "the box lost the activation";
        EXPECT_EQ(placeIn(gHold.order, gHold.box), 0u) << "the box is not on top";
        EXPECT_EQ(placeIn(gHold.order, gHold.broughtUp), 1u) << "the window brought up is not right under it";
        EXPECT_EQ(GetActiveWindow(), window_) << "the owner is active again once the box is answered";
    }

    // A box opened from a box's loop goes above it and holds the activation, the innermost box
    // also against a window the program activates; the first box stays above every other window,
    // and is active again once the second one is answered.
    const struct {
        const char* why;
        std::function<HWND()> bringUp;
    } inner[] = {
        {"a window opened without activation", openJob},
        {"a window activated",
         [progress] {
             SetActiveWindow(progress);
             return progress;
         }},
    };
    for (const auto& c : inner) {
        SCOPED_TRACE(std::string("inside the second box: ") + c.why);
        gHold = BoxHold{};
        gHold.caption = "Write failure";
        gHold.bringUp = [] { return static_cast<HWND>(nullptr); };
        gInnerHold = BoxHold{};
        gInnerHold.caption = "Disk full";
        gInnerHold.bringUp = c.bringUp;
        HWND outerActiveAfter = nullptr;
        std::vector<HWND> orderAfter;
        gHold.meanwhile = [&] {
            PostMessageA(program, WM_APP + 1, 0, 0);
            MessageBoxA(gHold.box, "The disk is full.", gInnerHold.caption, MB_OK);
            outerActiveAfter = GetActiveWindow();
            orderAfter = zOrder(window_);
        };
        ScriptedUser::answerNextMessageBox(IDOK); // the second box's, the first up to take it
        ScriptedUser::answerNextMessageBox(IDOK);
        PostMessageA(program, WM_APP, 0, 0);
        EXPECT_EQ(MessageBoxA(window_, "scan.tif could not be written.", gHold.caption, MB_OK), IDOK);
        ASSERT_NE(gInnerHold.box, nullptr) << "the second box was never looked at";
        EXPECT_EQ(gInnerHold.active, gInnerHold.box) << "the second box lost the activation";
        EXPECT_EQ(placeIn(gInnerHold.order, gInnerHold.box), 0u) << "the second box is not on top";
        EXPECT_EQ(placeIn(gInnerHold.order, gHold.box), 1u) << "the first box is not right under it";
        EXPECT_EQ(outerActiveAfter, gHold.box) << "the first box is not active again";
        EXPECT_EQ(placeIn(orderAfter, gHold.box), 0u) << "the first box is not on top again";
        EXPECT_EQ(placeIn(orderAfter, gInnerHold.broughtUp), 1u);
    }

    // A dialog opened from a box's loop takes the activation from the box as its own loop begins,
    // and keeps it while it runs; the box has it back once the dialog ends.
    gHold = BoxHold{};
    gHold.caption = "Write failure";
    gHold.bringUp = [] { return static_cast<HWND>(nullptr); };
    HWND dialogRunning = nullptr, activeInDialog = nullptr, activeAfterDialog = nullptr;
    gHold.meanwhile = [&] {
        ScriptedUser::whenIdle([&](HWND dialog) {
            dialogRunning = dialog;
            activeInDialog = GetActiveWindow();
            EndDialog(dialog, IDOK);
        });
        DialogTemplate chosen = focusTemplate();
        chosen.caption = "Choose a folder";
        DialogBoxIndirectParamA(nullptr, &chosen, window_, focusDialogProc, 0);
        activeAfterDialog = GetActiveWindow();
    };
    ScriptedUser::answerNextMessageBox(IDOK);
    PostMessageA(program, WM_APP, 0, 0);
    EXPECT_EQ(MessageBoxA(window_, "scan.tif could not be written.", gHold.caption, MB_OK), IDOK);
    ASSERT_NE(dialogRunning, nullptr) << "the dialog's loop never went idle";
    EXPECT_EQ(activeInDialog, dialogRunning) << "the box kept the activation from the dialog opened over it";
    EXPECT_EQ(activeAfterDialog, gHold.box) << "the box is not active again once the dialog ended";

    for (HWND job : opened)
        DestroyWindow(job);
    DestroyWindow(dialog);
    DestroyWindow(program);
}

// A window that goes while it has the keyboard (one shown without the activation and given the
// keyboard, or a control of it) hands the keyboard on, as a window manager would: to the active
// window, else to the gone window's owner. Keys typed next reach a window.
TEST_F(FocusTest, TheKeyboardOfAWindowThatGoesPassesToTheActiveWindowOrTheOwner) {
    const struct {
        const char* why;
        bool ownerActive; // else no window is active when the window goes
    } cases[] = {
        {"the owner is active", true},
        {"no window is active", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        HWND other = CreateWindowExA(0, "#32770", "Other", WS_POPUP | WS_CAPTION | WS_VISIBLE, 60, 300, 200,
                                     80, nullptr, nullptr, nullptr, nullptr);
        SetActiveWindow(c.ownerActive ? window_ : other);
        HWND popup = CreateWindowExA(0, "#32770", "Job", WS_POPUP | WS_CAPTION, 90, 90, 200, 80, window_,
                                     nullptr, nullptr, nullptr);
        HWND field = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 4, 4, 100, 20, popup,
                                     nullptr, nullptr, nullptr);
        ShowWindow(popup, SW_SHOWNA);
        if (!c.ownerActive)
            DestroyWindow(other); // the active window goes first: none is active now
        SetFocus(field);
        ASSERT_EQ(GetFocus(), field);
        DestroyWindow(popup);
        const HWND focus = GetFocus();
        ASSERT_NE(focus, nullptr) << "the keyboard went with the window";
        EXPECT_EQ(GetAncestor(focus, GA_ROOT), window_);
        if (c.ownerActive)
            DestroyWindow(other);
    }
}

// ---- Keys as the display hands them in ----

struct KeySeen {
    HWND hwnd;
    UINT msg;
    WPARAM key;
    bool operator==(const KeySeen& o) const { return hwnd == o.hwnd && msg == o.msg && key == o.key; }
};
std::vector<KeySeen> gKeysSeen;

LRESULT CALLBACK keyCountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR)
        gKeysSeen.push_back(KeySeen{hwnd, msg, wParam});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

/// A key going down or up as the display reports it, on the real window of `named`; `repeat` for
/// the display's repeat of a key it holds down.
void keyFromDisplay(HWND named, UINT virtualKey, bool down, bool repeat = false) {
    SdPresenterEvent e{};
    e.kind = down ? SD_PRESENTER_KEY_DOWN : SD_PRESENTER_KEY_UP;
    e.window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(named));
    e.virtualKey = virtualKey;
    e.repeat = repeat ? 1 : 0;
    sdui::Presenter::input(e);
}

/// A transfer window, and a save dialog owned by `owner` whose name field is a child: each counts the
/// key messages it gets in gKeysSeen.
struct KeyCountingWindows {
    HWND transfer, saveAs, name;
    explicit KeyCountingWindows(HWND owner) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = keyCountingProc;
        wc.lpszClassName = "KeyCounting";
        RegisterClassA(&wc);
        transfer = CreateWindowExA(0, "KeyCounting", "Transfer", WS_POPUP | WS_CAPTION | WS_VISIBLE, 60, 60,
                                   300, 100, nullptr, nullptr, nullptr, nullptr);
        saveAs = CreateWindowExA(0, "KeyCounting", "Save As", WS_POPUP | WS_CAPTION | WS_VISIBLE, 80, 80, 300,
                                 100, owner, nullptr, nullptr, nullptr);
        name = CreateWindowExA(0, "KeyCounting", "", WS_CHILD | WS_VISIBLE, 4, 4, 200, 20, saveAs, nullptr,
                               nullptr, nullptr);
    }
};

// The display names a key's window by where its keyboard is, or, for a key sent to a window as an
// event of its own, by the window it was sent to; a transfer window the display left the keyboard
// with while a save dialog runs over it is named so. The key is worked once, by the window with the
// focus, whichever window the display names.
TEST_F(FocusTest, AKeyIsWorkedOnceByTheWindowWithTheFocusWhicheverRealWindowTheDisplayNames) {
    const KeyCountingWindows windows(window_);
    HWND transfer = windows.transfer, saveAs = windows.saveAs, name = windows.name;
    const struct {
        const char* why;
        HWND named;
    } cases[] = {
        {"named the window with the focus", saveAs},
        {"named another window of the program", transfer},
        {"named the window that owns the one with the focus", window_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SetActiveWindow(saveAs);
        SetFocus(name);
        pump();
        gKeysSeen.clear();
        keyFromDisplay(c.named, VK_RETURN, true);
        pump();
        keyFromDisplay(c.named, VK_RETURN, false);
        pump();
        const std::vector<KeySeen> expected{
            {name, WM_KEYDOWN, VK_RETURN}, {name, WM_CHAR, '\r'}, {name, WM_KEYUP, VK_RETURN}};
        EXPECT_EQ(gKeysSeen, expected) << gKeysSeen.size() << " key messages";
    }
    DestroyWindow(saveAs);
    DestroyWindow(transfer);
}

// A key held down works in the window it was pressed in, repeats included (Backspace held in a
// field), and not in a window that has the focus after the press: Return held on a save dialog
// answers it once and presses nothing in the window that comes next. A new press works there.
TEST_F(FocusTest, AKeyHeldDownRepeatsOnlyInTheWindowItWasPressedIn) {
    const KeyCountingWindows windows(window_);
    HWND transfer = windows.transfer, saveAs = windows.saveAs, name = windows.name;
    SetActiveWindow(saveAs);
    SetFocus(name);
    pump();
    gKeysSeen.clear();
    auto key = [](HWND named, UINT virtualKey, bool down, bool repeat = false) {
        keyFromDisplay(named, virtualKey, down, repeat);
        pump();
    };
    // Held in the field: the press and its repeats reach it.
    key(saveAs, VK_BACK, true);
    key(saveAs, VK_BACK, true, true);
    key(saveAs, VK_BACK, false);
    // Return answers the dialog, which goes; the keyboard moves to the transfer window while Return
    // is still held, and its repeats reach nothing, whichever window the display names.
    key(saveAs, VK_RETURN, true);
    DestroyWindow(saveAs);
    SetActiveWindow(transfer);
    SetFocus(transfer);
    pump();
    key(transfer, VK_RETURN, true, true);
    key(saveAs, VK_RETURN, true, true);
    key(transfer, VK_RETURN, false);
    // Pressed anew, it works in the transfer window, its repeats too.
    key(transfer, VK_RETURN, true);
    key(transfer, VK_RETURN, true, true);
    key(transfer, VK_RETURN, false);
    const std::vector<KeySeen> expected{{name, WM_KEYDOWN, VK_BACK},
                                        {name, WM_CHAR, '\b'},
                                        {name, WM_KEYDOWN, VK_BACK},
                                        {name, WM_CHAR, '\b'},
                                        {name, WM_KEYUP, VK_BACK},
                                        {name, WM_KEYDOWN, VK_RETURN},
                                        {name, WM_CHAR, '\r'},
                                        {transfer, WM_KEYUP, VK_RETURN},
                                        {transfer, WM_KEYDOWN, VK_RETURN},
                                        {transfer, WM_CHAR, '\r'},
                                        {transfer, WM_KEYDOWN, VK_RETURN},
                                        {transfer, WM_CHAR, '\r'},
                                        {transfer, WM_KEYUP, VK_RETURN}};
    EXPECT_EQ(gKeysSeen, expected) << gKeysSeen.size() << " key messages";
    DestroyWindow(transfer);
}

TEST_F(FocusTest, TheOwnerIsActiveAgainWhenAModelessDialogGoes) {
    // A source's dialog over the application's window: closed (destroyed or hidden) by its own
    // keys, the application's window takes the keyboard again without a click.
    gInitFocus = 0;
    gEndAtOnce = false;
    DialogTemplate t = focusTemplate();
    t.style |= WS_VISIBLE;
    for (const char* how : {"destroyed", "hidden"}) {
        SCOPED_TRACE(how);
        HWND owner = CreateDialogIndirectParamA(nullptr, &t, nullptr, focusDialogProc, 0);
        ASSERT_NE(owner, nullptr);
        HWND note = GetDlgItem(owner, kNote);
        SetFocus(note);
        DialogTemplate modeless = focusTemplate();
        modeless.caption = "Modeless";
        modeless.style |= WS_VISIBLE;
        HWND dialog = CreateDialogIndirectParamA(nullptr, &modeless, owner, focusDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(GetActiveWindow(), dialog);
        EXPECT_EQ(GetAncestor(GetFocus(), GA_ROOT), dialog);
        if (std::string(how) == "destroyed")
            DestroyWindow(dialog);
        else
            ShowWindow(dialog, SW_HIDE);
        EXPECT_EQ(GetActiveWindow(), owner);
        EXPECT_EQ(GetFocus(), note);
        if (IsWindow(dialog))
            DestroyWindow(dialog);
        DestroyWindow(owner);
    }
}

// ---- Places of dialogs ----

TEST_F(FocusTest, DialogsOpenWhereTheirStyleSaysAndAlwaysOnTheWorkArea) {
    struct Case {
        const char* reason;
        SIZE screen;
        DWORD style;
        RECT owner;         // empty: no owner
        short x, y, cx, cy; // template, dialog units
        POINT cursor;
        const char* expect; // "centre", "owner", "cursor" or "corner"
    };
    const DWORD popup = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const Case cases[] = {
        {"DS_CENTER: the middle of the work area",
         {1280, 1024},
         popup | DS_CENTER,
         {},
         0,
         0,
         200,
         100,
         {},
         "centre"},
        {"DS_CENTER on a small screen",
         {800, 600},
         popup | DS_CENTER,
         {100, 100, 500, 400},
         0,
         0,
         200,
         100,
         {},
         "centre"},
        {"no centring: from the owner's client corner",
         {1280, 1024},
         popup,
         {100, 80, 600, 500},
         10,
         6,
         120,
         80,
         {},
         "owner"},
        {"an owner near the corner: moved back onto the work area",
         {1280, 1024},
         popup,
         {1000, 800, 1270, 1000},
         0,
         0,
         200,
         120,
         {},
         "fits"},
        {"an owner off the screen",
         {1280, 1024},
         popup,
         {2000, 1500, 2400, 1800},
         0,
         0,
         200,
         120,
         {},
         "fits"},
        {"DS_CENTERMOUSE: on the pointer",
         {1280, 1024},
         popup | DS_CENTERMOUSE,
         {},
         0,
         0,
         100,
         60,
         {640, 500},
         "cursor"},
        {"DS_CENTERMOUSE at the screen's corner",
         {1280, 1024},
         popup | DS_CENTERMOUSE,
         {},
         0,
         0,
         100,
         60,
         {2, 2},
         "fits"},
        {"larger than the screen: its corner at the work area's",
         {640, 480},
         popup,
         {},
         0,
         0,
         600,
         500,
         {},
         "corner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        sdui::setScreenSize(c.screen.cx, c.screen.cy);
        const RECT work = sdui::workArea();
        ASSERT_EQ(work.right, c.screen.cx);
        HWND owner = nullptr;
        if (c.owner.right > c.owner.left)
            owner = CreateWindowExA(0, "#32770", "Owner", WS_POPUP | WS_CAPTION, c.owner.left, c.owner.top,
                                    c.owner.right - c.owner.left, c.owner.bottom - c.owner.top, nullptr,
                                    nullptr, nullptr, nullptr);
        SetCursorPos(c.cursor.x, c.cursor.y);
        DialogTemplate t;
        t.caption = "Placed";
        t.style = c.style;
        t.x = c.x;
        t.y = c.y;
        t.cx = c.cx;
        t.cy = c.cy;
        gInitFocus = 0;
        gEndAtOnce = false;
        HWND dialog = CreateDialogIndirectParamA(nullptr, &t, owner, focusDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        RECT r{};
        GetWindowRect(dialog, &r);
        const LONG w = r.right - r.left, h = r.bottom - r.top;
        const std::string expect = c.expect;
        if (expect == "corner") {
            EXPECT_EQ(r.left, work.left);
            EXPECT_EQ(r.top, work.top);
        } else {
            EXPECT_GE(r.left, work.left);
            EXPECT_GE(r.top, work.top);
            EXPECT_LE(r.right, work.right);
            EXPECT_LE(r.bottom, work.bottom);
        }
        if (expect == "centre") {
            EXPECT_EQ(r.left, (work.right - w) / 2);
            EXPECT_EQ(r.top, (work.bottom - h) / 2);
        } else if (expect == "owner") {
            POINT origin{0, 0};
            ClientToScreen(owner, &origin);
            RECT units{c.x, c.y, c.x, c.y};
            MapDialogRect(dialog, &units);
            EXPECT_EQ(r.left, origin.x + units.left);
            EXPECT_EQ(r.top, origin.y + units.top);
        } else if (expect == "cursor") {
            EXPECT_EQ(r.left, c.cursor.x - w / 2);
            EXPECT_EQ(r.top, c.cursor.y - h / 2);
        }
        DestroyWindow(dialog);
        if (owner != nullptr)
            DestroyWindow(owner);
    }
}

RECT gPlacedAt{};

INT_PTR placedDialogProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_INITDIALOG) {
        GetWindowRect(dialog, &gPlacedAt);
        PostMessageA(dialog, kEnd, 0, 0);
        return TRUE;
    }
    if (msg == kEnd) {
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    return FALSE;
}

// A modal dialog whose template gives it no place (a property sheet, a program's settings
// dialog) opens centred over its owner, wherever the owner is, and stays on the work area; one
// that gives a place keeps it.
TEST_F(FocusTest, AModalDialogWithoutAPlaceOpensCentredOverItsOwner) {
    sdui::setScreenSize(1280, 1024);
    const RECT work = sdui::workArea();
    const DWORD popup = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const struct {
        const char* reason;
        DWORD style;
        RECT owner;
        short x, y;
        const char* expect; // "over owner", "owner corner" or "fits"
    } cases[] = {
        {"no place, owner at the top left", popup, {0, 0, 700, 500}, 0, 0, "over owner"},
        {"no place, owner in the middle", popup, {300, 200, 1000, 800}, 0, 0, "over owner"},
        {"DS_CENTER, as a property sheet's template",
         popup | DS_CENTER,
         {0, 0, 700, 500},
         0,
         0,
         "over owner"},
        {"no place, owner near the corner: back onto the work area",
         popup,
         {1100, 900, 1280, 1000},
         0,
         0,
         "fits"},
        {"a place of its own counts from the owner's client corner",
         popup,
         {100, 80, 700, 500},
         10,
         6,
         "owner corner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        HWND owner = CreateWindowExA(0, "#32770", "Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, c.owner.left,
                                     c.owner.top, c.owner.right - c.owner.left, c.owner.bottom - c.owner.top,
                                     nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
        DialogTemplate t;
        t.caption = "Settings";
        t.style = c.style;
        t.x = c.x;
        t.y = c.y;
        t.cx = 200;
        t.cy = 120;
        gPlacedAt = RECT{};
        ASSERT_EQ(DialogBoxIndirectParamA(nullptr, &t, owner, placedDialogProc, 0), IDOK);
        const RECT r = gPlacedAt;
        const LONG w = r.right - r.left, h = r.bottom - r.top;
        ASSERT_GT(w, 0);
        EXPECT_GE(r.left, work.left);
        EXPECT_GE(r.top, work.top);
        EXPECT_LE(r.right, work.right);
        EXPECT_LE(r.bottom, work.bottom);
        const std::string expect = c.expect;
        if (expect == "over owner") {
            EXPECT_EQ(r.left, c.owner.left + (c.owner.right - c.owner.left - w) / 2);
            EXPECT_EQ(r.top, c.owner.top + (c.owner.bottom - c.owner.top - h) / 2);
        } else if (expect == "owner corner") {
            POINT origin{0, 0};
            ClientToScreen(owner, &origin);
            EXPECT_GT(r.left, origin.x);
            EXPECT_GT(r.top, origin.y);
            EXPECT_LT(r.left, origin.x + 40);
            EXPECT_LT(r.top, origin.y + 40);
        }
        DestroyWindow(owner);
    }
}

TEST_F(FocusTest, AMessageBoxOpensInTheMiddleOfItsOwnerOnTheWorkArea) {
    sdui::setScreenSize(1280, 1024);
    struct Case {
        const char* reason;
        RECT owner;
        bool centred; // else only kept on the work area
    };
    const Case cases[] = {
        {"over an owner in the middle", {300, 200, 900, 700}, true},
        {"over an owner at the right edge: moved in", {1100, 300, 1600, 700}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        HWND owner = CreateWindowExA(0, "#32770", "Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, c.owner.left,
                                     c.owner.top, c.owner.right - c.owner.left, c.owner.bottom - c.owner.top,
                                     nullptr, nullptr, nullptr, nullptr);
        PostMessageA(inspector(), kInspect, 0, 0);
        MessageBoxA(owner, "Saved.", "Scan", MB_OK);
        const RECT box = gInspected.rect;
        EXPECT_NE(gInspected.window, owner);
        const RECT work = sdui::workArea();
        EXPECT_GE(box.left, work.left);
        EXPECT_LE(box.right, work.right);
        EXPECT_GE(box.top, work.top);
        EXPECT_LE(box.bottom, work.bottom);
        if (c.centred) {
            EXPECT_NEAR((box.left + box.right) / 2, (c.owner.left + c.owner.right) / 2, 1);
            EXPECT_NEAR((box.top + box.bottom) / 2, (c.owner.top + c.owner.bottom) / 2, 1);
        }
        DestroyWindow(owner);
    }
}

TEST_F(FocusTest, AMessageBoxGrowsToShowItsWholeText) {
    sdui::setScreenSize(1280, 1024);
    const std::string longLine = "もう一度プレスキャンを行う必要がありますがよろしいですか？";
    const struct {
        const char* reason;
        std::string text;
    } cases[] = {
        {"one short line", "Saved."},
        {"a line wider than the least box",
         "この変更を実行するとプレビュー画像が削除されます。\n" + longLine},
        {"three lines",
         "指定した登録を削除します。\nいったん削除されたデータは元に戻すことはできません。\n" + longLine},
        {"a line wider than the screen allows: it wraps", longLine + longLine + longLine + longLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        PostMessageA(inspector(), kInspect, 0, 0);
        MessageBoxA(nullptr, c.text.c_str(), "Scan", MB_YESNO);
        const Inspected& i = gInspected;
        EXPECT_GT(i.label.right, 0);
        EXPECT_LE(i.textNeeds.right, i.label.right) << "the text is wider than its label";
        EXPECT_LE(i.textNeeds.bottom, i.label.bottom) << "the text is taller than its label";
        EXPECT_LE(i.labelBottom, i.buttonsTop) << "the buttons lie over the text";
        EXPECT_LE(i.buttonsRight, i.client.right);
        // The row of buttons in the middle: equal margins either side, give or take the odd pixel.
        EXPECT_LE(std::abs(i.buttonsLeft - (i.client.right - i.buttonsRight)), 1)
            << "left margin " << i.buttonsLeft << ", right margin " << i.client.right - i.buttonsRight;
        const RECT work = sdui::workArea();
        EXPECT_GE(i.rect.left, work.left);
        EXPECT_LE(i.rect.right, work.right);
        EXPECT_LE(i.rect.right - i.rect.left, (work.right - work.left) * 5 / 8 + 40);
    }
}

// ---- Texts of the window system in the UI language ----

TEST_F(FocusTest, MessageBoxesAndFileDialogsSpeakTheUiLanguage) {
    struct Case {
        LANGID language;
        const char* errorCaption;
        const char* cancel;
        const char* no;
        const char* saveTitle;
        const char* nameLabel;
        const char* saveButton;
    };
    const Case cases[] = {
        {0x0409, "Error", "Cancel", "&No", "Save As", "File &name:", "&Save"},
        {0x0411, "エラー", "キャンセル", "いいえ(&N)", "名前を付けて保存", "ファイル名(&N):", "保存(&S)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saveTitle);
        SdSetUILanguage(c.language);
        PostMessageA(inspector(), kInspect, 0, 0);
        MessageBoxA(nullptr, "The file cannot be written.", nullptr, MB_YESNOCANCEL);
        const std::vector<sdui::TranscriptEntry> tr = ScriptedUser::transcript();
        ASSERT_FALSE(tr.empty());
        EXPECT_EQ(tr.back().caption, c.errorCaption);
        EXPECT_EQ(gInspected.cancel, c.cancel);
        EXPECT_EQ(gInspected.no, c.no);

        // The save dialog opens with its name selected and holding the keyboard: typing replaces it.
        PostMessageA(inspector(), kInspect, 0, 0);

        std::string title, label, button, cancelButton;
        sdui::FileDialogAnswer answer;
        answer.cancel = false;
        answer.path = "x.pdf";
        answer.whenFilled = [&](HWND dialog) {
            char text[64] = {};
            GetWindowTextA(dialog, text, sizeof text);
            title = text;
            GetDlgItemTextA(dialog, stc3, text, sizeof text);
            label = text;
            GetDlgItemTextA(dialog, IDOK, text, sizeof text);
            button = text;
            GetDlgItemTextA(dialog, IDCANCEL, text, sizeof text);
            cancelButton = text;
            return false;
        };
        ScriptedUser::answerNextFileDialog(answer);
        char file[260] = "20261213_042042.pdf";
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = "PDF\0*.PDF\0\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        GetSaveFileNameA(&ofn);
        EXPECT_EQ(title, c.saveTitle);
        EXPECT_EQ(label, c.nameLabel);
        EXPECT_EQ(button, c.saveButton);
        EXPECT_EQ(cancelButton, c.cancel);
        EXPECT_EQ(gInspected.focusId, edt1) << "the name has the keyboard";
        EXPECT_EQ(gInspected.selStart, 0u);
        EXPECT_EQ(gInspected.selEnd, 19u);
        ScriptedUser::reset();
    }
}

// A window brought to the top takes the keyboard only when it can: a disabled one (a progress
// dialog the program disables while it asks the person something) comes up without taking the
// activation from the window the person works; enabled again, it takes it.
TEST_F(FocusTest, ADisabledWindowBroughtToTheTopLeavesTheKeyboardWhereItIs) {
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 200, 20, window_,
                                nullptr, nullptr, nullptr);
    HWND other = CreateWindowExA(0, "#32770", "Progress", WS_POPUP | WS_CAPTION | WS_VISIBLE, 500, 50, 200,
                                 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    SetActiveWindow(window_);
    SetFocus(edit);
    ASSERT_EQ(GetActiveWindow(), window_);
    EnableWindow(other, FALSE);
    BringWindowToTop(other);
    EXPECT_EQ(GetActiveWindow(), window_) << "the disabled window took the activation";
    EXPECT_EQ(GetFocus(), edit) << "the keyboard left the window the person works";
    EnableWindow(other, TRUE);
    BringWindowToTop(other);
    EXPECT_EQ(GetActiveWindow(), other);
    DestroyWindow(other);
}

} // namespace
