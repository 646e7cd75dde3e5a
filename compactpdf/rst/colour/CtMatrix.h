#pragma once

// Matrix colour transforms. Coefficients and offsets act on normalised samples:
//   out / out_max = A (in / in_max) + b
// so the stored coefficients are A x out_max / in_max and the offsets b x out_max. Results are clipped to
// the output range and rounded half up. The 8-bit pair computes in FixedReal<long, 12> with 32-bit
// wrapping sums (raw coefficient times sample), the 16-bit pairs in double.

#include "compactpdf/rst/colour/CtColorTransformerMToN.h"
#include "compactpdf/rst/framework/FixedReal.h"
#include "compactpdf/rst/framework/RstMatrix.h"

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

using Fixed12 = FixedReal<long, 12>;

/// The scalar arithmetic of a matrix transformer: the accumulator, products, offsets and the composer
/// (clip to the output range, then round to the nearest sample).
template <class Real, class Out> struct MatrixArithmetic;

template <class Out> struct MatrixArithmetic<double, Out> {
    using Acc = double;
    using OutSample = typename SampleTraits<Out>::Storage;
    static constexpr double kOutMax = SampleTraits<Out>::kMax;

    static double coefficient(double a, double scale) { return a * scale; }
    static Acc product(double c, uint32_t v) { return c * static_cast<double>(v); }
    static Acc offset(double b) { return b * kOutMax; }
    static OutSample compose(Acc x) {
        x = x >= 0.0 ? x : 0.0; // NaN too
        x = x <= kOutMax ? x : kOutMax;
        return static_cast<OutSample>(x + 0.5);
    }
};

template <class Out> struct MatrixArithmetic<Fixed12, Out> {
    static_assert(SampleTraits<Out>::kBits == 8, "fixed-point matrices serve 8-bit samples");
    // Sums of raw products wrap modulo 2^32, so their order does not matter.
    using Acc = uint32_t;
    using OutSample = typename SampleTraits<Out>::Storage;

    static Fixed12 coefficient(Fixed12 a, double) { return a; } // out_max / in_max is 1 for 8 to 8
    static Acc product(Fixed12 c, uint32_t v) { return static_cast<uint32_t>(c.raw()) * v; }
    static Acc offset(Fixed12 b) { return static_cast<uint32_t>(b.raw()) * 255u; }
    static OutSample compose(Acc x) {
        int32_t raw = static_cast<int32_t>(x);
        raw = raw < 0 ? 0 : raw;
        raw = raw > 0xFF000 ? 0xFF000 : raw;
        return static_cast<OutSample>((raw + 2048) >> 12);
    }
};

/// The common part of the matrix transformers: the scaled linear coefficients (N x M, row-major), the
/// scratch sums of the general kernel and the matrix as given (linear, or affine with its homogeneous
/// row), kept for inverse.
template <class In, class Out, class Real> class CtMatrix : public CtColorTransformerMToN<In, Out> {
public:
    using Arith = MatrixArithmetic<Real, Out>;
    using Acc = typename Arith::Acc;

    /// The matrix the transformer was made from, unscaled.
    const RstMatrix<Real>& matrix() const { return m_matrix; }
    /// Coefficient of output j and input k, scaled by out_max / in_max.
    Real coefficient(uint32_t j, uint32_t k) const { return m_coefficients[j * this->m_inputChannels + k]; }

protected:
    explicit CtMatrix(const RstMatrix<Real>& m)
        : CtColorTransformerMToN<In, Out>(static_cast<uint32_t>(m.cols() - (m.affine() ? 1 : 0)),
                                          static_cast<uint32_t>(m.rows() - (m.affine() ? 1 : 0))),
          m_sums(this->m_outputChannels), m_matrix(m) {
        const double scale =
            static_cast<double>(SampleTraits<Out>::kMax) / static_cast<double>(SampleTraits<In>::kMax);
        m_coefficients.reserve(static_cast<size_t>(this->m_outputChannels) * this->m_inputChannels);
        for (uint32_t j = 0; j < this->m_outputChannels; ++j) {
            for (uint32_t k = 0; k < this->m_inputChannels; ++k) {
                m_coefficients.push_back(
                    Arith::coefficient(m.at(static_cast<int>(j), static_cast<int>(k)), scale));
            }
        }
    }
    CtMatrix(const CtMatrix& other)
        : CtColorTransformerMToN<In, Out>(other), m_coefficients(other.m_coefficients),
          m_sums(other.m_outputChannels), m_matrix(other.m_matrix) {}

    /// The transformer Mirror (the mirrored class) of the inverse matrix; {null, 2} without an inverse.
    template <class Mirror> InverseResult invert() const {
        std::unique_ptr<RstMatrix<Real>> inv = m_matrix.inverse();
        if (!inv) {
            return InverseResult{nullptr, 2};
        }
        try {
            return InverseResult{new Mirror(*inv), 0};
        } catch (const std::bad_alloc&) {
            return InverseResult{nullptr, 0};
        }
    }

    template <class Self> ColorTransformer* copy_of(const Self& self) const {
        try {
            return new Self(self);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    std::vector<Real> m_coefficients;
    mutable std::vector<Acc> m_sums;
    RstMatrix<Real> m_matrix;
};
