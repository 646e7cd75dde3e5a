#include "scandesk/imgproc/Matrix2.h"

#include <cstdio>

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
