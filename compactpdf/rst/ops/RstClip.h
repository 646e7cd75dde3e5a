#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>

/// Crops a rectangle: a row crop (RstClipHeight) followed by a column crop (RstClipWidth).
class RstClip {
public:
    /// The rectangle x, y, width x height of source (cut at the image's edges), the source itself when it
    /// covers the whole image, or null after a report: -2 "RstClip::create()" for a null source. Run-length
    /// bilevel sources (coding 15) are cropped by RstClipHeightRLE and RstClipWidthRLE; multi-valued
    /// run-length sources (coding 16) by RstClipHeightRLEN and a column crop of the value runs, -3 with the
    /// same text unless unsigned of 8, 16 or 32 bits per sample. Other failures are reported by the two
    /// crops. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
};
