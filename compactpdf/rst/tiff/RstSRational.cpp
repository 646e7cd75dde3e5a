#include "compactpdf/rst/tiff/RstSRational.h"

#include "compactpdf/rst/tiff/RstRational.h"

#include <cmath>
#include <cstdlib>

RstSRational RstSRational::from_double(double x) {
    if (std::isnan(x))
        return RstSRational{0, 1};
    if (x >= 2147483647.0)
        return RstSRational{INT32_MAX, 1};
    if (x <= -2147483648.0)
        return RstSRational{INT32_MIN, 1};
    const double whole = std::trunc(x);
    if (whole == x)
        return RstSRational{static_cast<int32_t>(whole), 1};
    const uint64_t a = static_cast<uint64_t>(std::fabs(whole));
    int n = 1;
    if (a > 1)
        n = static_cast<int>(std::ceil(RstRational::log_base(2, a))) + 1;
    if (n > 30)
        n = 30; // no room left for a fraction: the whole part alone
    const int64_t den = int64_t(1) << (31 - n);
    const int64_t num = static_cast<int64_t>(std::trunc(x * static_cast<double>(den)));
    if (num == 0)
        return RstSRational{0, 1};
    // Reduce on the numerator's magnitude.
    const RstRational r =
        RstRational::reduce(static_cast<uint32_t>(std::llabs(num)), static_cast<uint32_t>(den));
    const int32_t sign = num < 0 ? -1 : 1;
    return RstSRational{sign * static_cast<int32_t>(r.numerator), static_cast<int32_t>(r.denominator)};
}
