#pragma once
// Work buffer of the file copies: as large as requested, or the largest halving of it that
// can be had.

#include <cstdint>

class CopyBuffer {
public:
    /// Tries `size` bytes, halving after each failure while the size tried was at least 130
    /// bytes; throws 8 when nothing can be had.
    explicit CopyBuffer(uint32_t size);
    ~CopyBuffer();
    CopyBuffer(const CopyBuffer&) = delete;
    CopyBuffer& operator=(const CopyBuffer&) = delete;

    uint32_t Size() const { return m_size; }
    void* Data() const { return m_data; }

private:
    uint32_t m_size;
    void* m_data;
};
