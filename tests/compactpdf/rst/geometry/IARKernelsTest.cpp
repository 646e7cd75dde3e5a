// The 16-bit kernels of the integer area reduction in height against the plain 32-bit ones.

#include "compactpdf/rst/geometry/IARKernels_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Every sum that n rows of bytes can make, for every factor the fast mean serves.
TEST(IARKernels, FastMeanEqualsTheDivisionOnEverySum) {
    for (uint32_t factor = 2; factor <= rst_iar::kFastFactorMax; ++factor) {
        const size_t count = 255 * factor + 1;
        std::vector<uint16_t> sum16(count);
        std::vector<uint32_t> sum32(count);
        for (size_t s = 0; s < count; ++s) {
            sum16[s] = static_cast<uint16_t>(s);
            sum32[s] = static_cast<uint32_t>(s);
        }
        std::vector<uint8_t> fast(count), plain(count);
        rst_iar::mean_fast(fast.data(), sum16.data(), count, factor);
        rst_iar::mean_plain(plain.data(), sum32.data(), count, factor);
        ASSERT_EQ(fast, plain) << "factor " << factor;
    }
}

// Rows of random bytes (and of the extremes) summed and averaged by both, at odd widths so that the vector
// loops' tails count, for factors up to the largest served.
TEST(IARKernels, FastRowsEqualThePlainOnes) {
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const size_t width : {1u, 2u, 15u, 31u, 33u, 64u, 65u, 127u, 1001u, 7441u}) {
        for (const uint32_t factor : {2u, 3u, 7u, 33u, 128u, 255u, 256u}) {
            for (const int fill : {-1, 0, 255}) {
                SCOPED_TRACE(::testing::Message()
                             << "width " << width << ", factor " << factor << ", fill " << fill);
                std::vector<uint16_t> sum16(width);
                std::vector<uint32_t> sum32(width);
                std::vector<uint8_t> row(width);
                for (uint32_t r = 0; r < factor; ++r) {
                    for (uint8_t& v : row) {
                        v = static_cast<uint8_t>(fill < 0 ? byte(random) : fill);
                    }
                    rst_iar::add_row_fast(sum16.data(), row.data(), width, r == 0);
                    rst_iar::add_row_plain(sum32.data(), row.data(), width, r == 0);
                }
                for (size_t k = 0; k < width; ++k) {
                    ASSERT_EQ(sum16[k], sum32[k]) << "byte " << k;
                }
                std::vector<uint8_t> fast(width), plain(width);
                rst_iar::mean_fast(fast.data(), sum16.data(), width, factor);
                rst_iar::mean_plain(plain.data(), sum32.data(), width, factor);
                ASSERT_EQ(fast, plain);
                if (fill >= 0) {
                    EXPECT_EQ(fast[0], fill) << "a flat block keeps its value";
                }
            }
        }
    }
}

} // namespace
