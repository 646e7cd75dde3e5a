#pragma once
// A device-independent bitmap: a 1064-byte information block (a 40-byte BITMAPINFOHEADER and
// room for 256 RGBQUAD colours) and the pixel rows, bottom-up, each padded to a multiple of 4
// bytes. It draws itself with StretchDIBits or with a DrawDib handle opened on first use.
//
// Failures: -3540 for a BMP file it cannot load, 8 out of memory; GDI drawing failures throw -1
// as a signed int; DrawDib failures throw the system's last error as `unsigned long`.

#include <cstdint>

#include "platform/base/WinGdiTypes.h"
#include "platform/ui/UiConstants.h"
#include "platform/ui/vfw.h"

class CComFile;

/// The bitmap information block: a 40-byte header and room for 256 colours.
struct DibInfoBlock {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
    BITMAPINFO* AsInfo() { return reinterpret_cast<BITMAPINFO*>(this); }
};

class CDIBitmap {
public:
    static constexpr uint32_t kInfoBytes = 40 + 256 * 4;
    static_assert(sizeof(DibInfoBlock) == kInfoBytes, "the information block is 1064 bytes");

    CDIBitmap();
    virtual ~CDIBitmap();
    CDIBitmap(const CDIBitmap&) = delete;
    CDIBitmap& operator=(const CDIBitmap&) = delete;

    /// Reads a BMP file from its current position: the file header ("BM"), a 12-byte core header
    /// or an information header of 40 to 124 bytes (kept as a 40-byte header), bit counts 1, 4,
    /// 8 (uncompressed, RLE4, RLE8), 16, 24 and 32 (bit fields only in the 5-5-5 and 8-8-8
    /// layouts, kept as uncompressed), at most 256 colours and the pixel bytes up to the file size
    /// the header gives (the header's image size then holds their count). The pixel rows of a
    /// memory file are used where they lie (not owned). Counts and offsets are bounded by the
    /// file: a colour table beyond 256 entries, pixel bytes outside the file, uncompressed rows
    /// shorter than the picture and run-length data too short for it throw -3540; the bitmap
    /// then keeps what it had.
    virtual void LoadBMP(CComFile* file);
    /// Draws the source rectangle (top-left origin; the whole bitmap when null) into the
    /// destination in vertical strips, halving the strips while the device draws fewer rows than
    /// asked; -1 when strips of 1/512 still fail or GDI reports an error. Answers 1 when drawn,
    /// 0 for an empty bitmap or rectangle.
    virtual int StretchDraw(HDC hdc, const RECT* dest, const RECT* src);
    /// The whole bitmap at (x, y) at its own size; -1 when fewer rows are drawn.
    virtual int DrawAt(HDC hdc, int x, int y);
    /// Copies `rows` rows of `bytes` bytes from (sx, sy) of this 8-bit bitmap to (dx, dy) of
    /// another (rows from the top), within both bitmaps.
    virtual void CopyRows(CDIBitmap* dest, int32_t dx, int32_t dy, int32_t bytes, int32_t rows, int32_t sx,
                          int32_t sy);
    /// DrawDibDraw of the source rectangle (top-left origin; the whole bitmap when null); flags
    /// 512 ask for halftoning. The draw's non-zero result, or 0 when it failed without an error.
    virtual int DrawDibRect(HDC hdc, const RECT* dest, const RECT* src, UINT flags);
    /// DrawDibRect of the whole bitmap at (x, y) at its own size.
    virtual int DrawDibAt(HDC hdc, int x, int y, UINT flags);

    /// Copies 1064 bytes of information block and adopts the pixels (freed with the bitmap when
    /// `ownsPixels` is 1). Throws 8.
    void Attach(const void* info, void* pixels, int ownsPixels);
    const BITMAPINFO* GetInfo() const { return reinterpret_cast<const BITMAPINFO*>(m_info); }
    void* GetPixels() const { return m_pixels; }
    const RGBQUAD* GetColorTable() const;
    int32_t GetColorCount() const;
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    int IsCoreHeader() const;
    /// The header width rounded up to a multiple of 4: the stride of an 8-bit bitmap.
    int32_t GetRowStride8() const;
    /// Address of pixel (x, y) of an 8-bit bitmap, y from the top.
    uint8_t* PixelAddress8(int32_t x, int32_t y) const;
    /// Closes an open DrawDib handle and opens a new one; whether it was made.
    int OpenDrawDib();
    void CloseDrawDib();

private:
    const BITMAPINFOHEADER* Header() const { return reinterpret_cast<const BITMAPINFOHEADER*>(m_info); }
    bool IsEmpty() const { return m_info == nullptr || m_pixels == nullptr; }

    int m_ownsPixels = 1;
    uint8_t* m_info = nullptr;
    void* m_pixels = nullptr;
    HDRAWDIB m_drawDib = nullptr;
};
