/*
 * Converts gamma-encoded gray to L* directly, folding the decoding power into the cube root so
 * that the bright branch needs a single pow. The constructor derives the exponent and the
 * threshold from gamma, and the kernel reads them unchanged. The inverse takes the same gamma with
 * the sample types swapped.
 */
#pragma once

#include "compactpdf/rst/colour/CtColorTransformer1To1xM.h"
#include "compactpdf/rst/colour/ToneCurve_internal.h"

#include <cmath>
#include <new>

template <class In, class Out> class CtLstarToGamma;

/// Gamma-encoded gray t (luminance Y = t^g) to CIE L*/100: 1.16 Y^(1/3) - 0.16 when Y > (6/29)^3,
/// else (24389/27) Y / 100. 8-bit samples.
template <class In, class Out> class CtGammaToLstar : public CtColorTransformer1To1xM<In, Out> {
public:
    using typename CtColorTransformer<In, Out>::InSample;
    using typename CtColorTransformer<In, Out>::OutSample;

    // Moves the branch point Y = (6/29)^3 to the encoded scale, which needs a positive gamma. For
    // gamma 2.2 it is 0.2069^(3/2.2), about 0.117.
    CtGammaToLstar(uint32_t channels, double gamma)
        : CtColorTransformer1To1xM<In, Out>(channels), m_gamma(gamma), m_gammaThird(gamma * (1.0 / 3.0)),
          m_threshold(std::pow(6.0 / 29.0, 3.0 / gamma)) {}

    double gamma() const { return m_gamma; }

    InverseResult inverse() const override;
    ColorTransformer* clone() const override {
        return new (std::nothrow) CtGammaToLstar(this->m_channels, m_gamma);
    }

    void transform_samples(const InSample* src, OutSample* dst, unsigned int pixels) const override {
        const double g = m_gamma;
        const double g3 = m_gammaThird;
        const double t0 = m_threshold;
        tonecurve::apply<In, Out>(src, dst, static_cast<size_t>(pixels) * this->m_channels, [=](double t) {
            // Both branches reach 0.08 at t0: (6 - 4) x 0.04 above, 216/2700 below.
            return t > t0 ? (29.0 * std::pow(t, g3) - 4.0) * 0.04
                          : std::pow(t, g) * 24389.0 * 0.00037037037037037035;
        });
    }

private:
    double m_gamma;
    double m_gammaThird;
    double m_threshold;
};

#include "compactpdf/rst/colour/CtLstarToGamma.h"

template <class In, class Out> InverseResult CtGammaToLstar<In, Out>::inverse() const {
    return InverseResult{new (std::nothrow) CtLstarToGamma<Out, In>(this->m_channels, m_gamma), 0};
}
