// The colour-background text detector: its border-cut average, the strip cleaning and the strips.
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/zudaz/RstALiVECore.h"
#include "compactpdf/rst/mrc/zudaz/RstALiVEStrip.h"
#include "compactpdf/rst/mrc/zudaz/RstAverageFilterForALiVE.h"
#include "compactpdf/rst/ops/RstDecodeRLE.h"
#include "tests/compactpdf/rst/mrc/MrcTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using opstest::Image;

// Returns an empty image when no node was made, so that the caller's height check stops the test
// before any pixel is looked up.
Image average(const Image& im, int w, int h) {
    RstRoot* node = RstAverageFilterForALiVE::create(opstest::source_of(im), RstFilterWindow{w, h, 0, 0});
    EXPECT_NE(node, nullptr);
    return node != nullptr ? opstest::drain(node) : Image{};
}

/// The same average, pixel by pixel over the window's part inside the image.
uint8_t brute_average(const Image& im, int x, int y, int w, int h) {
    uint64_t sum = 0, n = 0;
    // The window starts half its size, rounded down, before the pixel. A width of 5 covers x - 2
    // to x + 2, an even width of 4 covers x - 2 to x + 1, one more on the left than on the right.
    for (int r = y - h / 2; r < y - h / 2 + h; ++r)
        for (int c = x - w / 2; c < x - w / 2 + w; ++c)
            if (r >= 0 && r < im.height && c >= 0 && c < im.width) {
                // Pixels outside the image add neither to the sum nor to the count. At the corner
                // (0, 0) a 5 x 3 window keeps columns 0 to 2 and rows 0 to 1, so n is 6 and not
                // 15. The pixel itself is inside its window, so n is at least 1 for the division
                // below.
                sum += im.at(c, r);
                ++n;
            }
    // Adding n / 2 rounds to nearest with halves going up: a sum of 7 over 2 pixels gives (7 + 1)
    // / 2 = 4.
    return static_cast<uint8_t>((sum + n / 2) / n);
}

TEST(RstAverageFilterForALiVE, MatchesTheAverageOverTheWindowInsideTheImage) {
    struct Case {
        const char* why;
        int width, height, w, h;
    };
    // The 15 x 11 window covers the whole 6 x 5 image from wherever it is centred, so that case
    // expects one value throughout. The single row and single column cut the window on both sides
    // at once.
    const Case cases[] = {
        {"odd window", 23, 17, 5, 3},
        {"even window", 23, 17, 4, 6},
        {"window larger than the image", 6, 5, 15, 11},
        {"one row, wide window", 30, 1, 7, 7},
        {"one column", 1, 20, 3, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Image im = opstest::random_image(c.width, c.height, 1, 11);
        const Image out = average(im, c.w, c.h);
        ASSERT_EQ(out.height, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(out.at(x, y), brute_average(im, x, y, c.w, c.h)) << x << "," << y;
    }
}

TEST(RstAverageFilterForALiVE, ConstantImageStaysConstantUpToItsEdges) {
    // A 151 x 151 window reaches over the whole image from each of its pixels. The sum is 1200 *
    // 173 = 207600 and the divisor has to be the 1200 pixels inside; dividing by the full window
    // area of 22801 would give about 9.
    const Image im = opstest::make_image(40, 30, 1, [](int, int, int) { return uint8_t(173); });
    const Image out = average(im, 151, 151);
    for (const auto& row : out.rows)
        for (uint8_t v : row)
            ASSERT_EQ(v, 173);
}

TEST(RstAverageFilterForALiVE, OneByOneWindowAndRefusals) {
    RstRead* source = opstest::source_of(opstest::random_image(4, 4, 1, 1));
    // A 1 x 1 window changes nothing, so create() hands back the source itself. There is one
    // object and one reference here, hence the single release.
    EXPECT_EQ(RstAverageFilterForALiVE::create(source, RstFilterWindow{1, 1, 0, 0}), source);
    source->release();
    const auto [s1, t1] = opstest::refusal([](opstest::Inputs&) {
        return RstAverageFilterForALiVE::create(nullptr, RstFilterWindow{3, 3, 1, 1});
    });
    EXPECT_EQ(s1, INVALID_PARAM);
    EXPECT_EQ(t1, "RstAverageFilterForALiVE::create()");
    // The source exists but has three samples per pixel, so the status is about the data and not
    // about the argument.
    const auto [s2, t2] = opstest::refusal([](opstest::Inputs& in) {
        return RstAverageFilterForALiVE::create(in(opstest::source_of(opstest::random_image(4, 4, 3, 1))),
                                                RstFilterWindow{3, 3, 1, 1});
    });
    EXPECT_EQ(s2, INVALID_DATA);
}

/// A grey strip (higher is lighter) and its light and dark masks.
struct Strip {
    Image grey, light, dark;
};

Strip light_text_strip() {
    // Light strokes (220) on a mid-grey ground (120), the light mask set on them; no dark pixels.
    Strip s;
    // Strokes are four columns wide and repeat every 20 columns: 6 to 9, 26 to 29, 46 to 49 and 66
    // to 69, on rows 8 to 39. The same function draws the grey image and the light mask, which
    // keeps the two aligned.
    auto stroke = [](int x, int y) { return y >= 8 && y < 40 && (x % 20 >= 6 && x % 20 < 10); };
    s.grey =
        opstest::make_image(80, 48, 1, [&](int x, int y, int) { return uint8_t(stroke(x, y) ? 220 : 120); });
    s.light = opstest::make_bits(80, 48, [&](int x, int y) { return stroke(x, y) ? 1 : 0; });
    s.dark = opstest::make_bits(80, 48, [](int, int) { return 0; });
    return s;
}

// The order is grey, light, dark. The masks are passed as reversed grey, unlike the strip itself.
RstRoot* run_strip(const Strip& s, const RstALiVEParam& block) {
    return RstALiVEStrip::create(opstest::source_of(s.grey, RstColorType::gray()),
                                 opstest::source_of(s.light, RstColorType::gray_reverse()),
                                 opstest::source_of(s.dark, RstColorType::gray_reverse()), &block);
}

TEST(RstALiVEStrip, OnlyTheLightMaskLeftIsTheResultInRuns) {
    const Strip s = light_text_strip();
    // The strip height of 48 matches the image and there is no overlap.
    const RstALiVEParam block = RstALiVEParam::fill(400, 48, 0);
    RstRoot* out = run_strip(s, block);
    ASSERT_NE(out, nullptr);
    // Looked up before the decoder takes the node over in the next step.
    EXPECT_EQ(RstHeader(out).coding, RstHeader::CODING_RLE_BILEVEL);
    const Image bits = opstest::drain(RstDecodeRLE::create(out));
    // With no dark pixel to compete, the light mask has to come through bit for bit.
    EXPECT_EQ(bits.rows, s.light.rows);
}

TEST(RstALiVEStrip, Refusals) {
    const Strip s = light_text_strip();
    // Valid except for the output mode, so the refusal can come from nothing else.
    RstALiVEParam badMode = RstALiVEParam::fill(400, 48, 0);
    badMode.output_mode = 7;
    const auto [s1, t1] = opstest::refusal([&](opstest::Inputs& in) {
        return RstALiVEStrip::create(in(opstest::source_of(s.grey, RstColorType::gray())),
                                     in(opstest::source_of(s.light)), in(opstest::source_of(s.dark)),
                                     &badMode);
    });
    EXPECT_EQ(s1, INVALID_PARAM) << "an output mode that picks no mask";
    EXPECT_EQ(t1, "RstALiVEStrip::create()");
    const RstALiVEParam block = RstALiVEParam::fill(400, 48, 0);
    // The pixels are the same one-channel samples as before; it is the RGB colour type that makes
    // the strip unsuitable.
    const auto [s2, t2] = opstest::refusal([&](opstest::Inputs& in) {
        return RstALiVEStrip::create(in(opstest::source_of(s.grey, RstColorType::rgb())),
                                     in(opstest::source_of(s.light)), in(opstest::source_of(s.dark)), &block);
    });
    EXPECT_EQ(s2, INVALID_DATA);
    const auto [s3, t3] = opstest::refusal([&](opstest::Inputs& in) {
        return RstALiVEStrip::create(in(opstest::source_of(s.grey, RstColorType::gray())), nullptr,
                                     in(opstest::source_of(s.dark)), &block);
    });
    EXPECT_EQ(s3, INVALID_PARAM);
}

TEST(RstALiVECore, StripsOfThePageAndTheirCount) {
    // Dark strokes on a coloured (mid-grey) ground, as a one-channel grey page.
    const Image page = opstest::make_image(90, 100, 1, [](int x, int y, int) {
        return uint8_t((x % 30 >= 10 && x % 30 < 14 && y % 50 >= 10 && y % 50 < 40) ? 30 : 150);
    });
    struct Case {
        const char* why;
        // The count passed in is the index of the last strip, one less than the number of strips
        // returned: 0 asks for one strip, 2 for three.
        uint32_t stripHeight, overlap, count;
        std::vector<int> heights;
    };
    // Tops lie stripHeight - overlap rows apart. With 40 and 10 the step is 30, and the strip at
    // 60 ends exactly at row 100. With 40 and 5 the step is 35, so the strip at 70 has 30 rows
    // left.
    const Case cases[] = {
        {"the whole page", 100, 0, 0, {100}},
        {"strips of 40 rows overlapping by 10: tops at 0, 30 and 60", 40, 10, 2, {40, 40, 40}},
        {"strips of 40 rows overlapping by 5: tops at 0, 35 and 70, the last cut at the bottom",
         40,
         5,
         2,
         {40, 40, 30}},
        {"strips of 50 rows without overlap", 50, 0, 1, {50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RstALiVEParam block = RstALiVEParam::fill(100, c.stripHeight, c.overlap);
        const std::vector<RstRoot*> strips =
            RstALiVECore::create(opstest::source_of(page, RstColorType::gray()), &block, c.count);
        // Has to stop the test on a mismatch, since the loop below uses the same index for both
        // lists.
        ASSERT_EQ(strips.size(), c.heights.size());
        for (size_t i = 0; i < strips.size(); ++i) {
            EXPECT_EQ(RstHeader(strips[i]).coding, RstHeader::CODING_RLE_BILEVEL);
            const Image bits = opstest::drain(RstDecodeRLE::create(strips[i]));
            EXPECT_EQ(bits.width, 90);
            EXPECT_EQ(bits.height, c.heights[i]);
        }
    }
}

TEST(RstALiVECore, Refusals) {
    const Image page = opstest::make_image(8, 8, 1, [](int, int, int) { return uint8_t(100); });
    // The overlap equals the strip height, so the step from one top to the next would be 0 rows.
    RstALiVEParam block = RstALiVEParam::fill(100, 8, 8);
    struct Row {
        const char* why;
        RstRoot* page;
        const RstALiVEParam* block;
        int32_t status;
    };
    // Strips of 4 rows without overlap have their tops at 0 and 4 of the 8-row page. The loop
    // below passes 2 as the last index, which would need a third strip at row 8.
    RstALiVEParam ok = RstALiVEParam::fill(100, 4, 0);
    const Row rows[] = {
        {"more strips asked for than the page has (strips of 4 rows: 2 of them)",
         opstest::source_of(page, RstColorType::gray()), &ok, INVALID_DATA},
        {"null page", nullptr, &ok, INVALID_PARAM},
        {"a page without rows",
         opstest::source_of(opstest::make_image(8, 0, 1, [](int, int, int) { return uint8_t(0); }),
                            RstColorType::gray()),
         &ok, INVALID_DATA},
        {"null block", opstest::source_of(page, RstColorType::gray()), nullptr, INVALID_PARAM},
        {"overlap equal to the strip height", opstest::source_of(page, RstColorType::gray()), &block,
         INVALID_PARAM},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // A new recorder for each row, so the last report read below belongs to this call.
        rsttest::ReportRecorder recorder;
        EXPECT_TRUE(RstALiVECore::create(row.page, row.block, 2).empty());
        ASSERT_FALSE(recorder.all().empty());
        EXPECT_EQ(recorder.all().back().status, row.status);
        EXPECT_EQ(recorder.all().back().text, "RstALiVECore::create()");
        // A refused call leaves the page with the caller. These pages were built with the table,
        // so the loop gives them back itself.
        if (row.page != nullptr)
            row.page->release();
    }
}

} // namespace
