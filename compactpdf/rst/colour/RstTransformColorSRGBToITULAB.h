#pragma once

#include "compactpdf/rst/colour/ColorTransformerChain.h"
#include "compactpdf/rst/colour/RstTransformColor.h"

class RstColorAttributes;
class RstITULABRange;
struct RstXYZ;

/// RGB (sRGB primaries, 2.2 power law) to Lab samples coded by an RstITULABRange: the 2.2 gamma, the matrix
/// to white-normalised XYZ with the chromatic adaptation from D65 to the white, the CIELAB cube-root law and
/// the affine matrix into the range's codes; 16-bit samples between the steps, 8-bit Lab out.
class RstTransformColorSRGBToITULAB : public RstTransformColor {
public:
    /// The conversion node over input (its colour type is not checked) with the result colour type.
    /// range and white are read during the call and not kept. Null input, range or white, or an input
    /// without three channels: -2 under "RstTransformColorSRGBToITULAB::create()"; samples that are not
    /// unsigned 8 or 16 bits: -50 from the transformer factories; a chain that cannot be built or run: null.
    static RstRoot* create(RstRead* input, const RstITULABRange* range, const RstXYZ* white,
                           const RstColorType* colorType);

    /// The forward chain for input attributes: four transformers, each made from the output attributes of the
    /// one before. A factory that cannot serve the attributes reports -50 under its own name and the chain
    /// ends there (its status is then -50).
    static ColorTransformerChain build_chain(const RstColorAttributes& input, const RstITULABRange& range,
                                             const RstXYZ& white);

private:
    using RstTransformColor::RstTransformColor;
};
