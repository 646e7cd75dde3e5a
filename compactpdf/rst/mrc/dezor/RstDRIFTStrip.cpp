/*
 * Clears the text proposal where it falls inside pictures of one strip. Large dark components are
 * the picture candidates; strokes and edges are cut out of them, and the colour variance of what
 * remains tells a solid area, where text is kept, from a picture, where it is removed. When no
 * candidate or no inner part is left, the proposal is returned early, changed by smoothing at
 * most. The label lists are filled while a labelling stage is created and updated by the removals,
 * so these steps have to keep their order.
 */
#include "compactpdf/rst/mrc/dezor/RstDRIFTStrip.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstReinterpret.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/mrc/label/RstLabeling.h"
#include "compactpdf/rst/mrc/label/RstRemoveLabel.h"
#include "compactpdf/rst/ops/RstAverageFilterN.h"
#include "compactpdf/rst/ops/RstBilevelMorphology.h"
#include "compactpdf/rst/framework/RstConvertBits1To8.h"
#include "compactpdf/rst/ops/RstPixelBinaryOperation.h"
#include "compactpdf/rst/ops/RstPixelBinaryOperationCommand.h"
#include "compactpdf/rst/ops/RstSobelFilter3x3.h"
#include "compactpdf/rst/ops/RstToneReduction.h"
#include "compactpdf/rst/ops/RstToneReductionWide.h"
#include "compactpdf/rst/ops/RstWindowMorphology.h"

#include <memory>
#include <new>

namespace {

constexpr const char* kStripText = "RstDRIFTStrip::create()";

/// The label records a labelling hands out, deleted with the list.
struct OwnedRects {
    std::vector<RstLabelRect*> list;
    ~OwnedRects() {
        for (RstLabelRect* r : list)
            delete r;
    }
    /// Labels left (entry 0 is the background).
    size_t labels() const { return list.empty() ? 0 : list.size() - 1; }
};

struct OwnedHistograms {
    std::vector<RstLabelChannelHistograms*> list;
    ~OwnedHistograms() {
        for (RstLabelChannelHistograms* h : list)
            delete h;
    }
};

/// Pixels on strong lightness edges: either Sobel gradient above 120, as a gray-reverse mask.
RstRoot* edges_of(RstRoot* iL) {
    const std::vector<RstRead*> b = rst_mrc_internal::branches(iL, 2, 3, 2);
    if (b.empty())
        return nullptr;
    // One direction is finished before the other starts, so a failure here leaves b[1] to release
    // and a later one acrossBits.
    RstRoot* across = RstSobelFilter3x3::create(b[0], 1);
    RstRoot* acrossBits = across != nullptr ? RstConvertBits8To1Threshold::create(across, 120) : nullptr;
    if (acrossBits == nullptr) {
        b[1]->release();
        return nullptr;
    }
    RstRoot* down = RstSobelFilter3x3::create(b[1], 0);
    RstRoot* downBits = down != nullptr ? RstConvertBits8To1Threshold::create(down, 120) : nullptr;
    if (downBits == nullptr) {
        acrossBits->release();
        return nullptr;
    }
    const RstPixelOrCommand join;
    auto* both = dynamic_cast<RstRead*>(RstPixelBinaryOperation::create(acrossBits, downBits, &join, 0, 0));
    if (both == nullptr)
        return nullptr;
    RstHeader h(both);
    h.color_type = RstColorType::gray_reverse();
    return RstReinterpret::create(both, h);
}

/// The 1-bit mask of the labels a label image still holds.
RstRoot* mask_of_labels(RstRoot* labels) {
    // Label 0 is the background, so a threshold of 0 sets the bit for labels from 1 up.
    return RstConvertBits32To1Threshold::create(labels, 0, RstColorType::gray_reverse());
}

/// Every pixel whose 2 x 2 window towards the right and bottom holds a mask pixel becomes set.
RstRoot* smooth(RstRoot* mask) {
    // The bits are widened to 0 and 255 for the filter and cut at 128 again. A single set pixel at
    // column 5, row 5 also sets columns 4 and 5 of row 4 and column 4 of row 5.
    RstRoot* wide = RstConvertBits1To8::create(mask, 0, 255);
    const uint8_t fill = 0;
    RstRoot* grown = wide != nullptr
                         ? RstExpansionFilter::create(wide, RstFilterWindow{2, 2, 0, 0}, &fill, 255, 255)
                         : nullptr;
    return grown != nullptr ? RstConvertBits8To1Threshold::create(grown, 128) : nullptr;
}

} // namespace

// Despite the name, a flag of 1 means the label is not solid: one channel at or above its limit is
// enough. Variances of 50, 120 and 10 against limits of 80, 100 and 100 give 1 through the second
// channel. A label without a histogram or without counted pixels keeps 0 and so passes as solid.
bool RstDRIFTStrip::judge_solid_clabel(const std::vector<RstLabelChannelHistograms*>& histograms,
                                       std::vector<uint8_t>& flags, const double limits[3]) {
    try {
        flags.resize(histograms.size(), 0);
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstDRIFTStrip::judge_solid_clabel()");
        return false;
    }
    for (size_t i = 1; i < histograms.size(); ++i) {
        flags[i] = 0;
        const RstLabelChannelHistograms* h = histograms[i];
        if (h == nullptr)
            continue;
        for (size_t c = 0; c < 3 && c < h->channels.size(); ++c) {
            const RstHistogramData* d = h->channels[c].get();
            if (d != nullptr && d->total > 0 && d->variance() >= limits[c]) {
                flags[i] = 1;
                break;
            }
        }
    }
    return true;
}

RstRoot* RstDRIFTStrip::create(RstRoot* iLab, RstRoot* iL, RstRoot* dark, RstRoot* zudaz,
                               uint32_t resolutionDpi, bool smoothing) {
    RstCreateGuard guard(iLab, iL, dark, zudaz);
    if (iLab == nullptr || iL == nullptr || dark == nullptr || zudaz == nullptr) {
        rst_mrc_internal::report(INVALID_PARAM, kStripText);
        return nullptr;
    }
    const RstHeader ch(iLab);
    const RstHeader lh(iL);
    const RstHeader dh(dark);
    const RstHeader zh(zudaz);
    const bool lab = ch.color_type != nullptr && ch.color_type->is_lab();
    if (!rst_mrc_internal::is_plain(ch, 8, 3) || !lab || !rst_mrc_internal::is_plain(lh, 8, 1) ||
        !rst_mrc_internal::is_plain(dh, 8, 1) || !rst_mrc_internal::is_plain(zh, 1, 1) ||
        !rst_mrc_internal::same_size(ch, lh) || !rst_mrc_internal::same_size(ch, dh) ||
        !rst_mrc_internal::same_size(ch, zh)) {
        rst_mrc_internal::report(INVALID_DATA, kStripText);
        return nullptr;
    }
    const uint32_t r = resolutionDpi;
    RstRoot* result = nullptr;
    // The early exits and the full path both end here. A null mask, or a smoothing that fails,
    // leaves the guard armed and comes out as null.
    auto finish = [&](RstRoot* mask) -> RstRoot* {
        RstRoot* out = smoothing && mask != nullptr ? smooth(mask) : mask;
        if (out != nullptr)
            guard.disarm();
        return out;
    };

    // Large dark components that are not thin lines.
    int countA = 0;
    OwnedRects rectsA;
    RstRoot* labelsA = RstGetLabelRectInfo::create(dark, 255, &countA, &rectsA.list);
    if (labelsA == nullptr)
        return nullptr;
    if (countA > 0) {
        // The limits are set for 400 dpi and scaled in whole numbers: 300 dpi gives 60 here and 37
        // for thin lines. Below 8 dpi the line limit becomes 0 and the thin-line step is skipped.
        const uint32_t big = r * 80 / 400;
        const RstAreaThresholds large{big, big, big};
        labelsA = RstRemoveArea::create(labelsA, &rectsA.list, &large, false, nullptr);
        const uint32_t line = r * 50 / 400;
        if (labelsA != nullptr && line > 0)
            labelsA = RstRemoveThinLine::create(labelsA, &rectsA.list, line, true);
        if (labelsA == nullptr)
            return nullptr;
    }
    if (rectsA.labels() == 0) {
        // No picture candidate: the proposal stands.
        labelsA->release();
        iLab->release();
        iL->release();
        return finish(zudaz);
    }

    // The inner parts of the candidates: away from strokes and lightness edges.
    const std::vector<RstRead*> a = rst_mrc_internal::branches(labelsA, 4, 8, 2);
    if (a.empty())
        return nullptr;
    // The second branches, a[1] and z[1], are kept for the end, which needs the candidate labels
    // and the unchanged proposal once more.
    RstRoot* maskA = mask_of_labels(a[0]);
    const std::vector<RstRead*> z = rst_mrc_internal::branches(zudaz, 4, 8, 2);
    RstRoot* edges = edges_of(iL);
    if (maskA == nullptr || z.empty() || edges == nullptr)
        return nullptr;
    const RstPixelOrCommand join;
    const RstPixelSubCommand minus;
    // Strokes and edges are grown before they are taken out, so that blended pixels beside them do
    // not raise the variance of a solid area. A null at one stage passes on to the test of inner8.
    RstRoot* strokes = RstPixelBinaryOperation::create(z[0], edges, &join, 0, 0);
    RstRoot* around = strokes != nullptr ? RstExpansionFilter1::create(strokes, 2) : nullptr;
    RstRoot* inner =
        around != nullptr ? RstPixelBinaryOperation::create(maskA, around, &minus, 0, 0) : nullptr;
    RstRoot* inner8 = inner != nullptr ? RstConvertBits1To8::create(inner, 0, 255) : nullptr;
    if (inner8 == nullptr)
        return nullptr;
    int countB = 0;
    OwnedRects rectsB;
    RstRoot* labelsB = RstGetLabelRectInfo::create(inner8, 255, &countB, &rectsB.list);
    if (labelsB != nullptr && countB > 0) {
        const uint32_t part = r * 30 / 400;
        const RstAreaThresholds parts{part, part, part};
        labelsB = RstRemoveArea::create(labelsB, &rectsB.list, &parts, true, nullptr);
    }
    if (labelsB == nullptr)
        return nullptr;
    if (rectsB.labels() == 0) {
        labelsB->release();
        a[1]->release();
        iLab->release();
        return finish(z[1]);
    }

    // Colour statistics of the inner parts on the smoothed page.
    RstRoot* smoothed = RstAverageFilterN<3>::create(iLab, RstFilterWindow{3, 3, 1, 1}, nullptr);
    if (smoothed == nullptr) {
        labelsB->release();
        return nullptr;
    }
    OwnedHistograms histograms;
    RstRoot* counted = RstLabelHistogramForAllLabel::create(smoothed, labelsB, &histograms.list,
                                                            static_cast<uint32_t>(rectsB.labels()), nullptr);
    if (counted == nullptr)
        return nullptr;
    // The histograms are complete once the stage has been created, so its reader is released
    // unread.
    counted->release();
    std::vector<uint8_t> flags;
    // The first channel is the inverted lightness. The limits are variances, so 100 means a
    // standard deviation of 10.
    static constexpr double kLimits[3] = {80.0, 100.0, 100.0};
    if (!judge_solid_clabel(histograms.list, flags, kLimits)) {
        rst_mrc_internal::report(INVALID_DATA, kStripText);
        return nullptr;
    }

    // A candidate is a picture when an inner part inside its rectangle is not of one solid colour.
    for (size_t i = 1; i < rectsA.list.size(); ++i) {
        RstLabelRect& ri = *rectsA.list[i];
        bool picture = false;
        // Parts are matched by rectangle, borders included, not by label: for a candidate over
        // columns 100 to 500, a part ending at 500 can count and one ending at 501 cannot. The
        // search stops at the first part that is not solid, and a part without a flag counts as
        // solid.
        for (size_t j = 1; j < rectsB.list.size() && !picture; ++j) {
            const RstLabelRect& rj = *rectsB.list[j];
            if (rj.pixel_count != 0 && rj.left >= ri.left && rj.top >= ri.top && rj.right <= ri.right &&
                rj.bottom <= ri.bottom)
                picture = j < flags.size() && flags[j] != 0;
        }
        // A cleared record, with a pixel count of 0, marks the label for the removal below, which
        // leaves the pictures in the label image.
        if (!picture)
            ri = RstLabelRect{0, 0, 0, 0, 0};
    }
    RstRoot* pictures = RstRemoveArea::create(a[1], &rectsA.list, false, nullptr);
    RstRoot* pictureMask = pictures != nullptr ? mask_of_labels(pictures) : nullptr;
    // Text bits under a picture label are cleared and the others stay; a solid candidate has lost
    // its label by now, so its text survives.
    result =
        pictureMask != nullptr ? RstPixelBinaryOperation::create(z[1], pictureMask, &minus, 0, 0) : nullptr;
    return finish(result);
}
