/*
 * Changes the height by repeating or dropping whole lines without decoding them. The general
 * factory compares the heights and passes the source to the enlarging or the reducing class. In
 * both, m_position gives the source line wanted next and m_consumed counts the lines already
 * taken; comparing the two tells read() whether to skip ahead, read, or, when enlarging, copy the
 * saved line. skip() moves only the position, and the next read() lets the source catch up.
 */
#include "compactpdf/rst/geometry/RstScaleHeight0D.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"

#include <cstring>
#include <new>

using rstgeometry::fail;

namespace {
bool whole_line_coding(int32_t coding) {
    return coding == RstHeader::CODING_RAW || coding == RstHeader::CODING_RLE_BILEVEL ||
           coding == RstHeader::CODING_RLE_MULTI;
}
} // namespace

RstScaleHeight0D::RstScaleHeight0D(RstRead* source, uint32_t newHeight, int startFlag)
    : RstScaleHeight(source, newHeight), m_startFlag(startFlag) {}

void RstScaleHeight0D::prepare() {
    m_step = default_step();
    m_position = m_startFlag != 0 ? 0 : m_step / 2;
}

int RstScaleHeight0D::skip(int n) {
    for (int i = 0; i < n; ++i) {
        if (m_produced >= m_outputHeight) {
            // The end cuts the count short: with 5 output lines and 3 produced, skip(4) answers 2.
            return i;
        }
        ++m_produced;
        m_position += m_step;
    }
    return n < 0 ? 0 : n;
}

RstRoot* RstScaleHeight0D::create(RstRoot* source, uint32_t newHeight, int startFlag) {
    constexpr const char* kText = "RstScaleHeight0D::create()";
    if (dynamic_cast<RstRead*>(source) == nullptr || newHeight == 0) {
        // The guard is made only on the failing paths. Otherwise the source goes to a factory with
        // a guard of its own, or back to the caller.
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    if (!whole_line_coding(h.coding)) {
        RstCreateGuard guard(source);
        return fail(INVALID_DATA, kText);
    }
    const uint32_t height = static_cast<uint32_t>(h.height);
    if (newHeight > height) {
        return RstScaleHeight0DE::create(source, newHeight, startFlag);
    }
    if (newHeight < height) {
        return RstScaleHeight0DR::create(source, newHeight, startFlag);
    }
    return source;
}

template <class Node>
RstRoot* RstScaleHeight0D::create_kind(RstRoot* source, uint32_t newHeight, int startFlag, bool larger,
                                       const char* text) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || newHeight == 0) {
        return fail(INVALID_PARAM, text);
    }
    const RstHeader h(source);
    const uint32_t height = static_cast<uint32_t>(h.height);
    // An equal height is refused both ways. The reducer relies on this: with fewer lines out than
    // in, step is at least 4096, so no source line is wanted twice and it needs no saved copy.
    if (larger ? newHeight <= height : newHeight >= height) {
        return fail(INVALID_PARAM, text);
    }
    if (!whole_line_coding(h.coding)) {
        return fail(INVALID_DATA, text);
    }
    return rst_create_end(new (std::nothrow) Node(reader, newHeight, startFlag), guard);
}

RstRoot* RstScaleHeight0DE::create(RstRoot* source, uint32_t newHeight, int startFlag) {
    return create_kind<RstScaleHeight0DE>(source, newHeight, startFlag, true, "RstScaleHeight0DE::create()");
}

RstRoot* RstScaleHeight0DR::create(RstRoot* source, uint32_t newHeight, int startFlag) {
    return create_kind<RstScaleHeight0DR>(source, newHeight, startFlag, false, "RstScaleHeight0DR::create()");
}

bool RstScaleHeight0DE::initiate() {
    m_saved.reset(new (std::nothrow) uint8_t[m_lineBytes + 1]);
    if (!m_saved) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstScaleHeight0DE::initiate()");
        return false;
    }
    return true;
}

int RstScaleHeight0DE::read(uint8_t* line) {
    if (m_produced >= m_outputHeight) {
        return 0;
    }
    // Counted before the source is asked, so a line that fails to arrive still uses up one of the
    // output lines.
    ++m_produced;
    const int64_t wanted = m_position >> 12;
    if (wanted < static_cast<int64_t>(m_consumed)) {
        std::memcpy(line, m_saved.get(), static_cast<size_t>(m_savedBytes));
    } else {
        if (wanted > static_cast<int64_t>(m_consumed)) {
            const int skipped = source()->skip(static_cast<int>(wanted - m_consumed));
            m_consumed += static_cast<uint32_t>(skipped > 0 ? skipped : 0);
        }
        const int n = source()->read(line);
        if (n <= 0) {
            m_savedBytes = 0;
            return 0;
        }
        // Run-length lines vary in length, so the length is kept for a repeat; it is also the
        // answer for this line.
        m_savedBytes = n;
        ++m_consumed;
        if (((m_position + m_step) >> 12) < static_cast<int64_t>(m_consumed)) {
            std::memcpy(m_saved.get(), line, static_cast<size_t>(n));
        }
    }
    m_position += m_step;
    return m_savedBytes;
}

int RstScaleHeight0DR::read(uint8_t* line) {
    if (m_produced >= m_outputHeight) {
        return 0;
    }
    ++m_produced;
    const int64_t wanted = m_position >> 12;
    if (wanted > static_cast<int64_t>(m_consumed)) {
        const int skipped = source()->skip(static_cast<int>(wanted - m_consumed));
        m_consumed += static_cast<uint32_t>(skipped > 0 ? skipped : 0);
    }
    const int n = source()->read(line);
    if (n > 0) {
        ++m_consumed;
        m_position += m_step;
    }
    return n < 0 ? 0 : n;
}
