/*
 * Splits a Lab page into a mask of its dark pixels and the colour under them. One page branch
 * yields the mask through its lightness channel, and the other goes with a mask branch to
 * RstMakeFore, while the remaining mask branch becomes the first layer.
 */
#include "compactpdf/rst/mrc/RstMakeMRC2LayersFore.h"

#include "compactpdf/rst/colour/RstSelectChannel.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/mrc/RstMakeFore.h"
#include "compactpdf/rst/framework/RstPixelNot.h"
#include "compactpdf/rst/ops/RstToneReduction.h"

std::vector<RstRoot*> RstMakeMRC2LayersFore::create(RstRoot* page) {
    constexpr const char* kText = "RstMakeMRC2LayersFore::create()";
    RstCreateGuard guard(page);
    if (!rst_mrc_internal::maker_page_ok(page, kText))
        return {};
    std::vector<RstRead*> p = rst_mrc_internal::branches(page, 2, 8, 2);
    if (p.empty()) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kText);
        return {};
    }
    // Set where the lightness is 180 or less.
    RstRoot* lightness = RstSelectChannel::create(p[0], 0, RstColorType::gray_reverse());
    // The threshold sets the light pixels, so the inversion after it is what makes the mask mean
    // text: lightness 181 gives 1 and then 0, lightness 180 gives 0 and then 1.
    RstRoot* light = lightness != nullptr ? RstConvertBits8To1Threshold::create(lightness, 180) : nullptr;
    RstRoot* mask = light != nullptr ? RstPixelNot::create(light) : nullptr;
    std::vector<RstRead*> m =
        mask != nullptr ? rst_mrc_internal::branches(mask, 0, 8, 2) : std::vector<RstRead*>{};
    if (m.empty()) {
        if (mask != nullptr)
            rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kText);
        p[1]->release();
        return {};
    }
    RstRoot* foreground = RstMakeFore::create(p[1], m[1], 4);
    // p[1] and m[1] went to RstMakeFore, which owns them even on failure; m[0] has no other owner
    // yet.
    if (foreground == nullptr) {
        m[0]->release();
        return {};
    }
    return rst_create_end_vector({m[0], foreground}, guard);
}
