#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>

/// The foreground layer of an MRC page for a given 1-bit mask: the mask is widened to 0/255, eroded
/// (RstShrinkMask, horizontal runs) and turned into gap marks (RstMoveMid), and RstGenerateForeFromMask
/// paints square blocks of 8 (value 1), 32 (value 8) or 16 pixels (any other value).
class RstMakeFore {
public:
    /// The layer reader, or null: -2 (null input) or -3 (page not 8-bit 3-sample uncoded Lab or YCbCr
    /// without colour map, mask not 1-bit one-sample uncoded without colour map, sizes that differ) under
    /// "RstMakeFore::create()"; a fan-out of the mask that cannot be made gives null without a report of
    /// its own. Takes ownership of page and mask.
    static RstRoot* create(RstRoot* page, RstRoot* mask, int32_t value);
};
