#pragma once
// A 32.32 fixed-point number: a signed integer part (the floor of the value) and an unsigned
// 32-bit fraction in units of 2^-32. The image library steps positions with it so that the inner
// loops of scalers and shears use integer additions only.

#include <cstdint>

struct Fixed32 {
    int32_t integer = 0;
    uint32_t fraction = 0;

    /// floor(x) and the rounded remainder. A remainder that rounds up to a whole unit carries into
    /// the integer part, so whole numbers (negative ones included) come out exact.
    static Fixed32 FromDouble(double x);
    /// The nearest integer; a fraction of exactly one half rounds away from zero.
    int32_t Nearest() const;
    double ToDouble() const { return integer + fraction / 4294967296.0; }

    Fixed32& operator+=(const Fixed32& other) {
        const uint32_t sum = fraction + other.fraction;
        integer += other.integer + (sum < fraction ? 1 : 0);
        fraction = sum;
        return *this;
    }
    Fixed32& operator-=(const Fixed32& other) {
        const uint32_t difference = fraction - other.fraction;
        integer -= other.integer + (other.fraction > fraction ? 1 : 0);
        fraction = difference;
        return *this;
    }
    friend Fixed32 operator+(Fixed32 a, const Fixed32& b) { return a += b; }
    friend Fixed32 operator-(Fixed32 a, const Fixed32& b) { return a -= b; }
};
