#pragma once

#include <cstdint>

/// A TIFF RATIONAL: two unsigned 32-bit numbers, numerator and denominator, kept as stored.
struct RstRational {
    uint32_t numerator = 0;
    uint32_t denominator = 1;

    /// The value as a double; 0 when the denominator is 0.
    double value() const { return denominator == 0 ? 0.0 : static_cast<double>(numerator) / denominator; }

    /// The rational nearest to v with a power-of-two denominator of at most 2^30, reduced by the greatest
    /// common divisor (1/3 gives floor(2^30 / 3) / 2^30, 1.5 gives 3/2, 0 gives 0/1). Negative values give
    /// 0/1; values of 2^32 or more give 0xFFFFFFFF/1.
    static RstRational from_double(double v);

    bool operator==(const RstRational& o) const { return numerator == o.numerator && denominator == o.denominator; }
    bool operator!=(const RstRational& o) const { return !(*this == o); }
};
