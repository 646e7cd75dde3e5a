/*
 * Resizes with linear interpolation in both directions by giving scale_two_pass one factory for
 * the height node and one for the width node.
 */
#include "compactpdf/rst/geometry/RstScaleLI.h"

#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/RstScaleHeightLI.h"
#include "compactpdf/rst/geometry/RstScaleWidthLI.h"
#include "compactpdf/rst/geometry/ScaleTwoPass_internal.h"

RstRoot* RstScaleLI::create(RstRoot* reader, int32_t newWidth, int32_t newHeight) {
    RstCreateGuard guard(reader);
    if (reader == nullptr || newWidth == 0 || newHeight == 0) {
        return rstgeometry::fail(INVALID_PARAM, "RstScaleLI::create()");
    }
    // The width reaches its factory signed and the height unsigned; zero was refused above for
    // both.
    return rstgeometry::scale_two_pass(
        reader, newWidth, newHeight, guard,
        [](RstRoot* r, uint32_t height) { return RstScaleHeightLI::create(r, height); },
        [](RstRoot* r, int32_t width) { return RstScaleWidthLI::create(r, width); });
}
