#include "scandesk/imgproc/Fixed32.h"

#include <cmath>

Fixed32 Fixed32::FromDouble(double x) {
    // floor, not truncation minus one: -2.0 is integer part -2 with fraction 0, not -3 and a
    // fraction that wraps to 0.
    const double whole = std::floor(x);
    Fixed32 f;
    f.integer = static_cast<int32_t>(whole);
    const auto scaled = static_cast<int64_t>((x - whole) * 4294967296.0 + 0.5);
    if (scaled >= (int64_t{1} << 32)) {
        ++f.integer;
        f.fraction = 0;
    } else {
        f.fraction = static_cast<uint32_t>(scaled);
    }
    return f;
}

int32_t Fixed32::Nearest() const {
    constexpr uint32_t kHalf = 0x80000000u;
    if (fraction > kHalf)
        return integer + 1;
    if (fraction < kHalf)
        return integer;
    return integer >= 0 ? integer + 1 : integer;
}
