#pragma once
// Threads, events, mutexes and waits of the stand-in platform.
//
// Every waitable object (event, mutex, thread) lives in the kernel handle table. Waits
// follow Windows: WAIT_OBJECT_0 + index, WAIT_TIMEOUT, WAIT_FAILED with the last error.
// A named mutex is machine-wide: besides its in-process owner it holds an exclusive
// flock on a file in the runtime folder ($XDG_RUNTIME_DIR, else $TMPDIR, else /tmp), so a
// thread of another process cannot own it at the same time. Names of events and mutexes
// are shared within the process ("Global\" and "Local\" prefixes are ignored); a second
// create of a name answers the existing object with ERROR_ALREADY_EXISTS, for a named
// mutex also when another process holds it open. A mutex whose owner thread ends without
// releasing it is abandoned: the next wait that takes it answers WAIT_ABANDONED_0 + index
// (a process that dies frees its named mutexes for other processes the same way, but they
// see WAIT_OBJECT_0).

#include "platform/base/KernelObject.h"
#include "platform/base/WinError.h"
#include "platform/base/WinTypes.h"

constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
constexpr DWORD WAIT_ABANDONED = 0x00000080u;
constexpr DWORD WAIT_ABANDONED_0 = 0x00000080u;
constexpr DWORD WAIT_IO_COMPLETION = 0x000000C0u;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD CREATE_SUSPENDED = 0x00000004u;

constexpr DWORD SYNCHRONIZE = 0x00100000u;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003u;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001u;

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);

struct CRITICAL_SECTION {
    void* impl; // a recursive mutex made by InitializeCriticalSection
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

extern "C" {
/// Starts a thread running start(parameter); CREATE_SUSPENDED holds it until ResumeThread.
/// The handle becomes signalled when the thread ends. Null with an error on failure.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
/// Lets a suspended thread run; answers the previous suspend count (0 or 1), or (DWORD)-1.
DWORD ResumeThread(HANDLE thread);
/// STILL_ACTIVE while the thread runs, then its exit code.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
/// Ends the calling thread with an exit code (its objects are unwound).
[[noreturn]] void ExitThread(DWORD exitCode);

/// Creates (or, by name, opens) an event; manualReset keeps it signalled until ResetEvent,
/// otherwise one satisfied wait resets it.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCWSTR name);
/// Opens a named event of this process; null with ERROR_FILE_NOT_FOUND when none has the name.
HANDLE OpenEventA(DWORD access, BOOL inherit, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

/// Creates (or, by name, opens) a mutex; initialOwner makes the calling thread own a new one
/// (for a named mutex only when no other process owns it). Ownership is recursive.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCSTR name);
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name);
/// Opens a named mutex of this process; null with ERROR_FILE_NOT_FOUND when none has the name.
HANDLE OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
/// Gives up one level of ownership; FALSE with ERROR_NOT_OWNER when the caller does not own it.
BOOL ReleaseMutex(HANDLE mutex);

/// Waits until the object is signalled or the time (ms; 0 polls, INFINITE never ends) passes.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
/// Waits for any (the lowest signalled index is answered) or all of 1…64 objects.
/// WAIT_FAILED with ERROR_INVALID_PARAMETER for a bad count or a handle given twice to a
/// wait for all, ERROR_INVALID_HANDLE for a handle that is not waitable.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
void Sleep(DWORD milliseconds);
/// Sleep; nothing is queued to alert a thread here, so the answer is always 0.
DWORD SleepEx(DWORD milliseconds, BOOL alertable);

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

LONG InterlockedIncrement(LONG volatile* value);
LONG InterlockedDecrement(LONG volatile* value);
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand);
}
