/*
 * Checks nearest-neighbour scaling of line-based images, in width through RstScaleWidthNN and in
 * height through RstScaleHeight0D. A test puts a scaling node on top of a source with known lines,
 * pulls the output and compares it with hand-picked source pixels or lines. For heights, a
 * counting source also records which lines were requested. Nodes read through read_all are
 * released by the test, after the source's records have been compared, while no release follows
 * drain. Bad requests go through refusal_of, which yields the status and the name of the create()
 * that refused.
 */
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstScaleHeight0D.h"
#include "compactpdf/rst/geometry/RstScaleWidthNN.h"

#include "tests/compactpdf/rst/geometry/GeometryTestSupport.h"
#include "tests/compactpdf/rst/ops/RunLineTestUtil.h"

#include <gtest/gtest.h>

namespace {

using geomtest::CountingSource;
using geomtest::drain;
using geomtest::Lines;
using geomtest::refusal_of;
using rsttest::FakeLineSource;
using rsttest::make_header;

TEST(RstScaleWidthNN, PicksTheSourcePixelUnderEachSpanCentreForEveryLayout) {
    struct Case {
        int from;
        int to;
        std::vector<int> picks;
        const char* why;
    };
    // Output pixel i takes the source pixel under its centre, (2i + 1) x from / (2 x to) rounded
    // down. For 7 to 3 that is 7/6, 21/6 and 35/6, so pixels 1, 3 and 5. A negative width gives
    // the same picks in reverse order, and the header reports its magnitude.
    const Case cases[] = {
        {3, 7, {0, 0, 1, 1, 1, 2, 2}, "enlargement repeats pixels"},
        {4, -4, {3, 2, 1, 0}, "negative width is a pure mirror"},
        {7, 3, {1, 3, 5}, "reduction takes span centres"},
        {7, -3, {5, 3, 1}, "mirrored reduction runs from the right edge"},
    };
    for (const int samples : {1, 3, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.why);
            SCOPED_TRACE(samples);
            // Sample value = 10 x pixel + channel, so the output names the pixel it came from.
            std::vector<uint8_t> line;
            for (int x = 0; x < c.from; ++x) {
                for (int s = 0; s < samples; ++s) {
                    line.push_back(static_cast<uint8_t>(10 * x + s));
                }
            }
            auto* source = new FakeLineSource(make_header(c.from, 1, 8, samples), {line});
            RstRoot* node = RstScaleWidthNN::create(source, c.to);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(RstHeader(node).width, static_cast<int>(c.picks.size()));
            std::vector<uint8_t> expected;
            for (const int p : c.picks) {
                for (int s = 0; s < samples; ++s) {
                    expected.push_back(static_cast<uint8_t>(10 * p + s));
                }
            }
            const Lines out = drain(node);
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0], expected);
        }
    }
}

TEST(RstScaleWidthNN, OneBitLinesArePackedWithZerosBeyondTheWidth) {
    // 5 pixels 1 0 1 1 0 to 10: each pixel twice; the second byte holds 2 pixels and 6 zero bits.
    auto* source = new FakeLineSource(make_header(5, 1, 1, 1), {{0xB7}}); // bits beyond the width set
    // 0xB7 is 10110 followed by three set bits. Pixel 4 is 0, so a scaler that picked up the
    // unused source bits would show 1s in the second output byte.
    const Lines out = drain(RstScaleWidthNN::create(source, 10));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], std::vector<uint8_t>({0xCF, 0x00}));

    // Five pixels do not fill the byte, so mirroring is more than reversing its bits: pixel 0 must
    // land at pixel 4, which is 0x08, whereas a reversal of eight bits gives 0x01.
    auto* mirrored = new FakeLineSource(make_header(5, 1, 1, 1), {rsttest::pack_bits({1, 0, 0, 0, 0})});
    const Lines flipped = drain(RstScaleWidthNN::create(mirrored, -5));
    ASSERT_EQ(flipped.size(), 1u);
    EXPECT_EQ(flipped[0], std::vector<uint8_t>({0x08}));
}

TEST(RstScaleWidthNN, EqualWidthAnswersTheSourceAndOtherLayoutsAreRefused) {
    auto* source = new FakeLineSource(make_header(4, 1, 8, 1), {{1, 2, 3, 4}});
    EXPECT_EQ(RstScaleWidthNN::create(source, 4), source);
    source->release();

    struct Case {
        RstHeader header;
        int width;
        int32_t status;
        const char* why;
    };
    // A wrong layout gives INVALID_DATA, a wrong width INVALID_PARAM. The last row has a supported
    // layout, so width 0 alone causes its refusal.
    const Case cases[] = {
        {make_header(4, 1, 16, 1), 2, INVALID_DATA, "16-bit samples have no nearest-neighbour width scaler"},
        {make_header(4, 1, 8, 2), 2, INVALID_DATA, "two samples per pixel"},
        {make_header(4, 1, 1, 1, RstHeader::CODING_RLE_BILEVEL), 2, INVALID_DATA, "run-length lines"},
        {make_header(4, 1, 8, 1), 0, INVALID_PARAM, "width 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto r = refusal_of([&](RstRoot* s) { return RstScaleWidthNN::create(s, c.width); },
                                  new FakeLineSource(c.header, {{0, 0, 0, 0, 0, 0, 0, 0}}));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, "RstScaleWidthNN::create()");
    }
    // The variant for a single layout checks its input itself: one 8-bit sample suits
    // RstScaleWidthNN but is refused here.
    const auto layout = refusal_of([](RstRoot* s) { return RstScaleWidthNN24::create(s, 2); },
                                   new FakeLineSource(make_header(4, 1, 8, 1), {{0, 0, 0, 0}}));
    EXPECT_EQ(layout.status, INVALID_DATA);
    EXPECT_EQ(layout.text, "RstScaleWidthNN24::create()");
}

TEST(RstScaleHeight0D, ReductionSkipsTheLinesItDoesNotDeliver) {
    auto* source = new CountingSource(make_header(1, 5, 8, 1), {{0}, {1}, {2}, {3}, {4}});
    RstRoot* node = RstScaleHeight0D::create(source, 2, 0);
    ASSERT_NE(node, nullptr);
    EXPECT_NE(dynamic_cast<RstScaleHeight0DR*>(node), nullptr);
    EXPECT_EQ(RstHeader(node).height, 2);
    const Lines out = rsttest::read_all(dynamic_cast<RstRead*>(node));
    EXPECT_EQ(out, (Lines{{1}, {3}}));
    EXPECT_EQ(source->reads, (std::vector<int>{1, 3})) << "lines 0 and 2 skipped, line 4 never requested";
    EXPECT_EQ(source->position(), 4u);
    node->release();
}

TEST(RstScaleHeight0D, EnlargementReadsEachLineOnceAndRepeatsItFromTheSavedCopy) {
    auto* source = new CountingSource(make_header(2, 2, 8, 1), {{7, 8}, {9, 10}});
    RstRoot* node = RstScaleHeight0D::create(source, 5, 0);
    ASSERT_NE(node, nullptr);
    EXPECT_NE(dynamic_cast<RstScaleHeight0DE*>(node), nullptr);
    auto* reader = dynamic_cast<RstRead*>(node);
    const Lines out = rsttest::read_all(reader);
    EXPECT_EQ(out, (Lines{{7, 8}, {7, 8}, {7, 8}, {9, 10}, {9, 10}}));
    EXPECT_EQ(source->reads, (std::vector<int>{0, 1}));
    // Reset starts over; skip passes over output lines without reading.
    reader->reset();
    EXPECT_EQ(reader->skip(3), 3);
    std::vector<uint8_t> line(2);
    EXPECT_EQ(reader->read(line.data()), 2);
    EXPECT_EQ(line, (std::vector<uint8_t>{9, 10}));
    EXPECT_EQ(reader->skip(5), 1) << "only one output line was left";
    EXPECT_EQ(reader->read(line.data()), 0);
    node->release();
}

TEST(RstScaleHeight0D, RunLengthLinesKeepTheirOwnLength) {
    const RstHeader h = make_header(16, 2, 1, 1, RstHeader::CODING_RLE_BILEVEL);
    // Sixteen packed 1-bit pixels would take 2 bytes, but these coded lines hold 3 and 5. The
    // length has to come from the source's delivery and stay with the saved copy, or repeats would
    // have the wrong size.
    auto* source = new FakeLineSource(h, {{1, 2, 3}, {4, 5, 6, 7, 8}}, 1024);
    const Lines out = drain(RstScaleHeight0D::create(source, 4, 0));
    EXPECT_EQ(out, (Lines{{1, 2, 3}, {1, 2, 3}, {4, 5, 6, 7, 8}, {4, 5, 6, 7, 8}}));
}

TEST(RstScaleHeight0D, EqualHeightPassesThroughAndBadRequestsAreRefused) {
    auto* source = new FakeLineSource(make_header(1, 3, 8, 1), {{0}, {1}, {2}});
    EXPECT_EQ(RstScaleHeight0D::create(source, 3, 0), source);
    source->release();

    struct Case {
        std::function<RstRoot*(RstRoot*)> create;
        int32_t status;
        const char* text;
    };
    // The source has 3 lines, so 2 is a reduction, which the enlarging RstScaleHeight0DE refuses,
    // and 4 an enlargement, which the reducing RstScaleHeight0DR refuses. Height 0 is refused by
    // the general create() itself.
    const Case cases[] = {
        {[](RstRoot* s) { return RstScaleHeight0D::create(s, 0, 0); }, INVALID_PARAM,
         "RstScaleHeight0D::create()"},
        {[](RstRoot* s) { return RstScaleHeight0DE::create(s, 2, 0); }, INVALID_PARAM,
         "RstScaleHeight0DE::create()"},
        {[](RstRoot* s) { return RstScaleHeight0DR::create(s, 4, 0); }, INVALID_PARAM,
         "RstScaleHeight0DR::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = refusal_of(c.create, new FakeLineSource(make_header(1, 3, 8, 1), {{0}}));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, c.text);
    }
    const auto coded = refusal_of([](RstRoot* s) { return RstScaleHeight0D::create(s, 2, 0); },
                                  new FakeLineSource(make_header(1, 3, 8, 1, RstHeader::CODING_JPEG), {{0}}));
    EXPECT_EQ(coded.status, INVALID_DATA);
}

} // namespace
