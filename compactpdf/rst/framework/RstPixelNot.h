#pragma once

#include "compactpdf/rst/framework/RstPixelUnaryOperation.h"

/// Inverts every byte of each raw line: an unsigned sample v of b bits becomes 2^b - 1 - v (also the
/// padding bits of 1-bit lines are inverted). The colour stages that swap gray and reversed gray or RGB
/// and CMY derive from it.
class RstPixelNot : public RstPixelUnaryOperation {
public:
    /// The inverter of source, or null after a report under "RstPixelNot::create()": -2 for a null source
    /// or one that is not a reader, -50 for a colour-mapped source or a coding other than raw (0) and run
    /// lines (15). Run lines get an RstPixelNotRLE. Takes ownership of source.
    static RstRoot* create(RstRoot* source);

    explicit RstPixelNot(RstRead* source) : RstPixelUnaryOperation(source) {}

    /// One inverted line; 0 when the source delivers other than its line bytes.
    int read(uint8_t* line) override;
};
