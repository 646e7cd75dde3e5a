#pragma once

#include "compactpdf/rst/colour/CtMatrixLinearMToN.h"

/// The reduction with a fixed shape; computes as CtMatrixLinearMToN, whose plain form is its inverse.
template <class In, class Out, unsigned int M, unsigned int N, class Real>
class CtReduceMatrixLinearMToN : public CtMatrixLinearMToN<In, Out, M, N, Real> {
public:
    explicit CtReduceMatrixLinearMToN(const RstMatrix<Real>& m)
        : CtMatrixLinearMToN<In, Out, M, N, Real>(m) {}
    ColorTransformer* clone() const override { return this->copy_of(*this); }
};
