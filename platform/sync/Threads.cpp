// Threads over pthreads. The thread object outlives its handle while the thread runs and
// is signalled (finished) by a guard in the start routine, also when ExitThread unwinds it.
// Threads are joinable: a wait that finds one finished joins it (ThreadObject::reap).
#include <pthread.h>

#include <memory>
#include <mutex>

#include "platform/base/LastError.h"
#include "platform/base/SystemInfo.h"
#include "platform/base/WinError.h"
#include "platform/sync/SyncObjects.h"
#include "platform/sync/sync.h"

namespace {

struct StartData {
    std::shared_ptr<ThreadObject> thread;
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
};

thread_local DWORD t_exitCode = 0;

// Marks the thread finished with its exit code when the start routine returns or unwinds.
class FinishGuard {
public:
    explicit FinishGuard(std::shared_ptr<ThreadObject> thread) : thread_(std::move(thread)) {}
    ~FinishGuard() {
        SdAbandonOwnedMutexes();
        {
            std::lock_guard<std::mutex> guard(SyncState::lock());
            thread_->exitCode_ = t_exitCode;
            thread_->finished_ = true;
        }
        SyncState::notify();
    }
    FinishGuard(const FinishGuard&) = delete;
    FinishGuard& operator=(const FinishGuard&) = delete;

private:
    std::shared_ptr<ThreadObject> thread_;
};

void* threadMain(void* raw) {
    std::unique_ptr<StartData> data(static_cast<StartData*>(raw));
    std::shared_ptr<ThreadObject> thread = data->thread;
    {
        std::unique_lock<std::mutex> guard(SyncState::lock());
        thread->threadId_ = GetCurrentThreadId();
        thread->started_ = true;
        SyncState::changed().notify_all();
        SyncState::changed().wait(guard, [&] { return !thread->suspended_; });
    }
    FinishGuard finish(thread);
    LPTHREAD_START_ROUTINE start = data->start;
    LPVOID parameter = data->parameter;
    data.reset();
    t_exitCode = start(parameter);
    return nullptr;
}

std::shared_ptr<ThreadObject> threadOf(HANDLE handle) {
    auto thread =
        std::static_pointer_cast<ThreadObject>(KernelHandles::find(handle, KernelObject::Kind::Thread));
    if (!thread)
        SetLastError(ERROR_INVALID_HANDLE);
    return thread;
}

} // namespace

ThreadObject::~ThreadObject() {
    // The last reference goes either in the thread itself, as it returns (nobody waited: it
    // detaches itself), or in another thread after the thread has finished (a short join).
    if (!joinable_)
        return;
    if (pthread_equal(pthread_self(), systemThread_)) {
        pthread_detach(systemThread_);
    } else {
        pthread_join(systemThread_, nullptr);
    }
}

void ThreadObject::setSystemThread(pthread_t thread) {
    std::lock_guard<std::mutex> guard(reapLock_);
    systemThread_ = thread;
    joinable_ = true;
}

void ThreadObject::reap() {
    {
        std::lock_guard<std::mutex> guard(SyncState::lock());
        if (!finished_)
            return;
    }
    std::lock_guard<std::mutex> guard(reapLock_);
    if (!joinable_ || pthread_equal(pthread_self(), systemThread_))
        return;
    pthread_join(systemThread_, nullptr);
    joinable_ = false;
}

extern "C" {

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>();
    thread->suspended_ = (flags & CREATE_SUSPENDED) != 0;
    auto* data = new StartData{thread, start, parameter};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize >= 65536)
        pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t id;
    int error = pthread_create(&id, &attributes, threadMain, data);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete data;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    thread->setSystemThread(id);
    {
        // The id is known once the thread has started (it waits there while suspended).
        std::unique_lock<std::mutex> guard(SyncState::lock());
        SyncState::changed().wait(guard, [&] { return thread->started_; });
        if (threadId != nullptr)
            *threadId = thread->threadId_;
    }
    return KernelHandles::add(thread);
}

DWORD ResumeThread(HANDLE handle) {
    auto thread = threadOf(handle);
    if (!thread)
        return static_cast<DWORD>(-1);
    DWORD previous;
    {
        std::lock_guard<std::mutex> guard(SyncState::lock());
        previous = thread->suspended_ ? 1 : 0;
        thread->suspended_ = false;
    }
    SyncState::notify();
    return previous;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
    auto thread = threadOf(handle);
    if (!thread)
        return FALSE;
    if (exitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(SyncState::lock());
        *exitCode = thread->finished_ ? thread->exitCode_ : STILL_ACTIVE;
    }
    thread->reap(); // a caller that saw the code may rely on the thread being gone
    return TRUE;
}

void ExitThread(DWORD exitCode) {
    t_exitCode = exitCode;
    pthread_exit(nullptr); // unwinds the thread's frames; the finish guard records the code
}

} // extern "C"
