#pragma once
// Affine transforms: a linear transform followed by a translation, p maps to
// p * composite + translation; relative steps carry the translation along.

#include "scandesk/imgproc/LogLinearTransform.h"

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
