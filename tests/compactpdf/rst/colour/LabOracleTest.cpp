// The RGB <-> ITU Lab chains against Little CMS with the same colour model: an RGB profile with a pure 2.2
// power law whose primaries are the sRGB primaries already adapted to D50 by the library's own von Kries
// adaptation (Little CMS would adapt with Bradford instead), so that both sides share the linear RGB to
// XYZ matrix; converted to and from Lab relative to D50. Both sides code Lab in the T.42 default range
// (L* x 255 / 100, a* x 255 / 170 + 128, b* x 255 / 200 + 96, rounded and clipped).

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstITULABRange.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstTransformColorITULABToSRGB.h"
#include "compactpdf/rst/colour/RstTransformColorSRGBToITULAB.h"
#include "compactpdf/rst/colour/RstXYZ.h"
#include "tests/compactpdf/rst/colour/ColourTestSupport.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace colourtest;

namespace {

uint8_t code(double v) {
    return static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}

class LcmsModel {
public:
    LcmsModel() {
        // Linear RGB to XYZ / white of the chain for D50 (rows), as the chain's definition gives it; its
        // columns times the white are the adapted primaries.
        const double q[3][3] = {
            {0.449680, 0.411317, 0.139003}, {0.217948, 0.712400, 0.069651}, {0.017804, 0.109894, 0.872302}};
        const RstXYZ& d50 = RstXYZ::d50();
        const double w[3] = {d50.X, d50.Y, d50.Z};
        cmsCIExyY adapted[3];
        for (int c = 0; c < 3; ++c) {
            const cmsCIEXYZ xyz{q[0][c] * w[0], q[1][c] * w[1], q[2][c] * w[2]};
            cmsXYZ2xyY(&adapted[c], &xyz);
        }
        const cmsCIExyYTRIPLE primaries{adapted[0], adapted[1], adapted[2]};
        const cmsCIEXYZ whiteXYZ{d50.X, d50.Y, d50.Z};
        cmsCIExyY white;
        cmsXYZ2xyY(&white, &whiteXYZ);
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
        cmsToneCurve* curves[3] = {gamma, gamma, gamma};
        m_rgb = cmsCreateRGBProfile(&white, &primaries, curves);
        cmsFreeToneCurve(gamma);
        m_lab = cmsCreateLab4Profile(&white);
        m_toLab = cmsCreateTransform(m_rgb, TYPE_RGB_8, m_lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                     cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        m_toRgb = cmsCreateTransform(m_lab, TYPE_Lab_DBL, m_rgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                     cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    }
    ~LcmsModel() {
        cmsDeleteTransform(m_toLab);
        cmsDeleteTransform(m_toRgb);
        cmsCloseProfile(m_rgb);
        cmsCloseProfile(m_lab);
    }
    LcmsModel(const LcmsModel&) = delete;
    LcmsModel& operator=(const LcmsModel&) = delete;

    bool ready() const { return m_toLab != nullptr && m_toRgb != nullptr; }

    std::vector<uint8_t> to_lab_codes(const std::vector<uint8_t>& rgb) const {
        std::vector<uint8_t> out;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
            cmsCIELab lab;
            cmsDoTransform(m_toLab, &rgb[i], &lab, 1);
            out.insert(out.end(), {code(lab.L * 255 / 100), code(lab.a * 255 / 170 + 128),
                                   code(lab.b * 255 / 200 + 96)});
        }
        return out;
    }

    std::vector<uint8_t> to_rgb(const std::vector<uint8_t>& codes) const {
        std::vector<uint8_t> out;
        for (size_t i = 0; i + 2 < codes.size(); i += 3) {
            const cmsCIELab lab{codes[i] * 100.0 / 255, (codes[i + 1] - 128) * 170.0 / 255,
                                (codes[i + 2] - 96) * 200.0 / 255};
            double rgb[3];
            cmsDoTransform(m_toRgb, &lab, rgb, 1);
            for (double v : rgb) {
                out.push_back(code(v * 255));
            }
        }
        return out;
    }

private:
    cmsHPROFILE m_rgb = nullptr;
    cmsHPROFILE m_lab = nullptr;
    cmsHTRANSFORM m_toLab = nullptr;
    cmsHTRANSFORM m_toRgb = nullptr;
};

template <class Make> std::vector<uint8_t> run_node(const std::vector<uint8_t>& pixels, Make make) {
    auto* src = new LineSource(header_of(static_cast<int>(pixels.size() / 3), 1, 8, 3), {pixels});
    auto* node = dynamic_cast<RstRead*>(make(src));
    if (node == nullptr) {
        src->release();
        return {};
    }
    const auto lines = read_all(node);
    node->release();
    return lines.empty() ? std::vector<uint8_t>{} : lines[0];
}

struct Deviation {
    int max = 0;
    double mean = 0;
};

Deviation compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Deviation d;
    long total = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int e = std::abs(int{a[i]} - int{b[i]});
        d.max = std::max(d.max, e);
        total += e;
    }
    d.mean = a.empty() ? 0 : static_cast<double>(total) / static_cast<double>(a.size());
    return d;
}

} // namespace

TEST(LabOracle, RGBToITULabAgreesWithLittleCMS) {
    const LcmsModel model;
    ASSERT_TRUE(model.ready());
    std::vector<uint8_t> grid;
    for (int r = 0; r < 256; r += 15) {
        for (int g = 0; g < 256; g += 15) {
            for (int b = 0; b < 256; b += 15) {
                grid.insert(grid.end(),
                            {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
            }
        }
    }
    const auto ours = run_node(grid, [](RstRead* s) {
        return RstTransformColorSRGBToITULAB::create(s, RstITULABRange::default_range(), &RstXYZ::d50(),
                                                     RstLABColorType::itu_instance());
    });
    const auto theirs = model.to_lab_codes(grid);
    ASSERT_EQ(ours.size(), theirs.size());
    const Deviation d = compare(ours, theirs);
    // 16-bit steps between the stages and 8-bit codes: at most one code off, and rarely (under 2 %).
    EXPECT_LE(d.max, 1);
    EXPECT_LT(d.mean, 0.02);
}

TEST(LabOracle, ITULabToRGBAgreesWithLittleCMS) {
    const LcmsModel model;
    ASSERT_TRUE(model.ready());
    // Lab codes of colours inside the RGB gamut: those of an RGB grid, so that neither side clips.
    std::vector<uint8_t> rgbGrid;
    for (int r = 0; r < 256; r += 17) {
        for (int g = 0; g < 256; g += 17) {
            for (int b = 0; b < 256; b += 17) {
                rgbGrid.insert(rgbGrid.end(),
                               {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
            }
        }
    }
    const auto codes = model.to_lab_codes(rgbGrid);
    const auto ours = run_node(codes, [](RstRead* s) {
        return RstTransformColorITULABToSRGB::create(s, RstITULABRange::default_range(), &RstXYZ::d50(),
                                                     RstColorType::rgb());
    });
    const auto theirs = model.to_rgb(codes);
    ASSERT_EQ(ours.size(), theirs.size());
    const Deviation d = compare(ours, theirs);
    // 16-bit steps between the stages: at most one RGB step off, and rarely (under 2 %).
    EXPECT_LE(d.max, 1);
    EXPECT_LT(d.mean, 0.02);
}
