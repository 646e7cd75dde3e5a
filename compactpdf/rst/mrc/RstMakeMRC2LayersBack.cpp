/*
 * Splits a Lab page into a mask of its dark neutral pixels and the background behind them. One
 * page branch is turned into the mask, and the other goes with a mask branch to RstMakeBack, while
 * the remaining mask branch becomes the first layer.
 */
#include "compactpdf/rst/mrc/RstMakeMRC2LayersBack.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/mrc/RstMakeBack.h"
#include "compactpdf/rst/ops/RstToneReduction.h"
#include "compactpdf/rst/ops/RstToneReductionWide.h"

std::vector<RstRoot*> RstMakeMRC2LayersBack::create(RstRoot* page) {
    constexpr const char* kText = "RstMakeMRC2LayersBack::create()";
    RstCreateGuard guard(page);
    if (!rst_mrc_internal::maker_page_ok(page, kText))
        return {};
    std::vector<RstRead*> p = rst_mrc_internal::branches(page, 2, 27, 2);
    if (p.empty()) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kText);
        return {};
    }
    RstRoot* dark = RstConvertBits24To8::create(p[0], 155, 25, 0, 255);
    // The threshold 128 lies between the two output values 0 and 255 given to the converter, so it
    // separates them cleanly.
    RstRoot* mask = dark != nullptr ? RstConvertBits8To1Threshold::create(dark, 128) : nullptr;
    std::vector<RstRead*> m =
        mask != nullptr ? rst_mrc_internal::branches(mask, 2, 16, 2) : std::vector<RstRead*>{};
    if (m.empty()) {
        if (mask != nullptr)
            rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kText);
        p[1]->release();
        return {};
    }
    RstRoot* background = RstMakeBack::create(p[1], m[1], 0);
    if (background == nullptr) {
        // RstMakeBack has taken p[1] and m[1] even though it failed, so m[0] is the one branch
        // left to release.
        m[0]->release();
        return {};
    }
    return rst_create_end_vector({m[0], background}, guard);
}
