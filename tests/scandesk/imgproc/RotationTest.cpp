// The rotation engine and the rotation converter: angle splitting, rotated bounds, the blend
// table, exact quarter turns, and arbitrary angles against the exact values of a linear ramp.

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Image/CBMPImage.h"
#include "scandesk/imgproc/CRotateConv.h"
#include "scandesk/imgproc/RotationEngine.h"
#include "tests/scandesk/imgproc/ImgprocTestSupport.h"

namespace {

using namespace imgproc_test;

Picture Rotate(const Picture& src, double radians) {
    auto source = MemoryBmp(src);
    CRotateConv converter(source.get(), new CMemoryFile());
    converter.SetAngleRadians(radians);
    std::unique_ptr<CComImage> result(converter.Execute());
    return ReadPicture(*result);
}

// A linear ramp per channel (a change of less than 1 per sample along either axis), rounded.
double RampValue(double x, double y, int32_t c) {
    switch (c) {
    case 0:
        return 10 + 0.5 * x + 0.4 * y;
    case 1:
        return 240 - 0.4 * x - 0.3 * y;
    default:
        return 30 + 0.2 * x + 0.9 * y;
    }
}

Picture Ramp(int32_t w, int32_t h, int32_t channels) {
    Picture p{w, h, channels, std::vector<uint8_t>(static_cast<size_t>(w) * h * channels)};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < channels; ++c)
                p.at(x, y, c) = static_cast<uint8_t>(std::lround(RampValue(x, y, c)));
    return p;
}

TEST(RotationTest, SplitAngleBoundsAndBlendTable) {
    struct Split {
        double angle, residual;
        int quadrant;
    };
    const Split splits[] = {{0, 0, 0},
                            {1.57079632675, 0, 1},
                            {-0.1, -0.1, 0},
                            {3.1415926535, 0, 2},
                            {4.71238898025, 0, 3},
                            {0.8, 0.8 - 1.57079632675, 1},
                            {-0.7, -0.7, 0}};
    for (const Split& s : splits) {
        SCOPED_TRACE(s.angle);
        const SplitAngleResult r = SplitAngle(s.angle);
        EXPECT_EQ(r.quadrant, s.quadrant);
        EXPECT_NEAR(r.residual, s.residual, 1e-9);
    }
    EXPECT_EQ(RotatedBoundsRect(IntRect(0, 0, 100, 50), 0), IntRect(0, 0, 100, 50));
    // A quarter turn of 100 x 50 stands 50 wide and 100 high.
    IntPoint16 corners[4];
    RotatedCornersRounded(IntRect(0, 0, 100, 50), 1.57079632675, corners);
    EXPECT_EQ(corners[0].horizontal, 0);
    EXPECT_EQ(corners[0].vertical, 0);
    EXPECT_EQ(corners[3].horizontal, 50);
    EXPECT_EQ(corners[3].vertical, 100);
    auto source = MemoryBmp(Ramp(300, 200, 1));
    CRotateConv converter(source.get(), nullptr);
    converter.SetAngleDegrees(90);
    EXPECT_EQ(converter.GetResultRect(), IntRect(0, 0, 200, 300));
    converter.SetAngleDegrees(45);
    const int32_t diagonal = static_cast<int32_t>(std::ceil(500 / std::sqrt(2.0) - 1e-6));
    EXPECT_EQ(converter.GetResultRect(), IntRect(0, 0, diagonal, diagonal));
    const std::vector<uint8_t>& t = BlendTable();
    EXPECT_EQ(t[128 * 256 + 255], 128);
    EXPECT_EQ(t[255 * 256 + 255], 254);
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(t[k * 256], 0);
}

TEST(RotationTest, QuarterTurnsMoveWholeSamples) {
    const Picture src = Pattern(300, 200, 3, 7); // two tiles across
    struct Case {
        const char* reason;
        double angle;
        int32_t width, height;
    };
    const Case cases[] = {{"0", 0, 300, 200},
                          {"a quarter turn: the top edge goes to the left", 1.57079632675, 200, 300},
                          {"a half turn", 3.1415926535, 300, 200},
                          {"three quarters", 4.71238898025, 200, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const Picture out = Rotate(src, c.angle);
        ASSERT_EQ(out.width, c.width);
        ASSERT_EQ(out.height, c.height);
        for (int32_t y = 0; y < out.height; ++y)
            for (int32_t x = 0; x < out.width; ++x) {
                int32_t sx = x, sy = y;
                if (c.angle > 4) {
                    sx = y, sy = src.height - 1 - x;
                } else if (c.angle > 3) {
                    sx = src.width - 1 - x, sy = src.height - 1 - y;
                } else if (c.angle > 1) {
                    sx = src.width - 1 - y, sy = x;
                }
                for (int32_t ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(out.at(x, y, ch), src.at(sx, sy, ch)) << x << "," << y;
            }
    }
}

TEST(RotationTest, AnyAngleMatchesTheExactRampWithinTheBlendBound) {
    // Three passes, a slope below 1 per sample, and the ramp's own rounding to whole samples.
    const double bound = 3 * (1 + 1.0 / 256) + 0.5;
    const Picture src = Ramp(300, 90, 3);
    for (double angle : {0.1, -0.3, 0.7, -0.785, 2.0, 3.5, 4.0, 5.9}) {
        SCOPED_TRACE(angle);
        const Picture out = Rotate(src, angle);
        const IntRect expected = RotatedBoundsRect(IntRect(0, 0, 300, 90), angle);
        ASSERT_EQ(out.width, expected.Width());
        ASSERT_EQ(out.height, expected.Height());
        RotationEngine engine(IntRect(0, 0, 300, 90), angle);
        const SplitAngleResult split = SplitAngle(angle);
        const LogRect frame{0, 0, 300, 90};
        int32_t checked = 0, white = 0;
        double worst = 0;
        for (int32_t y = 0; y < out.height; ++y)
            for (int32_t x = 0; x < out.width; ++x) {
                // The exact source position of the result sample's centre.
                const LogPoint m = engine.InverseMap(LogPoint{x + 0.5, y + 0.5});
                const LogPoint p = QuadrantMapPoint(m, frame, split.quadrant, true);
                const double sx = p.x - 0.5, sy = p.y - 0.5;
                if (sx < -2 || sy < -2 || sx > 302 || sy > 92) {
                    white += out.at(x, y, 0) == 255 && out.at(x, y, 1) == 255 ? 1 : 0;
                    ++checked;
                    continue;
                }
                if (sx < 2 || sy < 2 || sx > 297 || sy > 87)
                    continue; // blends with the white beyond the edge
                for (int32_t c = 0; c < 3; ++c) {
                    const double exact = RampValue(sx, sy, c);
                    worst = std::max(worst, std::fabs(out.at(x, y, c) - exact));
                }
            }
        EXPECT_LE(worst, bound);
        EXPECT_EQ(white, checked); // uncovered corners are white
    }
}

} // namespace
