#pragma once

#include <cstdint>

/// A TIFF RATIONAL: two unsigned 32-bit numbers, numerator and denominator, kept as stored.
struct RstRational {
    uint32_t numerator = 0;
    uint32_t denominator = 1;

    /// The value as a double; 0 when the denominator is 0.
    double value() const { return denominator == 0 ? 0.0 : static_cast<double>(numerator) / denominator; }

    /// The rational written for v. A whole number n below 2^32 gives n/1. Otherwise the denominator is
    /// 2^(32 - f), f being 1 for |v| < 2 and else the bits of the whole part plus one, the numerator the low
    /// 32 bits of v x 2^(32 - f) truncated, and the pair is reduced: 0.5 gives 1/2, 72.5 gives 145/2, 1/3
    /// gives 357913941/2^30, 0.7 gives 1503238553/2^31. A zero numerator gives 0/1. Negative values and NaN
    /// give 0/1; values of 2^32 or more give 0xFFFFFFFF/1.
    static RstRational from_double(double v);

    /// n/d divided by their greatest common divisor; 0/d gives 0/1; a pair with numerator 1 or denominator
    /// 1 is returned unchanged (so is 5/0).
    static RstRational reduce(uint32_t n, uint32_t d);
    /// This pair reduced.
    RstRational reduced() const { return reduce(numerator, denominator); }

    /// The exponent e with base^e = x: exact when x is a whole power of base, else log(x) / log(base). With
    /// base 0 the answer is 0 for x = 1 and 1 otherwise.
    static long double log_base(uint32_t base, uint64_t x);

    bool operator==(const RstRational& o) const {
        return numerator == o.numerator && denominator == o.denominator;
    }
    bool operator!=(const RstRational& o) const { return !(*this == o); }
};
