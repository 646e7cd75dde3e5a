/*
 * Emulates Windows share modes inside one process with a table of open files behind a mutex. A
 * FileObject enters its file there on construction and takes it out on destruction. shareAllows
 * and deleteAllowed only read the table, so a new open has to be checked before its FileObject
 * exists, or it would be compared with itself.
 */
#include "platform/files/FileObject.h"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/files/WinFiles.h"

namespace {

// Device and inode identify the file, so that two paths or hard links to one file meet in the same
// check.
struct OpenEntry {
    dev_t device;
    ino_t inode;
    DWORD access;
    DWORD shareMode;
    const FileObject* owner;
};

struct OpenFiles {
    std::mutex lock;
    std::vector<OpenEntry> entries;
};

OpenFiles& openFiles() {
    static OpenFiles* files = new OpenFiles; // outlives every handle, also at process exit
    return *files;
}

bool reads(DWORD access) {
    return (access & (GENERIC_READ | GENERIC_ALL)) != 0;
}
bool writes(DWORD access) {
    return (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
}

bool hasDataAccess(DWORD access) {
    return reads(access) || writes(access);
}

// Windows share rules: each side's access must be allowed by the other side's share mode.
// A handle without data access (attributes only) takes no part in the check.
bool compatible(DWORD accessA, DWORD shareA, DWORD accessB, DWORD shareB) {
    if (!hasDataAccess(accessA) || !hasDataAccess(accessB))
        return true;
    if (reads(accessA) && (shareB & FILE_SHARE_READ) == 0)
        return false;
    if (writes(accessA) && (shareB & FILE_SHARE_WRITE) == 0)
        return false;
    if (reads(accessB) && (shareA & FILE_SHARE_READ) == 0)
        return false;
    // With A reading and sharing FILE_SHARE_READ, a B that reads and writes and shares
    // FILE_SHARE_READ passes the first three tests and fails here.
    if (writes(accessB) && (shareA & FILE_SHARE_WRITE) == 0)
        return false;
    return true;
}

} // namespace

// Takes over fd, which the destructor closes.
FileObject::FileObject(int fd, dev_t device, ino_t inode, DWORD access, DWORD shareMode,
                       std::string deleteOnClosePath)
    : KernelObject(Kind::File), fd_(fd), device_(device), inode_(inode), access_(access),
      shareMode_(shareMode), deleteOnClosePath_(std::move(deleteOnClosePath)) {
    OpenFiles& files = openFiles();
    std::lock_guard<std::mutex> guard(files.lock);
    files.entries.push_back({device_, inode_, access_, shareMode_, this});
}

FileObject::~FileObject() {
    {
        // The lock covers the table only and is released before the file system calls.
        OpenFiles& files = openFiles();
        std::lock_guard<std::mutex> guard(files.lock);
        for (auto it = files.entries.begin(); it != files.entries.end(); ++it) {
            if (it->owner == this) {
                files.entries.erase(it);
                break;
            }
        }
    }
    // POSIX lets an open file be unlinked: the name goes now, the data once no link or descriptor
    // is left. An empty path means the file is kept.
    if (!deleteOnClosePath_.empty())
        unlink(deleteOnClosePath_.c_str());
    close(fd_);
}

bool FileObject::canRead() const {
    return reads(access_);
}

bool FileObject::canWrite() const {
    return writes(access_);
}

bool FileObject::shareAllows(dev_t device, ino_t inode, DWORD access, DWORD shareMode) {
    OpenFiles& files = openFiles();
    std::lock_guard<std::mutex> guard(files.lock);
    for (const OpenEntry& e : files.entries) {
        if (e.device == device && e.inode == inode && !compatible(e.access, e.shareMode, access, shareMode)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        }
    }
    return true;
}

bool FileObject::deleteAllowed(const std::string& nativePath) {
    struct stat st;
    // A path that stat cannot follow has nothing to compare, so the answer is true and the last
    // error is left alone.
    if (stat(nativePath.c_str(), &st) != 0)
        return true;
    OpenFiles& files = openFiles();
    std::lock_guard<std::mutex> guard(files.lock);
    for (const OpenEntry& e : files.entries) {
        // Handles opened for attributes only do not block a delete, whatever their share mode.
        if (e.device == st.st_dev && e.inode == st.st_ino && hasDataAccess(e.access) &&
            (e.shareMode & FILE_SHARE_DELETE) == 0) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        }
    }
    return true;
}
