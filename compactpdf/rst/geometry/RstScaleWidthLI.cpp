/*
 * Resamples lines in width by blending two neighbouring pixels. The constructor allocates only the
 * line buffer; initiate() builds the position table and has to succeed before read(), which takes
 * its pixel count from that table. Each read loads a source line with a margin pixel on both
 * sides, so the blend needs no special case at the edges.
 */
#include "compactpdf/rst/geometry/RstScaleWidthLI.h"

#include "compactpdf/rst/geometry/ScaleForms_internal.h"

#include <cstring>
#include <new>

using namespace rstgeometry;

// The signed width is kept because the base class stores only its magnitude, and initiate() needs
// the sign to mirror.
RstScaleWidthLI::RstScaleWidthLI(RstRead* source, int32_t newWidth, int32_t pixelBytes)
    : RstScaleWidth(source, newWidth), m_requestedWidth(newWidth), m_pixelBytes(pixelBytes) {
    m_line.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_inputWidth) * pixelBytes + 2 * pixelBytes]);
    if (!m_line) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstScaleWidthLI::RstScaleWidthLI()");
    }
}

bool RstScaleWidthLI::initiate() {
    if (!m_line) {
        return false;
    }
    try {
        m_table.resize(m_outputWidth);
    } catch (const std::bad_alloc&) {
        m_table.clear();
    }
    // A failed resize leaves the table empty, which cannot match a nonzero output width, so this
    // one test catches it.
    if (m_table.size() != m_outputWidth) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstScaleWidthLI::make_table()");
        return false;
    }
    // Entry i = (c_i + 1) x 4096: integer part the left neighbour in the line with a one-pixel left
    // margin, fraction the weight of the right neighbour.
    const int64_t w = m_requestedWidth;
    const int64_t step = (static_cast<int64_t>(m_inputWidth) << 12) / w;
    // With W = 4 and w = 8 the step is 2048 and the start 3072: entry 0 blends the left margin
    // with pixel 0, and entry 1 = 5120 takes pixel 0 with 3072 parts and pixel 1 with 1024. A
    // negative width starts near the right edge and steps backwards.
    const int64_t start = step / 2 + 2048 + (w < 0 ? static_cast<int64_t>(m_inputWidth) << 12 : 0);
    for (uint32_t i = 0; i < m_outputWidth; ++i) {
        const int64_t entry = start + static_cast<int64_t>(i) * step;
        m_table[i] =
            Tap{static_cast<int32_t>(entry >> 12) * m_pixelBytes, static_cast<int32_t>(entry & 4095)};
    }
    return true;
}

// One margin pixel per side is enough for a positive width: the left neighbour's index runs from 0
// to W in the buffer, so the right one reaches W + 1 at most, the last of its W + 2 pixels.
bool RstScaleWidthLI::load_line() {
    return read_margined_line(source(), m_line.get(), m_inputWidth, m_sourceLineBytes,
                              static_cast<size_t>(m_pixelBytes), 1);
}

template <int Samples> int RstScaleWidthLIBytes<Samples>::read(uint8_t* line) {
    if (!this->load_line()) {
        return 0;
    }
    const uint8_t* buf = this->m_line.get();
    uint8_t* out = line;
    for (const Tap& tap : this->m_table) {
        const uint8_t* left = buf + tap.offset;
        const int32_t f = tap.weight;
        // Both weights are non-negative and add up to 4096, so the rounded result stays within
        // 0..255 without a clamp. Samples 100 and 200 with f = 1024 give 125.
        for (int k = 0; k < Samples; ++k) {
            *out++ = static_cast<uint8_t>((left[k] * (4096 - f) + left[Samples + k] * f + 2048) >> 12);
        }
    }
    return static_cast<int>(this->m_outputLineBytes);
}

template class RstScaleWidthLIBytes<1>;
template class RstScaleWidthLIBytes<3>;
template class RstScaleWidthLIBytes<4>;

template <class Node>
RstRoot* RstScaleWidthLI::create_layout(RstRoot* source, int32_t newWidth, int32_t samples,
                                        const char* text) {
    // The layout test also turns away colour maps, as blending two palette indices would select an
    // unrelated colour.
    return create_width_form(
        source, newWidth, text, AnySize{},
        [samples](const RstHeader& h) { return raw_pixels(h, 8, samples) && !h.colormap; },
        [newWidth](RstRead* reader) { return new (std::nothrow) Node(reader, newWidth); });
}

RstRoot* RstScaleWidthLI::create(RstRoot* source, int32_t newWidth) {
    return create_width_front<RstScaleWidthLI8, RstScaleWidthLI24, RstScaleWidthLI32>(
        source, newWidth, "RstScaleWidthLI::create()");
}

RstRoot* RstScaleWidthLI8::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthLI8>(source, newWidth, 1, "RstScaleWidthLI8::create()");
}
RstRoot* RstScaleWidthLI24::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthLI24>(source, newWidth, 3, "RstScaleWidthLI24::create()");
}
RstRoot* RstScaleWidthLI32::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthLI32>(source, newWidth, 4, "RstScaleWidthLI32::create()");
}
