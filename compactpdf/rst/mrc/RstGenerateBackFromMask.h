#pragma once

#include "compactpdf/rst/mrc/RstFilterMaskRef.h"

/// The background layer of an MRC page filled from the surroundings: every pixel under the widened mask
/// takes the rounded mean of the page pixels of its window that lie outside the widened mask, or, when
/// there are none, outside the plain mask, or else the colour given to the pixel before it on the line
/// (white at its start). Other pixels pass. Inputs: page (8-bit 3-sample Lab), widened mask, mask.
class RstGenerateBackFromMask : public RstFilterMaskRef {
public:
    /// Null after -2 (null input) or -3 (page not 8-bit 3-sample uncoded Lab without colour map, masks not
    /// 8-bit one-sample uncoded, sizes that differ) under "RstGenerateBackFromMask::create()". Takes
    /// ownership of the three inputs.
    static RstRoot* create(RstRoot* page, RstRoot* widenedMask, RstRoot* mask, const RstFilterWindow& window);

    int read(uint8_t* line) override;

private:
    using RstFilterMaskRef::RstFilterMaskRef;
};
