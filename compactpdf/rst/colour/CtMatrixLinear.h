#pragma once

#include "compactpdf/rst/colour/CtMatrix.h"

/// A linear matrix transform of any shape (N x M matrix, affine flag clear): out[j] = F(sum over k of
/// A[j][k] in[k]), the sums built input by input in the scratch sums.
template <class In, class Out, class Real> class CtMatrixLinear : public CtMatrix<In, Out, Real> {
public:
    using typename CtColorTransformer<In, Out>::InSample;
    using typename CtColorTransformer<In, Out>::OutSample;
    using Arith = typename CtMatrix<In, Out, Real>::Arith;

    explicit CtMatrixLinear(const RstMatrix<Real>& m) : CtMatrix<In, Out, Real>(m) {}

    /// The mirrored CtMatrixLinear of the inverse matrix; {null, 2} when there is none.
    InverseResult inverse() const override { return this->template invert<CtMatrixLinear<Out, In, Real>>(); }
    ColorTransformer* clone() const override { return this->copy_of(*this); }

    void transform_samples(const InSample* src, OutSample* dst, unsigned int pixels) const override {
        const uint32_t m = this->m_inputChannels;
        const uint32_t n = this->m_outputChannels;
        const Real* a = this->m_coefficients.data();
        auto* sums = this->m_sums.data();
        for (unsigned int p = 0; p < pixels; ++p, src += m, dst += n) {
            for (uint32_t j = 0; j < n; ++j) {
                sums[j] = Arith::product(a[j * m], src[0]);
            }
            for (uint32_t k = 1; k < m; ++k) {
                for (uint32_t j = 0; j < n; ++j) {
                    sums[j] += Arith::product(a[j * m + k], src[k]);
                }
            }
            for (uint32_t j = 0; j < n; ++j) {
                dst[j] = Arith::compose(sums[j]);
            }
        }
    }
};
