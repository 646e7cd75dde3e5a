/*
 * Turns gray into reversed gray and back by pairing bit inversion with a change of colour type.
 * Inverting 8-bit code 200 gives 55, which means the same tone once the type is reversed as well.
 * create() settles the result type, and header() announces it over the inverter's own header.
 */
#include "compactpdf/rst/colour/RstReverseGray.h"

#include "compactpdf/rst/colour/ReverseStage_internal.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

namespace {
constexpr const char* kReverseGrayCreateText = "RstReverseGray::create()";
} // namespace

RstRoot* RstReverseGray::create(RstRoot* input, const RstColorType* colorType) {
    RstCreateGuard guard(input);
    auto* reader = dynamic_cast<RstRead*>(input);
    if (reader == nullptr ||
        (colorType != nullptr && !colorType->is_gray() && !colorType->is_gray_reverse())) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kReverseGrayCreateText);
        return nullptr;
    }
    const RstHeader h(reader);
    const RstColorType* from = h.color_type;
    // The source must itself be gray or reversed gray, as inversion has no partner type for other
    // colours.
    if (h.samples_per_pixel != 1 || from == nullptr || (!from->is_gray() && !from->is_gray_reverse())) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kReverseGrayCreateText);
        return nullptr;
    }
    // A type named by the caller is used as given; the choice below applies when it is null.
    const RstColorType* result = colorType;
    if (result == nullptr) {
        if (from->is_lstar()) {
            // Inverting L* codes gives no gray scale, except for two levels.
            if (h.bits_per_sample != 1) {
                RstEnvironment::instance()->report(nullptr, INVALID_DATA,
                                                   "RstReverseGray::create() L* is supported only 1bit");
                return nullptr;
            }
            // With 1 bit there are just two codes, and inverting swaps them, so plain reversed
            // gray describes the result.
            result = RstColorType::gray_reverse();
        } else {
            result = from->is_gray() ? RstColorType::gray_reverse() : RstColorType::gray();
        }
    }
    return reversestage::finish(reader, h, result, guard,
                                [&](RstRead* r) { return new (std::nothrow) RstReverseGray(r, result); });
}

void RstReverseGray::header(RstHeader& out) {
    // The base fills the whole header, so the colour type has to be set after it.
    RstPixelNot::header(out);
    out.color_type = m_colorType;
}
