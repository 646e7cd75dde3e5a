/*
 * Holds the common part of the quarter-turn nodes and the front that chooses among them. initiate
 * stores the whole source page and changes the header to the turned size, after which output lines
 * are built from memory through page_line and next_line. create tries run-length lines first, then
 * the block turner, then the line rotators by pixel layout.
 */
#include "compactpdf/rst/geometry/RstRotate90.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/RstRotate90Block.h"
#include "compactpdf/rst/geometry/RstRotate90Lines.h"
#include "compactpdf/rst/geometry/RstRotate90RLE.h"

#include <algorithm>
#include <new>
#include <utility>

int RstRotate90::reduce_angle(int angle) {
    // The remainder keeps the sign, so -90 needs a whole turn added to become 270.
    const int reduced = angle % 360;
    return reduced < 0 ? reduced + 360 : reduced;
}

RstRotate90::RstRotate90(RstRead* source, int angle) : RstProcess(source), m_header(source), m_angle(angle) {
    // The source's measures are kept apart because initiate swaps width and height in m_header;
    // negative ones count as 0.
    m_sourceWidth = static_cast<uint32_t>(std::max(m_header.width, 0));
    m_sourceHeight = static_cast<uint32_t>(std::max(m_header.height, 0));
    m_sourceLineBytes = static_cast<uint32_t>(m_header.raw_line_bytes());
}

bool RstRotate90::initiate() {
    constexpr const char* kText = "RstRotate90::initiate()";
    RstRead* src = source();
    const int announced = src->line_bytes();
    // A source that announces longer lines than its header describes may write that many bytes into the
    // last row, hence the slack.
    const uint64_t slack = announced > static_cast<int>(m_sourceLineBytes)
                               ? static_cast<uint64_t>(announced) - m_sourceLineBytes
                               : 0;
    // Rows are packed at the header's length, so surplus bytes of one row are overwritten by the
    // next and only the last needs room. 100 rows of 300 bytes announced as 304 take 30000 + 4 +
    // 1. The 1 keeps the buffer non-empty for a page without lines.
    const uint64_t bytes = static_cast<uint64_t>(m_sourceHeight) * m_sourceLineBytes + slack + 1;
    if (m_sourceLineBytes == INT32_MAX || bytes > SIZE_MAX / 2) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, kText);
        return false;
    }
    m_page.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
    if (!m_page) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, kText);
        return false;
    }
    // Must come before the output line length is taken: a 100 x 50 page of 3-byte pixels has
    // 300-byte lines, but 150-byte lines once turned. A half turn keeps its size.
    if (m_angle != 180) {
        std::swap(m_header.width, m_header.height);
    }
    m_outputLineBytes = m_header.raw_line_bytes();
    for (uint32_t y = 0; y < m_sourceHeight; ++y) {
        if (src->read(m_page.get() + static_cast<size_t>(y) * m_sourceLineBytes) !=
            static_cast<int>(m_sourceLineBytes)) {
            // Makes next_line return false, so a node that failed here delivers no lines.
            m_outputLineBytes = 0;
            RstEnvironment::instance()->report(this, INVALID_DATA, kText);
            return false;
        }
    }
    end_sources();
    return true;
}

int RstRotate90::skip(int n) {
    if (n <= 0) {
        return 0;
    }
    // This is the output height: after a turn by 90 or 270 it equals the source's width.
    const uint32_t height = static_cast<uint32_t>(std::max(m_header.height, 0));
    const uint32_t left = height > m_line ? height - m_line : 0;
    const uint32_t skipped = std::min(left, static_cast<uint32_t>(n));
    m_line += skipped;
    return static_cast<int>(skipped);
}

RstRoot* RstRotate90::create(RstRoot* source, int angle, bool blockMode) {
    constexpr const char* kText = "RstRotate90::create()";
    const int reduced = reduce_angle(angle);
    if (source == nullptr || reduced % 90 != 0) {
        RstCreateGuard guard(source);
        return rstgeometry::fail(INVALID_PARAM, kText);
    }
    // Returned before a guard exists, so the caller gets the same source back.
    if (reduced == 0) {
        return source;
    }
    RstCreateGuard guard(source);
    const RstHeader h(source);
    RstRoot* node = nullptr;
    // Tested first because run-length pages are bilevel too and need their own node.
    if (h.coding == RstHeader::CODING_RLE_BILEVEL) {
        node = RstRotate90RLE::create(source, reduced);
    } else if (blockMode && RstRotate90Block::block_test(h, reduced, h.bits_per_sample == 1 ? 32u : 200u)) {
        // The block sizes tested, 32 for 1 bit and 200 otherwise, are those this create picks
        // again. Half turns, 4-sample pixels and empty pages fail the test and go on to the
        // branches below.
        node = RstRotate90Block::create(source, reduced);
    } else if (h.bits_per_sample == 1 && h.samples_per_pixel == 1 && h.coding == RstHeader::CODING_RAW) {
        node = RstRotate90_1::create(source, reduced);
    } else if (h.bits_per_sample == 8 && h.samples_per_pixel == 1) {
        node = RstRotate90_8::create(source, reduced);
    } else if (h.bits_per_sample == 8 && h.samples_per_pixel == 3) {
        node = RstRotate90_24::create(source, reduced);
    } else if (h.bits_per_sample == 8 && h.samples_per_pixel == 4) {
        node = RstRotate90_32::create(source, reduced);
    } else {
        return rstgeometry::fail(NOT_IMPLEMENTED, kText);
    }
    if (node == nullptr) {
        return nullptr;
    }
    return rst_create_end_node(node, guard);
}
