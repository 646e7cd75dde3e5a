#pragma once

#include "compactpdf/rst/colour/CtMatrix.h"

/// An affine transform: an (N + 1) x (M + 1) matrix whose last column holds the offsets b and whose last
/// row is homogeneous; out[j] = F(b[j] x out_max + sum over k of A[j][k] in[k]).
template <class In, class Out, class Real> class CtMatrixAffine : public CtMatrix<In, Out, Real> {
public:
    using typename CtColorTransformer<In, Out>::InSample;
    using typename CtColorTransformer<In, Out>::OutSample;
    using Arith = typename CtMatrix<In, Out, Real>::Arith;
    using Acc = typename Arith::Acc;

    explicit CtMatrixAffine(const RstMatrix<Real>& m) : CtMatrix<In, Out, Real>(m) {
        const int last = m.cols() - 1;
        m_offsets.reserve(this->m_outputChannels);
        for (uint32_t j = 0; j < this->m_outputChannels; ++j) {
            m_offsets.push_back(Arith::offset(m.at(static_cast<int>(j), last)));
        }
    }

    /// The mirrored CtMatrixAffine of the inverse matrix; {null, 2} when there is none.
    InverseResult inverse() const override { return this->template invert<CtMatrixAffine<Out, In, Real>>(); }
    ColorTransformer* clone() const override { return this->copy_of(*this); }

    void transform_samples(const InSample* src, OutSample* dst, unsigned int pixels) const override {
        const uint32_t m = this->m_inputChannels;
        const uint32_t n = this->m_outputChannels;
        const Real* a = this->m_coefficients.data();
        for (unsigned int p = 0; p < pixels; ++p, src += m, dst += n) {
            for (uint32_t j = 0; j < n; ++j) {
                Acc x = m_offsets[j];
                for (uint32_t k = 0; k < m; ++k) {
                    x += Arith::product(a[j * m + k], src[k]);
                }
                dst[j] = Arith::compose(x);
            }
        }
    }

    /// Offset of output j in output units (b[j] x out_max).
    Acc offset(uint32_t j) const { return m_offsets[j]; }

protected:
    std::vector<Acc> m_offsets;
};
