/*
 * Picks the pair of crops that suits the source's coding and chains them, rows before columns, so
 * that the column crop handles just the lines of the band. For x = 10, y = 20, 100 x 50, the row
 * crop gets 20 and 50, the column crop 10 and 100.
 */
#include "compactpdf/rst/ops/RstClip.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/ops/RstClipHeight.h"
#include "compactpdf/rst/ops/RstClipHeightRLE.h"
#include "compactpdf/rst/ops/RstClipWidth.h"
#include "compactpdf/rst/ops/RstClipWidthRLE.h"

RstRoot* RstClip::create(RstRoot* source, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    constexpr const char* kText = "RstClip::create()";
    RstCreateGuard guard(source);
    if (source == nullptr) {
        return rst_fail(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    if (h.coding == RstHeader::CODING_RLE_BILEVEL) {
        RstRoot* rows = RstClipHeightRLE::create(source, y, height);
        // A failed row crop must not reach the column crop, hence the null test in between.
        RstRoot* node = rows == nullptr ? nullptr : RstClipWidthRLE::create(rows, x, width);
        return node == nullptr ? nullptr : rst_create_end_node(node, guard);
    }
    if (h.coding == RstHeader::CODING_RLE_MULTI) {
        RstRoot* rows = RstClipHeightRLEN::create(source, y, height);
        if (rows == nullptr) {
            return nullptr;
        }
        // h was read from the uncropped source but still holds here, since a row crop changes
        // nothing except the height.
        if (h.sample_format != RstHeader::SAMPLE_UNSIGNED ||
            (h.bits_per_sample != 8 && h.bits_per_sample != 16 && h.bits_per_sample != 32)) {
            return rst_fail(INVALID_DATA, kText);
        }
        RstRoot* node = rst_clip_width_value_runs(rows, x, width);
        return node == nullptr ? nullptr : rst_create_end_node(node, guard);
    }
    RstRoot* rows = RstClipHeight::create(source, y, height);
    if (rows == nullptr) {
        return nullptr;
    }
    RstRoot* node = RstClipWidth::create(rows, x, width);
    return node == nullptr ? nullptr : rst_create_end_node(node, guard);
}
