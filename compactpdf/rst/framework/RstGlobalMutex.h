#pragma once

#include <mutex>

/// A process-wide mutex. The owning thread may lock it again (the locks nest), as with the system mutexes
/// the toolkit was designed around. Instances are meant to be function-local statics, so that they exist
/// before their first user whatever the order of static initialisation:
///   RstGlobalMutex& tableMutex() { static RstGlobalMutex mutex; return mutex; }
/// Lock it through RstMutexLock.
class RstGlobalMutex {
public:
    RstGlobalMutex() = default;
    RstGlobalMutex(const RstGlobalMutex&) = delete;
    RstGlobalMutex& operator=(const RstGlobalMutex&) = delete;

    /// Waits without time limit until the calling thread owns the mutex.
    void lock() { m_mutex.lock(); }

    /// Releases one level of ownership taken by lock().
    void unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};
