/*
 * Keeps an error code for each thread and translates errno values into such codes. A wrapper
 * around a POSIX call runs SdSetLastErrorFromErrno when the call fails, and GetLastError later
 * reads the stored code on the same thread.
 */
#include "platform/base/LastError.h"

#include <cerrno>

#include "platform/base/WinError.h"

namespace {
thread_local DWORD t_lastError = 0;
}

extern "C" DWORD GetLastError() {
    return t_lastError;
}

extern "C" void SetLastError(DWORD errorCode) {
    t_lastError = errorCode;
}

// Several errno values share one code, so the mapping cannot be reversed.
DWORD SdErrorFromErrno(int errnoValue) {
    switch (errnoValue) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case EXDEV:
        return ERROR_NOT_SUPPORTED;
    case ETIMEDOUT:
        return ERROR_TIMEOUT;
    case EIO:
        return ERROR_WRITE_FAULT;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

void SdSetLastErrorFromErrno() {
    // Reads errno as it stands, so this must run before another library call can overwrite it.
    SetLastError(SdErrorFromErrno(errno));
}
