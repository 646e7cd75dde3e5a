/*
 * Runs the crop and join nodes on small in-memory images and compares the drained lines with
 * pixels worked out in the test itself. Byte-wide samples are compared as whole lines, bilevel
 * ones bit by bit, because there a crop or a join can start inside a byte. The refusal tests check
 * the status, and mostly the text, that a rejected create() reports. Ownership runs through all of
 * it: a call with nothing to do hands back its source, an accepted join is released through the
 * new node alone, and after a refused join the test still has to release the inputs.
 */
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstAlignX.h"
#include "compactpdf/rst/geometry/RstAlignY.h"
#include "compactpdf/rst/ops/RstClip.h"
#include "compactpdf/rst/ops/RstClipHeight.h"
#include "compactpdf/rst/ops/RstClipWidth.h"

#include "tests/compactpdf/rst/geometry/GeometryTestSupport.h"
#include "tests/compactpdf/rst/ops/RunLineTestUtil.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using geomtest::drain;
using geomtest::Lines;
using geomtest::refusal_of;
using rsttest::FakeLineSource;
using rsttest::make_header;

TEST(RstClip, CropsKeepTheRequestedRectangle) {
    // The header promises 100 rows but only one line is supplied, which is enough because nothing
    // is read. A crop that covers the whole image returns the source node itself, even when 1000
    // rows are asked for, so there is a single reference to release.
    auto* whole = new FakeLineSource(make_header(4, 100, 8, 1), {{0}});
    EXPECT_EQ(RstClipHeight::create(whole, 0, 1000), whole);
    EXPECT_EQ(RstClipWidth::create(whole, 0, 4), whole);
    whole->release();

    // Each row holds its own number, so the first value of the band tells where the crop began:
    // 100 - 10 leaves 90 rows, starting with 10.
    const Lines tall = geomtest::make_lines(1, 100, [](int, int y) { return uint8_t(y); });
    const Lines band =
        drain(RstClipHeight::create(new FakeLineSource(make_header(1, 100, 8, 1), tall), 10, 1000));
    ASSERT_EQ(band.size(), 90u) << "the count is cut at the image's end";
    EXPECT_EQ(band.front(), std::vector<uint8_t>{10});

    // An 8-bit rectangle and a 24-bit-per-sample one, both byte-wise.
    const Lines page = geomtest::make_lines(6, 4, [](int x, int y) { return uint8_t(10 * y + x); });
    // The tens digit of a sample is its row and the units digit its column, so the result shows
    // the argument order: left 2, top 1, width 3, height 2.
    EXPECT_EQ(drain(RstClip::create(new FakeLineSource(make_header(6, 4, 8, 1), page), 2, 1, 3, 2)),
              (Lines{{12, 13, 14}, {22, 23, 24}}));
    // A 24-bit sample takes three bytes, so the crop at column 1 starts at byte 3.
    EXPECT_EQ(
        drain(RstClipWidth::create(new FakeLineSource(make_header(2, 1, 24, 1), {{1, 2, 3, 4, 5, 6}}), 1, 1)),
        (Lines{{4, 5, 6}}));
}

TEST(RstClip, BilevelCropsShiftAndMaskBits) {
    std::mt19937 random(3);
    // Offsets 0 and 8 start on a byte boundary, while 3 and 13 need bits from two neighbouring
    // source bytes. Of the widths, only 16 fills its last byte. The furthest crop ends at 13 + 16
    // = 29, inside the 32 columns.
    for (const uint32_t x : {0u, 3u, 8u, 13u}) {
        for (const uint32_t width : {10u, 7u, 16u}) {
            SCOPED_TRACE(x);
            SCOPED_TRACE(width);
            const int W = 32;
            const Lines page = geomtest::make_lines(W / 8, 2, [&](int, int) { return uint8_t(random()); });
            const Lines out =
                drain(RstClipWidth::create(new FakeLineSource(make_header(W, 2, 1, 1), page), x, width));
            ASSERT_EQ(out.size(), 2u);
            for (size_t y = 0; y < 2; ++y) {
                ASSERT_EQ(out[y].size(), (width + 7) / 8);
                // Goes over the padding too: a width of 10 gives 2 bytes, so bits 10 to 15 are
                // checked and must be 0, although the source has random bits at those places.
                for (uint32_t i = 0; i < (width + 7) / 8 * 8; ++i) {
                    const int expected = i < width ? geomtest::bit(page[y], static_cast<int>(x + i)) : 0;
                    ASSERT_EQ(geomtest::bit(out[y], static_cast<int>(i)), expected) << i;
                }
            }
        }
    }
}

TEST(RstClip, Refusals) {
    struct Case {
        std::function<RstRoot*(RstRoot*)> create;
        RstHeader header;
        int32_t status;
        const char* text;
    };
    // A start equal to the image's size already lies one past the last row or column and is a bad
    // parameter. An image the node cannot crop is answered differently: JPEG-coded lines are
    // invalid data, and one-bit samples in threes are not implemented. Callers can tell the cases
    // apart by the status, so it is pinned along with the text.
    const Case cases[] = {
        {[](RstRoot* s) { return RstClipHeight::create(s, 100, 1); }, make_header(4, 100, 8, 1),
         INVALID_PARAM, "RstClipHeight::create()"},
        {[](RstRoot* s) { return RstClipWidth::create(s, 1, 2); }, make_header(4, 1, 1, 3), NOT_IMPLEMENTED,
         "RstClipWidth::create()"},
        {[](RstRoot* s) { return RstClipWidth::create(s, 4, 2); }, make_header(4, 1, 8, 1), INVALID_PARAM,
         "RstClipWidth::create()"},
        {[](RstRoot* s) { return RstClipWidthIS::create(s, 8, 2); }, make_header(16, 1, 1, 1), INVALID_DATA,
         "RstClipWidthIS::create()"},
        {[](RstRoot* s) { return RstClipHeight::create(s, 1, 1); },
         make_header(4, 3, 8, 1, RstHeader::CODING_JPEG), INVALID_DATA, "RstClipHeight::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // All cases share one dummy line that does not fit each header; the refusal is expected
        // from the header and the arguments, before pixels matter.
        const auto r = refusal_of(c.create, new FakeLineSource(c.header, {{0, 0, 0, 0}}));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, c.text);
    }
}

TEST(RstAlignX, BilevelImagesJoinAtTheBitWhereTheLastEnded) {
    // 13 and 20 pixels: the second image starts at bit 5 of byte 1; the pixels beyond each width are noise.
    std::mt19937 random(8);
    // The two images have 3 and 4 unused bits at the end of each line, filled with random values
    // like the rest. A join that copied whole bytes would carry them into the result.
    const Lines left = geomtest::make_lines(2, 2, [&](int, int) { return uint8_t(random()); });
    const Lines right = geomtest::make_lines(3, 2, [&](int, int) { return uint8_t(random()); });
    RstRoot* joined = RstAlignX::create({new FakeLineSource(make_header(13, 2, 1, 1), left),
                                         new FakeLineSource(make_header(20, 2, 1, 1), right)});
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(RstHeader(joined).width, 33);
    const Lines out = drain(joined);
    ASSERT_EQ(out.size(), 2u);
    for (size_t y = 0; y < 2; ++y) {
        ASSERT_EQ(out[y].size(), 5u);
        // 33 pixels need 5 bytes, so 40 bits are compared. Bits 13 to 15 must come from the start
        // of the right image and not from the left one's noise, and bits 33 to 39 must be 0.
        for (int x = 0; x < 40; ++x) {
            const int expected = x < 13   ? geomtest::bit(left[y], x)
                                 : x < 33 ? geomtest::bit(right[y], x - 13)
                                          : 0;
            ASSERT_EQ(geomtest::bit(out[y], x), expected) << x;
        }
    }
    // With whole-byte pixels the join is plain concatenation: six bytes of two RGB pixels, then
    // three of one.
    EXPECT_EQ(drain(RstAlignX::create({new FakeLineSource(make_header(2, 1, 8, 3), {{1, 2, 3, 4, 5, 6}}),
                                       new FakeLineSource(make_header(1, 1, 8, 3), {{7, 8, 9}})})),
              (Lines{{1, 2, 3, 4, 5, 6, 7, 8, 9}}));
}

TEST(RstAlign, MismatchesAreRefusedAndSingleImagesPassThrough) {
    // One image needs no joining, so both calls return it as it is and one release is enough.
    auto* only = new FakeLineSource(make_header(2, 2, 8, 1), {{0}});
    EXPECT_EQ(RstAlignX::create({only}), only);
    EXPECT_EQ(RstAlignY::create({only}), only);
    only->release();

    RstHeader mapped = make_header(2, 2, 8, 1);
    mapped.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 256));
    struct Case {
        bool stack;
        RstHeader first;
        RstHeader second;
        bool accepted;
        const char* why;
    };
    // The colour map rule depends on the order: a mapped image may follow an unmapped one, but not
    // the other way round. Swapping the inputs of a join can therefore turn success into a
    // refusal.
    const Case cases[] = {
        {false, make_header(2, 2, 8, 1), make_header(2, 3, 8, 1), false, "side by side needs equal heights"},
        {true, make_header(2, 2, 8, 1), make_header(3, 2, 8, 1), false, "stacking needs equal widths"},
        {false, make_header(2, 2, 8, 1), mapped, true, "a mapped image after one without a map"},
        {false, mapped, make_header(2, 2, 8, 1), false, "an unmapped image after a mapped one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto* a = new FakeLineSource(c.first, {{1, 2}, {3, 4}});
        auto* b = new FakeLineSource(c.second, {{5, 6}, {7, 8}, {9, 9}});
        // A fresh recorder for each case, so that the count of one report below belongs to this
        // case only.
        rsttest::ReportRecorder recorder;
        RstRoot* node = c.stack ? RstAlignY::create({a, b}) : RstAlignX::create({a, b});
        if (c.accepted) {
            ASSERT_NE(node, nullptr);
            // On success the node has taken over both sources, and releasing it is all that is
            // left to do; releasing a and b as well would drop them twice. In the refused branch
            // they still belong to the test.
            node->release();
        } else {
            EXPECT_EQ(node, nullptr);
            ASSERT_EQ(recorder.all().size(), 1u);
            EXPECT_EQ(recorder.all()[0].status, INVALID_DATA);
            a->release();
            b->release();
        }
    }
    rsttest::ReportRecorder recorder;
    // Null alone does not prove that a report was made: for 16-bit samples the recorder stays
    // empty, so a caller has to handle a silent null as well.
    auto* deep = new FakeLineSource(make_header(1, 1, 16, 1), {{0, 0}});
    auto* deep2 = new FakeLineSource(make_header(1, 1, 16, 1), {{0, 0}});
    EXPECT_EQ(RstAlignX::create({deep, deep2}), nullptr);
    EXPECT_TRUE(recorder.all().empty()) << "other depths give null without a report";
    deep->release();
    deep2->release();
}

TEST(RstAlignY, StacksImagesAndSkipsAcrossThem) {
    RstRoot* node =
        RstAlignY::create({new FakeLineSource(make_header(2, 2, 8, 1), {{1, 1}, {2, 2}}),
                           new FakeLineSource(make_header(2, 3, 8, 1), {{3, 3}, {4, 4}, {5, 5}})});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(RstHeader(node).height, 5);
    auto* reader = dynamic_cast<RstRead*>(node);
    EXPECT_EQ(rsttest::read_all(reader), (Lines{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}));
    // The first read went through to the end, so the reset has to lead back into the first image,
    // not just to the start of the second.
    reader->reset();
    // The skip crosses the seam: two lines come from the first image and one from the second,
    // which leaves {4, 4} and {5, 5}. The return value counts the lines skipped over both.
    EXPECT_EQ(reader->skip(3), 3);
    EXPECT_EQ(rsttest::read_all(reader), (Lines{{4, 4}, {5, 5}}));
    node->release();
}

} // namespace
