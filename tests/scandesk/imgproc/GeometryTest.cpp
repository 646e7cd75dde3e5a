// The geometry value types and the colour manager's profile probe.

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/imgproc/CColorManager.h"
#include "scandesk/imgproc/LogTransform.h"

namespace {

TEST(GeometryTest, RectanglesPointsAndAngles) {
    // Contains leaves out the right and bottom edges, so 9 is inside and 10 is not. Clamp below
    // does allow 10: it moves a point onto the edge, which Contains would reject.
    const IntRect r(0, 0, 10, 10);
    EXPECT_TRUE(r.Contains(IntPoint{9, 9}));
    EXPECT_FALSE(r.Contains(IntPoint{10, 0}));
    const IntPoint clamped = r.Clamp(IntPoint{15, -3});
    EXPECT_EQ(clamped.x, 10);
    EXPECT_EQ(clamped.y, 0);
    IntRect out;
    // Separate rectangles give all zeros. Rectangles that share an edge also answer false, but the
    // output keeps the edge's position with no width.
    EXPECT_FALSE(IntersectRect(r, IntRect(20, 20, 30, 30), &out));
    EXPECT_EQ(out, IntRect(0, 0, 0, 0));
    EXPECT_FALSE(IntersectRect(r, IntRect(10, 0, 20, 10), &out));
    EXPECT_EQ(out, IntRect(10, 0, 10, 10));
    EXPECT_TRUE(out.IsEmpty());
    IntRect u = r;
    // The union is the smallest rectangle around both: the lower of each left and top, the higher
    // of each right and bottom.
    u.Union(IntRect(-5, 3, 4, 20));
    EXPECT_EQ(u, IntRect(-5, 0, 10, 20));

    // Rounds to the nearest integer, with 0.5 going to 1 and 2.5 to 3 rather than to the even 2.
    // The sides are rounded independently and not put in order, so right may end up below left.
    EXPECT_EQ((LogRect{0.5, 1.49, -0.4, 2.5}.ToIntRect()), IntRect(1, 1, 0, 3));
    // Values outside 16 bits stop at the limit; a plain cast would turn 40000 into -25536.
    const IntPoint16 p16 = IntPoint16::Clamped(IntPoint{40000, -40000});
    EXPECT_EQ(p16.horizontal, 32767);
    EXPECT_EQ(p16.vertical, -32768);

    Angle a;
    // Without a mode set, angles are kept within half a turn of zero, so 4 becomes 4 - 2 pi, about
    // -2.283. Mode 1 keeps them from zero up to a full turn: 4 stays, and -1 becomes about 5.283.
    a.SetRadians(4);
    EXPECT_DOUBLE_EQ(a.radians, 4 - kImgTwoPi);
    a.mode = 1;
    a.SetRadians(4);
    EXPECT_DOUBLE_EQ(a.radians, 4);
    a.SetRadians(-1);
    EXPECT_NEAR(a.radians, 5.283185307, 1e-12);
    const Angle quarter{kImgPi / 2, 0};
    EXPECT_STREQ(quarter.Text(), "Angle(1.570796[rad], 90.000000[deg])");

    // The determinant is 1 * 4 - 2 * 2 = 0, and the expected answer is zeros rather than a
    // division by zero.
    const Matrix2 singular = Matrix2{1, 2, 2, 4}.Inverse();
    EXPECT_EQ(singular.m00, 0);
    EXPECT_EQ(singular.m11, 0);
    // The determinant is 1 and the inverse is {1, -1, -1, 2}, so the first row of the product is 2
    // - 1 = 1 and -2 + 2 = 0.
    Matrix2 m{2, 1, 1, 1};
    m *= m.Inverse();
    EXPECT_NEAR(m.m00, 1, 1e-12);
    EXPECT_NEAR(m.m01, 0, 1e-12);
}

TEST(GeometryTest, TransformsRotateTranslateAndInvert) {
    LogTransform t;
    // Each step acts on the output of the steps before it. The point (1, 0) turns to (0, 1) and
    // the translation moves it to (5, -1).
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
    // Scaling by 2 and 3 applies to the translated point: (5, -1) becomes (10, -3). Had the
    // translation stayed at (5, -2), the result would be (5, 1).
    p = t.MapPoint(LogPoint{1, 0});
    EXPECT_NEAR(p.x, 10, 1e-9);
    EXPECT_NEAR(p.y, -3, 1e-9);
    LogTransform inverse = t;
    inverse.Invert();
    const LogPoint back = inverse.MapPoint(p);
    EXPECT_NEAR(back.x, 1, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
    // Two routes back must agree: mapping through the inverted copy, and asking the original
    // transform to map backwards.
    const LogPoint again = t.InverseMapPoint(p);
    EXPECT_NEAR(again.x, 1, 1e-9);
    EXPECT_NEAR(again.y, 0, 1e-9);
    // The inverse undoes the steps in reverse, scaling by 1/2 and 1/3 before turning by -90
    // degrees, so its angle is negative and its x scale is 0.5.
    EXPECT_NEAR(inverse.GetAngle().radians, -kImgPi / 2, 1e-12);
    EXPECT_DOUBLE_EQ(inverse.GetScale().x, 0.5);
}

// Independent references: a point turned by an angle and scaled about a centre, written out.
LogPoint TurnedAbout(LogPoint q, double a, LogPoint c) {
    // Moves the centre to the origin, turns, and moves back, so c itself maps to c.
    const double x = q.x - c.x, y = q.y - c.y;
    return LogPoint{x * std::cos(a) - y * std::sin(a) + c.x, x * std::sin(a) + y * std::cos(a) + c.y};
}

LogPoint ScaledAbout(LogPoint q, double sx, double sy, LogPoint c) {
    return LogPoint{(q.x - c.x) * sx + c.x, (q.y - c.y) * sy + c.y};
}

TEST(GeometryTest, StepsAboutACentreKeepTheCentreAndApplyAfterTheTransform) {
    // A transform with a turn, a scale and a translation, so that every part of it is carried.
    LogTransform start;
    start.Rotate(0.3);
    start.Scale(1.5, 0.5);
    start.Translate(5, -2);
    LogTransform other;
    other.Rotate(-0.7);
    other.Translate(3, 4);
    const LogPoint c{10, 20};
    struct Case {
        const char* reason;
        // Plain function pointers, so the lambdas below cannot capture anything; whatever they
        // need arrives as an argument or is built inside them.
        void (*step)(LogTransform&, LogPoint);
        // q has already been mapped by the starting transform; expected applies just the extra
        // step to it.
        LogPoint (*expected)(LogPoint q, LogPoint c, const LogTransform& before, const LogTransform& other);
    };
    const Case cases[] = {
        {"rotate", [](LogTransform& t, LogPoint c) { t.Rotate(0.9, c); },
         [](LogPoint q, LogPoint c, const LogTransform&, const LogTransform&) {
             return TurnedAbout(q, 0.9, c);
         }},
        {"rotate by an angle",
         [](LogTransform& t, LogPoint c) {
             t.Rotate(Angle{-1.2, 0}, c);
         },
         [](LogPoint q, LogPoint c, const LogTransform&, const LogTransform&) {
             return TurnedAbout(q, -1.2, c);
         }},
        {"set rotation: turns by the difference", [](LogTransform& t, LogPoint c) { t.SetRotation(1.0, c); },
         [](LogPoint q, LogPoint c, const LogTransform&, const LogTransform&) {
             // The start is already turned by 0.3, so reaching 1.0 adds a turn of 0.7 about the
             // centre.
             return TurnedAbout(q, 1.0 - 0.3, c);
         }},
        {"scale", [](LogTransform& t, LogPoint c) { t.Scale(2, -3, c); },
         [](LogPoint q, LogPoint c, const LogTransform&, const LogTransform&) {
             return ScaledAbout(q, 2, -3, c);
         }},
        {"set scale: scales by the ratio", [](LogTransform& t, LogPoint c) { t.SetScale(3, 2, c); },
         [](LogPoint q, LogPoint c, const LogTransform&, const LogTransform&) {
             // From scales 1.5 and 0.5 to 3 and 2, the factors are 2 and 4.
             return ScaledAbout(q, 3 / 1.5, 2 / 0.5, c);
         }},
        {"compose",
         [](LogTransform& t, LogPoint c) {
             // Rebuilds the transform called other above, which a lambda without captures cannot
             // reach. The two must keep the same steps and values, since the expectation uses
             // other.
             LogTransform o;
             o.Rotate(-0.7);
             o.Translate(3, 4);
             t.Compose(o, c);
         },
         [](LogPoint q, LogPoint c, const LogTransform&, const LogTransform& o) {
             // The step sees coordinates relative to the centre, and the centre is added back
             // afterwards. Its own translation (3, 4) still applies, so here the centre does move.
             LogPoint r = o.MapPoint(LogPoint{q.x - c.x, q.y - c.y});
             return LogPoint{r.x + c.x, r.y + c.y};
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reason);
        // Each case starts from a fresh copy, so the steps do not build up.
        LogTransform t = start;
        k.step(t, c);
        for (const LogPoint p : {LogPoint{0, 0}, LogPoint{7, -3}, LogPoint{-12.5, 40}}) {
            // Mapping p through the start first fixes the order: the step must act after what the
            // transform already holds.
            const LogPoint want = k.expected(start.MapPoint(p), c, start, other);
            const LogPoint got = t.MapPoint(p);
            EXPECT_NEAR(got.x, want.x, 1e-9);
            EXPECT_NEAR(got.y, want.y, 1e-9);
        }
    }
    // Rotating the identity about a centre leaves the centre where it is.
    LogTransform t;
    t.Rotate(kImgPi / 2, c);
    const LogPoint fixed = t.MapPoint(c);
    EXPECT_NEAR(fixed.x, 10, 1e-9);
    EXPECT_NEAR(fixed.y, 20, 1e-9);
    // One unit to the right of the centre turns by 90 degrees to one unit along y, hence (10, 21).
    const LogPoint moved = t.MapPoint(LogPoint{11, 20});
    EXPECT_NEAR(moved.x, 10, 1e-9);
    EXPECT_NEAR(moved.y, 21, 1e-9);
}

TEST(GeometryTest, LinearTransformConstructorsAndInverseComposition) {
    LogLinearTransform t;
    t.Rotate(0.4);
    t.Scale(2, 0.25);
    LogLinearTransform u;
    u.Rotate(-1.1);
    const LogPoint p{3, -5};
    const LogPoint tp = t.MapPoint(p);
    struct Case {
        const char* reason;
        LogLinearTransform made;
        LogPoint want;
    };
    // The first argument is applied first, so Composed(t, u) must equal mapping by t and then by
    // u. The other references are likewise worked out from tp, the point after t; the inverse
    // starts from p.
    const Case cases[] = {
        {"a copy", LogLinearTransform(t), tp},
        {"the inverse", LogLinearTransform::Inverted(t), t.InverseMapPoint(p)},
        {"composed: t, then u", LogLinearTransform::Composed(t, u), u.MapPoint(tp)},
        {"scaled after t", LogLinearTransform::Scaled(t, 3, -2), LogPoint{tp.x * 3, tp.y * -2}},
        {"turned after t", LogLinearTransform::Rotated(t, 0.5),
         LogPoint{tp.x * std::cos(0.5) - tp.y * std::sin(0.5), tp.x * std::sin(0.5) + tp.y * std::cos(0.5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const LogPoint got = c.made.MapPoint(p);
        EXPECT_NEAR(got.x, c.want.x, 1e-9);
        EXPECT_NEAR(got.y, c.want.y, 1e-9);
    }
    // t turns and then scales, so its inverse scales first and then turns by -0.4. The angles of t
    // and u add up to -0.7, and the y scale 0.25 times 4 gives 1.
    EXPECT_NEAR(LogLinearTransform::Inverted(t).GetAngle().radians, -0.4, 1e-12);
    EXPECT_NEAR(LogLinearTransform::Composed(t, u).GetAngle().radians, 0.4 - 1.1, 1e-12);
    EXPECT_DOUBLE_EQ(LogLinearTransform::Scaled(t, 3, 4).GetScale().y, 1.0);
    // Composing with the inverse of a transform undoes it, translation included.
    LogTransform a;
    a.Rotate(0.8);
    a.Translate(4, -9);
    LogTransform b;
    b.Scale(2, 3);
    b.Rotate(0.2);
    b.Translate(-1, 6);
    LogTransform ab = a;
    // b is applied after a, and its inverse after that, so the two cancel and a remains. b has a
    // scale, a turn and a translation, so each of them has to be undone.
    ab.Compose(b);
    ab.ComposeInverse(b);
    const LogPoint back = ab.MapPoint(p), direct = a.MapPoint(p);
    EXPECT_NEAR(back.x, direct.x, 1e-9);
    EXPECT_NEAR(back.y, direct.y, 1e-9);
}

TEST(GeometryTest, ProfileColourSpaceFromTheIccHeader) {
    struct Case {
        const char* reason;
        const char* signature;
        uint32_t length;
        int type;
    };
    // The signatures are four characters, padded with a space where needed. With a length of 18
    // the file ends two bytes into the field at offset 16, leaving "CM", which must not be taken
    // for CMYK.
    const Case cases[] = {{"RGB", "RGB ", 128, 8},
                          {"CMYK", "CMYK", 128, 9},
                          {"grey", "GRAY", 128, 3},
                          {"Lab is no pixel type", "Lab ", 128, -1},
                          {"header cut before the signature", "CMYK", 18, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Everything but the signature is zero, so the answer can depend on those four bytes and
        // the length alone.
        uint8_t header[128] = {};
        std::memcpy(header + 16, c.signature, 4);
        CMemoryFile file;
        file.OpenAlways(3);
        file.Write(header, c.length);
        file.Flush();
        // The file is handed to the probe closed, after its contents have been flushed.
        file.Close();
        EXPECT_EQ(CColorManager::ProfileColorSpace(&file), c.type);
    }
    // A new manager reports -1 for both types, the same value the probe gives for no pixel type.
    CColorManager manager;
    EXPECT_EQ(manager.GetInputType(), -1);
    EXPECT_EQ(manager.GetOutputType(), -1);
}

} // namespace
