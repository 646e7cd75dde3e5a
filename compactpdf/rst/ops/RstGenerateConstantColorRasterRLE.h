#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>

/// Constant 1-bit rasters as run lines (coding 15): the raw constant raster run-length encoded.
class RstGenerateConstantColorRasterRLE {
public:
    /// The run lines of header's size, every pixel set when pixel is not 0, or null after a report: -2
    /// "RstGenerateConstantColorRasterRLE::create()" unless the header is sample format 0, 1 bit, 1 sample,
    /// coding 15, without a colour map.
    static RstRoot* create(const RstHeader& header, uint8_t pixel);
};
