/*
 * Subtracts b from a with saturation and thresholds the difference into two values. With threshold
 * 20, a = 100 and b = 70 give 30 and so high; where b exceeds a the difference is 0, which no
 * threshold lies below, and so low.
 */
#include "compactpdf/rst/ops/RstPixelCompare2.h"

#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/ops/RstPixelBinaryOperation.h"
#include "compactpdf/rst/ops/RstToneReduction.h"

RstRoot* RstPixelCompare2::create(RstRoot* a, RstRoot* b, uint8_t high, uint8_t low, uint8_t threshold) {
    RstCreateGuard guard(a, b);
    if (a == nullptr || b == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstPixelCompare2::create");
        return nullptr;
    }
    RstRoot* difference = RstPixelSubSameSize::create({a, b});
    if (difference == nullptr) {
        return nullptr;
    }
    RstRoot* result = RstReduceTone256To2Threshold::create(difference, threshold, low, high);
    if (result != nullptr) {
        guard.disarm();
    }
    return result;
}
