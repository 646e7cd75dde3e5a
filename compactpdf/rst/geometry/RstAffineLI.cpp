#include "compactpdf/rst/geometry/RstAffineLI.h"

#include "compactpdf/rst/geometry/AffineKernels_internal.h"

using namespace rstgeometry;

namespace {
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
    return create_affine_form(
        source, matrix, background, text,
        [](const RstHeader& h) { return raw_8bit(h) && (h.samples_per_pixel == 1) == OneSample; },
        [&](RstRead* reader) { return new (std::nothrow) Node(reader, matrix, background); });
}

template <bool OneSample> int RstAffineLIForm<OneSample>::read(uint8_t* line) {
    const size_t P = OneSample ? 1 : static_cast<size_t>(m_samples);
    return gather_byte_row(line, P, [&](uint8_t* out, int32_t sx, int32_t sy) {
        int32_t x0 = 0, x1 = 0, ex = 0, y0 = 0, y1 = 0, ey = 0;
        taps(sx, m_sourceWidth, x0, x1, ex);
        taps(sy, m_sourceHeight, y0, y1, ey);
        const uint8_t* r0 = page_line(y0);
        const uint8_t* r1 = page_line(y1);
        if constexpr (OneSample) {
            const int32_t top = (r0[x0] * (4096 - ex) + r0[x1] * ex + 2048) >> 12;
            const int32_t bottom = (r1[x0] * (4096 - ex) + r1[x1] * ex + 2048) >> 12;
            out[0] = static_cast<uint8_t>((top * (4096 - ey) + bottom * ey + 2048) >> 12);
        } else {
            const int32_t g = (ex * ey) >> 12;
            for (size_t c = 0; c < P; ++c) {
                const int32_t p00 = r0[x0 * P + c];
                const int32_t p10 = r0[x1 * P + c];
                const int32_t p01 = r1[x0 * P + c];
                const int32_t p11 = r1[x1 * P + c];
                out[c] = static_cast<uint8_t>(
                    (g * p11 + (ex - g) * p10 + (4096 - ex - ey + g) * p00 + (ey - g) * p01 + 2048) >> 12);
            }
        }
    });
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
    return create_interpolating_front<RstAffineLI8, RstAffineLIC>(source, matrix, background,
                                                                  "RstAffineLI::create()");
}
