/*
 * Tests linear and quadratic interpolation, first across a line and then down the columns.
 * One-line images check the width scalers against values worked out from the sample positions, and
 * the height scalers are held to the same arithmetic with lines in place of pixels. Logging
 * sources show which lines a height scaler fetches, in what order, and that a reset gives the same
 * image again. The last tests cover what the factories do with equal sizes, unfit headers and a
 * source line that comes up short.
 */
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstScaleHeight2D.h"
#include "compactpdf/rst/geometry/RstScaleHeightLI.h"
#include "compactpdf/rst/geometry/RstScaleWidth2D.h"
#include "compactpdf/rst/geometry/RstScaleWidthLI.h"

#include "tests/compactpdf/rst/geometry/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using geomtest::CountingSource;
using geomtest::drain;
using geomtest::Lines;
using geomtest::refusal_of;
using rsttest::FakeLineSource;
using rsttest::make_header;

Lines scale_width(RstRoot* (*create)(RstRoot*, int32_t), int width, int samples,
                  const std::vector<uint8_t>& line, int to) {
    // The width counts pixels, so the line must hold width * samples bytes; the source has exactly
    // one row.
    auto* source = new FakeLineSource(make_header(width, 1, 8, samples), {line});
    return drain(create(source, to));
}

TEST(RstScaleWidthLI, InterpolatesBetweenNeighboursWithEdgeRepeat) {
    struct Case {
        int width;
        std::vector<uint8_t> line;
        int to;
        std::vector<uint8_t> expected;
        const char* why;
    };
    // Positions are in 1/4096 pixel, moved up by half a pixel, so the whole part is the index of
    // the right neighbour. In the first case the step is 2048: output 1 has entry 5120 = 4096 +
    // 1024, a quarter of the way from pixel 0 to pixel 1, which gives 25. Entry 3072 has whole
    // part 0 and entry 9216 has 2, so one neighbour falls outside the line and the edge pixel
    // stands in for it.
    const Case cases[] = {
        {2, {0, 100}, 4, {0, 25, 75, 100}, "entries 3072, 5120, 7168, 9216; ends take the edge pixel"},
        {4, {10, 20, 30, 40}, -4, {40, 30, 20, 10}, "same size mirrored: fraction 0 reproduces the pixels"},
        {4, {0, 100, 200, 50}, 2, {50, 125}, "halving takes the mean of each pair"},
        {3, {0, 90, 180}, 1, {90}, "one pixel sits on the middle pixel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Lines out = scale_width(RstScaleWidthLI::create, c.width, 1, c.line, c.to);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.expected);
    }
}

TEST(RstScaleWidthLI, ChannelsAreInterpolatedSeparately) {
    for (const int samples : {3, 4}) {
        SCOPED_TRACE(samples);
        std::vector<uint8_t> line;
        for (int x = 0; x < 2; ++x) {
            for (int s = 0; s < samples; ++s) {
                // The right pixel holds 100, 140, 180 and 220, a different value per channel, so
                // samples mixed between channels would show up in the result.
                line.push_back(static_cast<uint8_t>(x == 0 ? 0 : 100 + 40 * s));
            }
        }
        const Lines out = scale_width(RstScaleWidthLI::create, 2, samples, line, 4);
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(out[0].size(), static_cast<size_t>(4 * samples));
        for (int s = 0; s < samples; ++s) {
            const int right = 100 + 40 * s;
            EXPECT_EQ(out[0][static_cast<size_t>(s)], 0);
            EXPECT_EQ(out[0][static_cast<size_t>(samples + s)], (right * 1024 + 2048) >> 12);
            EXPECT_EQ(out[0][static_cast<size_t>(2 * samples + s)], (right * 3072 + 2048) >> 12);
            EXPECT_EQ(out[0][static_cast<size_t>(3 * samples + s)], right);
        }
    }
}

TEST(RstScaleWidth2D, QuadraticThroughThreeNeighboursIsClampedAtSteps) {
    // On a source pixel (same size mirrored: d = 0) the weights are 0, 4096, 0.
    const Lines mirrored = scale_width(RstScaleWidth2D::create, 4, 1, {10, 200, 30, 40}, -4);
    ASSERT_EQ(mirrored.size(), 1u);
    EXPECT_EQ(mirrored[0], (std::vector<uint8_t>{40, 30, 200, 10}));

    // A step edge doubled: the quadratic overshoots next to the step and is clamped to 0 and 255.
    const Lines step = scale_width(RstScaleWidth2D::create, 4, 1, {0, 0, 255, 255}, 8);
    ASSERT_EQ(step.size(), 1u);
    // Output 2 sits at 0.75 (quadratic value -23.9) and output 5 at 2.25 (value 279).
    EXPECT_EQ(step[0], (std::vector<uint8_t>{0, 0, 0, 40, 215, 255, 255, 255}));

    // A linear ramp is reproduced exactly by the quadratic (up to rounding).
    const Lines ramp = scale_width(RstScaleWidth2D::create, 5, 1, {0, 40, 80, 120, 160}, 10);
    ASSERT_EQ(ramp.size(), 1u);
    // Output i sits at i / 2 - 0.25, where the ramp is 20 i - 10; outputs 0, 1, 8 and 9 have a tap on the
    // repeated edge pixel, which bends the curve there.
    for (int i = 2; i <= 7; ++i) {
        EXPECT_NEAR(ramp[0][static_cast<size_t>(i)], 20 * i - 10, 1) << i;
    }
}

TEST(RstScaleHeightLI, ReducingTenLinesToFiveAveragesPairsReadingEachLineOnce) {
    auto* source =
        new CountingSource(make_header(2, 10, 8, 1),
                           geomtest::make_lines(2, 10, [](int x, int y) { return uint8_t(y * 20 + x); }));
    RstRoot* node = RstScaleHeightLI::create(source, 5);
    ASSERT_NE(node, nullptr);
    const Lines out = rsttest::read_all(dynamic_cast<RstRead*>(node));
    ASSERT_EQ(out.size(), 5u);
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        const int mean = ((2 * n) * 20 + (2 * n + 1) * 20 + 1) / 2; // f = 2048: rounded mean
        EXPECT_EQ(out[static_cast<size_t>(n)], (std::vector<uint8_t>{uint8_t(mean), uint8_t(mean + 1)}));
    }
    EXPECT_EQ(source->reads, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    node->release();
}

TEST(RstScaleHeightLI, LargeReductionSkipsUnusedLinesAndResetStartsOver) {
    auto* source = new CountingSource(
        make_header(1, 12, 8, 1), geomtest::make_lines(1, 12, [](int, int y) { return uint8_t(y * 10); }));
    RstRoot* node = RstScaleHeightLI::create(source, 2);
    ASSERT_NE(node, nullptr);
    auto* reader = dynamic_cast<RstRead*>(node);
    // c = 2.5 and 8.5: means of lines (2, 3) and (8, 9).
    const Lines first = rsttest::read_all(reader);
    EXPECT_EQ(first, (Lines{{25}, {85}}));
    EXPECT_EQ(source->reads, (std::vector<int>{0, 2, 3, 8, 9}));
    reader->reset();
    EXPECT_EQ(rsttest::read_all(reader), first);
    node->release();
}

TEST(RstScaleHeight, OneLineEnlargedRepeatsItForBothMethods) {
    for (const bool quadratic : {false, true}) {
        SCOPED_TRACE(quadratic ? "quadratic" : "linear");
        auto* source = new FakeLineSource(make_header(3, 1, 8, 1), {{0, 77, 255}});
        RstRoot* node = quadratic ? RstScaleHeight2D::create(source, 3) : RstScaleHeightLI::create(source, 3);
        // With a single source line every tap falls on that line, and the weights add up to one,
        // so the values come back unchanged, 255 included.
        EXPECT_EQ(drain(node), (Lines{{0, 77, 255}, {0, 77, 255}, {0, 77, 255}}));
    }
}

TEST(RstScaleHeight2D, FollowsTheWidthQuadraticInTheOtherDirection) {
    // The same step edge as in width, as a column: the results must match the width scaler's.
    auto* source = new FakeLineSource(make_header(1, 4, 8, 1), {{0}, {0}, {255}, {255}});
    const Lines out = drain(RstScaleHeight2D::create(source, 8));
    Lines expected;
    // One value per row turns the expected line of the width test into a column.
    for (const uint8_t v : std::vector<uint8_t>{0, 0, 0, 40, 215, 255, 255, 255}) {
        expected.push_back({v});
    }
    EXPECT_EQ(out, expected);

    // A reduction by more than three lines per output line jumps over unused lines.
    auto* tall = new CountingSource(make_header(1, 20, 8, 1),
                                    geomtest::make_lines(1, 20, [](int, int y) { return uint8_t(y * 10); }));
    RstRoot* node = RstScaleHeight2D::create(tall, 2);
    const Lines reduced = rsttest::read_all(dynamic_cast<RstRead*>(node));
    // c = 4.5 and 14.5: taps 4, 5, 6 and 14, 15, 16 with d = -0.5 (weights 3/8, 3/4, -1/8).
    ASSERT_EQ(reduced.size(), 2u);
    // The first output is 40 * 3/8 + 50 * 3/4 - 60 / 8 = 15 + 37.5 - 7.5 = 45; a tolerance of 1
    // leaves room for rounding the weights.
    EXPECT_NEAR(reduced[0][0], 45, 1);
    EXPECT_NEAR(reduced[1][0], 145, 1);
    EXPECT_EQ(tall->reads, (std::vector<int>{0, 1, 4, 5, 6, 14, 15, 16}));
    node->release();
}

TEST(RstScaleInterpolation, FactoriesPassEqualSizesAndRefuseOtherInput) {
    auto* same = new FakeLineSource(make_header(2, 2, 8, 3), {{0, 0, 0, 0, 0, 0}});
    // An equal size answers the same pointer from all four factories. One release at the end is
    // enough, so a pass-through must not leave an extra reference behind.
    EXPECT_EQ(RstScaleWidthLI::create(same, 2), same);
    EXPECT_EQ(RstScaleHeightLI::create(same, 2), same);
    EXPECT_EQ(RstScaleWidth2D::create(same, 2), same);
    EXPECT_EQ(RstScaleHeight2D::create(same, 2), same);
    same->release();

    RstHeader mapped = make_header(4, 2, 8, 1);
    // Samples of a colormapped image are indices, not intensities: a mean of entries 3 and 9 would
    // name entry 6, a colour unrelated to both. Such input is therefore refused even at 8 bits and
    // one sample.
    mapped.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 256));
    struct Case {
        std::function<RstRoot*(RstRoot*)> create;
        RstHeader header;
        int32_t status;
        const char* text;
    };
    // The target 3 differs from both the width 4 and the height 2 of these headers. An equal size
    // could be answered with the source itself, and the format check would go untested.
    const Case cases[] = {
        {[](RstRoot* s) { return RstScaleWidthLI::create(s, 0); }, make_header(4, 2, 8, 1), INVALID_PARAM,
         "RstScaleWidthLI::create()"},
        {[](RstRoot* s) { return RstScaleWidthLI::create(s, 3); }, make_header(4, 2, 1, 1), INVALID_DATA,
         "RstScaleWidthLI::create()"},
        {[](RstRoot* s) { return RstScaleWidthLI8::create(s, 3); }, mapped, INVALID_DATA,
         "RstScaleWidthLI8::create()"},
        {[](RstRoot* s) { return RstScaleWidth2D::create(s, 3); }, make_header(4, 2, 8, 2), INVALID_DATA,
         "RstScaleWidth2D::create()"},
        {[](RstRoot* s) { return RstScaleHeightLI::create(s, 3); }, make_header(4, 2, 16, 1), INVALID_DATA,
         "RstScaleHeightLI::create()"},
        {[](RstRoot* s) { return RstScaleHeight2D::create(s, 3); }, mapped, INVALID_DATA,
         "RstScaleHeight2D::create()"},
        {[](RstRoot* s) { return RstScaleHeight2D::create(s, 0); }, make_header(4, 2, 8, 1), INVALID_PARAM,
         "RstScaleHeight2D::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = refusal_of(c.create, new FakeLineSource(c.header, {{0, 0, 0, 0}}));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, c.text);
    }
}

TEST(RstScaleInterpolation, ShortSourceLineEndsTheImage) {
    auto* source = new FakeLineSource(make_header(4, 3, 8, 1), {{1, 2, 3, 4}, {1, 2}, {1, 2, 3, 4}}, 4);
    // The second line holds two of its four bytes. The width scaler gives the one whole line
    // before it and then stops, so the complete third line is not delivered either.
    EXPECT_EQ(drain(RstScaleWidthLI::create(source, 8)).size(), 1u);
    auto* tall = new FakeLineSource(make_header(4, 3, 8, 1), {{1, 2, 3, 4}, {1, 2}, {1, 2, 3, 4}}, 4);
    // A height scaler needs neighbouring lines for one output, so the test asks for an early end
    // without fixing the row at which it comes.
    EXPECT_LT(drain(RstScaleHeightLI::create(tall, 6)).size(), 6u);
}

} // namespace
