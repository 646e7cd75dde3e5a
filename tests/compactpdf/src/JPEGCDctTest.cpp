// The baseline coder's forward DCT in lanes against its plain version: random blocks, flat blocks at
// both ends of the sample range and the patterns that drive single coefficients to their extremes.

#include "compactpdf/src/JPEGCDct_internal.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace jpegcdct {
namespace {

using Block = std::array<int, 64>;

void ExpectSameCoefficients(const Block& in) {
    Block plain{}, fast{};
    JPEGC_ForwardDctPlain(in.data(), plain.data());
    JPEGC_ForwardDct(in.data(), fast.data());
    ASSERT_EQ(fast, plain);
}

TEST(JPEGCDctKernelTest, LaneDctGivesThePlainCoefficients) {
    std::vector<Block> blocks;
    for (int v : {-128, -127, -1, 0, 1, 126, 127}) {
        Block b;
        b.fill(v);
        blocks.push_back(b);
    }
    // Sign patterns of every basis pair at full swing: the largest sums each coefficient can have.
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) {
            Block b{}, flipped{};
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    // Signs of cos((2y + 1) u pi / 16) and cos((2x + 1) v pi / 16).
                    const int sy = ((2 * y + 1) * u % 32 + 8) % 32 < 16 ? 1 : -1;
                    const int sx = ((2 * x + 1) * v % 32 + 8) % 32 < 16 ? 1 : -1;
                    b[static_cast<size_t>(y * 8 + x)] = sy * sx > 0 ? 127 : -128;
                    flipped[static_cast<size_t>(y * 8 + x)] = sy * sx > 0 ? -128 : 127;
                }
            blocks.push_back(b);
            blocks.push_back(flipped);
        }
    std::mt19937 random(11);
    std::uniform_int_distribution<int> sample(-128, 127), edge(0, 1);
    for (int i = 0; i < 20000; ++i) {
        Block b;
        const bool extremes = i % 4 == 0;
        for (int& s : b)
            s = extremes ? (edge(random) != 0 ? 127 : -128) : sample(random);
        blocks.push_back(b);
    }
    for (const Block& b : blocks)
        ExpectSameCoefficients(b);
}

} // namespace
} // namespace jpegcdct
