#pragma once

class ColorOutputAttributes;
class ColorTransformer;

/// Makes tablized power-law curves for a chain or a stage.
class RstTransformColorGamma {
public:
    /// A CtTablizedLUT of the curve t^gamma over input's channels: 8-bit input gives 16-bit output, 16-bit
    /// input 16-bit output. Other depths or samples that are not unsigned report -50 under
    /// "RstTransformColorGamma::create()" and answer null; a table that cannot be allocated answers null.
    static ColorTransformer* create(const ColorOutputAttributes& input, double gamma);
};
