#pragma once

#include "compactpdf/rst/colour/RstTransformColor.h"

class ColorOutputAttributes;

/// Appends to each pixel a channel holding the largest of its channels (the first step of RGB to CMYK).
class RstAppendChannelMaxValue : public RstTransformColor {
public:
    /// The stage over source. Null source: -2 under "RstAppendChannelMaxValue::create()"; samples other
    /// than unsigned 1, 8, 16 bits or 32-bit fixed point (sample format 2): -50 under the same text. A
    /// null colour type keeps the source's.
    static RstRoot* create(RstRoot* source, const RstColorType* colorType);

    /// The transformer for the given source attributes; null after a -50 report.
    static ColorTransformer* create_color_transformer(const ColorOutputAttributes& attributes);

private:
    using RstTransformColor::RstTransformColor;
};
