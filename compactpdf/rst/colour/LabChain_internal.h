#pragma once

// The exact RGB to Lab chain shared by the two Lab conversion stages.

#include "compactpdf/rst/colour/ColorTransformerChain.h"

class RstColorAttributes;
class RstITULABRange;
struct RstXYZ;

namespace labchain {

/// gamma 2.2, Q = diag(1 / white) x adaptation(D65 -> white) x sRGB-to-XYZ, f, then P = encode x H.
ColorTransformerChain forward(const RstColorAttributes& input, const RstITULABRange& range,
                              const RstXYZ& white);

} // namespace labchain
