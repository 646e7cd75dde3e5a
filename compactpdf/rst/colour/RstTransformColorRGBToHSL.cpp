/*
 * Makes the stage that turns three-channel pixels into HSL. create hands the shared
 * colourstage::create three callbacks: one judges the header, one makes the transformer through
 * create_color_transformer, and one wraps that transformer in a node.
 */
#include "compactpdf/rst/colour/RstTransformColorRGBToHSL.h"

#include "compactpdf/rst/colour/ColourStage_internal.h"
#include "compactpdf/rst/colour/CtRGBToHSL.h"

ColorTransformer*
RstTransformColorRGBToHSL::create_color_transformer(const ColorOutputAttributes& attributes) {
    if (attributes.sample_kind() == 0 && attributes.bits() == 8) {
        // Output keeps the input's depth. A failed allocation gives null without a report, whereas
        // an unsupported depth or sample kind goes through not_implemented below.
        return new (std::nothrow) CtRGBToHSL<UIntNBit<8>, UIntNBit<8>>();
    }
    if (attributes.sample_kind() == 0 && attributes.bits() == 16) {
        return new (std::nothrow) CtRGBToHSL<UIntNBit<16>, UIntNBit<16>>();
    }
    return colourstage::not_implemented("RstTransformColorRGBToHSL::create_color_transformer()");
}

RstRoot* RstTransformColorRGBToHSL::create(RstRoot* source, const RstColorType* colorType) {
    using colourstage::Check;
    // Only three-channel pixels have this meaning; anything else would read past the line.
    return colourstage::create(
        source, "RstTransformColorRGBToHSL::create()",
        [](const RstHeader& h) { return h.samples_per_pixel == 3 ? Check::Build : Check::Refuse; },
        [](const ColorOutputAttributes& a) { return create_color_transformer(a); },
        [&](RstRead* reader, ColorTransformer* t) -> RstTransformColor* {
            return new (std::nothrow) RstTransformColorRGBToHSL(reader, t, colorType);
        });
}
