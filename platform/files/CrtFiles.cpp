#include "platform/files/CrtFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/CodePage.h"
#include "platform/base/SystemInfo.h"
#include "platform/files/PathMapping.h"

namespace {

int posixFlags(int flags) {
    int access = flags & 3;
    int result = access == _O_WRONLY ? O_WRONLY : access == _O_RDWR ? O_RDWR : O_RDONLY;
    if (flags & _O_APPEND)
        result |= O_APPEND;
    if (flags & _O_CREAT)
        result |= O_CREAT;
    if (flags & _O_TRUNC)
        result |= O_TRUNC;
    if (flags & _O_EXCL)
        result |= O_EXCL;
    return result | O_CLOEXEC;
}

void toCrtStatus(const struct stat& st, struct _stat* out) {
    out->st_dev = static_cast<unsigned int>(st.st_dev);
    out->st_ino = static_cast<unsigned int>(st.st_ino);
    unsigned short mode = S_ISDIR(st.st_mode) ? _S_IFDIR : _S_IFREG;
    if (st.st_mode & 0444)
        mode |= _S_IREAD;
    if (st.st_mode & 0222)
        mode |= _S_IWRITE;
    out->st_mode = mode;
    out->st_nlink = static_cast<short>(st.st_nlink);
    out->st_size = S_ISDIR(st.st_mode) ? 0 : static_cast<long long>(st.st_size);
    out->st_atim = st.st_atim;
    out->st_mtim = st.st_mtim;
    out->st_ctim = st.st_ctim;
}

int statNative(const std::string& path, struct _stat* status) {
    if (status == nullptr) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        if (path.empty())
            errno = ENOENT;
        return -1;
    }
    toCrtStatus(st, status);
    return 0;
}

std::string streamMode(const char* mode) {
    std::string result;
    for (const char* p = mode; p != nullptr && *p != 0; ++p) {
        if (*p == 't' || *p == 'N' || *p == 'S' || *p == 'R' || *p == 'T' || *p == 'D')
            continue;
        if (*p == 'b' || *p == 'r' || *p == 'w' || *p == 'a' || *p == '+' || *p == 'x')
            result += *p;
    }
    return result;
}

bool isFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int renameNative(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EEXIST) {
        errno = EACCES;
        return -1;
    }
    if (errno != EINVAL)
        return -1;
    if (access(to.c_str(), F_OK) == 0) {
        errno = EACCES;
        return -1;
    }
    return rename(from.c_str(), to.c_str());
}

std::atomic<unsigned> g_tempNameCounter{0};

} // namespace

extern "C" {

int _open(const char* path, int flags, ...) {
    int pmode = _S_IREAD | _S_IWRITE;
    if (flags & _O_CREAT) {
        va_list args;
        va_start(args, flags);
        pmode = va_arg(args, int);
        va_end(args);
    }
    std::string native = SdNativePath(path);
    if (native.empty()) {
        errno = ENOENT;
        return -1;
    }
    return open(native.c_str(), posixFlags(flags), (pmode & _S_IWRITE) ? 0666 : 0444);
}

int _read(int fd, void* buffer, unsigned int count) {
    return static_cast<int>(read(fd, buffer, count));
}

int _write(int fd, const void* buffer, unsigned int count) {
    return static_cast<int>(write(fd, buffer, count));
}

int _close(int fd) {
    return close(fd);
}

long _lseek(int fd, long offset, int origin) {
    if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<long>(lseek(fd, offset, origin));
}

long _tell(int fd) {
    return static_cast<long>(lseek(fd, 0, SEEK_CUR));
}

long _filelength(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    return static_cast<long>(st.st_size);
}

int _chsize(int fd, long size) {
    if (size < 0) {
        errno = EINVAL;
        return -1;
    }
    return ftruncate(fd, size);
}

int _dup(int fd) {
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

FILE* _fdopen(int fd, const char* mode) {
    return fdopen(fd, streamMode(mode).c_str());
}

int _fileno(FILE* stream) {
    return fileno(stream);
}

int _stat(const char* path, struct _stat* status) {
    return statNative(SdNativePath(path), status);
}

int _wstat(const WCHAR* path, struct _stat* status) {
    return statNative(SdNativePath(path), status);
}

int _fstat(int fd, struct _stat* status) {
    struct stat st;
    if (status == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (fstat(fd, &st) != 0)
        return -1;
    toCrtStatus(st, status);
    return 0;
}

char* _tempnam(const char* dir, const char* prefix) {
    std::string folder = SdNativePath(std::getenv("TMP"));
    if (!isFolder(folder))
        folder = SdNativePath(dir);
    if (!isFolder(folder)) {
        const char* tmpdir = std::getenv("TMPDIR");
        folder = tmpdir != nullptr && isFolder(tmpdir) ? std::string(tmpdir) : std::string("/tmp");
    }
    if (folder.back() != '/')
        folder += '/';
    std::string pre = prefix != nullptr ? prefix : "";
    unsigned seed = static_cast<unsigned>(getpid()) * 7919u + GetTickCount();
    for (unsigned i = 0; i < 100000; ++i) {
        std::string name =
            folder + pre + std::to_string((seed + g_tempNameCounter.fetch_add(1)) % 100000000u);
        if (access(name.c_str(), F_OK) != 0 && errno == ENOENT)
            return strdup(name.c_str());
    }
    errno = EEXIST;
    return nullptr;
}

char* _getcwd(char* buffer, int size) {
    if (buffer == nullptr)
        return getcwd(nullptr, 0);
    if (size <= 0) {
        errno = EINVAL;
        return nullptr;
    }
    return getcwd(buffer, static_cast<size_t>(size));
}

int _chdir(const char* path) {
    return chdir(SdNativePath(path).c_str());
}
int _mkdir(const char* path) {
    return mkdir(SdNativePath(path).c_str(), 0777);
}
int _rmdir(const char* path) {
    return rmdir(SdNativePath(path).c_str());
}
int _unlink(const char* path) {
    return unlink(SdNativePath(path).c_str());
}
int _wunlink(const WCHAR* path) {
    return unlink(SdNativePath(path).c_str());
}
int _wremove(const WCHAR* path) {
    return remove(SdNativePath(path).c_str());
}
int _rename(const char* from, const char* to) {
    return renameNative(SdNativePath(from), SdNativePath(to));
}
int _wrename(const WCHAR* from, const WCHAR* to) {
    return renameNative(SdNativePath(from), SdNativePath(to));
}

int _access(const char* path, int mode) {
    int how = F_OK;
    if (mode & 2)
        how |= W_OK;
    if (mode & 4)
        how |= R_OK;
    return access(SdNativePath(path).c_str(), how);
}

FILE* _fsopen(const char* path, const char* mode, int) {
    std::string native = SdNativePath(path);
    if (native.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    return fopen(native.c_str(), streamMode(mode).c_str());
}

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
    std::string narrowMode = SdUtf16ToUtf8(mode);
    std::string native = SdNativePath(path);
    return _fsopen(native.c_str(), narrowMode.c_str(), _SH_DENYNO);
}

FILE* _wfsopen(const WCHAR* path, const WCHAR* mode, int shareFlag) {
    std::string narrowMode = SdUtf16ToUtf8(mode);
    std::string native = SdNativePath(path);
    return _fsopen(native.c_str(), narrowMode.c_str(), shareFlag);
}

} // extern "C"
