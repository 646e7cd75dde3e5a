/*
 * Tests reductions that keep the darkest or the lightest pixel of each block instead of a mean.
 * One-bit pages go through the general factory with a command, where the colour type decides which
 * bit value counts as dark. Deeper images call the lightness factory directly, with a flag for the
 * extreme wanted. Enlargements and unsupported depths close the set.
 */
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstScale.h"
#include "compactpdf/rst/geometry/RstScaleLightness.h"

#include "tests/compactpdf/rst/geometry/GeometryTestSupport.h"

#include <gtest/gtest.h>

namespace {

using geomtest::drain;
using geomtest::Lines;
using geomtest::refusal_of;
using rsttest::FakeLineSource;
using rsttest::make_header;

RstHeader typed(int w, int h, int bits, int samples, const RstColorType* type) {
    RstHeader header = make_header(w, h, bits, samples);
    // The header keeps the bare pointer, so the type must outlive it.
    header.color_type = type;
    return header;
}

TEST(RstScaleLightness, BilevelPagesKeepTheirInkWhateverThePolarity) {
    const RstScale::MinLightness darkest;
    // Grey (0 black): a block with any 0 bit is black (AND).
    auto* grey = new FakeLineSource(typed(4, 2, 1, 1, RstColorType::gray()), {{0xE0}, {0xF0}});
    // The rows are 1110 and 1111. The left block is all ones and the right one holds a 0, which
    // gives 10, or 0x80.
    EXPECT_EQ(drain(RstScale::create(grey, 2, 1, &darkest)), (Lines{{0x80}}));
    // Reversed grey (1 black): the same page inverted keeps the same block black (OR).
    auto* reversed = new FakeLineSource(typed(4, 2, 1, 1, RstColorType::gray_reverse()), {{0x10}, {0x00}});
    EXPECT_EQ(drain(RstScale::create(reversed, 2, 1, &darkest)), (Lines{{0x40}}));
    const RstScale::MaxLightness lightest;
    auto* light = new FakeLineSource(typed(4, 2, 1, 1, RstColorType::gray()), {{0xE0}, {0xF0}});
    // The same page with the lightest pixel wanted takes OR: each block has a 1 and the result is
    // 11, or 0xC0.
    EXPECT_EQ(drain(RstScale::create(light, 2, 1, &lightest)), (Lines{{0xC0}}));
}

TEST(RstScaleLightness, EachOutputPixelIsTheExtremePixelOfItsBlock) {
    // Width 10 to 4: spans [0, 3), [3, 5), [5, 8), [8, 10); two lines merged into one.
    const Lines page = {{50, 40, 60, 90, 91, 10, 200, 30, 70, 71}, {45, 41, 61, 92, 5, 11, 201, 31, 70, 70}};
    struct Case {
        int min;
        std::vector<uint8_t> expected;
        const char* why;
    };
    const Case cases[] = {
        {1, {40, 5, 10, 70}, "darkest per block, the second line's 5 beats 90; ties keep the first pixel"},
        {0, {61, 92, 201, 71}, "lightest per block"},
    };
    // A min of 1 asks for the darkest pixel and 0 for the lightest. In span [3, 5) the values are
    // 90, 91, 92 and 5, so the answers are 5 and 92.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto* source = new FakeLineSource(typed(10, 2, 8, 1, RstColorType::gray()), page);
        RstRoot* node = RstScaleLightness::create(source, 4, 1, c.min);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(drain(node), (Lines{c.expected}));
    }
}

TEST(RstScaleLightness, ColourPixelsAreChosenByGreyAndCopiedWhole) {
    // White, red, white, white: the darkest pixel of the whole line is red, copied with all its samples.
    auto* source = new FakeLineSource(typed(4, 1, 8, 3, RstColorType::rgb()),
                                      {{255, 255, 255, 255, 0, 0, 250, 250, 250, 255, 255, 255}});
    // A minimum taken per channel would give 250, 0, 0, a colour that is not in the line; the 250
    // pixel is there to tell the two apart.
    EXPECT_EQ(drain(RstScaleLightness::create(source, 1, 1, 1)), (Lines{{255, 0, 0}}));
    // Mirrored reduction: the image is mirrored before the blocks are taken.
    auto* mirrored = new FakeLineSource(typed(4, 1, 8, 1, RstColorType::gray()), {{9, 1, 7, 3}});
    // Mirrored, the line reads 3, 7, 1, 9, and its pairs have the minima 3 and 1.
    EXPECT_EQ(drain(RstScaleLightness::create(mirrored, -2, 1, 1)), (Lines{{3, 1}}));
}

TEST(RstScaleLightness, EnlargementIsPlainNearestNeighbourAndOtherDepthsAreRefused) {
    auto* source = new FakeLineSource(typed(2, 1, 8, 1, RstColorType::gray()), {{10, 20}});
    RstRoot* node = RstScaleLightness::create(source, 4, 2, 1);
    ASSERT_NE(node, nullptr);
    // An enlargement has no blocks to choose from, so the block reducer must not be the head of
    // the chain.
    EXPECT_EQ(dynamic_cast<RstScaleLightness8xNR<std::less<unsigned char>>*>(node), nullptr);
    EXPECT_EQ(drain(node), (Lines{{10, 10, 20, 20}, {10, 10, 20, 20}}));

    const auto r = refusal_of([](RstRoot* s) { return RstScaleLightness::create(s, 2, 2, 1); },
                              new FakeLineSource(typed(4, 4, 16, 1, RstColorType::gray()), {{0}}));
    EXPECT_EQ(r.status, INVALID_DATA);
    EXPECT_EQ(r.text, "RstScaleLightness::create()");
}

} // namespace
