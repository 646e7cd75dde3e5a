// Primaries, chromatic adaptation and the exact RGB <-> Lab chains.

#include "compactpdf/rst/colour/CtLUT.h"
#include "compactpdf/rst/colour/RstChromaticAdaptation.h"
#include "compactpdf/rst/colour/RstColorAttributes.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstITULABRange.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstPrimaries.h"
#include "compactpdf/rst/colour/RstTransformColorITULABToSRGB.h"
#include "compactpdf/rst/colour/RstTransformColorSRGBToITULAB.h"
#include "tests/compactpdf/rst/colour/ColourTestSupport.h"

#include <gtest/gtest.h>

using namespace colourtest;

namespace {

// Takes the expected values row by row, so entry (i, j) sits at i * cols + j: in a 3 x 3 matrix
// (1, 2) is rows[5]. The size check comes first and must stay fatal, because a list that is too
// short would otherwise be read past its end. ASSERT_EQ returns from this helper alone, and the
// calling test goes on.
void expect_matrix(const RstMatrix<double>& m, std::vector<double> rows, double tolerance) {
    ASSERT_EQ(static_cast<size_t>(m.rows() * m.cols()), rows.size());
    for (int i = 0; i < m.rows(); ++i) {
        for (int j = 0; j < m.cols(); ++j) {
            SCOPED_TRACE(testing::Message() << "row " << i << " column " << j);
            EXPECT_NEAR(m.at(i, j), rows[static_cast<size_t>(i * m.cols() + j)], tolerance);
        }
    }
}

// Runs the pixels of one line through the node create makes over an 8-bit three-channel source.
template <class Make> std::vector<uint8_t> convert(const std::vector<uint8_t>& pixels, Make make) {
    // The width is a third of the byte count, so pixels must hold whole triples, all served as a
    // single line.
    auto* src = new LineSource(header_of(static_cast<int>(pixels.size() / 3), 1, 8, 3), {pixels});
    auto* node = dynamic_cast<RstRead*>(make(src));
    EXPECT_NE(node, nullptr);
    if (node == nullptr) {
        // Ownership of src passes to the node when create succeeds, and releasing the node is then
        // enough. With no node to do it, src is released here.
        src->release();
        return {};
    }
    const auto lines = read_all(node);
    node->release();
    return lines.empty() ? std::vector<uint8_t>{} : lines[0];
}

// The range is a parameter because it decides where zero a* and b* land in the codes; white point
// and output type stay fixed for all callers.
std::vector<uint8_t> to_itu_lab(const std::vector<uint8_t>& rgb, const RstITULABRange* range) {
    return convert(rgb, [&](RstRead* s) {
        return RstTransformColorSRGBToITULAB::create(s, range, &RstXYZ::d50(),
                                                     RstLABColorType::itu_instance());
    });
}

} // namespace

TEST(ColourPrimitives, SRGBToXYZAndTheAdaptationToD50) {
    expect_matrix(RstPrimaries::srgb_to_xyz(),
                  {0.412411, 0.357584, 0.180454, 0.212650, 0.715169, 0.072182, 0.019332, 0.119195, 0.950393},
                  2e-6);
    // The matrix has to carry the D65 white onto the D50 white. For X, 1.028218 x 0.95045 +
    // 0.050102 x 1 - 0.058014 x 1.08892 gives 0.9642.
    const RstMatrix<double> c =
        RstChromaticAdaptation{RstXYZ::d65(), RstXYZ::d50(), RstPrimaries::cone()}.matrix();
    expect_matrix(
        c, {1.028218, 0.050102, -0.058014, 0.019715, 0.987177, -0.005432, -0.000233, 0.000687, 0.757112},
        2e-6);
    // xyz_to_rgb maps its white to (1, 1, 1).
    const RstMatrix<double> m = RstPrimaries::srgb().xyz_to_rgb(RstXYZ::d50());
    const RstXYZ& w = RstXYZ::d50();
    // Each row times the white is one of R, G and B, and all three must be 1. The tolerance is far
    // tighter than above because no rounded constants are involved.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(m.at(i, 0) * w.X + m.at(i, 1) * w.Y + m.at(i, 2) * w.Z, 1.0, 1e-12);
    }
    const auto xy = RstXYZ::d65().chromaticity();
    // Chromaticity divides X and Y by the sum X + Y + Z, which for D65 is 0.95045 + 1 + 1.08892 =
    // 3.03937.
    EXPECT_NEAR(xy.x, 0.95045 / 3.03937, 1e-12);
    EXPECT_NEAR(xy.y, 1.0 / 3.03937, 1e-12);
}

TEST(LabChain, ForwardChainHoldsTheFourSteps) {
    const ColorTransformerChain chain = RstTransformColorSRGBToITULAB::build_chain(
        RstColorAttributes(8, 3, 0), *RstITULABRange::default_range(), RstXYZ::d50());
    // Fatal, since the lines below index t[0] to t[3].
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(chain.status(), 0);
    const auto& t = chain.transformers();
    EXPECT_EQ(t[0]->input_bits(), 8u);
    EXPECT_EQ(t[0]->bits(), 16u) << "the gamma step widens to 16 bits";
    EXPECT_EQ(t[1]->bits(), 16u);
    EXPECT_EQ(t[2]->bits(), 16u);
    EXPECT_EQ(t[3]->bits(), 8u) << "Lab codes are 8-bit";

    // The inverse runs the inverted steps in reverse order, so the depths mirror too: 8-bit Lab
    // codes enter, 16 bits are carried between the steps, and 8-bit RGB leaves.
    const ColorTransformerChain inverse = chain.inverse();
    ASSERT_EQ(inverse.size(), 4u);
    EXPECT_EQ(inverse.transformers()[0]->input_bits(), 8u);
    EXPECT_EQ(inverse.transformers()[0]->bits(), 16u);
    EXPECT_EQ(inverse.transformers()[3]->bits(), 8u) << "the 1/2.2 gamma comes last and narrows to 8 bits";
}

TEST(LabChain, AMemberWithoutInverseEmptiesTheInverse) {
    ColorTransformerChain chain;
    chain.append(new CtLUT<UIntNBit<8>, UIntNBit<8>>(3, nullptr));
    // The gamma step does have an inverse, as the previous test shows, so the empty result below
    // is owed to the CtLUT alone. The step is cloned because the chain it comes from is a
    // temporary that ends with this statement.
    chain.append(RstTransformColorSRGBToITULAB::build_chain(RstColorAttributes(8, 3, 0),
                                                            *RstITULABRange::default_range(), RstXYZ::d50())
                     .transformers()[0]
                     ->clone());
    const ColorTransformerChain inverse = chain.inverse();
    // One member that can't be inverted voids the whole inverse instead of leaving a shorter
    // chain, which would convert wrongly; the status tells the caller why it is empty.
    EXPECT_TRUE(inverse.empty());
    EXPECT_EQ(inverse.status(), 3);
}

TEST(SRGBToITULAB, KnownColours) {
    // White has L* 100 and black L* 0, giving codes 255 and 0. Both are neutral, so a* and b* are
    // 0 and show the bare offsets: 128 and 96 in the default range, 128 and 128 in the CIELAB
    // range.
    EXPECT_EQ(to_itu_lab({255, 255, 255, 0, 0, 0}, RstITULABRange::default_range()),
              (std::vector<uint8_t>{255, 128, 96, 0, 128, 96}));
    EXPECT_EQ(to_itu_lab({255, 255, 255}, RstITULABRange::cielab_range()),
              (std::vector<uint8_t>{255, 128, 128}));
    // Code 0 of b* stands for (0 - 96) x 200 / 255 = -75.3 in the default range. The b* of pure
    // blue is lower still, so its code is clipped to 0 and must not wrap round to a high value.
    const auto blue = to_itu_lab({0, 0, 255}, RstITULABRange::default_range());
    ASSERT_EQ(blue.size(), 3u);
    EXPECT_EQ(blue[2], 0) << "saturated blue lies below the smallest b* of the default range";
}

TEST(SRGBToITULAB, SixteenBitInputGivesEightBitLab) {
    auto* src = new LineSource(header_of(1, 1, 16, 3), {words({65535, 65535, 65535})});
    auto* node = dynamic_cast<RstRead*>(RstTransformColorSRGBToITULAB::create(
        src, RstITULABRange::default_range(), &RstXYZ::d50(), RstLABColorType::itu_instance()));
    ASSERT_NE(node, nullptr);
    const RstHeader h(node);
    // The header has to announce the depth after the conversion, not the 16 bits of the source, or
    // a reader would size its lines wrongly.
    EXPECT_EQ(h.bits_per_sample, 8);
    EXPECT_EQ(h.color_type, RstLABColorType::itu_instance());
    EXPECT_EQ(read_all(node), (std::vector<std::vector<uint8_t>>{{255, 128, 96}}));
    node->release();
}

TEST(ITULABToSRGB, GraysComeBack) {
    std::vector<uint8_t> grays;
    // Steps of 17 give 16 grays and hit both 0 and 255 (15 x 17), which the exact checks at the
    // end rely on.
    for (int v = 0; v < 256; v += 17) {
        grays.insert(grays.end(),
                     {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)});
    }
    // Both directions must use the same range and white point; otherwise the codes would be
    // decoded with other offsets and the grays would pick up a tint.
    const auto lab = to_itu_lab(grays, RstITULABRange::default_range());
    const auto back = convert(lab, [](RstRead* s) {
        return RstTransformColorITULABToSRGB::create(s, RstITULABRange::default_range(), &RstXYZ::d50(),
                                                     RstColorType::rgb());
    });
    ASSERT_EQ(back.size(), grays.size());
    for (size_t i = 0; i < grays.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(back[i], grays[i], 2)
            << "one 8-bit Lab step of L* is about 1.5 RGB steps at the dark end";
    }
    // Black and white must survive exactly, with none of the tolerance allowed to the grays
    // between them.
    EXPECT_EQ(back[0], 0);
    EXPECT_EQ(back[back.size() - 1], 255);
}

TEST(LabStages, Refusals) {
    struct Case {
        const char* why;
        RstHeader header;
        bool nullRange;
        int32_t status;
        // Chooses the direction under test: true for Lab to RGB, false for RGB to Lab.
        bool toRgb;
    };
    const Case cases[] = {
        {"a gray source would be read as three channels", header_of(4, 1, 8, 1), false, INVALID_PARAM, false},
        {"no range", header_of(1, 1, 8, 3), true, INVALID_PARAM, false},
        {"12-bit RGB", header_of(1, 1, 12, 3), false, NOT_IMPLEMENTED, false},
        {"16-bit Lab would be read as 8-bit codes", header_of(1, 1, 16, 3), false, NOT_IMPLEMENTED, true},
        {"floating-point Lab", header_of(1, 1, 32, 3, nullptr, 3), false, NOT_IMPLEMENTED, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Twelve bytes hold the longest line among the cases, one pixel of three 32-bit samples.
        auto* src = new LineSource(c.header, {std::vector<uint8_t>(12)});
        const RstITULABRange* range = c.nullRange ? nullptr : RstITULABRange::default_range();
        EXPECT_EQ(raised([&] {
                      c.toRgb ? RstTransformColorITULABToSRGB::create(src, range, &RstXYZ::d50(), nullptr)
                              : RstTransformColorSRGBToITULAB::create(src, range, &RstXYZ::d50(), nullptr);
                  }),
                  c.status);
        // A create that raises hasn't taken the source over, so it is still the test's to release.
        src->release();
    }
}
