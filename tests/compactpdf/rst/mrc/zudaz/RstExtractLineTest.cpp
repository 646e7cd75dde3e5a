// Strokes at one scale, and the text and line detector of white pages built on them.
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/zudaz/RstALiVEForDRIFT.h"
#include "compactpdf/rst/mrc/zudaz/RstExtractLine.h"
#include "tests/compactpdf/rst/mrc/MrcTestSupport.h"

#include <gtest/gtest.h>

namespace {

using opstest::Image;

Image constant(int width, int height, uint8_t v) {
    return opstest::make_image(width, height, 1, [v](int, int, int) { return v; });
}

// Runs one stroke through three scale and kind pairs and checks the output by region: zero far
// from the stroke, 255 on its middle part, and either value in the band between, which leaves room
// for the widening of the hits.
TEST(RstExtractLine, StrokeFoundAtReducedScaleComesBackAtFullSize) {
    // A dark stroke four pixels wide (inverted lightness: 255 dark) on white.
    const Image grey = opstest::make_image(
        64, 64, 1, [](int x, int, int) { return static_cast<uint8_t>(x >= 30 && x < 34 ? 255 : 0); });
    struct Case {
        uint32_t scale, kind;
    };
    for (const Case c : {Case{2, 1}, Case{2, 2}, Case{4, 2}}) {
        SCOPED_TRACE(::testing::Message() << "scale " << c.scale << ", kind " << c.kind);
        const Image out =
            opstest::drain(RstExtractLine::create(opstest::source_of(grey), c.scale, c.kind, 0));
        ASSERT_EQ(out.width, 64);
        ASSERT_EQ(out.height, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint8_t v = out.at(x, y);
                ASSERT_TRUE(v == 0 || v == 255);
                // With scale 2 the zero zone is x < 22 and x >= 42; with scale 4 it is x < 14 and
                // x >= 50. The casts keep the arithmetic signed: unsigned, a scale of 8 would turn
                // 30 - 32 into a huge bound instead of -2.
                if (x < 30 - 4 * int(c.scale) || x >= 34 + 4 * int(c.scale)) {
                    ASSERT_EQ(v, 0) << x << "," << y; // the widened hits stay near the stroke
                }
                // Only rows 16 to 47 must be hit; nearer the top and bottom edges the stroke may
                // come out as 0 or 255.
                if (y >= 16 && y < 48 && x >= 30 && x < 34) {
                    ASSERT_EQ(v, 255) << x << "," << y;
                }
            }
    }
}

// The image is dark throughout and 40 rows high, but its width of 5 is below the scale of 6, and
// that one short side is enough for an all-zero result of unchanged size.
TEST(RstExtractLine, ImageSmallerThanTheScaleHasNoStrokes) {
    const Image out =
        opstest::drain(RstExtractLine::create(opstest::source_of(constant(5, 40, 255)), 6, 2, 0));
    ASSERT_EQ(out.width, 5);
    ASSERT_EQ(out.height, 40);
    for (const auto& row : out.rows)
        for (uint8_t v : row)
            ASSERT_EQ(v, 0);
}

// Each row spoils one argument and keeps the others valid, so the status belongs to that argument.
// A null source or a bad number answers INVALID_PARAM, a source with the wrong sample layout
// INVALID_DATA.
TEST(RstExtractLine, Refusals) {
    const Image grey = constant(8, 8, 0);
    struct Row {
        const char* why;
        std::function<RstRoot*(opstest::Inputs&)> make;
        int32_t status;
    };
    // The null source is passed directly and not through in(), because the Inputs destructor calls
    // release() on each registered node without a null test.
    const Row rows[] = {
        {"null source", [](opstest::Inputs&) { return RstExtractLine::create(nullptr, 2, 1, 0); },
         INVALID_PARAM},
        {"scale 0",
         [&](opstest::Inputs& in) { return RstExtractLine::create(in(opstest::source_of(grey)), 0, 1, 0); },
         INVALID_PARAM},
        {"kind 3",
         [&](opstest::Inputs& in) { return RstExtractLine::create(in(opstest::source_of(grey)), 2, 3, 0); },
         INVALID_PARAM},
        {"three samples",
         [&](opstest::Inputs& in) {
             return RstExtractLine::create(in(opstest::source_of(opstest::random_image(8, 8, 3, 2))), 2, 1,
                                           0);
         },
         INVALID_DATA},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto [status, text] = opstest::refusal(row.make);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(text, "RstExtractLine::create()");
    }
}

// Full strips come first and the remainder forms a shorter last one: 100 = 3 x 32 + 4. A strip
// height of 0, or one above the page height, gives a single strip of the whole page, and a page
// without rows gives no strip.
TEST(RstALiVEForDRIFT, StripHeights) {
    struct Case {
        uint32_t height, strip;
        std::vector<uint32_t> expect;
    };
    const Case cases[] = {
        {100, 32, {32, 32, 32, 4}},
        {96, 32, {32, 32, 32}},
        {20, 32, {20}},
        {20, 0, {20}},
        {1, 1, {1}},
        {0, 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.height << " rows in strips of " << c.strip);
        EXPECT_EQ(RstALiVEForDRIFT::strip_heights(c.height, c.strip), c.expect);
    }
}

TEST(RstALiVEForDRIFT, DegeneratePagesGiveTheirStrips) {
    // Outside the page counts as white, so a dark page shows contrast along its edges; pages without
    // any contrast give empty strips.
    struct Case {
        const char* why;
        Image page;
        uint32_t strip;
        // True demands zero in every byte of every strip. False demands nothing of the pixels, so
        // those rows check only the count, size and depth of the strips.
        bool empty;
    };
    const Case cases[] = {
        {"1 x 1", constant(1, 1, 0), 8, true},
        {"all white, strips of 16", constant(40, 50, 0), 16, true},
        {"all black, one strip", constant(40, 50, 255), 0, false},
        {"narrower than the line scales", constant(3, 30, 255), 8, false},
        {"a soft ramp, never 40 above its surroundings",
         opstest::make_image(60, 60, 1, [](int x, int, int) { return static_cast<uint8_t>(x / 2); }), 25,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<RstRoot*> strips = RstALiVEForDRIFT::create(opstest::source_of(c.page), c.strip, 0);
        // The expected sizes come from strip_heights(), whose own results the StripHeights test
        // pins down: here 50 rows in strips of 16 give 16, 16, 16 and 2.
        const std::vector<uint32_t> heights =
            RstALiVEForDRIFT::strip_heights(static_cast<uint32_t>(c.page.height), c.strip);
        ASSERT_EQ(strips.size(), heights.size());
        for (size_t i = 0; i < strips.size(); ++i) {
            const Image s = opstest::drain(strips[i]);
            EXPECT_EQ(s.bits, 1);
            EXPECT_EQ(s.width, c.page.width);
            ASSERT_EQ(s.height, static_cast<int>(heights[i]));
            for (const auto& row : s.rows)
                for (uint8_t b : row)
                    ASSERT_TRUE(b == 0 || !c.empty);
        }
    }
}

TEST(RstALiVEForDRIFT, DarkStrokesOnWhiteAreFound) {
    // Two dark strokes (255) six pixels wide on white, one per strip of 40 rows.
    const Image page = opstest::make_image(120, 80, 1, [](int x, int y, int) {
        return static_cast<uint8_t>(
            (x >= 30 && x < 36 && y >= 5 && y < 35) || (x >= 80 && x < 86 && y >= 45 && y < 75) ? 255 : 0);
    });
    const std::vector<RstRoot*> strips = RstALiVEForDRIFT::create(opstest::source_of(page), 40, 0);
    ASSERT_EQ(strips.size(), 2u);
    const Image top = opstest::drain(strips[0]);
    const Image bottom = opstest::drain(strips[1]);
    // Rows count from the top of each strip: row 20 of the bottom strip is page row 60, inside the
    // second stroke, while row 20 of the top strip lies above that stroke.
    EXPECT_EQ(top.at(32, 20), 1);
    EXPECT_EQ(top.at(82, 20), 0);
    EXPECT_EQ(bottom.at(82, 20), 1);
    EXPECT_EQ(bottom.at(32, 20), 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            // Only stroke pixels are text: the contrast test keeps the mask on the strokes themselves.
            EXPECT_TRUE(top.at(x, y) == 0 || page.at(x, y) == 255);
            EXPECT_TRUE(bottom.at(x, y) == 0 || page.at(x, y + 40) == 255);
        }
}

TEST(RstALiVEForDRIFT, LightStrokesOnDarkWithTheLightOnDarkFlag) {
    // White strokes (inverted lightness 0) on a black page (255), one strip.
    auto stroke = [](int x, int y) { return x >= 40 && x < 46 && y >= 10 && y < 70; };
    const Image page = opstest::make_image(
        120, 80, 1, [&](int x, int y, int) { return static_cast<uint8_t>(stroke(x, y) ? 0 : 255); });
    struct Case {
        uint8_t flag;
        bool found;
    };
    // The page stays the same for both flag values, so the flag alone decides whether (42, 40), a
    // point inside the stroke, is marked.
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(::testing::Message() << "light-on-dark " << int(c.flag));
        const std::vector<RstRoot*> strips = RstALiVEForDRIFT::create(opstest::source_of(page), 0, c.flag);
        ASSERT_EQ(strips.size(), 1u);
        const Image mask = opstest::drain(strips[0]);
        EXPECT_EQ(mask.at(42, 40), c.found ? 1 : 0);
    }
}

// create() answers a vector here and not a node, so opstest::refusal() does not fit; the test
// records the reports and releases the page itself.
TEST(RstALiVEForDRIFT, Refusals) {
    struct Row {
        const char* why;
        RstRoot* page;
        int32_t status;
    };
    // A page of 0 rows is refused by create(), although strip_heights() answers an empty list for
    // it without complaint.
    const Row rows[] = {
        {"null page", nullptr, INVALID_PARAM},
        {"three samples", opstest::source_of(opstest::random_image(8, 8, 3, 3)), INVALID_DATA},
        {"no rows (no strip height to divide by)", opstest::source_of(constant(8, 0, 0)), INVALID_DATA},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        rsttest::ReportRecorder recorder;
        EXPECT_TRUE(RstALiVEForDRIFT::create(row.page, 8, 0).empty());
        ASSERT_FALSE(recorder.all().empty());
        EXPECT_EQ(recorder.all().back().status, row.status);
        EXPECT_EQ(recorder.all().back().text, "RstALiVEForDRIFT::create()");
        if (row.page != nullptr)
            row.page->release();
    }
}

} // namespace
