/*
 * Checks the nodes that build the background layer of a page, comparing their pixels with
 * hand-worked results. Small in-memory images and masks drawn with '#' and '.' are wrapped as
 * source nodes, a create function joins them, and draining the new node gives the rows to compare.
 * The first tests take the steps singly: widening a mask, filling masked pixels by blocks, and
 * filling them from a window mean. Then RstMakeBack runs with both of its methods over raw and
 * run-length masks. The last test checks the status that refused inputs give.
 */
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/RstExpandMask.h"
#include "compactpdf/rst/mrc/RstGenerateBackFromMask.h"
#include "compactpdf/rst/mrc/RstGenerateBlockBackFromMask.h"
#include "compactpdf/rst/mrc/RstMakeBack.h"
#include "compactpdf/rst/ops/RstEncodeRLE.h"

#include "tests/compactpdf/rst/mrc/MrcTestSupport.h"

#include <array>

using namespace opstest;
using namespace mrctest;

namespace {

// The width is taken from the first row, so there must be at least one row and the rows must be
// equally long. The Image fields not set here keep their defaults.
Image grey(const std::vector<std::vector<uint8_t>>& rows) {
    Image im;
    im.width = static_cast<int>(rows[0].size());
    im.height = static_cast<int>(rows.size());
    im.rows = rows;
    return im;
}

TEST(RstExpandMaskTest, WidensConnectedPixelsOnly) {
    const std::vector<std::string> isolated = {".......", ".......", ".......", "...#...",
                                               ".......", ".......", "......."};
    EXPECT_EQ(patterns(drain(RstExpandMask::create(source_of(mask8(isolated))))), isolated);

    const std::vector<std::string> pair = {".........", ".........", ".........", "...##....",
                                           ".........", ".........", "........."};
    // The pair at columns 3 and 4 of row 3 grows by two pixels each way: columns 3 - 2 = 1 to 4 +
    // 2 = 6, rows 1 to 5. The clear border left around it would show a growth of three.
    const std::vector<std::string> widened = {".........", ".######..", ".######..", ".######..",
                                              ".######..", ".######..", "........."};
    EXPECT_EQ(patterns(drain(RstExpandMask::create(source_of(mask8(pair))))), widened);
}

TEST(RstGenerateBlockBackFromMaskTest, BlocksOfTwo) {
    struct Case {
        const char* why;
        std::vector<std::vector<uint8_t>> page;
        std::vector<std::string> mask;
        std::vector<std::vector<uint8_t>> expect;
    };
    // In the second case the unmasked pixels 10, 40 and 50 average 33.3, and 40 lies nearest: 6.7
    // away against 16.7 for 50 and 23.3 for 10. Only the masked 200 is replaced; the rest of the
    // block keeps its values. A fully covered block has no unmasked pixel to choose from, so the
    // last two cases hand it the 40 that a neighbour found.
    const Case cases[] = {
        {"an empty mask passes the page, odd sizes included",
         {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}},
         {".....", ".....", "....."},
         {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}}},
        {"a half covered block takes the background pixel nearest the mean (33.3 -> 40), not the mean",
         {{10, 40}, {50, 200}},
         {"..", ".#"},
         {{10, 40}, {50, 40}}},
        {"a covered block takes its half covered left neighbour's colour",
         {{10, 40, 90, 91}, {50, 200, 92, 93}},
         {"..##", ".###"},
         {{10, 40, 40, 40}, {50, 40, 40, 40}}},
        {"a covered block whose only half covered neighbour lies below takes that one's colour",
         {{90, 91}, {92, 93}, {10, 40}, {50, 200}},
         {"##", "##", "..", ".#"},
         {{40, 40}, {40, 40}, {10, 40}, {50, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Image got = drain(RstGenerateBlockBackFromMask::create(
            source_of(grey(c.page), RstColorType::gray()), source_of(mask8(c.mask)), 2, 2));
        EXPECT_EQ(got.rows, c.expect);
    }
}

TEST(RstGenerateBackFromMaskTest, MeanOfTheUnmaskedWindow) {
    // One row: rows above and below repeat it, so every window column counts five times.
    // Pixel 2 stands out, so that a mean cannot pass for the pixel itself.
    const Image page = make_image(
        6, 1, 3, [](int x, int, int c) { return static_cast<uint8_t>((x == 2 ? 200 : 10 * x) + c); });
    // The widened mask selects the pixels to replace and keeps them out of the mean. The plain
    // mask matters when the window holds nothing outside the widened one.
    struct Case {
        const char* why;
        std::string widened;
        std::string mask;
        std::vector<std::array<uint8_t, 3>> expect;
    };
    // Third case: nothing lies outside the widened mask, so the plain one is asked, which leaves
    // column 0 free. The windows of pixels 0 to 2 reach column 0 and give {0, 1, 2}. The window of
    // pixel 3 starts at column 1 and finds nothing, so pixels 3 to 5 repeat the colour before
    // them.
    const Case cases[] = {
        {"nothing masked passes",
         "......",
         "......",
         {{0, 1, 2}, {10, 11, 12}, {200, 201, 202}, {30, 31, 32}, {40, 41, 42}, {50, 51, 52}}},
        {"all masked in both: white",
         "######",
         "######",
         {{255, 128, 96}, {255, 128, 96}, {255, 128, 96}, {255, 128, 96}, {255, 128, 96}, {255, 128, 96}}},
        {"the plain mask when the widened one leaves nothing; then the colour carries on",
         "######",
         ".#####",
         {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}}},
        {"the rounded mean of the unmasked window pixels",
         "..#...",
         "..#...",
         // Window of pixel 2: columns 0, 1, 3, 4 unmasked: L (0 + 10 + 30 + 40) / 4 = 20.
         {{0, 1, 2}, {10, 11, 12}, {20, 21, 22}, {30, 31, 32}, {40, 41, 42}, {50, 51, 52}}},
        {"widened pixels around a masked one take the mean of what stays outside",
         "...##.",
         "....#.",
         // Pixel 3: window 1..5, widened 0 at 1, 2, 5: L (10 + 200 + 50) / 3 = 86.67 -> 87.
         // Pixel 4: window 2..6 (6 repeats 5), widened 0 at 2, 5, 5: L (200 + 50 + 50) / 3 = 100.
         {{0, 1, 2}, {10, 11, 12}, {200, 201, 202}, {87, 88, 89}, {100, 101, 102}, {50, 51, 52}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The window is 5 x 5 and reaches two pixels to each side of the pixel being filled; past
        // the edge the border pixel repeats.
        const Image got =
            drain(RstGenerateBackFromMask::create(source_of(page, itu()), source_of(mask8({c.widened})),
                                                  source_of(mask8({c.mask})), RstFilterWindow{5, 5, 2, 2}));
        ASSERT_EQ(got.rows.size(), 1u);
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(pixel(got, x, 0), c.expect[static_cast<size_t>(x)]) << "pixel " << x;
    }
}

TEST(RstMakeBackTest, StrokesDisappearFromTheBackground) {
    // A dark stroke across a uniform coloured background: both methods give the background everywhere. The
    // page is whole blocks of 16, so no white padding pulls the block means.
    const std::array<uint8_t, 3> paper{230, 140, 110};
    // The same condition draws the stroke here and sets the mask below. The two must stay alike: a
    // dark pixel outside the mask would count as background and pull the result away from paper.
    const Image page = make_image(48, 32, 3, [&](int x, int y, int c) {
        const bool stroke = (x >= 11 && x < 14) || (y >= 7 && y < 9 && x > 20);
        return stroke ? static_cast<uint8_t>(20 + c) : paper[static_cast<size_t>(c)];
    });
    const Image mask =
        make_bits(48, 32, [](int x, int y) { return (x >= 11 && x < 14) || (y >= 7 && y < 9 && x > 20); });
    for (int value : {0, 1}) {
        for (bool runs : {false, true}) {
            SCOPED_TRACE("value " + std::to_string(value) + (runs ? " run-length mask" : " raw mask"));
            RstRoot* m = source_of(mask);
            if (runs)
                m = RstEncodeRLE::create(m);
            auto* layer = dynamic_cast<RstRead*>(RstMakeBack::create(source_of(page, itu()), m, value));
            ASSERT_NE(layer, nullptr);
            const std::vector<std::vector<uint8_t>> first = rsttest::read_all(layer);
            // Comparing two full passes shows that reset also clears what the first pass left
            // behind in the nodes under the layer, the run-length mask included.
            layer->reset();
            EXPECT_EQ(rsttest::read_all(layer), first) << "a reset layer starts again";
            layer->reset();
            // Draining comes last, since the tests do not use a node again after it.
            const Image got = drain(layer);
            ASSERT_EQ(got.rows.size(), 32u);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 48; ++x)
                    ASSERT_EQ(pixel(got, x, y), paper) << x << "," << y;
        }
    }
}

TEST(RstMakeBackTest, Refusals) {
    const Image page = make_image(8, 8, 3, [](int, int, int) { return 9; });
    const Image mask = make_bits(8, 8, [](int, int) { return 0; });
    const Image small = make_bits(8, 4, [](int, int) { return 0; });
    struct Case {
        const char* why;
        std::function<RstRoot*(Inputs&)> create;
        int32_t status;
    };
    // Arguments wrong in themselves (a null input, an unknown value, a zero block size) answer
    // INVALID_PARAM. Inputs that are present but do not fit (colour type, size, bit depth) answer
    // INVALID_DATA.
    const Case cases[] = {
        {"value 2",
         [&](Inputs& in) { return RstMakeBack::create(in(source_of(page, itu())), in(source_of(mask)), 2); },
         INVALID_PARAM},
        {"null page", [&](Inputs& in) { return RstMakeBack::create(nullptr, in(source_of(mask)), 1); },
         INVALID_PARAM},
        {"value 0 wants the ITU Lab page",
         [&](Inputs& in) {
             return RstMakeBack::create(in(source_of(page, RstColorType::ycbcr())), in(source_of(mask)), 0);
         },
         INVALID_DATA},
        {"masks of another size",
         [&](Inputs& in) { return RstMakeBack::create(in(source_of(page, itu())), in(source_of(small)), 1); },
         INVALID_DATA},
        {"block node: zero block size",
         [&](Inputs& in) {
             // The mask has one row against the page's eight, so the block size has to be judged
             // before any comparison of sizes.
             return RstGenerateBlockBackFromMask::create(in(source_of(page, itu())),
                                                         in(source_of(mask8({"........"}))), 0, 16);
         },
         INVALID_PARAM},
        {"block node: an RGB page",
         [&](Inputs& in) {
             // This mask matches the page's 8 x 8 pixels, which leaves the colour type as the
             // reason to refuse.
             return RstGenerateBlockBackFromMask::create(
                 in(source_of(page, RstColorType::rgb())),
                 in(source_of(mask8(std::vector<std::string>(8, "........")))), 16, 16);
         },
         INVALID_DATA},
        {"widening: a 1-bit mask", [&](Inputs& in) { return RstExpandMask::create(in(source_of(mask))); },
         INVALID_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(refusal(c.create).first, c.status);
    }
    // Value 1 takes a YCbCr page.
    RstRoot* ycc = RstMakeBack::create(source_of(page, RstColorType::ycbcr()), source_of(mask), 1);
    ASSERT_NE(ycc, nullptr);
    // This node is never drained, so the test has to release it itself.
    ycc->release();
}

} // namespace
