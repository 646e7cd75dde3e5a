#pragma once
// The kernel object behind a file handle, and the process's table of open files that
// enforces share modes. Used by the file calls of this folder only.

#include <sys/types.h>

#include <string>

#include "platform/base/KernelObject.h"
#include "platform/base/WinTypes.h"

class FileObject : public KernelObject {
public:
    FileObject(int fd, dev_t device, ino_t inode, DWORD access, DWORD shareMode,
               std::string deleteOnClosePath);
    ~FileObject() override;

    int fd() const { return fd_; }
    DWORD access() const { return access_; }
    bool canRead() const;
    bool canWrite() const;

    /// False (and ERROR_SHARING_VIOLATION set) when an open handle of this process on the
    /// file does not allow the requested access and share mode, or the reverse.
    static bool shareAllows(dev_t device, ino_t inode, DWORD access, DWORD shareMode);
    /// False (and ERROR_SHARING_VIOLATION set) when the file at a native path is open without
    /// FILE_SHARE_DELETE.
    static bool deleteAllowed(const std::string& nativePath);

private:
    int fd_;
    dev_t device_;
    ino_t inode_;
    DWORD access_;
    DWORD shareMode_;
    std::string deleteOnClosePath_;
};
