#pragma once

#include "compactpdf/rst/geometry/RstDynamicBinalizationParams.h"
#include "compactpdf/rst/geometry/RstHoughStepAngleParams.h"

#include <cstdint>

/// What the skew measurement needs besides the page: margins cut off before measuring, the binarisation,
/// the Hough steps, and the resolution from which pages are halved before measuring. Copied by value.
class RstDetectSkewAngleParams {
public:
    /// Stores the values, then reports a resolution threshold of 0 as -2
    /// "RstDetectSkewAngleParams::RstDetectSkewAngleParams()".
    RstDetectSkewAngleParams(uint32_t leftMargin, uint32_t rightMargin, uint32_t topMargin,
                             uint32_t bottomMargin, const RstDynamicBinalizationParams& binarization,
                             const RstHoughStepAngleParams& steps, uint32_t resolutionThresholdDpi);

    /// The values the library uses: margins 40, {3, 0, 255, 5, 40, 140, 0, 255, 10}, {1.0, 0.2, 0.1}, 400.
    static RstDetectSkewAngleParams library_defaults();

    uint32_t left_margin;
    uint32_t right_margin;
    uint32_t top_margin;
    uint32_t bottom_margin;
    RstDynamicBinalizationParams binarization;
    RstHoughStepAngleParams hough_steps;
    uint32_t resolution_threshold_dpi;
};
