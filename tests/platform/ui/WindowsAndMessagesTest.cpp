#include "platform/ui/Presenter.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"
#include "platform/base/LastError.h"
#include "platform/base/SystemInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each test window records what it received; the tests drive them through the public calls.
struct Log {
    std::vector<std::string> events;
};

Log* gLog = nullptr;
UINT gPing = 0;
UINT gPong = 0;
HWND gPeer = nullptr;

LRESULT peerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == gPing) {
        gLog->events.push_back("B got ping");
        // B answers A synchronously, before its own handler returns.
        SendMessageA(reinterpret_cast<HWND>(wParam), gPong, 7, 0);
        gLog->events.push_back("B returns");
        return 99;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT creatorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        gLog->events.push_back("A create begins");
        LRESULT r = SendMessageA(gPeer, gPing, reinterpret_cast<WPARAM>(hwnd), 0);
        gLog->events.push_back("A got result " + std::to_string(r));
        return 0;
    }
    if (msg == gPong) {
        gLog->events.push_back("A got pong " + std::to_string(wParam));
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void registerClass(const char* name, WNDPROC proc) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClassA(&wc); // a second registration by another test is refused and harmless
}

TEST(WindowsAndMessagesTest, NestedSendFromCreateSeesTheAnswerBeforeCreationEnds) {
    Log log;
    gLog = &log;
    gPing = RegisterWindowMessageA("TEST_PING_REQUEST");
    gPong = RegisterWindowMessageA("TEST_PONG_RESPONSE");
    registerClass("TestPeer", peerProc);
    registerClass("TestCreator", creatorProc);
    gPeer = CreateWindowExA(0, "TestPeer", "B", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(gPeer, nullptr);
    HWND a =
        CreateWindowExA(0, "TestCreator", "A", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    log.events.push_back("A created");
    const std::vector<std::string> expected = {"A create begins", "B got ping",      "A got pong 7",
                                               "B returns",       "A got result 99", "A created"};
    EXPECT_EQ(log.events, expected);
    DestroyWindow(a);
    DestroyWindow(gPeer);
}

TEST(WindowsAndMessagesTest, RegisteredMessagesAreOnePerNameCaseInsensitive) {
    UINT a = RegisterWindowMessageA("KQ_SOME_NAME");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA("kq_some_name"), a);
    EXPECT_NE(RegisterWindowMessageA("KQ_OTHER_NAME"), a);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
}

TEST(WindowsAndMessagesTest, PeekWithWindowAndRangeRemovesExactlyTheMatchingMessages) {
    registerClass("TestPlain", DefWindowProcA);
    HWND a = CreateWindowExA(0, "TestPlain", "a", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND b = CreateWindowExA(0, "TestPlain", "b", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(a && b);
    PostMessageA(a, WM_LBUTTONDOWN, 1, 0);     // mouse, on a: removed
    PostMessageA(a, WM_USER + 1, 2, 0);        // not mouse: stays
    PostMessageA(b, WM_LBUTTONUP, 3, 0);       // mouse, on b: stays
    PostMessageA(a, WM_MOUSEMOVE, 4, 0);       // mouse, on a: removed
    PostMessageA(nullptr, WM_LBUTTONUP, 5, 0); // mouse, thread message: stays

    MSG msg;
    std::vector<WPARAM> removed;
    while (PeekMessageA(&msg, a, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE))
        removed.push_back(msg.wParam);
    EXPECT_EQ(removed, (std::vector<WPARAM>{1, 4}));

    // PM_NOREMOVE leaves the message in place; the rest come out in posting order.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    std::vector<WPARAM> rest;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        rest.push_back(msg.wParam);
    EXPECT_EQ(rest, (std::vector<WPARAM>{2, 3, 5}));

    // Messages of a destroyed window are gone with it; posting to it fails.
    PostMessageA(a, WM_USER, 0, 0);
    DestroyWindow(a);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessageA(a, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    DestroyWindow(b);
}

TEST(WindowsAndMessagesTest, QuitComesAfterQueuedMessagesAndTimersFire) {
    MSG msg;
    PostQuitMessage(3);
    PostMessageA(nullptr, WM_USER + 5, 0, 0);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 5);
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);

    registerClass("TestPlain", DefWindowProcA);
    HWND w = CreateWindowExA(0, "TestPlain", "t", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(SetTimer(w, 42, 10, nullptr), 42u);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.hwnd, w);
    EXPECT_EQ(msg.wParam, 42u);
    EXPECT_TRUE(KillTimer(w, 42));
    EXPECT_FALSE(KillTimer(w, 42));
    DestroyWindow(w);
}

TEST(WindowsAndMessagesTest, TreeStateAndGeometry) {
    registerClass("TestPlain", DefWindowProcA);
    HWND top = CreateWindowExA(0, "TestPlain", "Main Title", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 50, 300,
                               100, nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExA(0, "Static", "label", WS_CHILD | WS_VISIBLE, 5, 6, 40, 10, top,
                                 reinterpret_cast<HMENU>(77), nullptr, nullptr);
    ASSERT_TRUE(top && child);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_EQ(GetDlgItem(top, 77), child);
    EXPECT_TRUE(IsChild(top, child));
    EXPECT_EQ(FindWindowA(nullptr, "Main Title"), top);
    EXPECT_EQ(FindWindowA(nullptr, "label"), nullptr); // children are not top-level windows

    RECT client{};
    GetClientRect(top, &client);
    RECT adjusted = client;
    AdjustWindowRect(&adjusted, WS_POPUP | WS_CAPTION, FALSE);
    EXPECT_EQ(adjusted.right - adjusted.left, 300);
    EXPECT_EQ(adjusted.bottom - adjusted.top, 100);
    RECT childRect{};
    GetWindowRect(child, &childRect);
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    EXPECT_EQ(childRect.left, origin.x + 5);
    EXPECT_EQ(childRect.top, origin.y + 6);

    EXPECT_FALSE(EnableWindow(child, FALSE)); // was enabled
    EXPECT_FALSE(IsWindowEnabled(child));
    EXPECT_TRUE(EnableWindow(child, TRUE)); // was disabled
    EXPECT_TRUE(IsWindowVisible(child));
    ShowWindow(top, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(child)); // a hidden parent hides its children
    SetWindowTextA(child, "changed");
    char text[32];
    EXPECT_EQ(GetWindowTextA(child, text, 4), 3);
    EXPECT_STREQ(text, "cha");

    DestroyWindow(top);
    EXPECT_FALSE(IsWindow(child));
}

LRESULT doublingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER + 20) {
        // Runs on the window's own thread, whoever sent the message.
        return static_cast<LRESULT>(
            wParam * 2 + (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId() ? 1 : 0));
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST(WindowsAndMessagesTest, SendFromAnotherThreadRunsOnTheWindowsThread) {
    registerClass("TestDoubling", doublingProc);
    HWND w =
        CreateWindowExA(0, "TestDoubling", "d", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    std::atomic<LRESULT> answer{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = SendMessageA(w, WM_USER + 20, 21, 0);
        done = true;
    });
    MSG msg;
    while (!done) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    worker.join();
    EXPECT_EQ(answer.load(), 43); // 21 * 2, plus 1 for "handled on the window's thread"
    DestroyWindow(w);
}

void CALLBACK countTicks(HWND, UINT, UINT_PTR, DWORD);
int gTicks = 0;
void CALLBACK countTicks(HWND, UINT, UINT_PTR, DWORD) {
    ++gTicks;
}

TEST(WindowsAndMessagesTest, TimerProcedureRunsOnDispatch) {
    gTicks = 0;
    UINT_PTR id = SetTimer(nullptr, 0, 10, countTicks);
    ASSERT_NE(id, 0u);
    MSG msg;
    while (gTicks < 2 && GetMessageA(&msg, nullptr, 0, 0))
        DispatchMessageA(&msg);
    EXPECT_EQ(gTicks, 2);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

// A timer whose work takes longer than its period is due whenever the loop looks; the person's
// input (taken where the loop goes idle) still comes before it, in GetMessage's loop and in a
// loop that polls with PeekMessage, as input comes before timers on the desktop.
int gIdleRuns = 0;
void countIdleRun() {
    ++gIdleRuns;
}
void CALLBACK slowTick(HWND, UINT, UINT_PTR, DWORD) {
    if (++gTicks == 1)
        gIdleRuns = 0; // counted from the first tick on: the timer is due ever after
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

TEST(WindowsAndMessagesTest, InputIsTakenBetweenTheTicksOfATimerSlowerThanItsPeriod) {
    for (const bool polling : {false, true}) {
        SCOPED_TRACE(polling ? "PeekMessage" : "GetMessage");
        gTicks = 0;
        gIdleRuns = 0;
        sdui::setIdleHook(&countIdleRun);
        const UINT_PTR id = SetTimer(nullptr, 0, 5, slowTick);
        ASSERT_NE(id, 0u);
        MSG msg;
        while (gTicks < 10) {
            if (polling ? PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE
                        : GetMessageA(&msg, nullptr, 0, 0) > 0)
                DispatchMessageA(&msg);
        }
        KillTimer(nullptr, id);
        sdui::setIdleHook(nullptr);
        sdui::Presenter::handIn();
        EXPECT_GE(gIdleRuns, 9) << "the input was looked for " << gIdleRuns
                                << " times in 9 gaps between ticks";
    }
}

} // namespace
