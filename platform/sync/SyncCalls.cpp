// Events, mutexes, waits, sleeps, critical sections and interlocked operations.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/base/LastError.h"
#include "platform/base/SystemInfo.h"
#include "platform/base/WinError.h"
#include "platform/sync/SyncObjects.h"
#include "platform/sync/sync.h"

namespace {

std::shared_ptr<Waitable> waitableOf(HANDLE handle) {
    auto object = KernelHandles::find(handle);
    return std::dynamic_pointer_cast<Waitable>(object);
}

template <typename Make> HANDLE createNamed(LPCSTR rawName, KernelObject::Kind kind, Make make) {
    std::string name = rawName != nullptr ? SdObjectName(rawName) : std::string();
    std::shared_ptr<Waitable> object;
    bool existed = false;
    {
        std::lock_guard<std::mutex> guard(SyncState::lock());
        if (!name.empty()) {
            object = ObjectNames::find(name);
            if (object && object->kind() != kind) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            existed = object != nullptr;
        }
        if (!object) {
            object = make(name, existed);
            if (!object)
                return nullptr;
            if (!name.empty())
                ObjectNames::add(name, object);
        }
    }
    HANDLE handle = KernelHandles::add(object);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HANDLE openNamed(LPCSTR rawName, KernelObject::Kind kind) {
    if (rawName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<Waitable> object;
    {
        std::lock_guard<std::mutex> guard(SyncState::lock());
        object = ObjectNames::find(SdObjectName(rawName));
    }
    if (!object || object->kind() != kind) {
        SetLastError(object ? ERROR_INVALID_HANDLE : ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return KernelHandles::add(object);
}

bool setEventState(HANDLE handle, bool set) {
    auto event =
        std::static_pointer_cast<EventObject>(KernelHandles::find(handle, KernelObject::Kind::Event));
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(SyncState::lock());
        event->setState(set);
    }
    if (set)
        SyncState::notify();
    return true;
}

void sleepMilliseconds(DWORD milliseconds) {
    if (milliseconds == INFINITE) {
        for (;;)
            ::sleep(3600);
    }
    struct timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

} // namespace

extern "C" {

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
    return createNamed(name, KernelObject::Kind::Event, [&](const std::string&, bool) {
        return std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE);
    });
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    std::string narrow = SdUtf16ToUtf8(name);
    return CreateEventA(security, manualReset, initialState, name != nullptr ? narrow.c_str() : nullptr);
}

HANDLE OpenEventA(DWORD, BOOL, LPCSTR name) {
    return openNamed(name, KernelObject::Kind::Event);
}

BOOL SetEvent(HANDLE event) {
    return setEventState(event, true) ? TRUE : FALSE;
}

BOOL ResetEvent(HANDLE event) {
    return setEventState(event, false) ? TRUE : FALSE;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    return createNamed(name, KernelObject::Kind::Mutex, [&](const std::string& objectName, bool& existed) {
        auto mutex = std::make_shared<MutexObject>(objectName, existed);
        // A mutex that another process already has open is only opened, as Windows does.
        if (initialOwner != FALSE && !existed) {
            DWORD self = GetCurrentThreadId();
            if (mutex->signaled(self))
                mutex->acquire(self);
        }
        return mutex;
    });
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name) {
    std::string narrow = SdUtf16ToUtf8(name);
    return CreateMutexA(security, initialOwner, name != nullptr ? narrow.c_str() : nullptr);
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name) {
    return openNamed(name, KernelObject::Kind::Mutex);
}

BOOL ReleaseMutex(HANDLE handle) {
    auto mutex =
        std::static_pointer_cast<MutexObject>(KernelHandles::find(handle, KernelObject::Kind::Mutex));
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    bool released;
    {
        std::lock_guard<std::mutex> guard(SyncState::lock());
        released = mutex->release(GetCurrentThreadId());
    }
    if (!released) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    SyncState::notify();
    return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<Waitable>> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto object = waitableOf(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (waitAll != FALSE) {
            for (const auto& other : objects) {
                if (other == object) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
            }
        }
        objects.push_back(std::move(object));
    }
    const DWORD result = SyncState::wait(objects, waitAll != FALSE, milliseconds);
    // A thread seen finished has only returned from its routine: wait until it has ended.
    for (const auto& object : objects) {
        if (object->kind() == KernelObject::Kind::Thread)
            std::static_pointer_cast<ThreadObject>(object)->reap();
    }
    return result;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

void Sleep(DWORD milliseconds) {
    sleepMilliseconds(milliseconds);
}

DWORD SleepEx(DWORD milliseconds, BOOL) {
    sleepMilliseconds(milliseconds);
    return 0;
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    if (section != nullptr)
        section->impl = new std::recursive_mutex;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    static_cast<std::recursive_mutex*>(section->impl)->lock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    return static_cast<std::recursive_mutex*>(section->impl)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    static_cast<std::recursive_mutex*>(section->impl)->unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    if (section == nullptr)
        return;
    delete static_cast<std::recursive_mutex*>(section->impl);
    section->impl = nullptr;
}

LONG InterlockedIncrement(LONG volatile* value) {
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedDecrement(LONG volatile* value) {
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchange(LONG volatile* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

} // extern "C"
