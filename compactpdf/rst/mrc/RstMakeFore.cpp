/*
 * Links the stages of the foreground layer: the mask is widened to 8 bits and split into two
 * readers, one to be eroded and one to be turned into gap marks, and the painter joins both with
 * the page. Nothing is painted here; the result is a reader, and the guard over page and mask is
 * disarmed only when it exists.
 */
#include "compactpdf/rst/mrc/RstMakeFore.h"

#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/mrc/RstGenerateForeFromMask.h"
#include "compactpdf/rst/mrc/RstMoveMid.h"
#include "compactpdf/rst/mrc/RstShrinkMask.h"
#include "compactpdf/rst/framework/RstConvertBits1To8.h"

RstRoot* RstMakeFore::create(RstRoot* page, RstRoot* mask, int32_t value) {
    constexpr const char* kText = "RstMakeFore::create()";
    RstCreateGuard guard(page, mask);
    if (page == nullptr || mask == nullptr) {
        rst_mrc_internal::report(INVALID_PARAM, kText);
        return nullptr;
    }
    const RstHeader p(page);
    const RstHeader m(mask);
    const bool colour = p.color_type != nullptr && (p.color_type->is_lab() || p.color_type->is_ycbcr());
    if (!rst_mrc_internal::is_plain(p, 8, 3) || !colour || !rst_mrc_internal::is_plain(m, 1, 1) ||
        !rst_mrc_internal::same_size(p, m)) {
        rst_mrc_internal::report(INVALID_DATA, kText);
        return nullptr;
    }

    auto* wide = dynamic_cast<RstRead*>(RstConvertBits1To8::create(mask, 0, 255));
    RstDivide* fan = wide != nullptr ? RstDivide::create(wide, 2, 5) : nullptr;
    if (fan == nullptr)
        return nullptr;
    RstDivideReader* forShrink = fan->create_reader();
    RstDivideReader* forMarks = forShrink != nullptr ? fan->create_reader() : nullptr;
    if (forMarks == nullptr) {
        // A reader that was made takes the fan-out along when released; without one the fan-out is
        // released itself.
        if (forShrink != nullptr)
            forShrink->release();
        else
            fan->release();
        return nullptr;
    }
    const uint32_t block = value == 1 ? 8 : (value == 8 ? 32 : 16);
    // For a mask row 0 1 1 1 1 1 0 0 0 0 1 1 0 the erosion keeps pixels 3 and 11, and the marks
    // fall on pixels 1 and 8.
    RstRoot* eroded = RstShrinkMask::create(forShrink, false);
    RstRoot* marks = RstMoveMid::create(forMarks);
    if (eroded == nullptr || marks == nullptr)
        return nullptr;
    RstRoot* result = RstGenerateForeFromMask::create({page, eroded, marks}, block, block);
    if (result != nullptr)
        guard.disarm();
    return result;
}
