/*
 * Reduces an image by whole factors in both directions by stacking a width node on a height node,
 * so a line read from the result pulls yFactor source lines through the height node first.
 */
#include "compactpdf/rst/geometry/RstScaleIAR.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/RstScaleHeightIAR.h"
#include "compactpdf/rst/geometry/RstScaleWidthIAR.h"

RstRoot* RstScaleIAR::create(RstRoot* source, uint32_t xFactor, uint32_t yFactor) {
    RstCreateGuard guard(source);
    if (source == nullptr || xFactor == 0 || yFactor == 0) {
        return rstgeometry::fail(INVALID_PARAM, "RstScaleIAR::create()");
    }
    // With height first, the width pass has to handle only the already averaged lines.
    RstRoot* node = RstScaleHeightIAR::create(source, yFactor);
    if (node == nullptr) {
        return nullptr;
    }
    node = RstScaleWidthIAR::create(node, xFactor);
    if (node == nullptr) {
        return nullptr;
    }
    return rst_create_end_node(node, guard);
}
