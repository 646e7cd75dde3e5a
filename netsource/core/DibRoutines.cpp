/*
 * Computes the layout of packed bitmaps, allocates and fills them, writes the leading parts of a
 * BMP file and converts lengths to and from pixels. Nearly all bitmap functions rest on
 * DibRowBytes and DibColourCount, so sizes, row addresses and file offsets agree only while those
 * two stay in step with the data. Headers are copied out of the packed block before use, which
 * spares callers any alignment duty. Paper sizes come from the string table as text and pass
 * through the same millimetre conversion.
 */
#include "netsource/core/DibRoutines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "netsource/core/CSourceStrings.h"
#include "platform/ui/gdi.h"

// The product is formed in 64 bits so a wide row cannot overflow it. For 10 pixels of 24 bits, 240
// + 31 = 271, divided by 32 gives 8, times 4 gives 32 bytes.
unsigned DibRowBytes(const BITMAPINFOHEADER& header) {
    unsigned bits = header.biBitCount;
    unsigned width = static_cast<unsigned>(header.biWidth);
    return static_cast<unsigned>((static_cast<unsigned long long>(bits) * width + 31) / 32 * 4);
}

// A negative height, meaning rows stored top-down, gives the same size. The result is a 32-bit
// number, so the image must fit in it.
unsigned DibImageSize(const BITMAPINFOHEADER& header) {
    return DibRowBytes(header) * static_cast<unsigned>(std::abs(static_cast<long>(header.biHeight)));
}

// A non-zero biClrUsed wins at every depth. Otherwise 1 bit gives 2 entries, 8 bits give 256 and
// 24 bits give none.
unsigned DibColourCount(const BITMAPINFOHEADER& header) {
    if (header.biClrUsed != 0)
        return header.biClrUsed;
    return header.biBitCount < 24 ? 1u << header.biBitCount : 0u;
}

unsigned char* DibBits(void* packedDib) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, packedDib, sizeof header);
    // The table starts after biSize bytes. With a 40-byte header and 256 colours the rows begin at
    // 40 + 1024 = 1064.
    return static_cast<unsigned char*>(packedDib) + header.biSize + DibColourCount(header) * sizeof(RGBQUAD);
}

unsigned char* DibRowAddress(void* packedDib, int n) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, packedDib, sizeof header);
    long height = header.biHeight;
    // With height 100, row 0 is at index 99 in memory and row 99 at index 0; with a negative
    // height `n` is used directly. `n` is not checked and must lie within the image.
    long index = height > 0 ? height - n - 1 : n;
    return DibBits(packedDib) + static_cast<size_t>(index) * DibRowBytes(header);
}

void FillGreyPalette(void* packedDib) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, packedDib, sizeof header);
    unsigned count = DibColourCount(header);
    if (count == 0)
        return;
    auto* table = static_cast<unsigned char*>(packedDib) + header.biSize;
    unsigned step = 256 / count;
    for (unsigned i = 0; i < count; ++i) {
        // 16 entries give steps of 16: 0, 16 and so on up to 224, and the last is raised from 240
        // to 255 so that it is true white.
        unsigned char level = i + 1 == count ? 255 : static_cast<unsigned char>(i * step);
        unsigned char entry[4] = {level, level, level, 0};
        std::memcpy(table + i * 4, entry, 4);
    }
}

void SwapRedBlue(HGLOBAL dib) {
    void* locked = GlobalLock(dib);
    if (locked == nullptr)
        return;
    BITMAPINFOHEADER header;
    std::memcpy(&header, locked, sizeof header);
    // At 8 bits and below the pixels are indices into the colour table, so there are no colour
    // bytes to swap.
    if (header.biBitCount > 8) {
        const unsigned rowBytes = DibRowBytes(header);
        const unsigned width = static_cast<unsigned>(header.biWidth);
        unsigned char* bits = DibBits(locked);
        const long rows = std::abs(static_cast<long>(header.biHeight));
        for (long y = 0; y < rows; ++y) {
            unsigned char* row = bits + static_cast<size_t>(y) * rowBytes;
            for (unsigned x = 0; x < width; ++x)
                std::swap(row[x * 3], row[x * 3 + 2]);
        }
    }
    GlobalUnlock(dib);
}

namespace {
/// Bytes of header, table and image; 0 when the header is unusable or too large.
size_t packedSize(const BITMAPINFOHEADER& header) {
    // Rejects headers whose sizes cannot be trusted for the arithmetic below. A height of 0 passes
    // and yields just header and table.
    if (header.biWidth <= 0 || header.biBitCount == 0 || header.biBitCount > 32 || header.biClrUsed > 256)
        return 0;
    unsigned long long image =
        static_cast<unsigned long long>(DibRowBytes(header)) *
        static_cast<unsigned long long>(std::abs(static_cast<long long>(header.biHeight)));
    // For 100 × 50 pixels at 8 bits this is 40 + 1024 + 5000 = 6064 bytes.
    unsigned long long total = sizeof header + DibColourCount(header) * 4ull + image;
    return total <= kGlobalMaxBytes ? static_cast<size_t>(total) : 0;
}
} // namespace

// `packedHeader` must be followed by its full colour table, since both are copied. The image bytes
// are not written here, and `*dib` is set only on success.
DWORD AllocDibFromHeader(const void* packedHeader, UINT flags, HGLOBAL* dib) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, packedHeader, sizeof header);
    size_t bytes = packedSize(header);
    if (bytes == 0)
        return ERROR_INVALID_PARAMETER;
    HGLOBAL block = GlobalAlloc(flags, bytes);
    // Falls back to a fixed error because an answer of 0 would mean success.
    if (block == nullptr)
        return GetLastError() != 0 ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
    void* to = GlobalLock(block);
    std::memcpy(to, packedHeader, sizeof header + DibColourCount(header) * 4);
    GlobalUnlock(block);
    *dib = block;
    return 0;
}

unsigned char* AllocDibRowBuffer(const BITMAPINFOHEADER& header) {
    size_t bytes = packedSize(header);
    if (bytes == 0)
        return nullptr;
    // The trailing parentheses zero the block, so colour table and rows start as zeros. Lack of
    // memory gives null and no exception.
    auto* buffer = new (std::nothrow) unsigned char[bytes]();
    if (buffer != nullptr)
        std::memcpy(buffer, &header, sizeof header);
    return buffer;
}

DWORD WriteBmpFileHeader(const BITMAPINFOHEADER& header, HANDLE file) {
    const unsigned colours = DibColourCount(header);
    // 54 is the 14-byte file header plus the 40-byte info header; 256 colours make the offset
    // 1078.
    const unsigned offset = colours * 4 + 54;
    const unsigned size = offset + DibImageSize(header);
    unsigned char head[14] = {'B', 'M'};
    // File size and pixel offset go to bytes 2 and 10; the four reserved bytes between them stay
    // 0.
    std::memcpy(head + 2, &size, 4);
    std::memcpy(head + 10, &offset, 4);
    DWORD written = 0;
    if (!WriteFile(file, head, sizeof head, &written, nullptr))
        return GetLastError();
    // A write that succeeds but comes up short is reported as a full disk.
    return written == sizeof head ? 0 : ERROR_DISK_FULL;
}

// Belongs directly after WriteBmpFileHeader, whose offset counts exactly these bytes; the rows
// follow.
DWORD WriteBmpInfo(const void* packedDib, HANDLE file) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, packedDib, sizeof header);
    const DWORD bytes = static_cast<DWORD>(sizeof header + DibColourCount(header) * 4);
    DWORD written = 0;
    if (!WriteFile(file, packedDib, bytes, &written, nullptr))
        return GetLastError();
    return written == bytes ? 0 : ERROR_DISK_FULL;
}

// `dpi` is the divisor here and must not be 0; the other conversions from pixels build on this
// one.
double PixelToInch(unsigned pixels, int dpi) {
    return static_cast<double>(pixels) / dpi;
}
double PixelToPoint(unsigned pixels, int dpi) {
    return PixelToInch(pixels, dpi) * 72.0;
}
double PixelToMM(unsigned pixels, int dpi) {
    return PixelToInch(pixels, dpi) * 25.4;
}
double PixelToQ(unsigned pixels, int dpi) {
    return PixelToMM(pixels, dpi) * 4.0;
}
int InchToPixel(double inches, int dpi) {
    // Adding 0.5 before the cast rounds a non-negative length to the nearest pixel. 210 mm at 300
    // dpi is 2480.3 and becomes 2480.
    return static_cast<int>(dpi * inches + 0.5);
}
int PointToPixel(double points, int dpi) {
    return InchToPixel(points / 72.0, dpi);
}
int MMToPixel(double millimetres, int dpi) {
    return InchToPixel(millimetres / 25.4, dpi);
}
int QToPixel(double q, int dpi) {
    return MMToPixel(q * 0.25, dpi);
}
int ScalePixel(unsigned pixels, int fromDpi, int toDpi) {
    // Rounds once, at the end: 100 pixels from 300 to 200 dpi are 66.7 and become 67.
    return static_cast<int>(static_cast<double>(pixels) / fromDpi * toDpi + 0.5);
}

double MMToInch(double millimetres) {
    // The factor is 1 / 25.4.
    return millimetres * 0.03937007874015748;
}
double MMToPoint(double millimetres) {
    return millimetres * 0.03937007874015748 * 72.0;
}
double MMToQ(double millimetres) {
    return millimetres * 4.0;
}
double InchToMM(double inches) {
    return inches * 25.4;
}
double PointToMM(double points) {
    return points * 0.013888888888888888 * 25.4;
}
double QToMM(double q) {
    return q * 0.25;
}

HPALETTE CreateDibPalette(const void* packedDib) {
    if (packedDib == nullptr)
        return nullptr;
    BITMAPINFOHEADER header;
    std::memcpy(&header, packedDib, sizeof header);
    const unsigned colours = DibColourCount(header);
    if (colours == 0 || colours > 256)
        return nullptr;
    // LOGPALETTE already contains one entry, so the buffer has room for one more than is used.
    std::vector<unsigned char> storage(sizeof(LOGPALETTE) + colours * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
    // The version number CreatePalette expects.
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(colours);
    const auto* table = static_cast<const unsigned char*>(packedDib) + header.biSize;
    for (unsigned i = 0; i < colours; ++i) {
        // RGBQUAD order: blue, green, red, reserved.
        palette->palPalEntry[i] = PALETTEENTRY{table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
    }
    return CreatePalette(palette);
}

namespace {
// Indices 0 to 25 map to string ids 330 to 355. Both numbers must parse; on failure the outputs
// may be half written, and the callers then ignore them.
bool paperMillimetres(int index, double* width, double* height) {
    std::string text;
    if (index < 0 || index > 25 || !CSourceStrings::Load(330u + static_cast<unsigned>(index), &text))
        return false;
    return std::sscanf(text.c_str(), "%lf %lf", width, height) == 2;
}
} // namespace

// The text is loaded and parsed on each call. A width of 210 at 200 dpi gives 1654 pixels.
int PaperWidthToPixel(int index, int dpi) {
    double width = 0, height = 0;
    return paperMillimetres(index, &width, &height) ? MMToPixel(width, dpi) : 0;
}

int PaperHeightToPixel(int index, int dpi) {
    double width = 0, height = 0;
    return paperMillimetres(index, &width, &height) ? MMToPixel(height, dpi) : 0;
}
