// Vectorised block kernels of the JPEG codec. A block is handled as eight vectors of eight 32-bit
// lanes; a one-dimensional pass of the transforms runs the scalar butterfly of one row in every lane at
// once, so a block's rows are first turned into columns (an 8 x 8 transpose by shuffles) and the pass's
// outputs, one vector per coefficient, come out as the rows of the transposed result.

#include "compactpdf/rst/jpeg/codec/JPEGKernels_internal.h"

#include "common/jpeg/JpegStandardTables.h"
#include "compactpdf/rst/framework/KernelDispatch.h"

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RST_JPEG_MADD_PATH 1
#define RST_JPEG_AVX2 __attribute__((target("avx2")))
#endif

namespace rst_jpeg_kernels {
namespace {

using V8 = int32_t __attribute__((vector_size(32)));
using U8 = uint32_t __attribute__((vector_size(32)));

// Vectors go through pointers and references only: a 256-bit vector passed by value would change the
// calling convention between the baseline and the AVX2 builds of a helper. Loads and stores go through
// unaligned vector types, which become register loads: a memcpy into a vector is inlined as two 16-byte
// moves into a stack slot, and the whole vector read back from there waits for both (a failed store
// forward, the most of a transform's time). They are typedefs on purpose: clang drops aligned() written
// in an alias declaration (using X = ...) and then emits aligned 32-byte moves on the blocks, which are
// only 4-byte aligned; both compilers honour the typedef form. The asserts keep it that way.
typedef int32_t V8Unaligned __attribute__((vector_size(32), aligned(4), may_alias));
typedef uint32_t U8Unaligned __attribute__((vector_size(32), aligned(4), may_alias));
static_assert(alignof(V8Unaligned) == 4 && alignof(U8Unaligned) == 4,
              "the unaligned vector types must not assume the vector's natural alignment");

RST_KERNEL_INLINE void load_v8(V8* v, const int32_t* p) {
    *v = *reinterpret_cast<const V8Unaligned*>(p);
}

RST_KERNEL_INLINE void load_u8(U8* v, const uint32_t* p) {
    *v = *reinterpret_cast<const U8Unaligned*>(p);
}

RST_KERNEL_INLINE void store_v8(int32_t* p, const V8& v) {
    *reinterpret_cast<V8Unaligned*>(p) = v;
}

/// Transposes the 8 x 8 matrix whose rows are r[0..7], in place.
RST_KERNEL_INLINE void transpose8(V8* r) {
    // Pairs of rows interleaved by 32-bit elements within each half.
    const V8 t0 = __builtin_shufflevector(r[0], r[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const V8 t1 = __builtin_shufflevector(r[0], r[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const V8 t2 = __builtin_shufflevector(r[2], r[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const V8 t3 = __builtin_shufflevector(r[2], r[3], 2, 10, 3, 11, 6, 14, 7, 15);
    const V8 t4 = __builtin_shufflevector(r[4], r[5], 0, 8, 1, 9, 4, 12, 5, 13);
    const V8 t5 = __builtin_shufflevector(r[4], r[5], 2, 10, 3, 11, 6, 14, 7, 15);
    const V8 t6 = __builtin_shufflevector(r[6], r[7], 0, 8, 1, 9, 4, 12, 5, 13);
    const V8 t7 = __builtin_shufflevector(r[6], r[7], 2, 10, 3, 11, 6, 14, 7, 15);
    // Then by 64-bit pairs: four rows' elements e and e + 4 in each vector.
    const V8 u0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    const V8 u1 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    const V8 u2 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    const V8 u3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    const V8 u4 = __builtin_shufflevector(t4, t6, 0, 1, 8, 9, 4, 5, 12, 13);
    const V8 u5 = __builtin_shufflevector(t4, t6, 2, 3, 10, 11, 6, 7, 14, 15);
    const V8 u6 = __builtin_shufflevector(t5, t7, 0, 1, 8, 9, 4, 5, 12, 13);
    const V8 u7 = __builtin_shufflevector(t5, t7, 2, 3, 10, 11, 6, 7, 14, 15);
    // Then the halves of the top and bottom four rows.
    r[0] = __builtin_shufflevector(u0, u4, 0, 1, 2, 3, 8, 9, 10, 11);
    r[4] = __builtin_shufflevector(u0, u4, 4, 5, 6, 7, 12, 13, 14, 15);
    r[1] = __builtin_shufflevector(u1, u5, 0, 1, 2, 3, 8, 9, 10, 11);
    r[5] = __builtin_shufflevector(u1, u5, 4, 5, 6, 7, 12, 13, 14, 15);
    r[2] = __builtin_shufflevector(u2, u6, 0, 1, 2, 3, 8, 9, 10, 11);
    r[6] = __builtin_shufflevector(u2, u6, 4, 5, 6, 7, 12, 13, 14, 15);
    r[3] = __builtin_shufflevector(u3, u7, 0, 1, 2, 3, 8, 9, 10, 11);
    r[7] = __builtin_shufflevector(u3, u7, 4, 5, 6, 7, 12, 13, 14, 15);
}

/// One pass of the forward transform: x[j] holds element j of eight rows, o[k] receives coefficient k
/// of the same rows. The fixed-point butterfly with its roundings (R after a product that feeds another
/// product, F at the output) is the transform's definition.
RST_KERNEL_INLINE void forward_pass(const V8* x, V8* o) {
    // R: (v + 512) >> 10, F: (v + 1024) >> 11.
    const V8 s07 = x[0] + x[7], s16 = x[1] + x[6], s25 = x[2] + x[5], s34 = x[3] + x[4];
    const V8 d07 = x[0] - x[7], d16 = x[1] - x[6], d25 = x[2] - x[5], d34 = x[3] - x[4];
    const V8 a = 522 * d07, b = 615 * d16, cc = 921 * d25, d = 2624 * d34;
    const V8 e1 = a + d, e2 = b + cc;
    const V8 p = 554 * (s07 - s34), q = 1337 * (s16 - s25);
    const V8 g = 554 * ((a - d + 512) >> 10), h = 1337 * ((b - cc + 512) >> 10);
    const V8 k = 724 * ((g - h + 512) >> 10);
    const V8 l = g + h + k;
    const V8 m = 724 * ((e1 - e2 + 512) >> 10);
    const V8 rpq = 724 * ((p - q + 512) >> 10);
    o[0] = (724 * (s07 + s16 + s25 + s34) + 1024) >> 11;
    o[4] = (724 * ((s07 + s34) - (s16 + s25)) + 1024) >> 11;
    o[2] = (q + p + rpq + 1024) >> 11;
    o[6] = (rpq + 1024) >> 11;
    o[1] = (l + e1 + e2 + 1024) >> 11;
    o[3] = (l + m + 1024) >> 11;
    o[5] = (k + m + 1024) >> 11;
    o[7] = (k + 1024) >> 11;
}

/// One pass of the inverse transform over eight lanes (the AAN butterfly; each (v k) >> 8 is computed as
/// (v >> 8) k + ((v & 255) k) >> 8, the same value without a 64-bit product).
RST_KERNEL_INLINE void inverse_pass(const V8* x, V8* o) {
    const V8 tmp10 = x[0] + x[4], tmp11 = x[0] - x[4], tmp13 = x[2] + x[6];
    const V8 d26 = x[2] - x[6];
    const V8 tmp12 = ((d26 >> 8) * 362 + (((d26 & 255) * 362) >> 8)) - tmp13;
    const V8 tmp0 = tmp10 + tmp13, tmp3 = tmp10 - tmp13, tmp1 = tmp11 + tmp12, tmp2 = tmp11 - tmp12;
    const V8 z13 = x[5] + x[3], z10 = x[5] - x[3], z11 = x[1] + x[7], z12 = x[1] - x[7];
    const V8 tmp7 = z11 + z13;
    const V8 s1012 = z10 + z12, d1113 = z11 - z13;
    const V8 z5 = (s1012 >> 8) * 473 + (((s1012 & 255) * 473) >> 8);
    const V8 tmp6 = ((z10 >> 8) * -669 + (((z10 & 255) * -669) >> 8)) + z5 - tmp7;
    const V8 tmp5 = ((d1113 >> 8) * 362 + (((d1113 & 255) * 362) >> 8)) - tmp6;
    const V8 tmp4 = ((z12 >> 8) * 277 + (((z12 & 255) * 277) >> 8)) - z5 + tmp5;
    o[0] = tmp0 + tmp7;
    o[1] = tmp1 + tmp6;
    o[2] = tmp2 + tmp5;
    o[3] = tmp3 - tmp4;
    o[4] = tmp3 + tmp4;
    o[5] = tmp2 - tmp5;
    o[6] = tmp1 - tmp6;
    o[7] = tmp0 - tmp7;
}

// The 64-bit form of the inverse transform, for blocks whose coefficients may overflow 32-bit lanes.
void inverse_dct_wide(int32_t* block) {
    // 64-bit intermediates: damaged data may carry coefficients far outside the range of real images.
    auto M = [](int64_t v, int64_t k) { return (v * k) >> 8; };
    int64_t ws[64];
    auto pass = [&](auto get, auto put) {
        for (int i = 0; i < 8; ++i) {
            const int64_t x0 = get(i, 0), x1 = get(i, 1), x2 = get(i, 2), x3 = get(i, 3);
            const int64_t x4 = get(i, 4), x5 = get(i, 5), x6 = get(i, 6), x7 = get(i, 7);
            if (x1 == 0 && x2 == 0 && x3 == 0 && x4 == 0 && x5 == 0 && x6 == 0 && x7 == 0) {
                for (int k = 0; k < 8; ++k) {
                    put(i, k, x0);
                }
                continue;
            }
            const int64_t tmp10 = x0 + x4, tmp11 = x0 - x4, tmp13 = x2 + x6;
            const int64_t tmp12 = M(x2 - x6, 362) - tmp13;
            const int64_t tmp0 = tmp10 + tmp13, tmp3 = tmp10 - tmp13, tmp1 = tmp11 + tmp12,
                          tmp2 = tmp11 - tmp12;
            const int64_t z13 = x5 + x3, z10 = x5 - x3, z11 = x1 + x7, z12 = x1 - x7;
            const int64_t tmp7 = z11 + z13;
            const int64_t z5 = M(z10 + z12, 473);
            const int64_t tmp6 = M(z10, -669) + z5 - tmp7;
            const int64_t tmp5 = M(z11 - z13, 362) - tmp6;
            const int64_t tmp4 = M(z12, 277) - z5 + tmp5;
            put(i, 0, tmp0 + tmp7);
            put(i, 1, tmp1 + tmp6);
            put(i, 2, tmp2 + tmp5);
            put(i, 3, tmp3 - tmp4);
            put(i, 4, tmp3 + tmp4);
            put(i, 5, tmp2 - tmp5);
            put(i, 6, tmp1 - tmp6);
            put(i, 7, tmp0 - tmp7);
        }
    };
    // Columns: input i-th column, element k is row k.
    pass([&](int col, int k) { return static_cast<int64_t>(block[k * 8 + col]); },
         [&](int col, int k, int64_t v) { ws[k * 8 + col] = v; });
    pass([&](int row, int k) { return ws[row * 8 + k]; },
         [&](int row, int k, int64_t v) {
             block[row * 8 + k] =
                 static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v >> 13, INT32_MIN), INT32_MAX));
         });
}

/// Coefficients within +-2^22 keep every sum and product of both inverse passes inside 32 bits: one
/// pass grows a bound by at most 11.4 times plus 5, so the second pass stays below 5.5e8 and its
/// products (v >> 8) k below 1.5e9. Dequantised coefficients of 8-bit samples stay below 4.1e6.
constexpr int32_t kNarrowInverseLimit = 1 << 22;

// zigzag_bits[r][b]: the zig-zag positions, as bits, of the natural positions 8 r + j for the bits j of b.
struct ZigZagBitTables {
    uint64_t bits[8][256];
};

constexpr ZigZagBitTables make_zigzag_bit_tables() {
    // T.81 Figure A.6, natural index of each zig-zag position, inverted below.
    const auto& zigzag = jpeg_t81::kZigZag;
    int position[64] = {};
    for (int z = 0; z < 64; ++z) {
        position[zigzag[z]] = z;
    }
    ZigZagBitTables t{};
    for (int r = 0; r < 8; ++r) {
        for (int b = 0; b < 256; ++b) {
            uint64_t m = 0;
            for (int j = 0; j < 8; ++j) {
                if ((b >> j) & 1) {
                    m |= uint64_t{1} << position[8 * r + j];
                }
            }
            t.bits[r][b] = m;
        }
    }
    return t;
}

constexpr ZigZagBitTables kZigZagBits = make_zigzag_bit_tables();

/// The zig-zag mask of the non-zero values of a block in natural order.
RST_KERNEL_INLINE uint64_t zigzag_mask(const int32_t* natural) {
    // Lane j of row r weighs 1 << (8 r + j) within its half of the block; the lanes are then ORed.
    const U8 weights = {1, 2, 4, 8, 16, 32, 64, 128};
    U8 half[2] = {};
    for (int r = 0; r < 8; ++r) {
        V8 row;
        load_v8(&row, natural + 8 * r);
        const U8 nonzero = (U8)(row != 0);
        half[r >> 2] |= nonzero & (weights << (8 * (r & 3)));
    }
    uint64_t mask = 0;
    for (int h = 0; h < 2; ++h) {
        U8 v = half[h];
        v |= __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3);
        v |= __builtin_shufflevector(v, v, 2, 3, 0, 1, 6, 7, 4, 5);
        v |= __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
        const uint32_t rows = v[0];
        for (int r = 0; r < 4; ++r) {
            mask |= kZigZagBits.bits[4 * h + r][(rows >> (8 * r)) & 0xFF];
        }
    }
    return mask;
}

} // namespace

RST_KERNEL_CLONES uint64_t quantise_block(const int32_t* block, const JPEGQuantTableRecord* q, int32_t* out) {
    U8 seen = {};
    for (int i = 0; i < 64; i += 8) {
        V8 v, values;
        U8 reciprocals;
        load_v8(&v, block + i);
        load_v8(&values, q->values + i);
        load_u8(&reciprocals, q->reciprocals + i);
        const U8 sign = (U8)(v >> 31); // all ones where negative
        const U8 mag = ((U8)v ^ sign) - sign;
        const U8 n = mag + ((U8)values >> 1);
        seen |= n;
        const U8 qm = (n * reciprocals) >> kJPEGReciprocalShift;
        store_v8(out + i, (V8)((qm ^ sign) - sign));
    }
    uint32_t all = 0;
    for (int i = 0; i < 8; ++i) {
        all |= seen[i];
    }
    if (all >= kJPEGReciprocalLimit) {
        // A magnitude beyond the reciprocals' range (never from 8-bit samples): divide.
        for (int k = 0; k < 64; ++k) {
            const int64_t coef = block[k];
            const int64_t mag = coef < 0 ? -coef : coef;
            const int64_t qm = (mag + (q->values[k] >> 1)) / q->values[k];
            out[k] = static_cast<int32_t>(coef < 0 ? -qm : qm);
        }
    }
    return zigzag_mask(out);
}

RST_KERNEL_CLONES void clear_block(int32_t* block) {
    const V8 zero = {};
    for (int i = 0; i < 8; ++i) {
        store_v8(block + 8 * i, zero);
    }
}

void store_samples(const int32_t* block, uint8_t* dst, int stride) {
#if defined(__SSE2__)
    // Two saturating packs: to 16 bits (a value past them ends at 0 or 255 either way), the shift by
    // 128 saturating in 16 bits, then to unsigned 8 bits.
    const __m128i shift = _mm_set1_epi16(128);
    for (int y = 0; y < 8; ++y) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + y * 8));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + y * 8 + 4));
        const __m128i row16 = _mm_adds_epi16(_mm_packs_epi32(lo, hi), shift);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * stride), _mm_packus_epi16(row16, row16));
    }
#else
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const int32_t v = block[y * 8 + x];
            dst[y * stride + x] = static_cast<uint8_t>(v < -128 ? 0 : (v > 127 ? 255 : v + 128));
        }
    }
#endif
}

void double_samples(const uint8_t* src, uint8_t* dst, int width) {
    int x = width - 1;
#if defined(__SSE2__)
    // Whole groups of 32 outputs, from the end: each group loads its 16 sources before it stores, and
    // stores only at or after them, so no source is overwritten before it is read.
    const int groups = width / 32;
    for (x = width - 1; x >= groups * 32; --x) {
        dst[x] = src[x / 2];
    }
    for (int g = groups - 1; g >= 0; --g) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * g));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32 * g), _mm_unpacklo_epi8(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32 * g + 16), _mm_unpackhi_epi8(v, v));
    }
    x = -1;
#endif
    for (; x >= 0; --x) {
        dst[x] = src[x / 2];
    }
}

void average_cells_2x2(const uint8_t* cells, int stride, uint8_t* dst, int outW) {
    int x = 0;
#if defined(__SSE2__)
    // 16 outputs from 32 samples of each row: the even and odd samples of a row as 16-bit lanes, the four
    // summed (at most 1020) and shifted, packed back to bytes. All 64 samples are loaded before the 16
    // outputs are stored, which lie at or before them.
    const __m128i low = _mm_set1_epi16(0xFF);
    for (; x + 16 <= outW; x += 16) {
        const uint8_t* top = cells + 2 * x;
        const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
        const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 16));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + stride));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + stride + 16));
        const __m128i s0 = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(t0, low), _mm_srli_epi16(t0, 8)),
                                         _mm_add_epi16(_mm_and_si128(b0, low), _mm_srli_epi16(b0, 8)));
        const __m128i s1 = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(t1, low), _mm_srli_epi16(t1, 8)),
                                         _mm_add_epi16(_mm_and_si128(b1, low), _mm_srli_epi16(b1, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                         _mm_packus_epi16(_mm_srli_epi16(s0, 2), _mm_srli_epi16(s1, 2)));
    }
#endif
    for (; x < outW; ++x) {
        const uint8_t* cell = cells + 2 * x;
        dst[x] = static_cast<uint8_t>((cell[0] + cell[1] + cell[stride] + cell[stride + 1]) >> 2);
    }
}

RST_KERNEL_CLONES void load_samples(const uint8_t* src, int stride, int32_t* block) {
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            block[y * 8 + x] = static_cast<int32_t>(src[y * stride + x]) - 128;
        }
    }
}

RST_KERNEL_CLONES void split_channels(const uint8_t* line, uint8_t* c0, uint8_t* c1, uint8_t* c2, int width) {
    for (int x = 0; x < width; ++x) {
        c0[x] = line[3 * x];
        c1[x] = line[3 * x + 1];
        c2[x] = line[3 * x + 2];
    }
}

RST_KERNEL_CLONES void join_channels(const uint8_t* c0, const uint8_t* c1, const uint8_t* c2, uint8_t* line,
                                     int width) {
    for (int x = 0; x < width; ++x) {
        line[3 * x] = c0[x];
        line[3 * x + 1] = c1[x];
        line[3 * x + 2] = c2[x];
    }
}

} // namespace rst_jpeg_kernels

using rst_jpeg_kernels::V8;

namespace rst_jpeg_kernels {

RST_KERNEL_CLONES void forward_dct(int32_t* block) {
    V8 rows[8];
    V8 out[8];
    for (int i = 0; i < 8; ++i) {
        rst_jpeg_kernels::load_v8(&rows[i], block + 8 * i);
    }
    V8 differ = {};
    for (int i = 0; i < 8; ++i) {
        differ |= rows[i] ^ block[0];
    }
    int32_t flat = 0;
    for (int i = 0; i < 8; ++i) {
        flat |= differ[i];
    }
    if (flat == 0) {
        // A flat block v: every difference in the butterfly is 0, each row pass leaves only
        // F(724 * 8 v) in its DC slot, and the column pass only F(724 * 8 F(724 * 8 v)) in the block's.
        const int32_t rowDc = (724 * 8 * block[0] + 1024) >> 11;
        const int32_t dc = (724 * 8 * rowDc + 1024) >> 11;
        std::memset(block, 0, 64 * sizeof(int32_t));
        block[0] = dc;
        return;
    }
    // Rows first: the transposed block gives element j of every row in one vector, and the pass leaves
    // coefficient k of every row in out[k], which is row k of the intermediate. Then its columns.
    rst_jpeg_kernels::transpose8(rows);
    rst_jpeg_kernels::forward_pass(rows, out);
    rst_jpeg_kernels::transpose8(out);
    rst_jpeg_kernels::forward_pass(out, rows);
    for (int i = 0; i < 8; ++i) {
        rst_jpeg_kernels::store_v8(block + 8 * i, rows[i]);
    }
}

void transform_samples_plain(const uint8_t* src, int stride, int32_t* block) {
    load_samples(src, stride, block);
    forward_dct(block);
}

uint64_t transform_quantise_plain(const uint8_t* src, int stride, const JPEGQuantTableRecord* q,
                                  int32_t* out) {
    int32_t coefficients[64];
    transform_samples_plain(src, stride, coefficients);
    return quantise_block(coefficients, q, out);
}

#if defined(RST_JPEG_MADD_PATH)

namespace {

// The forward transform with its products on vpmaddwd: one instruction multiplies the two 16-bit halves
// of each 32-bit lane by two constants and adds the products, where vpmulld takes two micro-ops for one
// product. Exact wherever every factor lies in the 16-bit range, which holds for level-shifted 8-bit
// samples: bounding each term by the sum of its operands' bounds, a row pass leaves at most 1380 in
// magnitude, and the column pass then keeps each factor below 12700, each 32-bit sum below 3.1e7 and
// each output below 14900.

/// *out = v k, for lanes of v in the 16-bit range (the high half of such a lane is its sign, times 0).
RST_JPEG_AVX2 RST_KERNEL_INLINE void madd_one(V8* out, const V8& v, int32_t k) {
    const __m256i factors = _mm256_set1_epi32(k & 0xFFFF);
    *out = (V8)_mm256_madd_epi16((__m256i)v, factors);
}

/// *out = x kx + y ky, for lanes of x and y in the 16-bit range.
RST_JPEG_AVX2 RST_KERNEL_INLINE void madd_two(V8* out, const V8& x, int32_t kx, const V8& y, int32_t ky) {
    const __m256i pairs = _mm256_blend_epi16((__m256i)x, _mm256_slli_epi32((__m256i)y, 16), 0xAA);
    const __m256i factors = _mm256_set1_epi32(
        static_cast<int32_t>((static_cast<uint32_t>(ky) << 16) | (static_cast<uint32_t>(kx) & 0xFFFFu)));
    *out = (V8)_mm256_madd_epi16(pairs, factors);
}

/// forward_pass with the same sums grouped into pairs of products: a - d and e1 = a + d from d07 and
/// d34, b - c and e2 from d16 and d25, p + q and p - q, g - h and g + h.
RST_JPEG_AVX2 RST_KERNEL_INLINE void forward_pass_madd(const V8* x, V8* o) {
    const V8 s07 = x[0] + x[7], s16 = x[1] + x[6], s25 = x[2] + x[5], s34 = x[3] + x[4];
    const V8 d07 = x[0] - x[7], d16 = x[1] - x[6], d25 = x[2] - x[5], d34 = x[3] - x[4];
    V8 aMinusD, e1, bMinusC, e2, pPlusQ, pMinusQ;
    madd_two(&aMinusD, d07, 522, d34, -2624);
    madd_two(&e1, d07, 522, d34, 2624);
    madd_two(&bMinusC, d16, 615, d25, -921);
    madd_two(&e2, d16, 615, d25, 921);
    const V8 sd = s07 - s34, sq = s16 - s25;
    madd_two(&pPlusQ, sd, 554, sq, 1337);
    madd_two(&pMinusQ, sd, 554, sq, -1337);
    const V8 g = (aMinusD + 512) >> 10, h = (bMinusC + 512) >> 10; // g = 554 G, h = 1337 H below
    V8 gMinusH, gPlusH, k, m, rpq, dc, ac4;
    madd_two(&gMinusH, g, 554, h, -1337);
    madd_two(&gPlusH, g, 554, h, 1337);
    madd_one(&k, (gMinusH + 512) >> 10, 724);
    madd_one(&m, (e1 - e2 + 512) >> 10, 724);
    madd_one(&rpq, (pMinusQ + 512) >> 10, 724);
    madd_one(&dc, s07 + s16 + s25 + s34, 724);
    madd_one(&ac4, (s07 + s34) - (s16 + s25), 724);
    // The output rounding (+ 1024) rides on k and rpq, which every odd output, and o[2] and o[6], take
    // once: o[1] = F(g + h + k + e1 + e2), o[3] = F(g + h + k + m), o[5] = F(k + m), o[7] = F(k).
    const V8 kRounded = k + 1024, rpqRounded = rpq + 1024;
    o[0] = (dc + 1024) >> 11;
    o[4] = (ac4 + 1024) >> 11;
    o[2] = (pPlusQ + rpqRounded) >> 11;
    o[6] = rpqRounded >> 11;
    o[1] = (gPlusH + kRounded + e1 + e2) >> 11;
    o[3] = (gPlusH + kRounded + m) >> 11;
    o[5] = (kRounded + m) >> 11;
    o[7] = kRounded >> 11;
}

} // namespace

RST_JPEG_AVX2 void forward_dct_madd(int32_t* block) {
    V8 rows[8];
    V8 out[8];
    U8 outside = {};
    V8 differ = {};
    // Loads and stores of the intrinsics: the inlined memcpy of load_v8 moves halves here, and a whole
    // vector read back from two half stores waits for both.
    for (int i = 0; i < 8; ++i) {
        rows[i] = (V8)_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 8 * i));
        outside |= ((U8)rows[i] + 128u) >> 8; // non-zero outside -128..127
        differ |= rows[i] ^ block[0];
    }
    uint32_t beyond = 0;
    int32_t notFlat = 0;
    for (int i = 0; i < 8; ++i) {
        beyond |= outside[i];
        notFlat |= differ[i];
    }
    if (notFlat == 0 || beyond != 0) {
        // Flat blocks take the plain kernel's shortcut; samples out of range, its 32-bit products.
        forward_dct(block);
        return;
    }
    transpose8(rows);
    forward_pass_madd(rows, out);
    transpose8(out);
    forward_pass_madd(out, rows);
    for (int i = 0; i < 8; ++i) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 8 * i), (__m256i)rows[i]);
    }
}

// The forward transform of an 8 x 8 block of 8-bit samples, level-shifted, into rows. Level-shifted 8-bit
// samples lie in -128..127 by construction: no range check, and no flat shortcut (the butterfly gives a
// flat block's shortcut value as well).
RST_JPEG_AVX2 RST_KERNEL_INLINE void transform_loaded_samples_madd(const uint8_t* src, int stride,
                                                                   V8 rows[8]) {
    V8 out[8];
    const __m256i shift = _mm256_set1_epi32(128);
    for (int i = 0; i < 8; ++i) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i * stride));
        rows[i] = (V8)_mm256_sub_epi32(_mm256_cvtepu8_epi32(bytes), shift);
    }
    transpose8(rows);
    forward_pass_madd(rows, out);
    transpose8(out);
    forward_pass_madd(out, rows);
}

RST_JPEG_AVX2 void transform_samples_madd(const uint8_t* src, int stride, int32_t* block) {
    V8 rows[8];
    transform_loaded_samples_madd(src, stride, rows);
    for (int i = 0; i < 8; ++i) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 8 * i), (__m256i)rows[i]);
    }
}

namespace {

/// Quantises 64 coefficients of magnitude below 2^12 held in four vectors of sixteen 16-bit lanes (rows
/// 2 i and 2 i + 1 of the block in c16[i]) as quantise_block does, on the record's 16-bit multipliers,
/// into out (natural order, 32 bits). False, with nothing stored, when a rounded magnitude reaches
/// kJPEGReciprocalLimit (the multipliers' range).
RST_JPEG_AVX2 RST_KERNEL_INLINE bool quantise16(const __m256i* c16, const JPEGQuantTableRecord* q,
                                                int32_t* out, uint64_t* mask) {
    const __m256i limit = _mm256_set1_epi16(static_cast<int16_t>(kJPEGReciprocalLimit - 1));
    __m256i over = _mm256_setzero_si256();
    __m256i quotients[4];
    for (int i = 0; i < 4; ++i) {
        const __m256i half = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q->halves + 16 * i));
        const __m256i mul = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q->multipliers + 16 * i));
        const __m256i post =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q->post_multipliers + 16 * i));
        const __m256i n = _mm256_add_epi16(_mm256_abs_epi16(c16[i]), half);
        over = _mm256_or_si256(over, _mm256_cmpgt_epi16(n, limit));
        const __m256i first = _mm256_mulhi_epu16(_mm256_slli_epi16(n, 4), mul);
        // The sign of the coefficient back on the quotient (a zero coefficient has a zero quotient).
        quotients[i] = _mm256_sign_epi16(_mm256_mulhi_epu16(first, post), c16[i]);
    }
    if (_mm256_testz_si256(over, over) == 0) {
        return false;
    }
    // Non-zero quotients as bytes (a saturating pack keeps them non-zero): the packs interleave the
    // 128-bit halves, so bytes 0 to 3 of each movemask are rows 0, 2, 1, 3 (then 4, 6, 5, 7).
    const __m256i zero = _mm256_setzero_si256();
    const auto top = ~static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_packs_epi16(quotients[0], quotients[1]), zero)));
    const auto bottom = ~static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_packs_epi16(quotients[2], quotients[3]), zero)));
    *mask = kZigZagBits.bits[0][top & 0xFF] | kZigZagBits.bits[2][(top >> 8) & 0xFF] |
            kZigZagBits.bits[1][(top >> 16) & 0xFF] | kZigZagBits.bits[3][top >> 24] |
            kZigZagBits.bits[4][bottom & 0xFF] | kZigZagBits.bits[6][(bottom >> 8) & 0xFF] |
            kZigZagBits.bits[5][(bottom >> 16) & 0xFF] | kZigZagBits.bits[7][bottom >> 24];
    for (int i = 0; i < 4; ++i) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * i),
                            _mm256_cvtepi16_epi32(_mm256_castsi256_si128(quotients[i])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * i + 8),
                            _mm256_cvtepi16_epi32(_mm256_extracti128_si256(quotients[i], 1)));
    }
    return true;
}

/// Rows 2 i and 2 i + 1 of eight 32-bit rows (values of 16 bits) as sixteen 16-bit lanes in c16[i].
RST_JPEG_AVX2 RST_KERNEL_INLINE void pack_rows(const V8* rows, __m256i* c16) {
    for (int i = 0; i < 4; ++i) {
        // packs gives the lower halves of both rows, then their upper halves: 0xD8 orders them back.
        c16[i] = _mm256_permute4x64_epi64(_mm256_packs_epi32((__m256i)rows[2 * i], (__m256i)rows[2 * i + 1]),
                                          0xD8);
    }
}

} // namespace

RST_JPEG_AVX2 uint64_t quantise_block_madd(const int32_t* block, const JPEGQuantTableRecord* q,
                                           int32_t* out) {
    V8 rows[8];
    U8 outside = {};
    for (int i = 0; i < 8; ++i) {
        rows[i] = (V8)_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 8 * i));
        outside |=
            (U8)((U8)rows[i] + (kJPEGReciprocalLimit - 1) > 2 * (kJPEGReciprocalLimit - 1)); // |v| >= 2^12
    }
    uint32_t beyond = 0;
    for (int i = 0; i < 8; ++i) {
        beyond |= outside[i];
    }
    uint64_t mask = 0;
    __m256i c16[4];
    pack_rows(rows, c16);
    if (beyond != 0 || !quantise16(c16, q, out, &mask)) {
        return quantise_block(block, q, out);
    }
    return mask;
}

RST_JPEG_AVX2 uint64_t transform_quantise_madd(const uint8_t* src, int stride, const JPEGQuantTableRecord* q,
                                               int32_t* out) {
    V8 rows[8];
    transform_loaded_samples_madd(src, stride, rows);
    // The coefficients of 8-bit samples lie within 16 bits (below 14900 in magnitude, the bound of the
    // column pass's terms).
    uint64_t mask = 0;
    __m256i c16[4];
    pack_rows(rows, c16);
    if (quantise16(c16, q, out, &mask)) {
        return mask;
    }
    int32_t coefficients[64];
    for (int i = 0; i < 8; ++i) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(coefficients + 8 * i), (__m256i)rows[i]);
    }
    return quantise_block(coefficients, q, out);
}

bool forward_dct_madd_runs() {
    static const bool runs = __builtin_cpu_supports("avx2") != 0;
    return runs;
}

#else

void forward_dct_madd(int32_t* block) {
    forward_dct(block);
}

void transform_samples_madd(const uint8_t* src, int stride, int32_t* block) {
    transform_samples_plain(src, stride, block);
}

uint64_t quantise_block_madd(const int32_t* block, const JPEGQuantTableRecord* q, int32_t* out) {
    return quantise_block(block, q, out);
}

uint64_t transform_quantise_madd(const uint8_t* src, int stride, const JPEGQuantTableRecord* q,
                                 int32_t* out) {
    return transform_quantise_plain(src, stride, q, out);
}

bool forward_dct_madd_runs() {
    return false;
}

#endif

RST_KERNEL_CLONES void inverse_dct(int32_t* block) {
    using rst_jpeg_kernels::U8;
    V8 rows[8];
    U8 outside = {};
    V8 ac = {};
    for (int i = 0; i < 8; ++i) {
        rst_jpeg_kernels::load_v8(&rows[i], block + 8 * i);
        outside |= ((U8)rows[i] + static_cast<uint32_t>(rst_jpeg_kernels::kNarrowInverseLimit)) >> 23;
        ac |= i == 0 ? __builtin_shufflevector(rows[0], V8{}, 8, 1, 2, 3, 4, 5, 6, 7) : rows[i];
    }
    uint32_t wide = 0;
    int32_t anyAc = 0;
    for (int i = 0; i < 8; ++i) {
        wide |= outside[i];
        anyAc |= ac[i];
    }
    if (wide != 0) {
        rst_jpeg_kernels::inverse_dct_wide(block);
        return;
    }
    if (anyAc == 0) {
        // Every pass copies the DC term through.
        const int32_t v = block[0] >> 13;
        for (int i = 0; i < 64; ++i) {
            block[i] = v;
        }
        return;
    }
    // Columns first: rows[k] holds element k of every column, and the pass gives row k of the
    // intermediate. Its transpose gives element k of every row, and the rows' outputs come out as
    // columns, transposed back for the store.
    V8 out[8];
    rst_jpeg_kernels::inverse_pass(rows, out);
    rst_jpeg_kernels::transpose8(out);
    rst_jpeg_kernels::inverse_pass(out, rows);
    rst_jpeg_kernels::transpose8(rows);
    for (int i = 0; i < 8; ++i) {
        rst_jpeg_kernels::store_v8(block + 8 * i, rows[i] >> 13);
    }
}

} // namespace rst_jpeg_kernels

// The codec calls the transforms by their plain names; the cloned kernels stay in this file, so that every
// compiler emits their run-time selector here.
void rstJPEGForwardDCT(int32_t* block) {
    static void (*const kernel)(int32_t*) = rst_jpeg_kernels::forward_dct_madd_runs()
                                                ? rst_jpeg_kernels::forward_dct_madd
                                                : rst_jpeg_kernels::forward_dct;
    kernel(block);
}

void rst_jpeg_kernels::transform_samples(const uint8_t* src, int stride, int32_t* block) {
    static void (*const kernel)(const uint8_t*, int, int32_t*) =
        rst_jpeg_kernels::forward_dct_madd_runs() ? rst_jpeg_kernels::transform_samples_madd
                                                  : rst_jpeg_kernels::transform_samples_plain;
    kernel(src, stride, block);
}

uint64_t rst_jpeg_kernels::transform_quantise(const uint8_t* src, int stride, const JPEGQuantTableRecord* q,
                                              int32_t* out) {
    static uint64_t (*const kernel)(const uint8_t*, int, const JPEGQuantTableRecord*, int32_t*) =
        rst_jpeg_kernels::forward_dct_madd_runs() ? rst_jpeg_kernels::transform_quantise_madd
                                                  : rst_jpeg_kernels::transform_quantise_plain;
    return kernel(src, stride, q, out);
}

void rstJPEGInverseDCT(int32_t* block) {
    rst_jpeg_kernels::inverse_dct(block);
}
