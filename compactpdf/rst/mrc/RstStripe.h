#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>
#include <vector>

/// Cuts a page into horizontal stripes, one reader a stripe, all fed from one fan-out (RstDivide) of the
/// page. The readers belong to the caller; on failure the vector is empty and the page stays the
/// caller's, marked as a failed creation input (the usual creation protocol).
class RstStripe {
public:
    /// Stripes of the given heights, top to bottom. -2 "RstStripe::create()" for a null page or no heights;
    /// -1 when the fan-out cannot be made. A stripe that cannot be cut (a zero height, a first row at or
    /// below the page's last) is reported by RstClipHeight and empties the result.
    static std::vector<RstRoot*> create(RstRoot* page, const std::vector<uint32_t>& heights, int divideMode,
                                        int divideLines);

    /// Stripe i has heights[i] rows from firstRows[i] on. -2 as above, and for lists of different lengths.
    static std::vector<RstRoot*> create(RstRoot* page, const std::vector<uint32_t>& heights,
                                        const std::vector<uint32_t>& firstRows, int divideMode,
                                        int divideLines);

    /// Stripes of stripeHeight rows that overlap by overlap rows (step = stripeHeight - overlap); the page
    /// itself when stripeHeight is 0 or above the page height. -2 for a null page or an overlap not below
    /// the stripe height. Stripes near the bottom may reach below the page and deliver what it has there.
    static std::vector<RstRoot*> create(RstRoot* page, uint32_t stripeHeight, uint32_t overlap,
                                        int divideMode, int divideLines);
};
