/*
 * Reduces one strip's light and dark masks to a single result. Each mask is first cleaned against
 * its own branch of the grey, and the cleaning reports whether it found anything. If both did,
 * RstRemoveBackground merges them with the help of the third grey branch; otherwise one mask is
 * chosen by the output mode and run-length encoded.
 */
#include "compactpdf/rst/mrc/zudaz/RstALiVEStrip.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/mrc/zudaz/RstRemoveBackground.h"
#include "compactpdf/rst/mrc/zudaz/RstRemoveDependency.h"
#include "compactpdf/rst/ops/RstEncodeRLE.h"

RstRoot* RstALiVEStrip::create(RstRoot* grey, RstRoot* light, RstRoot* dark, const RstALiVEParam* block) {
    constexpr const char* kText = "RstALiVEStrip::create()";
    RstCreateGuard guard(grey, light, dark);
    // An output mode that names no mask is refused before anything is built.
    if (grey == nullptr || light == nullptr || dark == nullptr || block == nullptr ||
        block->output_mode > 2) {
        rst_mrc_internal::report(INVALID_PARAM, kText);
        return nullptr;
    }
    const RstHeader g(grey);
    const RstHeader l(light);
    const RstHeader d(dark);
    const bool greyType = g.color_type != nullptr && g.color_type->is_gray();
    // The masks are compared with the grey pixel by pixel, so all three must have the same size.
    if (!rst_mrc_internal::is_plain(g, 8, 1) || !greyType || !rst_mrc_internal::is_plain(l, 1, 1) ||
        !rst_mrc_internal::is_plain(d, 1, 1) || !rst_mrc_internal::same_size(g, l) ||
        !rst_mrc_internal::same_size(g, d)) {
        rst_mrc_internal::report(INVALID_DATA, kText);
        return nullptr;
    }
    const std::vector<RstRead*> b = rst_mrc_internal::branches(grey, 0, 0, 3);
    if (b.empty()) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kText);
        return nullptr;
    }
    bool foundLight = false;
    bool foundDark = false;
    RstRoot* lightKept = RstRemoveDependency::create(b[0], light, true, block, &foundLight);
    RstRoot* darkKept =
        lightKept != nullptr ? RstRemoveDependency::create(b[1], dark, true, block, &foundDark) : nullptr;
    if (darkKept == nullptr) {
        if (lightKept != nullptr)
            lightKept->release();
        b[2]->release();
        return nullptr;
    }
    RstRoot* result = nullptr;
    // Both flags are read right after the two cleaning calls, so these must have set them by the
    // time they return.
    if (foundLight && foundDark) {
        result =
            RstRemoveBackground::create(b[2], lightKept, darkKept, block->closing_radius, block->output_mode);
    } else {
        b[2]->release();
        const uint32_t mode = block->output_mode;
        // Mode 1 takes the light mask and mode 0 the dark one, even if that mask found nothing.
        // Mode 2 takes the light one if it found something, else the dark.
        const bool takeLight = mode == 1 || (mode == 2 && foundLight);
        (takeLight ? darkKept : lightKept)->release();
        result = RstEncodeRLE::create(takeLight ? lightKept : darkKept);
    }
    // The guard is disarmed only when a result exists; every failing return leaves it armed.
    if (result != nullptr)
        guard.disarm();
    return result;
}
