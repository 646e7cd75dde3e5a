// The row kernels of the segmentation run against their plain versions on random pages: the
// background reduction (holes, tone map, clamping at the page's right and bottom edges).

#include "compactpdf/src/MltP.h"
#include "compactpdf/src/MltP_Reduce.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace mltpkernels {
namespace {

enum class Holes { None, All, Sparse, Dense };

struct ReduceCase {
    int width;
    int height;
    int S;
    int K;
    int comps;
    Holes holes;
    int white; // tone map's white level; above 254: no map
    int low;   // sample values drawn from [low, high]
    int high;
};

std::string Describe(const ReduceCase& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " S" + std::to_string(c.S) + " K" +
           std::to_string(c.K) + " comps " + std::to_string(c.comps) + " holes " +
           std::to_string(static_cast<int>(c.holes)) + " white " + std::to_string(c.white) + " values " +
           std::to_string(c.low) + ".." + std::to_string(c.high);
}

void CheckReduce(const ReduceCase& c, uint32_t seed) {
    SCOPED_TRACE(Describe(c));
    std::mt19937 random(seed);
    MltPRun run{};
    run.width = c.width;
    run.height = c.height;
    std::vector<unsigned char> enhanced(static_cast<size_t>(c.width) * c.height * c.comps);
    std::uniform_int_distribution<int> value(c.low, c.high);
    for (unsigned char& v : enhanced)
        v = static_cast<unsigned char>(value(random));
    run.enhanced = enhanced.data();
    const size_t maskLine = static_cast<size_t>(c.width + 7) / 8;
    // Bits past the width are set as well: the kernels must not read them as pixels.
    std::vector<unsigned char> mask(maskLine * c.height);
    std::uniform_int_distribution<int> byte(0, 255);
    for (unsigned char& m : mask) {
        switch (c.holes) {
        case Holes::None:
            m = 0;
            break;
        case Holes::All:
            m = 0xFF;
            break;
        case Holes::Sparse:
            m = static_cast<unsigned char>(byte(random) < 200 ? 0 : byte(random));
            break;
        case Holes::Dense:
            m = static_cast<unsigned char>(byte(random) < 100 ? 0xFF : byte(random));
            break;
        }
    }
    unsigned char tone[256];
    for (int i = 0; i < 256; ++i) {
        const int v = c.white < 1 ? 255 : 255 * i / c.white;
        tone[i] = static_cast<unsigned char>(v > 255 ? 255 : v);
    }
    MltPBackground bg{&run, mask.data(), maskLine, c.white > 254 ? nullptr : tone, c.S, c.K};

    const int W = c.width / c.S, H = c.height / c.S;
    ASSERT_GE(W, 1);
    ASSERT_GE(H, 1);
    const int padded = (W + 8 * c.K - 1) / (8 * c.K) * 8 * c.K;
    for (int comp = 0; comp < c.comps; ++comp) {
        const int stride = comp == 0 ? padded : padded / c.K;
        const int rows = comp == 0 ? 8 * c.K : 8;
        const int mcuRows = (H + 8 * c.K - 1) / (8 * c.K);
        std::vector<unsigned char> plain(static_cast<size_t>(stride) * rows);
        std::vector<unsigned char> fast(plain.size());
        std::vector<unsigned char> scratch(MltP_ReduceScratchBytes(bg, comp, stride) + 1);
        // One MCU row past the last reaches rows past the page: they repeat its last row.
        for (int mr = 0; mr <= mcuRows; ++mr) {
            std::fill(fast.begin(), fast.end(), 0xA5);
            MltP_ReducePlain(bg, comp, mr, plain.data(), stride, rows);
            MltP_Reduce(bg, comp, mr, fast.data(), stride, rows, scratch.data());
            ASSERT_EQ(fast, plain) << "component " << comp << ", MCU row " << mr;
        }
    }
}

TEST(MltPReduceKernelTest, RowKernelGivesThePlainReduction) {
    const ReduceCase cases[] = {
        // The road's own shapes: scale 3 with subsampled chroma, odd sizes.
        {101, 77, 3, 2, 3, Holes::Sparse, 255, 0, 255},
        {101, 77, 3, 2, 3, Holes::Dense, 255, 0, 255},
        {101, 77, 3, 2, 3, Holes::None, 255, 0, 255},
        {101, 77, 3, 2, 3, Holes::All, 255, 0, 255},
        // Levels 0 and 1 only: 0 is a hole of its own, and a mean of 1s is never 0.
        {97, 61, 3, 2, 3, Holes::Sparse, 255, 0, 1},
        {97, 61, 3, 2, 3, Holes::None, 255, 1, 1},
        // Tone maps: a white level of 200 (luma saturates, chroma turns neutral) and of 0.
        {99, 53, 3, 2, 3, Holes::Sparse, 200, 0, 255},
        {99, 53, 3, 2, 3, Holes::Dense, 0, 0, 255},
        {99, 53, 3, 2, 3, Holes::None, 254, 250, 255},
        // Other scales, grey pages, widths below one reduced MCU and one pixel wide.
        {8, 8, 1, 1, 1, Holes::Sparse, 255, 0, 255},
        {1, 9, 1, 1, 1, Holes::Sparse, 255, 0, 255},
        {13, 5, 2, 2, 3, Holes::Sparse, 255, 0, 255},
        {131, 67, 2, 1, 1, Holes::Dense, 180, 0, 255},
        {45, 45, 4, 2, 3, Holes::Sparse, 255, 0, 255},
        {70, 41, 8, 1, 1, Holes::Sparse, 255, 0, 255},
        {257, 33, 4, 1, 3, Holes::Sparse, 255, 0, 255},
        {33, 17, 16, 1, 1, Holes::None, 255, 0, 255},
    };
    uint32_t seed = 1;
    for (const ReduceCase& c : cases)
        CheckReduce(c, seed++);
}

} // namespace
} // namespace mltpkernels
