/*
 * Shrinks lines by a whole factor n, replacing each run of n pixels with its rounded mean per
 * channel. No position table is needed: read() walks the source line once from left to right. The
 * factories settle n = 0, n = 1 and widths below n before a node exists, and the constructor and
 * read() rely on that when they divide by n.
 */
#include "compactpdf/rst/geometry/RstScaleWidthIAR.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"

#include <new>

using rstgeometry::fail;

namespace {
/// The output width as the ratio 1/n gives it: floor(W / n).
int32_t reduced_width(RstRead* source, uint32_t n) {
    // The division is unsigned because n is, so a negative width would wrap to a huge one; the
    // factories refuse it first.
    return static_cast<int32_t>(RstHeader(source).width / n);
}
} // namespace

RstScaleWidthIAR::RstScaleWidthIAR(RstRead* source, uint32_t n)
    : RstScaleWidth(source, reduced_width(source, n)), m_factor(n) {
    m_line.reset(new (std::nothrow) uint8_t[m_sourceLineBytes + 1]);
    if (!m_line) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstScaleWidthIAR::RstScaleWidthIAR()");
    }
}

template <int Samples> int RstScaleWidthIARBytes<Samples>::read(uint8_t* line) {
    const uint32_t n = this->m_factor;
    // The line must hold every pixel the loops consume, or 0 is returned without touching the
    // source. For W = 10 and n = 3 that is 3 x 3 = 9 pixels, and the tenth is never used. The
    // product is taken in 64 bits so that it cannot wrap.
    if (this->m_sourceLineBytes < static_cast<uint64_t>(this->m_outputWidth) * n * Samples ||
        this->source()->read(this->m_line.get()) != static_cast<int>(this->m_sourceLineBytes)) {
        return 0;
    }
    const uint8_t* in = this->m_line.get();
    // Half the divisor turns truncation into rounding: for n = 3 a sum of 32 gives (1 + 32) / 3 =
    // 11 and a sum of 31 gives 10. The largest mean is still 255, so no clamp is needed.
    const uint32_t half = n / 2;
    for (uint32_t i = 0; i < this->m_outputWidth; ++i) {
        uint32_t sum[Samples] = {};
        for (uint32_t j = 0; j < n; ++j) {
            for (int c = 0; c < Samples; ++c) {
                sum[c] += *in++;
            }
        }
        for (int c = 0; c < Samples; ++c) {
            *line++ = static_cast<uint8_t>((half + sum[c]) / n);
        }
    }
    return static_cast<int>(this->m_outputLineBytes);
}

template class RstScaleWidthIARBytes<1>;
template class RstScaleWidthIARBytes<3>;
template class RstScaleWidthIARBytes<4>;

template <class Node>
RstRoot* RstScaleWidthIAR::create_layout(RstRoot* source, uint32_t n, int32_t samples, const char* text) {
    // The guard holds source during the checks. The pass-through for n = 1 disarms it, because the
    // caller receives that same object back.
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || n == 0) {
        return fail(INVALID_PARAM, text);
    }
    if (n == 1) {
        guard.disarm();
        return source;
    }
    const RstHeader h(source);
    // The sign is tested before the cast, which would turn a negative width into a large value. A
    // width below n would leave no output pixels.
    if (h.width < 0 || static_cast<uint32_t>(h.width) < n) {
        return fail(INVALID_PARAM, text);
    }
    if (h.bits_per_sample != 8 || h.samples_per_pixel != samples || h.coding != RstHeader::CODING_RAW ||
        h.colormap) {
        return fail(INVALID_DATA, text);
    }
    return rst_create_end(new (std::nothrow) Node(reader, n), guard);
}

// Guards are created only on the failing branches, since the layout's own create() sets one up for
// the source it is given. n = 1 is answered before the layout is looked at, so even a source of an
// unsupported layout passes through.
RstRoot* RstScaleWidthIAR::create(RstRoot* source, uint32_t n) {
    constexpr const char* kText = "RstScaleWidthIAR::create()";
    // The cast yields null both for a null source and for one that is not an RstRead.
    if (dynamic_cast<RstRead*>(source) == nullptr || n == 0) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, kText);
    }
    if (n == 1) {
        return source;
    }
    const RstHeader h(source);
    if (h.width < 0 || static_cast<uint32_t>(h.width) < n) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, kText);
    }
    if (!h.colormap && h.coding == RstHeader::CODING_RAW && h.bits_per_sample == 8) {
        switch (h.samples_per_pixel) {
        case 1:
            return RstScaleWidthIAR8::create(source, n);
        case 3:
            return RstScaleWidthIAR24::create(source, n);
        case 4:
            return RstScaleWidthIAR32::create(source, n);
        default:
            break;
        }
    }
    RstCreateGuard guard(source);
    return fail(INVALID_DATA, kText);
}

RstRoot* RstScaleWidthIAR8::create(RstRoot* source, uint32_t n) {
    return create_layout<RstScaleWidthIAR8>(source, n, 1, "RstScaleWidthIAR8::create()");
}
RstRoot* RstScaleWidthIAR24::create(RstRoot* source, uint32_t n) {
    return create_layout<RstScaleWidthIAR24>(source, n, 3, "RstScaleWidthIAR24::create()");
}
RstRoot* RstScaleWidthIAR32::create(RstRoot* source, uint32_t n) {
    return create_layout<RstScaleWidthIAR32>(source, n, 4, "RstScaleWidthIAR32::create()");
}
