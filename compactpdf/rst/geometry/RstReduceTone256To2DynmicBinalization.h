#pragma once

#include "compactpdf/rst/geometry/RstDynamicBinalizationParams.h"

class RstRoot;

/// Local-contrast binarisation of an 8-bit one-channel page: the clamped small box mean against the
/// clamped large box mean (both with copied outlines); high value where the small mean exceeds the large
/// one by more than the threshold, low value elsewhere.
class RstReduceTone256To2DynmicBinalization {
public:
    /// The two-valued 8-bit image or null after a report under
    /// "RstReduceTone256To2DynmicBinalization::create": -2 for a null source or a window of 0, -3 unless the
    /// source is raw, 8 bits, 1 sample, without colour map. divideMode is the fan-out mode of the page.
    /// Takes ownership of source.
    static RstRoot* create(RstRoot* source, const RstDynamicBinalizationParams& params, int divideMode);
};
