#include "compactpdf/rst/colour/MatrixKernels_internal.h"

#include "compactpdf/rst/framework/KernelDispatch.h"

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
// sums are exact, and the offset added modulo 2^32 gives the very value of the 32-bit sums. Eight pixels
// a step: 24 bytes written, 28 read, so the loop stops 10 pixels short of the end and the caller finishes
// the line. Reads of a step come before its writes and never pass the next step's first pixel, so a line
// converted in place is read before it is overwritten. Returns the number of pixels done.
__attribute__((target("avx2"))) size_t fixed12_3to3_avx2(const int32_t* coef, const uint32_t* off,
                                                         const uint8_t* src, uint8_t* dst, size_t pixels) {
    const __m256i pickRG = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1, //
                                            0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
    const __m256i pickB = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, //
                                           2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    const __m256i packLane = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, //
                                              0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i joinLanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    __m256i cRG[3];
    __m256i cB[3];
    __m256i b[3];
    for (unsigned j = 0; j < 3; ++j) {
        const uint32_t lo = static_cast<uint16_t>(coef[j * 3]);
        const uint32_t hi = static_cast<uint16_t>(coef[j * 3 + 1]);
        cRG[j] = _mm256_set1_epi32(static_cast<int>(lo | hi << 16));
        cB[j] = _mm256_set1_epi32(static_cast<int>(static_cast<uint16_t>(coef[j * 3 + 2])));
        b[j] = _mm256_set1_epi32(static_cast<int>(off[j]));
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi32(0xFF000);
    const __m256i half = _mm256_set1_epi32(2048);
    size_t p = 0;
    for (; p + 10 <= pixels; p += 8) {
        const uint8_t* s = src + p * 3;
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12));
        const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        const __m256i rg = _mm256_shuffle_epi8(v, pickRG);
        const __m256i bz = _mm256_shuffle_epi8(v, pickB);
        __m256i y[3];
        for (unsigned j = 0; j < 3; ++j) {
            __m256i x = _mm256_add_epi32(_mm256_madd_epi16(rg, cRG[j]), _mm256_madd_epi16(bz, cB[j]));
            x = _mm256_add_epi32(x, b[j]);
            x = _mm256_min_epi32(_mm256_max_epi32(x, zero), top);
            y[j] = _mm256_srai_epi32(_mm256_add_epi32(x, half), 12);
        }
        __m256i t = _mm256_or_si256(y[0], _mm256_slli_epi32(y[1], 8));
        t = _mm256_or_si256(t, _mm256_slli_epi32(y[2], 16));
        t = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(t, packLane), joinLanes);
        uint8_t* d = dst + p * 3;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(t));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_extracti128_si256(t, 1));
    }
    return p;
}

bool rst_matrix_has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}
#endif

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
        done = fixed12_3to3_avx2(coef, off, src, dst, pixels);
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
