// Pictures of windows: a top-level window with its caption, a window that paints itself, its
// visible children at their places (hidden ones left out), built-in controls drawn from their
// state (a check box's tick, an up-down control's arrows, the pressed title of an open menu, a
// message box's icon), and the PNG file as netpbm's pngtopnm decodes it.

#include "platform/ui/WindowPicture.h"

#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/icons.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sdui::WindowPicture;

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;

/// Fills its client area with the colour held in its user data.
LRESULT solidProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        const COLORREF colour = static_cast<COLORREF>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        HBRUSH brush = CreateSolidBrush(colour);
        RECT client{};
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND solidWindow(const char* text, DWORD style, RECT r, HWND parent, COLORREF colour) {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = solidProc;
        wc.lpszClassName = "PictureTestSolid";
        RegisterClassA(&wc);
        return true;
    }();
    (void)registered;
    HWND hwnd = CreateWindowExA(0, "PictureTestSolid", text, style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    return hwnd;
}

constexpr UINT kInspect = WM_APP + 9;
std::function<void(HWND)> gInspect; // runs with the active window when kInspect comes

/// A hidden window that looks at the active window (a message box up) when it gets kInspect.
HWND inspector() {
    static HWND window = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (msg == kInspect && gInspect)
                gInspect(GetActiveWindow());
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        };
        wc.lpszClassName = "PictureTestInspector";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "PictureTestInspector", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                               nullptr);
    }();
    return window;
}

class WindowPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sd_picture_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        top_ = solidWindow("Picture Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{50, 40, 350, 240}, nullptr,
                           RGB(255, 0, 0));
        ASSERT_NE(top_, nullptr);
        solidWindow("", WS_CHILD | WS_VISIBLE, RECT{100, 20, 140, 50}, top_, RGB(0, 0, 255));
        solidWindow("", WS_CHILD, RECT{160, 20, 200, 50}, top_, RGB(0, 255, 0)); // hidden
        button_ = CreateWindowExA(0, "Button", "&Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 60, 20,
                                  top_, nullptr, nullptr, nullptr);
        check_ = CreateWindowExA(0, "Button", "Keep", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 60, 80, 16,
                                 top_, nullptr, nullptr, nullptr);
        ASSERT_NE(button_, nullptr);
        ASSERT_NE(check_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(top_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    /// The client origin of the host inside its picture.
    POINT clientOrigin() const {
        RECT outer{};
        GetWindowRect(top_, &outer);
        POINT at{0, 0};
        ClientToScreen(top_, &at);
        return POINT{at.x - outer.left, at.y - outer.top};
    }

    fs::path dir_;
    HWND top_ = nullptr;
    HWND button_ = nullptr;
    HWND check_ = nullptr;
};

TEST_F(WindowPictureTest, ChildrenAreDrawnAtTheirPlacesOverThePaintedClientArea) {
    WindowPicture picture;
    ASSERT_TRUE(sdui::drawWindowPicture(top_, &picture));
    RECT outer{};
    GetWindowRect(top_, &outer);
    ASSERT_EQ(picture.width, outer.right - outer.left);
    ASSERT_EQ(picture.height, outer.bottom - outer.top);
    const POINT o = clientOrigin();
    ASSERT_GT(o.y, 0) << "a top-level window with a caption has it above the client area";

    struct Probe {
        const char* why;
        int x, y; // client coordinates
        bool equal;
        uint32_t colour;
    } probes[] = {
        {"the window paints its own client area", 200, 150, true, kRed},
        {"a visible child painting itself", 120, 35, true, kBlue},
        {"a hidden child is not drawn", 180, 35, true, kRed},
        {"a child's right edge is outside it", 140, 35, true, kRed},
        {"the push button covers the client area", 12, 12, false, kRed},
        {"inside the check box's mark", 16, 68, false, kRed},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.why);
        if (p.equal)
            EXPECT_EQ(picture.at(o.x + p.x, o.y + p.y), p.colour);
        else
            EXPECT_NE(picture.at(o.x + p.x, o.y + p.y), p.colour);
    }
    // The caption bar is not the client's colour, and differs from the frame's interior.
    EXPECT_NE(picture.at(o.x + 20, o.y / 2), kRed);

    // A checked box shows its mark: the centre of the mark changes with the check.
    const uint32_t unchecked = picture.at(o.x + 16, o.y + 68);
    SendMessageA(check_, BM_SETCHECK, BST_CHECKED, 0);
    WindowPicture checked;
    ASSERT_TRUE(sdui::drawWindowPicture(top_, &checked));
    EXPECT_NE(checked.at(o.x + 16, o.y + 68), unchecked);
    EXPECT_EQ(checked.at(o.x + 200, o.y + 150), kRed);

    // A child alone: no frame, its own picture.
    WindowPicture child;
    ASSERT_TRUE(sdui::drawWindowPicture(button_, &child));
    EXPECT_EQ(child.width, 60);
    EXPECT_EQ(child.height, 20);
}

WNDPROC gStaticProc = nullptr;

/// A static given a procedure of its own that leaves the painting to the static's.
LRESULT CALLBACK ownStaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(gStaticProc, hwnd, msg, wParam, lParam);
}

// A text static that paints itself (one given a procedure of its own, as the class library's
// font-changing static is) looks as the picture draws a plain one: its lines wrap, its alignment
// holds, and with SS_NOPREFIX an ampersand shows.
TEST_F(WindowPictureTest, AStaticPaintingItselfLooksAsTheDrawnOne) {
    const struct {
        const char* why;
        const char* text;
        DWORD style;
        bool wraps; // the text takes more than one line of the static
    } cases[] = {
        {"words that take four lines", "alpha beta gamma delta", SS_LEFT, true},
        {"centred lines", "alpha beta gamma delta", SS_CENTER, true},
        {"an ampersand shown as it is", "Scan & Save", SS_LEFT | SS_NOPREFIX, true},
        {"a mnemonic", "&Name:", SS_RIGHT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        WindowPicture pictures[2];
        int lastInkRow = -1;
        for (const bool own : {false, true}) {
            HWND label = CreateWindowExA(0, "Static", c.text, WS_CHILD | WS_VISIBLE | c.style, 200, 70, 60,
                                         80, top_, nullptr, nullptr, nullptr);
            ASSERT_NE(label, nullptr);
            if (own) {
                gStaticProc = reinterpret_cast<WNDPROC>(
                    SetWindowLongPtrA(label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ownStaticProc)));
                ASSERT_NE(gStaticProc, nullptr);
            }
            ASSERT_TRUE(sdui::drawWindowPicture(label, &pictures[own ? 1 : 0]));
            DestroyWindow(label);
        }
        const WindowPicture& drawn = pictures[0];
        const WindowPicture& painted = pictures[1];
        ASSERT_EQ(painted.width, drawn.width);
        ASSERT_EQ(painted.height, drawn.height);
        int differing = 0;
        for (int y = 0; y < drawn.height; ++y) {
            for (int x = 0; x < drawn.width; ++x) {
                differing += (drawn.at(x, y) & 0xFFFFFF) != (painted.at(x, y) & 0xFFFFFF) ? 1 : 0;
                if ((painted.at(x, y) & 0xFFFFFF) < 0x404040)
                    lastInkRow = y;
            }
        }
        EXPECT_EQ(differing, 0) << "pixels the static painted otherwise";
        EXPECT_GT(lastInkRow, 0) << "the static painted its text";
        // One line of the default font is under 20 rows high: wrapped text has ink below that.
        EXPECT_EQ(lastInkRow >= 20, c.wraps) << "last row with ink: " << lastInkRow;
    }
}

TEST_F(WindowPictureTest, AChildThatClipsItsSiblingsLeavesTheOnesAboveItAlone) {
    // Two overlapping children: the first made is above the second in Z order and is drawn first;
    // the second paints over the overlap unless it clips its siblings. The style of the upper one
    // changes nothing: no sibling lies above it.
    struct Case {
        const char* why;
        DWORD upperStyle;
        DWORD lowerStyle;
        uint32_t overlap;
    } cases[] = {
        {"neither clips: the lower one paints last", 0, 0, kBlue},
        {"the lower one clips its siblings", 0, WS_CLIPSIBLINGS, kGreen},
        {"only the upper one clips: nothing above it", WS_CLIPSIBLINGS, 0, kBlue},
        {"both clip", WS_CLIPSIBLINGS, WS_CLIPSIBLINGS, kGreen},
    };
    const POINT o = clientOrigin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HWND upper = solidWindow("", WS_CHILD | WS_VISIBLE | c.upperStyle, RECT{150, 80, 210, 140}, top_,
                                 RGB(0, 255, 0));
        HWND lower = solidWindow("", WS_CHILD | WS_VISIBLE | c.lowerStyle, RECT{180, 110, 260, 170}, top_,
                                 RGB(0, 0, 255));
        WindowPicture picture;
        ASSERT_TRUE(sdui::drawWindowPicture(top_, &picture));
        EXPECT_EQ(picture.at(o.x + 190, o.y + 120), c.overlap);
        EXPECT_EQ(picture.at(o.x + 160, o.y + 90), kGreen) << "the upper one outside the overlap";
        EXPECT_EQ(picture.at(o.x + 240, o.y + 160), kBlue) << "the lower one outside the overlap";
        EXPECT_EQ(picture.at(o.x + 270, o.y + 150), kRed) << "the parent beside both";
        DestroyWindow(upper);
        DestroyWindow(lower);
    }
}

TEST_F(WindowPictureTest, ButtonTextIsDrawnInTheTextColour) {
    // The label is drawn as ink inside the button; an empty button has none.
    auto inkPixels = [](const WindowPicture& p) {
        int n = 0;
        for (int y = 2; y < p.height - 2; ++y)
            for (int x = 2; x < p.width - 2; ++x)
                n += p.at(x, y) == 0 ? 1 : 0;
        return n;
    };
    WindowPicture labelled, empty;
    ASSERT_TRUE(sdui::drawWindowPicture(button_, &labelled));
    SetWindowTextA(button_, "");
    ASSERT_TRUE(sdui::drawWindowPicture(button_, &empty));
    EXPECT_GT(inkPixels(labelled), 0);
    EXPECT_EQ(inkPixels(empty), 0);
}

TEST_F(WindowPictureTest, AProgressBarIsFilledAsFarAsItsPosition) {
    // 200 pixels inside the frame; the ranges of a scan's bytes reach hundreds of millions.
    HWND bar = CreateWindowExA(0, "msctls_progress32", "", WS_CHILD | WS_VISIBLE, 10, 100, 202, 12, top_,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    const struct {
        int high, pos, filled;
    } cases[] = {
        {200, 100, 100},
        {200, 0, 0},
        {200, 200, 200},
        {10000000, 2500000, 50},
        {100000000, 50000000, 100},
        {2147483647, 2147483647, 200},
        {300000000, 299999999, 199},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pos) + " of " + std::to_string(c.high));
        SendMessageA(bar, PBM_SETRANGE32, 0, c.high);
        SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(c.pos), 0);
        WindowPicture picture;
        ASSERT_TRUE(sdui::drawWindowPicture(bar, &picture));
        int filled = 0; // the bar's inside is white where it is not filled
        for (int x = 1; x < picture.width - 1; ++x)
            filled += picture.at(x, 6) != 0xFFFFFF ? 1 : 0;
        EXPECT_EQ(filled, c.filled);
    }
    DestroyWindow(bar);
}

TEST_F(WindowPictureTest, ACheckBoxShowsATickNotAFilledSquare) {
    // The mark is the box's 13-pixel square at its left, centred in its height (client 10, 61).
    const POINT o = clientOrigin();
    const POINT mark{o.x + 10, o.y + 61};
    enum Shows { kWhiteSquare, kInk, kGrey };
    struct Probe {
        const char* where;
        int x, y; // in the mark
    };
    const Probe probes[] = {
        {"the upper left inside, above the tick", 3, 3},
        {"the tick's lowest point", 5, 8},
        {"the tick's long stroke near its top", 9, 4},
        {"the lower right inside, below the long stroke", 9, 9},
    };
    const struct {
        const char* why;
        WPARAM state;
        Shows shows[4]; // for each probe
    } cases[] = {
        {"unticked: an empty square",
         BST_UNCHECKED,
         {kWhiteSquare, kWhiteSquare, kWhiteSquare, kWhiteSquare}},
        {"ticked: the tick, with white above and below it",
         BST_CHECKED,
         {kWhiteSquare, kInk, kInk, kWhiteSquare}},
        {"neither: a grey square", BST_INDETERMINATE, {kGrey, kGrey, kGrey, kGrey}},
    };
    SetWindowLongA(check_, GWL_STYLE, WS_CHILD | WS_VISIBLE | BS_AUTO3STATE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SendMessageA(check_, BM_SETCHECK, c.state, 0);
        WindowPicture picture;
        ASSERT_TRUE(sdui::drawWindowPicture(top_, &picture));
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(probes[i].where);
            const uint32_t v = picture.at(mark.x + probes[i].x, mark.y + probes[i].y);
            switch (c.shows[i]) {
            case kWhiteSquare:
                EXPECT_EQ(v, 0xFFFFFFu);
                break;
            case kInk:
                EXPECT_EQ(v, 0x000000u);
                break;
            case kGrey:
                EXPECT_EQ(v, 0xA0A0A0u);
                break;
            }
        }
    }
}

TEST_F(WindowPictureTest, TheTitleOfAnOpenMenuShowsPressed) {
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "&File");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "&Help");
    ASSERT_TRUE(SetMenu(top_, bar));
    RECT outer{};
    GetWindowRect(top_, &outer);
    // A title's corner pixels in the picture: pressed, its top-left edge is in shadow.
    auto title = [&](const WindowPicture& p, int index) {
        RECT r{};
        EXPECT_TRUE(GetMenuItemRect(top_, bar, static_cast<UINT>(index), &r));
        return std::pair<uint32_t, uint32_t>{p.at(r.left - outer.left, r.top - outer.top),
                                             p.at(r.left - outer.left + 2, r.bottom - outer.top - 3)};
    };
    WindowPicture closed;
    ASSERT_TRUE(sdui::drawWindowPicture(top_, &closed));
    sdui::setOpenMenuTitle(top_, 1); // as the presenter marks the title of the menu it opens
    WindowPicture open;
    ASSERT_TRUE(sdui::drawWindowPicture(top_, &open));
    EXPECT_EQ(title(open, 1).first, 0xA0A0A0u) << "the pressed title's top-left edge";
    EXPECT_EQ(title(open, 1).second, 0xD6D6D6u) << "the pressed title's face";
    EXPECT_EQ(title(closed, 1).second, 0xF0F0F0u) << "a title not pressed is on the bar's face";
    EXPECT_EQ(title(open, 0), title(closed, 0)) << "the other title is not pressed";
    sdui::setOpenMenuTitle(top_, -1);
    WindowPicture again;
    ASSERT_TRUE(sdui::drawWindowPicture(top_, &again));
    EXPECT_EQ(again.pixels, closed.pixels) << "closed again, the bar is as before";

    const struct {
        const char* why;
        HMENU menu;
        UINT item;
    } refusals[] = {
        {"no such title", bar, 2},
        {"a menu that is not the window's bar", GetSubMenu(bar, 0), 0},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.why);
        EXPECT_FALSE(HiliteMenuItem(top_, r.menu, r.item, MF_BYPOSITION | MF_HILITE));
    }
}

TEST_F(WindowPictureTest, AnUpDownControlDrawsItsArrowsAndTheOneHeldPressed) {
    HWND spin = CreateWindowExA(0, UPDOWN_CLASSA, "", WS_CHILD | WS_VISIBLE, 200, 100, 16, 24, top_, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(spin, nullptr);
    // Dark pixels of each arrow's half.
    auto dark = [](const WindowPicture& p, int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 1; x < p.width - 1; ++x)
                n += p.at(x, y) == 0x000000u ? 1 : 0;
        return n;
    };
    WindowPicture shown;
    ASSERT_TRUE(sdui::drawWindowPicture(spin, &shown));
    const int up = dark(shown, 1, 11), down = dark(shown, 13, 23);
    EXPECT_GE(up, 6) << "an arrow in the upper half";
    EXPECT_GE(down, 6) << "an arrow in the lower half";
    // The up arrow points up: its rows widen downward; the down arrow's narrow.
    auto rowInk = [&](int y) {
        int n = 0;
        for (int x = 0; x < shown.width; ++x)
            n += shown.at(x, y) == 0x000000u ? 1 : 0;
        return n;
    };
    int firstUp = 1, lastUp = 11, firstDown = 13, lastDown = 23;
    while (firstUp < lastUp && rowInk(firstUp) == 0)
        ++firstUp;
    while (lastUp > firstUp && rowInk(lastUp - 1) == 0)
        --lastUp;
    while (firstDown < lastDown && rowInk(firstDown) == 0)
        ++firstDown;
    while (lastDown > firstDown && rowInk(lastDown - 1) == 0)
        --lastDown;
    EXPECT_LT(rowInk(firstUp), rowInk(lastUp - 1)) << "the up arrow points up";
    EXPECT_GT(rowInk(firstDown), rowInk(lastDown - 1)) << "the down arrow points down";

    // Held down on the up arrow, that arrow shows pressed and the other does not change.
    SendMessageA(spin, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 4));
    WindowPicture held;
    ASSERT_TRUE(sdui::drawWindowPicture(spin, &held));
    SendMessageA(spin, WM_LBUTTONUP, 0, MAKELPARAM(8, 4));
    EXPECT_NE(held.at(2, 2), shown.at(2, 2)) << "the held arrow's face";
    for (int y = 13; y < 24; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(held.at(x, y), shown.at(x, y)) << "the down arrow at " << x << "," << y;

    // Disabled, its arrows are grey.
    EnableWindow(spin, FALSE);
    WindowPicture disabled;
    ASSERT_TRUE(sdui::drawWindowPicture(spin, &disabled));
    EXPECT_EQ(dark(disabled, 1, 23), 0);
    DestroyWindow(spin);
}

TEST_F(WindowPictureTest, AMessageBoxShowsTheIconItsStyleAsksFor) {
    constexpr int kIcon = 20, kText = 0xFFFF;
    constexpr uint32_t kRed = 0xD03020, kBlue = 0x1E64C8, kYellow = 0xF8C828;
    const struct {
        const char* why;
        UINT style;
        WORD icon;       // the system icon shown, 0 for none
        uint32_t colour; // the icon's colour, as the picture shows it
    } cases[] = {
        {"the discard question", MB_YESNO | MB_ICONQUESTION, OIC_QUES, kBlue},
        {"an error", MB_OK | MB_ICONHAND, OIC_HAND, kRed},
        {"a warning", MB_OKCANCEL | MB_ICONEXCLAMATION, OIC_BANG, kYellow},
        {"a note", MB_OK | MB_ICONASTERISK, OIC_NOTE, kBlue},
        {"no icon asked for", MB_OK, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        HICON shownIcon = nullptr;
        RECT iconAt{}, textAt{};
        int iconPixels = -1, otherIconPixels = -1;
        gInspect = [&](HWND box) {
            HWND icon = GetDlgItem(box, kIcon);
            if (icon != nullptr) {
                shownIcon = reinterpret_cast<HICON>(SendMessageA(icon, STM_GETICON, 0, 0));
                GetWindowRect(icon, &iconAt);
            }
            GetWindowRect(GetDlgItem(box, kText), &textAt);
            WindowPicture picture;
            EXPECT_TRUE(sdui::drawWindowPicture(box, &picture));
            RECT outer{};
            GetWindowRect(box, &outer);
            iconPixels = otherIconPixels = 0;
            // The icons' colours left of the text.
            for (int y = 0; y < picture.height; ++y) {
                for (int x = 0; x < textAt.left - outer.left; ++x) {
                    const uint32_t v = picture.at(x, y);
                    iconPixels += v == c.colour ? 1 : 0;
                    otherIconPixels += (v == kRed || v == kBlue || v == kYellow) && v != c.colour ? 1 : 0;
                }
            }
        };
        // Looked at while it waits for its answer (the default button, given by the scripted user).
        PostMessageA(inspector(), kInspect, 0, 0);
        MessageBoxA(top_, "The preview will be deleted.", "Scan", c.style);
        gInspect = nullptr;
        if (c.icon == 0) {
            EXPECT_EQ(shownIcon, nullptr);
            EXPECT_EQ(iconPixels + otherIconPixels, 0) << "an icon drawn where none was asked for";
            continue;
        }
        EXPECT_EQ(shownIcon, LoadIconA(nullptr, MAKEINTRESOURCEA(c.icon)));
        EXPECT_GE(iconPixels, 200) << "the icon's colour left of the text";
        EXPECT_EQ(otherIconPixels, 0) << "another icon's colour";
        EXPECT_EQ(iconAt.right - iconAt.left, 32);
        EXPECT_GT(textAt.left, iconAt.right) << "the text starts right of the icon";
    }
}

// A path longer than a line of the box (an 800 x 600 screen) is broken across lines, as every
// other long line is, and each of its lines shows: none is cut at the box's right edge. It starts
// on the line of the words before it, which it fills.
TEST_F(WindowPictureTest, AMessageBoxBreaksAWordLongerThanALine) {
    constexpr int kText = 0xFFFF;
    sdui::setScreenSize(800, 600);
    std::string path = "/home/person";
    while (path.size() < 200)
        path += "/scans_of_the_year_2026";
    const struct {
        const char* why;
        std::string text;
    } cases[] = {
        {"a path alone", path},
        {"a path in a Japanese sentence",
         "フォルダー「" + path + "」には書き込めません。別のフォルダーを選んでください。"},
        {"a path after a word and a space", "Folder " + path + " cannot be written."},
        {"a quoted name after a Japanese word",
         "ファイル\"" + path + "\"は既に存在しています。\n新しいファイルと置き換えてよろしいですか？"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RECT outer{}, label{};
        int lastInkRow = -1, lineHeight = 0, inkRightOfLabel = 0, firstLineRight = -1;
        gInspect = [&](HWND box) {
            HWND text = GetDlgItem(box, kText);
            GetWindowRect(box, &outer);
            GetWindowRect(text, &label);
            HDC dc = GetDC(text);
            SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(text, WM_GETFONT, 0, 0)));
            TEXTMETRICA metrics{};
            GetTextMetricsA(dc, &metrics);
            lineHeight = metrics.tmHeight;
            ReleaseDC(text, dc);
            WindowPicture picture;
            ASSERT_TRUE(sdui::drawWindowPicture(box, &picture));
            for (int y = label.top - outer.top; y < label.bottom - outer.top; ++y) {
                for (int x = label.left - outer.left; x < label.right - outer.left; ++x) {
                    if ((picture.at(x, y) & 0xFFFFFF) < 0x404040)
                        lastInkRow = y + outer.top;
                }
            }
            for (int y = label.top - outer.top; y < label.top - outer.top + lineHeight; ++y) {
                for (int x = label.left - outer.left; x < label.right - outer.left; ++x) {
                    if ((picture.at(x, y) & 0xFFFFFF) < 0x404040)
                        firstLineRight = std::max(firstLineRight, x + outer.left);
                }
            }
            for (int y = label.top - outer.top; y < label.bottom - outer.top; ++y) {
                for (int x = label.right - outer.left; x < picture.width; ++x)
                    inkRightOfLabel += (picture.at(x, y) & 0xFFFFFF) < 0x404040 ? 1 : 0;
            }
        };
        PostMessageA(inspector(), kInspect, 0, 0);
        MessageBoxA(top_, c.text.c_str(), "Scan", MB_OK);
        gInspect = nullptr;
        ASSERT_GT(lineHeight, 0);
        EXPECT_LE(outer.right - outer.left, 800);
        EXPECT_GE(label.bottom - label.top, 2 * lineHeight) << "the path takes more than one line";
        // The last line of the label has text in it: no line of the text is left undrawn.
        EXPECT_GT(lastInkRow, label.bottom - lineHeight) << "label " << label.top << ".." << label.bottom;
        EXPECT_EQ(inkRightOfLabel, 0);
        // The path starts on the first line and fills it: no word is left alone above it.
        EXPECT_GT(firstLineRight, label.left + (label.right - label.left) * 3 / 4)
            << "label " << label.left << ".." << label.right;
    }
}

TEST_F(WindowPictureTest, PngFileHoldsThePicturePixels) {
    WindowPicture picture;
    ASSERT_TRUE(sdui::drawWindowPicture(top_, &picture));
    const std::string png = (dir_ / "host.png").string();
    std::string error;
    ASSERT_TRUE(sdui::saveWindowPicture(top_, png, &error)) << error;
    const std::string ppm = (dir_ / "host.ppm").string();
    ASSERT_EQ(std::system(("pngtopnm '" + png + "' > '" + ppm + "'").c_str()), 0);
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(width, picture.width);
    ASSERT_EQ(height, picture.height);
    ASSERT_EQ(maxval, 255);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), picture.pixels.size() * 3);
    size_t mismatches = 0;
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint32_t v =
            (uint32_t{bytes[i * 3]} << 16) | (uint32_t{bytes[i * 3 + 1]} << 8) | bytes[i * 3 + 2];
        mismatches += v != picture.pixels[i] ? 1 : 0;
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST_F(WindowPictureTest, RefusalsSayWhyAndLeaveNoFile) {
    std::string error;
    const std::string inMissingFolder = (dir_ / "no/such/folder/x.png").string();
    EXPECT_FALSE(sdui::saveWindowPicture(top_, inMissingFolder, &error));
    EXPECT_NE(error.find(inMissingFolder), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(inMissingFolder));

    ShowWindow(top_, SW_HIDE);
    WindowPicture picture;
    EXPECT_FALSE(sdui::drawWindowPicture(top_, &picture));
    EXPECT_FALSE(sdui::saveWindowPicture(top_, (dir_ / "hidden.png").string(), &error));
    EXPECT_FALSE(fs::exists(dir_ / "hidden.png"));
    EXPECT_FALSE(sdui::drawWindowPicture(nullptr, &picture));
}

} // namespace
