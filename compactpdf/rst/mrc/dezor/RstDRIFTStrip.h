#pragma once

#include "compactpdf/rst/framework/RstRoot.h"
#include "compactpdf/rst/mrc/label/RstLabelHistogram.h"

#include <cstdint>
#include <vector>

/// One strip of the DEZOR segmentation: the text proposal of the strip (ZUdAZ) loses the pixels that lie
/// inside pictures. A picture is a large dark component (not a thin line) whose inside, away from
/// strokes and edges, holds a part of varying colour; a large component whose inner parts are all of
/// one solid colour (a coloured panel, a heading bar) is not a picture and keeps the text on it.
class RstDRIFTStrip {
public:
    /// The strip's mask, 1 bit x 1, of the strip's size. iLab: 8 bits x 3 Lab with inverted lightness;
    /// iL its lightness, dark the dark pixels (255), both 8 bits x 1; zudaz the 1-bit proposal.
    /// resolutionDpi scales the size limits (80, 50 and 30 pixels at 400 dpi); smoothing adds a final
    /// 2 x 2 dilation towards the right and bottom. Null after a report under "RstDRIFTStrip::create()":
    /// -2 a null input, -3 inputs of other attributes or sizes, or a failed colour judgement. Takes
    /// ownership of the four inputs.
    static RstRoot* create(RstRoot* iLab, RstRoot* iL, RstRoot* dark, RstRoot* zudaz, uint32_t resolutionDpi,
                           bool smoothing);

    /// One flag per label of histograms (entry 0 the background, flag 0): 1 (not solid) when the variance
    /// of channel 0 reaches limits[0], of channel 1 limits[1] or of channel 2 limits[2]; else 0. A label
    /// without pixels is solid. False after -1 "RstDRIFTStrip::judge_solid_clabel()" when flags cannot
    /// be sized.
    static bool judge_solid_clabel(const std::vector<RstLabelChannelHistograms*>& histograms,
                                   std::vector<uint8_t>& flags, const double limits[3]);
};
