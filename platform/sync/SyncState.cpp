#include "platform/sync/Waitable.h"

#include <algorithm>
#include <chrono>

#include "platform/base/SystemInfo.h"
#include "platform/sync/sync.h"

std::mutex& SyncState::lock() {
    static std::mutex* m = new std::mutex; // used by threads that may outlive static destruction
    return *m;
}

std::condition_variable& SyncState::changed() {
    static std::condition_variable* c = new std::condition_variable;
    return *c;
}

void SyncState::notify() {
    changed().notify_all();
}

DWORD SyncState::wait(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll,
                      DWORD milliseconds) {
    using Clock = std::chrono::steady_clock;
    const DWORD self = GetCurrentThreadId();
    const bool forever = milliseconds == INFINITE;
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
    const bool polling = std::any_of(objects.begin(), objects.end(),
                                     [](const std::shared_ptr<Waitable>& o) { return o->needsPolling(); });
    std::unique_lock<std::mutex> guard(lock());
    for (;;) {
        if (waitAll) {
            bool all = true;
            for (const auto& o : objects)
                all = o->signaled(self) && all;
            if (all) {
                DWORD result = WAIT_OBJECT_0;
                for (size_t i = 0; i < objects.size(); ++i) {
                    objects[i]->acquire(self);
                    if (objects[i]->takeAbandoned() && result == WAIT_OBJECT_0)
                        result = WAIT_ABANDONED_0 + static_cast<DWORD>(i);
                }
                return result;
            }
        } else {
            for (size_t i = 0; i < objects.size(); ++i) {
                if (objects[i]->signaled(self)) {
                    objects[i]->acquire(self);
                    for (size_t k = 0; k < i; ++k)
                        objects[k]->settle();
                    return (objects[i]->takeAbandoned() ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) +
                           static_cast<DWORD>(i);
                }
            }
        }
        for (const auto& o : objects)
            o->settle();
        auto now = Clock::now();
        if (!forever && now >= deadline)
            return WAIT_TIMEOUT;
        // Objects of other processes send no notification: look again every millisecond.
        auto until = forever ? now + std::chrono::hours(24) : deadline;
        if (polling)
            until = std::min(until, now + std::chrono::milliseconds(1));
        changed().wait_until(guard, until);
    }
}
