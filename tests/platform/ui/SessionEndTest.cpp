// The end of a session from outside: a signal becomes the close request of the window named, taken
// in that window's own message loop; a signal the program was started to ignore stays ignored.
// One test, in order: the first request taken is the one that counts for the rest of the process.

#include "platform/ui/SessionEnd.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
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

} // namespace
