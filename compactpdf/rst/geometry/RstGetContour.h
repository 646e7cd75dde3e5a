#pragma once

#include <cstdint>

class RstRoot;

/// The outline of the marked regions of an 8-bit one-channel picture: contour value where the picture and
/// its eroded (mode 0), dilated (mode 1) or both (mode 2) form differ, other value elsewhere.
class RstGetContour {
public:
    /// The outline picture, or null: -2 "RstGetContour::create()" for a null source or a radius of 0, -3
    /// for a source that is not raw 8 bits, 1 sample, unsigned, without colour map; a mode other than 0, 1,
    /// 2 gives null without a report. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t radius, uint8_t objectValue, uint8_t contourValue,
                           uint8_t otherValue, int contourMode);
};
