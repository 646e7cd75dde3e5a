#pragma once

#include "compactpdf/rst/colour/CtMatrixAffine.h"
#include "compactpdf/rst/colour/MatrixKernels_internal.h"

#include <type_traits>

/// The affine transform with the shape fixed at compile time (3 to 3, 3 to 1, 1 to 3).
template <class In, class Out, unsigned int M, unsigned int N, class Real>
class CtMatrixAffineMToN : public CtMatrixAffine<In, Out, Real> {
public:
    using typename CtColorTransformer<In, Out>::InSample;
    using typename CtColorTransformer<In, Out>::OutSample;
    using Arith = typename CtMatrix<In, Out, Real>::Arith;
    using Acc = typename Arith::Acc;

    explicit CtMatrixAffineMToN(const RstMatrix<Real>& m) : CtMatrixAffine<In, Out, Real>(m) {}

    /// The mirrored N to M form of the inverse matrix; {null, 2} when there is none.
    InverseResult inverse() const override {
        return this->template invert<CtMatrixAffineMToN<Out, In, N, M, Real>>();
    }
    ColorTransformer* clone() const override { return this->copy_of(*this); }

    void transform_samples(const InSample* src, OutSample* dst, unsigned int pixels) const override {
        if constexpr (std::is_same_v<Real, Fixed12>) {
            // 8 to 8 bits: the vectorised kernel of the same fixed-point sums.
            int32_t raw[M * N];
            for (unsigned int i = 0; i < M * N; ++i) {
                raw[i] = this->m_coefficients[i].raw();
            }
            rst_colour_kernels::fixed12_kernel(M, N)(raw, this->m_offsets.data(), src, dst, pixels);
            return;
        }
        const Real* a = this->m_coefficients.data();
        const Acc* b = this->m_offsets.data();
        for (unsigned int p = 0; p < pixels; ++p, src += M, dst += N) {
            for (unsigned int j = 0; j < N; ++j) { // constant bounds: unrolled by the compiler
                Acc x = b[j];
                for (unsigned int k = 0; k < M; ++k) {
                    x += Arith::product(a[j * M + k], src[k]);
                }
                dst[j] = Arith::compose(x);
            }
        }
    }
};
