#pragma once

#include <cstdint>

class RstRoot;

/// Marks where one 8-bit image exceeds another of the same size by more than a threshold.
class RstPixelCompare2 {
public:
    /// An 8-bit image: high where a - b (saturated at 0) is greater than threshold, low elsewhere; null after
    /// a report: -2 "RstPixelCompare2::create" for a null image, or the reports of the subtraction and the
    /// threshold node for images that do not fit (equal size and attributes, raw, 8 bits, 1 sample). Takes
    /// ownership of a and b.
    static RstRoot* create(RstRoot* a, RstRoot* b, uint8_t high, uint8_t low, uint8_t threshold);
};
