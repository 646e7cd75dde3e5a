// The colour conversion dispatcher and the conversion of colour maps.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstHSLColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "tests/compactpdf/rst/colour/ColourTestSupport.h"

#include <gtest/gtest.h>

using namespace colourtest;

namespace {

// One colour type with its 8-bit codes for white and black. The vectors also set the sample count
// of the source, so their length must equal the type's channel count.
struct Space {
    const char* name;
    const RstColorType* type;
    std::vector<uint8_t> white;
    std::vector<uint8_t> black;
};

// The codes differ because the types place neutral differently: YCbCr and CIELAB centre both
// colour axes on 128, ITU Lab centres its last axis on 96, and HSL carries lightness in its third
// sample. Reversed gray, CMY and CMYK count ink, so white is 0; CMYK black is expected as K alone.
std::vector<Space> spaces() {
    return {
        {"RGB", RstColorType::rgb(), {255, 255, 255}, {0, 0, 0}},
        {"YCbCr", RstColorType::ycbcr(), {255, 128, 128}, {0, 128, 128}},
        {"HSL", RstHSLColorType::instance(), {0, 0, 255}, {0, 0, 0}},
        {"Gray", RstColorType::gray(), {255}, {0}},
        {"reversed gray", RstColorType::gray_reverse(), {0}, {255}},
        {"CMY", RstColorType::cmy(), {0, 0, 0}, {255, 255, 255}},
        {"CMYK", RstColorType::cmyk(), {0, 0, 0, 0}, {0, 0, 0, 255}},
        {"ITU Lab", RstLABColorType::itu_instance(), {255, 128, 96}, {0, 128, 96}},
        {"CIELAB", RstLABColorType::instance(), {255, 128, 128}, {0, 128, 128}},
        {"L*", RstColorType::lstar(), {255}, {0}},
    };
}

// Converts one pixel of an 8-bit raster; fails the test when no node is made.
std::vector<uint8_t> convert(const RstColorType* from, const std::vector<uint8_t>& pixel,
                             const RstColorType* to) {
    // The sample count is taken from the pixel, so a vector of the wrong length would describe a
    // different raster rather than fail here.
    auto* src = new LineSource(header_of(1, 1, 8, static_cast<int>(pixel.size()), from), {pixel});
    auto* node = dynamic_cast<RstRead*>(RstTransformColorTo::create(src, to));
    EXPECT_NE(node, nullptr);
    if (node == nullptr) {
        src->release();
        return {};
    }
    // The header is read from the last node of the chain, so it must name the requested type even
    // when the conversion went through intermediate types.
    const RstHeader h(node);
    EXPECT_EQ(h.color_type, to);
    EXPECT_EQ(h.samples_per_pixel, to->channels());
    const auto lines = read_all(node);
    node->release();
    return lines.empty() ? std::vector<uint8_t>{} : lines[0];
}

// The tolerance is inclusive. The size assertion leaves only this helper, not the calling test,
// and it keeps the loop from indexing past a shorter vector, such as the empty one convert gives
// when it fails.
void expect_near(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], want[i], tolerance) << "sample " << i;
    }
}

} // namespace

TEST(RstTransformColorTo, WhiteAndBlackStayWhiteAndBlackBetweenAllTypes) {
    // Every pair of the ten types, over the direct steps and the hops through RGB, gray and CIELAB.
    for (const auto& from : spaces()) {
        for (const auto& to : spaces()) {
            // Equal types make no conversion: create answers the source itself. Ten by ten without
            // the diagonal leaves 90 ordered pairs.
            if (from.type == to.type) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << from.name << " to " << to.name);
            auto white = convert(from.type, from.white, to.type);
            auto black = convert(from.type, from.black, to.type);
            // The sizes are checked before the third sample is read, since a failed convert gives
            // an empty vector. Zeroing hue and saturation matches the zeros in the HSL entry of
            // spaces(), so just lightness is compared.
            if (to.type == RstHSLColorType::instance() && white.size() == 3 && black.size() == 3) {
                // Hue and saturation of a colour a step away from white or black are arbitrary (a
                // one-step tint is fully saturated at that lightness); only the lightness must hold.
                white = {0, 0, white[2]};
                black = {0, 0, black[2]};
            }
            // Two steps are allowed because every hop rounds to 8 bits again and the errors can
            // add up.
            expect_near(white, to.white, 2);
            expect_near(black, to.black, 2);
        }
    }
}

TEST(RstTransformColorTo, KnownConversions) {
    struct Case {
        const char* why;
        const RstColorType* from;
        std::vector<uint8_t> in;
        const RstColorType* to;
        std::vector<uint8_t> out;
    };
    // Worked values: dark red (100, 50, 0) has 100 as its largest channel, so K = 255 - 100 = 155,
    // and C, M, Y are the distances from 100: 0, 50, 100. Pure green weighs 0.7152, and 0.7152 *
    // 255 = 182.4 gives 182. Gray 128 has luminance (128 / 255)^2.2 = 0.2195, which is L* 54.0, or
    // 138 on the 0 to 255 scale. Pure red has lightness 127.5, rounded up to 128.
    const Case cases[] = {
        {"red to CMYK", RstColorType::rgb(), {255, 0, 0}, RstColorType::cmyk(), {0, 255, 255, 0}},
        {"dark red to CMYK keeps the largest channel as 255 - K",
         RstColorType::rgb(),
         {100, 50, 0},
         RstColorType::cmyk(),
         {0, 50, 100, 155}},
        {"K = 255 is black whatever C, M, Y",
         RstColorType::cmyk(),
         {40, 90, 200, 255},
         RstColorType::gray(),
         {0}},
        {"to reversed gray the result is complemented",
         RstColorType::cmyk(),
         {0, 0, 0, 255},
         RstColorType::gray_reverse(),
         {255}},
        {"reversed gray becomes K",
         RstColorType::gray_reverse(),
         {200},
         RstColorType::cmyk(),
         {0, 0, 0, 200}},
        {"gray to L* through the 2.2 curve", RstColorType::gray(), {128}, RstColorType::lstar(), {138}},
        {"L* to gray", RstColorType::lstar(), {128}, RstColorType::gray(), {119}},
        {"RGB to gray by the sRGB luminance weights",
         RstColorType::rgb(),
         {0, 255, 0},
         RstColorType::gray(),
         {182}},
        {"YCbCr to gray keeps Y", RstColorType::ycbcr(), {77, 1, 250}, RstColorType::gray(), {77}},
        {"CIELAB to L* keeps L", RstColorType::lab(), {77, 1, 250}, RstColorType::lstar(), {77}},
        {"RGB to CMY", RstColorType::rgb(), {255, 0, 10}, RstColorType::cmy(), {0, 255, 245}},
        {"RGB to HSL", RstColorType::rgb(), {255, 0, 0}, RstHSLColorType::instance(), {0, 255, 128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Compared exactly, unlike the white and black test, so a change in rounding or in the
        // route between two types shows up here.
        EXPECT_EQ(convert(c.from, c.in, c.to), c.out);
    }
    // YCbCr of mid gray and back.
    expect_near(convert(RstColorType::ycbcr(),
                        convert(RstColorType::rgb(), {200, 100, 50}, RstColorType::ycbcr()),
                        RstColorType::rgb()),
                {200, 100, 50}, 1);
}

TEST(RstTransformColorTo, SameTypeAnswersTheInput) {
    auto* src = new LineSource(header_of(1, 1, 8, 3, RstColorType::rgb()), {{1, 2, 3}});
    EXPECT_EQ(RstTransformColorTo::create(src, RstColorType::rgb()), src);
    // Source and result are one object, so there is one release.
    src->release();
}

TEST(RstTransformColorTo, Refusals) {
    struct Case {
        const char* why;
        RstHeader header;
        const RstColorType* to;
        int32_t status;
    };
    // The status tells which side is at fault: a missing or unknown target is a bad parameter, an
    // input whose type is null or unknown is an unknown colour space, and a known pair at an
    // unsupported depth is not implemented.
    const Case cases[] = {
        {"no target", header_of(1, 1, 8, 3, RstColorType::rgb()), nullptr, INVALID_PARAM},
        {"the unknown target", header_of(1, 1, 8, 3, RstColorType::rgb()), RstColorType::unknown(),
         INVALID_PARAM},
        {"an input without colour type", header_of(1, 1, 8, 3), RstColorType::gray(), UNKNOWN_CSPACE},
        {"the unknown input type", header_of(1, 1, 8, 3, RstColorType::unknown()), RstColorType::gray(),
         UNKNOWN_CSPACE},
        {"16-bit gray to L*", header_of(1, 1, 16, 1, RstColorType::gray()), RstColorType::lstar(),
         NOT_IMPLEMENTED},
        {"16-bit L* to gray", header_of(1, 1, 16, 1, RstColorType::lstar()), RstColorType::gray(),
         NOT_IMPLEMENTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Reports reports;
        // Six bytes cover the largest pixel of these rows, three 8-bit samples or one 16-bit
        // sample.
        auto* src = new LineSource(c.header, {std::vector<uint8_t>(6)});
        EXPECT_EQ(raised([&] { RstTransformColorTo::create(src, c.to); }), c.status);
        EXPECT_EQ(reports.last().text, "RstTransformColorTo::create()");
        src->release();
    }
    {
        SCOPED_TRACE("1-bit gray has no matrix to RGB");
        auto* src = new LineSource(header_of(8, 1, 1, 1, RstColorType::gray()), {{0xF0}});
        // The status differs from the 16-bit rows above: this depth is refused as invalid data. No
        // recorder is set up, so the report's text is left unchecked.
        EXPECT_EQ(raised([&] { RstTransformColorTo::create(src, RstColorType::rgb()); }), INVALID_DATA);
        src->release();
    }
    {
        SCOPED_TRACE("1-bit gray still goes to CMYK through reversed gray");
        auto* src = new LineSource(header_of(8, 1, 1, 1, RstColorType::gray()), {{0xF0}});
        auto* node = dynamic_cast<RstRead*>(RstTransformColorTo::create(src, RstColorType::cmyk()));
        ASSERT_NE(node, nullptr);
        const auto lines = read_all(node);
        // Eight pixels of four 1-bit samples take 32 bits, hence four bytes with two pixels in
        // each. Complementing 0xF0 gives K bits 0000 1111; K is the lowest bit of its nibble, so
        // two black pixels make 0x11.
        ASSERT_EQ(lines.size(), 1u);
        // Pixels 1111 0000 become K = 0 for the first four: 0000 0000 ... then K = 1.
        EXPECT_EQ(lines[0], (std::vector<uint8_t>{0x00, 0x00, 0x11, 0x11}));
        node->release();
    }
}

TEST(RstTransformColorTo, ColourMappedRastersConvertTheirMap) {
    // One sample per pixel under an RGB type is right for a mapped raster: the sample is an index,
    // and the type describes the map's entries, here white, black and green.
    RstHeader h = header_of(4, 1, 8, 1, RstColorType::rgb());
    const std::vector<uint8_t> entries{255, 255, 255, 0, 0, 0, 0, 255, 0};
    h.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 3, entries.data()));
    auto* src = new LineSource(h, {{2, 1, 0, 2}});
    auto* node = dynamic_cast<RstRead*>(RstTransformColorTo::create(src, RstColorType::gray()));
    ASSERT_NE(node, nullptr);
    const RstHeader out(node);
    EXPECT_EQ(out.color_type, RstColorType::gray());
    EXPECT_EQ(out.samples_per_pixel, 1);
    ASSERT_TRUE(out.colormap);
    EXPECT_EQ(out.colormap->entries(), 3);
    // The map keeps its three entries but shrinks to one channel, so the table compared below is
    // three bytes long. Green becomes 182 by the same weight as for a direct pixel.
    EXPECT_EQ(out.colormap->channels(), 1);
    EXPECT_EQ((std::vector<uint8_t>(out.colormap->table(), out.colormap->table() + 3)),
              (std::vector<uint8_t>{255, 0, 182}));
    EXPECT_EQ(read_all(node), (std::vector<std::vector<uint8_t>>{{2, 1, 0, 2}})) << "indices pass unchanged";
    node->release();
}
