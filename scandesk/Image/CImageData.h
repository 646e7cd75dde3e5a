#pragma once
// Image data block: a rectangle of an image held as rows of one pixel type, with the format
// that lays the rows out and names the palette. Blocks convert between pixel types in place
// and offer whole-block operations (mirroring, rotation, inversion, channel copies, filling,
// re-laying rows).
//
// The pixel buffer is a ComMem block of at least rows x bytes per row + 1 bytes. Operations
// that touch pixels check that the buffer holds the rows of the format (101 otherwise, after
// the block's assertion report) and that the format's rows hold the block's width (-3500
// otherwise). Failures: 8 out of memory, -3500 for a pixel type an operation has no rule for.

#include <cstdint>

#include "scandesk/Image/ImageFormat.h"

class CDither;
class CmykToneConverter;

class CImageData {
public:
    /// Format all zero, no buffer, owned flag 1.
    CImageData(const ImageBounds& bounds, uint32_t minimumSize);
    ~CImageData();
    CImageData(const CImageData&) = delete;
    CImageData& operator=(const CImageData&) = delete;

    /// Adopts a ComMem buffer (the block frees it) unless it is already the block's buffer;
    /// copies the format.
    void SetBuffer(const ImageFormat& format, void* buffer);
    /// Gives the block a zeroed buffer big enough for the format unless its buffer already is;
    /// copies the format. Throws 8.
    void Allocate(const ImageFormat& format);
    /// Allocate for the current format.
    void EnsureBuffer();
    /// A new zeroed buffer big enough for the block's rows in that format (the caller owns it).
    void* AllocateRows(const ImageFormat& format) const;
    /// Drops an owned buffer too small for the new row count (a foreign one is kept); copies the bounds.
    void SetBounds(const ImageBounds& bounds);
    void GetBounds(ImageBounds* out) const { *out = m_bounds; }
    void GetFormat(ImageFormat* out) const { *out = m_format; }
    void* GetBuffer() const { return m_buffer; }
    /// Whether the block frees its buffer; SetOwned(0) leaves a caller's buffer with the caller.
    int IsOwned() const { return m_owned; }
    void SetOwned(int owned) { m_owned = owned; }
    int32_t Width() const { return m_bounds.right - m_bounds.left; }
    int32_t Rows() const { return m_bounds.bottom > m_bounds.top ? m_bounds.bottom - m_bounds.top : 0; }
    uint8_t* Row(int32_t index) const;

    /// Converts the pixels in place to the target format; ditherKind -1 asks for no dither.
    /// Reductions to bilevel (type 1) and to an 8-bit palette (type 5) from types 3 and up go
    /// through the block's dither of that kind (see CDither); a kind without a dither, and the
    /// system dither (300), reduce by threshold and nearest colour (the inverse colour map).
    /// 16-bit and CMYK sources are made RGB before they are dithered. A palette target without
    /// a palette, or a target stride too small for the width, throws -3500.
    void ConvertTo(const ImageFormat& target, int32_t ditherKind);
    /// Converts a CMYK (type 9) block to the target format.
    void ConvertFromCmyk(const ImageFormat& target);
    /// Converts an 8-bit grey block taking the grey value directly (no palette).
    void ConvertGrey8(const ImageFormat& target);
    /// Converts a 4-bit grey block taking value g as g x 16.
    void ConvertGrey4(const ImageFormat& target);

    /// Vertical first, then horizontal, in place. Type 9 throws -3500.
    void Mirror(int horizontal, int vertical);
    /// A quarter turn into a new buffer: clockwise when direction is nonzero. Type 9 throws -3500.
    void Rotate90(int direction);
    void Rotate180();
    void InvertBits();
    /// Types 7 and 8: reverses the samples of every pixel.
    void SwapSampleOrder();
    /// Types 7 and 8: every pixel that is not black gets each colour sample s as 128 + s / 2.
    void Lighten();
    /// Types 7 and 8, inside the rectangle (image coordinates): red r -> table[3r],
    /// green g -> table[3g + 1], blue b -> table[3b + 2].
    void MapColors(const int32_t rect[4], const uint8_t* table);
    void Fill(uint8_t value);
    /// Rows of a new width and stride, filled with `fill`, with the old pixels centred. Throws 8.
    void ResizeWidth(int32_t newWidth, int32_t newBytesPerRow, uint8_t fill);
    void Offset(int16_t dx, int16_t dy);
    /// Copies a type 3 block of the same size into (out of) sample `channel` of every pixel.
    void CopyChannelIn(const CImageData& grey, int32_t channel);
    void CopyChannelOut(CImageData& grey, int32_t channel) const;
    /// Rows (side 1 top, 3 bottom) or columns (2 left, 4 right) at one edge before the first
    /// one holding a non-white pixel; other sides give 0.
    int32_t EdgeRun(int32_t side) const;

private:
    bool BufferFits(const ImageFormat& format) const;
    uint32_t NewBufferSize(const ImageFormat& format) const;
    void ReplaceBuffer(void* buffer);
    /// Checks the buffer against the format's rows and the rows against the width.
    void CheckLayout() const;
    void RelayRows(int32_t bytesPerRow);
    /// Row conversion of step 7; false when the pair has nothing to convert.
    bool ConvertRows(const ImageFormat& target);
    const uint8_t* InverseMapFor(const PaletteRecord* palette, int32_t maxEntries);
    /// The block's dither for a reduction to a palette or to one bit, made and prepared on first
    /// need and remade when another kind or reduction is asked for; null when the kind has none.
    CDither* DitherFor(int32_t kind, bool toPalette);
    /// Steps of ConvertTo that reduce through a dither; false when the conversion goes on
    /// by rows.
    bool ConvertByDither(const ImageFormat& target, int32_t ditherKind);
    /// ConvertGrey8 and ConvertGrey4 of the block's grey type (3 or 2) once it is checked.
    void ConvertGreyDirect(const ImageFormat& target);

    ImageFormat m_format;
    ImageBounds m_bounds;
    void* m_buffer;
    int m_owned;
    uint8_t* m_inverseMap;
    PaletteRecord* m_inverseMapPalette; // copy of the palette the map was built for
    int32_t m_inverseMapEntries;
    CmykToneConverter* m_toneTable;
    uint32_t m_minimumSize;
    CDither* m_dither = nullptr;
    int32_t m_ditherKind = 0;
    bool m_ditherToPalette = false;
};
