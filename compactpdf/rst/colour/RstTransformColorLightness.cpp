/*
 * Makes lookup-table transformers for one of two opposite curves on unsigned samples. create turns
 * the run-time depth into a sample type, and tablize builds the chosen curve as a prototype, then
 * a CtTablizedLUT from it.
 */
#include "compactpdf/rst/colour/RstTransformColorLightness.h"

#include "compactpdf/rst/colour/CtBrightnessToLightness.h"
#include "compactpdf/rst/colour/CtLightnessToBrightness.h"
#include "compactpdf/rst/colour/CtTablizedLUT.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

namespace {
template <class T> ColorTransformer* tablize(unsigned int channels, bool toBrightness) {
    try {
        if (toBrightness) {
            const CtLightnessToBrightness<T, T> prototype(channels);
            return new CtTablizedLUT<T, T>(prototype);
        }
        const CtBrightnessToLightness<T, T> prototype(channels);
        return new CtTablizedLUT<T, T>(prototype);
    } catch (const std::bad_alloc&) {
        // Running out of memory gives null with no report, unlike an unsupported depth; other
        // exceptions pass through to the caller.
        return nullptr;
    }
}
} // namespace

ColorTransformer* RstTransformColorLightness::create(const ColorOutputAttributes& input, bool toBrightness) {
    if (input.sample_kind() == 0 && input.bits() == 8) {
        return tablize<UIntNBit<8>>(input.channels(), toBrightness);
    }
    if (input.sample_kind() == 0 && input.bits() == 16) {
        return tablize<UIntNBit<16>>(input.channels(), toBrightness);
    }
    RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, "RstTransformColorLightness::create()");
    return nullptr;
}
