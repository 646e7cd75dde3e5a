#include "platform/ui/Presenter.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/ui.h"
#include "platform/base/LastError.h"
#include "platform/base/SystemInfo.h"
#include "platform/sync/sync.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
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

namespace {

void drainQueue() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

} // namespace

TEST(WindowsAndMessagesTest, MsgWaitEndsOnAnObjectAMessageADueTimerOrTheTime) {
    drainQueue();
    HANDLE events[2] = {CreateEventA(nullptr, TRUE, FALSE, nullptr),
                        CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    registerClass("TestPlain", DefWindowProcA);
    HWND w = CreateWindowExA(0, "TestPlain", "t", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    struct Row {
        const char* why;
        std::function<void()> before;
        DWORD wakeMask;
        DWORD expected;
    } rows[] = {
        {"nothing happens", [] {}, QS_ALLINPUT, WAIT_TIMEOUT},
        {"the second object is signalled", [&] { SetEvent(events[1]); }, QS_ALLINPUT, WAIT_OBJECT_0 + 1},
        {"a message is posted", [&] { PostMessageA(w, WM_USER + 1, 0, 0); }, QS_ALLINPUT, WAIT_OBJECT_0 + 2},
        {"a thread message is posted", [] { PostMessageA(nullptr, WM_USER + 2, 0, 0); }, QS_ALLINPUT,
         WAIT_OBJECT_0 + 2},
        {"the quit request", [] { PostQuitMessage(4); }, QS_ALLINPUT, WAIT_OBJECT_0 + 2},
        {"a timer falls due", [&] { SetTimer(w, 7, 30, nullptr); }, QS_ALLINPUT, WAIT_OBJECT_0 + 2},
        {"a message without a wake mask", [&] { PostMessageA(w, WM_USER + 3, 0, 0); }, 0, WAIT_TIMEOUT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        drainQueue();
        ResetEvent(events[0]);
        ResetEvent(events[1]);
        row.before();
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 400, row.wakeMask), row.expected);
        const auto took = std::chrono::steady_clock::now() - t0;
        if (row.expected == WAIT_TIMEOUT) {
            EXPECT_GE(took, std::chrono::milliseconds(400));
        }
        KillTimer(w, 7);
    }
    // The message that ended the wait is still there to be taken.
    drainQueue();
    PostMessageA(w, WM_USER + 9, 0, 0);
    ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 400, QS_ALLINPUT), WAIT_OBJECT_0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 9));

    HANDLE bad = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FFFFF0));
    SetLastError(0);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &bad, FALSE, 10, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    DestroyWindow(w);
    CloseHandle(events[0]);
    CloseHandle(events[1]);
    drainQueue();
}

TEST(WindowsAndMessagesTest, ATimedMsgWaitLooksAtTheWindowsOnceWhenNothingComes) {
    // Each wait, of an odd length that ends in the middle of a millisecond, sleeps to its end: the
    // windows are looked at (the idle hook) as it starts, not again and again in its last moments.
    drainQueue();
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    gIdleRuns = 0;
    sdui::setIdleHook(&countIdleRun);
    constexpr int kWaits = 20;
    for (int i = 0; i < kWaits; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(137 * (i % 7))); // an odd start
        EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 7, QS_ALLINPUT),
                  static_cast<DWORD>(WAIT_TIMEOUT));
    }
    sdui::setIdleHook(nullptr);
    sdui::Presenter::handIn();
    EXPECT_LE(gIdleRuns, 2 * kWaits) << "the waits looked " << gIdleRuns << " times";
    CloseHandle(event);
}

TEST(WindowsAndMessagesTest, MsgWaitWakesForAnotherThreadAndCostsAlmostNoProcessorTime) {
    constexpr DWORD kWaitBoundMs = 20000;
    drainQueue();
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const DWORD self = GetCurrentThreadId();
    struct Row {
        const char* why;
        std::function<void()> other; ///< run by another thread after a while
        DWORD expected;
    } rows[] = {
        {"the other thread sets the event", [&] { SetEvent(event); }, WAIT_OBJECT_0},
        {"the other thread posts a message", [&] { PostThreadMessageA(self, WM_USER + 4, 0, 0); },
         WAIT_OBJECT_0 + 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        drainQueue();
        ResetEvent(event);
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            row.other();
        });
        const double cpu0 = threadCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        // A wait that misses the wake-up ends at its bound and fails there, not at the test
        // program's timeout: the other thread acts after 1.5 s, a busy machine delays it a little.
        EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, kWaitBoundMs, QS_ALLINPUT), row.expected);
        const double wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const double cpuMs = threadCpuMs() - cpu0;
        other.join();
        EXPECT_GE(wallMs, 1400.0);
        // Waiting is sleeping: well under 1 % of a core, however long the other thread takes.
        EXPECT_LT(cpuMs, wallMs / 100.0) << "the wait used " << cpuMs << " ms of " << wallMs << " ms";
    }
    CloseHandle(event);
    drainQueue();
}

// A program may make a loop of owners: the owner of a top-level window is set unchecked
// (GWLP_HWNDPARENT; SetParent to another window). Every walk up the owners ends all the same.
// Each row runs in a child process that an alarm ends, so that a walk going round the loop for
// ever fails its row instead of hanging the test.
TEST(WindowsAndMessagesTest, ALoopOfOwnersEndsEveryWalkUpIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The owner of the row's windows, and two windows in front of it, each the other's owner.
    struct Loop {
        HWND owner, first, second;
    };
    const struct Row {
        const char* why;
        std::function<bool(const Loop&)> walk; // true when the walk ended as it should
    } rows[] = {
        {"the root owner is a window of the loop",
         [](const Loop& loop) {
             const HWND root = GetAncestor(loop.first, GA_ROOTOWNER);
             return root == loop.first || root == loop.second;
         }},
        {"the popup active last, remembered by the window at the top of the owners",
         [](const Loop& loop) {
             SetActiveWindow(loop.second);
             return GetLastActivePopup(loop.first) != nullptr;
         }},
        {"Save As looks for the window its owner works in: it opens over the owner",
         [](const Loop& loop) {
             RECT placed{};
             sdui::FileDialogAnswer answer;
             answer.path = (std::filesystem::temp_directory_path() / "sd_owner_loop.tif").string();
             answer.whenFilled = [&placed](HWND dialog) { return GetWindowRect(dialog, &placed) != FALSE; };
             sdui::ScriptedUser::answerNextFileDialog(std::move(answer));
             char name[260] = {};
             OPENFILENAMEA ofn{};
             ofn.lStructSize = sizeof ofn;
             ofn.hwndOwner = loop.owner;
             ofn.lpstrFile = name;
             ofn.nMaxFile = sizeof name;
             if (!GetSaveFileNameA(&ofn))
                 return false;
             RECT owner{};
             GetWindowRect(loop.owner, &owner);
             const POINT centre{(placed.left + placed.right) / 2, (placed.top + placed.bottom) / 2};
             return centre.x >= owner.left && centre.x < owner.right && centre.y >= owner.top &&
                    centre.y < owner.bottom;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EXIT(
            {
                alarm(20);
                sdui::ScriptedUser::reset();
                Loop loop{};
                loop.owner = CreateWindowExA(0, "Static", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                             500, 400, nullptr, nullptr, nullptr, nullptr);
                loop.first = CreateWindowExA(0, "Static", "First", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 0,
                                             200, 100, nullptr, nullptr, nullptr, nullptr);
                loop.second = CreateWindowExA(0, "Static", "Second", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600,
                                              200, 200, 100, nullptr, nullptr, nullptr, nullptr);
                SetWindowLongPtrA(loop.first, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(loop.second));
                SetWindowLongPtrA(loop.second, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(loop.first));
                std::_Exit(row.walk(loop) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// top ▸ a ▸ b ▸ c, child windows all, and another top-level window.
struct ReparentTree {
    HWND top, a, b, c, other;
};

struct ReparentRow {
    const char* why;
    HWND ReparentTree::*moved;
    HWND ReparentTree::*newParent;
    HWND ReparentTree::*answer; // the old parent, or null for a refused call
    // The parents of a, b and c afterwards, and the top level of c.
    HWND ReparentTree::*parentA;
    HWND ReparentTree::*parentB;
    HWND ReparentTree::*parentC;
    HWND ReparentTree::*rootC;
};

/// Makes the tree, calls the row's SetParent and looks at the tree; returns what went wrong.
std::string reparentAndLook(const ReparentRow& row) {
    auto make = [](const char* name, DWORD style, HWND parent) {
        return CreateWindowExA(0, "Static", name, style | WS_VISIBLE, 0, 0, 100, 100, parent, nullptr,
                               nullptr, nullptr);
    };
    ReparentTree tree{};
    tree.top = make("Top", WS_OVERLAPPEDWINDOW, nullptr);
    tree.a = make("A", WS_CHILD, tree.top);
    tree.b = make("B", WS_CHILD, tree.a);
    tree.c = make("C", WS_CHILD, tree.b);
    tree.other = make("Other", WS_OVERLAPPEDWINDOW, nullptr);
    SetLastError(0);
    const HWND answer = SetParent(tree.*row.moved, tree.*row.newParent);
    const DWORD error = GetLastError();
    std::string wrong;
    auto expect = [&wrong](bool holds, const char* what) {
        if (!holds)
            wrong += std::string(" ") + what + ";";
    };
    const HWND expected = row.answer != nullptr ? tree.*row.answer : nullptr;
    expect(answer == expected, "SetParent answered another window");
    if (expected == nullptr)
        expect(error == ERROR_INVALID_PARAMETER, "no ERROR_INVALID_PARAMETER");
    expect(GetWindow(tree.top, GW_OWNER) == nullptr, "the top-level window has an owner");
    expect(GetParent(tree.a) == tree.*row.parentA, "a has another parent");
    expect(GetParent(tree.b) == tree.*row.parentB, "b has another parent");
    expect(GetParent(tree.c) == tree.*row.parentC, "c has another parent");
    // Each of a, b and c is a child of its parent once, and of no other window.
    const std::pair<HWND, HWND> parentOf[] = {
        {tree.a, tree.*row.parentA}, {tree.b, tree.*row.parentB}, {tree.c, tree.*row.parentC}};
    for (HWND window : {tree.top, tree.a, tree.b, tree.c, tree.other}) {
        std::vector<HWND> children;
        for (HWND child = GetWindow(window, GW_CHILD); child != nullptr && children.size() < 8;
             child = GetWindow(child, GW_HWNDNEXT))
            children.push_back(child);
        for (const auto& [child, parent] : parentOf)
            expect(std::count(children.begin(), children.end(), child) == (window == parent ? 1 : 0),
                   "a window is in another window's children");
    }
    // The walks up the parents end, where they should.
    expect(GetAncestor(tree.c, GA_ROOT) == tree.*row.rootC, "c has another top level");
    expect(IsChild(tree.*row.rootC, tree.c) == TRUE, "c is not under its top level");
    expect(IsChild(tree.c, tree.a) == FALSE, "a is under c");
    expect(IsWindowVisible(tree.c) == TRUE, "c is not visible");
    return wrong;
}

// A window cannot be put under itself: SetParent refuses the window itself and every window under
// it as the new parent (null, ERROR_INVALID_PARAMETER, nothing changed), where a loop of parents
// would send every walk up the parents (the top level, visibility, IsChild) round it for ever,
// holding the window system's lock. Each row runs in a child process that an alarm ends, so that a
// walk that goes round fails its row instead of hanging the test; the child says what went wrong.
TEST(WindowsAndMessagesTest, SetParentRefusesTheWindowItselfAndEveryWindowUnderIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using T = ReparentTree;
    const ReparentRow rows[] = {
        {"the window itself", &T::a, &T::a, nullptr, &T::top, &T::a, &T::b, &T::top},
        {"its child", &T::a, &T::b, nullptr, &T::top, &T::a, &T::b, &T::top},
        {"its grandchild", &T::a, &T::c, nullptr, &T::top, &T::a, &T::b, &T::top},
        {"a top-level window itself, as its owner", &T::top, &T::top, nullptr, &T::top, &T::a, &T::b,
         &T::top},
        {"a top-level window's own grandchild, as its owner", &T::top, &T::b, nullptr, &T::top, &T::a, &T::b,
         &T::top},
        {"a window moved to another top-level window, its child with it", &T::b, &T::other, &T::a, &T::top,
         &T::other, &T::b, &T::other},
        {"a grandchild moved up under its top-level window", &T::c, &T::top, &T::b, &T::top, &T::a, &T::top,
         &T::top},
    };
    for (const ReparentRow& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EXIT(
            {
                alarm(20);
                const std::string wrong = reparentAndLook(row);
                if (!wrong.empty())
                    std::fprintf(stderr, "wrong:%s\n", wrong.c_str());
                std::_Exit(wrong.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}
