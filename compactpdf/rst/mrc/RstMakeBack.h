#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>

/// The background layer of an MRC page for a given 1-bit mask (raw or run-length lines). Value 1: the
/// mask dilated by one pixel, then RstGenerateBlockBackFromMask with blocks of 16 x 16 (gray, ITU Lab or
/// YCbCr pages). Value 0: the mask widened by RstExpandMask, then RstGenerateBackFromMask with a 5 x 5
/// window (ITU Lab pages only).
class RstMakeBack {
public:
    /// The layer reader, or null: -2 (null input, a value other than 0 and 1) or -3 (mask not 1-bit
    /// uncoded or run-length without colour map, sizes that differ, a page the chosen method cannot take)
    /// under "RstMakeBack::create()"; a fan-out that cannot be made gives null without a report of its
    /// own. Takes ownership of page and mask.
    static RstRoot* create(RstRoot* page, RstRoot* mask, int32_t value);
};
