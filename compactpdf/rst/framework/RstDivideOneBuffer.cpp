/*
 * Keeps the last line read from the source together with its line number. read() copies that line
 * out when the number equals the reader's position, and otherwise repositions the source and
 * refills the block that initiate() made.
 */
#include "compactpdf/rst/framework/RstDivideOneBuffer.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>

RstDivideOneBuffer* RstDivideOneBuffer::create(RstRead* source) {
    RstCreateGuard guard(source);
    if (!check_source(source, "RstDivideOneBuffer::create()")) {
        return nullptr;
    }
    return rst_create_end(new RstDivideOneBuffer(source), guard);
}

bool RstDivideOneBuffer::initiate() {
    m_block = BlockBuffer::make(m_lineBytes);
    if (!m_block) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstDivideOneBuffer::initiate()");
        return false;
    }
    return true;
}

int RstDivideOneBuffer::read(uint8_t* line, RstDivideReader* reader) {
    const int position = position_of(reader);
    if (m_block->line == position) {
        std::memcpy(line, m_block->bytes.get(), static_cast<size_t>(m_block->length));
        set_position(reader, position + 1);
        return m_block->length;
    }
    if (!reposition(static_cast<uint32_t>(position))) {
        return 0;
    }
    m_block->length = m_source->read(m_block->bytes.get());
    if (m_block->length != 0) {
        std::memcpy(line, m_block->bytes.get(), static_cast<size_t>(m_block->length));
        // m_sourcePosition is raised only below, so it still names the line just read: at 5, the
        // block is tagged 5 and the reader moves on to 6.
        m_block->line = static_cast<int>(m_sourcePosition);
    } else {
        // Positions count from 0, so -1 keeps the emptied block from matching a reader.
        m_block->line = -1;
    }
    ++m_sourcePosition;
    set_position(reader, static_cast<int>(m_sourcePosition));
    return m_block->length;
}
