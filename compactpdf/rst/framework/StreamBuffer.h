#pragma once

#include <cstdint>
#include <memory>

/// The block and bookkeeping of the storage buffers. Positions are absolute positions in the
/// decorated storage: the block holds the bytes of positions [m_start, m_end) at offsets
/// 0 .. m_end - m_start, and m_position is the position of the buffered stream.
class StreamBuffer {
protected:
    /// A block of bufferSize bytes (at least 1); all three positions at position.
    StreamBuffer(int32_t bufferSize, int32_t position);

    /// Replaces the block by one of n bytes holding the first count bytes of the old one.
    void resize_block(int32_t n, int32_t count);

    std::unique_ptr<uint8_t[]> m_block;
    int32_t m_position;
    int32_t m_end;
    int32_t m_start;
    int32_t m_bufferSize;
};
