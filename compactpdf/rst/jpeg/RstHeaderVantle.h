#pragma once

#include <cstdint>

class RstColorType;

/// Conversions between raster headers and the stage image information of callback-struct stages.
class RstHeaderVantle {
public:
    /// The stage pixel code of a colour type: RGB 0x08, grey 0x48, reversed grey 0x49, YCbCr 0x28, CIELAB
    /// 0x25, ITU-T T.42 Lab 0x27, CMYK 0x60, L* 0x47, any other (or null) 0xFFFF.
    static int32_t pixel_type_of(const RstColorType* colorType);
    /// The colour type of a stage pixel code; null for codes without one.
    static const RstColorType* color_type_of(int32_t pixelCode);
};
