// The end of a session from outside: a signal becomes the close request of the window named, taken
// in that window's own message loop; a signal the program was started to ignore stays ignored.
// The first test runs in order: the first request taken is the one that counts for the rest of the
// process; the second runs in a process of its own.

#include "platform/ui/SessionEnd.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

int closes = 0;

LRESULT closeCounter(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE) {
        ++closes;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

/// Takes the thread's messages for `ms`, or until `closesAwaited` closes came.
void pump(int ms, int closesAwaited = 1 << 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    MSG msg;
    while (closes < closesAwaited && std::chrono::steady_clock::now() < until) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(SessionEndTest, ASignalClosesTheWindowNamedAndOneIgnoredAtTheStartStaysIgnored) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = closeCounter;
    wc.lpszClassName = "SessionEndTestWindow";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "SessionEndTestWindow", "main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    // Started under nohup: SIGHUP is ignored before the program takes the signals.
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &before);
    sdui::SessionEnd::handleSignals();
    sdui::SessionEnd::setWindow(window);

    raise(SIGHUP);
    pump(300);
    EXPECT_EQ(closes, 0) << "a signal ignored at the start ended the session";
    EXPECT_EQ(sdui::SessionEnd::cause(), 0);
    EXPECT_EQ(sdui::SessionEnd::exitStatus(0), 0);

    // A logout's SIGTERM, then a second signal: one close, counted for the first.
    raise(SIGTERM);
    pump(5000, 1);
    raise(SIGINT);
    pump(300);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(sdui::SessionEnd::cause(), SIGTERM);
    EXPECT_EQ(sdui::SessionEnd::exitStatus(0), 128 + SIGTERM);

    // Once the program's end is under way the signals do what they did before.
    sdui::SessionEnd::stopHandlingSignals();
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);

    sdui::SessionEnd::setWindow(nullptr);
    sigaction(SIGHUP, &before, nullptr);
    DestroyWindow(window);
}

// A logout while the program starts: the signal comes before the main window exists, and is kept
// for it; the window is closed as soon as it is named. The test runs in a process of its own
// (the first request taken is the one that counts for the rest of a process), which an alarm
// ends should the close never come.
TEST(SessionEndTest, ASignalBeforeTheWindowExistsClosesItOnceItIsNamed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(20);
            // As a session starts the program, whatever the test program was started with.
            signal(SIGTERM, SIG_DFL);
            sdui::SessionEnd::handleSignals();
            raise(SIGTERM);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (sdui::SessionEnd::cause() == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            WNDCLASSA wc{};
            wc.lpfnWndProc = closeCounter;
            wc.lpszClassName = "SessionEndTestLateWindow";
            RegisterClassA(&wc);
            HWND window = CreateWindowExA(0, "SessionEndTestLateWindow", "main", WS_OVERLAPPEDWINDOW, 0, 0,
                                          100, 100, nullptr, nullptr, nullptr, nullptr);
            sdui::SessionEnd::setWindow(window);
            pump(5000, 1);
            std::fprintf(stderr, "cause %d, closes %d\n", sdui::SessionEnd::cause(), closes);
            // The reader may post the close too if the window came while it took the signal: a
            // second close changes nothing.
            std::_Exit(sdui::SessionEnd::cause() == SIGTERM && closes >= 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
