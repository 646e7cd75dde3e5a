#include "scandesk/imgproc/LogLinearTransform.h"

#include <algorithm>
#include <cmath>

LogLinearTransform LogLinearTransform::Inverted(const LogLinearTransform& t) {
    LogLinearTransform r = t;
    r.Invert();
    return r;
}

LogLinearTransform LogLinearTransform::Composed(const LogLinearTransform& t, const LogLinearTransform& u) {
    LogLinearTransform r = t;
    r.Compose(u);
    return r;
}

LogLinearTransform LogLinearTransform::Scaled(const LogLinearTransform& t, double sx, double sy) {
    LogLinearTransform r = t;
    r.Scale(sx, sy);
    return r;
}

LogLinearTransform LogLinearTransform::Rotated(const LogLinearTransform& t, double radians) {
    LogLinearTransform r = t;
    r.Rotate(radians);
    return r;
}

void LogLinearTransform::SetIdentity() {
    m_operand = Matrix2{};
    m_composite = Matrix2{};
    m_angle = Angle{};
    m_scale = LogPoint{1, 1};
}

void LogLinearTransform::Step(const Matrix2& operand) {
    m_operand = operand;
    m_composite *= operand;
}

void LogLinearTransform::Scale(double sx, double sy) {
    Step(Matrix2{sx, 0, 0, sy});
    m_scale.x *= sx;
    m_scale.y *= sy;
}

void LogLinearTransform::SetScale(double sx, double sy) {
    Step(Matrix2{sx / m_scale.x, 0, 0, sy / m_scale.y});
    m_scale = LogPoint{sx, sy};
}

void LogLinearTransform::Rotate(double a) {
    Step(Matrix2{std::cos(a), std::sin(a), -std::sin(a), std::cos(a)});
    m_angle += a;
}

void LogLinearTransform::SetRotation(double a) {
    Rotate(a - m_angle.radians);
    m_angle.SetRadians(a);
}

void LogLinearTransform::Compose(const LogLinearTransform& other) {
    Step(other.m_composite);
    m_angle += other.m_angle.radians;
    m_scale *= other.m_scale;
}

void LogLinearTransform::ComposeInverse(const LogLinearTransform& other) {
    Compose(Inverted(other));
}

void LogLinearTransform::Invert() {
    m_composite = m_composite.Inverse();
    m_operand = m_composite;
    m_angle.SetRadians(-m_angle.radians);
    m_scale = LogPoint{1 / m_scale.x, 1 / m_scale.y};
}

LogPoint LogLinearTransform::MapPoint(LogPoint p) const {
    const Matrix2& m = m_composite;
    return LogPoint{p.x * m.m00 + p.y * m.m10, p.x * m.m01 + p.y * m.m11};
}

LogPoint LogLinearTransform::InverseMapPoint(LogPoint p) const {
    const Matrix2 m = m_composite.Inverse();
    return LogPoint{p.x * m.m00 + p.y * m.m10, p.x * m.m01 + p.y * m.m11};
}

void LogLinearTransform::MapCorners(const LogRect& r, LogPoint out[4]) const {
    const LogPoint corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
    for (int i = 0; i < 4; ++i)
        out[i] = MapPoint(corners[i]);
}

namespace {

LogRect BoundsOf(const LogPoint p[4]) {
    LogRect b{p[0].x, p[0].y, p[0].x, p[0].y};
    for (int i = 1; i < 4; ++i) {
        b.left = std::min(b.left, p[i].x);
        b.top = std::min(b.top, p[i].y);
        b.right = std::max(b.right, p[i].x);
        b.bottom = std::max(b.bottom, p[i].y);
    }
    return b;
}

} // namespace

LogRect LogLinearTransform::MapBounds(const LogRect& r) const {
    LogPoint p[4];
    MapCorners(r, p);
    return BoundsOf(p);
}
