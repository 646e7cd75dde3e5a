/*
 * Serves each reader straight from the source: read() brings the source to that reader's line,
 * then hands on whatever the source delivers.
 */
#include "compactpdf/rst/framework/RstDivideNoBuffer.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"

RstDivideNoBuffer* RstDivideNoBuffer::create(RstRead* source) {
    RstCreateGuard guard(source);
    if (!check_source(source, "RstDivideNoBuffer::create()")) {
        return nullptr;
    }
    return rst_create_end(new RstDivideNoBuffer(source), guard);
}

int RstDivideNoBuffer::read(uint8_t* line, RstDivideReader* reader) {
    if (!reposition(static_cast<uint32_t>(position_of(reader)))) {
        return 0;
    }
    const int got = m_source->read(line);
    // A result of 0 moves neither the source position nor the reader.
    if (got != 0) {
        ++m_sourcePosition;
        set_position(reader, static_cast<int>(m_sourcePosition));
    }
    return got;
}
