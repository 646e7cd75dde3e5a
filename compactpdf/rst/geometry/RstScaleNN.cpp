/*
 * Builds a nearest-neighbour scaling chain by handing scale_two_pass_raw() three factories: one
 * for the height, one for the width, and one that takes both sizes at once. The height factory
 * fixes the third argument at 0.
 */
#include "compactpdf/rst/geometry/RstScaleNN.h"

#include "compactpdf/rst/geometry/RstScaleHeight0D.h"
#include "compactpdf/rst/geometry/RstScaleWidthNN.h"
#include "compactpdf/rst/geometry/RstScaleRLE.h"
#include "compactpdf/rst/geometry/ScaleTwoPass_internal.h"

RstRoot* RstScaleNN::create(RstRoot* reader, int32_t newWidth, int32_t newHeight) {
    return rstgeometry::scale_two_pass_raw(
        reader, newWidth, newHeight, "RstScaleNN::create()",
        [](RstRoot* r, uint32_t height) { return RstScaleHeight0D::create(r, height, 0); },
        [](RstRoot* r, int32_t width) { return RstScaleWidthNN::create(r, width); },
        [](RstRoot* r, int32_t w, int32_t h) { return RstScaleRLENN::create(r, w, h); });
}
