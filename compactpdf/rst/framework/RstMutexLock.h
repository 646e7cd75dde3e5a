#pragma once

#include "compactpdf/rst/framework/RstGlobalMutex.h"

/// Scoped ownership of an RstGlobalMutex: waits without time limit at construction, releases at
/// destruction.
class RstMutexLock {
public:
    explicit RstMutexLock(RstGlobalMutex& mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~RstMutexLock() { m_mutex.unlock(); }

    RstMutexLock(const RstMutexLock&) = delete;
    RstMutexLock& operator=(const RstMutexLock&) = delete;

private:
    RstGlobalMutex& m_mutex;
};
