// Gamma, CIELAB companding and L* curves, and their factories.

#include "compactpdf/rst/colour/CtBrightnessToLightness.h"
#include "compactpdf/rst/colour/CtGamma.h"
#include "compactpdf/rst/colour/CtGammaToLstar.h"
#include "compactpdf/rst/colour/CtLightnessToBrightness.h"
#include "compactpdf/rst/colour/CtLstarToGamma.h"
#include "compactpdf/rst/colour/CtTablizedLUT.h"
#include "compactpdf/rst/colour/RstColorAttributes.h"
#include "compactpdf/rst/colour/RstTransformColorGamma.h"
#include "compactpdf/rst/colour/RstTransformColorLightness.h"
#include "tests/compactpdf/rst/colour/ColourTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace colourtest;

namespace {
using U8 = UIntNBit<8>;
using U16 = UIntNBit<16>;

// Both values are 32 bits wide so that one type serves 8-bit and 16-bit curves; expect_points()
// narrows the input to the storage type of the curve.
struct Point {
    uint32_t in;
    uint32_t out;
};

// Runs t (through a table, as the factories use it) over every point's input.
template <class In, class Out>
void expect_points(const CtColorTransformer<In, Out>& t, std::initializer_list<Point> points) {
    using InS = typename SampleTraits<In>::Storage;
    using OutS = typename SampleTraits<Out>::Storage;
    // The table is filled from t itself, so a difference between the two results points to the
    // table and not to the formula.
    const CtTablizedLUT<In, Out> table(t);
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << "input " << p.in);
        // One sample makes a whole pixel only for a transformer of one channel, so the curves
        // passed in are built with a channel count of 1.
        const std::vector<InS> in{static_cast<InS>(p.in)};
        EXPECT_EQ(run<OutS>(t, in)[0], p.out);
        EXPECT_EQ(run<OutS>(table, in)[0], p.out) << "the table holds the formula's value";
    }
}
} // namespace

TEST(ToneCurves, KnownValues) {
    {
        SCOPED_TRACE("gamma 1 widens 8 bits by 257");
        // The factor is 65535 / 255 = 257, so 128 gives 128 * 257 = 32896.
        expect_points(CtGamma<U8, U16>(1, 1.0), {{0, 0}, {1, 257}, {128, 32896}, {255, 65535}});
    }
    {
        SCOPED_TRACE("the 2.2 power law of the sRGB chain");
        expect_points(CtGamma<U8, U16>(1, 2.2), {{0, 0}, {128, 14386}, {255, 65535}});
    }
    {
        SCOPED_TRACE("its inverse back to 8 bits");
        // Half of full scale gives 0.5 ^ (1 / 2.2), about 0.7297, and times 255 that rounds to
        // 186.
        expect_points(CtGamma<U16, U8>(1, 1 / 2.2), {{32768, 186}, {65535, 255}, {0, 0}});
    }
    {
        SCOPED_TRACE("f of CIELAB: the linear segment starts at 16/116");
        // Black is not 0 here: 16 / 116 * 255 is about 35.2, so 35. For 128 the cube root of 128 /
        // 255 is about 0.795, which gives 203.
        expect_points(CtBrightnessToLightness<U8, U8>(1), {{0, 35}, {128, 203}, {255, 255}});
    }
    {
        SCOPED_TRACE("f inverse: everything up to 16/116 is black");
        // The inputs 39 and 40 lie on either side of a rounding step on the linear segment: they
        // come to about 0.49 and 0.62, so 0 and 1.
        expect_points(CtLightnessToBrightness<U8, U8>(1), {{0, 0}, {39, 0}, {40, 1}, {128, 32}, {255, 255}});
    }
    {
        SCOPED_TRACE("gray to L*");
        expect_points(CtGammaToLstar<U8, U8>(1, 2.2), {{0, 0}, {128, 138}, {255, 255}});
    }
    {
        SCOPED_TRACE("L* to gray");
        // Input 1 lies on the linear part of L*, yet the 1 / 2.2 power lifts it to about 7.55,
        // which rounds to 8.
        expect_points(CtLstarToGamma<U8, U8>(1, 2.2), {{0, 0}, {1, 8}, {128, 119}, {255, 255}});
    }
    {
        SCOPED_TRACE("16-bit f on its linear segment and at the top");
        // The same offset at 16 bits is 16 / 116 * 65535, about 9039.
        expect_points(CtBrightnessToLightness<U16, U16>(1), {{0, 9039}, {65535, 65535}});
    }
}

// An inverse swaps the input and output layouts and keeps the channel count. The caller owns it,
// hence the unique_ptr around each one.
TEST(ToneCurves, InversesPairUpAndKeepTheGamma) {
    const CtGamma<U8, U16> gamma(3, 2.2);
    InverseResult r = gamma.inverse();
    std::unique_ptr<ColorTransformer> inv(r.transformer);
    auto* back = dynamic_cast<CtGamma<U16, U8>*>(inv.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(r.status, 0);
    // A power law is undone by the reciprocal exponent, so the class stays CtGamma and its gamma
    // changes.
    EXPECT_DOUBLE_EQ(back->gamma(), 1 / 2.2);
    EXPECT_EQ(back->input_channels(), 3u);
    EXPECT_EQ(back->input_bits(), 16u);
    EXPECT_EQ(back->bits(), 8u);
    std::unique_ptr<ColorTransformer> twice(back->inverse().transformer);
    EXPECT_EQ(twice->input_bits(), gamma.input_bits()) << "inverting twice restores the first layouts";
    EXPECT_EQ(twice->bits(), gamma.bits());

    const CtLstarToGamma<U8, U8> lstar(1, 2.2);
    std::unique_ptr<ColorTransformer> toL(lstar.inverse().transformer);
    auto* g2l = dynamic_cast<CtGammaToLstar<U8, U8>*>(toL.get());
    ASSERT_NE(g2l, nullptr);
    // Here the direction lies in the class and not in the exponent, so the inverse carries 2.2
    // unchanged.
    EXPECT_DOUBLE_EQ(g2l->gamma(), 2.2);

    // The curve is a temporary that is gone at the end of this statement, so the inverse must not
    // refer back to it.
    std::unique_ptr<ColorTransformer> f(CtBrightnessToLightness<U16, U16>(1).inverse().transformer);
    // The extra parentheses are needed: the comma between the template arguments would otherwise
    // split the macro's argument in two.
    EXPECT_NE((dynamic_cast<CtLightnessToBrightness<U16, U16>*>(f.get())), nullptr);
    std::unique_ptr<ColorTransformer> fi(CtLightnessToBrightness<U8, U8>(1).inverse().transformer);
    EXPECT_NE((dynamic_cast<CtBrightnessToLightness<U8, U8>*>(fi.get())), nullptr);
}

TEST(ToneCurves, ClonesComputeLikeTheOriginal) {
    auto original = std::make_unique<CtLstarToGamma<U8, U8>>(1, 2.2);
    std::unique_ptr<ColorTransformer> copy(original->clone());
    // Running all 256 inputs compares the whole curve, both its linear and its cubic part.
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) {
        all[i] = static_cast<uint8_t>(i);
    }
    const auto expected = run<uint8_t>(*original, all);
    // The expected values are taken before the original is destroyed; the clone then has to work
    // from its own state.
    original.reset();
    EXPECT_EQ(run<uint8_t>(*copy, all), expected);
}

TEST(ToneCurveFactories, PickTheTableForTheDepth) {
    std::unique_ptr<ColorTransformer> g8(RstTransformColorGamma::create(RstColorAttributes(8, 3, 0), 2.2));
    ASSERT_NE(g8, nullptr);
    EXPECT_EQ(g8->bits(), 16u) << "an 8-bit gamma curve always gives 16-bit samples";
    EXPECT_EQ(g8->channels(), 3u);
    // The three samples form one pixel of three channels, and each channel goes through the same
    // curve.
    EXPECT_EQ(run<uint16_t>(*g8, std::vector<uint8_t>{0, 128, 255}),
              (std::vector<uint16_t>{0, 14386, 65535}));
    std::unique_ptr<ColorTransformer> g16(RstTransformColorGamma::create(RstColorAttributes(16, 1, 0), 2.2));
    ASSERT_NE(g16, nullptr);
    EXPECT_EQ(g16->bits(), 16u);
    EXPECT_EQ(g16->input_bits(), 16u);

    std::unique_ptr<ColorTransformer> l8(
        RstTransformColorLightness::create(RstColorAttributes(8, 1, 0), false));
    ASSERT_NE(l8, nullptr);
    EXPECT_EQ(run<uint8_t>(*l8, std::vector<uint8_t>{0, 128}), (std::vector<uint8_t>{35, 203}));
    std::unique_ptr<ColorTransformer> b8(
        RstTransformColorLightness::create(RstColorAttributes(8, 1, 0), true));
    ASSERT_NE(b8, nullptr);
    EXPECT_EQ(run<uint8_t>(*b8, std::vector<uint8_t>{40, 128}), (std::vector<uint8_t>{1, 32}));
    std::unique_ptr<ColorTransformer> l16(
        RstTransformColorLightness::create(RstColorAttributes(16, 3, 0), true));
    ASSERT_NE(l16, nullptr);
    EXPECT_EQ(l16->bits(), 16u);
}

// Both factories build curves only for 8-bit and 16-bit integer samples. Each case is put to both,
// and the report text shows which of them refused.
TEST(ToneCurveFactories, RefuseOtherSamples) {
    struct Case {
        const char* why;
        RstColorAttributes attributes;
    };
    const Case cases[] = {
        {"12-bit samples", RstColorAttributes(12, 1, 0)},
        {"floating-point samples", RstColorAttributes(32, 1, 3)},
        {"1-bit samples", RstColorAttributes(1, 1, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Reports reports;
        EXPECT_EQ(raised([&] { RstTransformColorGamma::create(c.attributes, 2.2); }), NOT_IMPLEMENTED);
        EXPECT_EQ(reports.last().text, "RstTransformColorGamma::create()");
        EXPECT_EQ(raised([&] { RstTransformColorLightness::create(c.attributes, false); }), NOT_IMPLEMENTED);
        EXPECT_EQ(reports.last().text, "RstTransformColorLightness::create()");
    }
}
