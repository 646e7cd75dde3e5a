/*
 * Moves bytes and offsets through the POSIX descriptor m_fd. Transfers loop because one system
 * call may move only part of the request, and an interrupted call is tried again. A failed read is
 * reported, while a failed write shows only as a short count.
 */
#include "compactpdf/rst/framework/PosixLowLevelIO.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cerrno>
#include <unistd.h>

int32_t PosixLowLevelIO::read(void* buf, int32_t n) {
    if (n <= 0)
        return 0;
    auto* out = static_cast<unsigned char*>(buf);
    int32_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(m_fd, out + done, static_cast<size_t>(n - done));
        if (got > 0) {
            // With n 10 and a first call that gives 4, the next asks for 6 bytes at out + 4.
            done += static_cast<int32_t>(got);
            continue;
        }
        if (got == 0)
            return done; // end of file
        // got is negative here, so errno belongs to this call.
        if (errno == EINTR)
            continue;
        RstEnvironment::instance()->report(this, IO_ERROR, "PosixLowLevelIO::read()");
        return done;
    }
    return n;
}

int32_t PosixLowLevelIO::write_all(const void* buf, int32_t n) {
    if (n <= 0)
        return 0;
    const auto* in = static_cast<const unsigned char*>(buf);
    int32_t done = 0;
    while (done < n) {
        const ssize_t put = ::write(m_fd, in + done, static_cast<size_t>(n - done));
        if (put > 0) {
            done += static_cast<int32_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        // A count of 0 also ends the loop, since retrying it could spin forever.
        break;
    }
    return done;
}

int64_t PosixLowLevelIO::raw_tell() const {
    if (m_fd < 0)
        return -1;
    return ::lseek(m_fd, 0, SEEK_CUR);
}

int64_t PosixLowLevelIO::raw_seek(int64_t offset, int whence) {
    if (m_fd < 0)
        return -1;
    return ::lseek(m_fd, static_cast<off_t>(offset), whence);
}

void PosixLowLevelIO::close_descriptor() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
