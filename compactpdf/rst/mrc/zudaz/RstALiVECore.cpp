/*
 * Turns a page into one cleaned text and line result per strip. The page is made grey, the grey is
 * averaged over a square window, and the two are subtracted both ways round to give a light and a
 * dark mask. Grey and masks are then cut with the same strip height and overlap, and RstALiVEStrip
 * joins each trio. A reader passed to a later stage belongs to that stage, so the error paths give
 * back branches that are still in hand.
 */
#include "compactpdf/rst/mrc/zudaz/RstALiVECore.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/mrc/RstStripe.h"
#include "compactpdf/rst/mrc/zudaz/RstALiVEStrip.h"
#include "compactpdf/rst/mrc/zudaz/RstAverageFilterForALiVE.h"
#include "compactpdf/rst/ops/RstAverageFilterN.h"
#include "compactpdf/rst/ops/RstPixelBinaryOperation.h"
#include "compactpdf/rst/ops/RstPixelBinaryOperationCommand.h"
#include "compactpdf/rst/ops/RstToneReduction.h"

namespace {

constexpr const char* kCoreText = "RstALiVECore::create()";

/// Pixels of base above operand by more than threshold, as a 1-bit mask.
RstRoot* above(RstRoot* base, RstRoot* operand, uint32_t threshold) {
    const RstPixelSubCommand minus;
    RstRoot* difference = RstPixelBinaryOperation::create(base, operand, &minus, 0, 0);
    return difference != nullptr ? RstConvertBits8To1Threshold::create(difference, threshold) : nullptr;
}

} // namespace

std::vector<RstRoot*> RstALiVECore::create(RstRoot* page, const RstALiVEParam* block, uint32_t stripCount) {
    RstCreateGuard guard(page);
    // With stripCount 0 nothing is cut, so the strip geometry is not checked. Otherwise the
    // overlap must stay below the height, or successive strips would not move down the page.
    if (dynamic_cast<RstRead*>(page) == nullptr || block == nullptr ||
        (stripCount > 0 && (block->strip_height == 0 || block->overlap >= block->strip_height))) {
        rst_mrc_internal::report(INVALID_PARAM, kCoreText);
        return {};
    }
    const RstHeader h(page);
    if (h.bits_per_sample != 8 || h.sample_format != 0 || h.coding != RstHeader::CODING_RAW || h.width < 1 ||
        h.height < 1) {
        rst_mrc_internal::report(INVALID_DATA, kCoreText);
        return {};
    }
    const uint32_t n = stripCount;
    // A window_size of 0, the default of an unfilled block, becomes 1. A block filled for 400 dpi
    // gives 400 * 15 / 40 + 1 = 151, which leaves 75 pixels on each side of the centre.
    const auto window = static_cast<int32_t>(block->window_size < 1 ? 1 : block->window_size);

    // The grey of the page (higher is lighter), smoothed a little at high resolutions.
    RstRoot* grey = RstTransformColorTo::create(dynamic_cast<RstRead*>(page), RstColorType::gray());
    if (grey != nullptr && block->resolution > 399)
        grey = RstAverageFilterN<1>::create(grey, RstFilterWindow{3, 2, 1, 0}, nullptr);
    if (grey == nullptr)
        return {};

    // Branches of the grey: the average, the light and dark comparisons, the strips.
    const int greyMode = n > 0 ? 2 : 4;
    // The average needs rows below the one it delivers, and a strip spans many rows, so the line
    // count covers a window plus a strip: 151 and 512 give 662.
    const int greyLines = n > 0 ? window + static_cast<int>(block->strip_height) - 1 : 8;
    const std::vector<RstRead*> g = rst_mrc_internal::branches(grey, greyMode, greyLines, 4);
    if (g.empty()) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kCoreText);
        return {};
    }
    RstRoot* average =
        RstAverageFilterForALiVE::create(g[0], RstFilterWindow{window, window, window / 2, window / 2});
    const std::vector<RstRead*> a =
        average != nullptr ? rst_mrc_internal::branches(average, n > 0 ? 2 : 4,
                                                        n > 0 ? static_cast<int>(block->strip_height) : 8, 2)
                           : std::vector<RstRead*>{};
    if (a.empty()) {
        if (average != nullptr)
            rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kCoreText);
        // g[0] already went to the average filter, so only the other three branches are given
        // back.
        g[1]->release(), g[2]->release(), g[3]->release();
        return {};
    }
    // Operand order decides the mask. Grey 200 over average 170 leaves 30, above the default light
    // threshold of 20; for the dark mask the average comes first, and 170 over grey 130 leaves 40,
    // above 30.
    RstRoot* light = above(g[1], a[0], block->light_threshold);
    RstRoot* dark = light != nullptr ? above(a[1], g[2], block->dark_threshold) : nullptr;
    if (dark == nullptr) {
        if (light != nullptr)
            light->release();
        g[3]->release();
        return {};
    }
    if (n == 0) {
        RstRoot* strip = RstALiVEStrip::create(g[3], light, dark, block);
        return strip != nullptr ? rst_create_end_vector({strip}, guard) : std::vector<RstRoot*>{};
    }

    // Strips: n + 1 of each image, the last ones reaching to the bottom.
    const int overlapLines = static_cast<int>(block->overlap);
    std::vector<RstRoot*> greyS =
        RstStripe::create(g[3], block->strip_height, block->overlap, 2, overlapLines);
    std::vector<RstRoot*> lightS =
        RstStripe::create(light, block->strip_height, block->overlap, 2, overlapLines);
    std::vector<RstRoot*> darkS =
        RstStripe::create(dark, block->strip_height, block->overlap, 2, overlapLines);
    // n counts the cuts, not the strips: n = 3 needs four stripes of each image.
    if (greyS.size() < n + 1 || lightS.size() < n + 1 || darkS.size() < n + 1) {
        rst_mrc_internal::release_all(greyS);
        rst_mrc_internal::release_all(lightS);
        rst_mrc_internal::release_all(darkS);
        rst_mrc_internal::report(INVALID_DATA, kCoreText);
        return {};
    }
    std::vector<RstRoot*> strips;
    // One index serves all three lists, which relies on their being cut with equal arguments from
    // images of equal size.
    for (size_t i = 0; i < greyS.size(); ++i) {
        if (i > n) { // stripes beyond those asked for are not used
            greyS[i]->release(), lightS[i]->release(), darkS[i]->release();
            continue;
        }
        RstRoot* strip = RstALiVEStrip::create(greyS[i], lightS[i], darkS[i], block);
        if (strip == nullptr) {
            rst_mrc_internal::release_all(strips);
            // The stripes at i were handed to the failed call, so releasing starts at i + 1.
            rst_mrc_internal::release_all(greyS, i + 1);
            rst_mrc_internal::release_all(lightS, i + 1);
            rst_mrc_internal::release_all(darkS, i + 1);
            return {};
        }
        strips.push_back(strip);
    }
    return rst_create_end_vector(strips, guard);
}
