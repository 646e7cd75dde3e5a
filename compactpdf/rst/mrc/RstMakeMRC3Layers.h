#pragma once

#include "compactpdf/rst/framework/RstRoot.h"
#include "compactpdf/rst/mrc/RstMRCParam.h"

#include <cstdint>
#include <vector>

/// The three layers of an MRC page made from one colour page: the text mask of the DEZOR segmentation
/// (RstDRIFT), the background behind it (RstMakeBack) and the colour of the text (RstMakeFore). The page
/// is read into memory once and every layer reads it from there; nothing else is computed until the
/// layers are read.
class RstMakeMRC3Layers {
public:
    /// {mask (1 bit), background, foreground}, each owned by the caller; empty after a report under
    /// "RstMakeMRC3Layers::create()": -2 a null page or parameter, -3 a page that is not 8 bits x 3
    /// unsigned raw ITU Lab without colour map, -1 a fan-out that cannot be made; or the report of the
    /// stage that failed. Takes ownership of page.
    static std::vector<RstRoot*> create(RstRoot* page, const RstMRCParam* param);

    /// create with the white-background parameters: DEZOR strips of stripeHeight rows, foreground blocks
    /// of 16 (value 4) and the block background (value 1).
    static std::vector<RstRoot*> create_white_bg(RstRoot* page, int32_t stripeHeight);
};
