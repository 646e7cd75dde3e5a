#pragma once
// The per-thread last-error value of the platform's calls.

#include "platform/base/WinTypes.h"

extern "C" {
/// Answers the calling thread's last-error value (0 at thread start).
DWORD GetLastError();
/// Sets the calling thread's last-error value.
void SetLastError(DWORD errorCode);
}

/// Maps a POSIX errno value to the closest system error code (ERROR_FILE_NOT_FOUND for
/// ENOENT, ERROR_ACCESS_DENIED for EACCES and EPERM, …); unknown values give ERROR_INVALID_FUNCTION.
DWORD SdErrorFromErrno(int errnoValue);

/// Sets the last error from errno; convenient at the failing return of a wrapped call.
void SdSetLastErrorFromErrno();
