#pragma once

#include "compactpdf/rst/framework/RstRoot.h"
#include "compactpdf/rst/mrc/zudaz/RstALiVEParam.h"

/// Cleans one strip of a text mask: the mask's 8-connected components that do not stand out from what
/// surrounds them on the strip's grey image are dropped.
///
/// A component is dropped when too many of the grey values along its outer contour lie near the mean
/// grey of its own pixels (it does not contrast with its surround). In the strict form it also goes
/// when it is tiny (at most the block's small size both ways), has no surround at all, or is at least an
/// inch wide or high without being elongated and is either dense (more than a fifth of its box) or
/// sparse but no frame (a frame shows straight lines on at least three sides of its box).
class RstRemoveDependency {
public:
    /// The mask of the kept components as raw 1-bit lines (colour type gray-reverse). grey: 8 bits, mask:
    /// 1 bit, both one sample, unsigned, raw, without colour map, of one size. strict needs block and
    /// found; *found tells whether any component was kept. Null after a report under
    /// "RstRemoveDependency::create()": -2 a missing input, -3 other attributes or sizes; the stages it
    /// builds report their own failures. Takes ownership of grey and mask.
    static RstRoot* create(RstRoot* grey, RstRoot* mask, bool strict, const RstALiVEParam* block,
                           bool* found);
};
