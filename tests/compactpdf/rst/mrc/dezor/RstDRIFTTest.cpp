// DEZOR: the colour judgement of inner parts, the strip merge, one strip's picture removal, and the
// whole segmentation on degenerate pages.
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/dezor/RstDRIFT.h"
#include "compactpdf/rst/mrc/dezor/RstDRIFTStrip.h"
#include "compactpdf/rst/mrc/dezor/RstMergeStrip.h"
#include "tests/compactpdf/rst/mrc/MrcTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using opstest::Image;

/// A label's histograms with the given (level, count) pairs per channel.
RstLabelChannelHistograms* label_of(const std::vector<std::vector<std::pair<uint32_t, uint32_t>>>& channels) {
    // Allocated with new and handed to the caller, who must delete it. The channel count is fixed
    // at three, so the argument needs at least three entries.
    auto* h = new RstLabelChannelHistograms(3);
    for (size_t c = 0; c < 3; ++c)
        for (const auto& [level, n] : channels[c])
            h->channels[c]->add(level, n);
    return h;
}

// Entry 0 of both vectors stands for the background, so the case at index i is label i + 1. The
// labels are judged in one call, which also shows that one label's result does not leak into the
// next.
TEST(RstDRIFTStrip, JudgeSolidColourLabels) {
    // Variance of {a x n, b x n} is ((a - b) / 2)^2.
    const double limits[3] = {80.0, 100.0, 100.0};
    struct Case {
        const char* why;
        std::vector<std::vector<std::pair<uint32_t, uint32_t>>> channels;
        uint8_t flag;
    };
    // The limits are inclusive and one channel reaching its own is enough. Levels 118 and 138 lie
    // 10 from their mean of 128, giving variance 100 and flag 1, while 87 and 105 lie 9 from 96,
    // giving 81 and flag 0. The same 81 in lightness is flagged, because the limit there is 80.
    const Case cases[] = {
        {"one colour", {{{100, 9}}, {{128, 9}}, {{96, 9}}}, 0},
        {"lightness variance 64, below 80", {{{100, 5}, {116, 5}}, {{128, 10}}, {{96, 10}}}, 0},
        {"lightness variance exactly 81 reaches 80", {{{100, 5}, {118, 5}}, {{128, 10}}, {{96, 10}}}, 1},
        {"first colour channel variance 100 reaches its limit",
         {{{100, 4}}, {{118, 2}, {138, 2}}, {{96, 4}}},
         1},
        {"second colour channel variance 81 stays below 100",
         {{{100, 4}}, {{128, 4}}, {{87, 2}, {105, 2}}},
         0},
        {"second colour channel variance 121", {{{100, 4}}, {{128, 4}}, {{85, 2}, {107, 2}}}, 1},
    };
    // The background has no histogram; the null entry makes the test fail hard if the judgement
    // ever reads index 0.
    std::vector<RstLabelChannelHistograms*> histograms{nullptr};
    for (const Case& c : cases)
        histograms.push_back(label_of(c.channels));
    // With no pixels the mean and variance have a zero divisor, so this label checks that an empty
    // histogram ends up with flag 0.
    histograms.push_back(new RstLabelChannelHistograms(3)); // a label without pixels
    // Starts with a single entry, so the call has to grow the vector to one flag per histogram.
    // The 7 is neither 0 nor 1, which makes any write to the background entry visible.
    std::vector<uint8_t> flags{7};
    ASSERT_TRUE(RstDRIFTStrip::judge_solid_clabel(histograms, flags, limits));
    ASSERT_EQ(flags.size(), histograms.size());
    EXPECT_EQ(flags[0], 7) << "the background entry is left alone";
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].why);
        EXPECT_EQ(flags[i + 1], cases[i].flag);
    }
    EXPECT_EQ(flags.back(), 0);
    // The histograms still belong to the test after the judgement. Deleting the null background
    // entry has no effect.
    for (RstLabelChannelHistograms* h : histograms)
        delete h;
}

RstHeader mask_header(int width, int height) {
    RstHeader h;
    h.width = width;
    h.height = height;
    h.bits_per_sample = 1;
    h.samples_per_pixel = 1;
    h.color_type = RstColorType::gray_reverse();
    return h;
}

RstRead* mask_source(const Image& im) {
    return opstest::source_of(im, RstColorType::gray_reverse());
}

// Strip i has its top at row i * step, and a set pixel in either of two overlapping strips is set
// in the result.
TEST(RstMergeStrip, StripsArePastedOrJoinedAtTheirRows) {
    const Image a = mrctest::bits({"#...", ".#.."});
    const Image b = mrctest::bits({"..#.", "...#"});
    const Image c = mrctest::bits({"####", "####"}); // reaches one row below the page
    const uint8_t zero = 0;
    struct Case {
        const char* why;
        uint32_t step, overlap;
        std::vector<std::string> expect;
    };
    // With step 2 the tops are rows 0, 2 and 4, so the second row of c would be row 5 of a 5-row
    // page and is dropped. With step 1 the tops are 0, 1 and 2: row 1 joins ".#.." of a with
    // "..#." of b to ".##.", row 2 joins "...#" with "####", and row 4, which no strip reaches,
    // stays clear.
    const Case cases[] = {
        {"pasted one after the other, the last cut at the bottom",
         2,
         0,
         {"#...", ".#..", "..#.", "...#", "####"}},
        {"overlapping strips are joined", 1, 1, {"#...", ".##.", "####", "####", "...."}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        RstRoot* merged = RstMergeStrip::create({mask_source(a), mask_source(b), mask_source(c)},
                                                mask_header(4, 5), k.step, k.overlap, &zero);
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(mrctest::bit_patterns(opstest::drain(merged)), k.expect);
    }
    // An empty list of strips is refused with a status instead of giving a blank page, although
    // the header and step are valid.
    const auto [status, text] = opstest::refusal(
        [&](opstest::Inputs&) { return RstMergeStrip::create({}, mask_header(4, 5), 2, 0, &zero); });
    EXPECT_EQ(status, INVALID_PARAM);
    EXPECT_EQ(text, "RstMergeStrip::create()");
}

/// The four strips of RstDRIFTStrip for a square of dark pixels (rows and columns [40, 160)) on a
/// 200 x 200 strip, whose inside has the given inverted lightness, and a proposal of text pixels.
struct StripInputs {
    Image iLab, iL, dark, zudaz;
};

StripInputs square_strip(const std::function<uint8_t(int, int)>& insideL, const Image& zudaz) {
    auto inside = [](int x, int y) { return x >= 40 && x < 160 && y >= 40 && y < 160; };
    StripInputs s;
    // Both colour channels are constant, so lightness alone decides whether the square passes as
    // solid. Outside the square the inverted lightness is 0, which is white paper.
    s.iLab = opstest::make_image(200, 200, 3, [&](int x, int y, int c) {
        if (c > 0)
            return static_cast<uint8_t>(c == 1 ? 128 : 96);
        return inside(x, y) ? insideL(x, y) : uint8_t(0);
    });
    // Copied from channel 0 of iLab so that the two strips agree; iLab therefore has to be filled
    // first.
    s.iL = opstest::make_image(200, 200, 1, [&](int x, int y, int) { return s.iLab.at(x, y, 0); });
    s.dark =
        opstest::make_image(200, 200, 1, [&](int x, int y, int) { return uint8_t(inside(x, y) ? 255 : 0); });
    s.zudaz = zudaz;
    return s;
}

Image run_strip(const StripInputs& s, bool smoothing) {
    RstRoot* out = RstDRIFTStrip::create(opstest::source_of(s.iLab, mrctest::itu()), opstest::source_of(s.iL),
                                         opstest::source_of(s.dark), mask_source(s.zudaz), 400, smoothing);
    // A fatal ASSERT cannot be used in a function that returns a value, so a null result is
    // recorded here and an empty image returned, which lets the caller fail on its own checks
    // instead of crashing.
    EXPECT_NE(out, nullptr);
    return out != nullptr ? opstest::drain(out) : Image{};
}

// The dark square is 120 pixels wide, above the size of 80 that counts as large at 400 dpi, so its
// inside does get judged. Smoothing is off, so the blob's pixels can be compared exactly.
TEST(RstDRIFTStrip, PictureRemovesTheProposalInsideItSolidPanelKeepsIt) {
    // Text pixels: a 3 x 3 blob in the square's middle and one outside it.
    const Image zudaz = opstest::make_bits(200, 200, [](int x, int y) {
        // The blob lies well inside the square's [40, 160), while the pixel at (10, 10) lies
        // outside and must survive in both cases.
        return ((x >= 99 && x < 102 && y >= 99 && y < 102) || (x == 10 && y == 10)) ? 1 : 0;
    });
    struct Case {
        const char* why;
        std::function<uint8_t(int, int)> insideL;
        bool keepsInside;
    };
    // The solid panel has variance 0. The ramp runs from 100 at x = 40 to 219 at x = 159, which
    // stays within a byte and has a variance of about 1200, far past the limit of 80.
    const Case cases[] = {
        {"a solid dark panel (a heading bar) keeps its text", [](int, int) { return uint8_t(200); }, true},
        {"a soft ramp of lightness (variance far above 80) is a picture",
         [](int x, int) { return static_cast<uint8_t>(60 + x); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Image out = run_strip(square_strip(c.insideL, zudaz), false);
        ASSERT_EQ(out.width, 200);
        ASSERT_EQ(out.height, 200);
        EXPECT_EQ(out.at(10, 10), 1) << "text outside every picture stays";
        for (int y = 99; y < 102; ++y)
            for (int x = 99; x < 102; ++x)
                EXPECT_EQ(out.at(x, y), c.keepsInside ? 1 : 0);
    }
}

TEST(RstDRIFTStrip, WithoutLargeDarkComponentsTheProposalStandsSmoothed) {
    // Dark pixels only in a 20 x 20 square (below 80 at 400 dpi): the proposal is the result, and
    // smoothing sets every pixel whose 2 x 2 window to the right and below holds a proposal pixel.
    const Image zudaz = opstest::make_bits(12, 6, [](int x, int y) { return (x == 5 && y == 3) ? 1 : 0; });
    StripInputs s;
    s.iLab = opstest::make_image(12, 6, 3, [](int, int, int c) { return uint8_t(c == 0 ? 0 : 128); });
    s.iL = opstest::make_image(12, 6, 1, [](int, int, int) { return uint8_t(0); });
    // The dark area is columns 0 to 3 over all 6 rows, far too small to count as a large
    // component, and the proposal's pixel at (5, 3) lies outside it.
    s.dark = opstest::make_image(12, 6, 1, [](int x, int, int) { return uint8_t(x < 4 ? 255 : 0); });
    s.zudaz = zudaz;
    EXPECT_EQ(mrctest::bit_patterns(run_strip(s, false)), mrctest::bit_patterns(zudaz));
    // The window reaches right and down, so the pixel at (5, 3) spreads left and up: columns 4 and
    // 5 of rows 2 and 3 become set.
    EXPECT_EQ(mrctest::bit_patterns(run_strip(s, true)),
              (std::vector<std::string>{"............", "............", "....##......", "....##......",
                                        "............", "............"}));
}

// Each row spoils one input and keeps the others valid, so the status can be traced to that input.
// A missing strip is INVALID_PARAM; a strip of the wrong colour type, size or depth is
// INVALID_DATA.
TEST(RstDRIFTStrip, Refusals) {
    const Image lab = opstest::make_image(8, 8, 3, [](int, int, int) { return uint8_t(128); });
    const Image grey = opstest::make_image(8, 8, 1, [](int, int, int) { return uint8_t(0); });
    // One row shorter than the other strips and equal in width, so height is the sole mismatch.
    const Image small = opstest::make_image(8, 7, 1, [](int, int, int) { return uint8_t(0); });
    const Image mask = opstest::make_bits(8, 8, [](int, int) { return 0; });
    struct Row {
        const char* why;
        std::function<RstRoot*(opstest::Inputs&)> make;
        int32_t status;
    };
    const Row rows[] = {
        {"a null ZUdAZ strip",
         [&](opstest::Inputs& in) {
             return RstDRIFTStrip::create(in(opstest::source_of(lab, mrctest::itu())),
                                          in(opstest::source_of(grey)), in(opstest::source_of(grey)), nullptr,
                                          400, true);
         },
         INVALID_PARAM},
        {"an iLab strip that is not Lab",
         [&](opstest::Inputs& in) {
             return RstDRIFTStrip::create(in(opstest::source_of(lab, RstColorType::rgb())),
                                          in(opstest::source_of(grey)), in(opstest::source_of(grey)),
                                          in(mask_source(mask)), 400, true);
         },
         INVALID_DATA},
        {"a dark strip of another height",
         [&](opstest::Inputs& in) {
             return RstDRIFTStrip::create(in(opstest::source_of(lab, mrctest::itu())),
                                          in(opstest::source_of(grey)), in(opstest::source_of(small)),
                                          in(mask_source(mask)), 400, true);
         },
         INVALID_DATA},
        {"an 8-bit ZUdAZ strip",
         [&](opstest::Inputs& in) {
             return RstDRIFTStrip::create(in(opstest::source_of(lab, mrctest::itu())),
                                          in(opstest::source_of(grey)), in(opstest::source_of(grey)),
                                          in(opstest::source_of(grey)), 400, true);
         },
         INVALID_DATA},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto [status, text] = opstest::refusal(row.make);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(text, "RstDRIFTStrip::create()");
    }
}

// Here l is plain lightness, 255 for white and 0 for black, unlike the inverted lightness that
// square_strip produces.
Image constant_lab(int width, int height, uint8_t l) {
    const uint8_t v[3] = {l, 128, 96};
    return opstest::make_image(width, height, 3, [v](int, int, int c) { return v[c]; });
}

// Pages at the edges of what the strip and scale arithmetic must handle. Size, depth and colour
// type are checked for every page, but the contents only where the page is white and the mask must
// be empty.
TEST(RstDRIFT, DegeneratePagesGiveMasksOfTheirSize) {
    struct Case {
        const char* why;
        Image page;
        int32_t stripeHeight;
        bool empty;
    };
    // Neither page height is a multiple of its strip height: 50 rows in strips of 16 leave 2 for
    // the last one, and 30 rows in strips of 8 leave 6. A height of 0 means a single strip for the
    // whole page, and a height above the page's must also work.
    const Case cases[] = {
        {"1 x 1", constant_lab(1, 1, 255), 32, true},
        {"all white, strips of 16 rows, the last one shorter", constant_lab(40, 50, 255), 16, true},
        {"all black, one strip", constant_lab(40, 50, 0), 0, false},
        {"page narrower than the smallest line scale, strips of 8", constant_lab(5, 30, 0), 8, false},
        {"strip height above the page height", constant_lab(30, 20, 255), 64, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const RstMRCParamWhiteBG param(c.stripeHeight, 4, 1);
        RstRoot* mask = RstDRIFT::create(opstest::source_of(c.page, mrctest::itu()), &param, 0);
        ASSERT_NE(mask, nullptr);
        const RstHeader h(mask);
        EXPECT_EQ(h.color_type, RstColorType::gray_reverse());
        const Image out = opstest::drain(mask);
        ASSERT_EQ(out.bits, 1);
        ASSERT_EQ(out.width, c.page.width);
        ASSERT_EQ(out.height, c.page.height);
        // For the black pages no pixel values are fixed; the test asks just for a mask of the
        // right shape.
        if (c.empty) {
            for (int y = 0; y < out.height; ++y)
                for (int x = 0; x < out.width; ++x)
                    ASSERT_EQ(out.at(x, y), 0);
        }
    }
}

TEST(RstDRIFT, ColourBackgroundModeFindsStrokesOnATintedPage) {
    // Dark blue strokes on a light green tint, at 100 dpi; strips of 40 rows overlapping by 8, so that the
    // strips' tops are 32 rows apart and the last reaches the bottom.
    auto stroke = [](int x, int y) { return y % 40 >= 8 && y % 40 < 32 && x % 24 >= 8 && x % 24 < 12; };
    const Image page = opstest::make_image(96, 120, 3, [&](int x, int y, int c) {
        static const uint8_t tint[3] = {200, 110, 120};
        static const uint8_t ink[3] = {50, 140, 60};
        return stroke(x, y) ? ink[c] : tint[c];
    });
    // The second set of parameters, with strip height 0 and no overlap, runs the page as one
    // strip, so both ways of cutting it must meet the same expectations.
    for (const RstMRCParamColorBG& param :
         {RstMRCParamColorBG(40, 4, 1, 100, 8), RstMRCParamColorBG(0, 4, 1, 100, 0)}) {
        SCOPED_TRACE(::testing::Message()
                     << "strips of " << param.stripe_height << " overlapping by " << param.overlap);
        RstRoot* mask = RstDRIFT::create(opstest::source_of(page, mrctest::itu()), &param, 0);
        ASSERT_NE(mask, nullptr);
        const Image out = opstest::drain(mask);
        ASSERT_EQ(out.width, 96);
        ASSERT_EQ(out.height, 120);
        long strokes = 0, found = 0, stray = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 96; ++x) {
                if (stroke(x, y)) {
                    ++strokes;
                    found += out.at(x, y);
                } else {
                    stray += out.at(x, y);
                }
            }
        // The page holds 4 x 3 strokes of 96 pixels, 1152 in all, and integer division makes the
        // threshold 1036. Up to a tenth may be lost, but no background pixel may be set.
        EXPECT_GE(found, strokes * 9 / 10);
        EXPECT_EQ(stray, 0) << "no smoothing in this mode, and the tint is no text";
    }
}

// A null pointer or unusable parameters give INVALID_PARAM, while a page of the wrong colour type
// or without rows gives INVALID_DATA.
TEST(RstDRIFT, Refusals) {
    const Image page = constant_lab(8, 8, 255);
    const RstMRCParamWhiteBG white(8, 4, 1);
    // The overlap equals the strip height, so the step from one strip to the next would be 4 - 4 =
    // 0 and the strips would never move down the page.
    const RstMRCParamColorBG colour(4, 4, 1, 100, 4);
    struct Row {
        const char* why;
        std::function<RstRoot*(opstest::Inputs&)> make;
        int32_t status;
    };
    const Row rows[] = {
        {"null page", [&](opstest::Inputs&) { return RstDRIFT::create(nullptr, &white, 0); }, INVALID_PARAM},
        {"null parameter",
         [&](opstest::Inputs& in) {
             return RstDRIFT::create(in(opstest::source_of(page, mrctest::itu())), nullptr, 0);
         },
         INVALID_PARAM},
        {"an RGB page",
         [&](opstest::Inputs& in) {
             return RstDRIFT::create(in(opstest::source_of(page, RstColorType::rgb())), &white, 0);
         },
         INVALID_DATA},
        {"a page without rows (no strip height to divide by)",
         [&](opstest::Inputs& in) {
             return RstDRIFT::create(in(opstest::source_of(constant_lab(8, 0, 255), mrctest::itu())), &white,
                                     0);
         },
         INVALID_DATA},
        {"colour background with an overlap as high as the strips",
         [&](opstest::Inputs& in) {
             return RstDRIFT::create(in(opstest::source_of(page, mrctest::itu())), &colour, 0);
         },
         INVALID_PARAM},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto [status, text] = opstest::refusal(row.make);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(text, "RstDRIFT::create()");
    }
}

} // namespace
