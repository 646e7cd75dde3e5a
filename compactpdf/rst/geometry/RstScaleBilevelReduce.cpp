/*
 * Shrinks raw 1-bit images by OR or AND over the source pixels behind each output pixel, with
 * separate nodes for width and height. The create() functions go through create_node(), which
 * passes equal sizes through, hands enlargements to other scalers and builds a node only for the
 * rest. Positions are fixed-point with 12 fraction bits. The width node computes its boundaries
 * once in the constructor, while the height node advances m_position row by row, so its rows must
 * be read in order.
 */
#include "compactpdf/rst/geometry/RstScaleBilevelReduce.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/RstScaleHeight0D.h"
#include "compactpdf/rst/geometry/RstScaleWidthNN.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

using rstgeometry::fail;

namespace {
// The read loops address single bits and combine whole bytes, which only works on unpacked lines
// with one bit per pixel.
bool bilevel_raw(const RstHeader& h) {
    return h.bits_per_sample == 1 && h.samples_per_pixel == 1 && h.coding == RstHeader::CODING_RAW;
}
} // namespace

template <RstBilevelCombine Op>
RstScaleWidthBilevel<Op>::RstScaleWidthBilevel(RstRead* source, int32_t newWidth, const char* memoryText)
    : RstScaleWidth(source, newWidth), m_requestedWidth(newWidth) {
    const RstHeader in(source);
    const size_t room = std::max<size_t>(m_sourceLineBytes, static_cast<size_t>(in.raw_line_bytes())) + 1;
    m_line.reset(new (std::nothrow) uint8_t[room]);
    m_table.reset(new (std::nothrow) int32_t[static_cast<size_t>(m_outputWidth) + 1]);
    if (!m_line || !m_table) {
        // initiate() tests only m_table, so it must be null as well when just the line buffer
        // could not be had.
        m_table.reset();
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, memoryText);
        return;
    }
    const int64_t w = newWidth;
    // 64-bit arithmetic, since a width of 524288 shifted by 12 no longer fits 32 bits. Width 10 to
    // 4 gives s = 10240 and boundaries 0, 3, 5, 8, 10; for -4 s is negative and the table runs 10,
    // 8, 5, 3, 0. Division truncates toward zero, so no boundary leaves 0..W.
    const int64_t s = (static_cast<int64_t>(m_inputWidth) << 12) / w;
    const int64_t start = w > 0 ? 0 : static_cast<int64_t>(m_inputWidth) << 12;
    for (uint32_t i = 0; i <= m_outputWidth; ++i) {
        m_table[i] = static_cast<int32_t>((start + static_cast<int64_t>(i) * s + 2048) >> 12);
    }
}

template <RstBilevelCombine Op> int RstScaleWidthBilevel<Op>::read(uint8_t* line) {
    if (source()->read(m_line.get()) != static_cast<int>(m_sourceLineBytes)) {
        return 0;
    }
    const uint8_t* in = m_line.get();
    const int32_t* table = m_table.get();
    const bool mirrored = m_requestedWidth < 0;
    // The loop only sets bits, so the line has to start cleared.
    std::memset(line, 0, m_outputLineBytes);
    for (uint32_t i = 0; i < m_outputWidth; ++i) {
        // A mirrored table descends, so the two boundaries swap roles to keep first below end. In
        // a reduction s is at least 4096 in size, so each span holds at least one source pixel.
        const int32_t first = mirrored ? table[i + 1] : table[i];
        const int32_t end = mirrored ? table[i] : table[i + 1];
        // OR decides at the first 1, AND at the first 0.
        bool value = Op == RstBilevelCombine::And;
        for (int32_t x = first; x < end; ++x) {
            // The leftmost pixel is the high bit: x = 10 is byte 1, mask 0x20.
            const bool bit = (in[x >> 3] & (0x80 >> (x & 7))) != 0;
            if (bit == (Op == RstBilevelCombine::Or)) {
                value = bit;
                break;
            }
        }
        if (value) {
            line[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
        }
    }
    return static_cast<int>(m_outputLineBytes);
}

template <RstBilevelCombine Op>
template <class Node>
RstRoot* RstScaleWidthBilevel<Op>::create_node(RstRoot* source, int32_t newWidth, const char* text) {
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || newWidth == 0) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, text);
    }
    const RstHeader h(source);
    // Comes before the layout check, so any layout passes at equal width. A newWidth of -W is not
    // equal and goes on to a node that only mirrors.
    if (newWidth == h.width) {
        return source;
    }
    if (!bilevel_raw(h)) {
        RstCreateGuard guard(source);
        return fail(INVALID_DATA, text);
    }
    // Widened before the absolute value is taken, because the smallest int32_t has no positive
    // counterpart in 32 bits.
    if (std::llabs(static_cast<long long>(newWidth)) > h.width) {
        return RstScaleWidthNN::create(source, newWidth);
    }
    RstCreateGuard guard(source);
    // Node is the OR or AND class; its constructor is private and this base is its friend, so the
    // object is made here.
    return rst_create_end(new (std::nothrow) Node(reader, newWidth), guard);
}

RstRoot* RstScaleWidthOR::create(RstRoot* source, int32_t newWidth) {
    return create_node<RstScaleWidthOR>(source, newWidth, "RstScaleWidthOR::create()");
}

RstRoot* RstScaleWidthAND::create(RstRoot* source, int32_t newWidth) {
    return create_node<RstScaleWidthAND>(source, newWidth, "RstScaleWidthAND::create()");
}

template <RstBilevelCombine Op>
RstScaleHeightBilevel<Op>::RstScaleHeightBilevel(RstRead* source, uint32_t newHeight, const char* memoryText)
    : RstScaleHeight(source, newHeight) {
    m_row.reset(new (std::nothrow) uint8_t[m_lineBytes + 1]);
    if (!m_row) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, memoryText);
    }
}

// The constructors of the OR and AND classes call this, so m_step and m_position are set before
// the first read().
template <RstBilevelCombine Op> void RstScaleHeightBilevel<Op>::prepare() {
    m_step = default_step();
    m_position = 0;
}

template <RstBilevelCombine Op> int RstScaleHeightBilevel<Op>::read(uint8_t* line) {
    if (m_produced >= m_outputHeight) {
        return 0;
    }
    ++m_produced;
    const int expected = static_cast<int>(m_lineBytes);
    // The first row goes straight into the caller's line and serves as the start value for the
    // combination, so m_row is needed only for further rows.
    if (source()->read(line) != expected) {
        return 0;
    }
    ++m_consumed;
    // Exclusive end of this output row's source rows. For 10 rows to 4 the step is 10240: the
    // first end is 3 (rows 0 to 2), the next 5 (rows 3 and 4).
    const int64_t end = (m_position + m_step + 2048) >> 12;
    uint8_t* row = m_row.get();
    while (static_cast<int64_t>(m_consumed) < end) {
        // A source that ends inside a group gives 0 for the whole output row, although line
        // already holds a partial combination.
        if (source()->read(row) != expected) {
            return 0;
        }
        ++m_consumed;
        for (uint32_t k = 0; k < m_lineBytes; ++k) {
            if (Op == RstBilevelCombine::Or) {
                line[k] |= row[k];
            } else {
                line[k] &= row[k];
            }
        }
    }
    m_position += m_step;
    return expected;
}

template <RstBilevelCombine Op>
template <class Node>
RstRoot* RstScaleHeightBilevel<Op>::create_node(RstRoot* source, uint32_t newHeight, const char* text) {
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || newHeight == 0) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, text);
    }
    const RstHeader h(source);
    const uint32_t height = static_cast<uint32_t>(h.height);
    if (newHeight == height) {
        return source;
    }
    if (!bilevel_raw(h)) {
        RstCreateGuard guard(source);
        return fail(INVALID_DATA, text);
    }
    // Decided after the layout check, so an enlargement of a coded or multi-bit image is refused
    // here and not passed on.
    if (newHeight > height) {
        return RstScaleHeight0D::create(source, newHeight, 0);
    }
    RstCreateGuard guard(source);
    return rst_create_end(new (std::nothrow) Node(reader, newHeight), guard);
}

RstRoot* RstScaleHeightOR::create(RstRoot* source, uint32_t newHeight) {
    return create_node<RstScaleHeightOR>(source, newHeight, "RstScaleHeightOR::create()");
}

RstRoot* RstScaleHeightAND::create(RstRoot* source, uint32_t newHeight) {
    return create_node<RstScaleHeightAND>(source, newHeight, "RstScaleHeightAND::create()");
}

// The member definitions are in this .cpp, so both operations are instantiated here for other
// units to link against. The create_node() templates are instantiated by the create() functions
// above.
template class RstScaleWidthBilevel<RstBilevelCombine::Or>;
template class RstScaleWidthBilevel<RstBilevelCombine::And>;
template class RstScaleHeightBilevel<RstBilevelCombine::Or>;
template class RstScaleHeightBilevel<RstBilevelCombine::And>;
