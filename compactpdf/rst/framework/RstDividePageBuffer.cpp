/*
 * Copies the whole page out of the source when initiate() runs, then serves every reader from that
 * copy. initiate() also fills a table that points at each line within the page; read() looks up
 * the reader's position there, while skip() only moves the position.
 */
#include "compactpdf/rst/framework/RstDividePageBuffer.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <new>

RstDividePageBuffer* RstDividePageBuffer::create(RstRead* source) {
    RstCreateGuard guard(source);
    if (!check_source(source, "RstDividePageBuffer::create()")) {
        return nullptr;
    }
    if (RstHeader(source).coding != RstHeader::CODING_RAW) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, "RstDividePageBuffer::create()");
        return nullptr;
    }
    return rst_create_end(new RstDividePageBuffer(source), guard);
}

bool RstDividePageBuffer::initiate() {
    const int64_t bytes = int64_t{height()} * (m_lineBytes > 0 ? m_lineBytes : 0);
    if (bytes > 0) {
        m_page.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
    }
    // A failed table allocation drops the page as well, so the one check below reports either
    // shortage.
    try {
        m_lines.resize(static_cast<size_t>(height()));
    } catch (const std::bad_alloc&) {
        m_page.reset();
    }
    if (bytes > 0 && !m_page) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstDividePageBuffer::initiate()");
        return false;
    }
    for (int i = 0; i < height(); ++i) {
        uint8_t* slice = m_page.get() + int64_t{i} * m_lineBytes;
        const int got = m_source->read(slice);
        // Lines sit at fixed steps of m_lineBytes, so a short line ends the creation.
        if (got != m_lineBytes) {
            return false;
        }
        m_lines[static_cast<size_t>(i)] = LineEntry{slice, got};
        ++m_sourcePosition;
    }
    // The link may go only now that the last line is copied; later calls need just m_page, m_lines
    // and m_header.
    end_source_link();
    return true;
}

int RstDividePageBuffer::read(uint8_t* line, RstDivideReader* reader) {
    const int position = position_of(reader);
    if (position >= height()) {
        return 0;
    }
    const LineEntry& entry = m_lines[static_cast<size_t>(position)];
    std::memcpy(line, entry.bytes, static_cast<size_t>(entry.length));
    set_position(reader, position + 1);
    return entry.length;
}

int RstDividePageBuffer::skip(int n, RstDivideReader* reader) {
    if (n <= 0) {
        return 0;
    }
    const int position = position_of(reader);
    // The sum is taken in 64 bits so that a huge n cannot wrap. With height 10 and position 8,
    // skipping 5 stops at 10 and returns 2.
    if (int64_t{position} + n > height()) {
        set_position(reader, height());
        return height() - position;
    }
    set_position(reader, position + n);
    return n;
}
