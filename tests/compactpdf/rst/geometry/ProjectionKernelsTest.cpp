// The reciprocal mean of the projection reducers against the division it replaces.

#include "compactpdf/rst/geometry/ProjectionKernels_internal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using rst_projection::MeanDivider;

uint8_t by_division(int64_t sum, int64_t span) {
    return static_cast<uint8_t>((2048 + sum * 4096 / span) >> 12);
}

TEST(ProjectionKernels, ReciprocalMeanEqualsTheDivisionOnEverySum) {
    struct Case {
        int64_t span;
        bool exhaustive;
        const char* why;
    };
    const Case cases[] = {
        {4096, true, "a power of two: the multiplier is exactly 2^31"},
        {4097, true, "just above a power of two"},
        {8191, true, "just below a power of two"},
        {12283, true, "2480 to 827 columns (300 to 100 dpi)"},
        {12291, true, "3508 to 1169 rows"},
        {4426, true, "an even span where the float estimate of an exact quotient falls just short"},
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
        ASSERT_TRUE(mean.fast());
        const int64_t top = 255 * c.span;
        std::vector<int64_t> sums;
        if (c.exhaustive) {
            for (int64_t s = 0; s <= top; ++s) {
                sums.push_back(s);
            }
        } else {
            // Around every rounding boundary (sum = (q - 1/2) span) and both ends.
            for (int64_t q = 0; q <= 256; ++q) {
                for (int64_t d = -3; d <= 3; ++d) {
                    const int64_t s = q * c.span - c.span / 2 + d;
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
            if (rowOut[i] != by_division(s, c.span) && ++mismatches <= 5) {
                ADD_FAILURE() << "row kernel, sum " << s << ": " << int{rowOut[i]} << " expected "
                              << int{by_division(s, c.span)};
            }
        }
        for (int64_t s : sums) {
            if (mean(static_cast<uint32_t>(s)) != by_division(s, c.span) && ++mismatches <= 5) {
                ADD_FAILURE() << "sum " << s << ": " << int{mean(static_cast<uint32_t>(s))} << " expected "
                              << int{by_division(s, c.span)};
            }
            EXPECT_EQ(mean.divide(s), by_division(s, c.span));
        }
    }
}

TEST(ProjectionKernels, SpansBeyondTheReciprocalTakeTheDivision) {
    EXPECT_FALSE(MeanDivider((int64_t{1} << 21) + 1).fast());
    EXPECT_FALSE(MeanDivider(int64_t{1} << 40).fast());
    EXPECT_FALSE(MeanDivider(0).fast());
    const MeanDivider huge(int64_t{3} << 30);
    EXPECT_EQ(huge.divide(int64_t{255} * (int64_t{3} << 30)), 255);
    EXPECT_EQ(huge.divide(int64_t{3} << 29), 1); // exactly half a sample rounds up
}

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

} // namespace
