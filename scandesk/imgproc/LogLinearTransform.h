#pragma once
// Linear transforms built from scalings and rotations. Points are row vectors: p maps to
// p * composite, so x' = x m00 + y m10, y' = x m01 + y m11, and every relative step applies after
// the steps before it.

#include "scandesk/imgproc/Angle.h"
#include "scandesk/imgproc/LogPoint.h"
#include "scandesk/imgproc/LogRect.h"
#include "scandesk/imgproc/Matrix2.h"

/// A linear transform: the last elementary step (operand), the composite, and the angle and
/// scale it has accumulated.
class LogLinearTransform {
public:
    /// The identity.
    LogLinearTransform() = default;
    LogLinearTransform(const LogLinearTransform&) = default;
    LogLinearTransform& operator=(const LogLinearTransform&) = default;
    /// New transforms: the inverse of t, t followed by u, t followed by a scaling or a rotation.
    static LogLinearTransform Inverted(const LogLinearTransform& t);
    static LogLinearTransform Composed(const LogLinearTransform& t, const LogLinearTransform& u);
    static LogLinearTransform Scaled(const LogLinearTransform& t, double sx, double sy);
    static LogLinearTransform Rotated(const LogLinearTransform& t, double radians);

    void SetIdentity();
    void Scale(double sx, double sy);
    void Scale(LogPoint s) { Scale(s.x, s.y); }
    void SetScale(double sx, double sy);
    void Rotate(double radians);
    void Rotate(const Angle& a) { Rotate(a.radians); }
    void SetRotation(double radians);
    /// Composes with another transform (applied after this one).
    void Compose(const LogLinearTransform& other);
    /// Composes with the inverse of another transform.
    void ComposeInverse(const LogLinearTransform& other);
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
