#pragma once

#include "compactpdf/rst/framework/RstRoot.h"
#include "compactpdf/rst/mrc/RstMRCParam.h"

#include <cstdint>

/// DEZOR: the text mask of a colour page for a three-layer MRC page. The page is cut into horizontal
/// strips; in each, the text and line detector (RstALiVEForDRIFT) proposes text pixels and RstDRIFTStrip
/// takes out those inside pictures; RstMergeStrip puts the strips back together.
class RstDRIFT {
public:
    /// The mask reader: 1 bit x 1, gray-reverse (a set bit is text), of the page's size. page: 8 bits x 3,
    /// unsigned, raw, Lab, without colour map. The parameter's stripe_height gives the strip height (0 or
    /// more than the page height: the whole page). The white-background kind uses the white-page detector
    /// with the limits of 400 dpi and a final 2 x 2 smoothing; the colour-background kind
    /// (RstMRCParamColorBG) the light-and-dark detector at its resolution, over strips overlapping by its
    /// overlap. Null after a report under "RstDRIFT::create()": -2 a null page or parameter, or an overlap
    /// not below the strip height; -3 another page, one without rows or columns, or stripe lists shorter
    /// than the strips; -1 a fan-out that cannot be made. Takes ownership of page.
    static RstRoot* create(RstRoot* page, const RstMRCParam* param, uint8_t lightOnDark);
};
