#include "compactpdf/rst/mrc/zudaz/RstExtractLine.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstReinterpret.h"
#include "compactpdf/rst/geometry/RstScaleIAR.h"
#include "compactpdf/rst/geometry/RstScaleNN.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/mrc/zudaz/RstALiVEPatternMatch.h"
#include "compactpdf/rst/ops/RstGenerateConstantColorRasterRaw.h"
#include "compactpdf/rst/ops/RstWindowMorphology.h"

RstRoot* RstExtractLine::create(RstRoot* grey, uint32_t scale, uint32_t kind, uint8_t lightOnDark) {
    constexpr const char* kText = "RstExtractLine::create()";
    RstCreateGuard guard(grey);
    if (dynamic_cast<RstRead*>(grey) == nullptr || scale == 0 || (kind != 1 && kind != 2)) {
        rst_mrc_internal::report(INVALID_PARAM, kText);
        return nullptr;
    }
    const RstHeader h(grey);
    if (!rst_mrc_internal::is_plain(h, 8, 1)) {
        rst_mrc_internal::report(INVALID_DATA, kText);
        return nullptr;
    }
    if (static_cast<uint32_t>(h.width) < scale || static_cast<uint32_t>(h.height) < scale) {
        // The reduction would have no pixel left.
        const uint8_t zero = 0;
        RstHeader blankHeader(h);
        if (blankHeader.color_type == nullptr)
            blankHeader.color_type = RstColorType::gray();
        auto* blank = dynamic_cast<RstRead*>(RstGenerateConstantColorRaster::create(blankHeader, &zero));
        if (blank == nullptr)
            return nullptr;
        if (blankHeader.color_type != h.color_type) {
            // Presented under the source's own header, so that it combines with images made from it.
            RstRead* same = RstReinterpret::create(blank, h);
            if (same == nullptr) {
                blank->release();
                return nullptr;
            }
            blank = same;
        }
        guard.disarm();
        grey->release();
        return blank;
    }
    RstRoot* reduced = RstScaleIAR::create(grey, scale, scale);
    if (reduced == nullptr)
        return nullptr;
    const RstKernel kernel = RstALiVEPatternMatch::pattern(kind);
    const uint8_t border = lightOnDark != 0 ? 255 : 0;
    RstRoot* hits =
        RstALiVEPatternMatch::create(reduced, &kernel, &border, RstALiVEPatternMatch::parameters(kind));
    if (hits == nullptr)
        return nullptr;
    const uint8_t fill = 0;
    RstRoot* wide = RstExpansionFilter::create(hits, RstFilterWindow{5, 5, 2, 2}, &fill, 255, 255);
    if (wide == nullptr)
        return nullptr;
    RstRoot* result = RstScaleNN::create(wide, h.width, h.height);
    if (result != nullptr)
        guard.disarm();
    return result;
}
