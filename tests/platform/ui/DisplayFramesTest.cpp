// Windows of this process on a real display (an Xvfb of the test's own) as the display and a
// desktop take them: the errors the display answers about windows that went, and what a dialog
// says of its frame.

#include <gtest/gtest.h>

#include "platform/ui/Presenter.h"
#include "platform/ui/PresenterSdl.h"
#include "platform/ui/ui.h"
#include "tests/platform/ui/DisplayHarness.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>

// SDL's display libraries (D-Bus, Xlib) keep some memory to the end of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n";
}

bool nameAWindowGone(bool toldGone, bool watcher, unsigned long* passedOver, unsigned long* reported);

namespace {

class DisplayFramesTest : public display::ProcessWindowsTest {
protected:
    DisplayFramesTest()
        : ProcessWindowsTest((std::filesystem::temp_directory_path() / "sd-display-frames-XXXXXX").string()) {
    }
};

void pump(int ms) {
    display::pump(ms, [](MSG&) { return false; });
}

// The display's errors the presenter's library counted: passed over and reported.
struct Counts {
    unsigned long passedOver = 0;
    unsigned long reported = 0;
};
Counts presenterCounts() {
    Counts c;
    void* library = dlopen("libplatform_sdl.so", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(library, nullptr) << "the presenter's library is loaded";
    if (library == nullptr)
        return c;
    auto counts = reinterpret_cast<decltype(&sdPresenterXErrors)>(dlsym(library, "sdPresenterXErrors"));
    EXPECT_NE(counts, nullptr);
    if (counts != nullptr)
        counts(&c.passedOver, &c.reported);
    dlclose(library);
    return c;
}

TEST_F(DisplayFramesTest, ErrorsAboutWindowsThatWentArePassedOverAndOthersReported) {
    const struct {
        const char* why;
        bool toldGone;
        bool watcher;
        unsigned long passedOver;
        unsigned long reported;
    } cases[] = {
        {"a window this program destroyed, named on its own connection", true, false, 1, 0},
        {"a window it was not told went, on its own connection", false, false, 0, 1},
        {"any window that went, named on a connection that watches others", false, true, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        unsigned long passedOver = 0, reported = 0;
        ASSERT_TRUE(nameAWindowGone(c.toldGone, c.watcher, &passedOver, &reported));
        EXPECT_EQ(passedOver, c.passedOver);
        EXPECT_EQ(reported, c.reported);
    }
}

// Dialogs made, shown and destroyed at once, again and again, over a window they disable: the
// display is asked about windows as they go, and never reports an error.
TEST_F(DisplayFramesTest, WindowsMadeAndDestroyedAtOnceBringNoErrorReport) {
    HWND main = keep(CreateWindowExA(0, "#32770", "Frames main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                     400, 300, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(display::pumpUntil([] { return !display::xWindow("Frames main").empty(); }, 10,
                                   [](MSG&) { return false; }));
    const Counts before = presenterCounts();
    for (int round = 0; round < 12; ++round) {
        HWND box = CreateWindowExA(0, "#32770", ("Frames box " + std::to_string(round)).c_str(),
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100, 100, 300, 150, main,
                                   nullptr, nullptr, nullptr);
        HWND edit = CreateWindowExA(0, "Edit", "x", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 100, 22, box,
                                    nullptr, nullptr, nullptr);
        EnableWindow(main, FALSE);
        SetFocus(edit);
        UpdateWindow(box); // on the display at once
        pump(round % 3 * 15);
        EnableWindow(main, TRUE);
        DestroyWindow(box);
        pump(round % 2 * 20);
    }
    pump(300);
    const Counts after = presenterCounts();
    EXPECT_EQ(after.reported, before.reported);
}

// A dialog keeps the size its program gives it: its frame says the person can neither resize it
// nor maximise it, in its size hints and in its Motif hints, which some desktops read for the
// buttons of the frame; and a desktop (openbox) offers no maximising for it.
TEST_F(DisplayFramesTest, AFixedSizeDialogOffersNoMaximise) {
    display::WindowManager desktop;
    ASSERT_TRUE(desktop.start(dir_)) << desktop.failure();
    keep(CreateWindowExA(0, "#32770", "Frames fixed",
                         WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE, 120, 120, 320, 160,
                         nullptr, nullptr, nullptr, nullptr));
    std::string id;
    ASSERT_TRUE(display::pumpUntil(
        [&] {
            id = display::xWindow("Frames fixed");
            return !id.empty() &&
                   display::shell("xprop -id " + id + " _NET_WM_ALLOWED_ACTIONS").find("CLOSE") !=
                       std::string::npos;
        },
        10, [](MSG&) { return false; }));
    const display::Geometry g = display::geometry(id);
    const std::string hints = display::shell("xprop -id " + id + " WM_NORMAL_HINTS");
    const std::string size = std::to_string(g.width) + " by " + std::to_string(g.height);
    EXPECT_NE(hints.find("minimum size: " + size), std::string::npos) << hints;
    EXPECT_NE(hints.find("maximum size: " + size), std::string::npos) << hints;

    // _MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = flags, functions, decorations, input mode, status
    const std::string motif = display::shell("xprop -id " + id + " _MOTIF_WM_HINTS");
    unsigned long flags = 0, functions = 0, decorations = 0;
    ASSERT_EQ(std::sscanf(motif.c_str(), "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = %lx, %lx, %lx", &flags,
                          &functions, &decorations),
              3)
        << motif;
    constexpr unsigned long kAll = 1, kResize = 2, kMove = 4, kMaximize = 16, kClose = 32;
    EXPECT_NE(flags & 1, 0u) << "the functions are given";
    EXPECT_EQ(functions & (kAll | kResize | kMaximize), 0u) << motif;
    EXPECT_EQ(functions & (kMove | kClose), kMove | kClose) << motif;
    EXPECT_EQ(decorations & (kAll | 64), 0u) << "no maximise button: " << motif;

    const std::string actions = display::shell("xprop -id " + id + " _NET_WM_ALLOWED_ACTIONS");
    EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;
    EXPECT_NE(actions.find("_NET_WM_ACTION_MOVE"), std::string::npos) << actions;
}

} // namespace
