#pragma once
// A point in double precision. Text formats into one static buffer that the next call overwrites.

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
