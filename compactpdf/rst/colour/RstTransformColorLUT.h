#pragma once

#include "compactpdf/rst/colour/RstTransformColor.h"

class ColorOutputAttributes;

/// Applies a caller's per-channel lookup table to every sample of an unsigned 8- or 16-bit raster (tone
/// curves, histogram stretches, signed-to-offset Lab).
class RstTransformColorLUT : public RstTransformColor {
public:
    /// The lookup-table stage over source. table holds samples-per-pixel x 2^bits samples of the source's
    /// width, channel-major; it is copied and may be freed when create returns. Null source, null table or
    /// 0 bits: -2; samples not unsigned: -3; another depth than 8 or 16: -50; all under
    /// "RstTransformColorLUT::create()". A null colour type keeps the source's.
    static RstRoot* create(RstRead* source, const void* table, const RstColorType* colorType);

    /// The CtLUT for input of attributes' bits and channels with output of outputBits (8 or 16) and
    /// outputKind 0; table is read as 2^input bits samples of the output width per channel. Anything
    /// else reports -50 under "RstTransformColorLUT::create()" and answers null.
    static ColorTransformer* create_color_transformer(const ColorOutputAttributes& attributes,
                                                      const void* table, int outputKind,
                                                      unsigned int outputBits);

private:
    using RstTransformColor::RstTransformColor;
};
