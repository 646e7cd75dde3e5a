#pragma once

#include "compactpdf/rst/colour/CtMatrixLinear.h"

/// A linear transform whose elements and row sums all lie in [0, 1] (a weighted reduction such as RGB to
/// gray). Computes as CtMatrixLinear; its inverse is a plain CtMatrixLinear.
template <class In, class Out, class Real> class CtReduceMatrixLinear : public CtMatrixLinear<In, Out, Real> {
public:
    explicit CtReduceMatrixLinear(const RstMatrix<Real>& m) : CtMatrixLinear<In, Out, Real>(m) {}
    ColorTransformer* clone() const override { return this->copy_of(*this); }
};
