// Factories of the skew measurement and the deskew: parameter records, the local-contrast binarisation,
// the outline picture, the measuring node and the deskew's size-keeping.
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstDeskew.h"
#include "compactpdf/rst/geometry/RstDetectAngle.h"
#include "compactpdf/rst/geometry/RstDetectSkewAngle.h"
#include "compactpdf/rst/geometry/RstGetContour.h"
#include "compactpdf/rst/geometry/RstReduceTone256To2DynmicBinalization.h"

#include "tests/compactpdf/rst/geometry/GeometryTestSupport.h"
#include "tests/compactpdf/rst/geometry/SkewPageSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using geomtest::Lines;
using geomtest::refusal_of;
using rsttest::FakeLineSource;
using rsttest::make_header;

FakeLineSource* grey(int width, int height, const std::function<uint8_t(int, int)>& value,
                     const RstColorType* type = RstColorType::gray()) {
    Lines lines(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            lines[static_cast<size_t>(y)][static_cast<size_t>(x)] = value(x, y);
        }
    }
    RstHeader h = make_header(width, height, 8, 1);
    h.color_type = type;
    return new FakeLineSource(h, lines);
}

/// A page of dark horizontal bars (text-like lines) turned by angleDegrees, white elsewhere.
FakeLineSource* barred_page(int width, int height, double angleDegrees) {
    // Each pixel is traced back through the turn (clockwise by the angle, y down) to an upright page of
    // text-like bars: rows of 3-pixel-high words with gaps.
    const double a = angleDegrees * 3.14159265358979 / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    return grey(width, height, [=](int x, int y) {
        const double dx = x - width / 2.0;
        const double dy = y - height / 2.0;
        const double u = dx * c + dy * s + width / 2.0;
        const double v = -dx * s + dy * c + height / 2.0;
        const int row = static_cast<int>(std::floor(v));
        const int col = static_cast<int>(std::floor(u));
        const bool ink = row > 60 && row < height - 60 && row % 12 < 3 && col > 50 && col < width - 50 &&
                         (col / 7) % 6 != 5;
        return static_cast<uint8_t>(ink ? 20 : 235);
    });
}

} // namespace

TEST(RstSkewParams, RecordsRefuseInvertedRangesAndAZeroResolution) {
    rsttest::ReportRecorder recorder;
    const RstDynamicBinalizationParams inverted(3, 10, 9, 5, 40, 140, 0, 255, 10);
    ASSERT_EQ(recorder.all().size(), 1u);
    EXPECT_EQ(recorder.all()[0].status, INVALID_PARAM);
    EXPECT_EQ(recorder.all()[0].text, "RstDynamicBinalizationParams");
    EXPECT_EQ(inverted.small_upper, 9) << "the record keeps the rejected values";
    const RstDetectSkewAngleParams zero(40, 40, 40, 40,
                                        RstDynamicBinalizationParams(3, 0, 255, 5, 40, 140, 0, 255, 10),
                                        RstHoughStepAngleParams(1.0, 0.2, 0.1), 0);
    ASSERT_EQ(recorder.all().size(), 2u);
    EXPECT_EQ(recorder.all()[1].text, "RstDetectSkewAngleParams::RstDetectSkewAngleParams()");
}

TEST(RstGetContour, KeepsTheInnerOutlineOfMarkedRegions) {
    // A 5 x 4 block of 255 in a 9 x 8 picture: its border ring remains, the inside goes.
    RstRoot* contour = RstGetContour::create(
        grey(9, 8, [](int x, int y) { return x >= 2 && x <= 6 && y >= 2 && y <= 5 ? 255 : 0; }), 1, 255, 255,
        0, 0);
    ASSERT_NE(contour, nullptr);
    const Lines out = geomtest::drain(contour);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 9; ++x) {
            const bool inBlock = x >= 2 && x <= 6 && y >= 2 && y <= 5;
            const bool ring = inBlock && (x == 2 || x == 6 || y == 2 || y == 5);
            EXPECT_EQ(out[static_cast<size_t>(y)][static_cast<size_t>(x)], ring ? 255 : 0) << x << "," << y;
        }
    }
    const auto zero = refusal_of([](RstRoot* s) { return RstGetContour::create(s, 0, 255, 255, 0, 0); },
                                 grey(4, 4, [](int, int) { return 0; }));
    EXPECT_EQ(zero.status, INVALID_PARAM);
    EXPECT_EQ(zero.text, "RstGetContour::create()");
}

TEST(RstReduceTone256To2DynmicBinalization, MarksLocalPeaksAgainstTheirSurroundings) {
    // Bright one-pixel-wide strokes (ink reversed) on a dark ground: the small mean beats the large one
    // on and right beside a stroke, nowhere far from it.
    const RstDynamicBinalizationParams params(3, 0, 255, 5, 40, 140, 0, 255, 10);
    RstRoot* node = RstReduceTone256To2DynmicBinalization::create(
        grey(20, 10, [](int x, int) { return x == 10 ? 255 : 10; }), params, 2);
    ASSERT_NE(node, nullptr);
    const Lines out = geomtest::drain(node);
    for (const auto& row : out) {
        EXPECT_EQ(row[10], 255);
        EXPECT_EQ(row[2], 0);
        EXPECT_EQ(row[17], 0);
    }
    const auto rgb =
        refusal_of([&](RstRoot* s) { return RstReduceTone256To2DynmicBinalization::create(s, params, 2); },
                   new FakeLineSource(make_header(4, 2, 8, 3), {{0}}));
    EXPECT_EQ(rgb.status, INVALID_DATA);
}

TEST(RstDetectSkewAngle, RefusalsAndPassThrough) {
    const RstDetectSkewAngleParams params = RstDetectSkewAngleParams::library_defaults();
    double angle = 0;
    uint32_t confidence = 0;
    struct Case {
        const char* why;
        RstHeader header;
        uint32_t range;
        int mode;
        int32_t status;
    };
    RstHeader rgb = make_header(200, 200, 8, 3);
    const Case cases[] = {
        {"range 45", make_header(200, 200, 8, 1), 45, 0, INVALID_PARAM},
        {"range 0", make_header(200, 200, 8, 1), 0, 0, INVALID_PARAM},
        {"page exactly as wide as its margins", make_header(80, 200, 8, 1), 5, 0, INVALID_PARAM},
        {"RGB in mode 1", rgb, 5, 1, INVALID_DATA},
        {"16 bits", make_header(200, 200, 16, 1), 5, 0, INVALID_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto r = refusal_of(
            [&](RstRoot* s) {
                return RstDetectSkewAngle::create(s, &angle, &confidence, c.range, 300, params, c.mode);
            },
            new FakeLineSource(c.header,
                               Lines(static_cast<size_t>(c.header.height), std::vector<uint8_t>(600, 255))));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, "RstDetectSkewAngle::create()");
    }
    const RstDetectSkewAngleParams coarse6(40, 40, 40, 40,
                                           RstDynamicBinalizationParams(3, 0, 255, 5, 40, 140, 0, 255, 10),
                                           RstHoughStepAngleParams(6.0, 0.2, 0.1), 400);
    const auto r = refusal_of(
        [&](RstRoot* s) { return RstDetectSkewAngle::create(s, &angle, &confidence, 5, 300, coarse6, 0); },
        grey(200, 200, [](int, int) { return 255; }));
    EXPECT_EQ(r.status, INVALID_PARAM) << "range below the coarse step";

    // The page comes back unchanged from its first line.
    FakeLineSource* page = barred_page(400, 300, 2.0);
    const Lines original = geomtest::drain(barred_page(400, 300, 2.0));
    RstRoot* node = RstDetectSkewAngle::create(page, &angle, &confidence, 5, 200, params, 0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(geomtest::drain(node), original);
    EXPECT_NEAR(angle, 2.0, 0.15);
}

TEST(RstDeskew, SizeKeepingConfidenceAndRefusals) {
    RstDeskewParams params;
    params.resolution_dpi = 200;

    // A turned page comes back at its own size; with keep size off it keeps the rotated size.
    const Lines turned = geomtest::drain(barred_page(400, 300, -2.0));
    RstRoot* kept = RstDeskew::create(barred_page(400, 300, -2.0), &params, nullptr);
    ASSERT_NE(kept, nullptr);
    const RstHeader hk(kept);
    EXPECT_EQ(hk.width, 400);
    EXPECT_EQ(hk.height, 300);
    EXPECT_EQ(geomtest::drain(kept).size(), 300u);
    params.keep_size = 0;
    RstRoot* grown = RstDeskew::create(barred_page(400, 300, -2.0), &params, nullptr);
    ASSERT_NE(grown, nullptr);
    EXPECT_GT(RstHeader(grown).width, 400);
    grown->release();
    params.keep_size = 1;

    // A blank page measures with confidence 0, below any threshold but 0: it passes unchanged. With
    // threshold 0 the turned page is turned back whatever the confidence, so its pixels change.
    const Lines blank = geomtest::drain(grey(400, 300, [](int, int) { return 255; }));
    EXPECT_EQ(
        geomtest::drain(RstDeskew::create(grey(400, 300, [](int, int) { return 255; }), &params, nullptr)),
        blank);
    params.confidence_threshold = 0;
    EXPECT_NE(geomtest::drain(RstDeskew::create(barred_page(400, 300, -2.0), &params, nullptr)), turned);
    params.confidence_threshold = 7;

    struct Case {
        const char* why;
        RstHeader header;
        uint32_t range, threshold;
        int32_t status;
    };
    RstHeader mapped = make_header(200, 200, 8, 1);
    mapped.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 256));
    const Case cases[] = {
        {"threshold 11", make_header(200, 200, 8, 1), 5, 11, INVALID_PARAM},
        {"range 45", make_header(200, 200, 8, 1), 45, 7, INVALID_PARAM},
        {"colour-mapped page", mapped, 5, 7, INVALID_DATA},
        {"four samples", make_header(200, 200, 8, 4), 5, 7, INVALID_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RstDeskewParams p = params;
        p.range = c.range;
        p.confidence_threshold = c.threshold;
        const auto r = refusal_of([&](RstRoot* s) { return RstDeskew::create(s, &p, nullptr); },
                                  new FakeLineSource(c.header, Lines(200, std::vector<uint8_t>(800, 255))));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, "RstDeskew::create()");
    }
}

TEST(RstDeskew, AShortPageIsAnErrorNotAStraightenedPage) {
    RstDeskewParams params;
    params.resolution_dpi = 200;
    // The header promises 300 lines; the source delivers 120.
    RstHeader h = make_header(400, 300, 8, 1);
    h.color_type = RstColorType::gray();
    const Lines some = geomtest::drain(barred_page(400, 120, 1.0));
    rsttest::ReportRecorder recorder;
    auto* source = new FakeLineSource(h, some);
    RstRoot* node = RstDeskew::create(source, &params, nullptr);
    if (node != nullptr) {
        // Whatever was built must not deliver a full-height page made of stale lines.
        const Lines out = geomtest::drain(node);
        EXPECT_LT(out.size(), 300u);
        EXPECT_FALSE(recorder.all().empty());
    } else {
        EXPECT_FALSE(recorder.all().empty());
        source->release();
    }
}
