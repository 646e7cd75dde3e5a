// The vectorised block kernels against plain scalar statements of the same integer arithmetic: the
// quantiser against a division, the transforms against their fixed-point butterflies written out here
// with 64-bit intermediates, bit for bit on ordinary, extreme and damaged blocks.

#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"
#include "compactpdf/rst/jpeg/codec/JPEGKernels_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Block = std::vector<int32_t>; // 64 values, natural order

// Rounds to nearest with ties going away from zero, by working on the magnitude and putting the
// sign back afterwards. With q 4, a coefficient of -6 gives (6 + 2) / 4 = 2 and so -2, while -5
// gives 7 / 4 = 1 and so -1. The 64-bit parameter keeps both the negation and the added q / 2 from
// overflowing at the ends of the 32-bit range. q must be positive.
int32_t divide_rounded(int64_t coef, int32_t q) {
    const int64_t mag = coef < 0 ? -coef : coef;
    const int64_t qm = (mag + q / 2) / q;
    return static_cast<int32_t>(coef < 0 ? -qm : qm);
}

// The codec's forward butterfly: each row's results go down a column; R after a product that feeds
// another product, F at the output.
void reference_forward(int32_t* block) {
    // Adding half before the arithmetic shift rounds to nearest with ties going up, not away from
    // zero: R(1536) is 2 but R(-1536) is -1. F does the same for 11 bits. A kernel that rounds
    // negative ties the other way will differ in the last bit.
    auto R = [](int64_t v) { return (v + 512) >> 10; };
    auto F = [](int64_t v) { return static_cast<int32_t>((v + 1024) >> 11); };
    int32_t scratch[64];
    // One pass transforms eight rows and writes each result down a column, so its output is
    // transposed. in and out must not overlap, because the first row's results land in rows that
    // have yet to be read.
    auto pass = [&](const int32_t* in, int32_t* out) {
        for (int row = 0; row < 8; ++row) {
            const int32_t* x = in + row * 8;
            // These sums and differences are formed in int and widened afterwards, so the inputs
            // must be far from the 32-bit limits. The tests hand this function samples in
            // -128..127 alone.
            const int64_t s07 = x[0] + x[7], s16 = x[1] + x[6], s25 = x[2] + x[5], s34 = x[3] + x[4];
            const int64_t d07 = x[0] - x[7], d16 = x[1] - x[6], d25 = x[2] - x[5], d34 = x[3] - x[4];
            const int64_t a = 522 * d07, b = 615 * d16, c = 921 * d25, d = 2624 * d34;
            const int64_t e1 = a + d, e2 = b + c;
            const int64_t p = 554 * (s07 - s34), q = 1337 * (s16 - s25);
            // R brings a product back to a small scale before it meets its second factor. Where
            // the rounding happens is part of the definition: merging two steps or moving an R
            // changes low bits, and the bit-for-bit comparisons fail.
            const int64_t g = 554 * R(a - d), h = 1337 * R(b - c);
            const int64_t k = 724 * R(g - h);
            const int64_t l = g + h + k;
            const int64_t m = 724 * R(e1 - e2);
            out[0 * 8 + row] = F(724 * (s07 + s16 + s25 + s34));
            out[4 * 8 + row] = F(724 * ((s07 + s34) - (s16 + s25)));
            // Outputs 2 and 6 share the term 724 * R(p - q), and in the odd outputs below k goes
            // into all but output 3 directly (there through m alone it has no part), so one wrong
            // intermediate shows up in several coefficients.
            out[2 * 8 + row] = F(q + p + 724 * R(p - q));
            out[6 * 8 + row] = F(724 * R(p - q));
            out[1 * 8 + row] = F(l + e1 + e2);
            out[3 * 8 + row] = F(l + m);
            out[5 * 8 + row] = F(k + m);
            out[7 * 8 + row] = F(k);
        }
    };
    // The second pass transposes back, so the block ends in natural order. A flat block of 127
    // shows the scale: the first pass puts (724 * 1016 + 1024) >> 11 = 359 in all of scratch's
    // first row, and the second makes (724 * 2872 + 1024) >> 11 = 1015 of it in block[0], with
    // zeros elsewhere.
    pass(block, scratch);
    pass(scratch, block);
}

// The codec's AAN inverse butterfly with 64-bit intermediates, columns then rows, results >> 13 and
// saturated to 32 bits.
void reference_inverse(int32_t* block) {
    // The shift floors, with no rounding term, so the sign of the constant matters: M(1, -669) is
    // -3, whereas -M(1, 669) is -2. A kernel has to multiply by the negative constant itself
    // rather than subtract the product of the positive one.
    auto M = [](int64_t v, int64_t k) { return (v * k) >> 8; };
    // pass takes its input from in and leaves its result in out, both captured by reference; the
    // loops below fill and empty them around each call.
    int64_t in[8], out[8];
    auto pass = [&]() {
        const int64_t tmp10 = in[0] + in[4], tmp11 = in[0] - in[4], tmp13 = in[2] + in[6];
        const int64_t tmp12 = M(in[2] - in[6], 362) - tmp13;
        const int64_t tmp0 = tmp10 + tmp13, tmp3 = tmp10 - tmp13, tmp1 = tmp11 + tmp12, tmp2 = tmp11 - tmp12;
        const int64_t z13 = in[5] + in[3], z10 = in[5] - in[3], z11 = in[1] + in[7], z12 = in[1] - in[7];
        // The odd half is a chain: tmp6 needs tmp7, tmp5 needs tmp6 and tmp4 needs tmp5. Each link
        // carries the floored low bits of the one before, so an algebraically equal rearrangement
        // need not give the same integers.
        const int64_t tmp7 = z11 + z13;
        const int64_t z5 = M(z10 + z12, 473);
        const int64_t tmp6 = M(z10, -669) + z5 - tmp7;
        const int64_t tmp5 = M(z11 - z13, 362) - tmp6;
        const int64_t tmp4 = M(z12, 277) - z5 + tmp5;
        out[0] = tmp0 + tmp7;
        out[1] = tmp1 + tmp6;
        out[2] = tmp2 + tmp5;
        out[3] = tmp3 - tmp4;
        out[4] = tmp3 + tmp4;
        out[5] = tmp2 - tmp5;
        out[6] = tmp1 - tmp6;
        out[7] = tmp0 - tmp7;
    };
    // The column results stay in 64 bits between the passes. Cutting them to 32 here would lose
    // high bits on the damaged blocks, whose coefficients already reach the limits of int32_t.
    int64_t ws[64];
    for (int col = 0; col < 8; ++col) {
        for (int k = 0; k < 8; ++k) {
            in[k] = block[k * 8 + col];
        }
        pass();
        for (int k = 0; k < 8; ++k) {
            ws[k * 8 + col] = out[k];
        }
    }
    for (int row = 0; row < 8; ++row) {
        for (int k = 0; k < 8; ++k) {
            in[k] = ws[row * 8 + k];
        }
        pass();
        // The scale is removed once, after both passes, and the shift floors. If block[0] is 40960
        // and the rest is zero, each pass copies that value along unchanged and every sample
        // becomes 40960 >> 13 = 5; with 40959 it would be 4.
        for (int k = 0; k < 8; ++k) {
            block[row * 8 + k] =
                static_cast<int32_t>(std::clamp<int64_t>(out[k] >> 13, INT32_MIN, INT32_MAX));
        }
    }
}

// Both bounds are inclusive. The coin lies in [0, 1), so a zeroShare of 0.0 forces no zeros and
// the block is dense. The engine is taken by reference so that successive calls go on through its
// sequence instead of repeating one block.
Block random_block(std::mt19937& rng, int32_t lo, int32_t hi, double zeroShare) {
    std::uniform_int_distribution<int32_t> value(lo, hi);
    std::uniform_real_distribution<double> coin(0, 1);
    Block b(64);
    for (auto& v : b) {
        v = coin(rng) < zeroShare ? 0 : value(rng);
    }
    return b;
}

Block filled(int32_t v) {
    return Block(64, v);
}

Block one_at(int index, int32_t v, int32_t dc = 0) {
    Block b(64, 0);
    b[0] = dc;
    b[index] = v;
    return b;
}

// a goes where row plus column is odd and b where it is even, so b is the value at index 0.
Block checkerboard(int32_t a, int32_t b) {
    Block out(64);
    for (int i = 0; i < 64; ++i) {
        out[i] = ((i / 8 + i % 8) & 1) != 0 ? a : b;
    }
    return out;
}

// Runs each divisor from 1 to 255 through the real table preparation and compares the kernels with
// divide_rounded. The tables are set through a call that takes no context, so they live outside c
// and have to be reset at the end.
TEST(JPEGKernels, QuantiserRoundsLikeADivisionForEveryTableValue) {
    // Quality field 8 scales the working tables by exactly 1, so the record holds q at every position.
    JPEGCodecContext* c = rstJPEGCreateCodecContext();
    ASSERT_NE(c, nullptr);
    c->components = 1;
    for (int32_t q = 1; q <= 255; ++q) {
        SCOPED_TRACE("q " + std::to_string(q));
        std::vector<int32_t> table(64, q);
        rstJPEGSetQuantTables(table.data(), nullptr);
        // The pointer is cleared along with the free, so that the preparation call does not find
        // the address of a released block in the context. A null pointer is fine for std::free.
        std::free(c->quant_tables);
        c->quant_tables = nullptr;
        ASSERT_EQ(rstJPEGPrepareQuantTables(c, 1, 8), 1);
        // Confirms that the scale really is 1. The expected values below divide by q, so any other
        // scale would make them meaningless.
        ASSERT_EQ(c->quant_tables[0].values[0], q);
        // Every magnitude the forward transform of 8-bit samples can give, both signs, and a few beyond;
        // a block of large magnitudes after every block of small ones, so that the 16-bit kernel meets
        // its limit in both orders.
        std::vector<int32_t> coefs;
        for (int32_t v = -4096; v <= 4096; ++v) {
            coefs.push_back(v);
        }
        // These 192 values hold the large magnitudes together. The range before them has 8193
        // values, one more than 128 blocks, so its last value, 4096, shares a block with the first
        // 63 of these.
        for (int32_t v = 3968; v < 4096 + 64; ++v) {
            coefs.push_back(v);
        }
        // INT32_MIN itself is left out because its magnitude has no 32-bit form; INT32_MIN + 1 is
        // the lowest value whose negation fits.
        for (int32_t v : {5000, -5000, 1 << 20, -(1 << 20), INT32_MAX, INT32_MIN + 1}) {
            coefs.push_back(v);
        }
        // The kernels read whole blocks of 64. The list has 8193 + 192 + 6 = 8391 values, so 57
        // zeros fill it up to 8448, or 132 blocks.
        while (coefs.size() % 64 != 0) {
            coefs.push_back(0);
        }
        for (size_t at = 0; at < coefs.size(); at += 64) {
            // The plain kernel, and the 16-bit multipliers of the AVX2 one where the processor runs it.
            const int kernels = rst_jpeg_kernels::forward_dct_madd_runs() ? 2 : 1;
            for (int kernel = 0; kernel < kernels; ++kernel) {
                int32_t out[64];
                const uint64_t mask =
                    kernel == 0
                        ? rst_jpeg_kernels::quantise_block(coefs.data() + at, &c->quant_tables[0], out)
                        : rst_jpeg_kernels::quantise_block_madd(coefs.data() + at, &c->quant_tables[0], out);
                // Two orders meet here: out is indexed in natural order, while bit z of the mask
                // speaks for the coefficient at zig-zag position z.
                for (int z = 0; z < 64; ++z) {
                    const int k = kJPEGZigZag[z];
                    const int32_t expect = divide_rounded(coefs[at + k], q);
                    ASSERT_EQ(out[k], expect) << "coefficient " << coefs[at + k] << ", kernel " << kernel;
                    // The bit follows the quantised result, not the input. With q 5, a coefficient
                    // of 2 becomes 0 and leaves its bit clear, while 3 becomes 1 and sets it.
                    ASSERT_EQ((mask >> z) & 1, expect != 0 ? 1u : 0u)
                        << "zig-zag position " << z << ", kernel " << kernel;
                }
            }
        }
    }
    // Without this the flat table of 255s from the last round would stay set for later tests in
    // the same process, such as the fused quantiser test, which sets no tables of its own.
    rstJPEGResetQuantTables();
    rstJPEGFreeCodecContext(c);
}

// Each case goes through the codec's transform and through the written-out reference, and all 64
// results must be equal. The generator has a fixed seed.
TEST(JPEGKernels, TransformsMatchTheirScalarDefinitionsBitForBit) {
    std::mt19937 rng(11);
    struct Case {
        const char* name;
        Block block;
    };
    // The range is half open, so narrow - 1 and -narrow are its last members and narrow itself is
    // the first value outside. The cases below sit on both sides of that border.
    const int32_t narrow = 1 << 22; // the inverse's 32-bit lanes take coefficients in [-2^22, 2^22)
    std::vector<Case> forward = {
        {"all 127", filled(127)},
        {"all -128", filled(-128)},
        {"checkerboard of the extremes", checkerboard(127, -128)},
        {"flat zero", filled(0)},
        {"flat, one below the shift", filled(-1)},
        {"flat, one above", filled(1)},
        {"flat mid-tone", filled(37)},
        {"flat dark", filled(-77)},
        {"flat but for the last sample",
         [] {
             // Only the final sample differs, so a flatness check that stopped one sample early
             // would take this block for a flat one.
             Block b = filled(50);
             b[63] = 51;
             return b;
         }()},
    };
    for (int i = 0; i < 200; ++i) {
        forward.push_back({"random samples", random_block(rng, -128, 127, 0.0)});
    }
    for (const Case& k : forward) {
        SCOPED_TRACE(k.name);
        // Both transforms overwrite their argument, so each gets its own copy of the case.
        Block got = k.block, expect = k.block;
        rstJPEGForwardDCT(got.data());
        reference_forward(expect.data());
        ASSERT_EQ(got, expect);
    }

    std::vector<Case> inverse = {
        {"DC only, positive", one_at(0, 0, 1016 * 1024)},
        {"DC only, negative", one_at(0, 0, -1024 * 1024)},
        {"one AC term in the first row", one_at(3, 250000, 40000)},
        {"one AC term in the first column", one_at(40, -300000)},
        {"last AC term", one_at(63, 123456)},
        {"all at the largest narrow value", filled(narrow - 1)},
        {"all at the smallest narrow value", filled(-narrow)},
        {"checkerboard at the narrow bounds", checkerboard(narrow - 1, -narrow)},
        {"one value just past the narrow range", one_at(9, narrow, 5)},
        {"damaged: huge values", checkerboard(INT32_MAX, INT32_MIN)},
        {"damaged: huge DC only", one_at(0, 0, INT32_MIN)},
    };
    // The zero shares vary how many coefficients a column holds. At 0.8 about one column in five
    // has nothing below its first row (0.8 to the power 7 is 0.21); at 0.0 practically every
    // position is filled.
    for (int i = 0; i < 200; ++i) {
        inverse.push_back({"random, sparse, narrow", random_block(rng, -narrow, narrow - 1, 0.8)});
        inverse.push_back({"random, dense, narrow", random_block(rng, -narrow, narrow - 1, 0.0)});
        inverse.push_back({"random, image-like", random_block(rng, -200000, 200000, 0.5)});
    }
    // Drawn from the full 32-bit range, a value falls inside the narrow range about once in 512
    // times, so these blocks leave it almost everywhere they are not zero.
    for (int i = 0; i < 20; ++i) {
        inverse.push_back({"random, damaged", random_block(rng, INT32_MIN, INT32_MAX, 0.3)});
    }
    for (const Case& k : inverse) {
        SCOPED_TRACE(k.name);
        Block got = k.block, expect = k.block;
        rstJPEGInverseDCT(got.data());
        reference_inverse(expect.data());
        ASSERT_EQ(got, expect);
    }
}

TEST(JPEGKernels, MultiplyAddForwardTransformMatchesThePlainOne) {
    // The fast kernel's products are exact only for factors of 16 bits, which samples in -128..127 keep;
    // blocks at and past that range (which it hands to the plain kernel) are in the table as well.
    if (!rst_jpeg_kernels::forward_dct_madd_runs()) {
        // The skip returns from the test before any AVX2 kernel is called; on a processor without
        // those instructions the call itself would fault.
        GTEST_SKIP() << "the processor runs no AVX2";
    }
    std::mt19937 rng(23);
    struct Case {
        const char* name;
        Block block;
    };
    std::vector<Case> cases = {
        {"all 127", filled(127)},
        {"all -128", filled(-128)},
        {"checkerboard of the extremes", checkerboard(127, -128)},
        {"checkerboard, swapped", checkerboard(-128, 127)},
        {"one sample apart from flat", one_at(63, 127, -128)},
        {"flat mid-tone", filled(37)},
        {"one sample at 128 (out of range)", one_at(10, 128, 5)},
        {"one sample at -129 (out of range)", one_at(33, -129, 5)},
        {"checkerboard of 16-bit extremes (out of range)", checkerboard(32767, -32768)},
    };
    // Rows and columns of alternating extremes drive the largest intermediate values of both passes.
    for (int pattern = 0; pattern < 256; ++pattern) {
        Block b(64);
        for (int i = 0; i < 64; ++i) {
            // A sample is 127 where the pattern bits of its row and its column differ. Pattern
            // 0x0F gives -128 in the upper left and lower right quarters and 127 in the other two.
            // Every row is thus the pattern or its complement, and so is every column. Pattern 0
            // is flat at -128.
            const int bit = ((pattern >> (i % 8)) ^ (pattern >> (i / 8))) & 1;
            b[i] = bit != 0 ? 127 : -128;
        }
        cases.push_back({"extremes in a row and column pattern", b});
    }
    for (int i = 0; i < 3000; ++i) {
        cases.push_back({"random samples", random_block(rng, -128, 127, 0.0)});
        // With samples this small the products are small too, so the rounding decides much of the
        // result.
        cases.push_back({"random, narrow range", random_block(rng, -3, 3, 0.0)});
    }
    for (int i = 0; i < 100; ++i) {
        cases.push_back({"random, out of range", random_block(rng, -5000, 5000, 0.5)});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Block fast = k.block, plain = k.block, expect = k.block;
        rst_jpeg_kernels::forward_dct_madd(fast.data());
        rst_jpeg_kernels::forward_dct(plain.data());
        ASSERT_EQ(fast, plain);
        // Outside the sample range the test asks only that the two kernels agree. The reference is
        // consulted just for blocks in -128..127, the range its int additions are meant for.
        const bool inRange =
            std::all_of(k.block.begin(), k.block.end(), [](int32_t v) { return v >= -128 && v <= 127; });
        if (inRange) {
            reference_forward(expect.data());
            ASSERT_EQ(fast, expect);
        }
    }
}

TEST(JPEGKernels, FusedSampleTransformMatchesLoadThenTransform) {
    // 8 x 8 areas of a sample plane at odd strides and offsets: random, the byte extremes in patterns,
    // flat (which the fused kernel transforms without the plain one's shortcut).
    if (!rst_jpeg_kernels::forward_dct_madd_runs()) {
        GTEST_SKIP() << "the processor runs no AVX2";
    }
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> sample(0, 255);
    for (const int stride : {8, 9, 13, 64, 2481}) {
        SCOPED_TRACE("stride " + std::to_string(stride));
        // Seven bytes past eight full rows leave room for the offsets 0 to 6. In the tightest
        // case, stride 8 and offset 6, the last byte read is index 6 + 7 * 8 + 7 = 69 of 71.
        std::vector<uint8_t> plane(static_cast<size_t>(stride) * 8 + 7);
        for (int round = 0; round < 400; ++round) {
            // Four fills take turns: random bytes, runs of 0 and 255, one flat value, and
            // near-flat values from 126 to 129. The flat value is the round number cut to a byte,
            // so it wraps past 255.
            const int kind = round % 4;
            for (size_t i = 0; i < plane.size(); ++i) {
                plane[i] = kind == 0   ? static_cast<uint8_t>(sample(rng))
                           : kind == 1 ? static_cast<uint8_t>(((i * 7 + round) >> 2) & 1 ? 255 : 0)
                           : kind == 2 ? static_cast<uint8_t>(round)
                                       : static_cast<uint8_t>(128 + (sample(rng) & 3) - 2);
            }
            // 7 and 4 have no common factor, so within 28 rounds each kind of fill meets each
            // offset.
            const int offset = round % 7;
            // 0x5A5A is 23130, far above any coefficient that 8-bit samples can give. A position
            // that one kernel alone leaves unwritten therefore shows up as a difference.
            Block fast(64, 0x5A5A), plain(64, 0x5A5A);
            rst_jpeg_kernels::transform_samples_madd(plane.data() + offset, stride, fast.data());
            rst_jpeg_kernels::transform_samples_plain(plane.data() + offset, stride, plain.data());
            ASSERT_EQ(fast, plain) << "round " << round;
            // The function without a kernel suffix must give these same coefficients, whichever
            // kernel it uses.
            Block chosen(64, 0x5A5A);
            rst_jpeg_kernels::transform_samples(plane.data() + offset, stride, chosen.data());
            ASSERT_EQ(chosen, plain) << "round " << round;
        }
    }
}

TEST(JPEGKernels, FusedTransformAndQuantiserMatchThePlainKernels) {
    // Sample areas at odd strides through the AVX2 kernel and through load, transform and quantiser one
    // after the other, with the tables of several qualities (the finest quantises with 1 everywhere).
    if (!rst_jpeg_kernels::forward_dct_madd_runs()) {
        GTEST_SKIP() << "the processor runs no AVX2";
    }
    JPEGCodecContext* c = rstJPEGCreateCodecContext();
    ASSERT_NE(c, nullptr);
    // Three components, because the loop below reads two tables, quant_tables[0] and
    // quant_tables[1].
    c->components = 3;
    std::mt19937 rng(41);
    std::uniform_int_distribution<int> sample(0, 255);
    for (const int32_t quality : {-100, -75, -50, -1, 8}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        std::free(c->quant_tables);
        c->quant_tables = nullptr;
        ASSERT_EQ(rstJPEGPrepareQuantTables(c, 1, quality), 1);
        for (const int stride : {8, 11, 2480}) {
            // The area starts at offsets 0 to 4. At stride 8 the last byte read is index 4 + 56 +
            // 7 = 67 of 72.
            std::vector<uint8_t> plane(static_cast<size_t>(stride) * 8 + 8);
            for (int round = 0; round < 300; ++round) {
                const int kind = round % 3;
                for (size_t i = 0; i < plane.size(); ++i) {
                    plane[i] = kind == 0   ? static_cast<uint8_t>(sample(rng))
                               : kind == 1 ? static_cast<uint8_t>(
                                                 (((i % stride) ^ (i / stride)) >> (round % 3)) & 1 ? 255 : 0)
                                           : static_cast<uint8_t>(round + (sample(rng) & 7));
                }
                for (int t = 0; t < 2; ++t) {
                    int32_t fast[64], plain[64];
                    const uint64_t fastMask = rst_jpeg_kernels::transform_quantise_madd(
                        plane.data() + round % 5, stride, &c->quant_tables[t], fast);
                    const uint64_t plainMask = rst_jpeg_kernels::transform_quantise_plain(
                        plane.data() + round % 5, stride, &c->quant_tables[t], plain);
                    // The arrays are copied into vectors so that the elements are compared; as
                    // plain arrays they would decay to pointers and the addresses would be
                    // compared instead.
                    ASSERT_EQ(Block(fast, fast + 64), Block(plain, plain + 64))
                        << "round " << round << ", table " << t;
                    // Equal coefficients do not prove equal masks, since each kernel builds its
                    // own mask, so the masks are compared separately.
                    ASSERT_EQ(fastMask, plainMask) << "round " << round << ", table " << t;
                }
            }
        }
    }
    rstJPEGFreeCodecContext(c);
}

} // namespace

TEST(JPEGKernels, StoredSamplesAreShiftedAndSaturated) {
    // Values around both ends of the byte range, of 16 bits and of 32, each in every position of a row.
    const int32_t values[] = {INT32_MIN, -32769, -32768, -32641, -1000, -129,  -128,  -127,  -1,       0,
                              1,         126,    127,    128,    1000,  32639, 32767, 32768, INT32_MAX};
    // Three more than the block's width, so every row ends in three bytes that must keep their
    // fill.
    const int stride = 11;
    for (int32_t v : values) {
        SCOPED_TRACE(v);
        Block block(64);
        for (int i = 0; i < 64; ++i) {
            // v stands at every third index, which moves it along from row to row: columns 0, 3,
            // 6, then 1, 4, 7, then 2, 5. The values between become ordinary samples from 97 to
            // 158, so an extreme value that disturbed its neighbours would be seen.
            block[i] = i % 3 == 0 ? v : i - 32;
        }
        std::vector<uint8_t> area(8 * stride, 0x5A);
        rst_jpeg_kernels::store_samples(block.data(), area.data(), stride);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < stride; ++x) {
                if (x >= 8) {
                    EXPECT_EQ(area[y * stride + x], 0x5A) << "outside the block";
                    continue;
                }
                // Widened first because INT32_MAX + 128 does not fit 32 bits. After the shift -129
                // clamps to 0 and 128 to 255; 32639 becomes 32767, the largest sum that 16 bits
                // still hold.
                const int64_t shifted = static_cast<int64_t>(block[y * 8 + x]) + 128;
                EXPECT_EQ(area[y * stride + x], std::clamp<int64_t>(shifted, 0, 255)) << x << "," << y;
            }
        }
    }
}

TEST(JPEGKernels, DoubledSamplesRepeatEachSourceInPlaceOrNot) {
    // Widths below, at and past whole vector groups, odd ones included; the row doubled into a buffer
    // of its own and over its own samples.
    for (const int width : {1, 2, 15, 31, 32, 33, 63, 64, 96, 130, 2480}) {
        SCOPED_TRACE(width);
        // Rounded up so that an odd width has a source for its last sample: width 15 takes 8
        // sources, and the eighth is written once instead of twice.
        std::vector<uint8_t> src((static_cast<size_t>(width) + 1) / 2);
        for (size_t i = 0; i < src.size(); ++i) {
            src[i] = static_cast<uint8_t>(i * 37 + 11);
        }
        // One byte more than the row, to catch a vector store that runs past the width.
        std::vector<uint8_t> apart(static_cast<size_t>(width) + 1, 0x5A);
        rst_jpeg_kernels::double_samples(src.data(), apart.data(), width);
        // In place the samples sit at the front of the buffer they expand into. A plain
        // front-to-back loop would store src[0] at index 1 before src[1] had been read, so the
        // kernel must read each source before its place is overwritten.
        std::vector<uint8_t> inPlace(static_cast<size_t>(width) + 1, 0x5A);
        std::copy(src.begin(), src.end(), inPlace.begin());
        rst_jpeg_kernels::double_samples(inPlace.data(), inPlace.data(), width);
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(apart[x], src[x / 2]) << x;
            ASSERT_EQ(inPlace[x], src[x / 2]) << x << " in place";
        }
        EXPECT_EQ(apart[width], 0x5A) << "past the row";
        EXPECT_EQ(inPlace[width], 0x5A) << "past the row, in place";
    }
}

TEST(JPEGKernels, CellMeansMatchTheirDefinitionInPlaceOrNot) {
    // Output widths below, at and past whole vector groups; the first row reduced into a buffer of its
    // own and over its own samples, as the encoder's in-place band reduction does.
    for (const int outW : {1, 15, 16, 17, 47, 1240}) {
        SCOPED_TRACE(outW);
        // The odd stride leaves three bytes after each row's cells that belong to no cell, so a
        // kernel that assumed the second row starts right after the first row's cells would give
        // wrong means.
        const int stride = 2 * outW + 3;
        std::vector<uint8_t> cells(2 * static_cast<size_t>(stride));
        for (size_t i = 0; i < cells.size(); ++i) {
            cells[i] = static_cast<uint8_t>(i * 97 + (i >> 3) * 13); // every value, both ends included
        }
        // The largest possible cell: its sum of 1020 needs more than 8 bits, and the mean must
        // still come out as 255.
        cells[0] = cells[1] = cells[stride] = cells[stride + 1] = 255;
        std::vector<uint8_t> expected(static_cast<size_t>(outW));
        for (int x = 0; x < outW; ++x) {
            const uint8_t* cell = cells.data() + 2 * x;
            // The mean is truncated, not rounded: a cell of 1, 2, 2, 2 gives 7 / 4 = 1. An
            // averaging step that rounds up would not match.
            expected[x] = static_cast<uint8_t>((cell[0] + cell[1] + cell[stride] + cell[stride + 1]) / 4);
        }
        std::vector<uint8_t> apart(static_cast<size_t>(outW) + 1, 0x5A);
        rst_jpeg_kernels::average_cells_2x2(cells.data(), stride, apart.data(), outW);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), apart.begin()));
        EXPECT_EQ(apart[outW], 0x5A) << "past the row";
        // The means overwrite the start of the first row. Mean x goes to index x while its cell
        // starts at 2x, so working front to back does not overtake the input. Only the first outW
        // bytes are compared, as source samples may remain behind them.
        std::vector<uint8_t> inPlace = cells;
        rst_jpeg_kernels::average_cells_2x2(inPlace.data(), stride, inPlace.data(), outW);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), inPlace.begin())) << "in place";
    }
}
