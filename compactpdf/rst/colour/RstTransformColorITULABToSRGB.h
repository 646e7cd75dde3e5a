#pragma once

#include "compactpdf/rst/colour/ColorTransformerChain.h"
#include "compactpdf/rst/colour/RstTransformColor.h"

class RstColorAttributes;
class RstITULABRange;
struct RstXYZ;

/// Lab samples coded by an RstITULABRange back to RGB: the inverse of the sRGB to Lab chain, run from 8-bit
/// Lab codes to 8-bit RGB.
class RstTransformColorITULABToSRGB : public RstTransformColor {
public:
    /// The conversion node over input (its colour type is not checked) with the result colour type.
    /// range and white are read during the call and not kept. Null input, range or white, or an input
    /// without three channels: -2 under "RstTransformColorITULABToSRGB::create()"; samples that are not
    /// unsigned 8 or 16 bits: -50 from the transformer factories; a chain that cannot be built or run: null.
    static RstRoot* create(RstRead* input, const RstITULABRange* range, const RstXYZ* white,
                           const RstColorType* colorType);

    /// The forward chain built for the same arguments, inverted; an empty chain with the failing status when
    /// a member has no inverse.
    static ColorTransformerChain build_chain(const RstColorAttributes& input, const RstITULABRange& range,
                                             const RstXYZ& white);

private:
    using RstTransformColor::RstTransformColor;
};
