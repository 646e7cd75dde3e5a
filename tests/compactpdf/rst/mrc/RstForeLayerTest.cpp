/*
 * Checks the nodes that build the foreground layer of a page, which carries the colour of the
 * strokes under a mask. Two helper nodes are tried on single rows first: one marks the middle of
 * the gaps between runs, the other shrinks runs to their core. RstGenerateForeFromMask then takes
 * the page, a shrunken mask and the gap marks, finds a colour for each block with mask pixels, and
 * spreads these colours over the empty blocks. The last tests run RstMakeFore from page and mask
 * to finished layer, and check which inputs are refused.
 */
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/RstGenerateForeFromMask.h"
#include "compactpdf/rst/mrc/RstMakeFore.h"
#include "compactpdf/rst/mrc/RstMoveMid.h"
#include "compactpdf/rst/mrc/RstShrinkMask.h"

#include "tests/compactpdf/rst/mrc/MrcTestSupport.h"

using namespace opstest;
using namespace mrctest;

namespace {

TEST(RstMoveMidTest, MarksTheMiddleOfEachGap) {
    struct Case {
        const char* why;
        const char* in;
        const char* marks;
    };
    // A mark lies at the start of a run minus half the zeros before it, rounded down, with zeros
    // counted from pixel 1. In "..#...#" the first run starts at 2 after one counted zero, so 2 -
    // 1 / 2 = 2, the run's own first pixel. The second starts at 6 after three zeros, so 6 - 3 / 2
    // = 5.
    const Case cases[] = {
        {"three zeros counted from pixel 1: mark at 4 - 3 / 2", "....#", "...#."},
        {"a run at pixel 0 is not a run after a 0", "##...##", "....#.."},
        {"two runs: each marks the gap before it", "..#...#", "..#..#."},
        {"a run without a 0 before it marks nothing", "#######", "......."},
        {"a gap of one pixel", "#.#", "..#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Image got = drain(RstMoveMid::create(source_of(mask8({c.in}))));
        ASSERT_EQ(got.rows.size(), 1u);
        EXPECT_EQ(patterns(got)[0], c.marks);
    }
}

TEST(RstShrinkMaskTest, KeepsTheMiddleOfShortRunsAndCutsTwoFromLongOnes) {
    struct Case {
        const char* why;
        const char* in;
        const char* out;
    };
    // Runs of up to five pixels keep one, at start + length / 2 rounded down: a run of 4 starting
    // at 2 keeps 2 + 2 = 4. Longer runs lose two pixels at each end, so 6 leaves 2 and 9 leaves 5.
    // No run vanishes, so even a thin stroke still yields a colour.
    const Case cases[] = {
        {"run of 1 keeps itself", "...#....", "...#...."},
        {"run of 2 keeps its second pixel", "..##....", "...#...."},
        {"run of 3 keeps its middle", "..###...", "...#...."},
        {"run of 4 keeps its third pixel", "..####..", "....#..."},
        {"run of 5 keeps its middle", ".#####..", "...#...."},
        {"run of 6 keeps two", ".######.", "...##..."},
        {"run of 9 loses two at each end", "#########.", "..#####..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The false asks for shrinking along the rows only, which is what a single-row pattern can
        // show.
        const Image got = drain(RstShrinkMask::create(source_of(mask8({c.in})), false));
        ASSERT_EQ(got.rows.size(), 1u);
        EXPECT_EQ(patterns(got)[0], c.out);
    }
}

TEST(RstShrinkMaskTest, BothDirections) {
    const std::vector<std::string> isolated = {".....", ".....", "..#..", ".....", "....."};
    EXPECT_EQ(patterns(drain(RstShrinkMask::create(source_of(mask8(isolated)), true))), isolated);
    const std::vector<std::string> square = {".....", ".###.", ".###.", ".###.", "....."};
    // Each row of the square keeps its middle, column 2; the three pixels left in that column then
    // shrink to their own middle, row 2.
    const std::vector<std::string> centre = {".....", ".....", "..#..", ".....", "....."};
    EXPECT_EQ(patterns(drain(RstShrinkMask::create(source_of(mask8(square)), true))), centre);
    // Horizontal only: every row of the square keeps its middle.
    const std::vector<std::string> columns = {".....", "..#..", "..#..", "..#..", "....."};
    EXPECT_EQ(patterns(drain(RstShrinkMask::create(source_of(mask8(square)), false))), columns);
}

/// A Lab page of width w and height h whose pixel (x, y) is colour(x, y).
Image colour_page(int w, int h, const std::function<std::array<uint8_t, 3>(int, int)>& colour) {
    // The colour function is called once for every sample and one channel is picked from its
    // answer, so it must give the same result each time for the same x and y.
    return make_image(w, h, 3, [&](int x, int y, int c) { return colour(x, y)[static_cast<size_t>(c)]; });
}

/// The foreground node over page, an eroded mask and gap marks given as patterns (one per row).
Image fore(const Image& page, const RstColorType* type, const std::vector<std::string>& eroded,
           const std::vector<std::string>& marks, uint32_t block) {
    // The order of the inputs is fixed: page, eroded mask, gap marks. The same number serves as
    // both block sizes.
    return drain(RstGenerateForeFromMask::create(
        {source_of(page, type), source_of(mask8(eroded)), source_of(mask8(marks))}, block, block));
}

TEST(RstGenerateForeFromMaskTest, BlockColoursAndTheirSpread) {
    // 8 x 2 page, blocks of 2: columns 0-1 block 0 ... 6-7 block 3. Colour by column.
    const Image page = colour_page(8, 2, [](int x, int) {
        // L rises by 10 per column and the other two samples are constant, so a pixel's first
        // sample tells which column its colour came from.
        return std::array<uint8_t, 3>{static_cast<uint8_t>(10 * x), 100, 200};
    });
    struct Case {
        const char* why;
        std::vector<std::string> eroded;
        std::vector<std::string> marks;
        std::array<int, 8> columnFrom; // the page column whose colour each output column takes; -1 white
    };
    // A block with one mask pixel has that pixel's colour as its mean, which is why whole page
    // columns can be expected. With mask pixels in columns 0 and 6, blocks 0 and 3 have colours
    // and blocks 1 and 2 are empty. A mark in column 4 lies in block 2, so the right colour starts
    // at column 2 * 2 = 4; a mark in column 2 lies in block 1 and starts it at column 2.
    const Case cases[] = {
        {"no mask pixel: white",
         {"........", "........"},
         {"........", "........"},
         {-1, -1, -1, -1, -1, -1, -1, -1}},
        {"one block: leading blocks take its colour, the rest the last painted pixel",
         {"....#...", "........"},
         {"........", "........"},
         {4, 4, 4, 4, 4, 4, 4, 4}},
        {"two foreground blocks, no mark: the empty block between takes the left colour",
         {"#.......", "......#."},
         {"........", "........"},
         {0, 0, 0, 0, 0, 0, 6, 6}},
        {"a mark between them: the marked block takes the right colour",
         {"#.......", "......#."},
         {"....#...", "........"},
         {0, 0, 0, 0, 6, 6, 6, 6}},
        {"a mark right after the left block",
         {"#.......", "......#."},
         {"..#.....", "........"},
         {0, 0, 6, 6, 6, 6, 6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Image got = fore(page, itu(), c.eroded, c.marks, 2);
        ASSERT_EQ(got.rows.size(), 2u);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 8; ++x) {
                // The page's rows are identical, so row 0 serves as the reference for both output
                // rows. The fixed colour for -1 is white in the ITU Lab encoding.
                const int from = c.columnFrom[static_cast<size_t>(x)];
                const std::array<uint8_t, 3> want =
                    from < 0 ? std::array<uint8_t, 3>{255, 128, 96} : pixel(page, from, 0);
                EXPECT_EQ(pixel(got, x, y), want) << "x " << x << " y " << y;
            }
        }
    }
}

TEST(RstGenerateForeFromMaskTest, RoundedMeanWhiteOfYCbCrAndRowsBelowTheBlocks) {
    // A 2 x 2 block fully under the mask: its colour is the rounded mean of its four pixels.
    const Image page = colour_page(2, 3, [](int x, int y) {
        // L takes the values 0 to 3 over the first two rows, and a is 100 or 101 by row. Both
        // means end in .5 and so separate rounding from cutting off.
        return std::array<uint8_t, 3>{static_cast<uint8_t>(x + 2 * y), static_cast<uint8_t>(100 + y), 7};
    });
    const Image got = fore(page, itu(), {"##", "##", ".."}, {"..", "..", ".."}, 2);
    ASSERT_EQ(got.rows.size(), 3u);
    // L: (0 + 1 + 2 + 3) / 4 = 1.5 rounds to 2; a: (100 * 2 + 101 * 2) / 4 = 100.5 rounds to 101.
    EXPECT_EQ(pixel(got, 0, 0), (std::array<uint8_t, 3>{2, 101, 7}));
    EXPECT_EQ(pixel(got, 1, 1), (std::array<uint8_t, 3>{2, 101, 7}));
    // Row 2 lies below the last whole block row: it repeats the page's row there.
    EXPECT_EQ(pixel(got, 0, 2), pixel(page, 0, 2));
    EXPECT_EQ(pixel(got, 1, 2), pixel(page, 1, 2));

    // The same samples are now declared YCbCr and the mask is empty, so the result depends on the
    // colour type alone. White then has 128 as its third sample, where ITU Lab has 96.
    const Image white = fore(page, RstColorType::ycbcr(), {"..", "..", ".."}, {"..", "..", ".."}, 2);
    EXPECT_EQ(pixel(white, 1, 0), (std::array<uint8_t, 3>{255, 128, 128}));
}

TEST(RstMakeForeTest, StrokesTakeTheirColour) {
    // A red stroke (3 pixels wide) on white; the layer shows its colour under the mask.
    const std::array<uint8_t, 3> red{120, 200, 150};
    // The stroke covers columns 10 to 12 and so crosses the boundary between the blocks of 4 at
    // columns 8 to 11 and 12 to 15. Both blocks have to come out red without any white mixed in.
    const Image page = colour_page(32, 16, [&](int x, int) {
        return x >= 10 && x < 13 ? red : std::array<uint8_t, 3>{255, 128, 96};
    });
    const Image mask = make_bits(32, 16, [](int x, int) { return x >= 10 && x < 13 ? 1 : 0; });
    auto* layer = dynamic_cast<RstRead*>(RstMakeFore::create(source_of(page, itu()), source_of(mask), 4));
    ASSERT_NE(layer, nullptr);
    const std::vector<std::vector<uint8_t>> first = rsttest::read_all(layer);
    // The layer must give the same rows again after reset, and a second reset is needed before the
    // final reading.
    layer->reset();
    EXPECT_EQ(rsttest::read_all(layer), first) << "a reset layer starts again";
    layer->reset();
    const Image got = drain(layer);
    ASSERT_EQ(got.rows.size(), 16u);
    // Only pixels under the mask are compared. Elsewhere the layer holds whatever colour was
    // spread there, which does not show through the mask.
    for (int y = 0; y < 16; ++y)
        for (int x = 10; x < 13; ++x)
            EXPECT_EQ(pixel(got, x, y), red) << x << "," << y;
}

TEST(RstMakeForeTest, Refusals) {
    const Image page = colour_page(8, 8, [](int, int) { return std::array<uint8_t, 3>{1, 2, 3}; });
    const Image mask = make_bits(8, 8, [](int, int) { return 0; });
    const Image small = make_bits(4, 8, [](int, int) { return 0; });
    const Image grey = make_image(8, 8, 1, [](int, int, int) { return 0; });
    struct Case {
        const char* why;
        std::function<RstRoot*(Inputs&)> create;
        int32_t status;
    };
    // A missing input, a wrong number of inputs or a zero block size answers INVALID_PARAM; a
    // colour type, size or bit depth that does not fit answers INVALID_DATA.
    const Case cases[] = {
        {"null mask", [&](Inputs& in) { return RstMakeFore::create(in(source_of(page, itu())), nullptr, 4); },
         INVALID_PARAM},
        {"rgb page",
         [&](Inputs& in) {
             return RstMakeFore::create(in(source_of(page, RstColorType::rgb())), in(source_of(mask)), 4);
         },
         INVALID_DATA},
        {"masks of another size",
         [&](Inputs& in) { return RstMakeFore::create(in(source_of(page, itu())), in(source_of(small)), 4); },
         INVALID_DATA},
        {"an 8-bit mask",
         [&](Inputs& in) { return RstMakeFore::create(in(source_of(page, itu())), in(source_of(grey)), 4); },
         INVALID_DATA},
        {"three-input node with two inputs",
         [&](Inputs& in) {
             return RstGenerateForeFromMask::create({in(source_of(page, itu())), in(source_of(grey))}, 2, 2);
         },
         INVALID_PARAM},
        {"zero block size",
         [&](Inputs& in) {
             // Three inputs are given, so the count is in order, and just one of the two block
             // sizes is zero: either one is enough for a refusal.
             return RstGenerateForeFromMask::create(
                 {in(source_of(page, itu())), in(source_of(grey)), in(source_of(grey))}, 0, 2);
         },
         INVALID_PARAM},
        {"marks that are not 8 bits", [&](Inputs& in) { return RstMoveMid::create(in(source_of(mask))); },
         INVALID_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(refusal(c.create).first, c.status);
    }
    // The plain Lab type is accepted (the three-layer makers alone insist on the ITU one).
    RstRoot* plain = RstMakeFore::create(source_of(page, RstLABColorType::instance()), source_of(mask), 4);
    ASSERT_NE(plain, nullptr);
    // Only the creation is of interest here; the node is not drained and has to be released by
    // hand.
    plain->release();
}

} // namespace
