#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>

/// Separates the light and the dark contrast masks of one strip: inside every closed region where both
/// occur, the side whose grey is nearer to the grey around the region is taken for background and
/// dropped there; elsewhere both masks stay as they are.
class RstRemoveBackground {
public:
    /// A 1-bit run-length reader: mode 0 the dark result, 1 the light result, 2 both joined. grey: 8 bits,
    /// 1 sample, unsigned, raw, no colour map; light and dark: 1 bit, 1 sample, unsigned, raw or run
    /// lines, of the grey's size; radius (of the closing that makes the regions) above 0. Null after a
    /// report under "RstRemoveBackground::create()": -2 a missing input, radius 0 or a mode other than
    /// 0, 1, 2; -3 other attributes or sizes. Takes ownership of grey, light and dark.
    static RstRoot* create(RstRoot* grey, RstRoot* light, RstRoot* dark, uint32_t radius, uint32_t mode);
};
