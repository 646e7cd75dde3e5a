/*
 * Scales in both directions with cubic convolution by handing scale_two_pass one factory for the
 * height scaler and one for the width scaler.
 */
#include "compactpdf/rst/geometry/RstScaleCC.h"

#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/RstScaleCubic.h"
#include "compactpdf/rst/geometry/ScaleTwoPass_internal.h"

RstRoot* RstScaleCC::create(RstRoot* reader, int32_t newWidth, int32_t newHeight) {
    RstCreateGuard guard(reader);
    // Only zero sizes are refused here; a negative newWidth passes, and the width scalers take it
    // as mirroring.
    if (reader == nullptr || newWidth == 0 || newHeight == 0) {
        return rstgeometry::fail(INVALID_PARAM, "RstScaleCC::create()");
    }
    return rstgeometry::scale_two_pass(
        reader, newWidth, newHeight, guard,
        [](RstRoot* r, uint32_t height) { return RstScaleHeightCC::create(r, height); },
        [](RstRoot* r, int32_t width) { return RstScaleWidthCC::create(r, width); });
}
