/*
 * Builds an area-mean scaling chain from a height and a width factory, after refusing a null
 * reader or a zero size. The guard is made before that check and then handed to scale_two_pass(),
 * so it spans both outcomes.
 */
#include "compactpdf/rst/geometry/RstScalePP.h"

#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/RstScaleProjection.h"
#include "compactpdf/rst/geometry/ScaleTwoPass_internal.h"

RstRoot* RstScalePP::create(RstRoot* reader, int32_t newWidth, int32_t newHeight) {
    RstCreateGuard guard(reader);
    if (reader == nullptr || newWidth == 0 || newHeight == 0) {
        return rstgeometry::fail(INVALID_PARAM, "RstScalePP::create()");
    }
    return rstgeometry::scale_two_pass(
        reader, newWidth, newHeight, guard,
        [](RstRoot* r, uint32_t height) { return RstScaleHeightPP::create(r, height); },
        [](RstRoot* r, int32_t width) { return RstScaleWidthPP::create(r, width); });
}
