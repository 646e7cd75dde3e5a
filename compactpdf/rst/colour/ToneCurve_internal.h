#pragma once

// The sample rule shared by the tone curves: an input sample v of largest value Vin becomes
// t = v x (1 / Vin); the curve gives y; the output sample of largest value Vout is
// floor(min(max(y x Vout, 0), Vout) + 0.5), clamped and rounded half up. All in double.

#include "compactpdf/rst/colour/SampleTraits.h"

#include <cmath>
#include <cstddef>

namespace tonecurve {

template <class In> constexpr double inverse_max() {
    return 1.0 / static_cast<double>(SampleTraits<In>::kMax);
}

template <class Out> typename SampleTraits<Out>::Storage to_sample(double y) {
    const double vmax = static_cast<double>(SampleTraits<Out>::kMax);
    double x = y * vmax;
    x = x > 0.0 ? x : 0.0; // also maps NaN to 0
    x = x < vmax ? x : vmax;
    return static_cast<typename SampleTraits<Out>::Storage>(std::floor(x + 0.5));
}

/// Runs curve over every sample of a run of count samples.
template <class In, class Out, class Curve>
void apply(const typename SampleTraits<In>::Storage* src, typename SampleTraits<Out>::Storage* dst,
           size_t count, const Curve& curve) {
    constexpr double scale = inverse_max<In>();
    for (size_t i = 0; i < count; ++i) {
        dst[i] = to_sample<Out>(curve(static_cast<double>(src[i]) * scale));
    }
}

} // namespace tonecurve
