/*
 * Applies a fixed brightness-to-lightness curve to the samples, treating pixels and channels as
 * one flat run. The inverse is the opposite curve with the sample types swapped. The two headers
 * include one another, so the forward declaration and the include placed after the class must
 * stay.
 */
#pragma once

#include "compactpdf/rst/colour/CtColorTransformer1To1xM.h"
#include "compactpdf/rst/colour/ToneCurve_internal.h"

#include <cmath>
#include <new>

template <class In, class Out> class CtLightnessToBrightness;

/// The companding function f of CIE 1976 L*a*b* on every channel: t^(1/3) above (6/29)^3, the linear
/// segment t x 841/108 + 16/116 below. Instances 8 and 16 bits, same width in and out.
template <class In, class Out> class CtBrightnessToLightness : public CtColorTransformer1To1xM<In, Out> {
public:
    using typename CtColorTransformer<In, Out>::InSample;
    using typename CtColorTransformer<In, Out>::OutSample;

    explicit CtBrightnessToLightness(uint32_t channels) : CtColorTransformer1To1xM<In, Out>(channels) {}

    // Both pieces meet at the threshold with the value 6/29, about 0.2069, so the curve has no
    // jump there. An input of 0 gives 16/116, about 0.1379, not 0.
    static double curve(double t) {
        return t > 0.008856451679035631 ? std::pow(t, 0.3333333333333333)
                                        : t * 7.787037037037037 + 0.13793103448275862;
    }

    InverseResult inverse() const override;
    ColorTransformer* clone() const override { return new (std::nothrow) CtBrightnessToLightness(*this); }

    void transform_samples(const InSample* src, OutSample* dst, unsigned int pixels) const override {
        tonecurve::apply<In, Out>(src, dst, static_cast<size_t>(pixels) * this->m_channels, &curve);
    }
};

#include "compactpdf/rst/colour/CtLightnessToBrightness.h"

template <class In, class Out> InverseResult CtBrightnessToLightness<In, Out>::inverse() const {
    return InverseResult{new (std::nothrow) CtLightnessToBrightness<Out, In>(this->m_channels), 0};
}
