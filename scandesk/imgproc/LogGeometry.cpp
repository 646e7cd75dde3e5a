#include "scandesk/imgproc/LogGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

const char* LogPoint::Text() const {
    static char buffer[96];
    std::snprintf(buffer, sizeof buffer, "LogPoint(%f, %f)", x, y);
    return buffer;
}

LogPoint LogPoint::Unit() const {
    const double length = std::sqrt(x * x + y * y);
    return LogPoint{x / length, y / length};
}

const char* LogRect::Text() const {
    static char buffer[160];
    std::snprintf(buffer, sizeof buffer, "LogRect(%f, %f, %f, %f)", left, top, right, bottom);
    return buffer;
}

IntRect LogRect::ToIntRect() const {
    return IntRect(static_cast<int32_t>(left + 0.5), static_cast<int32_t>(top + 0.5),
                   static_cast<int32_t>(right + 0.5), static_cast<int32_t>(bottom + 0.5));
}

void LogRect::Normalize() {
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
}

void LogRect::Inset(double a, double b) {
    left += a;
    top += b;
    right -= a;
    bottom -= b;
}

void LogRect::Offset(double a, double b) {
    left += a;
    right += a;
    top += b;
    bottom += b;
}

void LogRect::Intersect(const LogRect& o) {
    *this = LogRect{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                    std::min(bottom, o.bottom)};
    if (right < left || bottom < top)
        *this = LogRect{};
}

void LogRect::Union(const LogRect& o) {
    *this = LogRect{std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                    std::max(bottom, o.bottom)};
}

void Angle::Normalize() {
    if (mode == 0) {
        radians = std::fmod(radians, kImgTwoPi);
        if (radians > kImgPi)
            radians -= kImgTwoPi;
        else if (radians < -kImgPi)
            radians += kImgTwoPi;
    } else if (mode == 1) {
        radians = std::fmod(radians, kImgTwoPi);
        if (radians < 0)
            radians += kImgTwoPi;
    }
}

Angle Angle::FromVector(double x, double y) {
    Angle a;
    a.radians = std::atan2(y, x);
    return a;
}

const char* Angle::Text() const {
    static char buffer[96];
    std::snprintf(buffer, sizeof buffer, "Angle(%f[rad], %f[deg])", radians, radians * 180 / kImgPi);
    return buffer;
}

const char* Matrix2::Text() const {
    static char buffer[160];
    std::snprintf(buffer, sizeof buffer, "Matrix2(%f, %f, %f, %f)", m00, m01, m10, m11);
    return buffer;
}

Matrix2& Matrix2::operator+=(const Matrix2& b) {
    m00 += b.m00;
    m01 += b.m01;
    m10 += b.m10;
    m11 += b.m11;
    return *this;
}

Matrix2& Matrix2::operator-=(const Matrix2& b) {
    m00 -= b.m00;
    m01 -= b.m01;
    m10 -= b.m10;
    m11 -= b.m11;
    return *this;
}

Matrix2& Matrix2::operator*=(double v) {
    m00 *= v;
    m01 *= v;
    m10 *= v;
    m11 *= v;
    return *this;
}

Matrix2& Matrix2::operator/=(double v) {
    m00 /= v;
    m01 /= v;
    m10 /= v;
    m11 /= v;
    return *this;
}

Matrix2& Matrix2::operator*=(const Matrix2& b) {
    *this = Matrix2{m00 * b.m00 + m01 * b.m10, m00 * b.m01 + m01 * b.m11, m10 * b.m00 + m11 * b.m10,
                    m10 * b.m01 + m11 * b.m11};
    return *this;
}

Matrix2 Matrix2::Inverse() const {
    const double det = m00 * m11 - m01 * m10;
    if (det == 0)
        return Matrix2{0, 0, 0, 0};
    return Matrix2{m11 / det, -m01 / det, -m10 / det, m00 / det};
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

void LogTransform::SetIdentity() {
    LogLinearTransform::SetIdentity();
    m_translation = LogPoint{};
}

void LogTransform::Step(const Matrix2& operand) {
    LogLinearTransform::Step(operand);
    m_translation = LogPoint{m_translation.x * operand.m00 + m_translation.y * operand.m10,
                             m_translation.x * operand.m01 + m_translation.y * operand.m11};
}

void LogTransform::Compose(const LogTransform& other) {
    LogLinearTransform::Compose(other);
    m_translation += other.m_translation;
}

void LogTransform::Invert() {
    LogLinearTransform::Invert();
    const Matrix2& m = m_composite;
    m_translation = LogPoint{-(m_translation.x * m.m00 + m_translation.y * m.m10),
                             -(m_translation.x * m.m01 + m_translation.y * m.m11)};
}

LogPoint LogTransform::MapPoint(LogPoint p) const {
    LogPoint q = LogLinearTransform::MapPoint(p);
    q += m_translation;
    return q;
}

LogPoint LogTransform::InverseMapPoint(LogPoint p) const {
    p -= m_translation;
    return LogLinearTransform::InverseMapPoint(p);
}
