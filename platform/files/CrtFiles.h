#pragma once
// The runtime library's low-level and stream file calls with Windows conventions: paths
// accept `\` and `/`, open flags are the runtime's _O_* values (not the Linux O_* ones),
// wide names are UTF-16, and failures set errno as the runtime does.

#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/base/WinTypes.h"

constexpr int _O_RDONLY = 0x0000;
constexpr int _O_WRONLY = 0x0001;
constexpr int _O_RDWR = 0x0002;
constexpr int _O_APPEND = 0x0008;
constexpr int _O_CREAT = 0x0100;
constexpr int _O_TRUNC = 0x0200;
constexpr int _O_EXCL = 0x0400;
constexpr int _O_TEXT = 0x4000;
constexpr int _O_BINARY = 0x8000;

constexpr int _S_IFDIR = 0x4000;
constexpr int _S_IFREG = 0x8000;
constexpr int _S_IREAD = 0x0100;
constexpr int _S_IWRITE = 0x0080;

constexpr int _SH_DENYRW = 0x10;
constexpr int _SH_DENYWR = 0x20;
constexpr int _SH_DENYRD = 0x30;
constexpr int _SH_DENYNO = 0x40;

/// File status in the runtime's form. st_mode carries _S_IFDIR or _S_IFREG and
/// _S_IREAD/_S_IWRITE; the times are timespecs so that the usual st_mtime spelling works.
struct _stat {
    unsigned int st_dev;
    unsigned int st_ino;
    unsigned short st_mode;
    short st_nlink;
    long long st_size;
    struct timespec st_atim;
    struct timespec st_mtim;
    struct timespec st_ctim;
};

extern "C" {
/// Opens a file with _O_* flags; pmode's _S_IWRITE decides whether a new file is writable.
/// Answers a descriptor, or -1 with errno.
int _open(const char* path, int flags, ...);
int _read(int fd, void* buffer, unsigned int count);
int _write(int fd, const void* buffer, unsigned int count);
int _close(int fd);
long _lseek(int fd, long offset, int origin);
long _tell(int fd);
long _filelength(int fd);
int _chsize(int fd, long size);
int _dup(int fd);
FILE* _fdopen(int fd, const char* mode);
int _fileno(FILE* stream);
/// File status; -1 with ENOENT when absent.
int _stat(const char* path, struct _stat* status);
int _wstat(const WCHAR* path, struct _stat* status);
int _fstat(int fd, struct _stat* status);
/// A new unused name "<folder>/<prefix><number>", malloc'd (free it). The folder is TMP
/// when that variable names a folder, else the given one, else the temporary folder.
char* _tempnam(const char* dir, const char* prefix);
/// The current folder; with a null buffer a malloc'd one (free it).
char* _getcwd(char* buffer, int size);
int _chdir(const char* path);
int _mkdir(const char* path);
int _rmdir(const char* path);
int _unlink(const char* path);
int _wunlink(const WCHAR* path);
int _wremove(const WCHAR* path);
/// Renames; never replaces an existing target (EACCES, as the runtime answers).
int _rename(const char* from, const char* to);
int _wrename(const WCHAR* from, const WCHAR* to);
/// Existence (0), write (2), read (4) or both (6) check; 0 or -1 with errno.
int _access(const char* path, int mode);
/// Stream opens: the mode is that of fopen ("rb", "rb+", "wb+", …); "t" is accepted and ignored.
FILE* _fsopen(const char* path, const char* mode, int shareFlag);
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);
FILE* _wfsopen(const WCHAR* path, const WCHAR* mode, int shareFlag);
}
