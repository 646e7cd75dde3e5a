/*
 * Keeps a window of the lines last read from the source. read() looks there first; on a miss it
 * brings the source to the reader's line, reads it and appends it, pushing out the oldest once the
 * window is full. A rewind can leave the window out of line order, so blocks are matched by their
 * stored number and not by place.
 */
#include "compactpdf/rst/framework/RstDivideNBuffer.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>

RstDivideNBuffer* RstDivideNBuffer::create(RstRead* source, uint32_t capacity) {
    RstCreateGuard guard(source);
    if (!check_source(source, "RstDivideNBuffer::create()")) {
        return nullptr;
    }
    // With no capacity, read() would go straight to the replacing branch and take the front of an
    // empty list.
    if (capacity == 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstDivideNBuffer::create()");
        return nullptr;
    }
    return rst_create_end(new RstDivideNBuffer(source, capacity), guard);
}

int RstDivideNBuffer::read(uint8_t* line, RstDivideReader* reader) {
    const int position = position_of(reader);
    // 1. Served from the buffer when the line is held.
    for (const auto& block : m_blocks) {
        if (block->line == position) {
            std::memcpy(line, block->bytes.get(), static_cast<size_t>(block->length));
            set_position(reader, position + 1);
            return block->length;
        }
    }
    // 2. Otherwise one line from the source, at the reader's position.
    if (!reposition(static_cast<uint32_t>(position))) {
        return 0;
    }
    if (m_blocks.size() < m_capacity) {
        std::unique_ptr<BlockBuffer> block =
            BlockBuffer::make(m_lineBytes, static_cast<int>(m_sourcePosition));
        if (!block) {
            RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstDivideNBuffer::read()");
            return 0;
        }
        block->length = m_source->read(block->bytes.get());
        // Nothing has changed yet at this point: the window and both positions stay as they were.
        if (block->length == 0) {
            return 0;
        }
        m_blocks.push_back(std::move(block));
    } else {
        // The oldest line is the one replaced.
        std::unique_ptr<BlockBuffer> block = std::move(m_blocks.front());
        m_blocks.pop_front();
        block->length = m_source->read(block->bytes.get());
        if (block->length == 0) {
            // The old line was given up for this read, so the block gets a number that no reader
            // position matches. Back at the front, it is the next to be reused.
            block->line = -1;
            m_blocks.push_front(std::move(block));
            return 0;
        }
        // The count is raised only further down, so here it is still the number of the line just
        // read.
        block->line = static_cast<int>(m_sourcePosition);
        m_blocks.push_back(std::move(block));
    }
    // 3. Hand out the newest line.
    ++m_sourcePosition;
    const BlockBuffer& newest = *m_blocks.back();
    std::memcpy(line, newest.bytes.get(), static_cast<size_t>(newest.length));
    set_position(reader, position + 1);
    return newest.length;
}
