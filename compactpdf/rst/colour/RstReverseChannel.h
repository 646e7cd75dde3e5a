#pragma once

#include "compactpdf/rst/colour/RstTransformColor.h"

class ColorOutputAttributes;

/// Reverses the channel order of each pixel (BGR to RGB and back).
class RstReverseChannel : public RstTransformColor {
public:
    /// The reversing node over source. A one-channel source: the source itself. 8-bit three-channel
    /// unsigned sources get the in-place RstReverseChannel3UInt8 (which keeps the source's header; the
    /// colour type is not used). Null source: -2 under "RstReverseChannel::create()"; samples other than
    /// unsigned 8 or 16 bits or sample format 2 of 32 or 64 bits: -50 under the same text.
    static RstRoot* create(RstRoot* source, const RstColorType* colorType);

    /// The transformer for the given source attributes; null after a -50 report.
    static ColorTransformer* create_color_transformer(const ColorOutputAttributes& attributes);

private:
    using RstTransformColor::RstTransformColor;
};
