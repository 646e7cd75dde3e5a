/*
 * Builds the bilevel AND scaler from three factories: height, width, and a run-length one that
 * takes both sizes at once. Argument checks are left to scale_two_pass_raw(), which gets the
 * report text for them.
 */
#include "compactpdf/rst/geometry/RstScaleAND.h"

#include "compactpdf/rst/geometry/RstScaleBilevelReduce.h"
#include "compactpdf/rst/geometry/RstScaleRLE.h"
#include "compactpdf/rst/geometry/ScaleTwoPass_internal.h"

RstRoot* RstScaleAND::create(RstRoot* reader, int32_t newWidth, int32_t newHeight) {
    return rstgeometry::scale_two_pass_raw(
        reader, newWidth, newHeight, "RstScaleAND::create()",
        [](RstRoot* r, uint32_t height) { return RstScaleHeightAND::create(r, height); },
        [](RstRoot* r, int32_t width) { return RstScaleWidthAND::create(r, width); },
        [](RstRoot* r, int32_t w, int32_t h) { return RstScaleRLEAND::create(r, w, h); });
}
