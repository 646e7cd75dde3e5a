#pragma once

#include <cstdint>

/// The local-contrast binarisation in front of the skew measurement: a small and a large box mean, each
/// clamped to its limits; a pixel is marked where the small mean exceeds the large one by more than the
/// threshold.
class RstDynamicBinalizationParams {
public:
    /// Stores the values, then reports -2 "RstDynamicBinalizationParams" when an upper limit lies below its
    /// lower limit (the record keeps the values when no observer raises).
    RstDynamicBinalizationParams(uint32_t smallWindow, uint8_t smallLower, uint8_t smallUpper,
                                 uint32_t largeWindow, uint8_t largeLower, uint8_t largeUpper,
                                 uint8_t lowValue, uint8_t highValue, uint8_t threshold);

    uint32_t small_window;
    uint8_t small_lower;
    uint8_t small_upper;
    uint32_t large_window;
    uint8_t large_lower;
    uint8_t large_upper;
    uint8_t low_value;
    uint8_t high_value;
    uint8_t threshold;
};
