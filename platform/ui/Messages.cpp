// Message queues: sending, posting, retrieving, timers, hooks and registered messages.

#include "platform/ui/Presenter.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/base/SystemInfo.h"
#include "platform/sync/SyncObjects.h"
#include "platform/sync/Waitable.h"
#include "platform/sync/sync.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

using sdui::ThreadQueue;
using sdui::Window;
using sdui::WindowSystem;
using sdui::ws;

namespace {

thread_local int tSendDepth = 0;
// Keys down, as the key messages this thread has taken left them.
thread_local bool tKeyDown[256] = {};
// Whether the last key press or mouse button this thread took was the keyboard's.
thread_local bool tLastInputKeyboard = false;

void noteKey(const MSG& m) {
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
        tKeyDown[m.wParam & 0xFF] = true;
        tLastInputKeyboard = true;
    }
    if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP)
        tKeyDown[m.wParam & 0xFF] = false;
    if (m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || m.message == WM_MBUTTONDOWN ||
        m.message == WM_LBUTTONDBLCLK || m.message == WM_RBUTTONDBLCLK || m.message == WM_MBUTTONDBLCLK ||
        m.message == WM_NCLBUTTONDOWN)
        tLastInputKeyboard = false;
}

bool matches(const MSG& m, HWND hwnd, UINT first, UINT last) {
    if (hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        if (m.hwnd != nullptr)
            return false;
    } else if (hwnd != nullptr && m.hwnd != hwnd) {
        return false;
    }
    if (first == 0 && last == 0)
        return true;
    return m.message >= first && m.message <= last;
}

LRESULT callProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        std::shared_ptr<Window> w = ws().find(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        proc = w->proc;
    }
    ++tSendDepth;
    LRESULT r = proc ? proc(hwnd, msg, wParam, lParam) : 0;
    --tSendDepth;
    return r;
}

// Handles the messages other threads sent to this thread's windows.
void handleIncoming(const std::shared_ptr<ThreadQueue>& q) {
    while (true) {
        std::shared_ptr<sdui::CrossThreadSend> send;
        {
            std::lock_guard<std::mutex> lock(q->mutex);
            if (q->incoming.empty())
                return;
            send = q->incoming.front();
            q->incoming.pop_front();
        }
        ++q->taken;
        LRESULT r = callProc(send->msg.hwnd, send->msg.message, send->msg.wParam, send->msg.lParam);
        std::shared_ptr<ThreadQueue> sender = ws().queueOf(static_cast<DWORD>(send->msg.time));
        {
            std::lock_guard<std::mutex> lock(q->mutex);
            send->result = r;
            send->done = true;
        }
        if (sender)
            sender->wake.notify_all();
    }
}

ULONGLONG now() {
    return GetTickCount64();
}

bool messageQueued(ThreadQueue& q) {
    return !q.posted.empty() || !q.incoming.empty() || q.quitPosted;
}

/// Wakes the threads waiting for a message of the queue: those in a message loop and those in
/// MsgWaitForMultipleObjects, whose wait is the one of the kernel objects.
void wakeQueue(ThreadQueue& q) {
    q.wake.notify_all();
    if (q.objectWaiters.load() > 0) {
        // Taking the lock orders this wake after a waiter's look at the queue: it cannot be lost
        // between the look and the sleep.
        { std::lock_guard<std::mutex> guard(SyncState::lock()); }
        SyncState::notify();
    }
}

/// The calling thread's message queue as an object a wait can name: signalled while a message
/// (posted, sent from another thread, or the quit request) waits in it.
class QueueWaitable : public Waitable {
public:
    explicit QueueWaitable(std::shared_ptr<ThreadQueue> q) : Waitable(Kind::Other), q_(std::move(q)) {}
    bool signaled(DWORD) override {
        std::lock_guard<std::mutex> lock(q_->mutex);
        return messageQueued(*q_);
    }

private:
    std::shared_ptr<ThreadQueue> q_;
};

bool postTo(const std::shared_ptr<ThreadQueue>& q, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        q->posted.push_back(m);
    }
    wakeQueue(*q);
    return true;
}

} // namespace

namespace sdui {

uint64_t messagesTaken() {
    return ws().currentQueue()->taken;
}

bool lastInputWasKeyboard() {
    return tLastInputKeyboard;
}

void noteKeyKept(UINT virtualKey, bool down) {
    MSG m{};
    m.message = down ? WM_KEYDOWN : WM_KEYUP;
    m.wParam = virtualKey;
    noteKey(m);
}

void forgetLastInput() {
    tLastInputKeyboard = false;
}

bool peekNext(MSG& msg, HWND hwnd, UINT first, UINT last, UINT flags, bool timers) {
    std::shared_ptr<ThreadQueue> q = ws().currentQueue();
    handleIncoming(q);
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            if (!matches(*it, hwnd, first, last))
                continue;
            msg = *it;
            if (flags & PM_REMOVE) {
                q->posted.erase(it);
                if (msg.message != WM_NULL || msg.hwnd != nullptr) // a thread's wake-up asks for nothing
                    ++q->taken;
                noteKey(msg);
            }
            q->lastMessageTime = msg.time;
            return true;
        }
        if (q->quitPosted && hwnd == nullptr &&
            ((first == 0 && last == 0) || (WM_QUIT >= first && WM_QUIT <= last))) {
            msg = MSG{};
            msg.message = WM_QUIT;
            msg.wParam = static_cast<WPARAM>(q->quitCode);
            msg.time = GetTickCount();
            if (flags & PM_REMOVE)
                q->quitPosted = false;
            return true;
        }
    }
    if (!timers)
        return false;
    ULONGLONG t = now();
    for (Timer& timer : q->timers) {
        if (timer.dueMs > t)
            continue;
        MSG m{};
        m.hwnd = timer.hwnd;
        m.message = WM_TIMER;
        m.wParam = timer.id;
        m.lParam = reinterpret_cast<LPARAM>(timer.proc);
        m.time = GetTickCount();
        if (!matches(m, hwnd, first, last))
            continue;
        if (flags & PM_REMOVE) {
            timer.dueMs = t + timer.elapseMs;
            ++q->taken;
        }
        msg = m;
        return true;
    }
    return false;
}

bool waitNext(MSG& msg) {
    std::shared_ptr<ThreadQueue> q = ws().currentQueue();
    ULONGLONG idleSince = now();
    while (true) {
        // The person's input and the pictures (the idle hook) come before a due timer, as on the
        // desktop: a timer whose work takes longer than its period would otherwise be due every
        // time the loop looked, and the keys and clicks would wait for ever.
        if (peekNext(msg, nullptr, 0, 0, PM_REMOVE, /*timers=*/false))
            return msg.message != WM_QUIT;
        runIdleHook();
        if (peekNext(msg, nullptr, 0, 0, PM_REMOVE))
            return msg.message != WM_QUIT;
        if (ScriptedUser::runIdleStep()) {
            // Give the loop a chance to see what the step changed (a dialog ended, a box answered).
            msg = MSG{};
            msg.message = WM_NULL;
            return true;
        }
        ULONGLONG t = now();
        ULONGLONG waitMs = idleWaitMs();
        for (const Timer& timer : q->timers) {
            waitMs = std::min<ULONGLONG>(waitMs, timer.dueMs > t ? timer.dueMs - t : 0);
        }
        {
            std::unique_lock<std::mutex> lock(q->mutex);
            q->wake.wait_for(lock, std::chrono::milliseconds(waitMs),
                             [&] { return !q->posted.empty() || !q->incoming.empty() || q->quitPosted; });
        }
        if (now() - idleSince >= static_cast<ULONGLONG>(ScriptedUser::stallTimeoutMs())) {
            ScriptedUser::reportStall();
            idleSince = now();
        }
    }
}

} // namespace sdui

extern "C" {

UINT RegisterWindowMessageA(LPCSTR name) {
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return ws().registerMessage(name);
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    DWORD owner = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        std::shared_ptr<Window> w = ws().find(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        owner = w->threadId;
    }
    if (owner == GetCurrentThreadId())
        return callProc(hwnd, msg, wParam, lParam);

    // Another thread's window: its thread runs the procedure; meanwhile this thread keeps
    // answering messages sent to it, so two threads sending to each other do not block.
    std::shared_ptr<ThreadQueue> target = ws().queueOf(owner);
    if (!target)
        return 0;
    std::shared_ptr<ThreadQueue> self = ws().currentQueue();
    auto send = std::make_shared<sdui::CrossThreadSend>();
    send->msg.hwnd = hwnd;
    send->msg.message = msg;
    send->msg.wParam = wParam;
    send->msg.lParam = lParam;
    send->msg.time = GetCurrentThreadId(); // the sender, to wake it when done
    {
        std::lock_guard<std::mutex> lock(target->mutex);
        target->incoming.push_back(send);
    }
    wakeQueue(*target);
    while (true) {
        {
            std::lock_guard<std::mutex> lock(target->mutex);
            if (send->done)
                return send->result;
        }
        handleIncoming(self);
        if (!IsWindow(hwnd))
            return 0;
        std::unique_lock<std::mutex> lock(self->mutex);
        self->wake.wait_for(lock, std::chrono::milliseconds(10));
    }
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == nullptr)
        return postTo(ws().currentQueue(), nullptr, msg, wParam, lParam) ? TRUE : FALSE;
    DWORD owner = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        std::shared_ptr<Window> w = ws().find(hwnd);
        if (!w || w->destroying) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        owner = w->threadId;
    }
    std::shared_ptr<ThreadQueue> q =
        owner == GetCurrentThreadId() ? ws().currentQueue() : ws().queueOf(owner);
    if (!q) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return postTo(q, hwnd, msg, wParam, lParam) ? TRUE : FALSE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> q =
        threadId == GetCurrentThreadId() ? ws().currentQueue() : ws().queueOf(threadId);
    if (!q) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return postTo(q, nullptr, msg, wParam, lParam) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) {
    std::shared_ptr<ThreadQueue> q = ws().currentQueue();
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        q->quitPosted = true;
        q->quitCode = exitCode;
    }
    wakeQueue(*q);
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT flags) {
    if (msg == nullptr)
        return FALSE;
    const bool all = hwnd == nullptr && first == 0 && last == 0;
    // A loop polling all its messages is where a person's input arrives while work runs; the
    // input comes before a due timer (see waitNext).
    if (sdui::peekNext(*msg, hwnd, first, last, flags, /*timers=*/!all))
        return TRUE;
    if (all) {
        sdui::runIdleHook();
        if (sdui::peekNext(*msg, hwnd, first, last, flags))
            return TRUE;
    }
    if (hwnd == nullptr && first == 0 && last == 0 && sdui::ScriptedUser::runIdleStep()) {
        return sdui::peekNext(*msg, hwnd, first, last, flags) ? TRUE : FALSE;
    }
    return FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last) {
    if (msg == nullptr)
        return -1;
    if (hwnd != nullptr && hwnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    if (hwnd == nullptr && first == 0 && last == 0)
        return sdui::waitNext(*msg) ? TRUE : FALSE;
    while (true) {
        if (sdui::peekNext(*msg, hwnd, first, last, PM_REMOVE))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        sdui::runIdleHook();
        if (sdui::ScriptedUser::runIdleStep())
            continue;
        std::shared_ptr<ThreadQueue> q = ws().currentQueue();
        std::unique_lock<std::mutex> lock(q->mutex);
        q->wake.wait_for(lock, std::chrono::milliseconds(20));
    }
}

BOOL WaitMessage() {
    sdui::runIdleHook();
    std::shared_ptr<ThreadQueue> q = ws().currentQueue();
    std::unique_lock<std::mutex> lock(q->mutex);
    q->wake.wait_for(lock, std::chrono::milliseconds(20),
                     [&] { return !q->posted.empty() || !q->incoming.empty() || q->quitPosted; });
    return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
    if (count >= MAXIMUM_WAIT_OBJECTS || (count != 0 && handles == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<Waitable>> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto object = std::dynamic_pointer_cast<Waitable>(KernelHandles::find(handles[i]));
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    std::shared_ptr<ThreadQueue> q = ws().currentQueue();
    const bool messages = wakeMask != 0;
    if (messages && (waitAll == FALSE || count == 0))
        objects.push_back(std::make_shared<QueueWaitable>(q));
    ++q->objectWaiters;
    struct Leave {
        ThreadQueue& q;
        ~Leave() { --q.objectWaiters; }
    } leave{*q};

    using Clock = std::chrono::steady_clock;
    const bool forever = milliseconds == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
    for (;;) {
        if (messages) {
            // The display's input becomes messages in the idle hook; a due timer is a message too.
            sdui::runIdleHook();
            ULONGLONG t = now();
            bool due = false;
            for (const sdui::Timer& timer : q->timers)
                due = due || timer.dueMs <= t;
            {
                std::lock_guard<std::mutex> lock(q->mutex);
                due = due || messageQueued(*q);
            }
            if (due)
                return WAIT_OBJECT_0 + count;
        }
        // Without a display to look at, the wait is one wait of the objects and the queue, to the
        // next timer; with one, it looks at the display as the program's own idle loop does: as
        // long as the display's input wakes the queue and nothing waits to be drawn, only when a
        // message, an object or the next thing to draw comes, else every display slice.
        ULONGLONG slice = forever ? ULONGLONG{INFINITE} : 0;
        if (!forever) {
            // Rounded up: a wait cut at the last whole millisecond would end before the deadline
            // and go round again at once, looking at the windows all through that millisecond.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            slice = left.count() > 0 ? static_cast<ULONGLONG>(left.count()) : 0;
        }
        const bool scripted = messages && sdui::ScriptedUser::stepWaiting();
        if (messages) {
            if (sdui::Presenter::wanted() || scripted)
                slice = std::min<ULONGLONG>(slice, sdui::idleWaitMs());
            const ULONGLONG t = now();
            for (const sdui::Timer& timer : q->timers)
                slice = std::min<ULONGLONG>(slice, timer.dueMs > t ? timer.dueMs - t : 0);
        }
        const DWORD wait = slice >= INFINITE ? INFINITE : static_cast<DWORD>(slice);
        const DWORD result = SyncState::wait(objects, waitAll != FALSE && count != 0, wait);
        for (const auto& object : objects) {
            if (object->kind() == KernelObject::Kind::Thread)
                std::static_pointer_cast<ThreadObject>(object)->reap();
        }
        if (result != WAIT_TIMEOUT)
            return result; // an object, or the queue (its index is count)
        if (!forever && Clock::now() >= deadline)
            return WAIT_TIMEOUT;
        if (scripted)
            return WAIT_OBJECT_0 + count; // the scripted person may act now, as input would wake it
    }
}

BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr || msg->message != WM_KEYDOWN)
        return FALSE;
    // Keys that produce a character on every keyboard; letters arrive as WM_CHAR directly.
    switch (msg->wParam) {
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_TAB:
    case VK_BACK:
    case VK_SPACE:
        PostMessageA(msg->hwnd, WM_CHAR, msg->wParam, msg->lParam);
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (msg == nullptr)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (msg->hwnd == nullptr)
        return 0;
    if (msg->message == WM_PAINT) {
        return sdui::paintInvalid(msg->hwnd);
    }
    return callProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

SHORT GetKeyState(int virtualKey) {
    return tKeyDown[virtualKey & 0xFF] ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int virtualKey) {
    return GetKeyState(virtualKey);
}

LONG GetMessageTime() {
    return static_cast<LONG>(ws().currentQueue()->lastMessageTime);
}

BOOL InSendMessage() {
    return tSendDepth > 0 ? TRUE : FALSE;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    if (hwnd != nullptr && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    elapseMs = std::max(elapseMs, USER_TIMER_MINIMUM);
    std::shared_ptr<ThreadQueue> q = ws().currentQueue();
    if (hwnd == nullptr) {
        static UINT_PTR nextThreadTimer = 0x7000;
        id = nextThreadTimer++;
    }
    for (sdui::Timer& t : q->timers) {
        if (t.hwnd == hwnd && t.id == id) {
            t.elapseMs = elapseMs;
            t.dueMs = now() + elapseMs;
            t.proc = proc;
            return hwnd == nullptr ? id : (id == 0 ? 1 : id);
        }
    }
    q->timers.push_back(sdui::Timer{hwnd, id, elapseMs, now() + elapseMs, proc});
    return hwnd == nullptr ? id : (id == 0 ? 1 : id);
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    std::shared_ptr<ThreadQueue> q = ws().currentQueue();
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const sdui::Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q->timers.end())
        return FALSE;
    q->timers.erase(it);
    return TRUE;
}

HHOOK SetWindowsHookExA(int kind, HOOKPROC proc, HINSTANCE, DWORD threadId) {
    if (proc == nullptr || (kind != WH_CBT && kind != WH_MSGFILTER) ||
        (threadId != 0 && threadId != GetCurrentThreadId())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    static std::atomic<uintptr_t> nextHook{0x20000};
    uintptr_t value = nextHook.fetch_add(1);
    std::shared_ptr<ThreadQueue> q = ws().currentQueue();
    q->hooks.insert(q->hooks.begin(), sdui::Hook{value, kind, proc});
    return reinterpret_cast<HHOOK>(value);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    std::shared_ptr<ThreadQueue> q = ws().currentQueue();
    auto it = std::find_if(q->hooks.begin(), q->hooks.end(), [&](const sdui::Hook& h) {
        return h.handle == reinterpret_cast<uintptr_t>(hook);
    });
    if (it == q->hooks.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    q->hooks.erase(it);
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK, int, WPARAM, LPARAM) {
    return 0;
}

BOOL CallMsgFilterA(LPMSG msg, int code) {
    if (msg == nullptr)
        return FALSE;
    std::vector<sdui::Hook> hooks = ws().currentQueue()->hooks;
    for (const sdui::Hook& h : hooks) {
        if (h.kind == WH_MSGFILTER && h.proc(code, 0, reinterpret_cast<LPARAM>(msg)) != 0)
            return TRUE;
    }
    return FALSE;
}

} // extern "C"
