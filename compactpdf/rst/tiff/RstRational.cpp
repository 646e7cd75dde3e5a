#include "compactpdf/rst/tiff/RstRational.h"

#include <cmath>

RstRational RstRational::reduce(uint32_t n, uint32_t d) {
    if (n == 0)
        return RstRational{0, 1};
    if (n == 1 || d == 1 || d == 0)
        return RstRational{n, d};
    // Euclid's remainder loop.
    uint32_t a = n;
    uint32_t b = d;
    while (b != 0) {
        const uint32_t r = a % b;
        a = b;
        b = r;
    }
    return RstRational{n / a, d / a};
}

long double RstRational::log_base(uint32_t base, uint64_t x) {
    if (base == 0)
        return x == 1 ? 0.0L : 1.0L;
    if (base == 1 || x == 0)
        return std::log(static_cast<long double>(x)) / std::log(static_cast<long double>(base));
    // Count the multiplications that reach x; an exact hit is a whole exponent.
    unsigned __int128 product = 1;
    unsigned count = 0;
    while (product < x) {
        product *= base;
        ++count;
    }
    if (product == x)
        return count;
    return std::log(static_cast<long double>(x)) / std::log(static_cast<long double>(base));
}

RstRational RstRational::from_double(double v) {
    if (!(v > 0.0))
        return RstRational{0, 1}; // 0, negative values and NaN
    if (v >= 4294967296.0)
        return RstRational{0xFFFFFFFFu, 1};
    const double whole = std::trunc(v);
    if (whole == v)
        return RstRational{static_cast<uint32_t>(whole), 1};

    // The denominator leaves f bits of the numerator for the whole part (and one to spare).
    const uint64_t a = static_cast<uint64_t>(whole);
    int f = 1;
    if (a > 1) {
        const long double h = log_base(2, a);
        f = static_cast<int>(std::ceil(h)) + 1;
    }
    const uint64_t den = uint64_t(1) << (32 - f);
    const double scaled = std::trunc(v * static_cast<double>(den));
    const uint32_t num = static_cast<uint32_t>(static_cast<uint64_t>(scaled));
    return reduce(num, static_cast<uint32_t>(den));
}
