// Windows that change while their program is busy, on a real display (an Xvfb server of the
// test's own): a progress bar and its label must reach the screen while the program works on
// without pausing, and a window whose picture keeps changing must be drawn often even beside a
// window that is slow to draw.

#include <gtest/gtest.h>

#include "platform/ui/Presenter.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/ui.h"
#include "tests/platform/ui/DisplayHarness.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// SDL's display libraries (D-Bus, Xlib) keep some memory to the end of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n";
}

namespace {

using display::Grabber;

bool noDialog(MSG&) {
    return false;
}

void pump(int ms) {
    display::pump(ms, noDialog);
}

bool pumpUntil(const std::function<bool()>& done, int seconds = 20) {
    return display::pumpUntil(done, seconds, noDialog);
}

class DisplayProgressTest : public display::ProcessWindowsTest {
protected:
    DisplayProgressTest()
        : ProcessWindowsTest(
              (std::filesystem::temp_directory_path() / "sd-display-progress-XXXXXX").string()) {}
    void SetUp() override {
        ProcessWindowsTest::SetUp();
        if (HasFatalFailure())
            return;
        setenv("SD_CARET_BLINK_MS", "0", 1);
        ASSERT_TRUE(sdui::Presenter::wanted());
    }
    /// Shows a captioned popup of the class "DisplayProgressColour" painted in `colour`, owned by
    /// `owner` when it has one.
    HWND colourWindow(const char* title, int x, int y, int width, int height, HWND owner, COLORREF colour) {
        HWND window = keep(CreateWindowExA(0, "DisplayProgressColour", title, WS_POPUP | WS_CAPTION, x, y,
                                           width, height, owner, nullptr, nullptr, nullptr));
        SetWindowLongPtrA(window, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
        ShowWindow(window, SW_SHOW);
        return window;
    }
};

constexpr uint32_t kBarGreen = 0x06B025; // the filled part of a progress bar

/// How many pixels of a row of the grab are the bar's filled part.
int filledLength(const sdui::WindowPicture& shot, int row) {
    return display::countPixels(shot, RECT{0, row, shot.width, row + 1},
                                [](uint32_t v) { return v == kBarGreen; });
}

// A scan job reads a page without ever pausing for its messages when the data is there: what it
// sets on its progress dialog (the bar's position, the size read beside it) must still reach the
// screen as it goes, as the system's own bar and labels repaint at once, not after the page. The
// bar does so on its own too, stepped with nothing else changing (a label's change would draw the
// whole window, bar and all).
TEST_F(DisplayProgressTest, ABarAndItsLabelShowEachStepWhileTheProgramWorksOnWithoutPausing) {
    struct Case {
        const char* reason;
        bool label; // a label beside the bar counts the size read at each step
    };
    const Case cases[] = {
        {"the bar's position and the size read beside it, as a scan job sets them", true},
        {"the bar alone, stepped", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string title = std::string("Busy progress") + (c.label ? "" : " alone");
        HWND window = keep(CreateWindowExA(0, "Static", title.c_str(), WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                           100, 100, 340, 120, nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(window, nullptr);
        HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 10, 10, 302, 20, window,
                                   nullptr, nullptr, nullptr);
        HWND label = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 10, 44, 200, 20, window, nullptr,
                                     nullptr, nullptr);
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(label, nullptr);
        constexpr int kSteps = 24;
        SendMessageA(bar, PBM_SETRANGE32, 0, kSteps);
        SendMessageA(bar, PBM_SETSTEP, 1, 0);
        ASSERT_TRUE(pumpUntil([&] { return !display::xWindow(title).empty(); })) << "the window never showed";
        pump(300);

        RECT barArea{}, labelArea{};
        GetWindowRect(bar, &barArea);
        GetWindowRect(label, &labelArea);
        const int barRow = (barArea.bottom - barArea.top) / 2;
        const int full = barArea.right - barArea.left - 2;
        ASSERT_EQ(filledLength(display::grab(barArea, dir_ + "/before.ppm"), barRow), 0)
            << "the bar starts empty";

        // The steps as a job reading strips gives them: the bar's position, then the size read,
        // then work with no pause for messages. Each step's work lasts until both areas of the
        // screen have been grabbed twice since the step began (one grab begun after it), however
        // slowly the busy machine grabs.
        Grabber bars(barArea, 100);
        Grabber labels(labelArea, 100);
        bars.start();
        labels.start();
        for (int step = 1; step <= kSteps; ++step) {
            const size_t barsBefore = bars.count(), labelsBefore = labels.count();
            if (c.label) {
                SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(step), 0);
                SetWindowTextA(label, (std::to_string(step * 64) + "k").c_str());
            } else {
                SendMessageA(bar, PBM_STEPIT, 0, 0);
            }
            ASSERT_TRUE(display::waitFor(
                [&] { return bars.count() >= barsBefore + 2 && labels.count() >= labelsBefore + 2; }, 60))
                << "the screen grabs stopped";
        }
        const std::vector<sdui::WindowPicture> barShots = bars.stop();
        const std::vector<sdui::WindowPicture> labelShots = labels.stop();

        // The bar filled on the screen step by step, never going back; the label showed one size
        // after another.
        std::vector<int> lengths;
        for (const sdui::WindowPicture& shot : barShots) {
            if (shot.width == barArea.right - barArea.left)
                lengths.push_back(filledLength(shot, barRow));
        }
        ASSERT_GE(lengths.size(), 8u) << "too few screen grabs to judge";
        std::string seen;
        for (int length : lengths)
            seen += " " + std::to_string(length);
        EXPECT_TRUE(std::is_sorted(lengths.begin(), lengths.end())) << "the bar went back:" << seen;
        std::set<int> partial;
        for (int length : lengths) {
            if (length > 0 && length < full)
                partial.insert(length);
        }
        EXPECT_GE(partial.size(), 5u)
            << "the bar did not fill on the screen while the program worked:" << seen;
        if (c.label) {
            std::set<std::vector<uint32_t>> texts;
            for (const sdui::WindowPicture& shot : labelShots) {
                if (!shot.pixels.empty())
                    texts.insert(shot.pixels);
            }
            EXPECT_GE(texts.size(), 5u) << "the label did not count on the screen while the program worked";
        }
        DestroyWindow(window);
        pump(200);
    }
}

// ---- A window slow to draw beside one whose picture keeps changing ----

int gSlowPictures = 0;
int gCounterPictures = 0;
int gCounter = 0;

LRESULT CALLBACK slowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        ++gSlowPictures;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

COLORREF counterColour(int counter) {
    return RGB((counter * 40) % 256, 255 - (counter * 40) % 256, 128);
}

// Paints its whole client area in a colour of the counter; what it shows changes with the counter
// only, so each of its paints is a picture the presenter draws.
LRESULT CALLBACK counterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        ++gCounterPictures;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client{};
        GetClientRect(hwnd, &client);
        HBRUSH brush = CreateSolidBrush(counterColour(gCounter));
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A big window slow to draw must not set the pace of the others: a window whose picture keeps
// changing (a progress dialog beside the scan dialog) is drawn again within a fraction of a second
// however long the slow one takes, and the slow one, which does not change, is not drawn at the
// changing one's pace.
TEST_F(DisplayProgressTest, AWindowThatKeepsChangingIsDrawnOftenBesideOneSlowToDraw) {
    display::registerWindowClass("DisplayProgressSlow", slowProc);
    display::registerWindowClass("DisplayProgressCounter", counterProc);
    gCounter = 0;
    keep(CreateWindowExA(0, "DisplayProgressSlow", "Slow", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, 500,
                         400, nullptr, nullptr, nullptr, nullptr));
    HWND counter = keep(CreateWindowExA(0, "DisplayProgressCounter", "Counter", WS_POPUP | WS_VISIBLE, 600,
                                        100, 80, 40, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(counter, nullptr);
    ASSERT_TRUE(pumpUntil([] {
        return !display::xWindow("Slow").empty() && !display::xWindow("Counter", true).empty();
    })) << "the windows never showed";
    pump(500);

    // A loop that takes its messages, the counter changing every 100 ms, until the changing
    // window has been drawn kChangingPictures times. Beside those the slow window, which does not
    // change, is drawn a few times at most: at one pace for both, either the changing window
    // would be drawn as seldom as the slow one or the slow one as often.
    constexpr int kChangingPictures = 24;
    gSlowPictures = 0;
    gCounterPictures = 0;
    int turns = 0;
    while (gCounterPictures < kChangingPictures && turns++ < 600) {
        ++gCounter;
        InvalidateRect(counter, nullptr, FALSE);
        pump(100);
    }
    const int slow = gSlowPictures, changing = gCounterPictures;
    ASSERT_GE(changing, kChangingPictures)
        << "the changing window was drawn " << changing << " times in " << turns << " changes";
    EXPECT_LE(3 * slow, changing) << "the unchanging slow window was drawn " << slow << " times beside "
                                  << changing << " pictures of the changing one";

    // What shows is the counter's last colour.
    pump(600);
    RECT r{};
    GetClientRect(counter, &r);
    POINT at{r.right / 2, r.bottom / 2};
    ClientToScreen(counter, &at);
    const sdui::WindowPicture shot = display::grab(at.x, at.y, 1, 1, dir_ + "/counter.ppm");
    ASSERT_EQ(shot.pixels.size(), 1u);
    const COLORREF c = counterColour(gCounter);
    EXPECT_EQ(shot.pixels[0], (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c));
}

// A window is drawn again when something in it changed, and no more of it than changed where that
// is cheaper: left alone, a window that paints itself is not asked to paint again (the display
// keeps its picture); a text typed into an edit beside it reaches the screen without it; the
// program's invalidation of it draws it again.
TEST_F(DisplayProgressTest, AWindowIsDrawnAgainOnlyWhereSomethingInItChanged) {
    display::registerWindowClass("DisplayProgressSlow", slowProc);
    HWND slow = keep(CreateWindowExA(0, "DisplayProgressSlow", "Slow", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40,
                                     40, 500, 400, nullptr, nullptr, nullptr, nullptr));
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 20, 300, 24, slow,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(pumpUntil([] { return !display::xWindow("Slow").empty(); })) << "the window never showed";
    pump(800);

    gSlowPictures = 0;
    pump(2500);
    EXPECT_EQ(gSlowPictures, 0) << "a window nothing changed in was painted again";

    SetWindowTextA(edit, "MMMMMMMMMMMMMMMM");
    RECT r{};
    GetWindowRect(edit, &r);
    const auto dark = [](uint32_t v) { return (v & 0xFF) < 0x60 && ((v >> 8) & 0xFF) < 0x60; };
    int inked = 0;
    EXPECT_TRUE(pumpUntil(
        [&] {
            const sdui::WindowPicture shot = display::grab(r, dir_ + "/edit.ppm");
            inked = display::countPixels(shot, RECT{4, 4, shot.width - 4, shot.height - 4}, dark);
            return inked > 40;
        },
        10))
        << "the edit's new text never reached the screen (" << inked << " dark pixels)";
    EXPECT_EQ(gSlowPictures, 0) << "a change in the edit painted the window around it again";

    InvalidateRect(slow, nullptr, TRUE);
    EXPECT_TRUE(pumpUntil([] { return gSlowPictures > 0; }, 10))
        << "an invalidated window was not drawn again";
}

// An edit with the keyboard blinks its caret: each blink draws the caret again, not the window
// around it, even where the edit lies in a group's frame (as the fields of the source's dialog do)
// and so cannot be drawn alone. The window paints itself slowly, and is not asked to paint while
// the caret blinks on the screen.
TEST_F(DisplayProgressTest, ACaretsBlinkDrawsTheCaretAloneNotTheWindowAroundIt) {
    setenv("SD_CARET_BLINK_MS", "150", 1); // read once, at the first look at the caret
    display::registerWindowClass("DisplayProgressSlow", slowProc);
    HWND slow = keep(CreateWindowExA(0, "DisplayProgressSlow", "Blinking", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                     40, 40, 500, 300, nullptr, nullptr, nullptr, nullptr));
    HWND group = CreateWindowExA(0, "Button", "Group", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 10, 10, 400, 120,
                                 slow, nullptr, nullptr, nullptr);
    HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 30, 40, 200,
                                24, slow, nullptr, nullptr, nullptr);
    ASSERT_TRUE(group != nullptr && edit != nullptr);
    std::string shown;
    ASSERT_TRUE(pumpUntil([&] { return !(shown = display::xWindow("Blinking")).empty(); }))
        << "the window never showed";
    display::click(display::centre(edit));
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == edit && display::hasKeyboard(shown); }))
        << "the edit has no keyboard";
    pump(800);

    // The caret on the screen, in both its phases, while the window is left alone: watched for at
    // least 2.5 s (many blinks) and until both phases were seen, which a busy machine may delay.
    RECT r{};
    GetWindowRect(edit, &r);
    gSlowPictures = 0;
    int on = 0, off = 0;
    const auto start = display::Clock::now();
    const auto watched = [&start](int ms) {
        return display::Clock::now() - start >= std::chrono::milliseconds(ms);
    };
    while (!(watched(2500) && on > 0 && off > 0) && !watched(30000)) {
        pump(40);
        std::vector<uint32_t> pixels;
        if (!grabScreenPixels(r.left + 2, r.top + 4, 12, r.bottom - r.top - 8, &pixels))
            continue;
        const bool dark =
            std::any_of(pixels.begin(), pixels.end(), [](uint32_t v) { return (v & 0xFF) < 0x40; });
        ++(dark ? on : off);
    }
    EXPECT_GT(on, 0) << "the caret never showed";
    EXPECT_GT(off, 0) << "the caret never went out";
    EXPECT_EQ(gSlowPictures, 0) << "the caret's blink painted the window around the edit again";
}

// ---- A window in front of the window that owns it ----

// Activations of a window that is watched (see BoxWatch).
HWND gActivationsOf = nullptr;
int gActivations = 0;

// Paints its client area in the colour kept in its user data.
LRESULT CALLBACK colourProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && hwnd == gActivationsOf)
        ++gActivations;
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client{};
        GetClientRect(hwnd, &client);
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)));
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// ---- A change while a caret blinks ----

constexpr UINT kRecolour = WM_APP + 20; // lParam: the colour the window paints itself in from now on

LRESULT CALLBACK recolourProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kRecolour) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    return colourProc(hwnd, msg, wParam, lParam);
}

// While a caret blinks in one window and the loop is quiet, a change the program makes in another
// window (on a message its loop takes) is drawn with the next picture, not left for the loop's look
// at every window, a second later: the change shows before the caret has blinked twice more on the
// screen. The blinks are the test's clock, so a busy machine that holds the program back holds
// both alike.
TEST_F(DisplayProgressTest, AChangeInAnotherWindowIsDrawnAtOnceWhileACaretBlinks) {
    setenv("SD_CARET_BLINK_MS", "100", 1); // read once, at the first look at the caret
    display::registerWindowClass("DisplayProgressColour", colourProc);
    display::registerWindowClass("DisplayProgressRecolour", recolourProc);
    HWND typing = colourWindow("Typing", 40, 40, 360, 160, nullptr, RGB(255, 255, 255));
    HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 20, 20, 200,
                                24, typing, nullptr, nullptr, nullptr);
    HWND other = keep(CreateWindowExA(0, "DisplayProgressRecolour", "Other", WS_POPUP | WS_CAPTION, 460, 40,
                                      200, 160, nullptr, nullptr, nullptr, nullptr));
    SetWindowLongPtrA(other, GWLP_USERDATA, static_cast<LONG_PTR>(RGB(0, 0, 200)));
    ShowWindow(other, SW_SHOWNOACTIVATE);
    ASSERT_NE(edit, nullptr);
    std::string typingX;
    ASSERT_TRUE(pumpUntil([&] {
        typingX = display::xWindow("Typing");
        return !typingX.empty() && !display::xWindow("Other").empty();
    })) << "the windows never showed";
    display::click(display::centre(edit));
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == edit && display::hasKeyboard(typingX); }))
        << "the edit has no keyboard";

    RECT caret{};
    GetWindowRect(edit, &caret);
    POINT middle{100, 60};
    ClientToScreen(other, &middle);
    auto caretOn = [&caret](bool* on) {
        std::vector<uint32_t> pixels;
        if (!grabScreenPixels(caret.left + 2, caret.top + 4, 12, caret.bottom - caret.top - 8, &pixels))
            return false;
        *on = std::any_of(pixels.begin(), pixels.end(), [](uint32_t v) { return (v & 0xFF) < 0x40; });
        return true;
    };
    const COLORREF colours[] = {RGB(200, 0, 0), RGB(0, 160, 0), RGB(200, 0, 200), RGB(0, 0, 200)};
    for (COLORREF colour : colours) {
        const uint32_t wanted = (static_cast<uint32_t>(GetRValue(colour)) << 16) |
                                (static_cast<uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
        pump(1500); // the loop quiet again, the caret blinking alone
        bool last = false;
        ASSERT_TRUE(caretOn(&last));
        PostMessageA(other, kRecolour, 0, static_cast<LPARAM>(colour));
        int blinks = 0;
        bool shown = false;
        const auto until = display::Clock::now() + std::chrono::seconds(20);
        while (!shown && blinks < 2 && display::Clock::now() < until) {
            pump(20);
            std::vector<uint32_t> pixel;
            shown = grabScreenPixels(middle.x, middle.y, 1, 1, &pixel) && pixel[0] == wanted;
            bool on = last;
            if (caretOn(&on) && on != last) {
                ++blinks;
                last = on;
            }
        }
        EXPECT_TRUE(shown) << "the other window's change was not on the screen after the caret blinked "
                           << blinks << " times";
    }
}

// A window stays in front of the window that owns it when the owner is made active again (a scan
// job's progress dialog over the scan dialog, once the save dialog that was in front of both ends).
TEST_F(DisplayProgressTest, AnOwnedWindowStaysInFrontWhenItsOwnerIsActivated) {
    display::registerWindowClass("DisplayProgressColour", colourProc);
    HWND owner = colourWindow("Owner", 100, 100, 400, 300, nullptr, RGB(0, 0, 200));
    HWND owned = colourWindow("Owned", 200, 150, 160, 100, owner, RGB(200, 0, 0));
    HWND other = colourWindow("Other", 600, 100, 200, 150, nullptr, RGB(0, 200, 0));
    ASSERT_TRUE(pumpUntil([] {
        return !display::xWindow("Owned").empty() && !display::xWindow("Other").empty();
    })) << "the windows never showed";
    pump(300);
    POINT middle{80, 50};
    ClientToScreen(owned, &middle);
    auto shownAt = [&] {
        const sdui::WindowPicture shot = display::grab(middle.x, middle.y, 1, 1, dir_ + "/pixel.ppm");
        return shot.pixels.size() == 1 ? shot.pixels[0] : 0xFFFFFFFFu;
    };
    ASSERT_TRUE(pumpUntil([&] { return shownAt() == 0xC80000u; })) << "the owned window does not show";
    // The active window goes to another and back to the owner.
    SetActiveWindow(other);
    pump(500);
    SetActiveWindow(owner);
    pump(500);
    EXPECT_TRUE(pumpUntil([&] { return shownAt() == 0xC80000u; }))
        << "the owner came in front of the window it owns: " << std::hex << shownAt();
}

// A dialog belongs to the window that opened it, and a desktop must know it: the dialog says whom
// it is transient for, that it is a dialog, modal while its owner takes no input and out of the
// task list, and both windows name one real window as their group's leader. A window manager then
// keeps the dialog above its owner; so does the program where none runs: a click on the disabled
// owner brings its dialog forward, as the system does.
TEST_F(DisplayProgressTest, ADialogTellsTheDesktopItBelongsToItsOwnerAndComesForwardOnAClickOnIt) {
    display::registerWindowClass("DisplayProgressColour", colourProc);
    auto hex = [](const std::string& decimal) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%lx", std::stoul(decimal));
        return std::string(text);
    };
    auto groupLeader = [](const std::string& properties) {
        const std::string label = "window id # of group leader: ";
        const size_t at = properties.find(label);
        return at == std::string::npos
                   ? std::string()
                   : properties.substr(at + label.size(), properties.find('\n', at) - at - label.size());
    };
    for (const display::Manager manager :
         {display::Manager::Bare, display::Manager::Openbox, display::Manager::Fluxbox}) {
        SCOPED_TRACE(display::nameOf(manager));
        const bool managed = manager != display::Manager::Bare;
        display::WindowManager wm(manager);
        ASSERT_TRUE(wm.start(dir_)) << wm.failure();
        HWND owner = colourWindow("Owner", 100, 100, 500, 360, nullptr, RGB(0, 0, 200));
        ASSERT_TRUE(pumpUntil([] { return !display::xWindow("Owner").empty(); })) << "the owner never showed";
        EnableWindow(owner, FALSE); // as a modal dialog's start does
        HWND dialog = colourWindow("Dialog", 150, 150, 250, 150, owner, RGB(200, 0, 0));
        std::string ownerX, dialogX;
        ASSERT_TRUE(pumpUntil([&] {
            ownerX = display::xWindow("Owner");
            dialogX = display::xWindow("Dialog");
            return !ownerX.empty() && !dialogX.empty();
        })) << "the dialog never showed";
        pump(300);

        const std::string said = display::shell("xprop -id " + dialogX);
        EXPECT_NE(said.find("WM_TRANSIENT_FOR(WINDOW): window id # " + hex(ownerX) + "\n"), std::string::npos)
            << said;
        EXPECT_NE(said.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << said;
        EXPECT_NE(said.find("_NET_WM_STATE_MODAL"), std::string::npos) << said;
        EXPECT_NE(said.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << said;
        const std::string ownerSaid = display::shell("xprop -id " + ownerX);
        EXPECT_EQ(ownerSaid.find("WM_TRANSIENT_FOR"), std::string::npos) << ownerSaid;
        EXPECT_NE(ownerSaid.find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos) << ownerSaid;
        EXPECT_EQ(ownerSaid.find("_NET_WM_STATE_MODAL"), std::string::npos) << ownerSaid;
        const std::string leader = groupLeader(said);
        EXPECT_FALSE(leader.empty()) << said;
        EXPECT_EQ(groupLeader(ownerSaid), leader) << "the two windows are of two groups";
        int status = -1;
        display::shell("xwininfo -id " + leader, &status);
        EXPECT_EQ(status, 0) << "the group's leader " << leader << " is no window";

        // The owner comes to the top (another program raised it), and the person clicks it where the
        // dialog does not cover it: the dialog comes above it.
        display::shell("xdotool windowraise " + ownerX);
        pump(300);
        display::click(550, 420);
        auto dialogAbove = [&] {
            const std::vector<unsigned long> order = display::stackingOrder();
            const auto o = std::find(order.begin(), order.end(), std::stoul(ownerX));
            const auto d = std::find(order.begin(), order.end(), std::stoul(dialogX));
            return o != order.end() && d != order.end() && d > o;
        };
        EXPECT_TRUE(pumpUntil(dialogAbove, 10)) << "the dialog stays under its owner after a click on it";

        if (managed) {
            // The person minimises the owner on the desktop: its dialog goes with it, and both come
            // back together, the dialog above.
            auto viewable = [](const std::string& x) {
                return display::shell("xwininfo -id " + x).find("IsViewable") != std::string::npos;
            };
            display::shell("xdotool windowminimize " + ownerX);
            EXPECT_TRUE(pumpUntil([&] { return !viewable(ownerX) && !viewable(dialogX); }, 10))
                << "the dialog stays up with its owner minimised";
            display::shell("xdotool windowactivate " + ownerX);
            EXPECT_TRUE(pumpUntil([&] { return viewable(ownerX) && viewable(dialogX) && dialogAbove(); }, 10))
                << "the owner and its dialog did not come back together, the dialog above";
        }

        // Its owner takes input again: the dialog is modal no more.
        EnableWindow(owner, TRUE);
        EXPECT_TRUE(pumpUntil(
            [&] {
                return display::shell("xprop -id " + dialogX + " _NET_WM_STATE")
                           .find("_NET_WM_STATE_MODAL") == std::string::npos;
            },
            10))
            << "the dialog is still said to be modal";
        DestroyWindow(dialog);
        DestroyWindow(owner);
        pumpUntil([] { return display::xWindow("Owner").empty(); });
    }
}

// A program may make a loop of owners (GWLP_HWNDPARENT sets the owner of a top-level window
// unchecked). A window owned through a loop of hidden windows shows, told to the desktop as owned by
// none (no owner of it shows), and goes again while it has the keyboard, its heir looked for up its
// owners: the presenter never goes round the loop for ever. A watchdog ends the test program,
// failing, where it would, rather than leave it to the test's timeout.
TEST_F(DisplayProgressTest, AWindowOwnedThroughALoopOfHiddenWindowsShowsAndGoes) {
    display::registerWindowClass("DisplayProgressColour", colourProc);
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    display::XServer& xServer = server();
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!ended.wait_for(lock, std::chrono::seconds(90), [&] { return done; })) {
            std::fprintf(stderr,
                         "the case still runs after 90 s: the presenter went round the loop of owners\n");
            xServer.end(SIGKILL); // no server left behind
            std::_Exit(1);
        }
    });
    HWND first = keep(CreateWindowExA(0, "DisplayProgressColour", "First", WS_POPUP | WS_CAPTION, 40, 40, 200,
                                      100, nullptr, nullptr, nullptr, nullptr));
    HWND second = keep(CreateWindowExA(0, "DisplayProgressColour", "Second", WS_POPUP | WS_CAPTION, 60, 60,
                                       200, 100, first, nullptr, nullptr, nullptr));
    SetWindowLongPtrA(first, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(second));
    HWND looped = colourWindow("Looped", 100, 100, 300, 200, first, RGB(0, 150, 0));
    std::string loopedX;
    EXPECT_TRUE(pumpUntil([&] {
        loopedX = display::xWindow("Looped");
        return !loopedX.empty() && display::hasKeyboard(loopedX);
    })) << "the window never showed with the keyboard";
    if (!loopedX.empty()) {
        const std::string said = display::shell("xprop -id " + loopedX);
        EXPECT_EQ(said.find("WM_TRANSIENT_FOR"), std::string::npos) << said;
    }
    DestroyWindow(looped);
    EXPECT_TRUE(pumpUntil([] { return display::xWindow("Looped").empty(); }))
        << "the window stayed on the display";
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    ended.notify_all();
    watchdog.join();
}

// Two windows belong to the main window: the source's dialog, disabled while a save dialog is up,
// and that save dialog. The person clicks the title bar of the disabled one (the desktop's, or
// the window's own where no desktop runs): it may come forward for a moment, but the save dialog
// comes back in front of it with the keyboard, and what the person types next reaches the save
// dialog while it shows, never while it hides behind another window.
TEST_F(DisplayProgressTest, AClickOnADisabledDialogBringsTheDialogThatDisablesItForwardBeforeKeysReachIt) {
    display::registerWindowClass("DisplayProgressColour", colourProc);
    for (const display::Manager manager :
         {display::Manager::Bare, display::Manager::Openbox, display::Manager::Fluxbox}) {
        SCOPED_TRACE(display::nameOf(manager));
        const bool managed = manager != display::Manager::Bare;
        display::WindowManager wm(manager);
        ASSERT_TRUE(wm.start(dir_)) << wm.failure();
        HWND main = colourWindow("Main", 60, 60, 700, 500, nullptr, RGB(0, 0, 200));
        HWND source = colourWindow("Source", 100, 120, 500, 380, main, RGB(0, 200, 0));
        HWND save = colourWindow("Save", 200, 200, 360, 200, main, RGB(200, 0, 0));
        HWND field = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 20, 20,
                                     200, 24, save, nullptr, nullptr, nullptr);
        ASSERT_NE(field, nullptr);
        EnableWindow(main, FALSE);
        EnableWindow(source, FALSE);
        SetFocus(field);
        std::string sourceX, saveX;
        ASSERT_TRUE(pumpUntil([&] {
            sourceX = display::xWindow("Source");
            saveX = display::xWindow("Save");
            return !sourceX.empty() && !saveX.empty() && display::hasKeyboard(saveX);
        })) << "the dialogs never showed";
        pump(300);
        auto saveOnTop = [&] {
            const std::vector<unsigned long> order = display::stackingOrder();
            const auto s = std::find(order.begin(), order.end(), std::stoul(sourceX));
            const auto d = std::find(order.begin(), order.end(), std::stoul(saveX));
            return s != order.end() && d != order.end() && d > s;
        };
        ASSERT_TRUE(saveOnTop());

        // The source's title bar, clear of the save dialog: the desktop's above the window, else
        // the caption the window draws itself.
        const display::Geometry g = display::geometry(sourceX);
        display::click(g.x + g.width - 40, managed ? g.y - 8 : g.y + 8);
        EXPECT_TRUE(pumpUntil([&] { return saveOnTop() && display::hasKeyboard(saveX); }, 10))
            << "the save dialog stays behind the disabled dialog";
        display::key("z z");
        pump(300);
        auto text = [&] {
            char buffer[16] = {};
            GetWindowTextA(field, buffer, sizeof buffer);
            return std::string(buffer);
        };
        EXPECT_EQ(text(), "zz");
        EXPECT_TRUE(saveOnTop()) << "the keys reached the save dialog behind another window";
        DestroyWindow(save);
        DestroyWindow(source);
        DestroyWindow(main);
        pumpUntil([] { return display::xWindow("Main").empty(); });
    }
}

// A message box comes above every window of its program and stays there while it is up: a
// progress window that its program brings to the top meanwhile (the source's transfer window, which
// the application's error message must not open behind) stays under the box, whose OK the person
// must see. The box belongs to the main window; the progress window to another window it owns.
struct BoxWatch {
    HWND progress = nullptr;
    std::string grabFile;
    int step = 0;
    uint32_t seen = 0xFFFFFFFFu;       // the screen's pixel at the box's OK button, once looked at
    bool keyLost = false;              // Return pressed on the display did not answer the box
    int activations = -1;              // of the progress window from its bringing to the top on
    std::function<void(HWND)> bringUp; // what the program does with the progress window
};
BoxWatch gBoxWatch;

void watchBox(HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = FindWindowA(nullptr, "Write failure");
    if (box == nullptr) {
        if (gBoxWatch.step >= 8)
            KillTimer(nullptr, id); // answered
        return;
    }
    ++gBoxWatch.step;
    if (gBoxWatch.step == 4) {
        // The program brings its progress window to the top, as a transfer's update does, once the
        // box has been up a while and the display has given it the keyboard.
        gActivationsOf = gBoxWatch.progress;
        gActivations = 0;
        gBoxWatch.bringUp(gBoxWatch.progress);
        return;
    }
    if (gBoxWatch.step < 8)
        return; // the display catches up
    RECT ok{};
    GetWindowRect(GetDlgItem(box, IDOK), &ok);
    const sdui::WindowPicture shot =
        display::grab((ok.left + ok.right) / 2, ok.top + 2, 1, 1, gBoxWatch.grabFile);
    if (gBoxWatch.step == 8) {
        if (shot.pixels.size() == 1)
            gBoxWatch.seen = shot.pixels[0];
        gBoxWatch.activations = gActivations;
        gActivationsOf = nullptr;
        // The person answers the box by the keyboard, as its OK is the default button.
        display::shell("xdotool key Return");
        return;
    }
    if (gBoxWatch.step < 40)
        return; // the key travels
    gBoxWatch.keyLost = true;
    KillTimer(nullptr, id);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

TEST_F(DisplayProgressTest, AMessageBoxStaysAboveTheOtherWindowsOfItsProgram) {
    display::registerWindowClass("DisplayProgressColour", colourProc);
    const struct {
        const char* why;
        bool shownFirst; // the progress window shows before the box opens
        std::function<void(HWND)> bringUp;
        int activations; // of the progress window meanwhile
    } cases[] = {
        // Brought to the top by its program, the progress window was active until the box took
        // the activation back; the display must not have handed it the keyboard meanwhile (its
        // report of that would activate the window again, and a key typed then would go there).
        {"a window brought to the top", true, [](HWND w) { BringWindowToTop(w); }, 1},
        // Shown without activation (a window a job shows as it starts), it comes to the front of
        // the display but the boxes go above it again; it is never active.
        {"a window shown without activation", false, [](HWND w) { ShowWindow(w, SW_SHOWNA); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        HWND main = colourWindow("Main", 100, 100, 500, 360, nullptr, RGB(0, 0, 200));
        HWND dialog = colourWindow("Source dialog", 120, 120, 460, 320, main, RGB(0, 200, 0));
        // The progress window covers the middle of the main window, where the box opens.
        HWND progress = colourWindow("Progress", 110, 110, 480, 340, dialog, RGB(200, 0, 0));
        if (!c.shownFirst)
            ShowWindow(progress, SW_HIDE);
        ASSERT_TRUE(pumpUntil([] { return !display::xWindow("Source dialog").empty(); }))
            << "the windows never showed";
        pump(300);
        gBoxWatch = BoxWatch{};
        gBoxWatch.progress = progress;
        gBoxWatch.grabFile = dir_ + "/ok.ppm";
        gBoxWatch.bringUp = c.bringUp;
        SetTimer(nullptr, 0, 150, watchBox);
        EXPECT_EQ(
            MessageBoxA(main, "scan.tif could not be written.", "Write failure", MB_OK | MB_ICONEXCLAMATION),
            IDOK);
        EXPECT_GE(gBoxWatch.step, 8) << "the box was never looked at";
        EXPECT_NE(gBoxWatch.seen, 0xFFFFFFFFu) << "the screen could not be read";
        EXPECT_NE(gBoxWatch.seen, 0xC80000u) << "the progress window covers the box's OK";
        EXPECT_FALSE(gBoxWatch.keyLost) << "Return went to the window brought to the top, not to the box";
        EXPECT_EQ(gBoxWatch.activations, c.activations)
            << "the display gave the window behind the box the keyboard";
        DestroyWindow(progress);
        DestroyWindow(dialog);
        DestroyWindow(main);
        pumpUntil([] { return display::xWindow("Main").empty(); });
    }
}

// A program closes or hides a window and works on at once without pausing for its messages (a
// dialog made only to be measured, a dialog whose job then starts): the window leaves the screen
// with it, not at the program's next pause. Left there, it would stand in front of the windows that
// come next, a person would work it, and a look for a window of its name would find it.
TEST_F(DisplayProgressTest, AWindowClosedOrHiddenLeavesTheScreenWhileItsProgramWorksOn) {
    const struct {
        const char* why;
        std::function<void(HWND)> close;
    } cases[] = {
        {"destroyed", [](HWND w) { DestroyWindow(w); }},
        {"hidden", [](HWND w) { ShowWindow(w, SW_HIDE); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        HWND owner = keep(CreateWindowExA(0, "Static", "Program", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40,
                                          200, 100, nullptr, nullptr, nullptr, nullptr));
        HWND measured = keep(CreateWindowExA(0, "Static", "Measured", WS_POPUP | WS_CAPTION | WS_VISIBLE, 400,
                                             300, 300, 200, nullptr, nullptr, nullptr, nullptr));
        ASSERT_TRUE(pumpUntil([] { return !display::xWindow("Measured").empty(); })) << "it never showed";
        c.close(measured);
        // The program works on: no message is taken from here on.
        EXPECT_TRUE(display::waitFor([] { return display::xWindow("Measured").empty(); }, 20))
            << "the window stays on the screen until its program pauses";
        EXPECT_FALSE(display::xWindow("Program").empty()) << "the other window went too";
        DestroyWindow(owner);
        if (IsWindow(measured))
            DestroyWindow(measured);
        pumpUntil([] { return display::xWindow("Program").empty(); });
    }
}

// A job's progress window closes while the dialog that started the job is still disabled, so no
// window is active; the program works on, and the person clicks the dialog's field and types at
// once, before the program takes the click. Without a desktop the display would hand its
// keyboard to no window when the progress window went, and those keys would be lost.
TEST_F(DisplayProgressTest, KeysTypedRightAfterAClickReachTheDialogWhoseProgressWindowWent) {
    HWND owner = keep(CreateWindowExA(0, "Static", "Job dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100,
                                      360, 160, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(owner, nullptr);
    HWND field = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 20, 40,
                                 200, 24, owner, nullptr, nullptr, nullptr);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(pumpUntil([] { return !display::xWindow("Job dialog").empty(); }))
        << "the dialog never showed";

    // The job: the dialog disabled, its progress window shown over it and active.
    EnableWindow(owner, FALSE);
    HWND progress = CreateWindowExA(0, "Static", "Job progress", WS_POPUP | WS_CAPTION | WS_VISIBLE, 400, 120,
                                    200, 80, owner, nullptr, nullptr, nullptr);
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(pumpUntil([] { return !display::xWindow("Job progress").empty(); }))
        << "the progress window never showed";
    pump(300);
    // The job ends: its window goes while the dialog is still disabled, then the dialog is
    // enabled; the program goes on without pausing for its messages.
    DestroyWindow(progress);
    pump(200);
    EnableWindow(owner, TRUE);
    RECT box{};
    GetWindowRect(field, &box);
    // The click and the keys in one go, none taken meanwhile: the program is busy.
    std::string typing;
    for (const std::string& word : display::personsKeys("a b"))
        typing += " " + word;
    display::shell("xdotool mousemove " + std::to_string(box.left + 10) + " " + std::to_string(box.top + 10) +
                   " click 1" + typing);
    EXPECT_TRUE(pumpUntil([&] {
        char text[16] = {};
        GetWindowTextA(field, text, sizeof text);
        return std::string(text) == "ab";
    })) << "the keys typed after the click were lost";
}

std::vector<std::string> gKeysHeard;

LRESULT CALLBACK keysProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && wParam == VK_TAB)
        gKeysHeard.push_back(msg == WM_KEYDOWN ? "Tab" : "Alt+Tab");
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A person presses Tab, then Alt for what comes next, while the program is busy and the display
// has meanwhile handed the keyboard away and back (a list closed, a window went). When the program
// reads its input the Alt is down, yet the Tab was typed without it and must come as Tab.
TEST_F(DisplayProgressTest, AKeyReadLateComesWithTheModifiersHeldWhenItWasTyped) {
    display::registerWindowClass("DisplayProgressKeys", keysProc);
    HWND window =
        keep(CreateWindowExA(0, "DisplayProgressKeys", "Keys window", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100,
                             100, 300, 120, nullptr, nullptr, nullptr, nullptr));
    HWND other = keep(CreateWindowExA(0, "Static", "Other window", WS_POPUP | WS_CAPTION | WS_VISIBLE, 450,
                                      100, 200, 120, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(window, nullptr);
    ASSERT_NE(other, nullptr);
    std::string shown, otherShown;
    ASSERT_TRUE(pumpUntil([&] {
        shown = display::xWindow("Keys window");
        otherShown = display::xWindow("Other window");
        return !shown.empty() && !otherShown.empty();
    })) << "the windows never showed";
    display::shell("xdotool windowfocus --sync " + shown);
    ASSERT_TRUE(pumpUntil([&] { return display::hasKeyboard(shown) && GetActiveWindow() == window; }))
        << "the window never took the keyboard";
    pump(200);

    // The keyboard away and back, Tab typed and Alt held as a person types them (each key event on
    // its own, a pause after it), none of it read meanwhile.
    std::string typing;
    for (const std::string& word : display::personsKeys("Tab"))
        typing += " " + word;
    display::shell("xdotool windowfocus --sync " + otherShown + " windowfocus --sync " + shown + typing +
                   " keydown alt sleep " + display::personsGap());
    EXPECT_TRUE(pumpUntil([] { return !gKeysHeard.empty(); })) << "the Tab never came";
    display::shell("xdotool keyup alt");
    pump(200);
    EXPECT_EQ(gKeysHeard, std::vector<std::string>{"Tab"});
}

// Another program (an on-screen keyboard, a tool that types for the person) sends a window the
// press of a key and never its release. The display holds no key for it: the person's own press
// of that key later, in another window, is a press of its own and types, not a repeat of a key
// held since (a repeat reaches only the window the key went down in, and is dropped elsewhere).
TEST_F(DisplayProgressTest, AKeySentByAnotherProgramLeavesThePersonsNextPressOfItAPress) {
    HWND sentTo = keep(CreateWindowExA(0, "Static", "Sent to", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100,
                                       300, 100, nullptr, nullptr, nullptr, nullptr));
    HWND typedIn = keep(CreateWindowExA(0, "Static", "Typed in", WS_POPUP | WS_CAPTION | WS_VISIBLE, 500, 100,
                                        300, 100, nullptr, nullptr, nullptr, nullptr));
    HWND sentField = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 20, 20,
                                     200, 24, sentTo, nullptr, nullptr, nullptr);
    HWND typedField = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 20,
                                      20, 200, 24, typedIn, nullptr, nullptr, nullptr);
    ASSERT_TRUE(sentField != nullptr && typedField != nullptr);
    std::string sentShown, typedShown;
    ASSERT_TRUE(pumpUntil([&] {
        sentShown = display::xWindow("Sent to");
        typedShown = display::xWindow("Typed in");
        return !sentShown.empty() && !typedShown.empty();
    })) << "the windows never showed";
    auto text = [](HWND field) {
        char buffer[32] = {};
        GetWindowTextA(field, buffer, sizeof buffer);
        return std::string(buffer);
    };
    display::click(display::centre(sentField));
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == sentField && display::hasKeyboard(sentShown); }))
        << "the first field has no keyboard";
    ASSERT_TRUE(sendKeyPress(std::stoul(sentShown), "a"));
    ASSERT_TRUE(pumpUntil([&] { return text(sentField) == "a"; })) << "the sent key typed nothing";

    display::click(display::centre(typedField));
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == typedField && display::hasKeyboard(typedShown); }))
        << "the second field has no keyboard";
    // The person's press, held a while as a person holds a key.
    display::xdotool({"keydown", "a", "sleep", "0.3", "keyup", "a"});
    EXPECT_TRUE(pumpUntil([&] { return text(typedField) == "a"; }, 10))
        << "the person's press was taken for a repeat: the field holds \"" << text(typedField) << "\"";
    EXPECT_EQ(text(sentField), "a");
}

// ---- The keyboard stays with the modal dialog in front ----
//
// A feeder scan's windows as the save dialog opens: the main window and the source's dialog
// disabled, the source's transfer window (its Cancel the default button, with the keyboard until
// then) owned by the source's dialog and enabled, and the save dialog, owned by the main window,
// running its modal loop over part of the transfer window. Whatever hands the keyboard elsewhere
// (a click on a title bar, Alt+Tab, a restore, another workspace and back, the display's keyboard
// given to the covered window, a message box and the source bringing its transfer window up after
// it), the save dialog comes back in front with the keyboard, and a Space typed then reaches its
// field, never the transfer window's Cancel.

// The save dialog's messages: what the program and the source do while it is up.
constexpr UINT kShowABox = WM_APP + 1;        // a message box, then the source's raise
constexpr UINT kEnd = WM_APP + 2;             // it ends
constexpr UINT kShowTransfer = WM_APP + 3;    // the source shows its transfer window
constexpr UINT kBoxOverTransfer = WM_APP + 4; // a message box, the source's raise under it
constexpr UINT kFocusTransfer = WM_APP + 5;   // the source takes the focus to its Cancel
constexpr UINT kFocusField = WM_APP + 6;      // the focus back in its field
constexpr UINT kShowOptions = WM_APP + 7;     // a window of its own over it, with a field
constexpr UINT kHideOptions = WM_APP + 8;     // that window goes
constexpr UINT_PTR kRaiseTimer = 2;           // the source's raise, while the box is up

struct ModalScene {
    HWND transfer = nullptr;
    HWND cancel = nullptr; // the transfer window's Cancel
    HWND main = nullptr;
    HWND options = nullptr; // a window the save dialog owns, not modal, and its field
    HWND optionsField = nullptr;
    std::atomic<bool> cancelled{false}; // the transfer window's Cancel was pressed
    std::atomic<HWND> dialog{nullptr};
    std::mutex mutex;
    std::string typed;                     // the save dialog's field, as its loop last read it
    std::string optionsTyped;              // the owned window's field, likewise
    std::atomic<bool> fieldFocused{false}; // the save dialog's field had the focus, likewise
    std::atomic<int> ticks{0};             // the loop's reads, one a tick of the dialog's timer
    std::atomic<int> done{0};              // what the program was asked to do and did (a raise...)
};

ModalScene* gScene = nullptr;

LRESULT CALLBACK transferProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL)
        gScene->cancelled = true;
    return colourProc(hwnd, msg, wParam, lParam);
}

INT_PTR CALLBACK saveProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowPos(dialog, nullptr, 200, 200, 360, 200, SWP_NOZORDER | SWP_NOACTIVATE);
        SetTimer(dialog, 1, 50, nullptr);
        gScene->dialog = dialog;
        return TRUE;
    case WM_TIMER: {
        if (wParam == kRaiseTimer) {
            // The source brings its transfer window up while the box is up (a page came).
            KillTimer(dialog, kRaiseTimer);
            BringWindowToTop(gScene->transfer);
            ++gScene->done;
            return TRUE;
        }
        char text[64] = {};
        GetDlgItemTextA(dialog, 100, text, sizeof text);
        char options[64] = {};
        if (gScene->optionsField != nullptr)
            GetWindowTextA(gScene->optionsField, options, sizeof options);
        gScene->fieldFocused = GetFocus() == GetDlgItem(dialog, 100);
        {
            std::lock_guard<std::mutex> lock(gScene->mutex);
            gScene->typed = text;
            gScene->optionsTyped = options;
        }
        ++gScene->ticks;
        return TRUE;
    }
    case kFocusTransfer:
        // The focus left in the window the dialog covers (the source puts it on its Cancel as it
        // shows its transfer window again): a key typed now is not the Cancel's.
        SetFocus(gScene->cancel);
        ++gScene->done;
        return TRUE;
    case kFocusField:
        SetActiveWindow(dialog);
        SetFocus(GetDlgItem(dialog, 100));
        return TRUE;
    case kShowOptions:
        // A window the save dialog owns and that takes input while the dialog is up (as its own
        // dropped lists do): it stays over the dialog and its field takes the keys.
        gScene->options = CreateWindowExA(0, "DisplayProgressColour", "Options", WS_POPUP | WS_CAPTION, 260,
                                          260, 220, 90, dialog, nullptr, nullptr, nullptr);
        SetWindowLongPtrA(gScene->options, GWLP_USERDATA, static_cast<LONG_PTR>(RGB(200, 200, 0)));
        gScene->optionsField =
            CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 150, 24,
                            gScene->options, nullptr, nullptr, nullptr);
        ShowWindow(gScene->options, SW_SHOW);
        SetFocus(gScene->optionsField);
        return TRUE;
    case kHideOptions: {
        HWND options = gScene->options;
        gScene->options = gScene->optionsField = nullptr;
        DestroyWindow(options);
        SetFocus(GetDlgItem(dialog, 100));
        return TRUE;
    }
    case kShowTransfer:
        // The source shows its transfer window anew while the save dialog is up (its first page
        // came after the dialog opened): mapped last, it is still not stacked over the dialog.
        ShowWindow(gScene->transfer, SW_HIDE);
        if (lParam != 0)
            SetWindowPos(gScene->transfer, HWND_TOP, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        else
            ShowWindow(gScene->transfer, SW_SHOWNOACTIVATE);
        ++gScene->done;
        return TRUE;
    case kShowABox:
        // The box belongs to the main window, as the program's messages do; once it is answered the
        // source takes its transfer window up again, as it does on the program's word.
        MessageBoxA(gScene->main, "The folder is gone.", "Folder", MB_OK | MB_ICONEXCLAMATION);
        EnableWindow(gScene->transfer, TRUE);
        BringWindowToTop(gScene->transfer);
        return TRUE;
    case kBoxOverTransfer:
        SetTimer(dialog, kRaiseTimer, 300, nullptr);
        MessageBoxA(gScene->main, "The disk is full.", "Disk", MB_OK | MB_ICONEXCLAMATION);
        return TRUE;
    case kEnd:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

void keyboardStaysWithTheModalDialog(
    const std::string& dir, display::Manager manager,
    const std::function<HWND(const char*, int, int, int, int, HWND)>& window) {
    using display::Manager;
    display::registerWindowClass("DisplayProgressColour", colourProc);
    display::registerWindowClass("DisplayProgressTransfer", transferProc);
    display::WindowManager wm(manager);
    ASSERT_TRUE(wm.start(dir)) << wm.failure();
    display::whileTyping() = nullptr; // the keys are typed from a thread of their own
    ModalScene scene;
    gScene = &scene;
    scene.main = window("Main", 60, 60, 700, 500, nullptr);
    HWND source = window("Source", 100, 120, 500, 380, scene.main);
    scene.transfer = CreateWindowExA(0, "DisplayProgressTransfer", "Transfer", WS_POPUP | WS_CAPTION, 420,
                                     330, 300, 150, source, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(scene.transfer, GWLP_USERDATA, static_cast<LONG_PTR>(RGB(0, 200, 0)));
    HWND cancel =
        CreateWindowExA(0, "Button", "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 100, 60,
                        90, 28, scene.transfer, reinterpret_cast<HMENU>(IDCANCEL), nullptr, nullptr);
    ASSERT_NE(cancel, nullptr);
    scene.cancel = cancel;
    EnableWindow(scene.main, FALSE);
    EnableWindow(source, FALSE);
    ShowWindow(scene.transfer, SW_SHOW);
    SetFocus(cancel);
    std::string mainX, sourceX, transferX;
    ASSERT_TRUE(pumpUntil([&] {
        mainX = display::xWindow("Main");
        sourceX = display::xWindow("Source");
        transferX = display::xWindow("Transfer");
        return !mainX.empty() && !sourceX.empty() && !transferX.empty() && display::hasKeyboard(transferX);
    })) << "the windows never showed";

    // The person's side, on a thread of its own while this one runs the save dialog's loop.
    std::vector<std::string> failures;
    std::string saveX;
    int spaces = 0;
    std::thread person([&] {
        auto fail = [&](const std::string& what) { failures.push_back(what); };
        // Posts the save dialog `message` and waits until the program did it and its loop went idle
        // since, as it does before each tick of the dialog's timer: the windows as the program left
        // them are then on their way to the screen. False when that never came.
        auto programDoes = [&](UINT message, LPARAM lParam) {
            const int before = scene.done;
            PostMessageA(scene.dialog.load(), message, 0, lParam);
            if (!display::waitFor([&] { return scene.done > before; }, 10))
                return false;
            const int tick = scene.ticks;
            return display::waitFor([&] { return scene.ticks >= tick + 2; }, 10);
        };
        if (!display::waitFor(
                [&] {
                    saveX = display::xWindow("Save");
                    return !saveX.empty() && display::hasKeyboard(saveX);
                },
                20)) {
            fail("the save dialog never took the keyboard");
            PostMessageA(scene.dialog.load(), kEnd, 0, 0);
            return;
        }
        // As the screen stacks them: the save dialog's frame above the transfer window's.
        auto saveInFront = [&] {
            const int transfer = display::screenLevel(transferX);
            return transfer >= 0 && display::screenLevel(saveX) > transfer;
        };
        auto titleOf = [&](const std::string& x) {
            const display::Geometry g = display::geometry(x);
            return POINT{g.x + g.width - 40, manager != Manager::Bare ? g.y - 8 : g.y + 8};
        };
        const bool managed = manager != Manager::Bare;
        const struct {
            const char* what;
            bool needsManager;
            std::function<void()> act;
        } steps[] = {
            {"a click on the source's title bar", false, [&] { display::click(titleOf(sourceX)); }},
            {"a click on the transfer window's title bar", false,
             [&] { display::click(titleOf(transferX)); }},
            {"a click on the main window's title bar", false, [&] { display::click(titleOf(mainX)); }},
            {"the display's keyboard given to the transfer window", false,
             [&] { display::shell("xdotool windowfocus " + transferX); }},
            {"Alt+Tab", true, [&] { display::key("alt+Tab"); }},
            {"the main window minimised and restored", true,
             [&] {
                 display::shell("xdotool windowminimize --sync " + mainX);
                 display::shell("xdotool windowactivate " + mainX);
             }},
            {"the main window minimised, another workspace, back and restored", true,
             [&] {
                 // The desktop hands the keyboard to the window left in view as the dialogs go
                 // with the main window: the save dialog, out of view, is not brought back
                 // against it, which would pull the desktop back each time (a fight of focus
                 // changes many times a second).
                 const std::string spied = dir + "/active-window.txt";
                 const pid_t spy = display::spawn({"xprop", "-root", "-spy", "_NET_ACTIVE_WINDOW"}, spied);
                 display::shell("xdotool windowminimize --sync " + mainX);
                 display::shell("xdotool windowactivate " + transferX);
                 std::this_thread::sleep_for(std::chrono::milliseconds(700));
                 display::shell("xdotool set_desktop 1");
                 std::this_thread::sleep_for(std::chrono::milliseconds(500));
                 const std::string desktop = display::shell("xdotool get_desktop");
                 if (desktop.substr(0, desktop.find('\n')) != "1")
                     fail("the switch to another workspace was pulled back with the main window minimised");
                 display::shell("xdotool set_desktop 0");
                 std::this_thread::sleep_for(std::chrono::milliseconds(300));
                 kill(spy, SIGTERM);
                 waitpid(spy, nullptr, 0);
                 std::ifstream in(spied);
                 const long changes = std::count(std::istreambuf_iterator<char>(in), {}, '\n');
                 if (changes > 8)
                     fail("the keyboard changed windows " + std::to_string(changes) +
                          " times with the main window minimised");
                 display::shell("xdotool windowactivate " + mainX);
             }},
            {"another workspace and back", true,
             [&] { display::shell("xdotool set_desktop 1 sleep 0.3 set_desktop 0"); }},
            {"the transfer window shown again", false,
             [&] {
                 if (!programDoes(kShowTransfer, 0))
                     fail("the transfer window was never shown again");
             }},
            {"the transfer window shown again and put on top", false,
             [&] {
                 if (!programDoes(kShowTransfer, 1))
                     fail("the transfer window was never shown again on top");
             }},
            {"a message box answered, the transfer window brought up after it", false,
             [&] {
                 PostMessageA(scene.dialog.load(), kShowABox, 0, 0);
                 std::string boxX;
                 display::waitFor(
                     [&] {
                         boxX = display::xWindow("Folder");
                         return !boxX.empty() && display::hasKeyboard(boxX);
                     },
                     10);
                 display::key("Return");
             }},
            {"a message box up, the transfer window brought up under it", false,
             [&] {
                 // The modal chain, the box over the save dialog, stays in front of the transfer
                 // window while the box is up.
                 const int raised = scene.done + 1; // the raise the box's timer makes
                 PostMessageA(scene.dialog.load(), kBoxOverTransfer, 0, 0);
                 std::string boxX;
                 if (!display::waitFor(
                         [&] {
                             boxX = display::xWindow("Disk");
                             return !boxX.empty() && display::hasKeyboard(boxX);
                         },
                         10)) {
                     fail("the disk's message box never took the keyboard");
                     return;
                 }
                 // The stacking is looked at once the source raised its window and the loop went
                 // idle after it, however late the box's timer came.
                 const bool came = display::waitFor([&] { return scene.done >= raised; }, 10);
                 const int tick = scene.ticks;
                 if (!came || !display::waitFor([&] { return scene.ticks >= tick + 2; }, 10)) {
                     fail("the source's raise never came while the message box was up");
                     display::key("Return");
                     return;
                 }
                 if (!display::waitFor(
                         [&] {
                             const int box = display::screenLevel(boxX);
                             return saveInFront() && box > display::screenLevel(saveX);
                         },
                         5))
                     fail("with the message box up the transfer window is stacked over the save dialog "
                          "(levels: box " +
                          std::to_string(display::screenLevel(boxX)) + ", save " +
                          std::to_string(display::screenLevel(saveX)) + ", transfer " +
                          std::to_string(display::screenLevel(transferX)) + ")");
                 display::key("Return");
             }},
            {"the focus left in the transfer window's Cancel, and a Space typed", false,
             [&] {
                 // The field's focus is seen going, so that its coming back below is the click's.
                 if (!programDoes(kFocusTransfer, 0) || scene.fieldFocused) {
                     fail(
                         "the focus never went from the save dialog's field to the transfer window's Cancel");
                     return;
                 }
                 display::key("space");
                 // A click on the save dialog's field comes after the Space: the display's input is
                 // taken in its order, so once the field has the focus again the Space was taken.
                 display::click(display::centre(GetDlgItem(scene.dialog.load(), 100)));
                 if (!display::waitFor([&] { return scene.fieldFocused.load(); }, 10))
                     fail("a click on the save dialog's field did not give it the focus back");
                 else if (scene.cancelled)
                     fail("a Space typed with the focus left in the transfer window pressed its Cancel");
                 PostMessageA(scene.dialog.load(), kFocusField, 0, 0);
             }},
            {"a window the save dialog owns, over it with the keyboard", false,
             [&] {
                 PostMessageA(scene.dialog.load(), kShowOptions, 0, 0);
                 std::string optionsX;
                 if (!display::waitFor(
                         [&] {
                             optionsX = display::xWindow("Options");
                             return !optionsX.empty() && display::hasKeyboard(optionsX);
                         },
                         10)) {
                     fail("the save dialog's own window never took the keyboard");
                 } else {
                     if (!display::waitFor(
                             [&] { return display::screenLevel(optionsX) > display::screenLevel(saveX); }, 5))
                         fail("the save dialog's own window is stacked under it");
                     display::key("x");
                     display::waitFor(
                         [&] {
                             std::lock_guard<std::mutex> lock(scene.mutex);
                             return scene.optionsTyped == "x";
                         },
                         5);
                     std::lock_guard<std::mutex> lock(scene.mutex);
                     if (scene.optionsTyped != "x")
                         fail("a key typed in the save dialog's own window did not reach its field (it holds "
                              "\"" +
                              scene.optionsTyped + "\")");
                 }
                 PostMessageA(scene.dialog.load(), kHideOptions, 0, 0);
             }},
        };
        for (const auto& step : steps) {
            if (step.needsManager && !managed)
                continue;
            step.act();
            if (!display::waitFor([&] { return display::hasKeyboard(saveX) && saveInFront(); }, 10)) {
                fail(std::string("after ") + step.what + " the keyboard is in " +
                     display::shell("xdotool getwindowfocus getwindowname") +
                     (saveInFront() ? "" : " and the save dialog is behind the transfer window"));
                continue;
            }
            // End first: the field selects its text as it takes the keyboard back after a box.
            display::key("End space");
            ++spaces;
            display::waitFor(
                [&] {
                    std::lock_guard<std::mutex> lock(scene.mutex);
                    return scene.typed.size() == static_cast<size_t>(spaces);
                },
                5);
            {
                std::lock_guard<std::mutex> lock(scene.mutex);
                if (scene.typed.size() != static_cast<size_t>(spaces))
                    fail(std::string("after ") + step.what +
                         " the Space did not reach the save dialog's field");
            }
            if (scene.cancelled)
                fail(std::string("after ") + step.what + " a Space pressed the transfer window's Cancel");
        }
        PostMessageA(scene.dialog.load(), kEnd, 0, 0);
    });

    sdui::DialogTemplate t;
    t.caption = "Save";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;
    t.cx = 200;
    t.cy = 100;
    t.fontName = "MS UI Gothic";
    t.pointSize = 9;
    sdui::DialogItemTemplate field;
    field.id = 100;
    field.className = "EDIT";
    field.style = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
    field.x = 10;
    field.y = 10;
    field.cx = 150;
    field.cy = 14;
    t.items.push_back(field);
    DialogBoxIndirectParamA(nullptr, &t, scene.main, saveProc, 0);
    person.join();
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
    EXPECT_FALSE(scene.cancelled) << "a key meant for the save dialog pressed the transfer window's Cancel";
    std::lock_guard<std::mutex> lock(scene.mutex);
    EXPECT_EQ(scene.typed, std::string(static_cast<size_t>(spaces), ' '))
        << "the Spaces typed in the save dialog did not all reach its field";
    DestroyWindow(scene.transfer);
    gScene = nullptr;
}

TEST_F(DisplayProgressTest, TheModalDialogInFrontKeepsTheKeyboardWithoutAWindowManager) {
    keyboardStaysWithTheModalDialog(dir_, display::Manager::Bare,
                                    [this](auto... a) { return colourWindow(a..., RGB(0, 0, 200)); });
}

TEST_F(DisplayProgressTest, TheModalDialogInFrontKeepsTheKeyboardUnderOpenbox) {
    keyboardStaysWithTheModalDialog(dir_, display::Manager::Openbox,
                                    [this](auto... a) { return colourWindow(a..., RGB(0, 0, 200)); });
}

TEST_F(DisplayProgressTest, TheModalDialogInFrontKeepsTheKeyboardUnderFluxbox) {
    keyboardStaysWithTheModalDialog(dir_, display::Manager::Fluxbox,
                                    [this](auto... a) { return colourWindow(a..., RGB(0, 0, 200)); });
}

} // namespace
