#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>

/// Projection (area-mean) scaling of 8-bit samples without colour map (RstScaleWidthPP,
/// RstScaleHeightPP).
class RstScalePP {
public:
    /// The head node of the two-pass chain to |newWidth| x newHeight (a negative width mirrors), the reader
    /// itself when nothing changes, or null after a report; -2 "RstScalePP::create()" for a null reader or
    /// a zero size. Reductions in height run before the width pass, enlargements after it. Takes ownership
    /// of reader.
    static RstRoot* create(RstRoot* reader, int32_t newWidth, int32_t newHeight);
};
