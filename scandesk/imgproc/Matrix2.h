#pragma once
// A 2 x 2 matrix of doubles. Text formats into one static buffer that the next call overwrites.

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
