#include "compactpdf/rst/geometry/RstScaleAND.h"

#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/RstScaleBilevelReduce.h"
#include "compactpdf/rst/geometry/ScaleTwoPass_internal.h"

RstRoot* RstScaleAND::create(RstRoot* reader, int32_t newWidth, int32_t newHeight) {
    constexpr const char* kText = "RstScaleAND::create()";
    RstCreateGuard guard(reader);
    if (reader == nullptr || newWidth == 0 || newHeight == 0) {
        return rstgeometry::fail(INVALID_PARAM, kText);
    }
    const RstHeader h(reader);
    if (h.coding == RstHeader::CODING_RLE_BILEVEL) {
        return rstgeometry::fail(NOT_IMPLEMENTED, kText);
    }
    if (h.coding != RstHeader::CODING_RAW) {
        return rstgeometry::fail(INVALID_DATA, kText);
    }
    return rstgeometry::scale_two_pass(
        reader, newWidth, newHeight, guard,
        [](RstRoot* r, uint32_t height) { return RstScaleHeightAND::create(r, height); },
        [](RstRoot* r, int32_t width) { return RstScaleWidthAND::create(r, width); });
}
