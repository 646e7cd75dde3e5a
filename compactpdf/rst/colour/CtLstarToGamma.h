/*
 * Converts L* directly to gamma-encoded gray by folding the encoding exponent 1/g into both
 * branches. The constructor turns gamma into the exponents the kernel uses, and clone and inverse
 * recover gamma from the stored reciprocal. Both return a null pointer when memory runs out, which
 * callers must check for.
 */
#pragma once

#include "compactpdf/rst/colour/CtColorTransformer1To1xM.h"
#include "compactpdf/rst/colour/ToneCurve_internal.h"

#include <cmath>
#include <new>

template <class In, class Out> class CtGammaToLstar;

/// CIE L*/100 to gamma-encoded gray: ((100 t + 16) / 116)^(3/g) above L* = 8, else (L* x 27/24389)^(1/g).
/// 8-bit samples.
template <class In, class Out> class CtLstarToGamma : public CtColorTransformer1To1xM<In, Out> {
public:
    using typename CtColorTransformer<In, Out>::InSample;
    using typename CtColorTransformer<In, Out>::OutSample;

    // The threshold is the same for any gamma because the input is lightness, where the branches
    // part at L* = 8; gamma must not be 0.
    CtLstarToGamma(uint32_t channels, double gamma)
        : CtColorTransformer1To1xM<In, Out>(channels), m_inverseGamma(1.0 / gamma),
          m_threeOverGamma(3.0 / gamma), m_threshold(0.08) {}

    double gamma() const { return 1.0 / m_inverseGamma; }

    InverseResult inverse() const override;
    ColorTransformer* clone() const override {
        return new (std::nothrow) CtLstarToGamma(this->m_channels, 1.0 / m_inverseGamma);
    }

    void transform_samples(const InSample* src, OutSample* dst, unsigned int pixels) const override {
        const double ig = m_inverseGamma;
        const double e3 = m_threeOverGamma;
        const double t0 = m_threshold;
        tonecurve::apply<In, Out>(src, dst, static_cast<size_t>(pixels) * this->m_channels, [=](double t) {
            // The base is (25 t + 4) / 29, the reduced form of (100 t + 16) / 116. With gamma 2.2,
            // t = 0.5 gives 0.569^1.364, about 0.463.
            return t > t0 ? std::pow(t * 25.0 * 0.034482758620689655 + 0.13793103448275862, e3)
                          : std::pow(t * 2700.0 * 4.1002091106646436e-05, ig);
        });
    }

private:
    double m_inverseGamma;
    double m_threeOverGamma;
    double m_threshold;
};

#include "compactpdf/rst/colour/CtGammaToLstar.h"

template <class In, class Out> InverseResult CtLstarToGamma<In, Out>::inverse() const {
    return InverseResult{new (std::nothrow) CtGammaToLstar<Out, In>(this->m_channels, 1.0 / m_inverseGamma),
                         0};
}
