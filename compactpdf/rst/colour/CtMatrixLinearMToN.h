#pragma once

#include "compactpdf/rst/colour/CtMatrixLinear.h"
#include "compactpdf/rst/colour/MatrixKernels_internal.h"

#include <type_traits>

/// The linear transform with the shape fixed at compile time (3 to 3, 3 to 1, 1 to 3): the sums are
/// written out without loops or scratch memory.
template <class In, class Out, unsigned int M, unsigned int N, class Real>
class CtMatrixLinearMToN : public CtMatrixLinear<In, Out, Real> {
public:
    using typename CtColorTransformer<In, Out>::InSample;
    using typename CtColorTransformer<In, Out>::OutSample;
    using Arith = typename CtMatrix<In, Out, Real>::Arith;
    using Acc = typename Arith::Acc;

    explicit CtMatrixLinearMToN(const RstMatrix<Real>& m) : CtMatrixLinear<In, Out, Real>(m) {}

    /// The mirrored N to M form of the inverse matrix; {null, 2} when there is none (always for 3 to 1
    /// and 1 to 3).
    InverseResult inverse() const override {
        return this->template invert<CtMatrixLinearMToN<Out, In, N, M, Real>>();
    }
    ColorTransformer* clone() const override { return this->copy_of(*this); }

    void transform_samples(const InSample* src, OutSample* dst, unsigned int pixels) const override {
        if constexpr (std::is_same_v<Real, Fixed12>) {
            // 8 to 8 bits: the vectorised kernel of the same fixed-point sums, without offsets.
            int32_t raw[M * N];
            for (unsigned int i = 0; i < M * N; ++i) {
                raw[i] = this->m_coefficients[i].raw();
            }
            const uint32_t zero[N] = {};
            rst_colour_kernels::fixed12_kernel(M, N)(raw, zero, src, dst, pixels);
            return;
        }
        const Real* a = this->m_coefficients.data();
        for (unsigned int p = 0; p < pixels; ++p, src += M, dst += N) {
            for (unsigned int j = 0; j < N; ++j) { // constant bounds: unrolled by the compiler
                Acc x = Arith::product(a[j * M], src[0]);
                for (unsigned int k = 1; k < M; ++k) {
                    x += Arith::product(a[j * M + k], src[k]);
                }
                dst[j] = Arith::compose(x);
            }
        }
    }
};
