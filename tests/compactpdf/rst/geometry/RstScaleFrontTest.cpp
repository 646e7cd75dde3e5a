/*
 * Tests the entry point that turns a target size and a scale command into a chain of scaler nodes.
 * The chain is examined from its head, the node that handles the pixels last, back through
 * sources() to the input. The cases cover a size that needs no work, the order of the width and
 * height passes, one-bit input, mirroring, and block reductions by OR and AND. Refusals are
 * compared by status and text, and commands must clone to their own type.
 */
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstScale.h"
#include "compactpdf/rst/geometry/RstScaleAND.h"
#include "compactpdf/rst/geometry/RstScaleHeight0D.h"
#include "compactpdf/rst/geometry/RstScaleHeightLI.h"
#include "compactpdf/rst/geometry/RstScaleNN.h"
#include "compactpdf/rst/geometry/RstScaleOR.h"
#include "compactpdf/rst/geometry/RstScaleWidthLI.h"
#include "compactpdf/rst/geometry/RstScaleWidthNN.h"

#include "tests/compactpdf/rst/geometry/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using geomtest::drain;
using geomtest::Lines;
using geomtest::refusal_of;
using rsttest::FakeLineSource;
using rsttest::make_header;

TEST(RstScale, SameSizeUnder8BitInputAnswersTheReaderItself) {
    const RstScale::NearestNeighbor nn;
    const RstScale::Linear linear;
    const RstScale::TwoDimension quadratic;
    const RstScale::ScaleCommand* commands[] = {&nn, &linear, &quadratic};
    for (const int samples : {1, 3, 4}) {
        for (const RstScale::ScaleCommand* command : commands) {
            SCOPED_TRACE(samples);
            auto* source = new FakeLineSource(make_header(3, 2, 8, samples), {{0}});
            // With nothing to scale the pointer comes back as given, with no node around it, so
            // the one release below is enough.
            EXPECT_EQ(RstScale::create(source, 3, 2, command), source);
            source->release();
        }
    }
}

TEST(RstScale, LinearExpandsBilevelInputTo8BitsEvenAtTheSameSize) {
    const RstScale::Linear linear;
    // 0x50 is 0101 from the top bit down, so the four pixels become 0, 255, 0, 255. Handing the
    // source back unchanged would leave a one-bit image.
    auto* source = new FakeLineSource(make_header(4, 1, 1, 1), {{0x50}});
    RstRoot* node = RstScale::create(source, 4, 1, &linear);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(RstHeader(node).bits_per_sample, 8);
    EXPECT_EQ(drain(node), (Lines{{0, 255, 0, 255}}));
}

TEST(RstScale, HeightReductionsRunBeforeTheWidthPassAndEnlargementsAfter) {
    struct Case {
        int width;
        int height;
        bool heightFirst;
        const char* why;
    };
    // The input is 4 x 4. Reducing first leaves less for the second pass: for 8 x 2 the width
    // scaler handles two lines instead of four, and for 2 x 8 the height scaler handles lines of
    // two pixels instead of four.
    const Case cases[] = {
        {8, 2, true, "height reduced, width enlarged: height scaler on the input"},
        {2, 8, false, "height enlarged, width reduced: width scaler on the input"},
        {2, 4, false, "equal height: width scaler first (and the height passes through)"},
    };
    const RstScale::Linear linear;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto* source = new FakeLineSource(
            make_header(4, 4, 8, 1),
            geomtest::make_lines(4, 4, [](int x, int y) { return static_cast<uint8_t>(x * 10 + y); }));
        RstRoot* head = RstScale::create(source, c.width, c.height, &linear);
        ASSERT_NE(head, nullptr);
        const RstHeader h(head);
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, c.height);
        if (c.heightFirst) {
            EXPECT_NE(dynamic_cast<RstScaleWidthLI*>(head), nullptr);
            ASSERT_EQ(head->sources().size(), 1u);
            EXPECT_NE(dynamic_cast<RstScaleHeightLI*>(head->sources()[0]), nullptr);
        } else if (c.height != 4) {
            EXPECT_NE(dynamic_cast<RstScaleHeightLI*>(head), nullptr);
            ASSERT_EQ(head->sources().size(), 1u);
            EXPECT_NE(dynamic_cast<RstScaleWidthLI*>(head->sources()[0]), nullptr);
        } else {
            // An unchanged height adds no node, so the width scaler is the head and stands
            // directly on the input.
            EXPECT_NE(dynamic_cast<RstScaleWidthLI*>(head), nullptr);
            EXPECT_EQ(head->sources()[0], source);
        }
        EXPECT_EQ(drain(head).size(), static_cast<size_t>(c.height));
    }
}

TEST(RstScale, NearestNeighbourWithNegativeWidthMirrorsAndScales) {
    const RstScale::NearestNeighbor nn;
    auto* source = new FakeLineSource(make_header(3, 2, 8, 1), {{1, 2, 3}, {4, 5, 6}});
    // The single output line takes the second source line, {4, 5, 6}; its pixels are doubled and
    // their order reversed.
    EXPECT_EQ(drain(RstScale::create(source, -6, 1, &nn)), (Lines{{6, 6, 5, 5, 4, 4}}));
}

TEST(RstScale, OrAndAndChainsKeepMarksOrGaps) {
    // 4 x 4 bilevel page with one mark at (1, 1) and otherwise set pixels in the lower right block.
    const Lines page = {{0x00}, {0x40}, {0x30}, {0x30}};
    // The rows are 0000, 0100, 0011, 0011, cut into 2 x 2 blocks. OR sets a pixel if any pixel of
    // its block is set, so the lone mark survives: 10 and 01, or 0x80 and 0x40. AND needs all four
    // set, so the mark is lost and the full lower right block stays.
    auto* orSource = new FakeLineSource(make_header(4, 4, 1, 1), page);
    EXPECT_EQ(drain(RstScaleOR::create(orSource, 2, 2)), (Lines{{0x80}, {0x40}}));
    auto* andSource = new FakeLineSource(make_header(4, 4, 1, 1), page);
    EXPECT_EQ(drain(RstScaleAND::create(andSource, 2, 2)), (Lines{{0x00}, {0x40}}));
}

TEST(RstScale, RefusalsNameTheFactoryThatRefused) {
    const RstScale::NearestNeighbor nn;
    const RstScale::Linear linear;
    RstHeader mapped1 = make_header(4, 2, 1, 1);
    mapped1.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 2));
    struct Case {
        std::function<RstRoot*(RstRoot*)> create;
        RstHeader header;
        int32_t status;
        const char* text;
    };
    // The text can name a deeper factory than the one called. A zero size is turned down by
    // RstScale itself, a coded image by the nearest-neighbour factory, and a colormapped one-bit
    // image by the conversion to 8 bits that linear scaling needs first.
    const Case cases[] = {
        {[&](RstRoot* s) { return RstScale::create(s, 0, 2, &nn); }, make_header(4, 2, 8, 1), INVALID_PARAM,
         "RstScale::create()"},
        {[&](RstRoot* s) { return RstScale::create(s, 2, 0, &linear); }, make_header(4, 2, 8, 1),
         INVALID_PARAM, "RstScale::create()"},
        {[&](RstRoot* s) { return RstScale::create(s, 2, 2, &nn); },
         make_header(4, 2, 8, 1, RstHeader::CODING_RLE_MULTI), INVALID_DATA, "RstScaleNN::create()"},
        {[&](RstRoot* s) { return RstScale::create(s, 2, 2, &linear); }, mapped1, INVALID_PARAM,
         "RstConvertBits1To8::create()"},
        {[&](RstRoot* s) { return RstScale::create(s, 2, 2, &linear); }, make_header(4, 2, 16, 1),
         INVALID_DATA, "RstConvertBits1To8::create()"},
        {[](RstRoot* s) { return RstScaleOR::create(s, 2, 2); },
         make_header(4, 2, 8, 1, RstHeader::CODING_JPEG), INVALID_DATA, "RstScaleOR::create()"},
        {[](RstRoot* s) { return RstScaleNN::create(s, 2, 0); }, make_header(4, 2, 8, 1), INVALID_PARAM,
         "RstScaleNN::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = refusal_of(c.create, new FakeLineSource(c.header, {{0}}));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, c.text);
    }
    // The recorder has to be in place before the call to catch the report for a null input.
    rsttest::ReportRecorder recorder;
    EXPECT_EQ(RstScale::create(nullptr, 2, 2, &nn), nullptr);
    ASSERT_EQ(recorder.all().size(), 1u);
    EXPECT_EQ(recorder.all()[0].text, "RstScale::create()");
}

TEST(RstScale, CommandsCloneToTheirOwnKind) {
    const RstScale::TwoDimension quadratic;
    // clone() answers a plain pointer that the caller owns; the cast shows that the copy kept its
    // derived type.
    std::unique_ptr<RstScale::ScaleCommand> copy(quadratic.clone());
    EXPECT_NE(dynamic_cast<RstScale::TwoDimension*>(copy.get()), nullptr);
    const RstScale::NearestNeighbor nn;
    std::unique_ptr<RstScale::ScaleCommand> nnCopy(nn.clone());
    EXPECT_NE(dynamic_cast<RstScale::NearestNeighbor*>(nnCopy.get()), nullptr);
}

} // namespace
