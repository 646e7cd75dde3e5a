/*
 * Rebuilds RGB from hue, saturation and lightness in integers, with the rounding written into the
 * divisions. For a pixel the kernel handles gray first, then finds the low and high levels, and
 * last lets the hue choose which channel gets the low level, the high level or the ramp between
 * them. The object holds no state beyond the fixed 3 to 3 shape.
 */
#pragma once

#include "compactpdf/rst/colour/CtColorTransformerMToN.h"

#include <cstdint>
#include <new>

template <class In, class Out> class CtRGBToHSL;

/// Hue, saturation, lightness back to RGB in integer arithmetic (8 or 16 bits): two levels m1 <= L <= m2
/// rounded to nearest and a ramp between them chosen by the hue's sixth of a turn. The inverse of
/// CtRGBToHSL up to rounding.
template <class In, class Out> class CtHSLToRGB : public CtColorTransformerMToN<In, Out> {
public:
    using typename CtColorTransformer<In, Out>::InSample;
    using typename CtColorTransformer<In, Out>::OutSample;

    CtHSLToRGB() : CtColorTransformerMToN<In, Out>(3, 3) {}

    InverseResult inverse() const override;
    ColorTransformer* clone() const override { return new (std::nothrow) CtHSLToRGB(*this); }

    void transform_samples(const InSample* src, OutSample* dst, unsigned int pixels) const override {
        constexpr int64_t kMax = SampleTraits<In>::kMax;
        // A full turn of hue has kMax + 1 steps, so for 8 bits hue 255 is one step short of the
        // start, not equal to it.
        constexpr int64_t kFull = kMax + 1;
        constexpr int64_t kHalf = kMax / 2;
        for (unsigned int p = 0; p < pixels; ++p) {
            const int64_t h = src[3 * p];
            const int64_t s = src[3 * p + 1];
            const int64_t l = src[3 * p + 2];
            OutSample* out = dst + 3 * p;
            // Without saturation both levels equal L, so the hue has no effect.
            if (s == 0) {
                out[0] = out[1] = out[2] = static_cast<OutSample>(l);
                continue;
            }
            int64_t m1;
            int64_t m2;
            // m1 + m2 is exactly 2 L even after rounding: kMax is odd, so no quotient falls on a
            // half. With 8 bits, S = 100 and L = 100 give m2 = 139 and m1 = 61.
            if (2 * l <= kMax) {
                m2 = ((kMax + s) * l + kHalf) / kMax;
                m1 = ((kMax - s) * l + kHalf) / kMax;
            } else {
                m2 = (kMax * l + s * (kMax - l) + kHalf) / kMax;
                m1 = (kMax * l - s * (kMax - l) + kHalf) / kMax;
            }
            // The ramp from m1 runs over a sixth of a turn with 2 (L - m1) in place of m2 - m1.
            const int64_t rise = 4 * kMax * (l - m1);
            // k runs from 0 at m1 to kFull / 2 at m2, and for 16-bit samples the product can
            // exceed 32 bits. With the levels above and hue 20, k = 60 gives 61 + 37 = 98, so the
            // pixel is (139, 98, 61).
            const auto ramp = [&](int64_t k) { return m1 + (rise * k + kMax * kFull / 2) / (kMax * kFull); };
            int64_t r;
            int64_t g;
            int64_t b;
            switch (6 * h / kFull) {
            case 0:
                r = m2;
                g = ramp(3 * h);
                b = m1;
                break;
            case 1:
                r = ramp(kFull - 3 * h);
                g = m2;
                b = m1;
                break;
            case 2:
                r = m1;
                g = m2;
                b = ramp(3 * h - kFull);
                break;
            case 3:
                r = m1;
                g = ramp(2 * kFull - 3 * h);
                b = m2;
                break;
            case 4:
                r = ramp(3 * h - 2 * kFull);
                g = m1;
                b = m2;
                break;
            default:
                r = m2;
                g = m1;
                b = ramp(3 * (kFull - h));
                break;
            }
            const auto clamp = [](int64_t v) {
                return static_cast<OutSample>(v < 0 ? 0 : (v > kMax ? kMax : v));
            };
            out[0] = clamp(r);
            out[1] = clamp(g);
            out[2] = clamp(b);
        }
    }
};

#include "compactpdf/rst/colour/CtRGBToHSL.h"

template <class In, class Out> InverseResult CtHSLToRGB<In, Out>::inverse() const {
    return InverseResult{new (std::nothrow) CtRGBToHSL<Out, In>(), 0};
}
