#pragma once

#include "compactpdf/rst/colour/CtColorTransformerMToN.h"

#include <cstdint>
#include <new>

template <class In, class Out> class CtHSLToRGB;

/// RGB to hue, saturation, lightness in integer arithmetic (8 or 16 bits). Hue H of 0...MAX stands for
/// H x 360 / FULL degrees (FULL = MAX + 1; red 0, green FULL / 3, blue 2 FULL / 3). Products that exceed
/// 32 bits for 16-bit samples are held in 64 bits.
template <class In, class Out> class CtRGBToHSL : public CtColorTransformerMToN<In, Out> {
public:
    using typename CtColorTransformer<In, Out>::InSample;
    using typename CtColorTransformer<In, Out>::OutSample;

    CtRGBToHSL() : CtColorTransformerMToN<In, Out>(3, 3) {}

    InverseResult inverse() const override;
    ColorTransformer* clone() const override { return new (std::nothrow) CtRGBToHSL(*this); }

    void transform_samples(const InSample* src, OutSample* dst, unsigned int pixels) const override {
        constexpr int64_t kMax = SampleTraits<In>::kMax;
        constexpr int64_t kFull = kMax + 1;
        for (unsigned int p = 0; p < pixels; ++p) {
            const int64_t r = src[3 * p];
            const int64_t g = src[3 * p + 1];
            const int64_t b = src[3 * p + 2];
            int64_t max = r;
            int largest = 0; // ties go to the earlier channel
            if (g > max) {
                max = g;
                largest = 1;
            }
            if (b > max) {
                max = b;
                largest = 2;
            }
            const int64_t min = r < g ? (r < b ? r : b) : (g < b ? g : b);
            const int64_t d = max - min;
            const int64_t s = max + min;
            OutSample* out = dst + 3 * p;
            if (d == 0) {
                out[0] = 0;
                out[1] = 0;
                out[2] = static_cast<OutSample>(max);
                continue;
            }
            // H = FULL x h / 6 rounded half up, h the hue in sixths of a turn; the numerator is positive.
            int64_t numerator;
            if (largest == 0) {
                numerator = kFull * (g - b) + (g >= b ? 3 * d : (6 * kFull + 3) * d);
            } else if (largest == 1) {
                numerator = kFull * (b - r) + (2 * kFull + 3) * d;
            } else {
                numerator = kFull * (r - g) + (4 * kFull + 3) * d;
            }
            int64_t h = numerator / (6 * d);
            if (h > kMax) {
                h = 0; // a full turn
            }
            const int64_t den = s <= kMax ? s : 2 * kMax - s;
            out[0] = static_cast<OutSample>(h);
            out[1] = static_cast<OutSample>((kMax * d + den / 2) / den);
            out[2] = static_cast<OutSample>((s + 1) * kMax / (2 * kMax));
        }
    }
};

#include "compactpdf/rst/colour/CtHSLToRGB.h"

template <class In, class Out> InverseResult CtRGBToHSL<In, Out>::inverse() const {
    return InverseResult{new (std::nothrow) CtHSLToRGB<Out, In>(), 0};
}
