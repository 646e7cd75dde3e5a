/*
 * Checks mirroring of raster pages left to right (RstMirrorX) and top to bottom (RstMirrorY). The
 * tests hand a FakeLineSource to a factory, then compare the delivered lines with hand-written
 * ones or take the status and text of a refusal through refusal_of. The vertical mirror holds the
 * whole page from creation on, so its tests also look at reset, skip and pages that end early.
 * Both directions are also tried on run-length lines, which runs() builds.
 */
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstMirrorX.h"
#include "compactpdf/rst/geometry/RstMirrorY.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include "tests/compactpdf/rst/geometry/GeometryTestSupport.h"
#include "tests/compactpdf/rst/ops/RunLineTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using geomtest::drain;
using geomtest::Lines;
using geomtest::refusal_of;
using rsttest::FakeLineSource;
using rsttest::make_header;

// Packs the runs as the bytes of a run-length line and closes it with the pair -1, -1. An empty
// list therefore still gives one pair: 8 bytes, against 16 for a single run.
std::vector<uint8_t> runs(const std::vector<RstRLERun>& list) {
    std::vector<RstRLERun> all = list;
    all.push_back(RstRLERun{-1, -1});
    std::vector<uint8_t> bytes(all.size() * sizeof(RstRLERun));
    std::memcpy(bytes.data(), all.data(), bytes.size());
    return bytes;
}

TEST(RstMirrorX, ReversesPixelsKeepingTheirSamples) {
    struct Case {
        RstHeader header;
        std::vector<uint8_t> line;
        std::vector<uint8_t> expected;
        const char* why;
    };
    const Case cases[] = {
        {make_header(5, 1, 8, 1), {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, "odd width: the middle pixel stays"},
        {make_header(2, 1, 8, 3),
         {1, 2, 3, 4, 5, 6},
         {4, 5, 6, 1, 2, 3},
         "channel order inside a pixel stays"},
        {make_header(2, 1, 8, 4), {1, 2, 3, 4, 5, 6, 7, 8}, {5, 6, 7, 8, 1, 2, 3, 4}, "four samples"},
        {make_header(3, 1, 8, 2),
         {1, 2, 3, 4, 5, 6},
         {5, 6, 3, 4, 1, 2},
         "two samples take the any-count form"},
        {make_header(10, 1, 1, 1), {0xA0, 0x3F}, {0x01, 0x40}, "pixels 0 and 2 land on 9 and 7, padding 0"},
        {make_header(16, 1, 1, 1),
         {0x80, 0x03},
         {0xC0, 0x01},
         "a multiple of 8: each byte is its mirror reversed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(drain(RstMirrorX::create(new FakeLineSource(c.header, {c.line}))), (Lines{c.expected}));
    }
    // The bytes alone do not show which class did the work, so the node's type is checked as well.
    // It is never drained and has to be released by hand.
    auto* two = new FakeLineSource(make_header(3, 1, 8, 2), {{0}});
    RstRoot* any = RstMirrorX::create(two);
    EXPECT_NE(dynamic_cast<RstMirrorXany*>(any), nullptr);
    any->release();
}

TEST(RstMirrorX, RunLengthLinesMirrorTheirRuns) {
    const RstHeader h = make_header(10, 2, 1, 1, RstHeader::CODING_RLE_BILEVEL);
    // Both ends of a run are inclusive, so on a 10-pixel line {a, b} becomes {9 - b, 9 - a}: {5,
    // 7} gives {2, 4} and {0, 1} gives {8, 9}. The runs also swap places, which keeps their starts
    // ascending.
    auto* source = new FakeLineSource(h, {runs({{0, 1}, {5, 7}}), runs({})}, 64);
    EXPECT_EQ(drain(RstMirrorX::create(source)), (Lines{runs({{2, 4}, {8, 9}}), runs({})}));
}

TEST(RstMirrorX, RefusesLayoutsWithoutAMirror) {
    struct Case {
        RstHeader header;
        int32_t status;
        const char* why;
    };
    const Case cases[] = {
        {make_header(4, 1, 16, 1), NOT_IMPLEMENTED, "16-bit samples"},
        {make_header(4, 1, 8, 1, RstHeader::CODING_JPEG), NOT_IMPLEMENTED, "coded 8-bit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto r =
            refusal_of([](RstRoot* s) { return RstMirrorX::create(s); }, new FakeLineSource(c.header, {{0}}));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, "RstMirrorX::create()");
    }
    // A form called directly checks the layout itself and answers INVALID_DATA under its own name,
    // where the front answers NOT_IMPLEMENTED for a layout it has no form for.
    const auto form = refusal_of([](RstRoot* s) { return RstMirrorX24::create(s); },
                                 new FakeLineSource(make_header(4, 1, 8, 1), {{0}}));
    EXPECT_EQ(form.status, INVALID_DATA);
    EXPECT_EQ(form.text, "RstMirrorX24::create()");
}

TEST(RstMirrorY, DeliversTheLinesFromTheLastAndAgainAfterReset) {
    // The three layouts differ but each has 2-byte lines (two grey pixels, sixteen bits, one
    // two-sample pixel), so the same source data and expected lines serve them all.
    for (const RstHeader& h : {make_header(2, 3, 8, 1), make_header(16, 3, 1, 1), make_header(1, 3, 8, 2)}) {
        SCOPED_TRACE(h.bits_per_sample);
        auto* source = new FakeLineSource(h, {{1, 2}, {3, 4}, {5, 6}});
        RstRoot* node = RstMirrorY::create(source);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->sources().empty()) << "the page is held; the source is let go";
        auto* reader = dynamic_cast<RstRead*>(node);
        const Lines expected = {{5, 6}, {3, 4}, {1, 2}};
        EXPECT_EQ(rsttest::read_all(reader), expected);
        reader->reset();
        // The skip counts in mirrored order: it passes {5, 6} and {3, 4}, which leaves the
        // source's first line.
        EXPECT_EQ(reader->skip(2), 2);
        EXPECT_EQ(rsttest::read_all(reader), (Lines{{1, 2}}));
        node->release();
    }
}

TEST(RstMirrorY, ShortPagesAndRunLengthLines) {
    // The header announces three lines and the source has two. The page is loaded during creation,
    // so the shortage fails create() instead of a later read.
    const auto r = refusal_of([](RstRoot* s) { return RstMirrorY::create(s); },
                              new FakeLineSource(make_header(2, 3, 8, 1), {{1, 2}, {3, 4}}, 2));
    EXPECT_EQ(r.status, INVALID_DATA);
    EXPECT_EQ(r.text, "RstMirrorY::initiate()");

    RstHeader signedSamples = make_header(2, 1, 8, 1);
    signedSamples.sample_format = RstHeader::SAMPLE_SIGNED;
    EXPECT_EQ(refusal_of([](RstRoot* s) { return RstMirrorY::create(s); },
                         new FakeLineSource(signedSamples, {{0, 0}}))
                  .status,
              INVALID_DATA);

    // Run lines keep their own lengths, last line first.
    const RstHeader h = make_header(10, 2, 1, 1, RstHeader::CODING_RLE_BILEVEL);
    auto* source = new FakeLineSource(h, {runs({{0, 3}}), runs({})}, 64);
    RstRoot* node = RstMirrorY::create(source);
    ASSERT_NE(dynamic_cast<RstMirrorYRLE*>(node), nullptr);
    auto* reader = dynamic_cast<RstRead*>(node);
    std::vector<uint8_t> line(64);
    // The source's last line has no runs and comes first: 8 bytes, the closing pair alone. The
    // next read gives one run and the pair, 16 bytes, and 0 then marks the end of the page.
    ASSERT_EQ(reader->read(line.data()), 8);
    ASSERT_EQ(reader->read(line.data()), 16);
    EXPECT_EQ(std::vector<uint8_t>(line.begin(), line.begin() + 16), runs({{0, 3}}));
    EXPECT_EQ(reader->read(line.data()), 0);
    node->release();

    // A run-length page that ends before its height is refused: no empty line stands in for a missing one.
    const auto shortRuns =
        refusal_of([](RstRoot* s) { return RstMirrorY::create(s); },
                   new FakeLineSource(make_header(10, 3, 1, 1, RstHeader::CODING_RLE_BILEVEL),
                                      {runs({{0, 3}}), runs({})}, 64));
    EXPECT_EQ(shortRuns.status, INVALID_DATA);
    EXPECT_EQ(shortRuns.text, "RstMirrorYRLE::initiate()");
}

} // namespace
