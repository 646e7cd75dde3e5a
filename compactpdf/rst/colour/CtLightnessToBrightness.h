/*
 * Applies the opposite of the curve in CtBrightnessToLightness, sample by sample over pixels x
 * channels. The object stores the channel count alone, so the inverse needs nothing else to be
 * built. The forward declaration and the include after the class let the two headers refer to one
 * another.
 */
#pragma once

#include "compactpdf/rst/colour/CtColorTransformer1To1xM.h"
#include "compactpdf/rst/colour/ToneCurve_internal.h"

#include <new>

template <class In, class Out> class CtBrightnessToLightness;

/// The inverse of the CIELAB companding function on every channel: t^3 above 6/29, the linear segment
/// (t - 16/116) x 3 (6/29)^2 below. Instances 8 and 16 bits, same width in and out.
template <class In, class Out> class CtLightnessToBrightness : public CtColorTransformer1To1xM<In, Out> {
public:
    using typename CtColorTransformer<In, Out>::InSample;
    using typename CtColorTransformer<In, Out>::OutSample;

    explicit CtLightnessToBrightness(uint32_t channels) : CtColorTransformer1To1xM<In, Out>(channels) {}

    // The pieces meet at 6/29 with the value 0.008856. Below 16/116 the result is negative, about
    // -0.0177 at t = 0, and it is passed on unclipped.
    static double curve(double t) {
        return t > 0.20689655172413793 ? t * t * t : (t - 0.13793103448275862) * 0.12841854934601665;
    }

    InverseResult inverse() const override;
    ColorTransformer* clone() const override { return new (std::nothrow) CtLightnessToBrightness(*this); }

    void transform_samples(const InSample* src, OutSample* dst, unsigned int pixels) const override {
        tonecurve::apply<In, Out>(src, dst, static_cast<size_t>(pixels) * this->m_channels, &curve);
    }
};

#include "compactpdf/rst/colour/CtBrightnessToLightness.h"

template <class In, class Out> InverseResult CtLightnessToBrightness<In, Out>::inverse() const {
    return InverseResult{new (std::nothrow) CtBrightnessToLightness<Out, In>(this->m_channels), 0};
}
