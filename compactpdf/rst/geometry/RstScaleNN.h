#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>

/// Nearest-neighbour scaling: raw input through RstScaleWidthNN and RstScaleHeight0D (start flag 0); a
/// run-length bilevel input (coding 15) goes to the run-length scaler RstScaleRLENN; other codings -3.
class RstScaleNN {
public:
    /// The head node of the two-pass chain to |newWidth| x newHeight (a negative width mirrors), the reader
    /// itself when nothing changes, or null after a report; -2 "RstScaleNN::create()" for a null reader or
    /// a zero size. Reductions in height run before the width pass, enlargements after it. Takes ownership
    /// of reader.
    static RstRoot* create(RstRoot* reader, int32_t newWidth, int32_t newHeight);
};
