#pragma once

#include "compactpdf/rst/geometry/RstDetectSkewAngleParams.h"

#include <cstdint>

class RstRoot;

/// Measures how far the lines of a scanned page are tilted. A measuring branch of the page is cut to its
/// margins, turned to reversed grey (ink bright), halved when the resolution reaches the threshold,
/// binarised by local contrast, cleaned of isolated dots and reduced to stroke outlines; the Hough angle
/// search measures the outlines. The page itself passes through unchanged.
class RstDetectSkewAngle {
public:
    /// Writes the angle (degrees, positive when the lines fall to the right) and the confidence (0 to 10),
    /// and answers the page unchanged from its first line, or null after a report under
    /// "RstDetectSkewAngle::create()": -2 for a null source or output, a range of 0, above 44 or below the
    /// coarse step, or a page not larger than its margins; -3 for a page that is not raw 1-bit 1-sample or
    /// 8-bit 1- or 3-sample without colour map (mode 1: 1-bit only) or is larger than 65535 pixels in mode 0.
    /// Takes ownership of source.
    static RstRoot* create(RstRoot* source, double* angle, uint32_t* confidence, uint32_t range,
                           uint32_t resolutionDpi, const RstDetectSkewAngleParams& params, int mode);
};
