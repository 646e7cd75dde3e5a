#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>

/// Bilevel AND scaling of raw 1-bit images (RstScaleWidthAND, RstScaleHeightAND; enlargement by nearest
/// neighbour); a run-length bilevel input (coding 15) goes to the run-length scaler RstScaleRLEAND; other
/// codings -3.
class RstScaleAND {
public:
    /// The head node of the two-pass chain to |newWidth| x newHeight (a negative width mirrors), the reader
    /// itself when nothing changes, or null after a report; -2 "RstScaleAND::create()" for a null reader or
    /// a zero size. Reductions in height run before the width pass, enlargements after it. Takes ownership
    /// of reader.
    static RstRoot* create(RstRoot* reader, int32_t newWidth, int32_t newHeight);
};
