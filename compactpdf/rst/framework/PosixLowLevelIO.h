#pragma once

#include <cstdint>

#include "compactpdf/rst/framework/FileBase.h"

/// A POSIX file descriptor and the blocking reads and writes on it.
class PosixLowLevelIO : public FileBase {
public:
    PosixLowLevelIO() = default;
    PosixLowLevelIO(const PosixLowLevelIO&) = delete;
    PosixLowLevelIO& operator=(const PosixLowLevelIO&) = delete;

    /// Reads up to n bytes, repeating until n came or the file ended; answers the count.
    /// A read error is reported as IO_ERROR ("PosixLowLevelIO::read()"); when the report returns,
    /// the count read so far is answered.
    int32_t read(void* buf, int32_t n);

    /// Writes n bytes, repeating until all went or a call wrote nothing; answers the count written.
    /// Failures are not reported.
    int32_t write_all(const void* buf, int32_t n);

    /// Current offset, or -1 when there is no descriptor or it cannot seek.
    int64_t raw_tell() const;

    /// lseek with whence SEEK_SET, SEEK_CUR or SEEK_END; answers the new offset or -1.
    int64_t raw_seek(int64_t offset, int whence);

    /// Closes the descriptor when one is open; afterwards it is -1.
    void close_descriptor();

protected:
    int m_fd = -1;
};
