/*
 * Builds the B-spline scaler by giving scale_two_pass() one factory for the height node and one
 * for the width node.
 */
#include "compactpdf/rst/geometry/RstScaleBS.h"

#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/RstScaleCubic.h"
#include "compactpdf/rst/geometry/ScaleTwoPass_internal.h"

RstRoot* RstScaleBS::create(RstRoot* reader, int32_t newWidth, int32_t newHeight) {
    RstCreateGuard guard(reader);
    if (reader == nullptr || newWidth == 0 || newHeight == 0) {
        return rstgeometry::fail(INVALID_PARAM, "RstScaleBS::create()");
    }
    return rstgeometry::scale_two_pass(
        reader, newWidth, newHeight, guard,
        [](RstRoot* r, uint32_t height) { return RstScaleHeightBS::create(r, height); },
        [](RstRoot* r, int32_t width) { return RstScaleWidthBS::create(r, width); });
}
