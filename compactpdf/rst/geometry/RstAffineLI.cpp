/*
 * Mixes the 2 x 2 source pixels around each position in fixed point, by one of two routes that
 * must give the same bytes. A general gather handles a single pixel anywhere, including beyond the
 * page edges, while the stretch kernels handle runs that lie wholly inside the page and advance
 * one source column per output pixel. Layouts of 1, 3 and 4 samples use both routes; other sample
 * counts use the gather alone. A change to the arithmetic of one route has to be repeated in the
 * other.
 */
#include "compactpdf/rst/geometry/RstAffineLI.h"

#include "compactpdf/rst/framework/KernelDispatch.h"
#include "compactpdf/rst/geometry/AffineKernels_internal.h"

using namespace rstgeometry;

namespace {
/// Column (row) pair around a position in 1/4096 with the fraction of the second, the edge repeated.
inline void taps(int32_t position, int32_t size, int32_t& first, int32_t& second, int32_t& fraction) {
    int32_t whole = position >> 12;
    fraction = position & 4095;
    // Left of or above the page the fraction is dropped as well, so pixel 0 counts alone instead
    // of being mixed with pixel 1.
    if (whole < 0) {
        whole = 0;
        fraction = 0;
    }
    // The fraction may stay as it is here because both taps are the same pixel. With size 10,
    // position 40000 gives whole 9 and fraction 3136, and both taps become 9. A page of size 1
    // also ends here, so second never passes the last pixel.
    if (whole >= size - 1) {
        first = size - 1;
        second = size - 1;
        return;
    }
    first = whole;
    second = whole + 1;
}
/// n pixels of P samples of a stretch whose taps advance one source pixel per output pixel along the
/// rows r0 (top) and r1 (bottom): the column fraction is ex + k exStep and the row fraction ey + k eyStep
/// for pixel k, both within 0..4095. The arithmetic is the gather's, so the bytes are the same.
template <size_t P>
__attribute__((always_inline)) inline void li_stretch_body(const uint8_t* r0, const uint8_t* r1, int32_t ex,
                                                           int32_t exStep, int32_t ey, int32_t eyStep,
                                                           uint8_t* out, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        // Both fractions are computed from k rather than accumulated, so no iteration depends on
        // the one before. With ex = 200 and exStep = -96 they run 200, 104, 8; a fourth pixel
        // would be negative, so the caller ends the stretch at n = 3.
        const int32_t fx = ex + static_cast<int32_t>(k) * exStep;
        const int32_t fy = ey + static_cast<int32_t>(k) * eyStep;
        const uint8_t* a = r0 + k * P;
        const uint8_t* c0 = r1 + k * P;
        if constexpr (P == 1) {
            // One sample is rounded after the columns and again after the rows, which can differ
            // from the single sum used for colour. Top pixels 10 and 20, bottom pixels 10 and 10,
            // fx = 1024 and fy = 2048 give top 13, bottom 10 and result 12; the single sum gives
            // 11.
            const int32_t top = (a[0] * (4096 - fx) + a[1] * fx + 2048) >> 12;
            const int32_t bottom = (c0[0] * (4096 - fx) + c0[1] * fx + 2048) >> 12;
            out[k] = static_cast<uint8_t>((top * (4096 - fy) + bottom * fy + 2048) >> 12);
        } else {
            // Deriving the other weights from the truncated g makes the four add up to exactly
            // 4096, and none is negative, so the result fits a byte without clamping. fx = 1024
            // and fy = 2048 give g = 512 and weights 512, 512, 1536 and 1536.
            const int32_t g = (fx * fy) >> 12;
            const int32_t w11 = g;
            const int32_t w10 = fx - g;
            const int32_t w00 = 4096 - fx - fy + g;
            const int32_t w01 = fy - g;
            for (size_t c = 0; c < P; ++c) {
                out[k * P + c] = static_cast<uint8_t>(
                    (w11 * c0[P + c] + w10 * a[P + c] + w00 * a[c] + w01 * c0[c] + 2048) >> 12);
            }
        }
    }
}

// The three wrappers share one signature so that read_samples can pick among them through a single
// pointer, and each fixes P as a constant for the inlined loop.
RST_KERNEL_CLONES void li_stretch_grey(const uint8_t* r0, const uint8_t* r1, int32_t ex, int32_t exStep,
                                       int32_t ey, int32_t eyStep, uint8_t* out, size_t n) {
    li_stretch_body<1>(r0, r1, ex, exStep, ey, eyStep, out, n);
}
RST_KERNEL_CLONES void li_stretch_rgb(const uint8_t* r0, const uint8_t* r1, int32_t ex, int32_t exStep,
                                      int32_t ey, int32_t eyStep, uint8_t* out, size_t n) {
    li_stretch_body<3>(r0, r1, ex, exStep, ey, eyStep, out, n);
}
RST_KERNEL_CLONES void li_stretch_rgba(const uint8_t* r0, const uint8_t* r1, int32_t ex, int32_t exStep,
                                       int32_t ey, int32_t eyStep, uint8_t* out, size_t n) {
    li_stretch_body<4>(r0, r1, ex, exStep, ey, eyStep, out, n);
}

} // namespace

template <bool OneSample>
template <class Node>
RstRoot* RstAffineLIForm<OneSample>::create_form(RstRoot* source, const int32_t* matrix,
                                                 const uint8_t* background, const char* text) {
    // The layout test compares against OneSample, so one factory serves both nodes: each accepts
    // exactly the sample counts the other refuses. The nothrow new yields null when memory runs
    // out.
    return create_affine_form(
        source, matrix, background, text,
        [](const RstHeader& h) { return raw_8bit(h) && (h.samples_per_pixel == 1) == OneSample; },
        [&](RstRead* reader) { return new (std::nothrow) Node(reader, matrix, background); });
}

template <bool OneSample> int RstAffineLIForm<OneSample>::read(uint8_t* line) {
    if constexpr (OneSample) {
        return read_samples<1>(line);
    } else {
        // The common colour layouts get a kernel with the sample loop unrolled; the bytes are the same.
        switch (m_samples) {
        case 3:
            return read_samples<3>(line);
        case 4:
            return read_samples<4>(line);
        default:
            // Zero stands for a count known only at run time, such as 2 or 5 samples.
            return read_samples<0>(line);
        }
    }
}

template <bool OneSample>
template <size_t FixedP>
int RstAffineLIForm<OneSample>::read_samples(uint8_t* line) {
    const size_t P = FixedP != 0 ? FixedP : static_cast<size_t>(m_samples);
    const auto gather = [&](uint8_t* out, int32_t sx, int32_t sy) {
        int32_t x0 = 0, x1 = 0, ex = 0, y0 = 0, y1 = 0, ey = 0;
        taps(sx, m_sourceWidth, x0, x1, ex);
        taps(sy, m_sourceHeight, y0, y1, ey);
        const uint8_t* r0 = page_line(y0);
        const uint8_t* r1 = page_line(y1);
        if constexpr (FixedP == 1) {
            const int32_t top = (r0[x0] * (4096 - ex) + r0[x1] * ex + 2048) >> 12;
            const int32_t bottom = (r1[x0] * (4096 - ex) + r1[x1] * ex + 2048) >> 12;
            out[0] = static_cast<uint8_t>((top * (4096 - ey) + bottom * ey + 2048) >> 12);
        } else {
            const int32_t g = (ex * ey) >> 12;
            const int32_t w11 = g;
            const int32_t w10 = ex - g;
            const int32_t w00 = 4096 - ex - ey + g;
            const int32_t w01 = ey - g;
            const uint8_t* a = r0 + static_cast<size_t>(x0) * P;
            const uint8_t* b = r0 + static_cast<size_t>(x1) * P;
            const uint8_t* c0 = r1 + static_cast<size_t>(x0) * P;
            const uint8_t* d = r1 + static_cast<size_t>(x1) * P;
            for (size_t c = 0; c < P; ++c) {
                out[c] =
                    static_cast<uint8_t>((w11 * d[c] + w10 * b[c] + w00 * a[c] + w01 * c0[c] + 2048) >> 12);
            }
        }
    };
    if constexpr (FixedP == 0) {
        return gather_byte_row(line, P, gather);
    } else {
        // Stretches inside the page go through the vectorised kernel of the layout.
        auto* kernel = FixedP == 1 ? li_stretch_grey : FixedP == 3 ? li_stretch_rgb : li_stretch_rgba;
        return gather_byte_row_runs(line, P, gather, [&](uint8_t* out, int32_t sx, int32_t sy, size_t n) {
            // gather_byte_row_runs calls this only with sx and sy not negative and with the next
            // column and row inside the page, so the shifts and the row below are valid.
            const size_t column = static_cast<size_t>(sx >> 12) * P;
            // The kernel already moves one source pixel per output pixel, so only the remainder of
            // the step goes into the fraction: an x step of 4000 is passed as -96.
            kernel(page_line(sy >> 12) + column, page_line((sy >> 12) + 1) + column, sx & 4095,
                   m_xStep - 4096, sy & 4095, m_yStep, out, n);
        });
    }
}

// The member templates are defined in this .cpp and only declared in the header, so both variants
// are instantiated here for other translation units to link to.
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
