#pragma once
// An angle in radians with a range mode. pi is taken as 3.1415926535. Text formats into one static
// buffer that the next call overwrites.

#include <cstdint>

#include "scandesk/imgproc/LogPoint.h"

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
