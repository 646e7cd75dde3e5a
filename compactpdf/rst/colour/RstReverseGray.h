#pragma once

#include "compactpdf/rst/framework/RstPixelNot.h"

class RstColorType;

/// Gray to reversed gray and back (and 1-bit L* to reversed gray) by inverting every bit.
class RstReverseGray : public RstPixelNot {
public:
    /// The inverting node over input with the result colour type (null: the other type of the pair).
    /// Null input, or a result type outside the pair: -2; an input without 1 sample(s) or without a
    /// colour type of the pair: -3; both under "RstReverseGray::create()". Coded input (run-length lines)
    /// is inverted by the coded inverter and reinterpreted with the result colour type.
    static RstRoot* create(RstRoot* input, const RstColorType* colorType);

    void header(RstHeader& out) override;

private:
    RstReverseGray(RstRead* source, const RstColorType* colorType)
        : RstPixelNot(source), m_colorType(colorType) {}
    const RstColorType* m_colorType;
};
