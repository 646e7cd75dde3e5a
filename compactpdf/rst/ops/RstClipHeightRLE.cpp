/*
 * Puts a coding check in front of the plain row crop, once for bilevel runs and once for value
 * runs, so that each factory accepts one kind of line and reports under its own name.
 */
#include "compactpdf/rst/ops/RstClipHeightRLE.h"

#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/ops/RstClipHeight.h"

namespace {

RstRoot* checked_row_crop(RstRoot* source, uint32_t first, uint32_t count, const char* text, bool valueRuns) {
    RstCreateGuard guard(source);
    if (dynamic_cast<RstRead*>(source) == nullptr) {
        return rst_fail(INVALID_PARAM, text);
    }
    const RstHeader h(source);
    // Value runs are checked for their coding alone; limits on sample depth are left to the
    // caller.
    const bool ok = valueRuns ? h.coding == RstHeader::CODING_RLE_MULTI
                              : h.coding == RstHeader::CODING_RLE_BILEVEL && h.bits_per_sample == 1 &&
                                    h.samples_per_pixel == 1;
    if (!ok) {
        return rst_fail(INVALID_DATA, text);
    }
    // A count of 0 or a first row beyond the image is caught in this call and reported under
    // RstClipHeight's text.
    RstRoot* node = RstClipHeight::create(source, first, count);
    if (node != nullptr) {
        guard.disarm();
    }
    return node;
}

} // namespace

RstRoot* RstClipHeightRLE::create(RstRoot* source, uint32_t first, uint32_t count) {
    return checked_row_crop(source, first, count, "RstClipHeightRLE::create()", false);
}

RstRoot* RstClipHeightRLEN::create(RstRoot* source, uint32_t first, uint32_t count) {
    return checked_row_crop(source, first, count, "RstClipHeightRLEN::create()", true);
}
