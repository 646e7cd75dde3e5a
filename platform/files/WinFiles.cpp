/*
 * Implements Win32-style file calls on POSIX descriptors and paths. The exported functions turn
 * names into native paths with SdNativePath and hand most of the work to helpers in the unnamed
 * namespace, which the A and W forms share. createFile wraps a descriptor in a FileObject and
 * registers it in KernelHandles; the handle-based calls get it back through fileOf. The device and
 * inode stored with each handle let FileObject judge share modes, so opening, copying, moving and
 * deleting consult it before they change an existing file. Failures are reported through the last
 * error, and errno has to be read before another call can overwrite it.
 */
#include "platform/files/WinFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/files/CopyOut_internal.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/FileObject.h"
#include "platform/files/PathMapping.h"

namespace {

// Looks up a handle and sets ERROR_INVALID_HANDLE itself, so callers just return their failure
// value on null. The returned reference keeps the FileObject alive for the whole call, even if the
// handle leaves the table meanwhile. The static cast relies on find being asked for Kind::File.
std::shared_ptr<FileObject> fileOf(HANDLE handle) {
    auto object = std::static_pointer_cast<FileObject>(KernelHandles::find(handle, KernelObject::Kind::File));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// Works in a fixed order: check the arguments, look at what exists, open, check share modes,
// truncate, register. Contents are touched only after the share check, so a refused open leaves an
// existing file's data as it was.
HANDLE createFile(const std::string& path, DWORD access, DWORD shareMode, DWORD disposition, DWORD flags) {
    if (path.empty() || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        SetLastError(path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (disposition == TRUNCATE_EXISTING && (access & (GENERIC_WRITE | GENERIC_ALL)) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // GENERIC_ALL counts as both reading and writing. Other access bits have no influence on the
    // descriptor's mode, but the full mask still goes to the share check and the FileObject.
    bool wantRead = (access & (GENERIC_READ | GENERIC_ALL)) != 0;
    bool wantWrite = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;

    struct stat before;
    bool existed = stat(path.c_str(), &before) == 0;
    if (existed && S_ISDIR(before.st_mode)) {
        // A folder gets past this point only with FILE_FLAG_BACKUP_SEMANTICS and OPEN_EXISTING or
        // OPEN_ALWAYS. The other dispositions would have to create or empty it.
        if ((flags & FILE_FLAG_BACKUP_SEMANTICS) == 0 || disposition == CREATE_NEW || truncates) {
            SetLastError(disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
    }

    // Truncating an existing file needs a writable descriptor even when the handle may only read.
    bool writableFd = wantWrite || (truncates && existed);
    // GENERIC_READ with CREATE_ALWAYS on an existing file gives O_RDWR, because ftruncate needs
    // write access; GENERIC_WRITE alone gives O_WRONLY; GENERIC_READ with OPEN_EXISTING gives
    // O_RDONLY. O_TRUNC is left out on purpose: it would empty the file before the share modes are
    // checked.
    int oflags = O_CLOEXEC | (writableFd ? (wantRead || !wantWrite ? O_RDWR : O_WRONLY) : O_RDONLY);
    if (disposition == CREATE_NEW)
        oflags |= O_CREAT | O_EXCL;
    if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
        oflags |= O_CREAT;
    // Replaces the flags instead of adding to them, since Linux refuses to open a folder for
    // writing or with O_CREAT. An OPEN_ALWAYS request on a folder would otherwise fail.
    if (existed && S_ISDIR(before.st_mode))
        oflags = O_RDONLY | O_CLOEXEC | O_DIRECTORY;
    // The mode matters only when open creates the file, and the umask still reduces it. With 0444
    // the new descriptor can nevertheless be written, as permissions are checked at later opens.
    mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;

    int fd = open(path.c_str(), oflags, mode);
    if (fd < 0) {
        // O_EXCL makes CREATE_NEW atomic: a file that appears after the stat above still ends
        // here. So does a dangling symbolic link, which stat reports as missing.
        if (errno == EEXIST) {
            SetLastError(ERROR_FILE_EXISTS);
        } else {
            SdSetLastErrorForPath(path, errno);
        }
        return INVALID_HANDLE_VALUE;
    }
    // Device and inode are taken from the open descriptor and not from the earlier stat, so they
    // identify the file really opened even if the path was replaced in between.
    struct stat st;
    fstat(fd, &st);
    // No error is set here; the one the caller sees is the one shareAllows leaves.
    if (!FileObject::shareAllows(st.st_dev, st.st_ino, access, shareMode)) {
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
    if (truncates && existed && ftruncate(fd, 0) != 0) {
        // The error is recorded before close, which may change errno.
        SdSetLastErrorForPath(path, errno);
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
    std::string deletePath = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0 ? path : std::string();
    // The descriptor passes to the FileObject here; this function closes it only on the failure
    // paths above.
    HANDLE handle = KernelHandles::add(
        std::make_shared<FileObject>(fd, st.st_dev, st.st_ino, access, shareMode, std::move(deletePath)));
    // Set last, so that no earlier call can overwrite it. CREATE_ALWAYS and OPEN_ALWAYS use the
    // last error to tell a successful caller whether the file was already there.
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return handle;
}

// Serves CopyFile and also moveFile when the target lies on another file system. All refusals come
// before the target is opened, because that open truncates it.
bool copyContents(const std::string& from, const std::string& to, bool failIfExists) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        SdSetLastErrorForPath(from, errno);
        return false;
    }
    struct stat st;
    fstat(in, &st);
    // open accepts a folder for reading and only read would fail, by which time the target would
    // already have been created or emptied.
    if (S_ISDIR(st.st_mode)) {
        close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    struct stat targetSt;
    if (stat(to.c_str(), &targetSt) == 0) {
        if (failIfExists) {
            close(in);
            SetLastError(ERROR_FILE_EXISTS);
            return false;
        }
        // Comparing device and inode instead of names also catches hard links, symbolic links and
        // different spellings of the same path.
        if (targetSt.st_dev == st.st_dev && targetSt.st_ino == st.st_ino) {
            close(in);
            SetLastError(ERROR_SHARING_VIOLATION); // copying a file onto itself would empty it
            return false;
        }
        // The copy never registers a handle of its own, so it asks as if it were opening the
        // target for writing while sharing only reads.
        if (!FileObject::shareAllows(targetSt.st_dev, targetSt.st_ino, GENERIC_WRITE, FILE_SHARE_READ)) {
            close(in);
            return false;
        }
    }
    // O_EXCL covers a target that appears after the stat above. The mask 0777 passes on the
    // ordinary permission bits but not set-user-ID, set-group-ID or sticky.
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0),
                   st.st_mode & 0777);
    if (out < 0) {
        int e = errno;
        close(in);
        if (e == EEXIST)
            SetLastError(ERROR_FILE_EXISTS);
        else
            SdSetLastErrorForPath(to, e);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        // write may accept less than it was given. If 65536 bytes were read and the first write
        // takes 40000, the next one sends the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    // Keeps the errno of a failed read or write before the close calls can replace it. The value
    // has meaning only when ok is false.
    int e = errno;
    close(in);
    // Some file systems report a delayed write error only at close, so its result decides success
    // too. An earlier failure keeps its own error code.
    if (close(out) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        // Opening has already discarded any old contents, so what is removed here is an incomplete
        // copy.
        unlink(to.c_str());
        SetLastError(SdErrorFromErrno(e));
        return false;
    }
    return true;
}

// Renames where possible and falls back to copy and delete across file systems. lstat is used for
// both names, so a symbolic link is judged and moved as itself, not as the file it points to.
bool moveFile(const std::string& from, const std::string& to, DWORD flags) {
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) {
        SdSetLastErrorForPath(from, errno);
        return false;
    }
    if (!FileObject::deleteAllowed(from))
        return false;
    struct stat targetSt;
    bool targetExists = lstat(to.c_str(), &targetSt) == 0;
    if (targetExists) {
        // Two names for the same file skip the replacement rules and the target's delete check, so
        // moving a file onto its own name is not refused as a collision.
        bool same = targetSt.st_dev == st.st_dev && targetSt.st_ino == st.st_ino;
        if (!same &&
            ((flags & MOVEFILE_REPLACE_EXISTING) == 0 || S_ISDIR(targetSt.st_mode) || S_ISDIR(st.st_mode))) {
            // Without MOVEFILE_REPLACE_EXISTING any other existing target is a collision. With it,
            // the request gets here only because one side is a folder, hence the different error.
            SetLastError((flags & MOVEFILE_REPLACE_EXISTING) == 0 ? ERROR_ALREADY_EXISTS
                                                                  : ERROR_ACCESS_DENIED);
            return false;
        }
        if (!same && !FileObject::deleteAllowed(to))
            return false;
    }
    int r;
    if (targetExists) {
        r = rename(from.c_str(), to.c_str());
    } else {
        // Never replace a target that appears meanwhile.
        r = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        // EINVAL is what a file system without support for RENAME_NOREPLACE answers. Plain rename
        // is then tried; if EINVAL had another cause, such as moving a folder into itself, it
        // fails again and is reported below.
        if (r != 0 && errno == EINVAL)
            r = rename(from.c_str(), to.c_str());
    }
    if (r == 0)
        return true;
    // Reached when a target appeared between the lstat and the rename.
    if (errno == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    if (errno == EXDEV && !S_ISDIR(st.st_mode)) {
        // Another file system: Windows moves files there by copying, and so do we.
        if (!copyContents(from, to, false))
            return false;
        // The source is removed only after the copy has fully succeeded, so a failed copy leaves
        // it in place.
        if (unlink(from.c_str()) != 0) {
            SdSetLastErrorFromErrno();
            return false;
        }
        return true;
    }
    SdSetLastErrorForPath(to, errno);
    return false;
}

// Answers an empty string when getcwd fails; GetCurrentDirectoryA tests for that and reports
// errno.
std::string currentDirectory() {
    std::vector<char> buffer(PATH_MAX);
    if (getcwd(buffer.data(), buffer.size()) == nullptr)
        return std::string();
    return std::string(buffer.data());
}

// Absolute native path with "." and ".." components resolved textually.
std::string fullPath(const std::string& native) {
    // With the current folder /a/b, the name ../x/./y/ is joined to /a/b/../x/./y/ and becomes
    // /a/x/y/. Nothing is looked up on disk, so the path need not exist and symbolic links are not
    // followed.
    std::string joined = !native.empty() && native[0] == '/' ? native : currentDirectory() + "/" + native;
    std::vector<std::string> parts;
    size_t start = 0;
    // start may equal the length after a trailing slash; substr then yields an empty part, which
    // is skipped. The next step goes past the length and ends the loop.
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        std::string part = joined.substr(start, end - start);
        if (part == "..") {
            // A ".." at the root is dropped, so /../x becomes /x.
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    if (result.empty())
        result = "/";
    // A trailing slash is kept because GetFullPathNameA uses it to see that there is no last
    // component. The root already ends in one and must not get a second.
    if (!native.empty() && native.back() == '/' && result != "/")
        result += "/";
    return result;
}

bool getAttributesEx(const std::string& path, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
    if (level != GetFileExInfoStandard || info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        SdSetLastErrorForPath(path, path.empty() ? ENOENT : errno);
        return false;
    }
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
    data->dwFileAttributes = SdAttributesOf(st);
    // st_ctim is the time of the last status change on Linux, so a chmod, for example, moves the
    // value given here.
    data->ftCreationTime = SdFileTimeOf(st.st_ctim);
    data->ftLastAccessTime = SdFileTimeOf(st.st_atim);
    data->ftLastWriteTime = SdFileTimeOf(st.st_mtim);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    // Splits the size into two 32-bit halves: 5368709120 bytes (0x140000000) gives high 1 and low
    // 0x40000000. Folders report 0 instead of the size of their directory entry.
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    return true;
}

// stat follows symbolic links, so a link answers with its target's attributes and a dangling one
// counts as absent.
DWORD getAttributes(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        SdSetLastErrorForPath(path, path.empty() ? ENOENT : errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    return SdAttributesOf(st);
}

// lstat makes a symbolic link to a folder count as a link, so the link itself is deleted and the
// folder stays.
bool deleteFile(const std::string& path) {
    struct stat st;
    if (path.empty() || lstat(path.c_str(), &st) != 0) {
        SdSetLastErrorForPath(path, path.empty() ? ENOENT : errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (!FileObject::deleteAllowed(path))
        return false;
    if (unlink(path.c_str()) != 0) {
        SdSetLastErrorForPath(path, errno);
        return false;
    }
    return true;
}

bool createDirectory(const std::string& path) {
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // The umask reduces 0777. EEXIST covers a file of that name as well as a folder.
    if (mkdir(path.c_str(), 0777) != 0) {
        if (errno == EEXIST)
            SetLastError(ERROR_ALREADY_EXISTS);
        else
            SdSetLastErrorForPath(path, errno);
        return false;
    }
    return true;
}

} // namespace

extern "C" {

// The security attributes and the template handle are unnamed because they have no effect here.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flags, HANDLE) {
    return createFile(SdNativePath(name), access, shareMode, disposition, flags);
}

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flags, HANDLE) {
    return createFile(SdNativePath(name), access, shareMode, disposition, flags);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
    // Cleared before any check, so each early failure reports 0 bytes.
    if (read != nullptr)
        *read = 0;
    auto object = fileOf(file);
    if (!object)
        return FALSE;
    if (overlapped != nullptr || (buffer == nullptr && toRead > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!object->canRead()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD done = 0;
    // Repeats until the request is filled or the file ends. Asking for 64 bytes where 36 remain
    // reads 36, then gets 0 and succeeds with *read 36. A request for 0 bytes succeeds without
    // touching the descriptor.
    while (done < toRead) {
        // The leading :: is needed because the parameter named read hides the POSIX function.
        ssize_t n = ::read(object->fd(), static_cast<char*>(buffer) + done, toRead - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SdSetLastErrorFromErrno();
            if (read != nullptr)
                *read = done;
            return FALSE;
        }
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (read != nullptr)
        *read = done;
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
    if (written != nullptr)
        *written = 0;
    auto object = fileOf(file);
    if (!object)
        return FALSE;
    if (overlapped != nullptr || (buffer == nullptr && toWrite > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The handle's rights must be tested apart from the descriptor's: createFile may open O_RDWR
    // for a handle that asked only to read, and write would then succeed.
    if (!object->canWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD done = 0;
    while (done < toWrite) {
        ssize_t n = ::write(object->fd(), static_cast<const char*>(buffer) + done, toWrite - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes written before the error stay in the file, so *written reports them even
            // though the call fails.
            SdSetLastErrorFromErrno();
            if (written != nullptr)
                *written = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written != nullptr)
        *written = done;
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method) {
    auto object = fileOf(file);
    if (!object)
        return FALSE;
    int whence = method == FILE_BEGIN     ? SEEK_SET
                 : method == FILE_CURRENT ? SEEK_CUR
                 : method == FILE_END     ? SEEK_END
                                          : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    off_t base = whence == SEEK_SET ? 0 : lseek(object->fd(), 0, whence);
    if (base < 0) {
        SdSetLastErrorFromErrno();
        return FALSE;
    }
    // lseek would report a negative target as a plain EINVAL, so it is caught here for its own
    // error code. FILE_CURRENT at position 100 with distance -150 gives -50 and is refused.
    if (distance.QuadPart < 0 && base + distance.QuadPart < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return FALSE;
    }
    off_t position = lseek(object->fd(), base + distance.QuadPart, SEEK_SET);
    if (position < 0) {
        SdSetLastErrorFromErrno();
        return FALSE;
    }
    if (newPosition != nullptr)
        newPosition->QuadPart = position;
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
    LARGE_INTEGER move;
    // The low half goes through uint32_t so that its sign does not spill into the high half: high
    // 1 with distance -2147483648 gives 0x180000000, which is 6442450944. Without a high half the
    // distance is sign-extended, so -10 stays -10.
    if (distanceHigh != nullptr)
        move.QuadPart =
            static_cast<LONGLONG>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                  static_cast<uint32_t>(distance));
    else
        move.QuadPart = distance;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(file, move, &position, method))
        return INVALID_SET_FILE_POINTER;
    if (distanceHigh != nullptr)
        *distanceHigh = static_cast<LONG>(position.QuadPart >> 32);
    SetLastError(ERROR_SUCCESS); // lets callers tell a real 0xFFFFFFFF position from a failure
    return static_cast<DWORD>(position.QuadPart & 0xFFFFFFFF);
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
    auto object = fileOf(file);
    if (!object)
        return FALSE;
    struct stat st;
    if (fstat(object->fd(), &st) != 0) {
        SdSetLastErrorFromErrno();
        return FALSE;
    }
    // A null size is accepted, which leaves the call as a mere check of the handle.
    if (size != nullptr)
        size->QuadPart = S_ISDIR(st.st_mode) ? 0 : st.st_size;
    return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return INVALID_FILE_SIZE;
    if (sizeHigh != nullptr)
        *sizeHigh = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) >> 32);
    // A file of 4294967295 bytes answers the same value as INVALID_FILE_SIZE; the cleared error
    // marks it as a real size.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size.QuadPart & 0xFFFFFFFF);
}

BOOL GetDiskFreeSpaceExA(LPCSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFreeBytes) {
    const std::string path = SdNativePath(folder != nullptr && *folder != '\0' ? folder : ".");
    struct statvfs disk {};
    if (statvfs(path.c_str(), &disk) != 0) {
        // Saved at once because it is tested and converted below, after which errno could have
        // changed.
        const int error = errno;
        SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : SdErrorFromErrno(error));
        return FALSE;
    }
    // statvfs counts blocks in f_frsize units; f_bsize serves when that is 0. With a unit of 4096,
    // 1000 available blocks give 4096000 bytes. f_bavail leaves out blocks reserved for privileged
    // users, while f_bfree includes them.
    const ULONGLONG unit = disk.f_frsize != 0 ? disk.f_frsize : disk.f_bsize;
    if (freeToCaller != nullptr)
        freeToCaller->QuadPart = static_cast<ULONGLONG>(disk.f_bavail) * unit;
    if (totalBytes != nullptr)
        totalBytes->QuadPart = static_cast<ULONGLONG>(disk.f_blocks) * unit;
    if (totalFreeBytes != nullptr)
        totalFreeBytes->QuadPart = static_cast<ULONGLONG>(disk.f_bfree) * unit;
    return TRUE;
}

BOOL SetEndOfFile(HANDLE file) {
    auto object = fileOf(file);
    if (!object)
        return FALSE;
    if (!object->canWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Seeking by 0 reads the pointer without moving it. In a 100-byte file, a pointer at 10 cuts
    // the file to 10 bytes and one at 200 extends it with zeros.
    off_t position = lseek(object->fd(), 0, SEEK_CUR);
    if (position < 0 || ftruncate(object->fd(), position) != 0) {
        SdSetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
    auto object = fileOf(file);
    if (!object)
        return FALSE;
    if (!object->canWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // EINVAL means the descriptor's kind does not support syncing, which counts as success.
    if (fsync(object->fd()) != 0 && errno != EINVAL) {
        SdSetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileType(HANDLE file) {
    auto object = fileOf(file);
    if (!object)
        return FILE_TYPE_UNKNOWN;
    SetLastError(ERROR_SUCCESS);
    return FILE_TYPE_DISK;
}

BOOL DeleteFileA(LPCSTR name) {
    return deleteFile(SdNativePath(name)) ? TRUE : FALSE;
}
BOOL DeleteFileW(LPCWSTR name) {
    return deleteFile(SdNativePath(name)) ? TRUE : FALSE;
}

// MOVEFILE_REPLACE_EXISTING is not among the flags passed, which is what makes moveFile refuse an
// existing target.
BOOL MoveFileA(LPCSTR existing, LPCSTR target) {
    return moveFile(SdNativePath(existing), SdNativePath(target), MOVEFILE_COPY_ALLOWED) ? TRUE : FALSE;
}
BOOL MoveFileW(LPCWSTR existing, LPCWSTR target) {
    return moveFile(SdNativePath(existing), SdNativePath(target), MOVEFILE_COPY_ALLOWED) ? TRUE : FALSE;
}
BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags) {
    return moveFile(SdNativePath(existing), SdNativePath(target), flags) ? TRUE : FALSE;
}
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
    return moveFile(SdNativePath(existing), SdNativePath(target), flags) ? TRUE : FALSE;
}

BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists) {
    return copyContents(SdNativePath(existing), SdNativePath(target), failIfExists != FALSE) ? TRUE : FALSE;
}
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
    return copyContents(SdNativePath(existing), SdNativePath(target), failIfExists != FALSE) ? TRUE : FALSE;
}

BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) {
    return createDirectory(SdNativePath(name)) ? TRUE : FALSE;
}
BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) {
    return createDirectory(SdNativePath(name)) ? TRUE : FALSE;
}

BOOL RemoveDirectoryA(LPCSTR name) {
    std::string path = SdNativePath(name);
    if (path.empty() || rmdir(path.c_str()) != 0) {
        // POSIX lets rmdir report a folder with entries as either ENOTEMPTY or EEXIST.
        if (!path.empty() && (errno == ENOTEMPTY || errno == EEXIST))
            SetLastError(ERROR_DIR_NOT_EMPTY);
        else
            SdSetLastErrorForPath(path, path.empty() ? ENOENT : errno);
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR name) {
    return getAttributes(SdNativePath(name));
}
DWORD GetFileAttributesW(LPCWSTR name) {
    return getAttributes(SdNativePath(name));
}

BOOL SetFileAttributesA(LPCSTR name, DWORD attributes) {
    std::string path = SdNativePath(name);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        SdSetLastErrorForPath(path, path.empty() ? ENOENT : errno);
        return FALSE;
    }
    // chmod sets all mode bits at once, so the special bits are carried along. Read-only turns
    // 0664 into 0444; clearing it turns 0444 into 0644, giving write permission back to the owner
    // alone, and leaves a mode that already has a write bit unchanged.
    mode_t mode = st.st_mode & 07777;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        mode &= ~static_cast<mode_t>(0222);
    else if ((mode & 0222) == 0)
        mode |= 0200;
    if (chmod(path.c_str(), mode) != 0) {
        SdSetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileAttributesExA(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
    return getAttributesEx(SdNativePath(name), level, info) ? TRUE : FALSE;
}
BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
    return getAttributesEx(SdNativePath(name), level, info) ? TRUE : FALSE;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    std::string cwd = currentDirectory();
    if (cwd.empty()) {
        SdSetLastErrorFromErrno();
        return 0;
    }
    return sdfiles::copyOut(cwd, buffer, size);
}

// The current folder belongs to the whole process, so this changes how relative paths resolve in
// every thread.
BOOL SetCurrentDirectoryA(LPCSTR path) {
    std::string native = SdNativePath(path);
    if (native.empty() || chdir(native.c_str()) != 0) {
        SdSetLastErrorForPath(native, native.empty() ? ENOENT : errno);
        return FALSE;
    }
    return TRUE;
}

DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart) {
    std::string native = SdNativePath(name);
    if (native.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string full = fullPath(native);
    DWORD r = sdfiles::copyOut(full, buffer, size);
    if (filePart != nullptr) {
        *filePart = nullptr;
        // copyOut answers the length when the path fits and a larger number when it does not, so
        // *filePart never points into an unfilled buffer. For /a/b.txt, 8 means success and the
        // part starts at buffer + 3. fullPath returns at least "/", so back() has a character to
        // read.
        if (r <= full.size() && full.back() != '/')
            *filePart = buffer + full.rfind('/') + 1;
    }
    return r;
}

DWORD GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD size) {
    if (shortPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The native form is used only to test that the path exists; the caller gets back the spelling
    // it passed in.
    std::string native = SdNativePath(shortPath);
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        SdSetLastErrorForPath(native, errno);
        return 0;
    }
    // The name keeps its form; long and short names are the same here.
    return sdfiles::copyOut(shortPath, longPath, size);
}

// Forwards everything, so the null check, the existence test and the size rules are the same for
// both calls.
DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size) {
    return GetLongPathNameA(longPath, shortPath, size);
}

} // extern "C"
