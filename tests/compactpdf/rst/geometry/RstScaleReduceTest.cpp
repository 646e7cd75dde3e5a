/*
 * Checks reductions that combine whole blocks of source pixels: rounded means for 8-bit samples
 * through the IAR classes, and OR or AND merging for 1-bit lines. The mean tests recompute the
 * expected bytes with plain loops over the input, using the same order of steps and the same
 * rounding as the nodes, so the comparison is exact. The bilevel tests use short patterns whose
 * result can be followed by hand, in width, mirrored width and height. Further tests cover
 * unchanged sizes, which hand back the source, enlargements, which go to the nearest-neighbour
 * nodes, and refused input. Counting sources are inspected before the node above them is released.
 */
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstScaleBilevelReduce.h"
#include "compactpdf/rst/geometry/RstScaleHeight0D.h"
#include "compactpdf/rst/geometry/RstScaleHeightIAR.h"
#include "compactpdf/rst/geometry/RstScaleIAR.h"
#include "compactpdf/rst/geometry/RstScaleWidthIAR.h"
#include "compactpdf/rst/geometry/RstScaleWidthNN.h"

#include "tests/compactpdf/rst/geometry/GeometryTestSupport.h"
#include "tests/compactpdf/rst/ops/RunLineTestUtil.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using geomtest::CountingSource;
using geomtest::drain;
using geomtest::Lines;
using geomtest::refusal_of;
using rsttest::FakeLineSource;
using rsttest::make_header;
using rsttest::pack_bits;

TEST(RstScaleIAR, EachOutputSampleIsTheRoundedBlockMean) {
    // A fixed seed gives the same image on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const int samples : {1, 3, 4}) {
        for (const int n : {2, 3}) {
            SCOPED_TRACE(samples);
            SCOPED_TRACE(n);
            const int width = 10;
            const int height = 7;
            const Lines in = geomtest::make_lines(
                width * samples, height, [&](int, int) { return static_cast<uint8_t>(random() & 0xFF); });
            auto* source = new CountingSource(make_header(width, height, 8, samples), in);
            RstRoot* node = RstScaleIAR::create(source, static_cast<uint32_t>(n), static_cast<uint32_t>(n));
            ASSERT_NE(node, nullptr);
            const RstHeader h(node);
            EXPECT_EQ(h.width, width / n);
            EXPECT_EQ(h.height, height / n);
            const Lines out = rsttest::read_all(dynamic_cast<RstRead*>(node));
            ASSERT_EQ(out.size(), static_cast<size_t>(height / n));
            for (int y = 0; y < height / n; ++y) {
                for (int x = 0; x < width / n; ++x) {
                    for (int c = 0; c < samples; ++c) {
                        // Height first: each column of the block is averaged, then those means across.
                        unsigned rows[8] = {};
                        for (int dx = 0; dx < n; ++dx) {
                            unsigned col = 0;
                            for (int dy = 0; dy < n; ++dy) {
                                col += in[size_t(y * n + dy)][size_t((x * n + dx) * samples + c)];
                            }
                            // Both steps round, so their order and number matter. A 2 x 2 block
                            // with a single 1 has column means (1 + 1) / 2 = 1 and (1 + 0) / 2 =
                            // 0, then (1 + 1) / 2 = 1 across, whereas one mean over the four
                            // samples would be (2 + 1) / 4 = 0.
                            rows[dx] = (n / 2 + col) / n;
                        }
                        unsigned across = 0;
                        for (int dx = 0; dx < n; ++dx) {
                            across += rows[dx];
                        }
                        EXPECT_EQ(out[size_t(y)][size_t(x * samples + c)], (n / 2 + across) / n);
                    }
                }
            }
            // Rows beyond (H / n) x n are never read.
            EXPECT_EQ(source->reads.size(), static_cast<size_t>(height / n * n));
            node->release();
        }
    }
}

// Reductions in height by factors on both sides of 256 (the largest whose sums the reduction keeps in 16
// bits): every byte is the rounded mean of its column, white columns (the largest sums) included.
TEST(RstScaleIAR, HeightMeansOnBothSidesOfTheSixteenBitSums) {
    std::mt19937 random(11);
    // A white column sums to 255 x 256 = 65280 for factor 256, and with the rounding term 128 it
    // still fits in 16 bits. For 257 the sum is exactly 65535, and adding 128 no longer fits, so
    // 256 and 257 are the pair that shows a wrong limit.
    for (const uint32_t n : {33u, 255u, 256u, 257u, 300u}) {
        SCOPED_TRACE(n);
        const int width = 7;
        const int samples = 3;
        // Two full blocks plus 5 rows left over: the output must have exactly two rows, and the
        // rest must not leak into them.
        const int height = static_cast<int>(2 * n + 5);
        const Lines in = geomtest::make_lines(width * samples, height, [&](int x, int) {
            return static_cast<uint8_t>(x < samples ? 255 : x < 2 * samples ? 0 : random() & 0xFF);
        });
        RstRoot* node =
            RstScaleHeightIAR::create(new CountingSource(make_header(width, height, 8, samples), in), n);
        ASSERT_NE(node, nullptr);
        const Lines out = rsttest::read_all(dynamic_cast<RstRead*>(node));
        ASSERT_EQ(out.size(), 2u);
        for (size_t y = 0; y < out.size(); ++y) {
            for (size_t k = 0; k < size_t(width * samples); ++k) {
                uint32_t sum = 0;
                for (uint32_t dy = 0; dy < n; ++dy) {
                    sum += in[y * n + dy][k];
                }
                ASSERT_EQ(out[y][k], (n / 2 + sum) / n) << "row " << y << ", byte " << k;
            }
        }
        // The first pixel is white and the second black in all rows. Rounding must not push them
        // out of range: for 300 rows, (150 + 76500) / 300 is 255 after the division drops the
        // half.
        EXPECT_EQ(out[0][0], 255);
        EXPECT_EQ(out[1][samples], 0);
        node->release();
    }
}

TEST(RstScaleIAR, RoundingAndIgnoredRemainder) {
    struct Case {
        std::vector<uint8_t> line;
        uint32_t n;
        std::vector<uint8_t> expected;
        const char* why;
    };
    // The rounding term is n / 2 in integers, so 1 for both factors. Without it the first case
    // would give 0, and if the remainder were counted, the value 200 would disturb the last one.
    const Case cases[] = {
        {{0, 1}, 2, {1}, "(1 + 1) / 2 rounds the half up"},
        {{0, 0, 1}, 3, {0}, "(1 + 1) / 3 rounds down"},
        {{9, 9, 9, 3, 3, 3, 6, 6, 6, 200}, 3, {9, 3, 6}, "W = 10, n = 3: pixel 9 is ignored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto* source = new FakeLineSource(make_header(static_cast<int>(c.line.size()), 1, 8, 1), {c.line});
        const Lines out = drain(RstScaleWidthIAR::create(source, c.n));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.expected);
    }
}

TEST(RstScaleIAR, FactorOnePassesThroughAndBadInputIsRefused) {
    auto* source = new FakeLineSource(make_header(4, 4, 8, 1), {{0, 0, 0, 0}});
    EXPECT_EQ(RstScaleIAR::create(source, 1, 1), source);
    source->release();

    RstHeader mapped = make_header(4, 4, 8, 1);
    mapped.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 256));
    struct Case {
        std::function<RstRoot*(RstRoot*)> create;
        RstHeader header;
        int32_t status;
        const char* text;
    };
    // The source is 4 x 4, so a factor of 5 would leave no whole block and is a parameter error,
    // as is factor 0. A 1-bit layout and a colormap are data errors, since packed bits and colour
    // indexes cannot be averaged as bytes. The last row calls the 8-bit variant directly, which
    // has to repeat the colormap check under its own name.
    const Case cases[] = {
        {[](RstRoot* s) { return RstScaleIAR::create(s, 0, 2); }, make_header(4, 4, 8, 1), INVALID_PARAM,
         "RstScaleIAR::create()"},
        {[](RstRoot* s) { return RstScaleWidthIAR::create(s, 5); }, make_header(4, 4, 8, 1), INVALID_PARAM,
         "RstScaleWidthIAR::create()"},
        {[](RstRoot* s) { return RstScaleHeightIAR::create(s, 5); }, make_header(4, 4, 8, 1), INVALID_PARAM,
         "RstScaleHeightIAR::create()"},
        {[](RstRoot* s) { return RstScaleWidthIAR::create(s, 2); }, make_header(4, 4, 1, 1), INVALID_DATA,
         "RstScaleWidthIAR::create()"},
        {[](RstRoot* s) { return RstScaleHeightIAR::create(s, 2); }, mapped, INVALID_DATA,
         "RstScaleHeightIAR::create()"},
        {[](RstRoot* s) { return RstScaleWidthIAR8::create(s, 2); }, mapped, INVALID_DATA,
         "RstScaleWidthIAR8::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = refusal_of(c.create, new FakeLineSource(c.header, {{0, 0, 0, 0}}));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, c.text);
    }
}

/// Pixels of a 1-bit line as 0/1 values.
std::vector<int> pixels_of(const std::vector<uint8_t>& line, int width) {
    std::vector<int> p;
    // Stopping at the width leaves the padding bits out; the caller checks those separately.
    for (int x = 0; x < width; ++x) {
        p.push_back(geomtest::bit(line, x));
    }
    return p;
}

TEST(RstScaleWidthBilevel, OrKeepsAnySetPixelAndAndNeedsAllOfTheRange) {
    // W = 10 to 4: ranges 0-2, 3-4, 5-7, 8-9; mirrored: 8-9, 5-7, 3-4, 0-2.
    struct Case {
        std::vector<uint8_t> pixels;
        int to;
        std::vector<int> orExpected;
        std::vector<int> andExpected;
        const char* why;
    };
    // The ranges start at i x 10 / 4, so at 0, 2.5, 5 and 7.5, with the halves moved up to 3 and
    // 8. A pixel therefore belongs to exactly one range and is not shared as in an area mean. One
    // mark or one gap in an otherwise uniform line shows which range it falls in, and a negative
    // width reverses the order of the ranges.
    const Case cases[] = {
        {{0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
         4,
         {0, 1, 0, 0},
         {0, 0, 0, 0},
         "single mark at pixel 4 lands in range 3-4"},
        {{1, 1, 1, 1, 1, 1, 1, 0, 1, 1},
         4,
         {1, 1, 1, 1},
         {1, 1, 0, 1},
         "single gap at pixel 7 lands in range 5-7"},
        {{1, 1, 1, 1, 1, 1, 1, 0, 1, 1},
         -4,
         {1, 1, 1, 1},
         {1, 0, 1, 1},
         "mirrored: the gap moves to output 1"},
        {{0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
         -4,
         {0, 0, 0, 1},
         {0, 0, 0, 0},
         "mirrored: pixel 2 is in the last range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The same line goes through both operators: a lone mark survives OR and vanishes under
        // AND, while a lone gap is closed by OR and kept by AND.
        for (const bool useOr : {true, false}) {
            auto* source = new FakeLineSource(make_header(10, 1, 1, 1), {pack_bits(c.pixels)});
            RstRoot* node =
                useOr ? RstScaleWidthOR::create(source, c.to) : RstScaleWidthAND::create(source, c.to);
            const Lines out = drain(node);
            ASSERT_EQ(out.size(), 1u);
            ASSERT_EQ(out[0].size(), 1u);
            EXPECT_EQ(pixels_of(out[0], 4), useOr ? c.orExpected : c.andExpected) << (useOr ? "OR" : "AND");
            EXPECT_EQ(out[0][0] & 0x0F, 0) << "bits beyond the width are 0";
        }
    }
}

TEST(RstScaleHeightBilevel, RowsMergeOverTheirRanges) {
    // H = 5 to 2: rows 0-2 and 3-4.
    const Lines rows = {{0x80}, {0x01}, {0x81}, {0xF0}, {0x30}};
    auto* orSource = new CountingSource(make_header(8, 5, 1, 1), rows);
    RstRoot* orNode = RstScaleHeightOR::create(orSource, 2);
    // Rows 0 to 2 give 0x80 | 0x01 | 0x81 = 0x81, rows 3 and 4 give 0xF0 | 0x30 = 0xF0. Unlike
    // nearest-neighbour reduction, merging may not skip a row, because a mark in any of them
    // counts; hence the five reads in order.
    EXPECT_EQ(rsttest::read_all(dynamic_cast<RstRead*>(orNode)), (Lines{{0x81}, {0xF0}}));
    EXPECT_EQ(orSource->reads, (std::vector<int>{0, 1, 2, 3, 4}));
    orNode->release();

    auto* andSource = new FakeLineSource(make_header(8, 5, 1, 1), rows);
    // With AND, 0x80 & 0x01 is already 0 and stays so, while 0xF0 & 0x30 leaves 0x30.
    EXPECT_EQ(drain(RstScaleHeightAND::create(andSource, 2)), (Lines{{0x00}, {0x30}}));
}

TEST(RstScaleBilevel, EnlargementGoesToNearestNeighbourAndOtherInputIsRefused) {
    auto* wide = new FakeLineSource(make_header(4, 2, 1, 1), {{0xA0}, {0x50}});
    // When enlarging, an output pixel lies over a single source pixel, so there is nothing to
    // merge and the nearest-neighbour node takes over. Doubling 1010 gives 11001100, which is
    // 0xCC, and 0101 gives 0x33.
    RstRoot* widthNode = RstScaleWidthOR::create(wide, 8);
    EXPECT_NE(dynamic_cast<RstScaleWidthNN1*>(widthNode), nullptr);
    EXPECT_EQ(drain(widthNode), (Lines{{0xCC}, {0x33}}));

    auto* tall = new FakeLineSource(make_header(4, 2, 1, 1), {{0xA0}, {0x50}});
    // The height front does the same with the line repeater, so AND has no effect on the result
    // here.
    RstRoot* heightNode = RstScaleHeightAND::create(tall, 4);
    EXPECT_NE(dynamic_cast<RstScaleHeight0D*>(heightNode), nullptr);
    EXPECT_EQ(drain(heightNode), (Lines{{0xA0}, {0xA0}, {0x50}, {0x50}}));

    auto* same = new FakeLineSource(make_header(4, 2, 1, 1), {{0xA0}, {0x50}});
    // With an unchanged size both fronts return the source pointer, and after the two calls a
    // single release is enough.
    EXPECT_EQ(RstScaleWidthAND::create(same, 4), same);
    EXPECT_EQ(RstScaleHeightOR::create(same, 2), same);
    same->release();

    struct Case {
        std::function<RstRoot*(RstRoot*)> create;
        RstHeader header;
        int32_t status;
        const char* text;
    };
    // Merging works on packed 1-bit pixels. The run-length case has the right depth, so its coding
    // alone causes the refusal: the bytes of such a line are not pixels, and combining them bit by
    // bit would be meaningless. A size of 0 is a parameter error for width and height alike.
    const Case cases[] = {
        {[](RstRoot* s) { return RstScaleWidthOR::create(s, 2); }, make_header(4, 2, 8, 1), INVALID_DATA,
         "RstScaleWidthOR::create()"},
        {[](RstRoot* s) { return RstScaleHeightAND::create(s, 1); },
         make_header(4, 2, 1, 1, RstHeader::CODING_RLE_BILEVEL), INVALID_DATA, "RstScaleHeightAND::create()"},
        {[](RstRoot* s) { return RstScaleWidthAND::create(s, 0); }, make_header(4, 2, 1, 1), INVALID_PARAM,
         "RstScaleWidthAND::create()"},
        {[](RstRoot* s) { return RstScaleHeightOR::create(s, 0); }, make_header(4, 2, 1, 1), INVALID_PARAM,
         "RstScaleHeightOR::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = refusal_of(c.create, new FakeLineSource(c.header, {{0}}));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, c.text);
    }
}

} // namespace
