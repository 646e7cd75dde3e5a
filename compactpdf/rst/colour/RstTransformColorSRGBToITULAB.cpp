/*
 * Builds a node that runs a chain of colour transformers from RGB to range-coded Lab. build_chain
 * leaves the steps to labchain::forward, and create checks the arguments, builds the chain from
 * the input's attributes and constructs the node over it.
 */
#include "compactpdf/rst/colour/RstTransformColorSRGBToITULAB.h"

#include "compactpdf/rst/colour/LabChain_internal.h"
#include "compactpdf/rst/colour/RstColorAttributes.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

namespace {
constexpr const char* kTransformColorSRGBToITULABCreateText = "RstTransformColorSRGBToITULAB::create()";
} // namespace

ColorTransformerChain RstTransformColorSRGBToITULAB::build_chain(const RstColorAttributes& input,
                                                                 const RstITULABRange& range,
                                                                 const RstXYZ& white) {
    return labchain::forward(input, range, white);
}

RstRoot* RstTransformColorSRGBToITULAB::create(RstRead* input, const RstITULABRange* range,
                                               const RstXYZ* white, const RstColorType* colorType) {
    RstCreateGuard guard(input);
    // The order matters: the null tests must come before RstHeader reads the input, and range and
    // white are dereferenced below.
    if (input == nullptr || range == nullptr || white == nullptr || RstHeader(input).samples_per_pixel != 3) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kTransformColorSRGBToITULABCreateText);
        return nullptr;
    }
    const ColorTransformerChain chain = build_chain(RstColorAttributes(input), *range, *white);
    if (chain.empty()) {
        return nullptr;
    }
    auto* node = new (std::nothrow) RstTransformColorSRGBToITULAB(input, chain, colorType);
    // Construction can succeed and still leave the node without a source, so it is checked before
    // rst_create_end sees it.
    if (node != nullptr && !node->has_source()) {
        node->release(); // the stages in front could not be built; nothing links this node
        return nullptr;
    }
    return rst_create_end(node, guard);
}
