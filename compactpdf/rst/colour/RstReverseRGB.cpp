/*
 * Turns RGB samples into CMY, or CMY back into RGB, by putting an inverting stage over a reader.
 * The creator checks both colour types, picks the result type and leaves the building to a shared
 * finish step, which gets a factory lambda. The bit work is the base class's; the header differs
 * from it in the colour type.
 */
#include "compactpdf/rst/colour/RstReverseRGB.h"

#include "compactpdf/rst/colour/ReverseStage_internal.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

namespace {
constexpr const char* kReverseRGBCreateText = "RstReverseRGB::create()";
} // namespace

RstRoot* RstReverseRGB::create(RstRoot* input, const RstColorType* colorType) {
    RstCreateGuard guard(input);
    auto* reader = dynamic_cast<RstRead*>(input);
    if (reader == nullptr || (colorType != nullptr && !colorType->is_rgb() && !colorType->is_cmy())) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kReverseRGBCreateText);
        return nullptr;
    }
    const RstHeader h(reader);
    const RstColorType* from = h.color_type;
    if (h.samples_per_pixel != 3 || from == nullptr || (!from->is_rgb() && !from->is_cmy())) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kReverseRGBCreateText);
        return nullptr;
    }
    // A null request takes the opposite type, so an RGB input gives CMY; a given type is used as
    // it stands, even if it equals the source's.
    const RstColorType* result =
        colorType != nullptr ? colorType : (from->is_rgb() ? RstColorType::cmy() : RstColorType::rgb());
    return reversestage::finish(reader, h, result, guard,
                                [&](RstRead* r) { return new (std::nothrow) RstReverseRGB(r, result); });
}

void RstReverseRGB::header(RstHeader& out) {
    RstPixelNot::header(out);
    out.color_type = m_colorType;
}
