/*
 * Holds the windows, limits, output values and threshold of the binarisation, and checks only the
 * order of the two pairs of limits.
 */
#include "compactpdf/rst/geometry/RstDynamicBinalizationParams.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstDynamicBinalizationParams::RstDynamicBinalizationParams(uint32_t smallWindow, uint8_t smallLower,
                                                           uint8_t smallUpper, uint32_t largeWindow,
                                                           uint8_t largeLower, uint8_t largeUpper,
                                                           uint8_t lowValue, uint8_t highValue,
                                                           uint8_t thresholdValue)
    : small_window(smallWindow), small_lower(smallLower), small_upper(smallUpper), large_window(largeWindow),
      large_lower(largeLower), large_upper(largeUpper), low_value(lowValue), high_value(highValue),
      threshold(thresholdValue) {
    // Equal limits pass and pin that mean to one value. With the defaults, a small mean of 200
    // against a large one clamped to 140 differs by 60, more than the threshold of 10, so the
    // pixel is marked.
    if (small_upper < small_lower || large_upper < large_lower) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstDynamicBinalizationParams");
    }
}
