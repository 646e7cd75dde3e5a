#pragma once

#include "compactpdf/rst/framework/RstRead.h"

#include <cstdint>
#include <memory>

/// One chunk of a coded source, handed out byte by byte count: the bytes of a chunk that one link does not
/// take stay for the next, so links cut the coded stream at exact byte counts.
class RstCodeBuffer {
public:
    /// A buffer of the source's line_bytes() bytes; when it cannot be had, reports -1 under
    /// "RstCodeBuffer::RstCodeBuffer()" and the buffer is unusable (valid() false).
    explicit RstCodeBuffer(RstRead* source);

    bool valid() const { return m_data != nullptr; }

    /// Copies up to n bytes to out, refilling from the source whenever the chunk is used up; stops when a
    /// refill answers no bytes. Answers the count copied.
    int copy(uint8_t* out, int n);

    /// Bytes of the current chunk not yet handed out.
    int pending() const { return m_length - m_position; }

private:
    RstRead* m_source;
    int m_capacity;
    std::unique_ptr<uint8_t[]> m_data;
    int m_length = 0;
    int m_position = 0;
};
