/*
 * Links page and mask into one of two chains of stages that deliver the background layer as it is
 * read. RstMakeBack::create checks what both chains need, picks one by value and leaves the
 * narrower page checks to block_background and window_background. Both chains bring a run-length
 * mask to raw lines and widen it to 0/255 before the fill stage. The guard over page and mask is
 * disarmed only once a result exists, so it is still armed on every null return.
 */
#include "compactpdf/rst/mrc/RstMakeBack.h"

#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/mrc/RstExpandMask.h"
#include "compactpdf/rst/mrc/RstGenerateBackFromMask.h"
#include "compactpdf/rst/mrc/RstGenerateBlockBackFromMask.h"
#include "compactpdf/rst/ops/RstBilevelMorphology.h"
#include "compactpdf/rst/framework/RstConvertBits1To8.h"
#include "compactpdf/rst/ops/RstDecodeRLE.h"

namespace {

constexpr const char* kMakeBackText = "RstMakeBack::create()";

// A mask that is not run-length coded comes back as the same node, so callers can go on with the
// result in either case.
RstRoot* unpack_if_runs(RstRoot* mask) {
    if (RstHeader(mask).coding == RstHeader::CODING_RLE_BILEVEL)
        return RstDecodeRLE::create(mask);
    return mask;
}

RstRoot* block_background(RstRoot* page, RstRoot* mask) {
    const RstHeader p(page);
    const RstColorType* ct = p.color_type;
    const bool type =
        ct != nullptr && (ct->is_gray() || ct == RstLABColorType::itu_instance() || ct->is_ycbcr());
    if (p.bits_per_sample != 8 || p.sample_format != 0 || p.colormap || !type) {
        rst_mrc_internal::report(INVALID_DATA, kMakeBackText);
        return nullptr;
    }
    // The coding is looked at after the dilation, because the next stage reads the dilated mask
    // and not the one passed in.
    RstRoot* dilated = unpack_if_runs(RstExpansionFilter1::create(mask, 1));
    RstRoot* wide = dilated != nullptr ? RstConvertBits1To8::create(dilated, 0, 255) : nullptr;
    if (wide == nullptr)
        return nullptr;
    return RstGenerateBlockBackFromMask::create(page, wide, 16, 16);
}

RstRoot* window_background(RstRoot* page, RstRoot* mask) {
    RstRoot* plain = unpack_if_runs(mask);
    if (plain == nullptr)
        return nullptr;
    const RstHeader p(page);
    if (p.bits_per_sample != 8 || p.sample_format != 0 || p.colormap ||
        p.color_type != RstLABColorType::itu_instance()) {
        rst_mrc_internal::report(INVALID_DATA, kMakeBackText);
        return nullptr;
    }
    auto* wide = dynamic_cast<RstRead*>(RstConvertBits1To8::create(plain, 0, 255));
    // The 0/255 mask has two consumers, the expansion and the fill itself, so it is fanned out
    // into two readers.
    RstDivide* fan = wide != nullptr ? RstDivide::create(wide, 2, 16) : nullptr;
    if (fan == nullptr)
        return nullptr;
    RstDivideReader* forExpand = fan->create_reader();
    RstDivideReader* forMask = forExpand != nullptr ? fan->create_reader() : nullptr;
    if (forMask == nullptr) {
        // Once a reader exists its release takes the fan-out with it; before that nothing else
        // holds the fan-out, so it must be released directly.
        if (forExpand != nullptr)
            forExpand->release();
        else
            fan->release();
        return nullptr;
    }
    RstRoot* widened = RstExpandMask::create(forExpand);
    if (widened == nullptr)
        return nullptr;
    return RstGenerateBackFromMask::create(page, widened, forMask, RstFilterWindow{5, 5, 2, 2});
}

} // namespace

RstRoot* RstMakeBack::create(RstRoot* page, RstRoot* mask, int32_t value) {
    RstCreateGuard guard(page, mask);
    if (page == nullptr || mask == nullptr) {
        rst_mrc_internal::report(INVALID_PARAM, kMakeBackText);
        return nullptr;
    }
    const RstHeader p(page);
    const RstHeader m(mask);
    const bool coding = m.coding == RstHeader::CODING_RAW || m.coding == RstHeader::CODING_RLE_BILEVEL;
    if (m.bits_per_sample != 1 || m.sample_format != 0 || m.colormap || !coding ||
        !rst_mrc_internal::same_size(p, m)) {
        rst_mrc_internal::report(INVALID_DATA, kMakeBackText);
        return nullptr;
    }
    RstRoot* result = nullptr;
    // The value selects a method and is no quantity: 2 is reported as -2 even when page and mask
    // are good.
    if (value == 1) {
        result = block_background(page, mask);
    } else if (value == 0) {
        result = window_background(page, mask);
    } else {
        rst_mrc_internal::report(INVALID_PARAM, kMakeBackText);
        return nullptr;
    }
    if (result != nullptr)
        guard.disarm();
    return result;
}
