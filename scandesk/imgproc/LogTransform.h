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
    void Translate(LogPoint v) { Translate(v.x, v.y); }
    /// Translation by -v.
    void TranslateBack(LogPoint v) { Translate(-v.x, -v.y); }
    void SetTranslation(LogPoint t) { m_translation = t; }
    LogPoint GetTranslation() const { return m_translation; }
    using LogLinearTransform::Compose;
    using LogLinearTransform::ComposeInverse;
    using LogLinearTransform::Rotate;
    using LogLinearTransform::Scale;
    using LogLinearTransform::SetRotation;
    using LogLinearTransform::SetScale;
    void Compose(const LogTransform& other);
    /// Composes with the inverse of another transform, translation included.
    void ComposeInverse(const LogTransform& other);
    void Invert();

    // The same steps about a centre c: the centre stays where it is.
    void Scale(double sx, double sy, LogPoint centre);
    void SetScale(double sx, double sy, LogPoint centre);
    void Rotate(double radians, LogPoint centre);
    void Rotate(const Angle& a, LogPoint centre) { Rotate(a.radians, centre); }
    void SetRotation(double radians, LogPoint centre);
    void Compose(const LogTransform& other, LogPoint centre);
    LogPoint MapPoint(LogPoint p) const override;
    LogPoint InverseMapPoint(LogPoint p) const override;

private:
    /// translation -= c, the step, translation += c.
    template <typename StepFn> void AboutCentre(LogPoint centre, StepFn step) {
        m_translation -= centre;
        step();
        m_translation += centre;
    }

protected:
    /// Also carries the translation through the step.
    void Step(const Matrix2& operand) override;

    LogPoint m_translation;
};
