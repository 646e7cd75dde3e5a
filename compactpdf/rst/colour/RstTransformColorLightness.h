#pragma once

class ColorOutputAttributes;
class ColorTransformer;

/// Makes tablized CIELAB companding curves (f and its inverse) for a chain or a stage.
class RstTransformColorLightness {
public:
    /// A CtTablizedLUT over input's channels, same depth in and out (8 or 16 bits): brightness to
    /// lightness (f) when toBrightness is false, lightness to brightness (f inverse) when true. Other
    /// depths or samples that are not unsigned report -50 under "RstTransformColorLightness::create()" and
    /// answer null; a table that cannot be allocated answers null.
    static ColorTransformer* create(const ColorOutputAttributes& input, bool toBrightness);
};
