/*
 * Makes power-law curves as lookup tables: a gamma transformer is built as a prototype, and a
 * table transformer is made from it. Output is 16 bits for both accepted input depths.
 */
#include "compactpdf/rst/colour/RstTransformColorGamma.h"

#include "compactpdf/rst/colour/CtGamma.h"
#include "compactpdf/rst/colour/CtTablizedLUT.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

namespace {
template <class In, class Out> ColorTransformer* tablize(unsigned int channels, double gamma) {
    try {
        const CtGamma<In, Out> prototype(channels, gamma);
        return new CtTablizedLUT<In, Out>(prototype);
    } catch (const std::bad_alloc&) {
        // Running out of memory answers null without a report here, whereas create reports an
        // unsupported depth.
        return nullptr;
    }
}
} // namespace

ColorTransformer* RstTransformColorGamma::create(const ColorOutputAttributes& input, double gamma) {
    if (input.sample_kind() == 0 && input.bits() == 8) {
        return tablize<UIntNBit<8>, UIntNBit<16>>(input.channels(), gamma);
    }
    if (input.sample_kind() == 0 && input.bits() == 16) {
        return tablize<UIntNBit<16>, UIntNBit<16>>(input.channels(), gamma);
    }
    RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, "RstTransformColorGamma::create()");
    return nullptr;
}
