#include "scandesk/imgproc/LogTransform.h"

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

void LogTransform::ComposeInverse(const LogTransform& other) {
    LogTransform inverse = other;
    inverse.Invert();
    Compose(inverse);
}

void LogTransform::Scale(double sx, double sy, LogPoint centre) {
    AboutCentre(centre, [&] { Scale(sx, sy); });
}

void LogTransform::SetScale(double sx, double sy, LogPoint centre) {
    AboutCentre(centre, [&] { LogLinearTransform::SetScale(sx, sy); });
}

void LogTransform::Rotate(double radians, LogPoint centre) {
    AboutCentre(centre, [&] { Rotate(radians); });
}

void LogTransform::SetRotation(double radians, LogPoint centre) {
    AboutCentre(centre, [&] { LogLinearTransform::SetRotation(radians); });
}

void LogTransform::Compose(const LogTransform& other, LogPoint centre) {
    AboutCentre(centre, [&] { Compose(other); });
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
