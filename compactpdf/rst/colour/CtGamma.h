#pragma once

#include "compactpdf/rst/colour/CtColorTransformer1To1xM.h"
#include "compactpdf/rst/colour/ToneCurve_internal.h"

#include <cmath>
#include <new>

/// The power law y = t^g on every channel (t and y normalised to 0...1). Instances 8 to 16, 16 to 16 and
/// 16 to 8 bits: an 8-bit curve always produces 16-bit samples. Its inverse is the curve with 1/g in the
/// opposite direction.
template <class In, class Out> class CtGamma : public CtColorTransformer1To1xM<In, Out> {
public:
    using typename CtColorTransformer<In, Out>::InSample;
    using typename CtColorTransformer<In, Out>::OutSample;

    CtGamma(uint32_t channels, double gamma) : CtColorTransformer1To1xM<In, Out>(channels), m_gamma(gamma) {}

    double gamma() const { return m_gamma; }

    InverseResult inverse() const override {
        return InverseResult{new (std::nothrow) CtGamma<Out, In>(this->m_channels, 1.0 / m_gamma), 0};
    }
    ColorTransformer* clone() const override { return new (std::nothrow) CtGamma(*this); }

    void transform_samples(const InSample* src, OutSample* dst, unsigned int pixels) const override {
        const double g = m_gamma;
        tonecurve::apply<In, Out>(src, dst, static_cast<size_t>(pixels) * this->m_channels,
                                  [g](double t) { return std::pow(t, g); });
    }

private:
    double m_gamma;
};
