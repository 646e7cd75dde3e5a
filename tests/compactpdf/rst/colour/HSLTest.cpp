// RGB and HSL transformers and their stages.

#include "compactpdf/rst/colour/CtHSLToRGB.h"
#include "compactpdf/rst/colour/CtRGBToHSL.h"
#include "compactpdf/rst/colour/RstColorAttributes.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstHSLColorType.h"
#include "compactpdf/rst/colour/RstTransformColorHSLToRGB.h"
#include "compactpdf/rst/colour/RstTransformColorRGBToHSL.h"
#include "tests/compactpdf/rst/colour/ColourTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace colourtest;

namespace {
using Px = std::array<uint32_t, 3>;
// One pixel in and the pixel expected out. The 32-bit components let the same table type hold both
// 8-bit and 16-bit samples.
struct Row {
    const char* why;
    Px in;
    Px out;
};

// Storage is the element type of both input and output and must match the sample width of the
// transformer, because run hands it bare pointers to such elements. Row values are narrowed to it
// by a cast, so they have to fit. Each row is one pixel; the output is widened back to Px for the
// comparison.
template <class T, class Storage>
void expect_rows(const ColorTransformer& t, std::initializer_list<Row> rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        const std::vector<Storage> in{static_cast<Storage>(row.in[0]), static_cast<Storage>(row.in[1]),
                                      static_cast<Storage>(row.in[2])};
        const auto out = run<Storage>(t, in);
        EXPECT_EQ((Px{out[0], out[1], out[2]}), row.out);
    }
}
} // namespace

// Hue counts 256 steps to a full turn: yellow is a sixth, 42.7, so 43, and (255, 0, 1) comes to
// 255.8, which rounds to 256 and wraps to 0. For brown (200, 100, 50) the spread is 150 and the
// sum of extremes 250, giving hue 50 / 150 / 6 * 256 = 14, saturation 150 / 250 * 255 = 153 and
// lightness 125.
TEST(RGBToHSL, EightBit) {
    expect_rows<UIntNBit<8>, uint8_t>(
        CtRGBToHSL<UIntNBit<8>, UIntNBit<8>>(),
        {
            {"red", {255, 0, 0}, {0, 255, 128}},
            {"yellow", {255, 255, 0}, {43, 255, 128}},
            {"green", {0, 255, 0}, {85, 255, 128}},
            {"blue", {0, 0, 255}, {171, 255, 128}},
            {"magenta", {255, 0, 255}, {213, 255, 128}},
            {"hue quotient reaches a full turn and wraps", {255, 0, 1}, {0, 255, 128}},
            {"dark green-cyan", {0, 128, 64}, {107, 255, 64}},
            {"brown", {200, 100, 50}, {14, 153, 125}},
            {"green with red and blue", {10, 200, 30}, {90, 231, 105}},
            {"gray", {77, 77, 77}, {0, 0, 77}},
            {"darkest red", {1, 0, 0}, {0, 255, 1}},
            {"lightest red, saturation over the upper half", {255, 254, 254}, {0, 255, 255}},
        });
}

// The way back cannot undo the rounding. Red's lightness 127.5 was stored as 128, so the smallest
// component is 2 * 128 - 255 = 1, not 0. Yellow's hue 43 lies just past a sixth of a turn, which
// already lowers red to 253. With saturation 0, or lightness 0 or 255, the hue has no effect.
TEST(HSLToRGB, EightBit) {
    expect_rows<UIntNBit<8>, uint8_t>(CtHSLToRGB<UIntNBit<8>, UIntNBit<8>>(),
                                      {
                                          {"red comes back a step off", {0, 255, 128}, {255, 1, 1}},
                                          {"yellow", {43, 255, 128}, {253, 255, 1}},
                                          {"cyan", {128, 255, 128}, {1, 255, 255}},
                                          {"blue", {171, 255, 128}, {3, 1, 255}},
                                          {"lower half lightness", {107, 255, 64}, {0, 128, 65}},
                                          {"upper half lightness", {20, 100, 200}, {222, 199, 178}},
                                          {"last sector", {250, 50, 30}, {36, 24, 26}},
                                          {"no saturation is gray", {99, 0, 200}, {200, 200, 200}},
                                          {"black", {99, 180, 0}, {0, 0, 0}},
                                          {"white", {99, 180, 255}, {255, 255, 255}},
                                      });
}

// The same formulas with 65536 hue steps: brown has spread 20000 and sum 40000, so its saturation
// is 32767.5, rounded up to 32768, and its hue 0.5 / 6 * 65536 = 5461. In the last row the
// saturation divides a spread of 1 by 131070 - 131069 = 1, so a sum cut short by overflow would
// change the result.
TEST(RGBToHSL, SixteenBitNeedsWideProducts) {
    expect_rows<UIntNBit<16>, uint16_t>(
        CtRGBToHSL<UIntNBit<16>, UIntNBit<16>>(),
        {
            {"red", {65535, 0, 0}, {0, 65535, 32768}},
            {"blue", {0, 0, 65535}, {43691, 65535, 32768}},
            {"brown", {30000, 20000, 10000}, {5461, 32768, 20000}},
            {"pink", {65535, 0, 32768}, {60075, 65535, 32768}},
            {"lightness product beyond 32 bits", {65535, 65535, 65534}, {10923, 65535, 65535}},
        });
    expect_rows<UIntNBit<16>, uint16_t>(CtHSLToRGB<UIntNBit<16>, UIntNBit<16>>(),
                                        {
                                            {"red", {0, 65535, 32768}, {65535, 1, 1}},
                                            {"orange", {5000, 65535, 32768}, {65535, 30000, 1}},
                                            {"pale orange", {10000, 30000, 40000}, {51689, 49714, 28311}},
                                        });
}

TEST(RGBToHSL, InversesPairUp) {
    const CtRGBToHSL<UIntNBit<16>, UIntNBit<16>> forward;
    // inverse() gives a bare pointer that the test takes ownership of, for each direction.
    std::unique_ptr<ColorTransformer> back(forward.inverse().transformer);
    // The extra parentheses are needed: without them the macro would split its arguments at the
    // comma between the template parameters.
    EXPECT_NE((dynamic_cast<CtHSLToRGB<UIntNBit<16>, UIntNBit<16>>*>(back.get())), nullptr);
    std::unique_ptr<ColorTransformer> again(back->inverse().transformer);
    EXPECT_NE((dynamic_cast<CtRGBToHSL<UIntNBit<16>, UIntNBit<16>>*>(again.get())), nullptr);
}

TEST(RGBToHSLStages, ConvertLinesAndRefuseOtherLayouts) {
    auto* src = new LineSource(header_of(2, 1, 8, 3, RstColorType::rgb()), {{255, 0, 0, 200, 100, 50}});
    auto* hsl = RstTransformColorRGBToHSL::create(src, RstHSLColorType::instance());
    ASSERT_NE(hsl, nullptr);
    // The two stages are chained, so reading a line here pulls it through the HSL stage from the
    // source. Releasing this last node is the only clean-up for the whole chain.
    auto* rgb = dynamic_cast<RstRead*>(RstTransformColorHSLToRGB::create(hsl, RstColorType::rgb()));
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(RstHeader(hsl).color_type, RstHSLColorType::instance());
    const auto lines = read_all(rgb);
    ASSERT_EQ(lines.size(), 1u);
    // Red returns as (255, 1, 1) because of the rounded lightness, while samples 3 to 5 are the
    // brown pixel, whose hue was rounded to 14.
    EXPECT_EQ(lines[0][0], 255);
    EXPECT_EQ(lines[0][1], 1);
    EXPECT_NEAR(lines[0][3], 200, 2) << "there and back moves a component by a step or two at most";
    EXPECT_NEAR(lines[0][4], 100, 2);
    EXPECT_NEAR(lines[0][5], 50, 2);
    rgb->release();

    struct Case {
        const char* why;
        RstHeader header;
        int32_t status;
    };
    // The first row has three one-channel pixels, as many bytes as one RGB pixel, so the line
    // length alone would not give it away; the channel count must be checked. The other two have
    // three channels but a depth or sample format without a transformer.
    const Case cases[] = {
        {"one channel would be read as three", header_of(3, 1, 8, 1), INVALID_PARAM},
        {"12-bit samples", header_of(1, 1, 12, 3), NOT_IMPLEMENTED},
        {"floating-point samples", header_of(1, 1, 32, 3, nullptr, 3), NOT_IMPLEMENTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Reports reports;
        auto* s = new LineSource(c.header, {std::vector<uint8_t>(12)});
        EXPECT_EQ(raised([&] { RstTransformColorRGBToHSL::create(s, nullptr); }), c.status);
        // The text is checked only where the choice of a transformer fails; the channel-count
        // refusal is checked by its status alone.
        if (c.status == NOT_IMPLEMENTED) {
            EXPECT_EQ(reports.last().text, "RstTransformColorRGBToHSL::create_color_transformer()");
        }
        // The same source is offered again, so the first refusal must have left it alive. It is
        // released once, after both.
        EXPECT_EQ(raised([&] { RstTransformColorHSLToRGB::create(s, nullptr); }), c.status);
        s->release();
    }
    // A missing source is reported as a bad parameter through the same exception as the other
    // refusals.
    EXPECT_EQ(raised([] { RstTransformColorRGBToHSL::create(nullptr, nullptr); }), INVALID_PARAM);
}
