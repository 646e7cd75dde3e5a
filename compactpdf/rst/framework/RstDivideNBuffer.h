#pragma once

#include "compactpdf/rst/framework/BlockBuffer.h"
#include "compactpdf/rst/framework/RstDivide.h"

#include <cstdint>
#include <deque>
#include <memory>

/// Mode 2: holds the last N lines read from the source, oldest first, so a reader that lags at most N
/// lines behind the most advanced one never makes the source read again. Each read that misses the
/// buffer reads one source line, into a new block while fewer than N are held, else into the oldest.
class RstDivideNBuffer : public RstDivide {
public:
    /// A null source or N = 0 reports -2 under "RstDivideNBuffer::create()".
    static RstDivideNBuffer* create(RstRead* source, uint32_t capacity);

    int read(uint8_t* line, RstDivideReader* reader) override;

    uint32_t capacity() const { return m_capacity; }
    /// Lines held now.
    size_t held() const { return m_blocks.size(); }

private:
    RstDivideNBuffer(RstRead* source, uint32_t capacity) : RstDivide(source), m_capacity(capacity) {}

    uint32_t m_capacity;
    std::deque<std::unique_ptr<BlockBuffer>> m_blocks;
};
