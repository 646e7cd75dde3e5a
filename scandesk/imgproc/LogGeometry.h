#pragma once
// Double-precision value types of the image library: points, rectangles, angles, 2 x 2 matrices
// and the linear and affine transforms built from scalings and rotations. Points are row vectors:
// p maps to p * composite (+ translation), so x' = x m00 + y m10 + tx, y' = x m01 + y m11 + ty,
// and every relative step applies after the steps before it. pi is taken as 3.1415926535.
//
// The Text functions format into one static buffer per type that the next call overwrites.

#include <cstdint>

#include "scandesk/imgproc/IntRect.h"

constexpr double kImgPi = 3.1415926535;
constexpr double kImgTwoPi = 6.283185307;

struct LogPoint {
    double x = 0, y = 0;

    const char* Text() const;
    /// The point divided by its length.
    LogPoint Unit() const;
    LogPoint& operator+=(const LogPoint& p) {
        x += p.x;
        y += p.y;
        return *this;
    }
    LogPoint& operator-=(const LogPoint& p) {
        x -= p.x;
        y -= p.y;
        return *this;
    }
    LogPoint& operator*=(const LogPoint& p) {
        x *= p.x;
        y *= p.y;
        return *this;
    }
    LogPoint& operator/=(const LogPoint& p) {
        x /= p.x;
        y /= p.y;
        return *this;
    }
    LogPoint& operator*=(double v) {
        x *= v;
        y *= v;
        return *this;
    }
    LogPoint& operator/=(double v) {
        x /= v;
        y /= v;
        return *this;
    }
};

struct LogRect {
    double left = 0, top = 0, right = 0, bottom = 0;

    const char* Text() const;
    /// (int)(v + 0.5) for each coordinate.
    IntRect ToIntRect() const;
    void Normalize();
    void Inset(double a, double b);
    void Offset(double a, double b);
    /// {max left, max top, min right, min bottom}; all zero when reversed.
    void Intersect(const LogRect& other);
    void Union(const LogRect& other);
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};

/// An angle in radians with a range mode: 0 keeps it in [-pi, pi], 1 in [0, 2 pi), others as set.
struct Angle {
    double radians = 0;
    int16_t mode = 0;

    void SetRadians(double r) {
        radians = r;
        Normalize();
    }
    void SetDegrees(double d) { SetRadians(d * kImgPi / 180); }
    void Normalize();
    Angle& operator+=(double r) {
        SetRadians(radians + r);
        return *this;
    }
    Angle& operator-=(double r) {
        SetRadians(radians - r);
        return *this;
    }
    Angle& operator*=(double v) {
        SetRadians(radians * v);
        return *this;
    }
    Angle& operator/=(double v) {
        SetRadians(radians / v);
        return *this;
    }
    /// atan2(y, x), mode 0, not normalised.
    static Angle FromVector(double x, double y);
    const char* Text() const;
};

struct Matrix2 {
    double m00 = 1, m01 = 0, m10 = 0, m11 = 1;

    const char* Text() const;
    Matrix2& operator+=(const Matrix2& b);
    Matrix2& operator-=(const Matrix2& b);
    Matrix2& operator*=(double v);
    Matrix2& operator/=(double v);
    /// A = A * B (row by column).
    Matrix2& operator*=(const Matrix2& b);
    /// The inverse; all zero for a singular matrix.
    Matrix2 Inverse() const;
};

/// A linear transform: the last elementary step (operand), the composite, and the angle and
/// scale it has accumulated.
class LogLinearTransform {
public:
    void SetIdentity();
    void Scale(double sx, double sy);
    void SetScale(double sx, double sy);
    void Rotate(double radians);
    void SetRotation(double radians);
    /// Composes with another transform (applied after this one).
    void Compose(const LogLinearTransform& other);
    void Invert();
    virtual ~LogLinearTransform() = default;
    virtual LogPoint MapPoint(LogPoint p) const;
    virtual LogPoint InverseMapPoint(LogPoint p) const;
    /// The corners (left, top), (right, top), (left, bottom), (right, bottom), mapped.
    void MapCorners(const LogRect& r, LogPoint out[4]) const;
    /// The bounding rectangle of the mapped corners.
    LogRect MapBounds(const LogRect& r) const;
    const Matrix2& Composite() const { return m_composite; }
    const Angle& GetAngle() const { return m_angle; }
    LogPoint GetScale() const { return m_scale; }

protected:
    /// Sets the operand and post-multiplies the composite by it.
    virtual void Step(const Matrix2& operand);

    Matrix2 m_operand;
    Matrix2 m_composite;
    Angle m_angle;
    LogPoint m_scale{1, 1};
};

/// A linear transform followed by a translation.
class LogTransform : public LogLinearTransform {
public:
    void SetIdentity();
    void Translate(double dx, double dy) {
        m_translation.x += dx;
        m_translation.y += dy;
    }
    void SetTranslation(LogPoint t) { m_translation = t; }
    LogPoint GetTranslation() const { return m_translation; }
    void Compose(const LogTransform& other);
    void Invert();
    LogPoint MapPoint(LogPoint p) const override;
    LogPoint InverseMapPoint(LogPoint p) const override;

protected:
    /// Also carries the translation through the step.
    void Step(const Matrix2& operand) override;

    LogPoint m_translation;
};
