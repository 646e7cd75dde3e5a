/*
 * Links the text mask, the background and the foreground of one page. The page is fanned out
 * first, then the mask made from it, and both fan-outs feed the two layer makers. Because those
 * makers take their inputs even when they fail, each error path releases just the branches not
 * handed over yet.
 */
#include "compactpdf/rst/mrc/RstMakeMRC3Layers.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/mrc/RstMakeBack.h"
#include "compactpdf/rst/mrc/RstMakeFore.h"
#include "compactpdf/rst/mrc/dezor/RstDRIFT.h"

std::vector<RstRoot*> RstMakeMRC3Layers::create_white_bg(RstRoot* page, int32_t stripeHeight) {
    // This object ends with the call, while the layers are read later, so a stage may keep its
    // values but not its address.
    const RstMRCParamWhiteBG param(stripeHeight, 4, 1);
    return create(page, &param);
}

std::vector<RstRoot*> RstMakeMRC3Layers::create(RstRoot* page, const RstMRCParam* param) {
    constexpr const char* kText = "RstMakeMRC3Layers::create()";
    RstCreateGuard guard(page);
    if (!rst_mrc_internal::maker_page_ok(page, kText))
        return {};
    if (param == nullptr) {
        rst_mrc_internal::report(INVALID_PARAM, kText);
        return {};
    }
    // The page in memory: one branch held while the layers are linked, one for each consumer.
    std::vector<RstRead*> p = rst_mrc_internal::branches(page, 4, 8, 4);
    if (p.empty()) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kText);
        return {};
    }
    RstRead* held = p[0];
    RstRoot* mask = RstDRIFT::create(p[1], param, 0);
    std::vector<RstRead*> m =
        mask != nullptr ? rst_mrc_internal::branches(mask, 4, 8, 3) : std::vector<RstRead*>{};
    if (m.empty()) {
        if (mask != nullptr)
            rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kText);
        p[2]->release();
        p[3]->release();
        held->release();
        return {};
    }
    RstRoot* background = RstMakeBack::create(p[2], m[1], param->back_value);
    RstRoot* foreground =
        background != nullptr ? RstMakeFore::create(p[3], m[2], param->fore_value) : nullptr;
    // With a background present, RstMakeFore was called and has taken p[3] and m[2], leaving the
    // background to release. Without one it was never called, so those two branches are still held
    // here.
    if (foreground == nullptr) {
        if (background != nullptr)
            background->release();
        else {
            p[3]->release();
            m[2]->release();
        }
        m[0]->release();
        held->release();
        return {};
    }
    std::vector<RstRoot*> layers = rst_create_end_vector({m[0], background, foreground}, guard);
    held->release();
    return layers;
}
