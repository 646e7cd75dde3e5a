#include "compactpdf/rst/tiff/RstRational.h"

#include <cmath>

RstRational RstRational::from_double(double v)
{
    RstRational r;
    if (!(v > 0.0))
        return r; // 0/1, also for NaN and negative values
    if (v >= 4294967295.0) {
        r.numerator = 0xFFFFFFFFu;
        return r;
    }
    // Largest power-of-two denominator that keeps the numerator within 32 bits.
    uint64_t den = uint64_t(1) << 30;
    while (den > 1 && v * static_cast<double>(den) >= 4294967296.0)
        den >>= 1;
    uint64_t num = static_cast<uint64_t>(v * static_cast<double>(den));
    while (den > 1 && (num & 1u) == 0) {
        num >>= 1;
        den >>= 1;
    }
    r.numerator = static_cast<uint32_t>(num);
    r.denominator = static_cast<uint32_t>(den);
    return r;
}
