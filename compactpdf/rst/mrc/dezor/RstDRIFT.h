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
    /// more than the page height: the whole page). Null after a report under "RstDRIFT::create()": -2 a
    /// null page or parameter, -3 another page or one without rows or columns, -1 a fan-out that cannot
    /// be made, -50 the colour-background kind of parameter (not built). Takes ownership of page.
    static RstRoot* create(RstRoot* page, const RstMRCParam* param, uint8_t lightOnDark);
};
