/*
 * Cuts a band of columns out of raw lines, one line per read. The general factory looks at the
 * source's header and hands the source back, passes bilevel run lines to the run-line crop, or
 * picks a node that copies whole bytes or one that shifts bits. Both node factories share one set
 * of argument checks, which must pass before the constructor turns x and the width into a byte
 * offset, a line size and a last-byte mask. The line buffer has to be allocated by initiate before
 * read, which fetches the source line into it and writes the band to the caller's buffer.
 */
#include "compactpdf/rst/ops/RstClipWidth.h"
#include "compactpdf/rst/ops/RstClipWidthRLE.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
bool bilevel(const RstHeader& h) {
    return h.bits_per_sample == 1 && h.samples_per_pixel == 1;
}
bool byte_samples(const RstHeader& h) {
    return h.bits_per_sample == 8 || h.bits_per_sample == 16 || h.bits_per_sample == 24 ||
           h.bits_per_sample == 32;
}
} // namespace

// Expects x below the source width, as create_form has tested; otherwise the subtraction for
// m_width would wrap round.
RstClipWidth::RstClipWidth(RstRead* source, uint32_t x, uint32_t width) : RstProcess(source), m_x(x) {
    const RstHeader h(source);
    m_width = std::min(width, static_cast<uint32_t>(h.width) - x);
    m_sourceLineBytes = source->line_bytes();
    if (bilevel(h)) {
        m_byteOffset = static_cast<int32_t>(x / 8);
        m_outputLineBytes = static_cast<int32_t>((m_width + 7) / 8);
        // Keeps the used high bits of the last byte: a width of 13 leaves 5 bits, and 0xFF << 3
        // cut to a byte is 0xF8.
        if (m_width % 8 != 0) {
            m_lastMask = static_cast<uint8_t>(0xFF << (8 - m_width % 8));
        }
    } else {
        // Multiplied in 64 bits so that pixelBits * x cannot overflow; three 8-bit samples with x
        // = 10 start at byte 24 * 10 / 8 = 30.
        const uint64_t pixelBits =
            static_cast<uint64_t>(h.bits_per_sample) * static_cast<uint64_t>(h.samples_per_pixel);
        m_byteOffset = static_cast<int32_t>(pixelBits * x / 8);
        m_outputLineBytes = static_cast<int32_t>(pixelBits * m_width / 8);
    }
}

void RstClipWidth::header(RstHeader& out) {
    out = RstHeader(source());
    out.width = static_cast<int32_t>(m_width);
}

bool RstClipWidth::initiate() {
    m_line.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(m_sourceLineBytes, 0)) + 1]());
    if (!m_line) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstClipWidth::initiate()");
        return false;
    }
    return true;
}

template <class Node, class Accepts>
RstRoot* RstClipWidth::create_form(RstRoot* source, uint32_t x, uint32_t width, Accepts accepts,
                                   const char* text) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || width == 0) {
        return rst_fail(INVALID_PARAM, text);
    }
    const RstHeader h(source);
    const uint32_t sourceWidth = static_cast<uint32_t>(std::max(h.width, 0));
    // Stands before the coding test, so a band over the full width returns the source whatever its
    // coding. The guard must let go because the caller gets the source back.
    if (x == 0 && width >= sourceWidth) {
        guard.disarm();
        return source;
    }
    if (x >= sourceWidth) {
        return rst_fail(INVALID_PARAM, text);
    }
    // A source whose lines are shorter than the header's raw size is refused, since read takes
    // bytes at offsets computed from that header.
    if (h.coding != RstHeader::CODING_RAW || !accepts(h, x) || reader->line_bytes() < h.raw_line_bytes()) {
        return rst_fail(INVALID_DATA, text);
    }
    return rst_create_end(new (std::nothrow) Node(reader, x, width), guard);
}

RstRoot* RstClipWidthBS::create(RstRoot* source, uint32_t x, uint32_t width) {
    return create_form<RstClipWidthBS>(
        source, x, width,
        [](const RstHeader& h, uint32_t at) { return (bilevel(h) && at % 8 == 0) || byte_samples(h); },
        "RstClipWidthBS::create()");
}

RstRoot* RstClipWidthIS::create(RstRoot* source, uint32_t x, uint32_t width) {
    return create_form<RstClipWidthIS>(
        source, x, width, [](const RstHeader& h, uint32_t at) { return bilevel(h) && at % 8 != 0; },
        "RstClipWidthIS::create()");
}

RstRoot* RstClipWidth::create(RstRoot* source, uint32_t x, uint32_t width) {
    constexpr const char* kText = "RstClipWidth::create()";
    if (dynamic_cast<RstRead*>(source) == nullptr || width == 0) {
        RstCreateGuard guard(source);
        return rst_fail(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    const uint32_t sourceWidth = static_cast<uint32_t>(std::max(h.width, 0));
    if (x == 0 && width >= sourceWidth) {
        return source;
    }
    // Comes before the guard is set up, because the run-line factory takes ownership and guards
    // the source itself.
    if (h.coding == RstHeader::CODING_RLE_BILEVEL) {
        return RstClipWidthRLE::create(source, x, width);
    }
    RstCreateGuard guard(source);
    if (x >= sourceWidth) {
        return rst_fail(INVALID_PARAM, kText);
    }
    if (h.coding != RstHeader::CODING_RAW) {
        return rst_fail(INVALID_DATA, kText);
    }
    RstRoot* node = nullptr;
    if (bilevel(h)) {
        node =
            x % 8 != 0 ? RstClipWidthIS::create(source, x, width) : RstClipWidthBS::create(source, x, width);
    } else if (byte_samples(h)) {
        node = RstClipWidthBS::create(source, x, width);
    } else {
        return rst_fail(NOT_IMPLEMENTED, kText);
    }
    return node == nullptr ? nullptr : rst_create_end_node(node, guard);
}

int RstClipWidthBS::read(uint8_t* line) {
    if (source()->read(m_line.get()) != m_sourceLineBytes) {
        return 0;
    }
    std::memcpy(line, m_line.get() + m_byteOffset, static_cast<size_t>(m_outputLineBytes));
    // For byte samples the mask is still 0xFF, so this changes 1-bit lines only.
    line[m_outputLineBytes - 1] &= m_lastMask;
    return m_outputLineBytes;
}

int RstClipWidthIS::read(uint8_t* line) {
    if (source()->read(m_line.get()) != m_sourceLineBytes) {
        return 0;
    }
    // For x = 3, s is 3 and r is 5: an output byte joins the low 5 bits of p[i] with the top 3
    // bits of p[i + 1].
    const uint8_t* p = m_line.get() + m_byteOffset;
    const int s = static_cast<int>(m_x % 8);
    const int r = 8 - s;
    const int32_t last = m_outputLineBytes - 1;
    for (int32_t i = 0; i < last; ++i) {
        line[i] = static_cast<uint8_t>((p[i] << s) | (p[i + 1] >> r));
    }
    // The last byte may have no successor: x = 3 and width 13 on a 2-byte line give last = 1, and
    // p[2] would lie outside, so zeros are shifted in instead.
    const bool nextInside = m_byteOffset + last + 1 < m_sourceLineBytes;
    line[last] = static_cast<uint8_t>(nextInside ? (p[last] << s) | (p[last + 1] >> r) : (p[last] << s));
    line[last] &= m_lastMask;
    return m_outputLineBytes;
}
