#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>
#include <vector>

/// The text and line detector of white-background pages: a pixel is text when it is clearly darker than
/// the 121 x 121 average around it and lies on a stroke found at one of six scales (RstExtractLine). The
/// result is cut into strips, and each strip keeps only the components that stand out from their
/// surroundings (RstRemoveDependency).
class RstALiVEForDRIFT {
public:
    /// One 1-bit reader per strip of stripHeight rows (the last one shorter when the height is not a
    /// multiple), top to bottom; one strip when stripHeight is 0 or above the page height. page is the
    /// 8-bit one-channel inverted lightness (0 white). lightOnDark 1 looks for light strokes on a dark
    /// ground (contrast threshold 60), another non-zero value compares the other way with threshold 40.
    /// Empty after a report under "RstALiVEForDRIFT::create()": -2 for a null page, -1 for a fan-out or
    /// stripe list that cannot be made, -3 for a page that is not 8 bits x 1, unsigned, raw, without colour
    /// map, or that has no rows or columns. Takes ownership of page.
    static std::vector<RstRoot*> create(RstRoot* page, uint32_t stripHeight, uint8_t lightOnDark);

    /// The heights of the strips of a page of height rows: ceil(height / stripHeight) entries, the last
    /// one the rows left; {height} when stripHeight is 0 or above the height; empty for height 0.
    static std::vector<uint32_t> strip_heights(uint32_t height, uint32_t stripHeight);
};
