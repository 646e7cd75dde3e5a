/*
 * Resamples 8-bit images in one direction, mixing four source samples into each output sample.
 * rst_cubic_weights turns the 12-bit fraction of a position into four weights. The width scaler
 * calls it once per output column in initiate() and keeps the results in a table that read()
 * applies to every line, so initiate() must have succeeded before read(). The height scaler needs
 * one set of weights per output line, works them out in read() and slides a window of four source
 * rows down as its position grows.
 */
#include "compactpdf/rst/geometry/RstScaleCubic.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/ScaleForms_internal.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

using namespace rstgeometry;

// Convolution at f = 0 gives 0, 4096, 0, 0, so an output pixel that falls exactly on a source
// pixel copies it; at f = 2048 it gives -512, 2560, 2560, -512. The B-spline smooths even at f =
// 0, where its weights are 682, 2730, 682, 0.
void rst_cubic_weights(RstCubicKind kind, int32_t f, bool heightForm, int32_t w[4]) {
    if (kind == RstCubicKind::Convolution) {
        // h(t) = |t|^3 - 2|t|^2 + 1 below 1, -|t|^3 + 5|t|^2 - 8|t| + 4 below 2, in nested form.
        w[0] = 16384 - fix_mul(32768 - fix_mul(16384 - f, f + 4096), f + 4096);
        w[1] = 4096 - fix_mul(fix_mul(8192 - f, f), f);
        w[2] = 4096 - fix_mul(fix_mul(f + 4096, 4096 - f), 4096 - f);
        w[3] = 16384 - fix_mul(32768 - fix_mul(f + 12288, 8192 - f), 8192 - f);
        return;
    }
    // (1 - x)^3 / 6, (3x^3 - 6x^2 + 4) / 6, (-3x^3 + 3x^2 + 3x + 1) / 6, x^3 / 6.
    constexpr double kSixth = 0.16666666666666666;
    const int32_t x2 = fix_mul(f, f);
    const int32_t x3 = fix_mul(f, x2);
    const int32_t cube = fix_mul(fix_mul(4096 - f, 4096 - f), 4096 - f);
    // Cutting each weight towards zero can leave the sum a little below 4096: at f = 2048 it is 85
    // + 1962 + 1962 + 85 = 4094. A flat area of 255 still comes out right, as (255 x 4094 + 2048)
    // >> 12 = 255.
    w[0] = static_cast<int32_t>(heightForm ? std::trunc(cube * kSixth) : std::trunc(cube / 6.0));
    w[1] = static_cast<int32_t>(std::trunc((16384 - fix_mul(3 * (8192 - f), x2)) * kSixth));
    w[2] = static_cast<int32_t>(std::trunc((3 * (x2 - x3 + f) + 4096) * kSixth));
    w[3] = static_cast<int32_t>(std::trunc(x3 * kSixth));
}

namespace {
// Both kinds allocate the line buffer in initiate(), but the convolution family reports a failure
// under its constructor's name.
const char* width_memory_text(RstCubicKind kind) {
    return kind == RstCubicKind::Convolution ? "RstScaleWidthCC::RstScaleWidthCC()"
                                             : "RstScaleWidthBS::initiate()";
}
const char* width_table_text(RstCubicKind kind) {
    return kind == RstCubicKind::Convolution ? "RstScaleWidthCC::make_table()"
                                             : "RstScaleWidthBS::make_table()";
}
} // namespace

template <RstCubicKind Kind> bool RstScaleWidthCubic<Kind>::initiate() {
    const size_t p = static_cast<size_t>(m_pixelBytes);
    m_line.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_inputWidth) * p + 4 * p]);
    if (!m_line) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, width_memory_text(Kind));
        return false;
    }
    // Unlike the nothrow allocation above, resize throws when memory is short, so the exception is
    // turned into the same report and false answer.
    try {
        m_table.resize(m_outputWidth);
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, width_table_text(Kind));
        return false;
    }
    // position / 4096 = c_i + 2: the index of floor(c_i) in the line with its two-pixel left margin.
    const int64_t w = m_requestedWidth;
    // Widened to 64 bits before the shift, as a width of 524288 or more would overflow 32 bits. A
    // negative width makes the step negative, so the positions run from right to left.
    const int64_t step = (static_cast<int64_t>(m_inputWidth) << 12) / w;
    // 6144 is 1.5 x 4096: two margin pixels less the half pixel in c. Going from 4 to 8 pixels,
    // step is 2048 and the first position 7168, which gives offset 0 and fraction 3072 (c =
    // -0.25). Going from 4 to -4, step is -4096 and the first position 20480, which puts the
    // second tap on the last source pixel with fraction 0.
    int64_t position = step / 2 + 6144 + (w < 0 ? static_cast<int64_t>(m_inputWidth) << 12 : 0);
    for (Taps& taps : m_table) {
        taps.offset = static_cast<int32_t>((position >> 12) - 1) * m_pixelBytes;
        rst_cubic_weights(Kind, static_cast<int32_t>(position & 4095), false, taps.weight);
        position += step;
    }
    return true;
}

template <RstCubicKind Kind> int RstScaleWidthCubic<Kind>::read(uint8_t* line) {
    const size_t p = static_cast<size_t>(m_pixelBytes);
    uint8_t* buf = m_line.get();
    if (!read_margined_line(source(), buf, m_inputWidth, m_sourceLineBytes, p, 2)) {
        return 0;
    }
    uint8_t* out = line;
    for (const Taps& taps : m_table) {
        const uint8_t* q = buf + taps.offset;
        for (size_t k = 0; k < p; ++k) {
            // The four taps of one sample lie p bytes apart, so interleaved channels never mix;
            // 2048 rounds to nearest. Convolution can overshoot: taps 0, 255, 255, 0 at fraction
            // 2048 give 319, which is why that kind is clamped.
            const int32_t v = (q[k] * taps.weight[0] + q[p + k] * taps.weight[1] +
                               q[2 * p + k] * taps.weight[2] + q[3 * p + k] * taps.weight[3] + 2048) >>
                              12;
            *out++ = Kind == RstCubicKind::Convolution ? clamp_byte(v) : static_cast<uint8_t>(v);
        }
    }
    return static_cast<int>(m_outputLineBytes);
}

template <RstCubicKind Kind>
template <class Node>
RstRoot* RstScaleWidthCubic<Kind>::create_layout(RstRoot* source, int32_t newWidth, int32_t samples,
                                                 const char* text) {
    // samples must equal the pixelBytes that Node's constructor passes up, because read() uses
    // that number as its tap stride while this check admits the source by samples.
    return create_width_form(
        source, newWidth, text, AnySize{},
        [samples](const RstHeader& h) { return raw_pixels(h, 8, samples) && !h.colormap; },
        [newWidth](RstRead* reader) { return new (std::nothrow) Node(reader, newWidth); });
}

// The members are defined here and not in the header, so both kinds are instantiated explicitly
// for other translation units to link against. create_layout is a member template and is
// instantiated by the factories below instead.
template class RstScaleWidthCubic<RstCubicKind::Convolution>;
template class RstScaleWidthCubic<RstCubicKind::BSpline>;

RstRoot* RstScaleWidthCC::create(RstRoot* source, int32_t newWidth) {
    return create_width_front<RstScaleWidthCC8, RstScaleWidthCC24, RstScaleWidthCC32>(
        source, newWidth, "RstScaleWidthCC::create()");
}
RstRoot* RstScaleWidthCC8::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthCC8>(source, newWidth, 1, "RstScaleWidthCC8::create()");
}
RstRoot* RstScaleWidthCC24::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthCC24>(source, newWidth, 3, "RstScaleWidthCC24::create()");
}
RstRoot* RstScaleWidthCC32::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthCC32>(source, newWidth, 4, "RstScaleWidthCC32::create()");
}
RstRoot* RstScaleWidthBS::create(RstRoot* source, int32_t newWidth) {
    return create_width_front<RstScaleWidthBS8, RstScaleWidthBS24, RstScaleWidthBS32>(
        source, newWidth, "RstScaleWidthBS::create()");
}
RstRoot* RstScaleWidthBS8::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthBS8>(source, newWidth, 1, "RstScaleWidthBS8::create()");
}
RstRoot* RstScaleWidthBS24::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthBS24>(source, newWidth, 3, "RstScaleWidthBS24::create()");
}
RstRoot* RstScaleWidthBS32::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthBS32>(source, newWidth, 4, "RstScaleWidthBS32::create()");
}

template <RstCubicKind Kind>
RstScaleHeightCubic<Kind>::RstScaleHeightCubic(RstRead* source, uint32_t newHeight, const char* memoryText)
    : RstScaleHeight(source, newHeight) {
    for (auto& row : m_rows) {
        row.reset(new (std::nothrow) uint8_t[m_lineBytes + 1]);
        if (!row) {
            // A constructor cannot answer failure, so an empty first row stands for it whichever
            // row could not be allocated; initiate() tests just that one.
            m_rows[0].reset();
            RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, memoryText);
            return;
        }
    }
}

template <RstCubicKind Kind> bool RstScaleHeightCubic<Kind>::initiate() {
    if (!m_rows[0]) {
        return false;
    }
    prepare();
    return m_ready;
}

template <RstCubicKind Kind> void RstScaleHeightCubic<Kind>::prepare() {
    // Runs from initiate() and again on each reset(). The start position is at least 6144, so the
    // first s is 1 or more and the window, loaded with lowerIndex 1, never has to move back. Going
    // from 4 lines to 2, step is 8192 and the position 10240: s = 2, fraction 2048, taps on lines
    // -1 to 2.
    m_step = default_step();
    m_position = m_step / 2 + 6144; // position >> 12 = floor(c) + 2, the index of the last tap plus one
    m_ready = start_window(m_rows, m_lowerIndex);
}

template <RstCubicKind Kind> int RstScaleHeightCubic<Kind>::read(uint8_t* line) {
    if (!m_ready || m_produced >= m_outputHeight) {
        return 0;
    }
    const int64_t s = m_position >> 12; // the taps are source lines s - 3 .. s
    if (!move_window(m_rows, m_lowerIndex, s)) {
        // After a failed move the rows no longer match m_lowerIndex, so later reads answer 0 until
        // reset() loads a new window.
        m_ready = false;
        return 0;
    }
    int32_t w[4];
    rst_cubic_weights(Kind, static_cast<int32_t>(m_position & 4095), true, w);
    const uint8_t* r0 = m_rows[0].get();
    const uint8_t* r1 = m_rows[1].get();
    const uint8_t* r2 = m_rows[2].get();
    const uint8_t* r3 = m_rows[3].get();
    // All bytes of a line share the same four weights, so the loop can ignore how many samples
    // make up a pixel.
    for (uint32_t k = 0; k < m_lineBytes; ++k) {
        const int32_t v = (r0[k] * w[0] + r1[k] * w[1] + r2[k] * w[2] + r3[k] * w[3] + 2048) >> 12;
        line[k] = Kind == RstCubicKind::Convolution ? clamp_byte(v) : static_cast<uint8_t>(v);
    }
    m_position += m_step;
    ++m_produced;
    return static_cast<int>(m_lineBytes);
}

template <RstCubicKind Kind>
template <class Node>
RstRoot* RstScaleHeightCubic<Kind>::create_node(RstRoot* source, uint32_t newHeight, const char* text) {
    return create_height_form(
        source, newHeight, text, AnySize{}, raw_8bit_rows,
        [newHeight](RstRead* reader) { return new (std::nothrow) Node(reader, newHeight); });
}

template class RstScaleHeightCubic<RstCubicKind::Convolution>;
template class RstScaleHeightCubic<RstCubicKind::BSpline>;

RstRoot* RstScaleHeightCC::create(RstRoot* source, uint32_t newHeight) {
    return create_node<RstScaleHeightCC>(source, newHeight, "RstScaleHeightCC::create()");
}
RstRoot* RstScaleHeightBS::create(RstRoot* source, uint32_t newHeight) {
    return create_node<RstScaleHeightBS>(source, newHeight, "RstScaleHeightBS::create()");
}
