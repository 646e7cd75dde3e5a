/*
 * Checks how a light mask and a dark mask over the same grey image are merged into one bilevel
 * mask. Pictures are drawn as grids of booleans, packed into raw or run-length sources by
 * mask_source(), and sent through the node by separate(), which decodes the result back to packed
 * rows for comparison. The mode selects the dark mask (0), the light mask (1) or both joined (2).
 * Where a light and a dark region touch, the grey around them decides which one is dropped as
 * background.
 */
#include "compactpdf/rst/mrc/zudaz/RstRemoveBackground.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/ops/RstDecodeRLE.h"
#include "compactpdf/rst/ops/RstEncodeRLE.h"

#include "tests/compactpdf/rst/mrc/label/LabelTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Picture = std::vector<std::vector<bool>>;

Picture blank(int w, int h) {
    return Picture(static_cast<size_t>(h), std::vector<bool>(static_cast<size_t>(w), false));
}

// Bounds are inclusive and not clipped, so the box must lie inside the picture; v = false cuts a
// hole into an earlier box.
void fill(Picture& p, int l, int t, int r, int b, bool v = true) {
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x)
            p[static_cast<size_t>(y)][static_cast<size_t>(x)] = v;
}

Picture join(const Picture& a, const Picture& b) {
    Picture out = a;
    for (size_t y = 0; y < out.size(); ++y)
        for (size_t x = 0; x < out[y].size(); ++x)
            out[y][x] = a[y][x] || b[y][x];
    return out;
}

RstRoot* mask_source(const Picture& p, int w, bool runs) {
    rsttest::FakeLineSource* src = opstest::source_of(labeltest::bits_of(p, w), RstColorType::gray_reverse());
    return runs ? RstEncodeRLE::create(src) : src;
}

std::vector<std::vector<uint8_t>> separate(const opstest::Image& grey, const Picture& light,
                                           const Picture& dark, uint32_t mode, bool runs) {
    RstRoot* node =
        RstRemoveBackground::create(opstest::source_of(grey), mask_source(light, grey.width, runs),
                                    mask_source(dark, grey.width, runs), 1, mode);
    EXPECT_NE(node, nullptr);
    // A fatal ASSERT cannot be used in a function that returns a value, so the null case is left
    // by hand before the header is read.
    if (node == nullptr)
        return {};
    // The output is run-length coded even when both masks came in raw, so it has to pass the
    // decoder before its rows can be compared.
    EXPECT_EQ(RstHeader(node).coding, RstHeader::CODING_RLE_BILEVEL);
    return opstest::drain(RstDecodeRLE::create(node)).rows;
}

// Columns 7 to 13 separate the two boxes, and each lies within grey of its own level, so neither
// has a partner to compete with. Both mask codings must give the same result in each mode.
TEST(RstRemoveBackground, MasksInSeparateRegionsPassUnchanged) {
    const int w = 24, h = 10;
    Picture light = blank(w, h), dark = blank(w, h);
    fill(light, 2, 2, 6, 6);
    fill(dark, 14, 2, 20, 7);
    const opstest::Image grey =
        opstest::make_image(w, h, 1, [](int x, int, int) { return uint8_t(x < 12 ? 230 : 30); });
    for (bool runs : {false, true}) {
        SCOPED_TRACE(runs ? "run-length masks" : "raw masks");
        EXPECT_EQ(separate(grey, light, dark, 0, runs), labeltest::bits_of(dark, w).rows);
        EXPECT_EQ(separate(grey, light, dark, 1, runs), labeltest::bits_of(light, w).rows);
        EXPECT_EQ(separate(grey, light, dark, 2, runs), labeltest::bits_of(join(light, dark), w).rows);
    }
}

TEST(RstRemoveBackground, TheSideNearerTheSurroundIsDropped) {
    // A light patch (200) with dark text (40) inside it. Around the patch the page is dark (40) in the first
    // case: the dark text goes as background and the patch stays. On a light page (200) the patch is the
    // background instead and the text stays.
    const int w = 20, h = 12;
    Picture light = blank(w, h), dark = blank(w, h);
    fill(light, 4, 3, 15, 8);
    // The hole has exactly the bounds of the dark text, so the two masks touch but share no pixel.
    fill(light, 8, 5, 11, 6, false);
    fill(dark, 8, 5, 11, 6);
    // A lone dark mark elsewhere has no light partner and always stays.
    Picture lone = blank(w, h);
    fill(lone, 1, 10, 2, 10);
    const Picture darkAll = join(dark, lone);
    struct Case {
        const char* why;
        uint8_t surround;
        Picture want;
    };
    // With a surround of 40 the text differs from it by 0 and the patch by 160, so the text goes;
    // with 200 the differences swap and the patch goes. The lone mark stays even in the first
    // case, where its grey equals the surround.
    const std::vector<Case> cases = {
        {"dark surround drops the dark text", 40, join(light, lone)},
        {"light surround drops the light patch", 200, darkAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // All returns must have the type uint8_t; a plain 40 would be an int and break the
        // deduction of the lambda's return type.
        const opstest::Image grey = opstest::make_image(w, h, 1, [&](int x, int y, int) {
            if (dark[static_cast<size_t>(y)][static_cast<size_t>(x)] ||
                lone[static_cast<size_t>(y)][static_cast<size_t>(x)])
                return uint8_t{40};
            if (light[static_cast<size_t>(y)][static_cast<size_t>(x)])
                return uint8_t{200};
            return c.surround;
        });
        EXPECT_EQ(separate(grey, light, darkAll, 2, false), labeltest::bits_of(c.want, w).rows);
    }
}

TEST(RstRemoveBackground, Refusals) {
    auto grey = [](opstest::Inputs& in, int w) {
        return in(opstest::source_of(opstest::random_image(w, 2, 1, 1)));
    };
    auto mask = [](opstest::Inputs& in, int w) {
        return in(opstest::source_of(opstest::make_bits(w, 2, [](int x, int) { return x % 2; })));
    };
    struct Row {
        const char* why;
        std::function<RstRoot*(opstest::Inputs&)> make;
        int32_t status;
    };
    // Wrong arguments are told apart from wrong inputs: a missing mask, a radius of 0 or an
    // unknown mode answers INVALID_PARAM, while masks of the wrong depth or width answer
    // INVALID_DATA.
    const std::vector<Row> rows = {
        {"no dark mask",
         [&](opstest::Inputs& in) {
             return RstRemoveBackground::create(grey(in, 4), mask(in, 4), nullptr, 1, 2);
         },
         INVALID_PARAM},
        {"radius 0",
         [&](opstest::Inputs& in) {
             return RstRemoveBackground::create(grey(in, 4), mask(in, 4), mask(in, 4), 0, 2);
         },
         INVALID_PARAM},
        {"mode 3",
         [&](opstest::Inputs& in) {
             return RstRemoveBackground::create(grey(in, 4), mask(in, 4), mask(in, 4), 1, 3);
         },
         INVALID_PARAM},
        {"8-bit light mask",
         [&](opstest::Inputs& in) {
             return RstRemoveBackground::create(grey(in, 4), grey(in, 4), mask(in, 4), 1, 2);
         },
         INVALID_DATA},
        {"mask of another width",
         [&](opstest::Inputs& in) {
             return RstRemoveBackground::create(grey(in, 4), mask(in, 4), mask(in, 6), 1, 2);
         },
         INVALID_DATA},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto [status, text] = opstest::refusal(row.make);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(text, "RstRemoveBackground::create()");
    }
}

} // namespace
