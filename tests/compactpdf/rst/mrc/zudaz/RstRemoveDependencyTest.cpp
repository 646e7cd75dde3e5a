/*
 * Checks which connected parts of a one-bit mask survive, judged by the grey image beneath them.
 * Without the strict flag the grey along a component's contour decides; with it, a parameter block
 * adds tests of size and shape, and a found flag reports the outcome. page_of() draws components
 * into a mask together with the expected result, grey_of() derives a matching grey image, and
 * run() builds the node, checks its header and reads it out. The last test covers how the
 * parameter block is derived from a resolution.
 */
#include "compactpdf/rst/mrc/zudaz/RstRemoveDependency.h"

#include "compactpdf/rst/colour/RstColorType.h"

#include "tests/compactpdf/rst/mrc/label/LabelTestSupport.h"

#include <gtest/gtest.h>

namespace {

/// A filled box of the mask, inclusive bounds.
struct Box {
    int left, top, right, bottom;
};

// The boxes together draw one shape, so they must touch each other and keep clear of other
// components. The flag kept is the expected verdict, and what names the component in a failure
// message.
struct Component {
    const char* what;
    std::vector<Box> boxes;
    bool kept;
};

struct Page {
    int width, height;
    std::vector<std::vector<bool>> mask, expected;
};

Page page_of(int w, int h, const std::vector<Component>& components) {
    Page p{w, h, {}, {}};
    p.mask.assign(static_cast<size_t>(h), std::vector<bool>(static_cast<size_t>(w), false));
    // Copied while the mask is still blank; from here on the expected picture receives only the
    // boxes of kept components.
    p.expected = p.mask;
    for (const Component& c : components)
        for (const Box& b : c.boxes)
            for (int y = b.top; y <= b.bottom; ++y)
                for (int x = b.left; x <= b.right; ++x) {
                    p.mask[static_cast<size_t>(y)][static_cast<size_t>(x)] = true;
                    if (c.kept)
                        p.expected[static_cast<size_t>(y)][static_cast<size_t>(x)] = true;
                }
    return p;
}

/// Grey of the page: dark (20) under the mask, light (220) elsewhere.
opstest::Image grey_of(const Page& p) {
    return opstest::make_image(p.width, p.height, 1, [&](int x, int y, int) {
        return p.mask[static_cast<size_t>(y)][static_cast<size_t>(x)] ? uint8_t{20} : uint8_t{220};
    });
}

// Tests that are not strict pass null for block and found; a strict run needs both.
opstest::Image run(const opstest::Image& grey, const std::vector<std::vector<bool>>& mask, bool strict,
                   const RstALiVEParam* block, bool* found) {
    RstRoot* node = RstRemoveDependency::create(opstest::source_of(grey),
                                                opstest::source_of(labeltest::bits_of(mask, grey.width)),
                                                strict, block, found);
    EXPECT_NE(node, nullptr);
    if (node == nullptr)
        return {};
    const RstHeader h(node);
    EXPECT_EQ(h.bits_per_sample, 1);
    EXPECT_EQ(h.coding, RstHeader::CODING_RAW);
    EXPECT_TRUE(h.color_type != nullptr && h.color_type->is_gray_reverse());
    return opstest::drain(node);
}

// The contour is the 4 x 3 box around the run, columns 1 to 4 and rows 2 to 4, less its two
// pixels: 12 - 2 = 10. The near pixels change only the grey and stay outside the mask.
TEST(RstRemoveDependency, ContourShareDecides) {
    // A two-pixel run (grey 50) has ten contour pixels on a 200 background; contour pixels set to 50 lie
    // within the distance of its mean. One in ten (10 %) keeps it, two (20 %) remove it. The lone pixel
    // at (9, 1) stands out and is always kept.
    struct Case {
        const char* why;
        std::vector<std::pair<int, int>> nearPixels;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"no contour pixel near its grey", {}, true},
        {"exactly 10 % near", {{1, 3}}, true},
        {"20 % near", {{1, 3}, {4, 3}}, false},
        {"whole contour near",
         {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {1, 3}, {4, 3}, {1, 4}, {2, 4}, {3, 4}, {4, 4}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        opstest::Image grey = opstest::make_image(12, 7, 1, [](int, int, int) { return uint8_t{200}; });
        grey.rows[3][2] = grey.rows[3][3] = 50;
        grey.rows[1][9] = 0;
        // The pairs are column then row, while the image is indexed by row first.
        for (auto [x, y] : c.nearPixels)
            grey.rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = 50;
        std::vector<std::vector<bool>> mask(7, std::vector<bool>(12, false));
        mask[3][2] = mask[3][3] = true;
        mask[1][9] = true;
        std::vector<std::vector<bool>> want(7, std::vector<bool>(12, false));
        want[1][9] = true;
        want[3][2] = want[3][3] = c.kept;
        EXPECT_EQ(run(grey, mask, false, nullptr, nullptr).rows, labeltest::bits_of(want, 12).rows);
    }
}

TEST(RstRemoveDependency, EmptyMaskGivesEmptyMask) {
    const opstest::Image grey = opstest::random_image(9, 4, 1, 3);
    const std::vector<std::vector<bool>> mask(4, std::vector<bool>(9, false));
    EXPECT_EQ(run(grey, mask, false, nullptr, nullptr).rows, labeltest::bits_of(mask, 9).rows);
    RstALiVEParam block = RstALiVEParam::fill(300, 64, 0);
    // Starts as true so that the check below proves the call itself wrote false.
    bool found = true;
    EXPECT_EQ(run(grey, mask, true, &block, &found).rows, labeltest::bits_of(mask, 9).rows);
    EXPECT_FALSE(found);
}

TEST(RstRemoveDependency, StrictSizeTests) {
    // One "inch" of 32 pixels keeps the page small; the small size stays 3 as at 400 dpi.
    RstALiVEParam block = RstALiVEParam::fill(400, 64, 0);
    ASSERT_EQ(block.small_size, 3u);
    ASSERT_EQ(block.window_size, 151u);
    // Changed only after fill(), so the window and small sizes keep the values derived from 400
    // while the inch used by the size tests shrinks to 32 pixels.
    block.resolution = 32;
    // With a small size of 3, a 3 x 3 blob goes and a 4 x 4 blob stays. Frame and L both span 40 x
    // 40, above the inch of 32, so the verdict rests on their shape and not on their extent. The
    // corner blob ends at column 129 and row 59, the last of the page, so part of its contour
    // falls outside the image. Since grey_of() gives every component strong contrast, the contour
    // test is no reason for a removal here.
    const std::vector<Component> components = {
        {"3 x 3 blob is tiny", {{60, 50, 62, 52}}, false},
        {"4 x 4 blob is small and kept", {{66, 50, 69, 53}}, true},
        {"frame of 2-pixel lines over an inch",
         {{2, 2, 41, 3}, {2, 40, 41, 41}, {2, 4, 3, 39}, {40, 4, 41, 39}},
         true},
        {"solid blob over an inch", {{45, 2, 78, 35}}, false},
        {"long thin line is elongated", {{2, 50, 51, 50}}, true},
        {"L of two sides is no frame", {{85, 2, 86, 41}, {87, 40, 124, 41}}, false},
        {"blob in the bottom-right corner", {{126, 56, 129, 59}}, true},
    };
    const Page p = page_of(130, 60, components);
    bool found = false;
    const opstest::Image out = run(grey_of(p), p.mask, true, &block, &found);
    EXPECT_TRUE(found);
    const opstest::Image want = labeltest::bits_of(p.expected, p.width);
    ASSERT_EQ(out.rows.size(), want.rows.size());
    // Checks the first pixel of each component so that a failure names it; the comparison of all
    // rows afterwards catches stray or partly removed pixels.
    for (const Component& c : components) {
        const Box& b = c.boxes[0];
        EXPECT_EQ(out.at(b.left, b.top) == 1, c.kept) << c.what;
    }
    EXPECT_EQ(out.rows, want.rows);
}

TEST(RstRemoveDependency, StrictWithOnlyTinyComponentsFindsNothing) {
    RstALiVEParam block = RstALiVEParam::fill(400, 64, 0);
    // Neither component exceeds 3 pixels in width or height, the small size at 400 dpi, so both go
    // and found must turn false.
    const Page p = page_of(20, 10, {{"dot", {{2, 2, 2, 2}}, false}, {"3 x 2", {{10, 5, 12, 6}}, false}});
    bool found = true;
    EXPECT_EQ(run(grey_of(p), p.mask, true, &block, &found).rows, labeltest::bits_of(p.expected, 20).rows);
    EXPECT_FALSE(found);
}

TEST(RstRemoveDependency, Refusals) {
    const RstALiVEParam block = RstALiVEParam::fill(300, 64, 0);
    bool found = false;
    auto grey = [](opstest::Inputs& in, int w) {
        return in(opstest::source_of(opstest::random_image(w, 2, 1, 1)));
    };
    auto mask = [](opstest::Inputs& in, int w) {
        return in(opstest::source_of(opstest::make_bits(w, 2, [](int, int) { return 1; })));
    };
    struct Row {
        const char* why;
        std::function<RstRoot*(opstest::Inputs&)> make;
        int32_t status;
    };
    // The strict rows each leave out one of the two pointers that strict mode needs. In the last
    // row both nodes are valid on their own, and only the widths 4 and 5 disagree.
    const std::vector<Row> rows = {
        {"no grey",
         [&](opstest::Inputs& in) {
             return RstRemoveDependency::create(nullptr, mask(in, 4), false, nullptr, nullptr);
         },
         INVALID_PARAM},
        {"strict without block",
         [&](opstest::Inputs& in) {
             return RstRemoveDependency::create(grey(in, 4), mask(in, 4), true, nullptr, &found);
         },
         INVALID_PARAM},
        {"strict without found",
         [&](opstest::Inputs& in) {
             return RstRemoveDependency::create(grey(in, 4), mask(in, 4), true, &block, nullptr);
         },
         INVALID_PARAM},
        {"8-bit mask",
         [&](opstest::Inputs& in) {
             return RstRemoveDependency::create(grey(in, 4), grey(in, 4), false, nullptr, nullptr);
         },
         INVALID_DATA},
        {"sizes differ",
         [&](opstest::Inputs& in) {
             return RstRemoveDependency::create(grey(in, 4), mask(in, 5), false, nullptr, nullptr);
         },
         INVALID_DATA},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto [status, text] = opstest::refusal(row.make);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(text, "RstRemoveDependency::create()");
    }
}

TEST(RstALiVEParam, FilledFromResolution) {
    struct Row {
        uint32_t dpi, overlap, window, small, overlapAfter;
    };
    // The overlap is capped at half the window, rounded down: 75 becomes 56 for a window of 113
    // and 38 for one of 76, while 40 is below the cap and passes unchanged. The window values
    // agree with three eighths of the resolution, rounded down, plus one: 300 gives 112 + 1.
    for (const Row r : {Row{400, 75, 151, 3, 75}, Row{300, 75, 113, 2, 56}, Row{200, 75, 76, 2, 38},
                        Row{300, 40, 113, 2, 40}}) {
        SCOPED_TRACE(r.dpi);
        const RstALiVEParam p = RstALiVEParam::fill(r.dpi, 256, r.overlap);
        EXPECT_EQ(p.window_size, r.window);
        EXPECT_EQ(p.small_size, r.small);
        EXPECT_EQ(p.overlap, r.overlapAfter);
        // The strip height is passed through as given, and the three limits below are the same at
        // each resolution tried.
        EXPECT_EQ(p.strip_height, 256u);
        EXPECT_EQ(p.dark_threshold, 30u);
        EXPECT_EQ(p.contour_distance, 30u);
        EXPECT_EQ(p.contour_share, 10u);
    }
}

} // namespace
