#pragma once

#include "compactpdf/rst/colour/RstTransformColor.h"

class ColorOutputAttributes;

/// Widens each pixel to more channels: the source channels start at a given channel and every added
/// channel is 0 (reversed gray to CMYK puts the gray value into K).
class RstExtendChannel : public RstTransformColor {
public:
    /// The stage over source widening its c channels to channels, the source channels from channel
    /// offset. channels = c at offset 0: the source itself. Null source, channels not above c, offset + c
    /// beyond channels, or c = 0: -2 under "RstExtendChannel::create()". Samples other than unsigned 1,
    /// 8, 16 bits or sample format 2 of 32 or 64 bits: -50 under the same text. A null colour type keeps
    /// the source's.
    static RstRoot* create(RstRoot* source, unsigned int offset, unsigned int channels,
                           const RstColorType* colorType);

    /// The transformer for the given source attributes; null after a -50 report.
    static ColorTransformer* create_color_transformer(const ColorOutputAttributes& attributes,
                                                      unsigned int offset, unsigned int channels);

private:
    using RstTransformColor::RstTransformColor;
};
