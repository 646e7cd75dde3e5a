/*
 * Turns a Lab page into a one-bit text mask by chaining readers: the page is converted to inverted
 * lightness, fanned out into a colour branch and three lightness branches, and cut into strips
 * that are judged one by one and merged again. The strip lists are matched by index, so entry i of
 * the proposal, dark image, lightness and colour has to cover the same rows. The page guard is
 * disarmed only once the merged reader exists.
 */
#include "compactpdf/rst/mrc/dezor/RstDRIFT.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstConvertLabToiLab.h"
#include "compactpdf/rst/colour/RstSelectChannel.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/mrc/RstStripe.h"
#include "compactpdf/rst/mrc/dezor/RstDRIFTStrip.h"
#include "compactpdf/rst/mrc/dezor/RstMergeStrip.h"
#include "compactpdf/rst/mrc/zudaz/RstALiVECore.h"
#include "compactpdf/rst/mrc/zudaz/RstALiVEForDRIFT.h"
#include "compactpdf/rst/ops/RstDecodeRLE.h"
#include "compactpdf/rst/ops/RstToneReduction.h"

namespace {

constexpr const char* kDriftText = "RstDRIFT::create()";

using rst_mrc_internal::release_all;

} // namespace

RstRoot* RstDRIFT::create(RstRoot* page, const RstMRCParam* param, uint8_t lightOnDark) {
    RstCreateGuard guard(page);
    if (dynamic_cast<RstRead*>(page) == nullptr || param == nullptr) {
        rst_mrc_internal::report(INVALID_PARAM, kDriftText);
        return nullptr;
    }
    const RstHeader h(page);
    const bool lab = h.color_type != nullptr && h.color_type->is_lab();
    // An empty page has to be refused before the strip sizes are worked out: a height of 0 would
    // make step 0 and the division below would fail.
    if (!rst_mrc_internal::is_plain(h, 8, 3) || !lab || h.width < 1 || h.height < 1) {
        rst_mrc_internal::report(INVALID_DATA, kDriftText);
        return nullptr;
    }
    const auto height = static_cast<uint32_t>(h.height);
    const uint32_t stripHeight =
        param->stripe_height <= 0 || static_cast<uint32_t>(param->stripe_height) > height
            ? height
            : static_cast<uint32_t>(param->stripe_height);
    const auto* colourKind = dynamic_cast<const RstMRCParamColorBG*>(param);

    // Mode: white background (the detector of white pages, 400 dpi limits, smoothing) or coloured
    // background (the light-and-dark detector at the page's resolution, overlapping strips).
    uint32_t resolution = 400;
    uint32_t overlap = 0;
    if (colourKind != nullptr) {
        resolution = colourKind->resolution;
        overlap = colourKind->overlap;
        // The strip height compared here is already limited to the page height, so a 40-row page
        // with an overlap of 50 is refused even when stripe_height is 300. The test also keeps
        // step at 1 or more.
        if (overlap >= stripHeight) {
            rst_mrc_internal::report(INVALID_PARAM, kDriftText);
            return nullptr;
        }
    }
    const uint32_t step = stripHeight - overlap;
    // Strips whose tops are step rows apart; each is stripHeight rows, the last ones cut at the bottom.
    uint32_t count = height / step;
    // A remainder no larger than the overlap is already covered by the last strip. With 300-row
    // strips and an overlap of 50, step is 250: 1030 rows give 4 strips, the last starting at row
    // 750 and reaching to 1049, while 1060 rows leave 60 and need a fifth.
    if (overlap < height % step)
        ++count;
    const bool smoothing = colourKind == nullptr;

    std::vector<RstRead*> pageB = {dynamic_cast<RstRead*>(page)};
    if (colourKind != nullptr) {
        pageB = rst_mrc_internal::branches(page, 0, 0, 2);
        if (pageB.empty()) {
            rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kDriftText);
            return nullptr;
        }
    }

    // The page with inverted lightness, and its lightness alone.
    RstRoot* iLab = RstConvertLabToiLab::create(pageB[0]);
    if (iLab == nullptr) {
        if (pageB.size() > 1)
            pageB[1]->release();
        return nullptr;
    }
    // c[0] gives the lightness and c[1] stays the colour image for the strips. Of the lightness
    // branches, l[0] is for the white-page detector, l[1] for the dark image and l[2] for the
    // lightness strips.
    const std::vector<RstRead*> c = rst_mrc_internal::branches(iLab, 0, 0, 2);
    if (c.empty()) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kDriftText);
        return nullptr;
    }
    RstRoot* iLOne = RstSelectChannel::create(c[0], 0, RstColorType::lstar());
    const std::vector<RstRead*> l =
        iLOne != nullptr ? rst_mrc_internal::branches(iLOne, 0, 0, 3) : std::vector<RstRead*>{};
    if (l.empty()) {
        c[1]->release();
        if (iLOne != nullptr) // the channel stage reports its own failure
            rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kDriftText);
        return nullptr;
    }

    // The text proposal, strip by strip.
    std::vector<RstRoot*> zudaz;
    if (colourKind == nullptr) {
        zudaz = RstALiVEForDRIFT::create(l[0], stripHeight, lightOnDark);
    } else {
        // The colour-background detector reads the page itself through pageB[1], so this lightness
        // branch is not needed.
        l[0]->release();
        RstALiVEParam block = RstALiVEParam::fill(resolution, stripHeight, overlap);
        block.light_threshold = 20;
        std::vector<RstRoot*> runs = RstALiVECore::create(pageB[1], &block, count - 1);
        // A decoder that fails leaves a null entry, which keeps the indices aligned;
        // RstDRIFTStrip::create refuses it.
        for (RstRoot* r : runs)
            zudaz.push_back(RstDecodeRLE::create(r));
    }
    RstRoot* dark = zudaz.size() == count ? RstReduceTone256To2ThresholdByHist::create(l[1]) : nullptr;
    if (dark == nullptr) {
        release_all(zudaz);
        c[1]->release();
        l[2]->release();
        return nullptr;
    }

    // The three images cut into the same strips (buffered, since every strip's stage reads its whole
    // strip while it is made).
    const bool overlapping = overlap > 0;
    auto cut = [&](RstRoot* image) {
        return overlapping
                   ? RstStripe::create(image, stripHeight, overlap, 2, static_cast<int>(overlap))
                   : RstStripe::create(image, RstALiVEForDRIFT::strip_heights(height, stripHeight), 3, 8);
    };
    std::vector<RstRoot*> darkS = cut(dark);
    std::vector<RstRoot*> iLS = cut(l[2]);
    std::vector<RstRoot*> iLabS = cut(c[1]);
    // Longer lists are accepted here; entries from count on are released after the loop.
    if (darkS.size() < count || iLS.size() < count || iLabS.size() < count) {
        release_all(zudaz);
        release_all(darkS);
        release_all(iLS);
        release_all(iLabS);
        rst_mrc_internal::report(INVALID_DATA, kDriftText);
        return nullptr;
    }
    std::vector<RstRoot*> strips;
    for (size_t i = 0; i < count; ++i) {
        RstRoot* s = RstDRIFTStrip::create(iLabS[i], iLS[i], darkS[i], zudaz[i], resolution, smoothing);
        // The failed call was given entry i of all four lists, so the clean-up starts behind it.
        if (s == nullptr) {
            release_all(strips);
            release_all(zudaz, i + 1);
            release_all(darkS, i + 1);
            release_all(iLS, i + 1);
            release_all(iLabS, i + 1);
            return nullptr;
        }
        strips.push_back(s);
    }
    release_all(darkS, count);
    release_all(iLS, count);
    release_all(iLabS, count);

    RstHeader maskHeader(h);
    maskHeader.bits_per_sample = 1;
    maskHeader.samples_per_pixel = 1;
    maskHeader.color_type = RstColorType::gray_reverse();
    const uint8_t background = 0;
    // step and overlap must be the values the strips were cut with, or rows would land at the
    // wrong height.
    RstRoot* merged = RstMergeStrip::create(strips, maskHeader, step, overlap, &background);
    if (merged != nullptr)
        guard.disarm();
    return merged;
}
