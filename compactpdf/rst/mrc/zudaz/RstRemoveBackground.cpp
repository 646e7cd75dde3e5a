#include "compactpdf/rst/mrc/zudaz/RstRemoveBackground.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/mrc/label/RstLabelHistogram.h"
#include "compactpdf/rst/mrc/label/RstLabelHistogramForAllLabelOuterContourRLE.h"
#include "compactpdf/rst/mrc/label/RstLabelingRLE.h"
#include "compactpdf/rst/mrc/label/RstModifyLabelRLE.h"
#include "compactpdf/rst/ops/RstBilevelMorphology.h"
#include "compactpdf/rst/ops/RstEncodeRLE.h"
#include "compactpdf/rst/ops/RstPixelAndSameSizeRLEN32_RLE1.h"
#include "compactpdf/rst/ops/RstPixelBinaryOperation.h"
#include "compactpdf/rst/ops/RstToneReductionWide.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr const char* kBackgroundText = "RstRemoveBackground::create()";

bool background_is_mask(const RstHeader& h) {
    return h.bits_per_sample == 1 && h.samples_per_pixel == 1 && h.sample_format == 0 && !h.colormap &&
           (h.coding == RstHeader::CODING_RAW || h.coding == RstHeader::CODING_RLE_BILEVEL);
}

/// A mask as run lines.
RstRoot* background_runs(RstRoot* mask) {
    return RstHeader(mask).coding == RstHeader::CODING_RLE_BILEVEL ? mask : RstEncodeRLE::create(mask);
}

/// Three readers of one mask: for the regions, for its labels and for its result.
struct MaskBranches {
    RstDivide* divide = nullptr;
    RstRead* regions = nullptr;
    RstRead* labels = nullptr;
    RstRead* result = nullptr;

    bool make(RstRoot* mask) {
        const bool runs = RstHeader(mask).coding == RstHeader::CODING_RLE_BILEVEL;
        divide = RstDivide::create(dynamic_cast<RstRead*>(mask), runs ? 3 : 4, 8);
        if (divide == nullptr)
            return false;
        regions = divide->create_reader();
        labels = divide->create_reader();
        result = divide->create_reader();
        return true;
    }
};

/// The label runs of a region image cut to a mask.
RstRoot* background_cut(RstRoot* regions, RstRoot* mask) {
    RstRoot* runs = background_runs(mask);
    return runs == nullptr ? nullptr : RstPixelAndSameSizeRLEN32_RLE1::create({regions, runs});
}

} // namespace

RstRoot* RstRemoveBackground::create(RstRoot* grey, RstRoot* light, RstRoot* dark, uint32_t radius,
                                     uint32_t mode) {
    RstCreateGuard guard(grey, light, dark);
    auto* g = dynamic_cast<RstRead*>(grey);
    if (g == nullptr || dynamic_cast<RstRead*>(light) == nullptr || dynamic_cast<RstRead*>(dark) == nullptr ||
        radius == 0 || mode > 2) {
        rst_mrc_internal::report(INVALID_PARAM, kBackgroundText);
        return nullptr;
    }
    const RstHeader gh(g);
    const RstHeader lh(light);
    const RstHeader dh(dark);
    if (!rst_mrc_internal::is_plain(gh, 8, 1) || !background_is_mask(lh) || !background_is_mask(dh) ||
        !rst_mrc_internal::same_size(gh, lh) || !rst_mrc_internal::same_size(gh, dh)) {
        rst_mrc_internal::report(INVALID_DATA, kBackgroundText);
        return nullptr;
    }

    MaskBranches lightB, darkB;
    if (!lightB.make(light) || !darkB.make(dark))
        return nullptr;

    // Regions: both masks joined and closed, then labelled.
    RstRoot* joined =
        RstPixelOrSameSize::create({background_runs(lightB.regions), background_runs(darkB.regions)});
    RstRoot* closed = joined == nullptr ? nullptr : RstExpansionFilter1::create(joined, radius);
    closed = closed == nullptr ? nullptr : RstShrinkFilter1::create(closed, radius);
    if (closed == nullptr)
        return nullptr;
    int count = 0;
    std::vector<RstLabelRect> rects;
    RstRoot* regions = RstGetLabelRectInfoRLE::create(closed, &count, &rects);
    if (regions == nullptr)
        return nullptr;

    RstRoot* lightResult = lightB.result;
    RstRoot* darkResult = darkB.result;
    RstRoot* unusedLightLabels = lightB.labels;
    RstRoot* unusedDarkLabels = darkB.labels;
    RstRoot* unusedRegions = regions;
    if (count > 0) {
        const auto n = static_cast<uint32_t>(count);
        RstDivide* regionDivide = RstDivide::create(dynamic_cast<RstRead*>(regions), 0, 0);
        if (regionDivide == nullptr)
            return nullptr;
        RstRead* regionsForLight = regionDivide->create_reader();
        RstRead* regionsForDark = regionDivide->create_reader();
        RstRead* regionsForContour = regionDivide->create_reader();
        unusedRegions = regionsForContour;

        // Region labels under each mask, each read twice (histograms, result).
        RstRoot* lightLabels = background_cut(regionsForLight, lightB.labels);
        RstRoot* darkLabels = background_cut(regionsForDark, darkB.labels);
        unusedLightLabels = unusedDarkLabels = nullptr;
        if (lightLabels == nullptr || darkLabels == nullptr)
            return nullptr;
        RstDivide* lightLabelDivide = RstDivide::create(dynamic_cast<RstRead*>(lightLabels), 0, 0);
        RstDivide* darkLabelDivide = RstDivide::create(dynamic_cast<RstRead*>(darkLabels), 0, 0);
        if (lightLabelDivide == nullptr || darkLabelDivide == nullptr)
            return nullptr;
        RstRead* lightLabelsForHist = lightLabelDivide->create_reader();
        RstRead* lightLabelsForResult = lightLabelDivide->create_reader();
        RstRead* darkLabelsForHist = darkLabelDivide->create_reader();
        RstRead* darkLabelsForResult = darkLabelDivide->create_reader();

        std::vector<RstLabelHistogramSet> lightHist, darkHist;
        RstRoot* greyChain = RstLabelHistogramForAllLabelRLE::create(grey, lightLabelsForHist, &lightHist, n);
        greyChain = greyChain == nullptr
                        ? nullptr
                        : RstLabelHistogramForAllLabelRLE::create(greyChain, darkLabelsForHist, &darkHist, n);
        if (greyChain == nullptr)
            return nullptr;

        // Regions with both kinds of pixels.
        std::vector<RstLabelRect> both = rects;
        uint32_t last = 0;
        for (uint32_t i = 1; i <= n; ++i) {
            if (lightHist[0].total(i) != 0 && darkHist[0].total(i) != 0)
                last = i;
            else
                both[i] = RstLabelRect{0, 0, 0, 0, 0};
        }
        std::vector<RstLabelRect> lightKeep = rects;
        std::vector<RstLabelRect> darkKeep = rects;
        uint32_t lightDropped = 0, darkDropped = 0;
        if (last != 0) {
            RstRoot* bothLabels = RstRemoveLabelRLE::create(regionsForContour, &both, /*renumber=*/false);
            unusedRegions = nullptr;
            RstLabelHistogramSet around(last, 8);
            greyChain = bothLabels == nullptr ? nullptr
                                              : RstLabelHistogramForAllLabelOuterContourRLE::create(
                                                    greyChain, bothLabels, &around, last);
            if (greyChain == nullptr)
                return nullptr;
            for (uint32_t i = 1; i <= last; ++i) {
                if (both[i].pixel_count == 0)
                    continue;
                bool lightIsBackground;
                if (around.total(i) != 0) {
                    const double c = around.mean(i);
                    const auto toLight = std::abs(static_cast<int64_t>(c - lightHist[0].mean(i)));
                    const auto toDark = std::abs(static_cast<int64_t>(c - darkHist[0].mean(i)));
                    lightIsBackground = toLight < toDark;
                } else {
                    lightIsBackground = lightHist[0].total(i) < darkHist[0].total(i);
                }
                if (lightIsBackground) {
                    lightKeep[i] = RstLabelRect{0, 0, 0, 0, 0};
                    ++lightDropped;
                } else {
                    darkKeep[i] = RstLabelRect{0, 0, 0, 0, 0};
                    ++darkDropped;
                }
            }
        }
        greyChain->release(); // the grey image has been read
        grey = nullptr;

        auto side_result = [](RstRoot* branch, RstRead* labels, std::vector<RstLabelRect>& keep,
                              uint32_t dropped) -> RstRoot* {
            if (dropped == 0) {
                labels->release();
                return branch;
            }
            branch->release();
            RstRoot* kept = RstRemoveLabelRLE::create(labels, &keep, /*renumber=*/false);
            return kept == nullptr
                       ? nullptr
                       : RstConvertBits32To1ThresholdRLE::create(kept, 0, RstColorType::gray_reverse());
        };
        lightResult = side_result(lightResult, lightLabelsForResult, lightKeep, lightDropped);
        darkResult = side_result(darkResult, darkLabelsForResult, darkKeep, darkDropped);
        if (lightResult == nullptr || darkResult == nullptr)
            return nullptr;
    } else {
        grey->release();
        grey = nullptr;
    }
    if (unusedRegions != nullptr)
        unusedRegions->release();
    if (unusedLightLabels != nullptr)
        unusedLightLabels->release();
    if (unusedDarkLabels != nullptr)
        unusedDarkLabels->release();

    RstRoot* result = nullptr;
    if (mode == 0) {
        lightResult->release();
        result = background_runs(darkResult);
    } else if (mode == 1) {
        darkResult->release();
        result = background_runs(lightResult);
    } else {
        RstRoot* l = background_runs(lightResult);
        RstRoot* d = background_runs(darkResult);
        result = l == nullptr || d == nullptr ? nullptr : RstPixelOrSameSize::create({l, d});
    }
    if (result != nullptr)
        guard.disarm();
    return result;
}
