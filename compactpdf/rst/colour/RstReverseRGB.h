#pragma once

#include "compactpdf/rst/framework/RstPixelNot.h"

class RstColorType;

/// RGB to CMY and back by inverting every bit (C = max - R).
class RstReverseRGB : public RstPixelNot {
public:
    /// The inverting node over input with the result colour type (null: the other type of the pair).
    /// Null input, or a result type outside the pair: -2; an input without 3 sample(s) or without a
    /// colour type of the pair: -3; both under "RstReverseRGB::create()". Coded input (run-length lines)
    /// is inverted by the coded inverter and reinterpreted with the result colour type.
    static RstRoot* create(RstRoot* input, const RstColorType* colorType);

    void header(RstHeader& out) override;

private:
    RstReverseRGB(RstRead* source, const RstColorType* colorType)
        : RstPixelNot(source), m_colorType(colorType) {}
    const RstColorType* m_colorType;
};
