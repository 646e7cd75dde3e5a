/*
 * Checks scaling by projection, where an output pixel is the mean of the source area it covers,
 * weighted by the covered share. The PP fronts choose a node for the requested size: the
 * integer-factor one, a reducing PPR, an enlarging PPE, or the source itself when nothing changes.
 * The tests compare outputs with worked values, look at the node type chosen, and use a counting
 * source to see that height passes request a row once even if two output rows need it. Refusals
 * carry the name of the class that refused, which shows how far a front passed the request on.
 */
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstScale.h"
#include "compactpdf/rst/geometry/RstScaleHeightIAR.h"
#include "compactpdf/rst/geometry/RstScalePP.h"
#include "compactpdf/rst/geometry/RstScaleProjection.h"
#include "compactpdf/rst/geometry/RstScaleWidthIAR.h"

#include "tests/compactpdf/rst/geometry/GeometryTestSupport.h"

#include <gtest/gtest.h>

namespace {

using geomtest::CountingSource;
using geomtest::drain;
using geomtest::Lines;
using geomtest::refusal_of;
using rsttest::FakeLineSource;
using rsttest::make_header;

TEST(RstScaleProjection, WidthFootprintsWeighTheCoveredArea) {
    struct Case {
        std::vector<uint8_t> line;
        int to;
        std::vector<uint8_t> expected;
        const char* why;
    };
    // Footprints are measured in 1/4096 pixel and rounded down: 10 x 4096 / 3 gives 13653. Three
    // of them cover 40959 of 40960 units, so the last unit of pixel 9 is lost at the right edge
    // and 255 x 4095 / 13653 = 76.48 gives 76. Mirrored, pixel 9 counts whole, and 255 x 4096 /
    // 13653 = 76.502 gives 77.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 255},
         3,
         {0, 0, 76},
         "10 to 3: pixel 9 gives 4095/4096 of its area to pixel 2"},
        {{0, 0, 0, 0, 0, 0, 255, 0, 0, 0},
         3,
         {0, 51, 26},
         "pixel 6 is split 2730 : 1366 between pixels 1 and 2"},
        {{0, 100}, 5, {0, 0, 50, 100, 100}, "2 to 5: only the middle footprint straddles the two pixels"},
        {{1, 2, 3, 4}, -4, {4, 3, 2, 1}, "same size mirrored"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 255},
         -3,
         {77, 0, 0},
         "mirrored: the footprints start at the right edge, pixel 9 whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto* source = new FakeLineSource(make_header(static_cast<int>(c.line.size()), 1, 8, 1), {c.line});
        EXPECT_EQ(drain(RstScaleWidthPP::create(source, c.to)), (Lines{c.expected}));
    }
}

TEST(RstScaleProjection, FrontsPickTheIntegerPathOnlyForWholeUnmirroredFactors) {
    // 300 to 100 and 12 to 4 are whole factors of 3, but the mirrored width has to take the
    // projection node. The nodes are created and not read, so one short line is enough data for
    // the sources.
    auto* whole = new FakeLineSource(make_header(300, 4, 8, 1), {{0}});
    RstRoot* iar = RstScaleWidthPP::create(whole, 100);
    EXPECT_NE(dynamic_cast<RstScaleWidthIAR*>(iar), nullptr);
    iar->release();
    auto* mirrored = new FakeLineSource(make_header(300, 4, 8, 1), {{0}});
    RstRoot* ppr = RstScaleWidthPP::create(mirrored, -100);
    EXPECT_NE(dynamic_cast<RstScaleWidthPPR*>(ppr), nullptr);
    ppr->release();
    auto* tall = new FakeLineSource(make_header(3, 12, 8, 1), {{0}});
    RstRoot* rows = RstScaleHeightPP::create(tall, 4);
    EXPECT_NE(dynamic_cast<RstScaleHeightIAR*>(rows), nullptr);
    rows->release();
    auto* same = new FakeLineSource(make_header(3, 12, 8, 1), {{0}});
    EXPECT_EQ(RstScaleHeightPP::create(same, 12), same);
    EXPECT_EQ(RstScaleWidthPPE8::create(same, 3), same);
    same->release();
}

TEST(RstScaleProjection, ConstantImagesStayConstantOnEveryPath) {
    struct Size {
        int w;
        int h;
    };
    for (const int samples : {1, 3, 4}) {
        // From 10 x 8 these sizes cover reduction, mirrored enlargement, plain enlargement, whole
        // factors of 2, and a narrower but taller image. The weights of a footprint must add up to
        // its divisor, or 201 would drift.
        for (const Size to : {Size{7, 3}, Size{-13, 11}, Size{25, 17}, Size{5, 4}, Size{3, 9}}) {
            SCOPED_TRACE(samples);
            SCOPED_TRACE(to.w);
            auto* source = new FakeLineSource(
                make_header(10, 8, 8, samples),
                geomtest::make_lines(10 * samples, 8, [](int, int) { return uint8_t(201); }));
            const Lines out = drain(RstScalePP::create(source, to.w, to.h));
            ASSERT_EQ(out.size(), static_cast<size_t>(to.h));
            for (const auto& line : out) {
                ASSERT_EQ(line.size(), static_cast<size_t>(std::abs(to.w) * samples));
                for (const uint8_t v : line) {
                    ASSERT_EQ(v, 201);
                }
            }
        }
    }
}

TEST(RstScaleProjection, HeightPassesReadEachRowOnce) {
    auto* reduce =
        new CountingSource(make_header(1, 10, 8, 1),
                           geomtest::make_lines(1, 10, [](int, int y) { return uint8_t(y == 9 ? 255 : 0); }));
    RstRoot* ppr = RstScaleHeightPP::create(reduce, 3);
    // Same arithmetic as the 10 to 3 width case. The footprints end inside rows 3 and 6, so these
    // rows count in two output rows and must be shared without a second read.
    EXPECT_EQ(rsttest::read_all(dynamic_cast<RstRead*>(ppr)), (Lines{{0}, {0}, {76}}));
    EXPECT_EQ(reduce->reads, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ppr->release();

    auto* enlarge = new CountingSource(make_header(1, 2, 8, 1), {{0}, {100}});
    RstRoot* ppe = RstScaleHeightPP::create(enlarge, 5);
    EXPECT_EQ(rsttest::read_all(dynamic_cast<RstRead*>(ppe)), (Lines{{0}, {0}, {50}, {100}, {100}}));
    EXPECT_EQ(enlarge->reads, (std::vector<int>{0, 1}));
    ppe->release();
}

TEST(RstScaleProjection, RefusalsAndTheCommand) {
    RstHeader mapped = make_header(4, 4, 8, 1);
    mapped.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 256));
    struct Case {
        std::function<RstRoot*(RstRoot*)> create;
        RstHeader header;
        int32_t status;
        const char* text;
    };
    // The text tells who refused: a width of 0 stops in the front, while 16 bits, a colormap or an
    // oversized width is refused by the PPR or PPE class behind it. Mapped samples are colour
    // indexes, whose mean is no meaningful colour. From 4 pixels, 16384 would still give a
    // footprint of 1 unit.
    const Case cases[] = {
        {[](RstRoot* s) { return RstScaleWidthPP::create(s, 0); }, make_header(4, 4, 8, 1), INVALID_PARAM,
         "RstScaleWidthPP::create()"},
        {[](RstRoot* s) { return RstScaleWidthPPR::create(s, 8); }, make_header(4, 4, 8, 1), INVALID_PARAM,
         "RstScaleWidthPPR::create()"},
        {[](RstRoot* s) { return RstScaleWidthPP::create(s, 3); }, make_header(4, 4, 16, 1), INVALID_DATA,
         "RstScaleWidthPPR::create()"},
        {[](RstRoot* s) { return RstScaleHeightPP::create(s, 3); }, mapped, INVALID_DATA,
         "RstScaleHeightPPR::create()"},
        {[](RstRoot* s) { return RstScaleHeightPPE::create(s, 2); }, make_header(4, 4, 8, 1), INVALID_PARAM,
         "RstScaleHeightPPE::create()"},
        // 16385 pixels from 4 would be footprints of 4 x 4096 / 16385, 0 in 1/4096 pixels.
        {[](RstRoot* s) { return RstScaleWidthPP::create(s, 16385); }, make_header(4, 4, 8, 1), INVALID_PARAM,
         "RstScaleWidthPPE::create()"},
        {[](RstRoot* s) { return RstScaleWidthPPE::create(s, -16385); }, make_header(4, 4, 8, 3),
         INVALID_PARAM, "RstScaleWidthPPE::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = refusal_of(c.create, new FakeLineSource(c.header, {{0, 0, 0, 0}}));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, c.text);
    }
    const RstScale::Projection projection;
    // 1-bit input comes out as 8-bit samples: the four set pixels on the left average to 255, the
    // four clear ones to 0.
    auto* bits = new FakeLineSource(make_header(8, 2, 1, 1), {{0xF0}, {0xF0}});
    EXPECT_EQ(drain(RstScale::create(bits, 2, 1, &projection)), (Lines{{255, 0}}));
}

} // namespace
