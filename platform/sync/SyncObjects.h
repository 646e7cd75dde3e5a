#pragma once
// Events, mutexes and threads as waitable kernel objects, and the in-process registry of
// object names. Shared by the sync calls; other folders use the calls in sync.h.

#include <pthread.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/sync/Waitable.h"

class EventObject : public Waitable {
public:
    EventObject(bool manualReset, bool initialState)
        : Waitable(Kind::Event), manual_(manualReset), set_(initialState) {}
    bool signaled(DWORD) override { return set_; }
    void acquire(DWORD) override {
        if (!manual_)
            set_ = false;
    }
    /// Lock held by the caller.
    void setState(bool set) { set_ = set; }

private:
    bool manual_;
    bool set_;
};

/// A mutex; with a name it also holds an exclusive flock on a file of the runtime folder
/// while a thread owns it, and a shared flock on a second file while it is open at all. The last
/// process to close it removes both files.
class MutexObject : public Waitable, public std::enable_shared_from_this<MutexObject> {
public:
    /// Unnamed when name is empty. *existedElsewhere tells whether another process has it open.
    MutexObject(const std::string& name, bool& existedElsewhere);
    ~MutexObject() override;
    bool signaled(DWORD threadId) override;
    void acquire(DWORD threadId) override;
    void settle() override;
    bool needsPolling() const override { return lockFd_ >= 0; }
    bool takeAbandoned() override;
    /// Called when a thread ends: a mutex it still owns is freed and marked abandoned. Lock held.
    void abandonIfOwnedBy(DWORD threadId);
    /// Gives up one level of ownership; false when the thread does not own it. Lock held.
    bool release(DWORD threadId);

private:
    DWORD owner_ = 0;
    unsigned recursion_ = 0;
    int lockFd_ = -1;     // exclusive flock while owned (named mutexes only)
    int presenceFd_ = -1; // shared flock while open (named mutexes only)
    std::string lockPath_;
    std::string presencePath_;
    bool flockHeld_ = false;
    bool abandoned_ = false;
};

/// A thread made by CreateThread. Its start routine signals it as it returns, but the thread
/// still runs its thread-local destructors after that; a wait that sees it finished reaps it
/// (joins it), so that a waiter goes on only once the thread has really ended: a program that
/// exits after waiting for its threads leaves none running. A thread nobody waited for is
/// detached when its last handle goes.
class ThreadObject : public Waitable {
public:
    ThreadObject() : Waitable(Kind::Thread) {}
    ~ThreadObject() override;
    bool signaled(DWORD) override { return finished_; }
    /// Joins the thread once it has finished; at most once, whoever calls. Call without
    /// SyncState's lock (the ending thread may still need it).
    void reap();
    /// The system thread, set by CreateThread once it is made.
    void setSystemThread(pthread_t thread);
    // Fields below are guarded by SyncState's lock.
    bool finished_ = false;
    bool suspended_ = false;
    bool started_ = false;
    DWORD exitCode_ = 0;
    DWORD threadId_ = 0;

private:
    std::mutex reapLock_;
    pthread_t systemThread_{};
    bool joinable_ = false; // guarded by reapLock_
};

/// In-process names of events and mutexes. Lock held by the caller for both calls.
class ObjectNames {
public:
    static std::shared_ptr<Waitable> find(const std::string& name);
    static void add(const std::string& name, const std::shared_ptr<Waitable>& object);
};

/// Abandons every mutex the calling thread still owns; a thread ending does this before
/// its handle is signalled (threads not made by CreateThread do it at their exit).
void SdAbandonOwnedMutexes();

/// The name as the registry and the lock files know it: "Global\" and "Local\" dropped.
std::string SdObjectName(const std::string& name);
