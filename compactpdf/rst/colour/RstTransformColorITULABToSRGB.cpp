/*
 * Converts coded Lab samples to RGB by building the RGB to Lab chain for the same range and white
 * point and inverting it. The creator checks the arguments, then the chain, then whether the
 * chain's first member fits the input, and only then constructs the stage, whose base class
 * spreads the chain over a row of stages.
 */
#include "compactpdf/rst/colour/RstTransformColorITULABToSRGB.h"

#include "compactpdf/rst/colour/LabChain_internal.h"
#include "compactpdf/rst/colour/RstColorAttributes.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

namespace {
constexpr const char* kTransformColorITULABToSRGBCreateText = "RstTransformColorITULABToSRGB::create()";
} // namespace

ColorTransformerChain RstTransformColorITULABToSRGB::build_chain(const RstColorAttributes& input,
                                                                 const RstITULABRange& range,
                                                                 const RstXYZ& white) {
    const ColorTransformerChain forward = labchain::forward(input, range, white);
    // An empty chain is handed back as it is, so the caller gets the status of the forward build.
    if (forward.empty()) {
        return forward;
    }
    return forward.inverse();
}

RstRoot* RstTransformColorITULABToSRGB::create(RstRead* input, const RstITULABRange* range,
                                               const RstXYZ* white, const RstColorType* colorType) {
    RstCreateGuard guard(input);
    // The header is read last, after input is known not to be null.
    if (input == nullptr || range == nullptr || white == nullptr || RstHeader(input).samples_per_pixel != 3) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kTransformColorITULABToSRGBCreateText);
        return nullptr;
    }
    const RstColorAttributes attributes(input);
    const ColorTransformerChain chain = build_chain(attributes, *range, *white);
    if (chain.empty()) {
        return nullptr;
    }
    // The forward chain always ends in 8-bit Lab codes, so its inverse reads 8-bit samples only; a 16-bit
    // Lab input would be read as twice as many samples.
    const ColorTransformer& first = *chain.transformers().front();
    if (first.input_bits() != attributes.bits() || first.input_channels() != attributes.channels()) {
        RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, kTransformColorITULABToSRGBCreateText);
        return nullptr;
    }
    auto* node = new (std::nothrow) RstTransformColorITULABToSRGB(input, chain, colorType);
    // A constructor cannot answer null, so a failed chain set-up shows as a missing source; such a
    // node is released here and must not reach rst_create_end. A null node skips this test and
    // goes on.
    if (node != nullptr && !node->has_source()) {
        node->release();
        return nullptr;
    }
    return rst_create_end(node, guard);
}
