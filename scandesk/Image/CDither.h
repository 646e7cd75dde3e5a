#pragma once
// Dithers reduce an image data block in place, band after band, to one-bit rows or to palette
// indices. One dither object serves the bands of one image in order (an error-diffusion dither
// carries the error of a band into the next), so a block keeps the dither its first reduction
// made.
//
// Kinds: 1-9 ordered (threshold matrix), 100 Floyd-Steinberg, 101 Jarvis-Judice-Ninke,
// 102 Stucki error diffusion, 200 ordered colour dither, 300 the system's own reduction (no
// work here: the caller converts without a dither).
//
// The grey value of a pixel is the luminance of its colour: type 3 the sample, type 5 its palette
// entry, type 7 its three samples, type 8 its second to fourth samples. Out of memory throws 8.

#include <cstdint>

class CImageData;
struct PaletteRecord;

class CDither {
public:
    virtual ~CDither() = default;
    /// Builds the tables the reductions need; called once before the first band.
    virtual void Prepare() = 0;
    /// Writes the block's rows as one bit a pixel (1 light, most significant bit first) with
    /// `newRowBytes` a row, into the block's buffer from its first byte.
    virtual void ToBilevel(CImageData* block, int32_t newRowBytes) = 0;
    /// Writes the block's rows as one palette index a pixel with `newRowBytes` a row;
    /// `inverseMap` holds the 4096 cells of the palette.
    virtual void ToPalette(CImageData* block, int32_t newRowBytes, const uint8_t* inverseMap,
                           PaletteRecord* palette) = 0;
    /// Whether the reductions leave the block to the caller's own conversion (the system dither).
    virtual bool LeavesConversionToCaller() const { return false; }
};

/// The system's reduction: nothing is done here, the caller converts without a dither.
class CSystemDither : public CDither {
public:
    void Prepare() override {}
    void ToBilevel(CImageData*, int32_t) override {}
    void ToPalette(CImageData*, int32_t, const uint8_t*, PaletteRecord*) override {}
    bool LeavesConversionToCaller() const override { return true; }
};

/// A dither for reductions to one bit: 1-9 ordered, 100-102 error diffusion, 200 colour dither
/// with two levels, 300 system; null for any other kind. The caller owns it. Throws 8.
CDither* CreateBilevelDither(int32_t kind);
/// A dither for reductions to a palette: 1-9 and 200 colour dither with 16 levels, 100-102 error
/// diffusion, 300 system; null for any other kind. The caller owns it. Throws 8.
CDither* CreatePaletteDither(int32_t kind);
