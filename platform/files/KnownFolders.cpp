/*
 * Maps Windows folder ids and the Windows, system and temporary folders to native folders, and
 * makes uniquely named temporary files. Folders are worked out anew on each call from environment
 * variables with defaults behind them, so a later change of the environment counts. folderOf
 * answers an unknown id with an empty string, which SHGetSpecialFolderPathA turns into an error;
 * SHGetFolderPathA only wraps that function.
 */
#include "platform/files/KnownFolders.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/LastError.h"
#include "platform/base/SystemInfo.h"
#include "platform/base/WinError.h"
#include "platform/files/CopyOut_internal.h"
#include "platform/files/PathMapping.h"

namespace {

std::string fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, which lets the callers fall back with one empty()
    // test.
    return value != nullptr && value[0] != 0 ? SdNativePath(value) : std::string();
}

std::string home() {
    std::string h = fromEnvironment("HOME");
    return h.empty() ? std::string("/tmp") : h;
}

std::string withoutTrailingSeparator(std::string path) {
    // The length test keeps the root "/" whole.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string libraryFolder() {
    Dl_info info;
    // dladdr names the binary that holds the given function, so an address from this code leads to
    // the folder it was loaded from. A name without a slash tells no folder and falls through to
    // the default.
    if (dladdr(reinterpret_cast<void*>(&GetWindowsDirectoryA), &info) != 0 && info.dli_fname != nullptr) {
        std::string file(info.dli_fname);
        size_t slash = file.rfind('/');
        if (slash != std::string::npos)
            return slash == 0 ? "/" : file.substr(0, slash);
    }
    return "/usr/lib";
}

std::string windowsFolder() {
    std::string dir = fromEnvironment("SD_WINDOWS_DIR");
    return withoutTrailingSeparator(dir.empty() ? libraryFolder() : dir);
}

std::string tempFolder() {
    std::string dir = fromEnvironment("TMPDIR");
    return withoutTrailingSeparator(dir.empty() ? std::string("/tmp") : dir);
}

std::string folderOf(int csidl) {
    // The mask drops flag bits such as CSIDL_FLAG_CREATE, so only the folder id picks the case.
    switch (csidl & 0xFF) {
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA: {
        std::string dir = fromEnvironment("XDG_DATA_HOME");
        return withoutTrailingSeparator(dir.empty() ? home() + "/.local/share" : dir);
    }
    case CSIDL_PERSONAL:
    case CSIDL_COMMON_DOCUMENTS: {
        std::string dir = fromEnvironment("XDG_DOCUMENTS_DIR");
        return withoutTrailingSeparator(dir.empty() ? home() + "/Documents" : dir);
    }
    case CSIDL_DESKTOP:
        return withoutTrailingSeparator(home() + "/Desktop");
    case CSIDL_WINDOWS:
    case CSIDL_SYSTEM:
        return windowsFolder();
    default:
        return std::string();
    }
}

bool makeAll(const std::string& path) {
    // Starting at 1 skips the leading slash: "/a/b" makes "/a" at i = 2 and "/a/b" at i = 4.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string prefix = path.substr(0, i);
            if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
        }
    }
    // EEXIST also comes for a plain file of that name, so the end result is looked at once more.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Gives calls within one process and clock tick different starting numbers.
std::atomic<UINT> g_tempFileNameCounter{0};

} // namespace

extern "C" {

BOOL SHGetSpecialFolderPathA(HWND, LPSTR path, int csidl, BOOL create) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    path[0] = 0;
    std::string folder = folderOf(csidl);
    // MAX_PATH counts the terminator, so 259 bytes are the longest that fit.
    if (folder.empty() || folder.size() >= MAX_PATH) {
        SetLastError(folder.empty() ? ERROR_INVALID_PARAMETER : ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    struct stat st;
    bool present = stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!present && (create == FALSE || !makeAll(folder))) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::memcpy(path, folder.c_str(), folder.size() + 1);
    return TRUE;
}

HRESULT SHGetFolderPathA(HWND owner, int csidl, HANDLE, DWORD, LPSTR path) {
    if (path == nullptr)
        return E_INVALIDARG;
    // The create flag becomes the BOOL argument. The HRESULT is E_FAIL whatever the cause, which
    // only the last error tells.
    return SHGetSpecialFolderPathA(owner, path, csidl & ~CSIDL_FLAG_CREATE, (csidl & CSIDL_FLAG_CREATE) != 0)
               ? S_OK
               : E_FAIL;
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    return sdfiles::copyOut(windowsFolder(), buffer, size);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
    return sdfiles::copyOut(windowsFolder(), buffer, size);
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
    std::string dir = tempFolder();
    // The result ends in a separator, so that a file name can be appended; the root has one
    // already.
    if (dir != "/")
        dir += '/';
    return sdfiles::copyOut(dir, buffer, size);
}

UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
    if (folder == nullptr || tempFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string base(folder);
    if (!base.empty() && base.back() != '\\' && base.back() != '/')
        base += '\\';
    std::string pre = prefix != nullptr ? std::string(prefix).substr(0, 3) : std::string();
    auto nameFor = [&](UINT number) {
        char hex[16];
        // Folder C:\T, prefix abcd and number 0x1A2B give C:\T\abc1A2B.TMP.
        std::snprintf(hex, sizeof hex, "%X", number & 0xFFFF);
        return base + pre + hex + ".TMP";
    };
    // A number given by the caller only forms the name; no file is made or looked for.
    if (unique != 0) {
        std::string name = nameFor(unique);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        std::memcpy(tempFileName, name.c_str(), name.size() + 1);
        return unique & 0xFFFF;
    }
    UINT start = (static_cast<UINT>(getpid()) + GetTickCount() + g_tempFileNameCounter.fetch_add(1)) & 0xFFFF;
    for (UINT i = 0; i < 0x10000; ++i) {
        UINT number = (start + i) & 0xFFFF;
        // 0 is the failure result and cannot serve as a number, which leaves 65535 names to try.
        if (number == 0)
            continue;
        std::string name = nameFor(number);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        std::string native = SdNativePath(name.c_str());
        // O_EXCL makes the test and the creation one step, so two callers cannot both create the
        // same name. The empty file stays behind as the reservation.
        int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            std::memcpy(tempFileName, name.c_str(), name.size() + 1);
            return number;
        }
        if (errno != EEXIST) {
            SdSetLastErrorFromErrno();
            // O_CREAT would make a missing file, so "not found" here means the folder.
            if (GetLastError() == ERROR_FILE_NOT_FOUND)
                SetLastError(ERROR_DIRECTORY);
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

} // extern "C"
