#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>

/// Thin strokes of a grey image (higher is darker) found at 1 / scale of its size: the image is reduced
/// by area averaging, searched with the stroke pattern of the kind (RstALiVEPatternMatch), the hits are
/// widened by a 5 x 5 dilation and the result is brought back to the input size with nearest neighbours.
class RstExtractLine {
public:
    /// An 8-bit reader of 0 and 255 of the input's size. An image smaller than the scale in either
    /// direction holds no stroke at that scale: the result is all 0. Null after a report under
    /// "RstExtractLine::create()": -2 for a null source, scale 0 or a kind other than 1 or 2, -3 for a
    /// source that is not 8 bits x 1, unsigned, raw, without colour map. lightOnDark chooses the border
    /// value of the match (255 when set, else 0). Takes ownership of grey.
    static RstRoot* create(RstRoot* grey, uint32_t scale, uint32_t kind, uint8_t lightOnDark);
};
