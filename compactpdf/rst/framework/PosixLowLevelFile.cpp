#include "compactpdf/rst/framework/PosixLowLevelFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool PosixLowLevelFile::open_for_reading(const std::string& path) {
    close_descriptor();
    m_path = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return m_fd >= 0;
}

bool PosixLowLevelFile::open_for_writing(const std::string& path) {
    close_descriptor();
    m_path = path;
    m_writtenDevice = m_writtenInode = 0;
    struct stat st {};
    // Something else than a regular file is not opened at all: opening a device can act already.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return false;
    // Opened without truncating and without waiting for a FIFO's reader, so that what was opened (the
    // path may name something else by now) is checked before anything of it changes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_fd = fd;
    m_writtenDevice = static_cast<uint64_t>(st.st_dev);
    m_writtenInode = static_cast<uint64_t>(st.st_ino);
    return true;
}
