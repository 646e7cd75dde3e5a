// Display of images: the device-independent bitmap of a rectangle, cached for the last rectangle
// asked for, and drawing it with StretchDIBits or DrawDib.

#include <cstring>
#include <memory>
#include <optional>

#include "platform/ui/gdi.h"
#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Common/StFileBuffering.h"
#include "scandesk/Common/StFileOpen.h"
#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/CDIBPalette.h"
#include "scandesk/Image/CDIBitmap.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/Image/PixelType.h"
#include "scandesk/Image/SharedDisplayPalette_internal.h"
#include "scandesk/Image/StandardColorTables.h"

namespace {

// Buffer size in bytes handed to StFileBuffering by GetDIB, Draw and DrawDib while they work on
// the image's file.
constexpr int32_t kDisplayFileBuffer = 16384;

// Takes red, green, blue, but RGBQUAD stores blue first, so the order is turned here once for all
// the colour tables below.
void DisplaySetQuad(RGBQUAD& q, uint8_t r, uint8_t g, uint8_t b) {
    q = RGBQUAD{b, g, r, 0};
}

// Copies up to `limit` colours of the record into the table; answers how many.
int32_t DisplayCopyPaletteColors(const PaletteRecord* palette, RGBQUAD* table, int32_t limit) {
    // The smaller of count and limit bounds the loop, so a record of 300 colours with a limit of
    // 256 fills 256 entries and stays inside the table.
    const int32_t count = Palette_Count(palette) < limit ? Palette_Count(palette) : limit;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = Palette_Entry(palette, i);
        DisplaySetQuad(table[i], e[0], e[1], e[2]);
    }
    return count > 0 ? count : 0;
}

// Toolkit 4-bit rows keep pixel 2k in the low nibble; DIB rows keep it in the high one.
void DisplaySwapNibbles(CImageData& block, int32_t rowBytes) {
    for (int32_t y = 0; y < block.Rows(); ++y) {
        uint8_t* row = block.Row(y);
        // Whole bytes are swapped, so 0x3A becomes 0xA3. With an odd width the last pixel moves to
        // the high nibble, where a DIB expects it.
        for (int32_t i = 0; i < rowBytes; ++i)
            row[i] = static_cast<uint8_t>(row[i] << 4 | row[i] >> 4);
    }
}

} // namespace

// Builds the header and colour table from the pixel type alone and touches no pixels, so the rows
// must already have the bit order, sample order and padding described here. GetDIB does that work
// before calling it and ignores the answer.
int32_t CComImage::FillBitmapInfo(BITMAPINFO* info, int32_t width, int32_t height, const ImageFormat& format,
                                  const int32_t resolution[2]) {
    // Clears 40 + 1024 bytes, more than a plain BITMAPINFO holds, so `info` must point to a block
    // with room for 256 colours. Entries not filled below stay black.
    std::memset(info, 0, sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    BITMAPINFOHEADER& h = info->bmiHeader;
    RGBQUAD* table = info->bmiColors;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    // A positive height declares the rows bottom-up, which is why GetDIB mirrors the block first.
    h.biHeight = height;
    h.biPlanes = 1;
    h.biCompression = BI_RGB;
    h.biSizeImage = 0;
    int32_t colors = 0;
    switch (format.pixelType) {
    case 1: {
        h.biBitCount = 1;
        colors = 2;
        // Colour 0 (a toolkit 1, white) and colour 1 take the grey of the palette's first bytes.
        const uint8_t first = Palette_Count(format.palette) > 0 ? Palette_Entry(format.palette, 0)[0] : 255;
        // The defaults 255 and 0 apply when the palette lacks that entry. They make index 0 white
        // and index 1 black, which fits the bits GetDIB has inverted.
        const uint8_t second = Palette_Count(format.palette) > 1 ? Palette_Entry(format.palette, 1)[0] : 0;
        DisplaySetQuad(table[0], first, first, first);
        DisplaySetQuad(table[1], second, second, second);
        break;
    }
    case 2:
        h.biBitCount = 4;
        colors = 16;
        for (int32_t i = 0; i < 16; ++i)
            DisplaySetQuad(table[i], static_cast<uint8_t>(i * 16), static_cast<uint8_t>(i * 16),
                           static_cast<uint8_t>(i * 16));
        break;
    case 3:
        h.biBitCount = 8;
        colors = 256;
        for (int32_t i = 0; i < 256; ++i)
            DisplaySetQuad(table[i], static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                           static_cast<uint8_t>(i));
        break;
    case 4:
        h.biBitCount = 4;
        colors = format.palette != nullptr ? DisplayCopyPaletteColors(format.palette, table, 16) : 16;
        break;
    case 5:
        h.biBitCount = 8;
        colors = format.palette != nullptr ? DisplayCopyPaletteColors(format.palette, table, 256) : 256;
        break;
    case 7:
        h.biBitCount = 24;
        // Pixels of 24 bits do not index the table; the colours serve palette devices, and
        // CreateFromDIB can later make the display palette from them.
        colors = format.palette != nullptr ? DisplayCopyPaletteColors(format.palette, table, 256) : 0;
        break;
    default:
        break; // 16-bit and four-sample pixels have no bitmap layout here
    }
    h.biClrUsed = static_cast<DWORD>(colors);
    h.biClrImportant = static_cast<DWORD>(colors);
    // Dots per inch in 16.16 become pixels per metre: 72 * 65536 gives 72, and 72 / 0.0254 =
    // 2834.6 is cut to 2834.
    h.biXPelsPerMeter = static_cast<LONG>(resolution[0] / 65536.0 / 0.0254);
    h.biYPelsPerMeter = static_cast<LONG>(resolution[1] / 65536.0 / 0.0254);
    // Rows are rounded up to 32 bits. For 10 pixels of 24 bits, (240 + 31) / 32 * 4 = 32 bytes.
    // The product is formed in 64 bits so that a large width cannot overflow it. A type without a
    // layout has bit count 0 and so answers 1.
    const int64_t stride = (static_cast<int64_t>(width) * h.biBitCount + 31) / 32 * 4;
    return static_cast<int32_t>(stride * (height > 0 ? height : 0) + 1);
}

// The old palette goes first, so an image whose record has no colours ends with none and
// RealizePalette turns to the shared one.
void CComImage::RebuildDisplayPalette() {
    delete m_displayPalette;
    m_displayPalette = nullptr;
    auto* palette = new (std::nothrow) CDIBPalette;
    if (palette == nullptr)
        ComThrow(kComErrOutOfMemory);
    if (palette->CreateFromPaletteRecord(m_format.palette) != 0) {
        m_displayPalette = palette;
    } else {
        delete palette;
    }
}

// The palette stays selected in the device context on return, and the previous one is not handed
// back to the caller.
UINT CComImage::RealizePalette(HDC hdc, int forceBackground) {
    CDIBPalette* palette = m_displayPalette != nullptr ? m_displayPalette : ComImage_SharedDisplayPalette();
    if (palette == nullptr || palette->GetHandle() == nullptr)
        return 0;
    SelectPalette(hdc, palette->GetHandle(), forceBackground);
    // The scope operator is needed: without it the name would find this member instead of the GDI
    // function.
    return ::RealizePalette(hdc);
}

int CComImage::HasStandardPalette() {
    return m_format.palette != nullptr ? Palette_IsDefault(m_format.palette) : 0;
}

// The answer belongs to the image and lasts until a call with another rectangle deletes it, so
// callers use it at once and do not keep it. A failure while reading is thrown, so the answer is
// not null.
CDIBitmap* CComImage::GetDIB(const ImageRect& rect) {
    // 1. The cached bitmap serves the same rectangle again.
    const ImageBounds bounds{m_bounds.right - m_bounds.left,
                             m_bounds.bottom - m_bounds.top,
                             rect.left,
                             rect.top,
                             rect.right,
                             rect.bottom};
    // Comparing bytes is exact here because ImageRect is four 32-bit integers without padding.
    if (m_dib != nullptr && std::memcmp(&m_displayRect, &rect, sizeof rect) == 0)
        return m_dib;

    // 2. A new rectangle: the file gets a buffer and is opened for the time of the reading.
    delete m_dib;
    // Cleared before anything can throw: if the reading fails, m_displayRect already holds the new
    // rectangle, and only the null bitmap keeps the next call from taking it for a cached one.
    m_dib = nullptr;
    delete m_displayPalette;
    m_displayPalette = nullptr;
    m_displayRect = rect;
    std::optional<StFileBuffering> buffering;
    // Declared after the buffering, so it is destroyed before it: the opening ends while the
    // buffer is still in place.
    std::optional<StFileOpen> open;
    if (m_file != nullptr) {
        buffering.emplace(m_file, kDisplayFileBuffer);
        open.emplace(m_file, CComFile::kModeRead);
    }

    // 3. Read the rows and lay them out as a bottom-up DIB.
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    // The block receives the image's width and height together with the rectangle wanted from it;
    // ReadRows fills that region.
    CImageData block(bounds, 0);
    ReadRows(&block);
    ImageFormat format;
    block.GetFormat(&format);
    if (format.pixelType == 6 || format.pixelType == 8) {
        // Types 6 and 8 have no layout in FillBitmapInfo, so they become type 7 with three bytes a
        // pixel. The format is read again because the steps below depend on the new type and row
        // size.
        block.ConvertTo(ImageFormat{7, 3 * width, 3, 1, m_format.palette}, -1);
        block.GetFormat(&format);
    }
    // In toolkit rows a 1 is white, while colour 0 of the bitmap's table is the white one, so the
    // bits are turned over.
    if (format.pixelType == 1)
        block.InvertBits();
    if (format.pixelType == 2 || format.pixelType == 4)
        DisplaySwapNibbles(block, format.bytesPerRow);
    // DIB rows must fill whole 32-bit words. Five pixels of 24 bits take 15 bytes, and (15 + 3) &
    // ~3 makes them 16. Without this each row would be drawn shifted against the one before.
    if (format.bytesPerRow % 4 != 0) {
        ImageFormat padded = format;
        padded.bytesPerRow = (format.bytesPerRow + 3) & ~3;
        block.ConvertTo(padded, 101);
        block.GetFormat(&format);
    }
    // A 24-bit DIB stores blue, green, red, the reverse of the RGB samples in the block.
    if (format.pixelType == 7)
        block.SwapSampleOrder();
    block.Mirror(0, 1);
    // The conversions may have left another palette in the format; the image's own one supplies
    // the colour table.
    format.palette = m_format.palette;

    // 4. The bitmap takes the rows; its palette is kept when it was made.
    DibInfoBlock info;
    FillBitmapInfo(info.AsInfo(), width, height, format, m_resolution);
    auto bitmap = std::make_unique<CDIBitmap>();
    bitmap->Attach(&info, block.GetBuffer(), 1);
    // The bitmap frees the pixels from here on, so the block must give them up or they would be
    // freed twice. This comes after Attach because Attach can throw, and until it succeeds the
    // block still has to free them.
    block.SetOwned(0);
    auto palette = std::make_unique<CDIBPalette>();
    // A bitmap without colours makes no palette. m_displayPalette then stays null and
    // RealizePalette uses the shared one.
    if (palette->CreateFromDIB(*bitmap) != 0)
        m_displayPalette = palette.release();
    m_dib = bitmap.release();
    return m_dib;
}

// A repeated call with the same source rectangle draws from the cached bitmap without reading rows
// again; another size of `dest` alone does not cause a new reading.
int CComImage::Draw(HDC hdc, const RECT* dest, const RECT* src) {
    std::optional<StFileBuffering> buffering;
    if (m_file != nullptr)
        buffering.emplace(m_file, kDisplayFileBuffer);
    const ImageRect rect =
        src != nullptr ? ImageRect{src->left, src->top, src->right, src->bottom} : m_bounds;
    // The bitmap is made of exactly the source rectangle: it is drawn whole.
    return GetDIB(rect)->StretchDraw(hdc, dest, nullptr);
}

// Works like Draw but leaves scaling and palette handling to DrawDib, through the same cached
// bitmap.
int CComImage::DrawDib(HDC hdc, const RECT* dest, const RECT* src, UINT flags) {
    std::optional<StFileBuffering> buffering;
    if (m_file != nullptr)
        buffering.emplace(m_file, kDisplayFileBuffer);
    const ImageRect rect =
        src != nullptr ? ImageRect{src->left, src->top, src->right, src->bottom} : m_bounds;
    return GetDIB(rect)->DrawDibRect(hdc, dest, nullptr, flags);
}
