#pragma once

#include "compactpdf/rst/colour/RstTransformColor.h"

class ColorOutputAttributes;

/// Keeps one channel of each pixel (Y of YCbCr, L of Lab, one plane of a colour raster).
class RstSelectChannel : public RstTransformColor {
public:
    /// The stage over source keeping channel index. Index 0 of a one-channel source: the source itself.
    /// Null source or index not below the source's channels: -2 under "RstSelectChannel::create()";
    /// samples other than unsigned 1, 8, 16 bits: -50 under the same text. A null colour type keeps the
    /// source's.
    static RstRoot* create(RstRoot* source, unsigned int index, const RstColorType* colorType);

    /// The transformer keeping count channels from index for the given source attributes; null after a
    /// -50 report.
    static ColorTransformer* create_color_transformer(const ColorOutputAttributes& attributes,
                                                      unsigned int index, unsigned int count);

private:
    using RstTransformColor::RstTransformColor;
};
