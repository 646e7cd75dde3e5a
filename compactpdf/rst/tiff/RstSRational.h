#pragma once

#include <cstdint>

/// A TIFF SRATIONAL: two signed 32-bit numbers, numerator and denominator, kept as stored.
struct RstSRational {
    int32_t numerator = 0;
    int32_t denominator = 1;

    /// The rational for x: a whole number gives x/1; otherwise the denominator is 2^(31 - n), n being 1 for
    /// |x| < 2 and else the bits of the whole part plus one, the numerator x times it truncated, and the
    /// pair is reduced. -2.5 gives -5/2, 0.75 gives 3/4; values beyond the 32-bit range saturate.
    static RstSRational from_double(double x);

    bool operator==(const RstSRational& o) const {
        return numerator == o.numerator && denominator == o.denominator;
    }
    bool operator!=(const RstSRational& o) const { return !(*this == o); }
};
