/*
 * Builds an OR scaling chain from three factories passed to scale_two_pass_raw(): a height node, a
 * width node, and a run-length node that receives both target sizes in a single step.
 */
#include "compactpdf/rst/geometry/RstScaleOR.h"

#include "compactpdf/rst/geometry/RstScaleBilevelReduce.h"
#include "compactpdf/rst/geometry/RstScaleRLE.h"
#include "compactpdf/rst/geometry/ScaleTwoPass_internal.h"

RstRoot* RstScaleOR::create(RstRoot* reader, int32_t newWidth, int32_t newHeight) {
    return rstgeometry::scale_two_pass_raw(
        reader, newWidth, newHeight, "RstScaleOR::create()",
        [](RstRoot* r, uint32_t height) { return RstScaleHeightOR::create(r, height); },
        [](RstRoot* r, int32_t width) { return RstScaleWidthOR::create(r, width); },
        [](RstRoot* r, int32_t w, int32_t h) { return RstScaleRLEOR::create(r, w, h); });
}
