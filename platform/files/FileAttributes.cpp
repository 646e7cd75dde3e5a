/*
 * Turns what stat reports into Windows attribute bits, FILETIME values and last-error codes. The
 * functions share no state; only the error one goes back to the file system, to see whether the
 * parent folder exists.
 */
#include "platform/files/FileAttributes.h"

#include <cerrno>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/files/WinFiles.h"

DWORD SdAttributesOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY | ((st.st_mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : 0);
    // A device, a named pipe or a socket takes no file's place: what writes there writes to
    // something else, and what replaces it removes it.
    DWORD attributes = S_ISREG(st.st_mode) ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_DEVICE;
    // One write bit for owner, group or others is enough: 0644 gives no READONLY, 0444 does.
    if ((st.st_mode & 0222) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

FILETIME SdFileTimeOf(const struct timespec& ts) {
    constexpr int64_t kUnixEpochIn100ns = 116444736000000000LL;
    // Counts whole 100 ns ticks: 1 s and 250 ns give 10000002 plus the offset, the last 50 ns
    // being dropped.
    uint64_t value = static_cast<uint64_t>(static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 +
                                           kUnixEpochIn100ns);
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return ft;
}

void SdSetLastErrorForPath(const std::string& nativePath, int errnoValue) {
    if (errnoValue == ENOENT || errnoValue == ENOTDIR) {
        std::string folder = nativePath;
        // Trailing slashes go first, so that "/a/b/" looks for "/a"; a bare name looks in ".".
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
        struct stat st;
        bool folderThere = stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        SetLastError(folderThere && errnoValue == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return;
    }
    SetLastError(SdErrorFromErrno(errnoValue));
}
