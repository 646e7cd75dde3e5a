/*
 * Finds outlines by comparing a picture with a grown or shrunken copy of itself. The source is
 * divided into two readers, the mode decides which of them passes through a morphology filter, and
 * their pixel difference is reduced to two values. Ownership stays with the guard until the final
 * node exists.
 */
#include "compactpdf/rst/geometry/RstGetContour.h"

#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/ops/RstPixelBinaryOperation.h"
#include "compactpdf/rst/ops/RstToneReduction.h"
#include "compactpdf/rst/ops/RstWindowMorphology.h"

using rstgeometry::fail;

RstRoot* RstGetContour::create(RstRoot* source, uint32_t radius, uint8_t objectValue, uint8_t contourValue,
                               uint8_t otherValue, int contourMode) {
    constexpr const char* kText = "RstGetContour::create()";
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || radius == 0 || radius > 4096) {
        return fail(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    if (h.bits_per_sample != 8 || h.samples_per_pixel != 1 || h.sample_format != RstHeader::SAMPLE_UNSIGNED ||
        h.coding != RstHeader::CODING_RAW || h.colormap) {
        return fail(INVALID_DATA, kText);
    }
    // An unknown mode is detected before any node is built, so only the source is at stake here.
    if (contourMode < 0 || contourMode > 2) {
        return nullptr;
    }
    // The window is always odd and centred on its pixel: radius 1 gives side 3 with the centre at
    // (1, 1).
    const int32_t side = 2 * static_cast<int32_t>(radius) + 1;
    const RstFilterWindow window{side, side, static_cast<int32_t>(radius), static_cast<int32_t>(radius)};
    RstDivide* divide = RstDivide::create(reader, 2, side);
    if (divide == nullptr) {
        return nullptr;
    }
    RstRoot* first = divide->create_reader();
    RstRoot* second = divide->create_reader();
    if (first == nullptr || second == nullptr) {
        return nullptr;
    }
    const uint8_t fill = otherValue;
    // In mode 0 this branch stays the plain picture and only the other one is eroded; mode 1 is
    // the reverse, and mode 2 filters both.
    if (contourMode != 0) {
        first = RstExpansionFilter::create(first, window, &fill, objectValue, objectValue);
    }
    if (contourMode != 1) {
        second = RstShrinkFilter::create(second, window, &fill, objectValue, otherValue);
    }
    if (first == nullptr || second == nullptr) {
        return nullptr;
    }
    RstRoot* difference = RstPixelDiffSameSize::create({first, second});
    if (difference == nullptr) {
        return nullptr;
    }
    // With a threshold of 0, any difference at all counts as contour. A bar 5 pixels wide eroded
    // with radius 1 keeps its middle 3 columns, so the outer two differ and become contourValue.
    RstRoot* result = RstReduceTone256To2Threshold::create(difference, 0, otherValue, contourValue);
    if (result != nullptr) {
        guard.disarm();
    }
    return result;
}
