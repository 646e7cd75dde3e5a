#pragma once

#include "compactpdf/rst/framework/RstRoot.h"
#include "compactpdf/rst/mrc/zudaz/RstALiVEParam.h"

/// One strip of the colour-background text detector: the light and the dark contrast masks of the strip
/// are cleaned (RstRemoveDependency, strict), and where both keep components RstRemoveBackground decides,
/// region by region, which of the two is the background.
class RstALiVEStrip {
public:
    /// A 1-bit run-length reader (coding 15) of the strip's size. grey: 8 bits x 1 of a grey colour type,
    /// light and dark: 1 bit x 1, all unsigned, raw, without colour map, of one size. With only one mask
    /// left, the block's output mode picks it: 1, or 2 with light components, the light mask; 0, or 2
    /// without them, the dark one. Null after a report under "RstALiVEStrip::create()": -2 a null input
    /// or block, or an output mode other than 0, 1, 2; -3 other attributes or
    /// sizes. Takes ownership of the three images.
    static RstRoot* create(RstRoot* grey, RstRoot* light, RstRoot* dark, const RstALiVEParam* block);
};
