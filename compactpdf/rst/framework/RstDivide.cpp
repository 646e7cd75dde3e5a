/*
 * Lets several readers, each at its own line, draw on one source. create() picks the buffering
 * class by mode, and the helpers here reconcile two positions: the reader's m_position and the
 * shared m_sourcePosition. reposition() moves the source to a wanted line, rewinding if it must,
 * while skip_unbuffered() moves a reader and pushes the source only when the reader would pass it.
 */
#include "compactpdf/rst/framework/RstDivide.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstDivideFullBuffer.h"
#include "compactpdf/rst/framework/RstDivideNBuffer.h"
#include "compactpdf/rst/framework/RstDivideNoBuffer.h"
#include "compactpdf/rst/framework/RstDivideOneBuffer.h"
#include "compactpdf/rst/framework/RstDividePageBuffer.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

// The source is dereferenced in the initialiser list, so a factory must refuse null before
// constructing.
RstDivide::RstDivide(RstRead* source)
    : RstRoot(source), m_source(source), m_lineBytes(source->line_bytes()) {}

RstDivide* RstDivide::create(RstRead* source, int mode, int n) {
    RstCreateGuard guard(source);
    // A mode outside the table makes no divide: answering the source in its place would hand the
    // callers a node that is not one.
    if (source == nullptr || mode < 0 || mode > 4 || (mode == 2 && n < 0)) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstDivide::create()");
        return nullptr;
    }
    RstDivide* divide = nullptr;
    switch (mode) {
    case 0:
        divide = RstDivideNoBuffer::create(source);
        break;
    case 1:
        divide = RstDivideOneBuffer::create(source);
        break;
    case 2:
        // The casts give the branches of the conditional one common pointer type.
        divide = n == 0 ? static_cast<RstDivide*>(RstDivideNoBuffer::create(source))
                 : n == 1
                     ? static_cast<RstDivide*>(RstDivideOneBuffer::create(source))
                     : static_cast<RstDivide*>(RstDivideNBuffer::create(source, static_cast<uint32_t>(n)));
        break;
    case 3:
        divide = RstDivideFullBuffer::create(source);
        break;
    default:
        divide = RstDividePageBuffer::create(source);
        break;
    }
    // This guard holds a retain of its own, apart from what the mode's factory does. Left armed,
    // it would mark the source of a finished divide creation failed.
    if (divide != nullptr) {
        guard.disarm();
    }
    return divide;
}

bool RstDivide::check_source(RstRead* source, const char* text) {
    if (source == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return false;
    }
    return true;
}

// Valid only while the source is held; a mode that lets go of it early has to answer from a copy.
void RstDivide::header(RstHeader& out) {
    m_source->header(out);
}

RstDivideReader* RstDivide::create_reader() {
    return RstDivideReader::create(this);
}

void RstDivide::reset(RstDivideReader* reader) {
    reader->m_position = 0;
}

int RstDivide::skip(int n, RstDivideReader* reader) {
    return skip_unbuffered(n, reader);
}

int RstDivide::position_of(const RstDivideReader* reader) {
    return reader->m_position;
}

void RstDivide::set_position(RstDivideReader* reader, int position) {
    reader->m_position = position;
}

bool RstDivide::reposition(uint32_t k) {
    if (m_sourcePosition == k) {
        return true;
    }
    if (k < m_sourcePosition) {
        m_source->reset();
        m_sourcePosition = 0;
    }
    if (k > m_sourcePosition) {
        const int skipped = m_source->skip(static_cast<int>(k - m_sourcePosition));
        m_sourcePosition += static_cast<uint32_t>(skipped > 0 ? skipped : 0);
    }
    return m_sourcePosition == k;
}

int RstDivide::skip_unbuffered(int n, RstDivideReader* reader) {
    if (n <= 0) {
        return 0;
    }
    const auto old = static_cast<uint32_t>(reader->m_position);
    const uint32_t target = old + static_cast<uint32_t>(n);
    if (target <= m_sourcePosition) {
        reader->m_position = static_cast<int>(target);
        return n;
    }
    const int skipped = m_source->skip(static_cast<int>(target - m_sourcePosition));
    m_sourcePosition += static_cast<uint32_t>(skipped > 0 ? skipped : 0);
    if (m_sourcePosition <= old) {
        // The source did not get past this reader (it had been rewound for another one and cannot move
        // on): the reader stays where it was.
        return 0;
    }
    reader->m_position = static_cast<int>(m_sourcePosition);
    return static_cast<int>(m_sourcePosition - old);
}

void RstDivide::end_source_link() noexcept {
    // The pointer is cleared before the link is ended, so holds_source() is already false while
    // the source goes, and a second call does nothing.
    if (m_source != nullptr) {
        m_source = nullptr;
        end_sources();
    }
}
