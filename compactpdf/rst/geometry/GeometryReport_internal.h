#pragma once

#include "compactpdf/rst/framework/FixedReal.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstRead.h"

#include <cstdint>

namespace rstgeometry {

/// Reports status under text with no reporting node; answers null so factories can `return fail(...)`.
inline RstRoot* fail(int32_t status, const char* text) {
    return rst_fail(status, text);
}

/// floor(a x b / 4096) through the 12-bit fixed-point product.
inline int32_t fix_mul(int32_t a, int32_t b) {
    FixedReal<long, 12> x = FixedReal<long, 12>::from_raw(a);
    x *= FixedReal<long, 12>::from_raw(b);
    return x.raw();
}

/// The three quadratic interpolation weights (units of 1/4096) for the fraction f of a position whose
/// integer part selects the middle tap plus one half: d(d - 1)/2, 1 - d^2, d(d + 1)/2 with d = f/4096 - 1/2.
inline void quadratic_weights(int32_t f, int32_t w[3]) {
    const int32_t t = 2 * f;
    w[0] = fix_mul(t - 12288, t - 4096) / 8;
    w[1] = -(fix_mul(t - 12288, t + 4096) / 4);
    w[2] = fix_mul(t + 4096, t - 4096) / 8;
}

inline uint8_t clamp_byte(int32_t v) {
    return v <= 0 ? 0 : (v >= 255 ? 255 : static_cast<uint8_t>(v));
}

} // namespace rstgeometry
