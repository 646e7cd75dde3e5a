#pragma once

#include <cstdint>
#include <cstdio>

#include "compactpdf/rst/framework/FileBase.h"

/// A stdio stream owned by its holder.
class PosixFile : public FileBase {
public:
    PosixFile() = default;
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    /// fread of n bytes; answers the count. When fewer than n came and the stream is not at its
    /// end of file, reports IO_ERROR ("PosixFile::read()").
    int32_t read(void* buf, int32_t n);

    /// ftell, or -1 when there is no stream.
    int64_t raw_tell() const;

    /// fseek with whence SEEK_SET, SEEK_CUR or SEEK_END; answers the new offset or -1.
    int64_t raw_seek(int64_t offset, int whence);

    /// Closes the stream when one is open.
    void close_stream();

protected:
    std::FILE* m_stream = nullptr;
};
