/*
 * Checks the kernels that expand a run list into a packed bit line and that invert a run list.
 * Fixed tables pin the seams between bytes and 64-bit words, runs past the width, and empty lines.
 * A random test packs pixels, converts them to runs with RstBitsToRLE and expands them again,
 * which must return the same bytes. Run lists end with a {-1, -1} entry, and the output buffers
 * are prefilled with junk so that bytes the kernel fails to write show up.
 */
#include "compactpdf/rst/ops/RstBitsToRLE.h"
#include "compactpdf/rst/framework/RstRunKernels.h"

#include "tests/compactpdf/rst/ops/RunLineTestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Appends the terminator that the tables leave out and passes a count that includes it. The output
// has one byte per started group of eight pixels, so width 10 gives (10 + 7) / 8 = 2 bytes.
std::vector<uint8_t> expand(const std::vector<RstRLERun>& runs, int width) {
    std::vector<RstRLERun> line = runs;
    line.push_back(RstRLERun{-1, -1});
    std::vector<uint8_t> out(static_cast<size_t>((width + 7) / 8), 0xA5); // garbage must be cleared
    rst_run_kernels::expand_runs(line.data(), static_cast<int32_t>(line.size()), width, out.data(),
                                 static_cast<int32_t>(out.size()));
    return out;
}

TEST(RstRunKernels, ExpandRuns) {
    struct Case {
        const char* why;
        int width;
        std::vector<RstRLERun> runs;
        std::vector<uint8_t> bytes;
    };
    // Pixel 0 is the top bit of the first byte. Run (3, 3) therefore gives 0x80 >> 3 = 0x10, and
    // run (6, 9) sets the two low bits of the first byte and the two high bits of the second, 0x03
    // and 0xC0.
    const std::vector<Case> cases = {
        {"run (0, 9) of width 10", 10, {{0, 9}}, {0xFF, 0xC0}},
        {"single pixel run (3, 3)", 8, {{3, 3}}, {0x10}},
        {"run across a byte seam (6, 9)", 16, {{6, 9}}, {0x03, 0xC0}},
        {"empty line is all zero", 20, {}, {0, 0, 0}},
        {"two runs in one byte", 8, {{0, 1}, {5, 6}}, {0xC6}},
        {"long run fills whole bytes", 40, {{4, 35}}, {0x0F, 0xFF, 0xFF, 0xFF, 0xF0}},
        {"touching runs are one stretch", 16, {{2, 9}, {10, 12}}, {0x3F, 0xF8}},
        {"a run inside an earlier one keeps its pixels", 16, {{0, 15}, {4, 9}}, {0xFF, 0xFF}},
        {"a run beyond the width is cut off", 10, {{8, 40}}, {0x00, 0xC0}},
        {"a run starting beyond the width is ignored", 10, {{12, 14}}, {0x00, 0x00}},
        {"a run across the seam of two 64-bit words",
         136,
         {{60, 67}},
         {0, 0, 0, 0, 0, 0, 0, 0x0F, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"runs ending on the last pixel of a word and starting on the first of the next",
         128,
         {{0, 63}, {64, 64}, {127, 127}},
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0x01}},
        {"a run over a whole middle word and into the bytes after the last whole word",
         200,
         {{62, 140}, {150, 199}},
         {0,    0,    0,    0,    0,    0,    0,    0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFF, 0xFF, 0xF8, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"overlapping runs across words keep every pixel",
         130,
         {{10, 100}, {20, 129}, {0, 3}},
         {0xF0, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xC0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(expand(c.runs, c.width), c.bytes);
    }
}

TEST(RstRunKernels, PackedLinesRoundTripThroughRuns) {
    // The fixed seed gives the same generator sequence in each run, so a failing width and density
    // can be reproduced.
    std::mt19937 rng(21);
    for (int width = 1; width <= 130; ++width) {
        for (double density : {0.05, 0.5, 0.97}) {
            SCOPED_TRACE(::testing::Message() << "width " << width << " density " << density);
            auto pixels = rsttest::random_pixels(rng, width, density);
            if (density > 0.9) {
                pixels.back() = 1; // lines ending black
            }
            std::vector<uint8_t> line = rsttest::pack_bits(pixels);
            // The clean line is kept as the expected result, and only the copy gets junk padding.
            // At width 10 the mask is 0xFF >> 2 = 0x3F, the six bits after pixel 9. A width
            // divisible by 8 has no padding, and the mask would then overwrite real pixels.
            std::vector<uint8_t> dirty = line;
            if (width % 8 != 0) {
                dirty.back() |= static_cast<uint8_t>(0xFF >> (width % 8)); // padding bits set on input
            }
            RstBitsToRLE converter(width);
            // max_line_size counts bytes and a run takes 8, hence the division. The count passed
            // to expand_runs below is that of the whole buffer, so expansion has to stop at the
            // terminator and not at the count.
            std::vector<RstRLERun> runs(static_cast<size_t>(converter.max_line_size()) / 8);
            converter.convert(dirty.data(), runs.data());
            std::vector<uint8_t> back(line.size(), 0x5A);
            rst_run_kernels::expand_runs(runs.data(), static_cast<int32_t>(runs.size()), width, back.data(),
                                         static_cast<int32_t>(back.size()));
            EXPECT_EQ(back, line) << "pixels come back and padding bits are cleared";
        }
    }
}

// The last argument of invert_runs is the last column, 9, so these lines are 10 pixels wide. Run
// (4, 5) leaves the gaps (0, 3) and (6, 9).
TEST(RstRunKernels, InvertRuns) {
    struct Case {
        const char* why;
        std::vector<RstRLERun> in;
        std::vector<RstRLERun> out;
    };
    const std::vector<Case> cases = {
        {"gaps between and around runs", {{0, 2}, {5, 9}}, {{3, 4}}},
        {"empty line becomes the whole line", {}, {{0, 9}}},
        {"whole line becomes empty", {{0, 9}}, {}},
        {"inner run gives two gaps", {{4, 5}}, {{0, 3}, {6, 9}}},
        {"touching runs leave no empty gap", {{1, 3}, {4, 5}}, {{0, 0}, {6, 9}}},
        {"a run beyond the width is cut off", {{7, 30}}, {{0, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<RstRLERun> in = c.in;
        in.push_back(RstRLERun{-1, -1});
        // The filler {7, 7} differs from a terminator, so the final check passes only if the
        // kernel wrote one.
        std::vector<RstRLERun> out(8, RstRLERun{7, 7});
        const int32_t bytes =
            rst_run_kernels::invert_runs(in.data(), static_cast<int32_t>(in.size()), out.data(), 9);
        // The returned size is in bytes and includes the terminator: two gaps give 8 * 3 = 24. A
        // wrong size stops the test here, before the entries are compared.
        ASSERT_EQ(bytes, 8 * static_cast<int32_t>(c.out.size() + 1));
        for (size_t i = 0; i < c.out.size(); ++i) {
            EXPECT_EQ(out[i].start, c.out[i].start);
            EXPECT_EQ(out[i].end, c.out[i].end);
        }
        EXPECT_EQ(out[c.out.size()].start, -1);
    }
}

} // namespace
