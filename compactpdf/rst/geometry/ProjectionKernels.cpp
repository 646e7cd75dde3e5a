/*
 * Turns weighted sums of source bytes into rounded mean bytes. MeanDivider fixes the reciprocal
 * for one footprint span, and the row kernels ask it which arithmetic that span permits. Rows are
 * either accumulated in a buffer by start_sums and add_sums and closed by finish_sums, or fused in
 * one pass by mean_of_rows when few rows and a small span allow it. The colour tap kernel works
 * along a line instead and leaves three raw sums per pixel, not yet divided.
 */
#include "compactpdf/rst/geometry/ProjectionKernels_internal.h"

#include "compactpdf/rst/framework/KernelDispatch.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RST_PROJECTION_TAPS_X86 1
#endif

namespace rst_projection {

MeanDivider::MeanDivider(int64_t span) : m_span(span) {
    // Outside this range the multiplier stays 0, which makes fast(), single_precision() and
    // truncating() all answer false.
    if (span < 1 || span > (int64_t{1} << 21)) {
        return;
    }
    const uint64_t d = 2 * static_cast<uint64_t>(span);
    int log2 = 0;
    // Finds floor(log2 d). For span 6144, d is 12288 and log2 ends at 13, so the shift is 44 and
    // the multiplier ceil(2^44 / 12288) = 1431655766. A sum of 67584 then gives the numerator
    // 141312, and 141312 / 12288 = 11.5 comes out as 11.
    while ((d >> (log2 + 1)) != 0) {
        ++log2;
    }
    m_shift = 31 + log2;
    // As d is at least 2^log2, the quotient is at most 2^31, so finish_sums can narrow it to 32
    // bits.
    m_multiplier = ((uint64_t{1} << m_shift) + d - 1) / d;
}

float MeanDivider::inverse_up() const {
    const float inverse = 1.0f / static_cast<float>(2 * m_span);
    // The product of a float and a divisor below 2^24 is exact in double precision.
    return static_cast<double>(inverse) * static_cast<double>(2 * m_span) < 1.0
               ? std::nextafter(inverse, 1.0f)
               : inverse;
}

// Overwrites the sums, so the first row of a footprint needs no cleared buffer; the further rows
// go through add_sums.
RST_KERNEL_CLONES void start_sums(const uint8_t* row, uint32_t weight, uint32_t* sum, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        sum[i] = row[i] * weight;
    }
}

// With weights adding up to a span of at most 2^21, a sum stays at or below 255 x 2^21, so even 2
// sum + span fits 32 bits in finish_sums.
RST_KERNEL_CLONES void add_sums(const uint8_t* row, uint32_t weight, uint32_t* sum, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        sum[i] += row[i] * weight;
    }
}

// Picks the cheapest exact method for the span: float truncation, float estimate with a remainder
// test, or the integer reciprocal. The divider must be fast(), since a multiplier of 0 would make
// the last path write zeros.
RST_KERNEL_CLONES void finish_sums(const uint32_t* sum, const MeanDivider& divider, uint8_t* out, size_t n) {
    if (divider.truncating()) {
        const float inverse = divider.inverse_up();
        const auto span = static_cast<int32_t>(divider.span());
        for (size_t i = 0; i < n; ++i) {
            const int32_t numerator = 2 * static_cast<int32_t>(sum[i]) + span;
            out[i] = static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(numerator) * inverse));
        }
        return;
    }
    if (divider.single_precision()) {
        const float inverse = divider.inverse();
        const auto span = static_cast<int32_t>(divider.span());
        const int32_t d = 2 * span;
        for (size_t i = 0; i < n; ++i) {
            const int32_t numerator = 2 * static_cast<int32_t>(sum[i]) + span;
            int32_t q = static_cast<int32_t>(static_cast<float>(numerator) * inverse);
            const int32_t r = numerator - q * d;
            // Moves an estimate that is one off back to the quotient. With span 20000 and
            // numerator 79998 the quotient is 1; an estimate of 2 would leave r = -2, and the
            // second comparison takes 1 away.
            q += static_cast<int32_t>(r >= d) - static_cast<int32_t>(r < 0);
            out[i] = static_cast<uint8_t>(q);
        }
        return;
    }
    // Both factors fit 32 bits (2 sum + s < 2^30, m <= 2^31): one widening multiplication per sample.
    const auto m = static_cast<uint32_t>(divider.multiplier());
    const int k = divider.shift();
    const uint32_t span = divider.span();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t numerator = 2 * sum[i] + span;
        // The numerator must be widened before the multiplication, because the product needs up to
        // 61 bits.
        out[i] = static_cast<uint8_t>((static_cast<uint64_t>(numerator) * m) >> k);
    }
}

namespace {

/// The rounded mean of each byte column of R weighted rows; the sum stays in a register and is finished
/// as finish_sums' single-precision path does.
template <int R>
__attribute__((always_inline)) inline void
mean_of_rows_body(const uint8_t* const* rows, const uint32_t* weights, const MeanDivider& divider,
                  uint8_t* out, size_t n) {
    // Local copies let the compiler keep pointers and weights in registers: out is a byte pointer
    // that may alias the arrays passed in, so they would otherwise have to be read again after
    // each store.
    const uint8_t* r[R];
    uint32_t w[R];
    for (int k = 0; k < R; ++k) {
        r[k] = rows[k];
        w[k] = weights[k];
    }
    const auto span = static_cast<int32_t>(divider.span());
    if (divider.truncating()) {
        const float inverse = divider.inverse_up();
        for (size_t i = 0; i < n; ++i) {
            uint32_t sum = r[0][i] * w[0];
            for (int k = 1; k < R; ++k) {
                sum += r[k][i] * w[k];
            }
            const int32_t numerator = 2 * static_cast<int32_t>(sum) + span;
            out[i] = static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(numerator) * inverse));
        }
        return;
    }
    // No integer reciprocal path follows here, because mean_of_rows has already turned away
    // dividers without single precision.
    const float inverse = divider.inverse();
    const int32_t d = 2 * span;
    for (size_t i = 0; i < n; ++i) {
        uint32_t sum = r[0][i] * w[0];
        for (int k = 1; k < R; ++k) {
            sum += r[k][i] * w[k];
        }
        const int32_t numerator = 2 * static_cast<int32_t>(sum) + span;
        int32_t q = static_cast<int32_t>(static_cast<float>(numerator) * inverse);
        const int32_t rem = numerator - q * d;
        q += static_cast<int32_t>(rem >= d) - static_cast<int32_t>(rem < 0);
        out[i] = static_cast<uint8_t>(q);
    }
}

RST_KERNEL_CLONES void mean_of_2_rows(const uint8_t* const* rows, const uint32_t* weights,
                                      const MeanDivider& divider, uint8_t* out, size_t n) {
    mean_of_rows_body<2>(rows, weights, divider, out, n);
}
RST_KERNEL_CLONES void mean_of_3_rows(const uint8_t* const* rows, const uint32_t* weights,
                                      const MeanDivider& divider, uint8_t* out, size_t n) {
    mean_of_rows_body<3>(rows, weights, divider, out, n);
}
RST_KERNEL_CLONES void mean_of_4_rows(const uint8_t* const* rows, const uint32_t* weights,
                                      const MeanDivider& divider, uint8_t* out, size_t n) {
    mean_of_rows_body<4>(rows, weights, divider, out, n);
}
RST_KERNEL_CLONES void mean_of_5_rows(const uint8_t* const* rows, const uint32_t* weights,
                                      const MeanDivider& divider, uint8_t* out, size_t n) {
    mean_of_rows_body<5>(rows, weights, divider, out, n);
}

} // namespace

// The weights must add up to the divider's span. On false, out is untouched and the row can still
// be made with start_sums, add_sums and finish_sums; a single row takes that way too.
bool mean_of_rows(const uint8_t* const* rows, const uint32_t* weights, int count, const MeanDivider& divider,
                  uint8_t* out, size_t n) {
    if (!divider.single_precision()) {
        return false;
    }
    switch (count) {
    case 2:
        mean_of_2_rows(rows, weights, divider, out, n);
        return true;
    case 3:
        mean_of_3_rows(rows, weights, divider, out, n);
        return true;
    case 4:
        mean_of_4_rows(rows, weights, divider, out, n);
        return true;
    case 5:
        mean_of_5_rows(rows, weights, divider, out, n);
        return true;
    default:
        return false;
    }
}

#if defined(RST_PROJECTION_TAPS_X86)

namespace {

/// Four RGB pixels (12 bytes) as 16-bit lanes r0 r1 r2 r3 g0 g1 g2 g3, and b0 b1 b2 b3 0 0 0 0; an index
/// with its top bit set gives 0.
template <int Groups>
__attribute__((target("ssse3"))) void colour_tap_sums_ssse3(const uint8_t* line, const uint32_t* offsets,
                                                            const int16_t* weights, uint32_t* sums,
                                                            size_t n) {
    // Pairing each byte index with -1 zero-extends the sample into a 16-bit lane, so 255 stays
    // positive in the signed multiply-add.
    const __m128i redGreen = _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 1, -1, 4, -1, 7, -1, 10, -1);
    const __m128i blue = _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* px = line + offsets[i];
        const int16_t* w = weights + static_cast<size_t>(8 * Groups) * i;
        __m128i acc = _mm_setzero_si128();
        for (int g = 0; g < Groups; ++g) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 12 * g));
            const __m128i taps = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8 * g));
            // [r0 w0 + r1 w1, r2 w2 + r3 w3, g.., g..] and [b.., b.., 0, 0], then pairwise: [r, g, b, 0].
            const __m128i rg = _mm_madd_epi16(_mm_shuffle_epi8(bytes, redGreen), taps);
            const __m128i b = _mm_madd_epi16(_mm_shuffle_epi8(bytes, blue), taps);
            acc = _mm_add_epi32(acc, _mm_hadd_epi32(rg, b));
        }
        // Stores four lanes for three sums. The zero in the fourth lands on the next pixel's red
        // sum, which is written afterwards, so pixels must be handled in ascending order.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 3 * i), acc);
    }
}

} // namespace

bool colour_tap_sums_available() {
    // The static keeps the processor query to the first call.
    static const bool available = __builtin_cpu_supports("ssse3") != 0;
    return available;
}

void colour_tap_sums(const uint8_t* line, const uint32_t* offsets, const int16_t* weights, int groups,
                     uint32_t* sums, size_t n) {
    // Any count other than 1 runs as two groups, so callers must pass 1 or 2.
    if (groups == 1) {
        colour_tap_sums_ssse3<1>(line, offsets, weights, sums, n);
    } else {
        colour_tap_sums_ssse3<2>(line, offsets, weights, sums, n);
    }
}

#else

bool colour_tap_sums_available() {
    return true;
}

void colour_tap_sums(const uint8_t* line, const uint32_t* offsets, const int16_t* weights, int groups,
                     uint32_t* sums, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* px = line + offsets[i];
        const int16_t* w = weights + static_cast<size_t>(8 * groups) * i;
        for (int c = 0; c < 3; ++c) {
            uint32_t sum = 0;
            for (int t = 0; t < 4 * groups; ++t) {
                // Skips the second copy of each group's four weights: tap 5 reads w[8 + 1], the
                // second weight of the second group.
                sum += static_cast<uint32_t>(w[8 * (t / 4) + t % 4]) * px[3 * t + c];
            }
            sums[3 * i + c] = sum;
        }
    }
}

#endif

} // namespace rst_projection
