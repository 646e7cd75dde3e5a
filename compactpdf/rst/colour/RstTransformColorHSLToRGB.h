#pragma once

#include "compactpdf/rst/colour/RstTransformColor.h"

class ColorOutputAttributes;

/// The stage converting three-channel HSL to RGB rasters of 8 or 16 unsigned bits.
class RstTransformColorHSLToRGB : public RstTransformColor {
public:
    /// The stage over source with the given result colour type (null keeps the source's). A null source
    /// or one without three channels: -2 under "RstTransformColorHSLToRGB::create()"; another depth or
    /// sample kind: -50 under "RstTransformColorHSLToRGB::create_color_transformer()".
    static RstRoot* create(RstRoot* source, const RstColorType* colorType);

    /// The 8- or 16-bit transformer for attributes; null after a -50 report. Channels are not looked at.
    static ColorTransformer* create_color_transformer(const ColorOutputAttributes& attributes);

private:
    using RstTransformColor::RstTransformColor;
};
