#include "compactpdf/rst/geometry/RstAffineLI.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"

#include <algorithm>
#include <cstring>
#include <new>

using rstgeometry::fail;

namespace {
bool raw_8bit(const RstHeader& h) {
    return h.coding == RstHeader::CODING_RAW && h.bits_per_sample == 8 && !h.colormap &&
           h.samples_per_pixel > 0;
}

/// Column (row) pair around a position in 1/4096 with the fraction of the second, the edge repeated.
inline void taps(int32_t position, int32_t size, int32_t& first, int32_t& second, int32_t& fraction) {
    int32_t whole = position >> 12;
    fraction = position & 4095;
    if (whole < 0) {
        whole = 0;
        fraction = 0;
    }
    if (whole >= size - 1) {
        first = size - 1;
        second = size - 1;
        return;
    }
    first = whole;
    second = whole + 1;
}
} // namespace

template <bool OneSample>
template <class Node>
RstRoot* RstAffineLIForm<OneSample>::create_form(RstRoot* source, const int32_t* matrix,
                                                 const uint8_t* background, const char* text) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || matrix == nullptr || background == nullptr || singular(matrix)) {
        return fail(INVALID_PARAM, text);
    }
    if (identity(matrix)) {
        guard.disarm();
        return source;
    }
    const RstHeader h(source);
    if (!raw_8bit(h) || (h.samples_per_pixel == 1) != OneSample || h.width <= 0 || h.height <= 0) {
        return fail(INVALID_DATA, text);
    }
    return rst_create_end(new (std::nothrow) Node(reader, matrix, background), guard);
}

template <bool OneSample> int RstAffineLIForm<OneSample>::read(uint8_t* line) {
    uint32_t first = 0;
    uint32_t end = 0;
    int32_t sx = 0;
    int32_t sy = 0;
    if (!next_row(first, end, sx, sy)) {
        return 0;
    }
    const uint32_t width = static_cast<uint32_t>(m_header.width);
    const size_t P = OneSample ? 1 : static_cast<size_t>(m_samples);
    const uint8_t* bg = m_background.data();
    for (uint32_t k = 0; k < first; ++k) {
        std::memcpy(line + k * P, bg, P);
    }
    for (uint32_t k = first; k < end; ++k) {
        int32_t x0 = 0, x1 = 0, ex = 0, y0 = 0, y1 = 0, ey = 0;
        taps(sx, m_sourceWidth, x0, x1, ex);
        taps(sy, m_sourceHeight, y0, y1, ey);
        const uint8_t* r0 = page_line(y0);
        const uint8_t* r1 = page_line(y1);
        if constexpr (OneSample) {
            const int32_t top = (r0[x0] * (4096 - ex) + r0[x1] * ex + 2048) >> 12;
            const int32_t bottom = (r1[x0] * (4096 - ex) + r1[x1] * ex + 2048) >> 12;
            line[k] = static_cast<uint8_t>((top * (4096 - ey) + bottom * ey + 2048) >> 12);
        } else {
            const int32_t g = (ex * ey) >> 12;
            for (size_t c = 0; c < P; ++c) {
                const int32_t p00 = r0[x0 * P + c];
                const int32_t p10 = r0[x1 * P + c];
                const int32_t p01 = r1[x0 * P + c];
                const int32_t p11 = r1[x1 * P + c];
                line[k * P + c] = static_cast<uint8_t>(
                    (g * p11 + (ex - g) * p10 + (4096 - ex - ey + g) * p00 + (ey - g) * p01 + 2048) >> 12);
            }
        }
        sx += m_xStep;
        sy += m_yStep;
    }
    for (uint32_t k = std::max(first, end); k < width; ++k) {
        std::memcpy(line + k * P, bg, P);
    }
    return m_outputLineBytes;
}

template class RstAffineLIForm<true>;
template class RstAffineLIForm<false>;

RstRoot* RstAffineLI8::create(RstRoot* source, const int32_t* matrix, const uint8_t* background) {
    return create_form<RstAffineLI8>(source, matrix, background, "RstAffineLI8::create()");
}
RstRoot* RstAffineLIC::create(RstRoot* source, const int32_t* matrix, const uint8_t* background) {
    return create_form<RstAffineLIC>(source, matrix, background, "RstAffineLIC::create()");
}

RstRoot* RstAffineLI::create(RstRoot* source, const int32_t* matrix, const uint8_t* background) {
    constexpr const char* kText = "RstAffineLI::create()";
    if (dynamic_cast<RstRead*>(source) == nullptr || matrix == nullptr || background == nullptr ||
        RstAffine::singular(matrix)) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    if (!raw_8bit(h)) {
        RstCreateGuard guard(source);
        return fail(INVALID_DATA, kText);
    }
    return h.samples_per_pixel == 1 ? RstAffineLI8::create(source, matrix, background)
                                    : RstAffineLIC::create(source, matrix, background);
}
