#pragma once
// Gives an unbuffered file a buffer for the life of a block.

#include <cstdint>

class CComFile;

class StFileBuffering {
public:
    /// SetBufferSize(size, or 0x4000 when size <= 0) unless the file has a buffer.
    StFileBuffering(CComFile* file, int32_t size);
    /// Removes the buffer it added (pending bytes are written first).
    ~StFileBuffering();
    StFileBuffering(const StFileBuffering&) = delete;
    StFileBuffering& operator=(const StFileBuffering&) = delete;

private:
    CComFile* m_file;
    bool m_added;
};
