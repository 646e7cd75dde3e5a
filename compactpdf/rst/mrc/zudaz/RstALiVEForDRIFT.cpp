/*
 * Finds text by requiring two independent signs in the same pixel: contrast with the local
 * average, and membership of a stroke. The page feeds four branches, for the average, the
 * contrast, the stroke search and the final strips. Contrast and strokes are combined as 8-bit
 * images, reduced to 1 bit, and cut at the same rows as the page so that RstRemoveDependency can
 * clean each text strip against its own grey. Each stage takes over the readers it is given.
 */
#include "compactpdf/rst/mrc/zudaz/RstALiVEForDRIFT.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/mrc/RstStripe.h"
#include "compactpdf/rst/mrc/zudaz/RstExtractLine.h"
#include "compactpdf/rst/mrc/zudaz/RstRemoveDependency.h"
#include "compactpdf/rst/ops/RstAverageFilterN.h"
#include "compactpdf/rst/ops/RstPixelBinaryOperation.h"
#include "compactpdf/rst/framework/RstPixelNot.h"
#include "compactpdf/rst/ops/RstToneReduction.h"

namespace {

constexpr const char* kForDriftText = "RstALiVEForDRIFT::create()";

/// The OR of the strokes found at every scale and pattern.
RstRoot* strokes_of(RstRoot* lines, uint8_t lightOnDark) {
    struct Pass {
        uint32_t scale, kind;
    };
    // Scale 2 is searched with both kinds, the larger scales with kind 2 only. The branch count
    // follows the table, so a new pass needs no other change here.
    static constexpr Pass kPasses[] = {{2, 1}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}};
    constexpr size_t kCount = sizeof(kPasses) / sizeof(kPasses[0]);
    const std::vector<RstRead*> b = rst_mrc_internal::branches(lines, 2, 150, kCount);
    if (b.empty()) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kForDriftText);
        return nullptr;
    }
    RstRoot* all = nullptr;
    for (size_t i = 0; i < kCount; ++i) {
        RstRoot* found = RstExtractLine::create(b[i], kPasses[i].scale, kPasses[i].kind, lightOnDark);
        if (found == nullptr) {
            // b[i] went to the extractor; the branches after it have no owner yet and must be
            // released here.
            for (size_t j = i + 1; j < kCount; ++j)
                b[j]->release();
            return nullptr;
        }
        // The first result starts the chain and each later one is ORed onto it, so a stroke found
        // by a single pass is enough.
        all = all == nullptr ? found : RstPixelOr::create({all, found}, 0, 0);
        if (all == nullptr) {
            for (size_t j = i + 1; j < kCount; ++j)
                b[j]->release();
            return nullptr;
        }
    }
    return all;
}

} // namespace

std::vector<uint32_t> RstALiVEForDRIFT::strip_heights(uint32_t height, uint32_t stripHeight) {
    // Without this return, h would be 0 for an empty page and the division below would divide by
    // zero.
    if (height == 0)
        return {};
    const uint32_t h = stripHeight == 0 || stripHeight > height ? height : stripHeight;
    // Full strips come first, then the remainder: height 1000 with stripHeight 300 gives 300, 300,
    // 300, 100. A stripHeight of 0 makes h the whole height and gives one entry.
    std::vector<uint32_t> out(height / h, h);
    if (height % h != 0)
        out.push_back(height % h);
    return out;
}

std::vector<RstRoot*> RstALiVEForDRIFT::create(RstRoot* page, uint32_t stripHeight, uint8_t lightOnDark) {
    RstCreateGuard guard(page);
    if (dynamic_cast<RstRead*>(page) == nullptr) {
        // A missing page is a bad argument, not a shortage of memory.
        rst_mrc_internal::report(INVALID_PARAM, kForDriftText);
        return {};
    }
    const RstHeader h(page);
    if (!rst_mrc_internal::is_plain(h, 8, 1) || h.width < 1 || h.height < 1) {
        rst_mrc_internal::report(INVALID_DATA, kForDriftText);
        return {};
    }
    // Both stripe lists are cut from this one list, so index i means the same rows in the grey and
    // in the text. The heights add up to the page height.
    const std::vector<uint32_t> heights = strip_heights(static_cast<uint32_t>(h.height), stripHeight);

    // Branches of the page: the average, the contrast, the strokes and the strips.
    const std::vector<RstRead*> b = rst_mrc_internal::branches(page, 2, 121, 4);
    if (b.empty()) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kForDriftText);
        return {};
    }
    // The page holds inverted lightness, so white is 0 here, not 255.
    const uint8_t white = 0;
    // 60 pixels on each side of the centre make up the 121 of the window.
    RstRoot* average = RstAverageFilterN<1>::create(b[0], RstFilterWindow{121, 121, 60, 60}, &white);
    if (average == nullptr) {
        b[1]->release(), b[2]->release(), b[3]->release();
        return {};
    }
    // Contrast: the pixels darker (or, on a dark ground, lighter) than their surroundings.
    RstRoot* difference = lightOnDark != 0 ? RstPixelSub::create({average, b[1]}, 0, 0)
                                           : RstPixelSub::create({b[1], average}, 0, 0);
    // Only the value 1 selects 60 and the inversion below; a value such as 2 reverses the
    // subtraction but keeps 40 and the page as it is.
    const uint8_t threshold = lightOnDark == 1 ? 60 : 40;
    // The levels are 0 and 255 rather than single bits so that the AND below can combine this with
    // the 8-bit strokes.
    RstRoot* contrast =
        difference != nullptr ? RstReduceTone256To2Threshold::create(difference, threshold, 0, 255) : nullptr;
    if (contrast == nullptr) {
        b[2]->release(), b[3]->release();
        return {};
    }
    // Light strokes have low values in the inverted page; the NOT turns 20 into 235, so the search
    // sees them as dark strokes.
    RstRoot* lines = lightOnDark == 1 ? RstPixelNot::create(b[2]) : b[2];
    RstRoot* strokes = lines != nullptr ? strokes_of(lines, lightOnDark) : nullptr;
    RstRoot* text = strokes != nullptr ? RstPixelAnd::create({contrast, strokes}, 0, 0) : nullptr;
    // Where the contrast is 0 the AND is 0 whatever the stroke value, which falls below 128.
    RstRoot* bits = text != nullptr ? RstConvertBits8To1Threshold::create(text, 128) : nullptr;
    if (bits == nullptr) {
        // Once strokes exist, contrast has been passed to the AND; only before that is it still
        // held here.
        if (strokes == nullptr)
            contrast->release();
        b[3]->release();
        return {};
    }

    // Strips of the grey page and of the text, each text strip cleaned against its grey strip.
    std::vector<RstRoot*> greyStripes = RstStripe::create(b[3], heights, 0, 8);
    if (greyStripes.size() != heights.size()) {
        bits->release();
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kForDriftText);
        return {};
    }
    std::vector<RstRoot*> textStripes = RstStripe::create(bits, heights, 0, 8);
    if (textStripes.size() != heights.size()) {
        for (RstRoot* s : greyStripes)
            s->release();
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kForDriftText);
        return {};
    }
    std::vector<RstRoot*> result;
    for (size_t i = 0; i < heights.size(); ++i) {
        // Unlike the call in RstALiVEStrip, this one passes no parameter block and asks for no
        // found flag.
        RstRoot* cleaned =
            RstRemoveDependency::create(greyStripes[i], textStripes[i], false, nullptr, nullptr);
        if (cleaned == nullptr) {
            for (RstRoot* r : result)
                r->release();
            for (size_t j = i; j < heights.size(); ++j) {
                greyStripes[j]->release();
                textStripes[j]->release();
            }
            return {};
        }
        result.push_back(cleaned);
    }
    return rst_create_end_vector(result, guard);
}
