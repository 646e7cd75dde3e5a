#pragma once
// The image class for Windows bitmap files (image type 6). The whole bitmap lives in the image's
// CDIBitmap: reading loads the file into it (CDIBitmap::LoadBMP) and ReadRows copies or run-length
// decodes rows out of it; writing makes it over a pixel block of the whole image, WriteRows copies
// rows into it and EndRows stores it behind the headers that WriteHeader wrote. The image draws
// that bitmap directly, whatever rectangle is asked for.
//
// Read: bit counts 1, 4, 8 (uncompressed, RLE4 and RLE8), 16 (5-5-5), 24 and 32, under a core
// (12-byte) header or an information header of 40 to 124 bytes, bottom-up or top-down; bit fields
// only in their standard 5-5-5 and 8-8-8 layouts. Pixel types: 1 bit -> 1, 4 -> 4, 8 -> 5, 16 -> 6,
// 24 -> 7, 32 -> 8; a colour table that is the 256-entry grey ramp makes 4 into 2 and 5 into 3.
// Written: pixel types 1 to 5 and 7 (8 is written as 7), uncompressed, bottom-up.
//
// Outside data is checked by the loader before anything is allocated.
//
// Failures are thrown as unsigned codes: -3540 for a file this class does not read and for a pixel
// type it does not write, 8 when memory runs out; file failures pass through.

#include <cstdint>
#include <vector>

#include "platform/base/WinGdiTypes.h"
#include "platform/ui/UiConstants.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/CComImage.h"

constexpr unsigned long kComErrBmp = ComError_Code(-3540);

class CBMPImage : public CComImage {
public:
    CBMPImage(int32_t resolutionX, int32_t resolutionY);
    ~CBMPImage() override;

    int GetType() override { return kTypeBmp; }
    /// The base value rounded up to a multiple of 4 (a bitmap row's stride).
    int32_t GetRowBytes(int32_t width, int32_t pixelType) override;
    void ReadHeader(CComFile* file) override;
    void WriteHeader(CComFile* file, const ImageRect& rect, int32_t pixelType, const int32_t resolution[2],
                     PaletteRecord* palette) override;
    /// Draws the source rectangle of the bitmap (the image's bounds when null) with StretchDIBits.
    int Draw(HDC hdc, const RECT* dest, const RECT* src) override;
    /// The whole file's bitmap, whatever the rectangle; -3540 when no bitmap is read or written.
    CDIBitmap* GetDIB(const ImageRect& rect) override;
    /// Draws the source rectangle of the bitmap (the image's bounds when null) with DrawDib.
    int DrawDib(HDC hdc, const RECT* dest, const RECT* src, UINT flags) override;
    void ReadRows(CImageData* block) override;
    void WriteRows(CImageData* block) override;
    int EndRows() override;

    /// Bounds, pixel type (8 taken as 7), stride, bytes per pixel and resolution; -3540 for a
    /// pixel type other than 1 to 5, 7 and 8.
    void SetFormat(const ImageRect& rect, const int32_t resolution[2], int32_t pixelType);

private:
    /// Deletes the bitmap and the display palette.
    void ForgetBitmap();
    /// Takes the layout of the rows from the bitmap's header.
    void AdoptBitmapLayout();
    void IndexRleRows();
    /// Whether 1-bit rows are stored with their sense reversed (colour 0 white, or no palette).
    bool InvertsBilevel() const;
    /// Bitmap row address of image row `y`.
    uint8_t* BitmapRow(int32_t y);
    uint8_t* Pixels() const;

    bool m_topDown = false;
    int32_t m_stride = 0;            // bytes of an uncompressed bitmap row
    int32_t m_bitsPerPixel = 0;      // of the stored pixels
    uint32_t m_pixelBytes = 0;       // of the bitmap's pixel block
    std::vector<uint32_t> m_rleRows; // offset of each bitmap row in run-length data (bottom row first)
    int16_t m_reading = 1;
};
