/*
 * Holds a device-independent bitmap as two blocks, an information block (40-byte header plus
 * colour table) and the pixel rows, and draws it through GDI or DrawDib. The blocks come either
 * from Attach, which copies the information and takes over a pixel pointer, or from LoadBMP, which
 * checks a BMP file before replacing anything. An ownership flag of 1 means the pixels are freed
 * with the bitmap; otherwise they belong to someone else and must outlive it. Drawing needs one of
 * the two to have succeeded, and an empty bitmap draws nothing and answers 0. The DrawDib handle
 * is opened on first use and kept for later draws until it is closed.
 */
#include "scandesk/Image/CDIBitmap.h"

#include <cstring>

#include "platform/base/LastError.h"
#include "platform/ui/gdi.h"
#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/DibColorCount.h"

namespace {

// The one code LoadBMP throws for malformed or truncated data; running out of memory has its own.
constexpr unsigned long kErrBmpLoad = ComError_Code(-3540);
// Largest side a loaded bitmap may declare.
constexpr int64_t kDibMaxSide = 65535;
constexpr uint32_t kDibFileHeaderBytes = 14;
constexpr uint32_t kDibMaxHeaderBytes = 124; // BITMAPV5HEADER
// The widest strips StretchDraw tries are 1/512 of the rectangle.
constexpr int kDibLastFactor = 512;

// Reads byte by byte, low byte first, so the header fields need no alignment and the result does
// not depend on the processor's byte order.
uint16_t DibLoad16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t DibLoad32(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift; a top byte of 0x80 or more would
    // otherwise be shifted into the sign bit of an int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Frees a ComMem block at the end of a scope unless released.
class DibBlockHolder {
public:
    // Takes over a block that may be null. LoadBMP needs this because the reads and checks after
    // an allocation can throw.
    explicit DibBlockHolder(void* block) : m_block(block) {}
    ~DibBlockHolder() { ComMem_Free(m_block); }
    DibBlockHolder(const DibBlockHolder&) = delete;
    DibBlockHolder& operator=(const DibBlockHolder&) = delete;
    void* Get() const { return m_block; }
    // Hands the block to the caller; the destructor then has only null to free.
    void* Release() {
        void* b = m_block;
        m_block = nullptr;
        return b;
    }

private:
    void* m_block;
};

// These are the sizes of the core header, the information header and its longer variants. The
// check comes before the rest of the header is read and keeps that read within the 124-byte
// buffer.
bool DibKnownHeaderSize(uint32_t size) {
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

// Bit fields read: 5-5-5 for 16 bits, 8-8-8 for 32 bits (the layouts of uncompressed pixels).
bool DibStandardMasks(int bits, const uint32_t masks[3]) {
    // Other layouts, such as 5-6-5, are refused because the bitmap drops the masks and its pixels
    // are later drawn as plain uncompressed ones.
    if (bits == 16)
        return masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F;
    if (bits == 32)
        return masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
    return false;
}

void* DibAlloc(uint32_t length) {
    void* block = ComMem_Alloc(length, 1);
    if (block == nullptr)
        ComThrow(kComErrOutOfMemory);
    return block;
}

void DibReadExactly(CComFile* file, void* buffer, uint32_t count) {
    // A short read counts as a damaged file, so callers can use the whole buffer without checking
    // a count.
    if (file->Read(buffer, count) != count)
        ComThrow(kErrBmpLoad);
}

} // namespace

CDIBitmap::CDIBitmap() = default;

CDIBitmap::~CDIBitmap() {
    ComMem_Free(m_info);
    // Pixels lying inside a memory file, or lent by the caller of Attach, are left alone.
    if (m_ownsPixels == 1)
        ComMem_Free(m_pixels);
    CloseDrawDib();
}

const RGBQUAD* CDIBitmap::GetColorTable() const {
    // The colours start at byte 40 because LoadBMP converts each header it accepts to the 40-byte
    // form. The pointer dies with the information block at the next Attach or LoadBMP.
    return m_info != nullptr ? reinterpret_cast<const RGBQUAD*>(m_info + 40) : nullptr;
}

int32_t CDIBitmap::GetColorCount() const {
    return m_info != nullptr ? DibColorCount(Header()) : 0;
}

int32_t CDIBitmap::GetWidth() const {
    return m_info != nullptr ? Header()->biWidth : 0;
}

// Negative for a top-down bitmap. The drawing methods take the absolute value, while PixelAddress8
// and CopyRows work with the value as it is.
int32_t CDIBitmap::GetHeight() const {
    return m_info != nullptr ? Header()->biHeight : 0;
}

int CDIBitmap::IsCoreHeader() const {
    return m_info != nullptr && Header()->biSize == sizeof(BITMAPCOREHEADER) ? 1 : 0;
}

// Bytes per row at one byte a pixel, rounded up to four: a width of 10 gives 12. It does not look
// at the bit count, so it fits 8-bit bitmaps only.
int32_t CDIBitmap::GetRowStride8() const {
    return (GetWidth() + 3) & ~3;
}

uint8_t* CDIBitmap::PixelAddress8(int32_t x, int32_t y) const {
    // `y` counts from the top while the rows are stored bottom-up: with a height of 100, y = 0 is
    // stored row 99. Nothing is range-checked here; CopyRows does that before calling.
    return static_cast<uint8_t*>(m_pixels) + static_cast<intptr_t>(GetHeight() - y - 1) * GetRowStride8() + x;
}

// `info` must have kInfoBytes readable bytes, whatever its number of colours.
void CDIBitmap::Attach(const void* info, void* pixels, int ownsPixels) {
    // Allocated before anything is freed: if this throws, the bitmap is unchanged and the caller
    // still owns `pixels`. It also lets `info` be the bitmap's own block.
    void* copy = DibAlloc(kInfoBytes);
    std::memcpy(copy, info, kInfoBytes);
    ComMem_Free(m_info);
    m_info = static_cast<uint8_t*>(copy);
    // Attaching the same pixels again, perhaps to change the information or the ownership, must
    // not free them.
    if (m_ownsPixels == 1 && m_pixels != pixels)
        ComMem_Free(m_pixels);
    m_pixels = pixels;
    m_ownsPixels = ownsPixels;
}

// Reads from the file's current position and collects everything in locals. The members change
// only in the last step, so a throw at any earlier point leaves the previous bitmap whole.
void CDIBitmap::LoadBMP(CComFile* file) {
    // 1. The file header. An empty memory file has no length to ask for.
    const int32_t start = file->GetPosition();
    const int64_t fileLength =
        file->FileType() == 4 && file->DataPtr() == nullptr ? 0 : static_cast<int64_t>(file->Length());
    uint8_t fileHeader[kDibFileHeaderBytes];
    DibReadExactly(file, fileHeader, sizeof fileHeader);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        ComThrow(kErrBmpLoad);
    const uint32_t fileSize = DibLoad32(fileHeader + 2);
    // Counted from the start of the BMP data, not of the file; `start` is added later so that a
    // BMP embedded in a larger file can be read.
    const uint32_t pixelOffset = DibLoad32(fileHeader + 10);

    // 2. The bitmap header: a 12-byte core header or an information header of 40 to 124 bytes,
    // kept as a 40-byte header.
    uint8_t raw[kDibMaxHeaderBytes] = {};
    // The size comes first and alone, because it decides how many header bytes follow.
    DibReadExactly(file, raw, 4);
    const uint32_t headerSize = DibLoad32(raw);
    if (!DibKnownHeaderSize(headerSize))
        ComThrow(kErrBmpLoad);
    DibReadExactly(file, raw + 4, headerSize - 4);
    const bool core = headerSize == sizeof(BITMAPCOREHEADER);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    if (core) {
        // Core headers have unsigned 16-bit sides and no compression or colour count; those fields
        // stay 0, which means uncompressed with the full table.
        header.biWidth = DibLoad16(raw + 4);
        header.biHeight = DibLoad16(raw + 6);
        header.biPlanes = DibLoad16(raw + 8);
        header.biBitCount = DibLoad16(raw + 10);
    } else {
        header.biWidth = static_cast<LONG>(DibLoad32(raw + 4));
        header.biHeight = static_cast<LONG>(DibLoad32(raw + 8));
        header.biPlanes = DibLoad16(raw + 12);
        header.biBitCount = DibLoad16(raw + 14);
        header.biCompression = DibLoad32(raw + 16);
        header.biSizeImage = DibLoad32(raw + 20);
        header.biXPelsPerMeter = static_cast<LONG>(DibLoad32(raw + 24));
        header.biYPelsPerMeter = static_cast<LONG>(DibLoad32(raw + 28));
        header.biClrUsed = DibLoad32(raw + 32);
        header.biClrImportant = DibLoad32(raw + 36);
    }

    // 3. Bit count and compression. Bit fields are read in the layouts uncompressed pixels have
    // anyway (5-5-5, 8-8-8), so the bitmap keeps them as uncompressed.
    const int bits = header.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        ComThrow(kErrBmpLoad);
    switch (header.biCompression) {
    case BI_RGB:
        break;
    case BI_RLE8:
        if (bits != 8)
            ComThrow(kErrBmpLoad);
        break;
    case BI_RLE4:
        if (bits != 4)
            ComThrow(kErrBmpLoad);
        break;
    case BI_BITFIELDS: {
        uint8_t maskBytes[12];
        // Headers of 52 bytes or more contain the masks at offset 40. After a 40-byte header they
        // follow as 12 separate bytes, and reading them also moves the file on to the colour
        // table.
        if (headerSize >= 52)
            std::memcpy(maskBytes, raw + 40, sizeof maskBytes);
        else
            DibReadExactly(file, maskBytes, sizeof maskBytes);
        const uint32_t masks[3] = {DibLoad32(maskBytes), DibLoad32(maskBytes + 4), DibLoad32(maskBytes + 8)};
        if (!DibStandardMasks(bits, masks))
            ComThrow(kErrBmpLoad);
        header.biCompression = BI_RGB;
        break;
    }
    default:
        ComThrow(kErrBmpLoad);
    }
    const bool runLength = header.biCompression == BI_RLE8 || header.biCompression == BI_RLE4;
    const int64_t width = header.biWidth;
    // Negated in 64 bits because the smallest 32-bit value has no positive counterpart. A negative
    // height marks a top-down picture, which run-length data may not have.
    const int64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
    if (width < 1 || width > kDibMaxSide || height < 1 || height > kDibMaxSide ||
        (runLength && header.biHeight < 0))
        ComThrow(kErrBmpLoad);

    // 4. Colours: the used-colour count, or all the bit count addresses; the information block
    // holds at most 256.
    if (header.biClrUsed > 256)
        ComThrow(kErrBmpLoad);
    const int32_t colors = DibColorCount(&header);
    // The resolved count is stored, so a file that gave 0 for "all colours" states its real number
    // from here on.
    header.biClrUsed = static_cast<DWORD>(colors);

    // 5. Pixel bytes: from the pixel offset to the file size the header gives, all inside the
    // file; uncompressed rows must all be there, and run-length data must be able to expand to
    // the picture (two bytes give at most 255 pixels outside the escapes).
    const int64_t dataStart = static_cast<int64_t>(start) + pixelOffset;
    // Both conditions protect the subtractions below: the first keeps the pixel byte count above
    // 0, the second keeps the rest of the file from being negative.
    if (fileSize <= pixelOffset || dataStart > fileLength)
        ComThrow(kErrBmpLoad);
    const int64_t pixelBytes = static_cast<int64_t>(fileSize) - pixelOffset;
    if (pixelBytes > fileLength - dataStart)
        ComThrow(kErrBmpLoad);
    if (runLength) {
        // 255 pixels from two bytes is rounded up to 128 a byte, with two bytes of slack. A 1000 x
        // 1000 picture needs at least 7811 bytes: 128 * 7813 = 1,000,064. This stops a tiny file
        // from claiming a huge picture.
        if (width * height > 128 * (pixelBytes + 2))
            ComThrow(kErrBmpLoad);
    } else {
        // Rows are padded to 32 bits: 10 pixels of 4 bits are 40 bits, (40 + 31) / 32 * 4 = 8
        // bytes.
        const int64_t stride = (width * bits + 31) / 32 * 4;
        if (pixelBytes < stride * height)
            ComThrow(kErrBmpLoad);
    }
    // Run-length bitmaps need their true byte count here, since it cannot be worked out from width
    // and height.
    header.biSizeImage = static_cast<DWORD>(pixelBytes);

    // 6. The information block and its colours.
    DibBlockHolder infoHeld(DibAlloc(kInfoBytes));
    auto* infoBytes = static_cast<uint8_t*>(infoHeld.Get());
    std::memcpy(infoBytes, &header, sizeof header);
    auto* quads = reinterpret_cast<RGBQUAD*>(infoBytes + 40);
    for (int32_t i = 0; i < colors; ++i) {
        uint8_t entry[4] = {0, 0, 0, 0};
        // Core files store three bytes a colour, the others four. Both begin blue, green, red as
        // RGBQUAD does, and the fourth byte is dropped.
        DibReadExactly(file, entry, core ? 3 : 4);
        quads[i] = RGBQUAD{entry[0], entry[1], entry[2], 0};
    }

    // 7. The pixels: in place in a memory file, else read into a block of their own.
    void* pixels;
    int owns;
    if (file->FileType() == 4) {
        // No copy is made, so the memory file's data must stay where it is for as long as the
        // bitmap uses it.
        pixels = static_cast<uint8_t*>(file->DataPtr()) + dataStart;
        owns = 0;
    } else {
        pixels = DibAlloc(static_cast<uint32_t>(pixelBytes));
        owns = 1;
        DibBlockHolder pixelsHeld(pixels);
        // The pixels need not follow the colour table directly, so the file is moved to the offset
        // the header gave.
        file->SetPosition(static_cast<int32_t>(dataStart), 1);
        DibReadExactly(file, pixels, static_cast<uint32_t>(pixelBytes));
        // Nothing between here and the end of the method throws, so the pointer cannot be lost
        // before m_pixels takes it.
        pixelsHeld.Release();
    }

    // 8. Replace the old blocks.
    ComMem_Free(m_info);
    if (m_ownsPixels == 1)
        ComMem_Free(m_pixels);
    m_info = static_cast<uint8_t*>(infoHeld.Release());
    m_pixels = pixels;
    m_ownsPixels = owns;
}

// Tries the whole picture in one call, and when GDI draws too few rows starts again from the left
// edge with strips of half the width, down to 1/512. Each pass repaints the full destination. Null
// `src` means the whole bitmap; an empty rectangle answers 0, and running out of passes throws -1.
int CDIBitmap::StretchDraw(HDC hdc, const RECT* dest, const RECT* src) {
    if (IsEmpty())
        return 0;
    const int32_t bitmapHeight = GetHeight() < 0 ? -GetHeight() : GetHeight();
    const int srcWidth = src != nullptr ? src->right - src->left : GetWidth();
    const int srcHeight = src != nullptr ? src->bottom - src->top : bitmapHeight;
    const int srcLeft = src != nullptr ? src->left : 0;
    const int srcTop = src != nullptr ? src->top : 0;
    const int destWidth = dest->right - dest->left;
    const int destHeight = dest->bottom - dest->top;
    if (srcWidth <= 0 || srcHeight <= 0 || destWidth <= 0 || destHeight <= 0)
        return 0;
    // GDI counts the source rows of a bottom-up bitmap from its lower edge.
    const int gdiTop = GetHeight() > 0 ? bitmapHeight - (srcTop + srcHeight) : srcTop;
    SetStretchBltMode(hdc, HALFTONE);
    // HALFTONE stretching uses a brush pattern, and GDI wants its origin set again after the mode
    // is chosen.
    SetBrushOrgEx(hdc, 0, 0, nullptr);
    for (int factor = 1; factor <= kDibLastFactor; factor *= 2) {
        // Strips of at least one pixel, so that a narrow picture cannot stall the loop.
        const int srcStrip = srcWidth / factor > 0 ? srcWidth / factor : 1;
        // At factor 2, a 640-pixel source drawn into 320 pixels goes as two strips, each 320
        // source pixels onto 160.
        const int destStrip = destWidth / factor > 0 ? destWidth / factor : 1;
        int dx = dest->left, sx = srcLeft;
        bool complete = true;
        while (dx < dest->right) {
            int dw = destStrip, sw = srcStrip;
            if (dx + dw >= dest->right || sx + sw >= srcLeft + srcWidth) {
                // The last strip ends at both right edges.
                dw = dest->right - dx;
                // Taking what is left on both sides absorbs the remainders of the divisions, so no
                // column is left undrawn at the right.
                sw = srcLeft + srcWidth - sx;
            }
            const int drawn = StretchDIBits(hdc, dx, dest->top, dw, destHeight, sx, gdiTop, sw, srcHeight,
                                            m_pixels, GetInfo(), DIB_RGB_COLORS, SRCCOPY);
            if (drawn == GDI_ERROR)
                throw static_cast<int>(-1);
            // Fewer rows than asked is treated as a strip too large for the driver, worth a retry;
            // GDI_ERROR above ends the drawing at once.
            if (drawn < srcHeight) {
                complete = false;
                break;
            }
            dx += dw;
            sx += sw;
        }
        if (complete)
            return 1;
    }
    throw static_cast<int>(-1);
}

// Draws at the bitmap's own size in a single call. Unlike StretchDraw it does not retry in strips:
// a short row count throws -1.
int CDIBitmap::DrawAt(HDC hdc, int x, int y) {
    if (IsEmpty())
        return 0;
    const int32_t height = GetHeight() < 0 ? -GetHeight() : GetHeight();
    SetStretchBltMode(hdc, HALFTONE);
    SetBrushOrgEx(hdc, 0, 0, nullptr);
    const int drawn = StretchDIBits(hdc, x, y, GetWidth(), height, 0, 0, GetWidth(), height, m_pixels,
                                    GetInfo(), DIB_RGB_COLORS, SRCCOPY);
    if (drawn < height)
        throw static_cast<int>(-1);
    return 1;
}

// Copies a block of bytes between two 8-bit bottom-up bitmaps, with positions counted from the top
// left. Whatever falls outside either bitmap is left out without an error.
void CDIBitmap::CopyRows(CDIBitmap* dest, int32_t dx, int32_t dy, int32_t bytes, int32_t rows, int32_t sx,
                         int32_t sy) {
    if (bytes <= 0 || rows <= 0 || dest == nullptr || IsEmpty() || dest->IsEmpty())
        return;
    // Rows and bytes are kept inside both bitmaps.
    const int32_t sourceHeight = GetHeight(), destHeight = dest->GetHeight();
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t fromRow = sy + i, toRow = dy + i;
        // Rows are skipped in pairs, so the rest keep their places: with sy = -2 the first two
        // destination rows stay untouched.
        if (fromRow < 0 || toRow < 0 || fromRow >= sourceHeight || toRow >= destHeight)
            continue;
        int32_t n = bytes;
        if (sx < 0 || dx < 0)
            continue;
        // Clipped to the stride, padding included: a width of 10 has stride 12, so from sx = 8 at
        // most 4 bytes are copied. The next line does the same for the destination.
        n = n < GetRowStride8() - sx ? n : GetRowStride8() - sx;
        n = n < dest->GetRowStride8() - dx ? n : dest->GetRowStride8() - dx;
        if (n > 0)
            std::memcpy(dest->PixelAddress8(dx, toRow), PixelAddress8(sx, fromRow), static_cast<size_t>(n));
    }
}

int CDIBitmap::OpenDrawDib() {
    // Closes an earlier handle first, so that calling this twice does not leak one.
    CloseDrawDib();
    m_drawDib = DrawDibOpen();
    return m_drawDib != nullptr ? 1 : 0;
}

void CDIBitmap::CloseDrawDib() {
    if (m_drawDib != nullptr)
        DrawDibClose(m_drawDib);
    // Cleared so that a second close, or the destructor, does nothing and DrawDibRect knows to
    // open a new handle.
    m_drawDib = nullptr;
}

int CDIBitmap::DrawDibRect(HDC hdc, const RECT* dest, const RECT* src, UINT flags) {
    SetLastError(0); // a failure is told by the error the drawing itself leaves
    if (m_drawDib == nullptr)
        OpenDrawDib();
    int result = 0;
    if (m_drawDib != nullptr && !IsEmpty()) {
        // Realised before drawing, and as a background palette, so that it does not take the
        // system colours from the foreground window.
        DrawDibRealize(m_drawDib, hdc, TRUE);
        const int32_t height = GetHeight() < 0 ? -GetHeight() : GetHeight();
        const RECT whole{0, 0, GetWidth(), height};
        const RECT& s = src != nullptr ? *src : whole;
        // DrawDib counts source rows from the top of the picture, so the flip StretchDraw makes is
        // not needed. Only the exact value DDF_HALFTONE is passed on; other flags become 0.
        result = DrawDibDraw(m_drawDib, hdc, dest->left, dest->top, dest->right - dest->left,
                             dest->bottom - dest->top, Header(), m_pixels, s.left, s.top, s.right - s.left,
                             s.bottom - s.top, flags == DDF_HALFTONE ? DDF_HALFTONE : 0);
    }
    if (result != 0)
        return result;
    // A zero result alone is not a failure: an empty bitmap also gives it. It is thrown only when
    // an error code was left since the clearing at the top.
    const DWORD error = GetLastError();
    if (error != 0)
        ComThrow(error);
    return 0;
}

int CDIBitmap::DrawDibAt(HDC hdc, int x, int y, UINT flags) {
    const int32_t height = GetHeight() < 0 ? -GetHeight() : GetHeight();
    // The destination has the bitmap's own size, so nothing is scaled.
    const RECT dest{x, y, x + GetWidth(), y + height};
    return DrawDibRect(hdc, &dest, nullptr, flags);
}
