// The stroke pattern match: which window positions are strokes, and where their marks land.
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/zudaz/RstALiVEPatternMatch.h"
#include "tests/compactpdf/rst/mrc/MrcTestSupport.h"

#include <gtest/gtest.h>

namespace {

using opstest::Image;

/// Runs the match of a kind over an 8-bit image.
Image match(const Image& grey, uint32_t kind, uint8_t border = 0) {
    const RstKernel kernel = RstALiVEPatternMatch::pattern(kind);
    RstRoot* node = RstALiVEPatternMatch::create(opstest::source_of(grey), &kernel, &border,
                                                 RstALiVEPatternMatch::parameters(kind));
    EXPECT_NE(node, nullptr);
    return node != nullptr ? opstest::drain(node) : Image{};
}

/// A dark (255) vertical band of columns [x0, x1) over rows [y0, y1) on white (0).
Image band(int width, int height, int x0, int x1, int y0, int y1) {
    return opstest::make_image(width, height, 1, [=](int x, int y, int) {
        return static_cast<uint8_t>(x >= x0 && x < x1 && y >= y0 && y < y1 ? 255 : 0);
    });
}

TEST(RstALiVEPatternMatch, UniformImagesHaveNoMarks) {
    for (uint32_t kind : {1u, 2u})
        for (uint8_t v : {uint8_t(0), uint8_t(128), uint8_t(255)}) {
            SCOPED_TRACE(::testing::Message() << "kind " << kind << ", value " << int(v));
            const Image out = match(opstest::make_image(20, 16, 1, [v](int, int, int) { return v; }), kind);
            ASSERT_EQ(out.height, 16);
            // Away from the white border (a grey image meets it as a real edge) nothing is a stroke.
            for (int y = 3; y < 13; ++y)
                for (int x = 3; x < 17; ++x)
                    ASSERT_EQ(out.at(x, y), 0) << x << "," << y;
        }
}

TEST(RstALiVEPatternMatch, StraightStrokesAreMarkedInPlace) {
    struct Case {
        const char* why;
        uint32_t kind;
        int x0, x1;         // the stroke's columns (rows 0..23)
        int markX0, markX1; // columns marked on every row away from the ends
        bool anyMark;
    };
    const Case cases[] = {
        {"one-pixel line, 5 x 5 pattern: every pixel of the line", 1, 10, 11, 10, 11, true},
        {"one-pixel line, 7 x 7 pattern: six core cells at the smallest value", 2, 10, 11, 0, 0, false},
        {"three-pixel line, 7 x 7 pattern: the 3 x 3 squares cover the line", 2, 9, 12, 9, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Image out = match(band(24, 24, c.x0, c.x1, 0, 24), c.kind);
        ASSERT_EQ(out.width, 24);
        ASSERT_EQ(out.height, 24);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const bool interior = y >= 3 && y < 21;
                const bool inMark = c.anyMark && x >= c.markX0 && x < c.markX1;
                if (!c.anyMark || x < c.markX0 - 1 || x > c.markX1) {
                    ASSERT_EQ(out.at(x, y), 0) << x << "," << y; // nothing beside the stroke
                } else if (interior && inMark) {
                    ASSERT_EQ(out.at(x, y), 255) << x << "," << y;
                }
            }
    }
}

TEST(RstALiVEPatternMatch, OutputRowsAlignWithInputRows) {
    // A short vertical dash on rows 8..15: its marks stay on those rows (the match evaluates k rows
    // ahead but hands the rows out in place), and nothing appears near the top or bottom border.
    for (uint32_t kind : {1u, 2u}) {
        SCOPED_TRACE(::testing::Message() << "kind " << kind);
        const int x0 = 10, x1 = kind == 1 ? 11 : 13;
        const Image out = match(band(24, 24, x0, x1, 8, 16), kind);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                if (y < 7 || y > 16) {
                    ASSERT_EQ(out.at(x, y), 0) << x << "," << y;
                }
                if (y >= 10 && y <= 13 && x == x0 + (x1 - x0) / 2) {
                    ASSERT_EQ(out.at(x, y), 255) << x << "," << y;
                }
            }
    }
}

TEST(RstALiVEPatternMatch, MarksAboveTheFirstRowAreDropped) {
    // A stroke that starts at row 0 marks windows whose squares reach above the image; those marks must
    // not come back in a later row (rows 2 to 4 lie beside the stroke's end here).
    const Image out = match(band(16, 12, 6, 9, 0, 12), 2);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            if (x < 5 || x > 9) {
                ASSERT_EQ(out.at(x, y), 0) << x << "," << y;
            }
}

TEST(RstALiVEPatternMatch, ReadAfterResetRepeatsTheMarks) {
    const Image grey = band(16, 16, 5, 8, 2, 14);
    const RstKernel kernel = RstALiVEPatternMatch::pattern(2);
    const uint8_t border = 0;
    auto* node = dynamic_cast<RstRead*>(RstALiVEPatternMatch::create(
        opstest::source_of(grey), &kernel, &border, RstALiVEPatternMatch::parameters(2)));
    ASSERT_NE(node, nullptr);
    const auto first = rsttest::read_all(node);
    node->reset();
    std::vector<uint8_t> line(16);
    ASSERT_EQ(node->skip(5), 5);
    ASSERT_EQ(node->read(line.data()), 16);
    EXPECT_EQ(line, first[5]);
    node->release();
}

TEST(RstALiVEPatternMatch, Refusals) {
    const Image grey = band(8, 8, 2, 4, 0, 8);
    const RstKernel good = RstALiVEPatternMatch::pattern(1);
    RstKernel even;
    const int32_t four[16] = {255, 1, 2, 3, 4, -1, -2, -3, -4, 0, 0, 0, 0, 0, 0, 0};
    even.set(4, 4, 2, 2, four);
    const uint8_t border = 0;
    RstALiVEMatchParam kind3 = RstALiVEPatternMatch::parameters(1);
    kind3.kind = 3;
    struct Row {
        const char* why;
        std::function<RstRoot*(opstest::Inputs&)> make;
        int32_t status;
    };
    const Row rows[] = {
        {"null source",
         [&](opstest::Inputs&) {
             return RstALiVEPatternMatch::create(nullptr, &good, &border,
                                                 RstALiVEPatternMatch::parameters(1));
         },
         INVALID_PARAM},
        {"null kernel",
         [&](opstest::Inputs& in) {
             return RstALiVEPatternMatch::create(in(opstest::source_of(grey)), nullptr, &border,
                                                 RstALiVEPatternMatch::parameters(1));
         },
         INVALID_PARAM},
        {"null border value",
         [&](opstest::Inputs& in) {
             return RstALiVEPatternMatch::create(in(opstest::source_of(grey)), &good, nullptr,
                                                 RstALiVEPatternMatch::parameters(1));
         },
         INVALID_PARAM},
        {"a kernel without a centre",
         [&](opstest::Inputs& in) {
             return RstALiVEPatternMatch::create(in(opstest::source_of(grey)), &even, &border,
                                                 RstALiVEPatternMatch::parameters(1));
         },
         INVALID_PARAM},
        {"kind 3",
         [&](opstest::Inputs& in) {
             return RstALiVEPatternMatch::create(in(opstest::source_of(grey)), &good, &border, kind3);
         },
         INVALID_PARAM},
        {"a three-sample source",
         [&](opstest::Inputs& in) {
             return RstALiVEPatternMatch::create(in(opstest::source_of(opstest::random_image(8, 8, 3, 1))),
                                                 &good, &border, RstALiVEPatternMatch::parameters(1));
         },
         INVALID_DATA},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto [status, text] = opstest::refusal(row.make);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(text, "RstALiVEPatternMatch::create()");
    }
}

} // namespace
