#pragma once

#include "compactpdf/rst/colour/RstITULABRange.h"
#include "compactpdf/rst/colour/RstXYZ.h"

class RstColorType;

/// The arguments of the exact Lab to RGB stage that an MD-LUT replaces.
struct RstITULABToSRGBParam {
    RstITULABRange range;
    RstXYZ white;
    const RstColorType* colorType;
};
