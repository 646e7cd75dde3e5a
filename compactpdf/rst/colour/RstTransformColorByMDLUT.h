#pragma once

#include "compactpdf/rst/colour/RstITULABToSRGBParam.h"

class RstRead;
class RstRoot;

/// Replaces an exact but expensive colour stage T by an MD-LUT (made by MDLUT::create) whose n points per
/// axis are filled by running T over the grid once. Instance: T = RstTransformColorITULABToSRGB, MDLUT =
/// RstTransformColorMDLUTLinear.
template <class T, class MDLUT> class RstTransformColorByMDLUT {
public:
    /// The MD-LUT node over source, or T's stage itself for a colour-mapped source. Null source, null
    /// param or n below 2: -2; samples that are not unsigned raw: -3; other than 8 bits x 3 samples: -50;
    /// T's output not one line of the grid's width: -2; all under
    /// "RstTransformColorByMDLUT<T,MDLUT>::create()".
    static RstRoot* create(RstRead* source, const RstITULABToSRGBParam* param, unsigned int n);
};
