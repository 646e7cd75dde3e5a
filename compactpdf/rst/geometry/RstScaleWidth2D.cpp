#include "compactpdf/rst/geometry/RstScaleWidth2D.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"

#include <cstring>
#include <new>

using rstgeometry::clamp_byte;
using rstgeometry::fail;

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
    const int p = m_pixelBytes;
    if (m_sourceLineBytes != m_inputWidth * static_cast<uint32_t>(p) ||
        source()->read(m_line.get() + p) != static_cast<int>(m_sourceLineBytes)) {
        return false;
    }
    uint8_t* buf = m_line.get();
    std::memcpy(buf, buf + p, static_cast<size_t>(p));
    std::memcpy(buf + p + m_sourceLineBytes, buf + m_sourceLineBytes, static_cast<size_t>(p));
    return true;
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
            const int32_t v = (q[k] * taps.weight[0] + q[Samples + k] * taps.weight[1] +
                               q[2 * Samples + k] * taps.weight[2] + 2048) >>
                              12;
            *out++ = clamp_byte(v);
        }
    }
    return static_cast<int>(this->m_outputLineBytes);
}

template class RstScaleWidth2DBytes<1>;
template class RstScaleWidth2DBytes<3>;
template class RstScaleWidth2DBytes<4>;

template <class Node>
RstRoot* RstScaleWidth2D::create_layout(RstRoot* source, int32_t newWidth, int32_t samples,
                                        const char* text) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || newWidth == 0) {
        return fail(INVALID_PARAM, text);
    }
    const RstHeader h(source);
    if (newWidth == h.width) {
        guard.disarm();
        return source;
    }
    if (h.bits_per_sample != 8 || h.samples_per_pixel != samples || h.coding != RstHeader::CODING_RAW ||
        h.colormap || h.width <= 0) {
        return fail(INVALID_DATA, text);
    }
    return rst_create_end(new (std::nothrow) Node(reader, newWidth), guard);
}

RstRoot* RstScaleWidth2D::create(RstRoot* source, int32_t newWidth) {
    constexpr const char* kText = "RstScaleWidth2D::create()";
    if (source == nullptr || newWidth == 0) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    if (h.coding == RstHeader::CODING_RAW && h.bits_per_sample == 8 && !h.colormap) {
        switch (h.samples_per_pixel) {
        case 1:
            return RstScaleWidth2D8::create(source, newWidth);
        case 3:
            return RstScaleWidth2D24::create(source, newWidth);
        case 4:
            return RstScaleWidth2D32::create(source, newWidth);
        default:
            break;
        }
    }
    RstCreateGuard guard(source);
    return fail(INVALID_DATA, kText);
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
