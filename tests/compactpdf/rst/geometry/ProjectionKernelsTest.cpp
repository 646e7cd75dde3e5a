// The reciprocal mean of the projection reducers against the division it replaces.

#include "compactpdf/rst/geometry/ProjectionKernels_internal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using rst_projection::MeanDivider;

// The reference: the mean sum / span rounded to the nearest integer, halves up, in 12-bit fixed
// point. 2048 is one half in that scale. The truncating division loses nothing, because the
// rounding boundary is a whole number of 4096ths and the truncated quotient reaches it exactly
// when the true one does. For sum = 255 * span it gives (2048 + 255 * 4096) >> 12 = 255, so the
// cast never overflows. The span must not be zero.
uint8_t by_division(int64_t sum, int64_t span) {
    return static_cast<uint8_t>((2048 + sum * 4096 / span) >> 12);
}

TEST(ProjectionKernels, ReciprocalMeanEqualsTheDivisionOnEverySum) {
    struct Case {
        int64_t span;
        bool exhaustive;
        const char* why;
    };
    // A span is the length of source that one output sample covers, in 4096ths of a source sample:
    // 2480 columns reduced to 827 give 2480 * 4096 / 827, truncated to 12283. The spans sit on
    // both sides of the limits where the kernels change their method, so moving such a limit means
    // moving its pair of cases as well.
    const Case cases[] = {
        {4096, true, "a power of two: the multiplier is exactly 2^31"},
        {4097, true, "just above a power of two"},
        {8191, true, "just below a power of two"},
        {12283, true, "2480 to 827 columns (300 to 100 dpi)"},
        {12291, true, "3508 to 1169 rows"},
        {4426, true, "an even span where the float estimate of an exact quotient falls just short"},
        {13107, true, "the largest span that truncates without the remainder test"},
        {13108, true, "the smallest span that takes the remainder test again"},
        {9999, true, "a reduction by about 2.4"},
        {24576, false, "an even span whose divisor has no exact float inverse"},
        {32831, false, "the largest span of the single-precision rows"},
        {32832, false, "the smallest span past them"},
        {1 << 20, false, "a reduction by 256"},
        {(1 << 21) - 1, false, "the largest odd span served"},
        {1 << 21, false, "the largest span served"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const MeanDivider mean(c.span);
        // Without the reciprocal path the loops below would compare a division with a division and
        // prove nothing, so the test stops here if the span is not served by it.
        ASSERT_TRUE(mean.fast());
        const int64_t top = 255 * c.span;
        std::vector<int64_t> sums;
        // Trying every sum is affordable for the small spans: 13108 has about 3.3 million. The
        // span 2^21 would have over 534 million, so the large ones are only sampled.
        if (c.exhaustive) {
            for (int64_t s = 0; s <= top; ++s) {
                sums.push_back(s);
            }
        } else {
            // Around every rounding boundary (sum = (q - 1/2) span) and both ends.
            for (int64_t q = 0; q <= 256; ++q) {
                // The truncated half makes d = 0 the first sum that rounds up to q. For span 32831
                // and q = 1 that is 32831 - 16415 = 16416, which gives 1, while 16415 still gives
                // 0. Three sums on either side catch an estimate that is off by a little.
                for (int64_t d = -3; d <= 3; ++d) {
                    const int64_t s = q * c.span - c.span / 2 + d;
                    // Drops everything for q = 0, which lies below zero, and for q = 256, which
                    // lies above 255 * span; the two ends are added separately after the loop.
                    if (s >= 0 && s <= top) {
                        sums.push_back(s);
                    }
                }
            }
            sums.push_back(0);
            sums.push_back(top);
        }
        // The row kernel, which may take the single-precision path, on the same sums.
        std::vector<uint32_t> row(sums.begin(), sums.end());
        std::vector<uint8_t> rowOut(row.size());
        rst_projection::finish_sums(row.data(), mean, rowOut.data(), row.size());
        int mismatches = 0;
        for (size_t i = 0; i < sums.size(); ++i) {
            const int64_t s = sums[i];
            // The count rises only on a mismatch, and only the first five are reported, since a
            // broken multiplier could otherwise print millions of lines.
            if (rowOut[i] != by_division(s, c.span) && ++mismatches <= 5) {
                ADD_FAILURE() << "row kernel, sum " << s << ": " << int{rowOut[i]} << " expected "
                              << int{by_division(s, c.span)};
            }
        }
        for (int64_t s : sums) {
            // The single-value operator is checked apart from the row kernel. The counter carries
            // on from the loop above, so the limit of five reports covers both together.
            if (mean(static_cast<uint32_t>(s)) != by_division(s, c.span) && ++mismatches <= 5) {
                ADD_FAILURE() << "sum " << s << ": " << int{mean(static_cast<uint32_t>(s))} << " expected "
                              << int{by_division(s, c.span)};
            }
            EXPECT_EQ(mean.divide(s), by_division(s, c.span));
        }
    }
}

// 2^21 is the last span with a reciprocal, so 2^21 + 1 is the nearest one that must fall back. A
// span of 0 also has to say that it is not fast; nothing is divided by it here.
TEST(ProjectionKernels, SpansBeyondTheReciprocalTakeTheDivision) {
    EXPECT_FALSE(MeanDivider((int64_t{1} << 21) + 1).fast());
    EXPECT_FALSE(MeanDivider(int64_t{1} << 40).fast());
    EXPECT_FALSE(MeanDivider(0).fast());
    // The sum 255 * 3 * 2^30 needs 40 bits, so these checks go through divide(), which is given
    // 64-bit sums, and not through the operator, which the test above calls with 32-bit ones.
    const MeanDivider huge(int64_t{3} << 30);
    EXPECT_EQ(huge.divide(int64_t{255} * (int64_t{3} << 30)), 255);
    EXPECT_EQ(huge.divide(int64_t{3} << 29), 1); // exactly half a sample rounds up
}

// Runs the three steps in the order a reducer needs: start_sums() for the first row, add_sums()
// for a further one, finish_sums() for the mean. The span handed to the divider has to be the
// total of the weights, 1000 + 4096 = 5096. Column 0 shows the weighting: 1000 * 0 + 4096 * 255 =
// 1044480, and divided by 5096 that is 204.96, so 205. Nineteen columns are no multiple of 4, 8 or
// 16, which leaves a tail after vector steps of those widths.
TEST(ProjectionKernels, RowSumsWeighEachSample) {
    const std::vector<uint8_t> a = {0, 1, 255, 128, 7, 200, 9, 255, 0, 3, 4, 5, 6, 7, 8, 9, 10, 250, 251};
    const std::vector<uint8_t> b = {255, 0, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<uint32_t> sum(a.size());
    rst_projection::start_sums(a.data(), 1000, sum.data(), a.size());
    rst_projection::add_sums(b.data(), 4096, sum.data(), b.size());
    const MeanDivider mean(5096);
    std::vector<uint8_t> out(a.size());
    rst_projection::finish_sums(sum.data(), mean, out.data(), out.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        const int64_t s = 1000 * int64_t{a[i]} + 4096 * int64_t{b[i]};
        EXPECT_EQ(sum[i], static_cast<uint32_t>(s));
        EXPECT_EQ(out[i], by_division(s, 5096));
    }
}

TEST(ProjectionKernels, RowsOfAReducedLineMeetTheDivision) {
    // Several source rows weighed at once give each column's rounded mean, as the sums by division.
    struct Case {
        int64_t span;
        std::vector<uint32_t> weights;
        const char* why;
    };
    const Case cases[] = {
        {12283, {4000, 4096, 4096, 91}, "300 to 100 dpi: a partial, two whole and a partial row"},
        {12291, {1, 4096, 4096, 4096, 2}, "3508 to 1169 rows: five rows, the outer ones barely covered"},
        {8192, {4096, 4096}, "two whole rows"},
        {6144, {2048, 4096}, "a half and a whole row"},
        {16484, {4000, 4096, 4096, 4096, 196}, "a span past the truncating ones takes the remainder test"},
        {13107, {4095, 4096, 4096, 820}, "the largest truncating span"},
    };
    // A fixed seed keeps the rows the same on every run, and as it is not reset per case, each
    // case continues the sequence with other samples.
    uint32_t seed = 99;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int64_t total = 0;
        for (uint32_t w : c.weights) {
            total += w;
        }
        // The mean is only right if the weights add up to the divisor's span, so a mistyped table
        // entry fails here and not as a puzzling kernel mismatch.
        ASSERT_EQ(total, c.span) << "weights of a footprint add up to its span";
        const size_t n = 1000;
        std::vector<std::vector<uint8_t>> rows(c.weights.size(), std::vector<uint8_t>(n));
        for (auto& row : rows) {
            for (size_t i = 0; i < n; ++i) {
                seed = seed * 1103515245u + 12345u;
                // Both ends of the range often, so sums meet the extremes and rounding boundaries.
                const uint32_t v = (seed >> 16) & 0x3FF;
                // Of the 1024 values of v, 100 become 0 and another 100 become 255; the rest keep
                // their low eight bits.
                row[i] = static_cast<uint8_t>(v < 100 ? 0 : v < 200 ? 255 : v & 0xFF);
            }
        }
        std::vector<const uint8_t*> pointers;
        for (const auto& row : rows) {
            pointers.push_back(row.data());
        }
        // The filler makes a column that the kernel never writes stand out, unless its mean
        // happens to be 0xAA.
        std::vector<uint8_t> out(n, 0xAA);
        // The return value says whether the kernel took the job. A refusal would leave the output
        // untouched, so it has to be ruled out before the columns are compared.
        ASSERT_TRUE(rst_projection::mean_of_rows(pointers.data(), c.weights.data(),
                                                 static_cast<int>(c.weights.size()), MeanDivider(c.span),
                                                 out.data(), n));
        int mismatches = 0;
        for (size_t i = 0; i < n; ++i) {
            int64_t sum = 0;
            for (size_t k = 0; k < rows.size(); ++k) {
                sum += int64_t{c.weights[k]} * rows[k][i];
            }
            if (out[i] != by_division(sum, c.span) && ++mismatches <= 5) {
                ADD_FAILURE() << "column " << i << ", sum " << sum << ": " << int{out[i]} << " expected "
                              << int{by_division(sum, c.span)};
            }
        }
    }
    // Each refusal breaks one limit. Six whole rows span 24576, which single precision still
    // serves, so the row count alone decides; the cases above show that two and five rows are
    // accepted. In the last call two rows are fine and the span of 2^20 is what is turned down.
    const uint8_t row[4] = {1, 2, 3, 4};
    const uint8_t* six[6] = {row, row, row, row, row, row};
    const uint32_t weights[6] = {4096, 4096, 4096, 4096, 4096, 4096};
    uint8_t out[4] = {};
    EXPECT_FALSE(rst_projection::mean_of_rows(six, weights, 6, MeanDivider(6 * 4096), out, 4))
        << "more rows than the kernels take";
    EXPECT_FALSE(rst_projection::mean_of_rows(six, weights, 1, MeanDivider(4096), out, 4)) << "a single row";
    EXPECT_FALSE(rst_projection::mean_of_rows(six, weights, 2, MeanDivider(1 << 20), out, 4))
        << "a span beyond single precision";
}

TEST(ProjectionKernels, ColourTapSumsWeighEachTapOfEachChannel) {
    if (!rst_projection::colour_tap_sums_available()) {
        GTEST_SKIP() << "no tap kernel on this processor";
    }
    // Three output pixels over a line of 16 RGB pixels (and padding): one and two groups of taps.
    std::vector<uint8_t> line(16 * 3 + 48);
    // The 48 image bytes fall from 255 to 20 in steps of 5, so neighbouring channels and pixels
    // differ and a tap on the wrong byte changes the sum. The padding is not idle: with two groups
    // the last tap of the pixel at offset 27 reads bytes 48 to 50.
    for (size_t i = 0; i < line.size(); ++i) {
        line[i] = static_cast<uint8_t>(i < 48 ? 255 - 5 * i : 77);
    }
    line[0] = 255;
    line[1] = 0;
    for (const int groups : {1, 2}) {
        SCOPED_TRACE(groups);
        // Byte offsets, not pixel numbers: they stand for pixels 0, 3 and 9 of the line.
        const std::vector<uint32_t> offsets = {0, 9, 27};
        std::vector<int16_t> weights(offsets.size() * 8 * static_cast<size_t>(groups));
        std::vector<std::vector<int32_t>> taps(offsets.size(), std::vector<int32_t>(4 * groups));
        for (size_t i = 0; i < offsets.size(); ++i) {
            for (int t = 0; t < 4 * groups; ++t) {
                // The first tap has the full weight 4096 and the others differ per tap and pixel,
                // so swapped taps show up. All stay within 0 to 4096 and fit int16_t. Example: i =
                // 1, t = 2 gives 37 * 3 * 2 = 222.
                const int32_t w = t == 0 ? 4096 : static_cast<int32_t>(37 * (t + 1) * (i + 1) % 4097);
                taps[i][static_cast<size_t>(t)] = w;
                // The kernel's weight layout: eight 16-bit slots per group of four taps, with the
                // four weights written twice, in slots 0 to 3 and again in 4 to 7. For two groups,
                // pixel 1 and tap 5 land at 16 + 8 + 1 = 25 and at 29. Filling only one half would
                // leave zero weights in the other.
                weights[i * 8 * groups + 8 * (t / 4) + t % 4] = static_cast<int16_t>(w);
                weights[i * 8 * groups + 8 * (t / 4) + t % 4 + 4] = static_cast<int16_t>(w);
            }
        }
        // The pattern lies far above any sum these weights can reach, so a sum that is never
        // written fails. The tenth element is spare room behind the nine sums and is not compared.
        std::vector<uint32_t> sums(3 * offsets.size() + 1, 0xDEADBEEF);
        rst_projection::colour_tap_sums(line.data(), offsets.data(), weights.data(), groups, sums.data(),
                                        offsets.size());
        for (size_t i = 0; i < offsets.size(); ++i) {
            for (int c = 0; c < 3; ++c) {
                uint32_t expected = 0;
                for (int t = 0; t < 4 * groups; ++t) {
                    // The plain form of the same sum: taps of one channel lie three bytes apart.
                    // The results stay weighted sums, with no rounding or division yet.
                    expected += static_cast<uint32_t>(taps[i][static_cast<size_t>(t)]) *
                                line[offsets[i] + 3 * static_cast<size_t>(t) + static_cast<size_t>(c)];
                }
                EXPECT_EQ(sums[3 * i + static_cast<size_t>(c)], expected)
                    << "pixel " << i << " channel " << c;
            }
        }
    }
}

} // namespace
