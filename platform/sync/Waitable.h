#pragma once
// The base of every object a wait can name, and the one lock and condition under which
// their states change. Other platform folders derive from Waitable to make their own
// objects waitable (for example a message queue) and call SyncState::notify after a change.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/KernelObject.h"
#include "platform/base/WinTypes.h"

class Waitable : public KernelObject {
public:
    using KernelObject::KernelObject;
    /// True when a wait by the thread would be satisfied now. Called with SyncState's lock held;
    /// may take a resource that settle() gives back when the wait does not acquire it.
    virtual bool signaled(DWORD threadId) = 0;
    /// Consumes the signal for the thread (auto-reset, mutex ownership). Lock held.
    virtual void acquire(DWORD threadId) { (void)threadId; }
    /// Gives back what signaled() took when the wait did not acquire the object. Lock held.
    virtual void settle() {}
    /// True when the state can change without a notify (another process), so waits poll.
    virtual bool needsPolling() const { return false; }
    /// True once after an acquire of a mutex whose owner thread ended without releasing it. Lock held.
    virtual bool takeAbandoned() { return false; }
};

class SyncState {
public:
    static std::mutex& lock();
    static std::condition_variable& changed();
    /// Wakes every waiter to look again; call after changing a state, with or without the lock.
    static void notify();
    /// The wait of WaitForMultipleObjects over resolved objects; answers WAIT_OBJECT_0 + index,
    /// WAIT_ABANDONED_0 + index (an abandoned mutex was acquired) or WAIT_TIMEOUT.
    static DWORD wait(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll,
                      DWORD milliseconds);
};
