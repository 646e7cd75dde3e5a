// The geometry value types and the colour manager's profile probe.

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/imgproc/CColorManager.h"
#include "scandesk/imgproc/LogTransform.h"

namespace {

TEST(GeometryTest, RectanglesPointsAndAngles) {
    const IntRect r(0, 0, 10, 10);
    EXPECT_TRUE(r.Contains(IntPoint{9, 9}));
    EXPECT_FALSE(r.Contains(IntPoint{10, 0}));
    const IntPoint clamped = r.Clamp(IntPoint{15, -3});
    EXPECT_EQ(clamped.x, 10);
    EXPECT_EQ(clamped.y, 0);
    IntRect out;
    EXPECT_FALSE(IntersectRect(r, IntRect(20, 20, 30, 30), &out));
    EXPECT_EQ(out, IntRect(0, 0, 0, 0));
    EXPECT_FALSE(IntersectRect(r, IntRect(10, 0, 20, 10), &out));
    EXPECT_EQ(out, IntRect(10, 0, 10, 10));
    EXPECT_TRUE(out.IsEmpty());
    IntRect u = r;
    u.Union(IntRect(-5, 3, 4, 20));
    EXPECT_EQ(u, IntRect(-5, 0, 10, 20));

    EXPECT_EQ((LogRect{0.5, 1.49, -0.4, 2.5}.ToIntRect()), IntRect(1, 1, 0, 3));
    const IntPoint16 p16 = IntPoint16::Clamped(IntPoint{40000, -40000});
    EXPECT_EQ(p16.horizontal, 32767);
    EXPECT_EQ(p16.vertical, -32768);

    Angle a;
    a.SetRadians(4);
    EXPECT_DOUBLE_EQ(a.radians, 4 - kImgTwoPi);
    a.mode = 1;
    a.SetRadians(4);
    EXPECT_DOUBLE_EQ(a.radians, 4);
    a.SetRadians(-1);
    EXPECT_NEAR(a.radians, 5.283185307, 1e-12);
    const Angle quarter{kImgPi / 2, 0};
    EXPECT_STREQ(quarter.Text(), "Angle(1.570796[rad], 90.000000[deg])");

    const Matrix2 singular = Matrix2{1, 2, 2, 4}.Inverse();
    EXPECT_EQ(singular.m00, 0);
    EXPECT_EQ(singular.m11, 0);
    Matrix2 m{2, 1, 1, 1};
    m *= m.Inverse();
    EXPECT_NEAR(m.m00, 1, 1e-12);
    EXPECT_NEAR(m.m01, 0, 1e-12);
}

TEST(GeometryTest, TransformsRotateTranslateAndInvert) {
    LogTransform t;
    t.Rotate(kImgPi / 2);
    LogPoint p = t.MapPoint(LogPoint{1, 0});
    EXPECT_NEAR(p.x, 0, 1e-9);
    EXPECT_NEAR(p.y, 1, 1e-9);
    t.Translate(5, -2);
    p = t.MapPoint(LogPoint{1, 0});
    EXPECT_NEAR(p.x, 5, 1e-9);
    EXPECT_NEAR(p.y, -1, 1e-9);
    // A step after a translation carries the translation along.
    t.Scale(2, 3);
    p = t.MapPoint(LogPoint{1, 0});
    EXPECT_NEAR(p.x, 10, 1e-9);
    EXPECT_NEAR(p.y, -3, 1e-9);
    LogTransform inverse = t;
    inverse.Invert();
    const LogPoint back = inverse.MapPoint(p);
    EXPECT_NEAR(back.x, 1, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
    const LogPoint again = t.InverseMapPoint(p);
    EXPECT_NEAR(again.x, 1, 1e-9);
    EXPECT_NEAR(again.y, 0, 1e-9);
    EXPECT_NEAR(inverse.GetAngle().radians, -kImgPi / 2, 1e-12);
    EXPECT_DOUBLE_EQ(inverse.GetScale().x, 0.5);
}

TEST(GeometryTest, ProfileColourSpaceFromTheIccHeader) {
    struct Case {
        const char* reason;
        const char* signature;
        uint32_t length;
        int type;
    };
    const Case cases[] = {{"RGB", "RGB ", 128, 8},
                          {"CMYK", "CMYK", 128, 9},
                          {"grey", "GRAY", 128, 3},
                          {"Lab is no pixel type", "Lab ", 128, -1},
                          {"header cut before the signature", "CMYK", 18, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        uint8_t header[128] = {};
        std::memcpy(header + 16, c.signature, 4);
        CMemoryFile file;
        file.OpenAlways(3);
        file.Write(header, c.length);
        file.Flush();
        file.Close();
        EXPECT_EQ(CColorManager::ProfileColorSpace(&file), c.type);
    }
    CColorManager manager;
    EXPECT_EQ(manager.GetInputType(), -1);
    EXPECT_EQ(manager.GetOutputType(), -1);
}

} // namespace
