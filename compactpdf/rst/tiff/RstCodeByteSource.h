#pragma once

#include "compactpdf/rst/framework/RstRead.h"

#include <cstdint>
#include <vector>

/// Hands out the bytes of a code reader one at a time, refilling its buffer with one read of the source
/// when it runs empty. Used by the TIFF decoders in front of their code reader.
class RstCodeByteSource {
public:
    /// A buffer of the source's line_bytes() (at least 1 byte).
    void attach(RstRead* source);
    /// The next byte, or -1 when the source gives no more.
    int next();
    /// Forgets the buffered bytes.
    void clear() { m_fill = m_pos = 0; }

private:
    RstRead* m_source = nullptr;
    std::vector<uint8_t> m_buffer;
    int m_fill = 0;
    int m_pos = 0;
};
