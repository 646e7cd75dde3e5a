/*
 * Builds the quadratic scaler by giving scale_two_pass() one factory for the height node and one
 * for the width node.
 */
#include "compactpdf/rst/geometry/RstScale2D.h"

#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/RstScaleHeight2D.h"
#include "compactpdf/rst/geometry/RstScaleWidth2D.h"
#include "compactpdf/rst/geometry/ScaleTwoPass_internal.h"

RstRoot* RstScale2D::create(RstRoot* reader, int32_t newWidth, int32_t newHeight) {
    // Set up before the argument check so that the failing return is covered too; the same guard
    // then goes on to scale_two_pass().
    RstCreateGuard guard(reader);
    if (reader == nullptr || newWidth == 0 || newHeight == 0) {
        return rstgeometry::fail(INVALID_PARAM, "RstScale2D::create()");
    }
    return rstgeometry::scale_two_pass(
        reader, newWidth, newHeight, guard,
        [](RstRoot* r, uint32_t height) { return RstScaleHeight2D::create(r, height); },
        [](RstRoot* r, int32_t width) { return RstScaleWidth2D::create(r, width); });
}
