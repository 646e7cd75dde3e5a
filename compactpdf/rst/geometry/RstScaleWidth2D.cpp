/*
 * Resamples lines in width with three weighted taps per output pixel. The constructor works out
 * offsets and weights once, so read() only loads a source line into the margined buffer and
 * applies the table to it. The create() functions choose and check the sample layout before a node
 * is built. When an allocation fails the table stays null, initiate() answers false and the node
 * cannot be read.
 */
#include "compactpdf/rst/geometry/RstScaleWidth2D.h"

#include "compactpdf/rst/geometry/ScaleForms_internal.h"

#include <cstring>
#include <new>

using namespace rstgeometry;

// newWidth must not be 0, because the step is a division by it; the sign is kept for the step
// while the table length uses the magnitude.
RstScaleWidth2D::RstScaleWidth2D(RstRead* source, int32_t newWidth, int32_t pixelBytes)
    : RstScaleWidth(source, newWidth), m_pixelBytes(pixelBytes) {
    m_table.reset(new (std::nothrow) Taps[m_outputWidth]);
    m_line.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_inputWidth) * pixelBytes + 2 * pixelBytes]);
    if (!m_table || !m_line) {
        m_table.reset();
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstScaleWidth2D::RstScaleWidth2D()");
        return;
    }
    // position / 4096 = c_i + 1.5: s = position >> 12 is the nearest source pixel plus one in the line with
    // its margin, so the taps are s - 1, s, s + 1 there.
    const int64_t w = newWidth;
    const int64_t step = (static_cast<int64_t>(m_inputWidth) << 12) / w;
    // With W = 4 and w = 8 the step is 2048 and the first position 5120, so s = 1, the fraction is
    // 1024 and the taps are the left margin, pixel 0 and pixel 1. With w = -8 it starts at 19456,
    // so s = 4 and the taps are pixels 2, 3 and the right margin.
    int64_t position = step / 2 + 4096 + (w < 0 ? static_cast<int64_t>(m_inputWidth) << 12 : 0);
    for (uint32_t i = 0; i < m_outputWidth; ++i) {
        const int64_t s = position >> 12;
        Taps& taps = m_table[i];
        taps.offset = static_cast<int32_t>(s - 1) * pixelBytes;
        rstgeometry::quadratic_weights(static_cast<int32_t>(position & 4095), taps.weight);
        position += step;
    }
}

bool RstScaleWidth2D::load_line() {
    return read_margined_line(source(), m_line.get(), m_inputWidth, m_sourceLineBytes,
                              static_cast<size_t>(m_pixelBytes), 1);
}

template <int Samples> int RstScaleWidth2DBytes<Samples>::read(uint8_t* line) {
    if (!this->load_line()) {
        return 0;
    }
    const uint8_t* buf = this->m_line.get();
    uint8_t* out = line;
    for (uint32_t i = 0; i < this->m_outputWidth; ++i) {
        const Taps& taps = this->m_table[i];
        const uint8_t* q = buf + taps.offset;
        for (int k = 0; k < Samples; ++k) {
            // Adding 2048, half of 4096, rounds to nearest before the shift. A quadratic can
            // overshoot its three taps, so the result has to be clamped before it is stored as a
            // byte.
            const int32_t v = (q[k] * taps.weight[0] + q[Samples + k] * taps.weight[1] +
                               q[2 * Samples + k] * taps.weight[2] + 2048) >>
                              12;
            *out++ = clamp_byte(v);
        }
    }
    return static_cast<int>(this->m_outputLineBytes);
}

// read() is defined in this source file, so each sample count in use needs its instantiation here
// to link.
template class RstScaleWidth2DBytes<1>;
template class RstScaleWidth2DBytes<3>;
template class RstScaleWidth2DBytes<4>;

template <class Node>
RstRoot* RstScaleWidth2D::create_layout(RstRoot* source, int32_t newWidth, int32_t samples,
                                        const char* text) {
    // Colour-mapped sources are refused because a weighted mix of palette indices is not a
    // meaningful index.
    return create_width_form(
        source, newWidth, text, AnySize{},
        [samples](const RstHeader& h) { return raw_pixels(h, 8, samples) && !h.colormap; },
        [newWidth](RstRead* reader) { return new (std::nothrow) Node(reader, newWidth); });
}

RstRoot* RstScaleWidth2D::create(RstRoot* source, int32_t newWidth) {
    return create_width_front<RstScaleWidth2D8, RstScaleWidth2D24, RstScaleWidth2D32>(
        source, newWidth, "RstScaleWidth2D::create()");
}

RstRoot* RstScaleWidth2D8::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidth2D8>(source, newWidth, 1, "RstScaleWidth2D8::create()");
}
RstRoot* RstScaleWidth2D24::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidth2D24>(source, newWidth, 3, "RstScaleWidth2D24::create()");
}
RstRoot* RstScaleWidth2D32::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidth2D32>(source, newWidth, 4, "RstScaleWidth2D32::create()");
}
