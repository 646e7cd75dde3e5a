/*
 * Checks cubic scaling at three levels: the four tap weights on their own, the one-way width and
 * height scalers over tiny images, and the general factory driven by scale commands. Small fake
 * sources feed a scaler, and the result is read back and compared with values worked out by hand.
 * The height test uses a source that logs its reads, so the order in which lines are fetched is
 * tested along with the pixels. Unfit input must be refused with a status and the name of the
 * factory that refused.
 */
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstScale.h"
#include "compactpdf/rst/geometry/RstScaleBS.h"
#include "compactpdf/rst/geometry/RstScaleCC.h"
#include "compactpdf/rst/geometry/RstScaleCubic.h"

#include "tests/compactpdf/rst/geometry/GeometryTestSupport.h"

#include <gtest/gtest.h>

namespace {

using geomtest::CountingSource;
using geomtest::drain;
using geomtest::Lines;
using geomtest::refusal_of;
using rsttest::FakeLineSource;
using rsttest::make_header;

TEST(RstScaleCubic, WeightsOnAndBetweenPixels) {
    struct Case {
        RstCubicKind kind;
        int32_t f;
        std::vector<int32_t> expected;
        const char* why;
    };
    // Weights are in units of 1/4096. Halfway, the convolution set adds up to 2 * 2560 - 2 * 512 =
    // 4096. The B-spline sets are cut to whole numbers (4096 / 6 = 682.67 becomes 682), so both
    // add up to 4094.
    const Case cases[] = {
        {RstCubicKind::Convolution, 0, {0, 4096, 0, 0}, "on a pixel cubic convolution reproduces it"},
        {RstCubicKind::Convolution, 2048, {-512, 2560, 2560, -512}, "halfway: negative outer lobes"},
        {RstCubicKind::BSpline, 0, {682, 2730, 682, 0}, "on a pixel the B-spline smooths"},
        {RstCubicKind::BSpline, 2048, {85, 1962, 1962, 85}, "halfway B-spline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int32_t w[4];
        rst_cubic_weights(c.kind, c.f, false, w);
        EXPECT_EQ(std::vector<int32_t>(w, w + 4), c.expected);
    }
}

Lines widen(RstRoot* (*create)(RstRoot*, int32_t), const std::vector<uint8_t>& line, int samples, int to) {
    // The pixel width follows from the line, so its byte count must be a multiple of samples: six
    // bytes with three samples make a width of 2. A negative target asks for a mirrored line.
    auto* source =
        new FakeLineSource(make_header(static_cast<int>(line.size()) / samples, 1, 8, samples), {line});
    return drain(create(source, to));
}

TEST(RstScaleCubic, WidthScalersReproduceMirrorAndClamp) {
    // Same size mirrored: every output sits on a pixel, so cubic convolution gives the reversed line.
    EXPECT_EQ(widen(RstScaleWidthCC::create, {10, 200, 30, 40, 90}, 1, -5), (Lines{{90, 40, 30, 200, 10}}));
    // Mirroring swaps whole pixels and keeps the sample order inside each one.
    EXPECT_EQ(widen(RstScaleWidthCC::create, {10, 20, 30, 1, 2, 3}, 3, -2), (Lines{{1, 2, 3, 10, 20, 30}}));

    // A step edge doubled: cubic convolution overshoots and is clamped (0 next to the step on the dark
    // side, 255 on the bright side); the B-spline stays inside without a clamp and is monotone.
    const Lines cc = widen(RstScaleWidthCC::create, {0, 0, 255, 255}, 1, 8);
    ASSERT_EQ(cc.size(), 1u);
    // At c = 0.75 the outermost tap alone lies past the step, at distance 1.25 with weight -0.14,
    // so the raw sum is about -36.
    EXPECT_EQ(cc[0][2], 0) << "the undershoot at c = 0.75 is clamped";
    EXPECT_EQ(cc[0][5], 255) << "the overshoot at c = 2.25 is clamped";
    const Lines bs = widen(RstScaleWidthBS::create, {0, 0, 255, 255}, 1, 8);
    ASSERT_EQ(bs.size(), 1u);
    for (size_t i = 1; i < bs[0].size(); ++i) {
        EXPECT_GE(bs[0][i], bs[0][i - 1]) << i;
    }
    EXPECT_GT(bs[0][2], 0) << "the B-spline blurs rather than overshoots";

    // A one-pixel line takes all four taps from its pixel.
    EXPECT_EQ(widen(RstScaleWidthCC::create, {77}, 1, 3), (Lines{{77, 77, 77}}));
    EXPECT_EQ(widen(RstScaleWidthBS::create, {77, 1, 2, 3}, 4, 2), (Lines{{77, 1, 2, 3, 77, 1, 2, 3}}));
}

TEST(RstScaleCubic, HeightReductionReadsEachLineOnceAndRepeatsTheLastBelow) {
    auto* source = new CountingSource(
        make_header(1, 10, 8, 1), geomtest::make_lines(1, 10, [](int, int y) { return uint8_t(y * 20); }));
    RstRoot* node = RstScaleHeightCC::create(source, 5);
    ASSERT_NE(node, nullptr);
    const Lines out = rsttest::read_all(dynamic_cast<RstRead*>(node));
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0][0], 8) << "c = 0.5: taps 0, 0, 20, 40 with the first line repeated above";
    EXPECT_EQ(out[2][0], 90) << "c = 4.5 on a ramp: 90.5 rounded down by the shift";
    EXPECT_EQ(out[4][0], 173) << "c = 8.5: taps 140, 160, 180 and 180 again";
    // The four-line window moves down two lines per output and keeps its overlap, so no line is
    // fetched twice. The source is not released separately, so its log is read while the node is
    // still held.
    EXPECT_EQ(source->reads, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    node->release();

    // A large reduction skips the lines between windows.
    auto* tall = new CountingSource(make_header(1, 40, 8, 1),
                                    geomtest::make_lines(1, 40, [](int, int y) { return uint8_t(y); }));
    RstRoot* reduced = RstScaleHeightBS::create(tall, 2);
    EXPECT_EQ(rsttest::read_all(dynamic_cast<RstRead*>(reduced)).size(), 2u);
    EXPECT_EQ(tall->reads, (std::vector<int>{0, 1, 8, 9, 10, 11, 28, 29, 30, 31}));
    reduced->release();
}

TEST(RstScaleCubic, CommandsAndRefusals) {
    const RstScale::CubicConvolution cc;
    const RstScale::BSpline bs;
    for (const RstScale::ScaleCommand* command :
         {static_cast<const RstScale::ScaleCommand*>(&cc), static_cast<const RstScale::ScaleCommand*>(&bs)}) {
        auto* source = new FakeLineSource(make_header(8, 6, 1, 1), geomtest::make_lines(1, 6, [](int, int y) {
                                              return uint8_t(y % 2 ? 0xF0 : 0x0F);
                                          }));
        RstRoot* node = RstScale::create(source, 5, 3, command);
        ASSERT_NE(node, nullptr);
        const RstHeader h(node);
        EXPECT_EQ(h.width, 5);
        EXPECT_EQ(h.height, 3);
        EXPECT_EQ(h.bits_per_sample, 8) << "bilevel pages are scaled as two-level grey";
        EXPECT_EQ(drain(node).size(), 3u);
    }
    struct Case {
        std::function<RstRoot*(RstRoot*)> create;
        RstHeader header;
        int32_t status;
        const char* text;
    };
    // The expected text names the factory that turned the input down: the combined one for a zero
    // width, the three-sample one for a one-sample image.
    const Case cases[] = {
        {[](RstRoot* s) { return RstScaleCC::create(s, 0, 2); }, make_header(4, 4, 8, 1), INVALID_PARAM,
         "RstScaleCC::create()"},
        {[](RstRoot* s) { return RstScaleWidthBS::create(s, 2); }, make_header(4, 4, 8, 2), INVALID_DATA,
         "RstScaleWidthBS::create()"},
        {[](RstRoot* s) { return RstScaleWidthCC24::create(s, 2); }, make_header(4, 4, 8, 1), INVALID_DATA,
         "RstScaleWidthCC24::create()"},
        {[](RstRoot* s) { return RstScaleHeightCC::create(s, 2); }, make_header(4, 4, 16, 1), INVALID_DATA,
         "RstScaleHeightCC::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = refusal_of(c.create, new FakeLineSource(c.header, {{0, 0, 0, 0}}));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, c.text);
    }
}

} // namespace
