#include "compactpdf/rst/colour/MatrixKernels_internal.h"

#include "compactpdf/rst/framework/KernelDispatch.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__)
#include <immintrin.h>
#define RST_MATRIX_AVX2 1
#endif

namespace rst_colour_kernels {
namespace {

// Coefficients and offsets are copied to locals first: the output bytes may alias anything, and with the
// tables in memory every store would force them to be loaded again. The pixels go through in blocks:
// channels split into planes of 32-bit values, the sums computed plane by plane (the same wrapping
// arithmetic, in vector lanes), and the results interleaved back; each step is a loop the compiler
// vectorises.
template <unsigned M, unsigned N>
RST_KERNEL_INLINE void fixed12(const int32_t* coef, const uint32_t* off, const uint8_t* src, uint8_t* dst,
                               size_t pixels) {
    constexpr size_t kBlock = 64;
    uint32_t a[M * N];
    uint32_t b[N];
    for (unsigned i = 0; i < M * N; ++i) {
        a[i] = static_cast<uint32_t>(coef[i]);
    }
    for (unsigned j = 0; j < N; ++j) {
        b[j] = off[j];
    }
    uint32_t in[M][kBlock];
    uint8_t out[N][kBlock];
    for (size_t start = 0; start < pixels; start += kBlock) {
        const size_t n = pixels - start < kBlock ? pixels - start : kBlock;
        const uint8_t* s = src + start * M;
        for (size_t p = 0; p < n; ++p) {
            for (unsigned k = 0; k < M; ++k) {
                in[k][p] = s[p * M + k];
            }
        }
        for (unsigned j = 0; j < N; ++j) {
            for (size_t p = 0; p < n; ++p) {
                uint32_t x = b[j];
                for (unsigned k = 0; k < M; ++k) {
                    x += a[j * M + k] * in[k][p];
                }
                int32_t raw = static_cast<int32_t>(x);
                raw = raw < 0 ? 0 : raw;
                raw = raw > 0xFF000 ? 0xFF000 : raw;
                out[j][p] = static_cast<uint8_t>((raw + 2048) >> 12);
            }
        }
        uint8_t* d = dst + start * N;
        for (size_t p = 0; p < n; ++p) {
            for (unsigned j = 0; j < N; ++j) {
                d[p * N + j] = out[j][p];
            }
        }
    }
}

#if RST_MATRIX_AVX2
// The 3 to 3 sums in 16-bit lanes: each pixel's (R, G) and (B, 0) pairs multiplied and added pairwise
// into 32-bit lanes (vpmaddwd). With coefficients of 16 bits and samples of 8 the products and their
// sums are exact, and the offset added modulo 2^32 gives the very value of the 32-bit sums.
//
// Sixteen pixels a step, in two vectors of four-pixel groups arranged so that packing them keeps the
// pixel order in each 128-bit lane: `a` holds pixels 0-3 and 8-11, `b` pixels 4-7 and 12-15. The clip
// is only the upper one before the rounding: (min(x, 0xFF000) + 2048) >> 12 cannot overflow, equals the
// formula for every x >= 0, and is at most 0 for every x < 0, which the saturating packs to 16 and then
// to unsigned 8 bits turn into the 0 of the lower clip. Each lane then holds 8 pixels' R, G and B bytes,
// which one byte shuffle each interleaves into 24 output bytes.
//
// When no sum plus the offset and the rounding can leave int32 (SumRange::Bounded, which the caller
// checks from the coefficients), the upper clip goes too: (x + 2048) >> 12 is then at least 255 for
// every x above 0xFF000, and the packs saturate it to 255; the offset and the rounding are one addend.
//
// A step writes 48 bytes and reads 52, so the loop stops 18 pixels short of the end and the caller
// finishes the line. Reads of a step come before its writes and never pass the next step's first pixels,
// so a line converted in place is read before it is overwritten. Returns the number of pixels done.
enum class SumRange { MayWrap, Bounded };

template <SumRange kRange>
__attribute__((target("avx2"))) size_t fixed12_3to3_avx2(const int32_t* coef, const uint32_t* off,
                                                         const uint8_t* src, uint8_t* dst, size_t pixels) {
    const __m256i pickRG = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1, //
                                            0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
    const __m256i pickB = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, //
                                           2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    // From R0..R7 G0..G7 (rg) and B0..B7 (bb) of a lane: output bytes 0-15, then 16-23.
    const __m256i rgToFirst = _mm256_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5, //
                                               0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
    const __m256i bToFirst = _mm256_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, //
                                              -1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    const __m256i rgToSecond =
        _mm256_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, //
                         13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i bToSecond = _mm256_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1, //
                                               -1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    __m256i cRG[3];
    __m256i cB[3];
    __m256i b[3];
    for (unsigned j = 0; j < 3; ++j) {
        const uint32_t lo = static_cast<uint16_t>(coef[j * 3]);
        const uint32_t hi = static_cast<uint16_t>(coef[j * 3 + 1]);
        cRG[j] = _mm256_set1_epi32(static_cast<int>(lo | hi << 16));
        cB[j] = _mm256_set1_epi32(static_cast<int>(static_cast<uint16_t>(coef[j * 3 + 2])));
        const uint32_t addend = kRange == SumRange::Bounded ? off[j] + 2048u : off[j];
        b[j] = _mm256_set1_epi32(static_cast<int>(addend));
    }
    const __m256i top = _mm256_set1_epi32(0xFF000);
    const __m256i half = _mm256_set1_epi32(2048);
    size_t p = 0;
    for (; p + 18 <= pixels; p += 16) {
        const uint8_t* s = src + p * 3;
        const __m256i va = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 24)), 1);
        const __m256i vb = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 36)), 1);
        const __m256i rgA = _mm256_shuffle_epi8(va, pickRG);
        const __m256i bzA = _mm256_shuffle_epi8(va, pickB);
        const __m256i rgB = _mm256_shuffle_epi8(vb, pickRG);
        const __m256i bzB = _mm256_shuffle_epi8(vb, pickB);
        __m256i y[3];
        for (unsigned j = 0; j < 3; ++j) {
            __m256i xa = _mm256_add_epi32(_mm256_madd_epi16(rgA, cRG[j]), _mm256_madd_epi16(bzA, cB[j]));
            __m256i xb = _mm256_add_epi32(_mm256_madd_epi16(rgB, cRG[j]), _mm256_madd_epi16(bzB, cB[j]));
            if constexpr (kRange == SumRange::Bounded) {
                xa = _mm256_srai_epi32(_mm256_add_epi32(xa, b[j]), 12);
                xb = _mm256_srai_epi32(_mm256_add_epi32(xb, b[j]), 12);
            } else {
                xa = _mm256_min_epi32(_mm256_add_epi32(xa, b[j]), top);
                xb = _mm256_min_epi32(_mm256_add_epi32(xb, b[j]), top);
                xa = _mm256_srai_epi32(_mm256_add_epi32(xa, half), 12);
                xb = _mm256_srai_epi32(_mm256_add_epi32(xb, half), 12);
            }
            y[j] = _mm256_packs_epi32(xa, xb); // lane 0: pixels 0-7, lane 1: pixels 8-15
        }
        const __m256i rg = _mm256_packus_epi16(y[0], y[1]);
        const __m256i bb = _mm256_packus_epi16(y[2], y[2]);
        const __m256i first =
            _mm256_or_si256(_mm256_shuffle_epi8(rg, rgToFirst), _mm256_shuffle_epi8(bb, bToFirst));
        const __m256i second =
            _mm256_or_si256(_mm256_shuffle_epi8(rg, rgToSecond), _mm256_shuffle_epi8(bb, bToSecond));
        uint8_t* d = dst + p * 3;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(first));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_castsi256_si128(second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), _mm256_extracti128_si256(first, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 40), _mm256_extracti128_si256(second, 1));
    }
    return p;
}

bool rst_matrix_has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}
#endif

/// True when off[j] + 2048 plus any sum of the 3 to 3 matrix over samples 0 to 255 stays inside int32
/// (taking off[j] as the int32 it wraps to), so that no sum wraps.
[[maybe_unused]] bool rst_matrix_sums_bounded(const int32_t* coef, const uint32_t* off) {
    for (unsigned j = 0; j < 3; ++j) {
        int64_t low = static_cast<int32_t>(off[j]);
        int64_t high = low + 2048;
        for (unsigned k = 0; k < 3; ++k) {
            const int64_t extreme = int64_t{255} * coef[j * 3 + k];
            (extreme < 0 ? low : high) += extreme;
        }
        if (low < INT32_MIN || high > INT32_MAX) {
            return false;
        }
    }
    return true;
}

[[maybe_unused]] bool rst_matrix_fits_16bit(const int32_t* coef, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        if (coef[i] < -32768 || coef[i] > 32767) {
            return false;
        }
    }
    return true;
}

} // namespace

RST_KERNEL_CLONES void fixed12_3to3_portable(const int32_t* coef, const uint32_t* off, const uint8_t* src,
                                             uint8_t* dst, size_t pixels) {
    fixed12<3, 3>(coef, off, src, dst, pixels);
}

void fixed12_3to3(const int32_t* coef, const uint32_t* off, const uint8_t* src, uint8_t* dst, size_t pixels) {
    size_t done = 0;
#if RST_MATRIX_AVX2
    if (rst_matrix_has_avx2() && rst_matrix_fits_16bit(coef, 9)) {
        done = rst_matrix_sums_bounded(coef, off)
                   ? fixed12_3to3_avx2<SumRange::Bounded>(coef, off, src, dst, pixels)
                   : fixed12_3to3_avx2<SumRange::MayWrap>(coef, off, src, dst, pixels);
    }
#endif
    if (done < pixels) {
        fixed12_3to3_portable(coef, off, src + done * 3, dst + done * 3, pixels - done);
    }
}

RST_KERNEL_CLONES void fixed12_3to1(const int32_t* coef, const uint32_t* off, const uint8_t* src,
                                    uint8_t* dst, size_t pixels) {
    fixed12<3, 1>(coef, off, src, dst, pixels);
}

RST_KERNEL_CLONES void fixed12_1to3(const int32_t* coef, const uint32_t* off, const uint8_t* src,
                                    uint8_t* dst, size_t pixels) {
    fixed12<1, 3>(coef, off, src, dst, pixels);
}

} // namespace rst_colour_kernels
