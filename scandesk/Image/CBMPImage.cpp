// BMP image class: loads a bitmap into memory, hands out rows in the toolkit's pixel layouts and
// writes a bitmap from rows.
//
// Stored rows and the toolkit's rows differ in three ways that every copy settles: bitmaps keep
// their rows bottom-up (unless the height is negative), their 4-bit pixels with the first pixel in
// the high nibble (the toolkit's pixel 2k is the low nibble of byte k), and their colour samples
// as blue, green, red. 1-bit rows are stored with 1 meaning colour 1; the toolkit's set bit is
// white, so rows whose colour 0 is white are inverted on the way.

#include "scandesk/Image/CBMPImage.h"

#include <cstring>
#include <new>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/StFileBuffering.h"
#include "scandesk/Common/StFileOpen.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/CDIBPalette.h"
#include "scandesk/Image/CDIBitmap.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/Image/RunLengthDecoders.h"

namespace {

constexpr int32_t kBmpFileHeaderBytes = 14;
constexpr int32_t kBmpInfoHeaderBytes = 40;
constexpr int64_t kBmpMaxSide = 65535;

uint32_t BmpU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void BmpPut16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void BmpPut32(uint8_t* p, uint32_t v) {
    BmpPut16(p, v);
    BmpPut16(p + 2, v >> 16);
}

// The file's length; 0 for a memory file that has no contents yet (it cannot answer Length).
int64_t BmpFileLength(CComFile* file) {
    if (file->GetType() == 4 && file->DataPtr() == nullptr)
        return 0;
    return file->Length();
}

// Copies w pixels of a stored row (bitmap layout) from column sx into a toolkit row at column dx.
void BmpPlaceRow(const uint8_t* src, int32_t sx, uint8_t* dst, int32_t dx, int32_t w, int32_t bits) {
    switch (bits) {
    case 1:
        for (int32_t i = 0; i < w; ++i) {
            const int32_t s = sx + i, d = dx + i;
            const auto mask = static_cast<uint8_t>(0x80 >> (d & 7));
            if ((src[s >> 3] >> (7 - (s & 7))) & 1)
                dst[d >> 3] = static_cast<uint8_t>(dst[d >> 3] | mask);
            else
                dst[d >> 3] = static_cast<uint8_t>(dst[d >> 3] & ~mask);
        }
        break;
    case 4:
        for (int32_t i = 0; i < w; ++i) {
            const int32_t s = sx + i, d = dx + i;
            const uint8_t v = (s & 1) ? (src[s >> 1] & 15) : (src[s >> 1] >> 4);
            uint8_t& b = dst[d >> 1];
            b = (d & 1) ? static_cast<uint8_t>((b & 0x0F) | (v << 4)) : static_cast<uint8_t>((b & 0xF0) | v);
        }
        break;
    default: {
        const int32_t bytes = bits / 8;
        std::memcpy(dst + static_cast<size_t>(dx) * bytes, src + static_cast<size_t>(sx) * bytes,
                    static_cast<size_t>(w) * bytes);
        break;
    }
    }
}

} // namespace

CBMPImage::CBMPImage(int32_t resolutionX, int32_t resolutionY) : CComImage(resolutionX, resolutionY) {}

CBMPImage::~CBMPImage() = default;

int32_t CBMPImage::GetRowBytes(int32_t width, int32_t pixelType) {
    return (CComImage::GetRowBytes(width, pixelType) + 3) & ~3;
}

void CBMPImage::ForgetBitmap() {
    delete m_dib;
    m_dib = nullptr;
    delete m_displayPalette;
    m_displayPalette = nullptr;
    m_topDown = false;
    m_stride = 0;
    m_bitsPerPixel = 0;
    m_pixelBytes = 0;
    std::vector<uint32_t>().swap(m_rleRows);
}

uint8_t* CBMPImage::Pixels() const {
    return m_dib != nullptr ? static_cast<uint8_t*>(m_dib->GetPixels()) : nullptr;
}

// The bitmap's header gives the row layout and the bounds; run-length data gets a row index.
void CBMPImage::AdoptBitmapLayout() {
    const BITMAPINFOHEADER& h = m_dib->GetInfo()->bmiHeader;
    const int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    m_topDown = h.biHeight < 0;
    m_bitsPerPixel = h.biBitCount;
    m_stride = static_cast<int32_t>((static_cast<int64_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4);
    m_bounds = {0, 0, h.biWidth, static_cast<int32_t>(height)};
    if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4)
        IndexRleRows();
}

bool CBMPImage::InvertsBilevel() const {
    const PaletteRecord* palette = m_format.palette;
    return palette == nullptr || Palette_Count(palette) <= 0 || Palette_Entry(palette, 0)[0] == 255;
}

uint8_t* CBMPImage::BitmapRow(int32_t y) {
    const int32_t height = m_bounds.bottom - m_bounds.top;
    const int32_t stored = m_topDown ? y : height - 1 - y;
    return Pixels() + static_cast<size_t>(stored) * static_cast<size_t>(m_stride);
}

void CBMPImage::SetFormat(const ImageRect& rect, const int32_t resolution[2], int32_t pixelType) {
    if (pixelType == 8)
        pixelType = 7;
    int32_t bytesPerPixel;
    if (pixelType >= 1 && pixelType <= 5) {
        bytesPerPixel = 1;
    } else if (pixelType == 7) {
        bytesPerPixel = 3;
    } else {
        ComThrow(kComErrBmp);
    }
    m_bounds = {rect.left, rect.top, rect.right, rect.bottom};
    m_format.pixelType = pixelType;
    m_format.bytesPerRow = GetRowBytes(rect.right - rect.left, pixelType);
    m_format.bytesPerPixel = bytesPerPixel;
    m_format.sampleOffset = 1;
    m_resolution[0] = resolution[0];
    m_resolution[1] = resolution[1];
}

// The start of every bitmap row in the run-length data; rows after an end-of-bitmap escape, or
// after the data ends, start at the end and decode as 0.
void CBMPImage::IndexRleRows() {
    const int kind = m_dib->GetInfo()->bmiHeader.biCompression == BI_RLE4 ? kRleKind4 : kRleKind8;
    const int32_t height = m_bounds.bottom;
    const uint8_t* begin = Pixels();
    const uint8_t* end = begin + m_pixelBytes;
    m_rleRows.assign(static_cast<size_t>(height), m_pixelBytes);
    const uint8_t* p = begin;
    for (int32_t row = 0; row < height && p < end; ++row) {
        m_rleRows[static_cast<size_t>(row)] = static_cast<uint32_t>(p - begin);
        p = RleSkipRow(p, end, kind);
        if (RleEndsBitmap(begin, p))
            break;
    }
}

void CBMPImage::ReadHeader(CComFile* file) {
    StFileBuffering buffering(file, 0x4000);
    const bool opened = !file->IsOpen();
    if (opened)
        file->Open(CComFile::kModeRead);
    try {
        ForgetBitmap();
        m_file = file;
        if (BmpFileLength(file) < int64_t{m_baseOffset} + kBmpFileHeaderBytes)
            ComThrow(kComErrBmp);
        // The pixel offset is kept as the image's second size.
        Seek(0, 1);
        uint8_t fileHeader[kBmpFileHeaderBytes];
        if (Read(fileHeader, sizeof fileHeader) != sizeof fileHeader)
            ComThrow(kComErrBmp);
        Seek(0, 1);
        auto* dib = new (std::nothrow) CDIBitmap;
        if (dib == nullptr)
            ComThrow(kComErrOutOfMemory);
        m_dib = dib;
        dib->LoadBMP(file);
        m_pixelBytes = dib->GetInfo()->bmiHeader.biSizeImage;
        m_secondSize = static_cast<int32_t>(BmpU32(fileHeader + 10));
        AdoptBitmapLayout();
        m_codedSize = static_cast<int32_t>(file->Length());

        // The palette record (and from it the display palette) from the colour table.
        SetPalette(dib->GetColorCount() > 0 ? Palette_FromBitmapInfo(dib->GetInfo()) : nullptr);
        const PaletteRecord* palette = m_format.palette;
        const BITMAPINFOHEADER& header = dib->GetInfo()->bmiHeader;

        int32_t pixelType = 0, bytesPerPixel = 1;
        switch (m_bitsPerPixel) {
        case 1:
            pixelType = 1;
            break;
        case 4:
            pixelType = Palette_IsGrayRamp(palette) ? 2 : 4;
            break;
        case 8:
            pixelType = Palette_IsGrayRamp(palette) ? 3 : 5;
            break;
        case 16:
            pixelType = 6;
            bytesPerPixel = 2;
            break;
        case 24:
            pixelType = 7;
            bytesPerPixel = 3;
            break;
        default:
            pixelType = 8;
            bytesPerPixel = 4;
            break;
        }
        // Pixels per metre to 16.16 dots per inch; none (or nonsense) gives 72 dpi.
        const double x = header.biXPelsPerMeter * 0.0254 * 65536.0;
        const double y = header.biYPelsPerMeter * 0.0254 * 65536.0;
        if (header.biXPelsPerMeter <= 0 || header.biYPelsPerMeter <= 0 || x > INT32_MAX || y > INT32_MAX) {
            m_resolution[0] = m_resolution[1] = kDefaultResolution;
        } else {
            m_resolution[0] = static_cast<int32_t>(x);
            m_resolution[1] = static_cast<int32_t>(y);
        }
        m_format.pixelType = pixelType;
        m_format.bytesPerRow = GetRowBytes(m_bounds.right, pixelType);
        m_format.bytesPerPixel = bytesPerPixel;
        m_format.sampleOffset = 1;
        m_reading = 1;
    } catch (...) {
        ForgetBitmap();
        if (opened)
            file->Close();
        m_file = nullptr;
        throw;
    }
    if (opened)
        file->Close();
}

void CBMPImage::ReadRows(CImageData* block) {
    m_reading = 1;
    if (m_file == nullptr || m_stride == 0)
        ComThrow(kComErrBmp);
    Request request;
    if (!AllocateRequest(block, &request))
        return;
    ImageBounds bounds;
    block->GetBounds(&bounds);

    const int32_t c = request.firstColumn;
    const int32_t w = request.columns;
    const int32_t targetColumn = c - bounds.left;
    const int32_t height = m_bounds.bottom;
    const bool rle = !m_rleRows.empty();
    const uint8_t* begin = Pixels();
    const uint8_t* end = begin + m_pixelBytes;
    std::vector<uint8_t> decoded(rle ? static_cast<size_t>(w) + 2 : 0);
    for (int32_t i = 0; i < request.rows; ++i) {
        const int32_t y = request.firstRow + i;
        uint8_t* target = block->Row(y - bounds.top);
        if (rle) {
            const uint8_t* row = begin + m_rleRows[static_cast<size_t>(height - 1 - y)];
            if (m_bitsPerPixel == 4) {
                Rle4DecodeRowWindow(row, end, decoded.data(), c, w);
                BmpPlaceRow(decoded.data(), c & 1, target, targetColumn, w, 4);
            } else {
                Rle8DecodeRowWindow(row, end, decoded.data(), c, w);
                BmpPlaceRow(decoded.data(), 0, target, targetColumn, w, 8);
            }
        } else {
            BmpPlaceRow(BitmapRow(y), c, target, targetColumn, w, m_bitsPerPixel);
        }
    }

    switch (m_format.pixelType) {
    case 1:
        if (InvertsBilevel())
            block->InvertBits();
        break;
    case 6:
        // 5-5-5 keeps bit 15 clear.
        for (int32_t i = 0; i < request.rows; ++i) {
            uint8_t* p =
                block->Row(request.firstRow + i - bounds.top) + 2 * static_cast<size_t>(targetColumn);
            for (int32_t x = 0; x < w; ++x)
                p[2 * x + 1] &= 0x7F;
        }
        break;
    case 7:
        block->SwapSampleOrder();
        break;
    case 8:
        // Blue, green, red, unused becomes unused, red, green, blue; the first sample is 0.
        block->SwapSampleOrder();
        for (int32_t i = 0; i < request.rows; ++i) {
            uint8_t* p =
                block->Row(request.firstRow + i - bounds.top) + 4 * static_cast<size_t>(targetColumn);
            for (int32_t x = 0; x < w; ++x)
                p[4 * x] = 0;
        }
        break;
    default:
        break;
    }
}

void CBMPImage::WriteHeader(CComFile* file, const ImageRect& rect, int32_t pixelType,
                            const int32_t resolution[2], PaletteRecord* palette) {
    SetPalette(palette);
    StFileBuffering buffering(file, 0x4000);
    const bool existed = file->Exists() != 0;
    const bool opened = !file->IsOpen();
    // A bitmap written at the start of a closed disk file replaces its contents: a longer old file
    // would otherwise keep a tail beyond the size the header gives.
    if (opened && existed && m_baseOffset == 0 && file->GetType() != 4)
        file->CreateEmpty();
    if (opened)
        file->Open(3);
    try {
        ForgetBitmap();
        m_file = file;
        // An empty memory file has no position to seek to; its first write starts at 0.
        if (BmpFileLength(file) > 0 || m_baseOffset != 0)
            Seek(0, 1);
        SetFormat(rect, resolution, pixelType);
        const int32_t width = rect.right - rect.left;
        const int32_t height = rect.bottom - rect.top;
        if (width < 1 || height < 1 || width > kBmpMaxSide || height > kBmpMaxSide)
            ComThrow(kComErrBmp);

        // Information header and colour table for the pixel type. An indexed bitmap always
        // carries its colours: a used-colour count of 0 would mean all that the bit count
        // addresses.
        DibInfoBlock info;
        FillBitmapInfo(info.AsInfo(), width, height, m_format, resolution);
        BITMAPINFOHEADER& h = info.header;
        if (h.biBitCount <= 8 && h.biClrUsed == 0)
            h.biClrUsed = h.biClrImportant = 1u << h.biBitCount;
        const int32_t colors = static_cast<int32_t>(h.biClrUsed);

        const int64_t stride = m_format.bytesPerRow;
        const int64_t pixelOffset = kBmpFileHeaderBytes + kBmpInfoHeaderBytes + 4 * colors;
        const int64_t fileSize = pixelOffset + stride * height;
        if (fileSize > INT32_MAX)
            ComThrow(kComErrBmp);

        // The bitmap over a pixel block of the whole image (two bytes spare), zeroed.
        auto* dib = new (std::nothrow) CDIBitmap;
        if (dib == nullptr)
            ComThrow(kComErrOutOfMemory);
        m_dib = dib;
        void* pixels = ComMem_Alloc(static_cast<uint32_t>(stride * height + 2), 1);
        if (pixels == nullptr)
            ComThrow(kComErrOutOfMemory);
        try {
            dib->Attach(&info, pixels, 1);
        } catch (...) {
            ComMem_Free(pixels);
            throw;
        }
        m_pixelBytes = static_cast<uint32_t>(stride * height);
        auto* displayPalette = new (std::nothrow) CDIBPalette;
        if (displayPalette == nullptr)
            ComThrow(kComErrOutOfMemory);
        if (displayPalette->CreateFromDIB(*dib) != 0)
            m_displayPalette = displayPalette;
        else
            delete displayPalette;

        // The file-size field is what the file holds once EndRows has stored the rows.
        uint8_t headers[kBmpFileHeaderBytes + kBmpInfoHeaderBytes];
        std::memset(headers, 0, sizeof headers);
        headers[0] = 'B';
        headers[1] = 'M';
        BmpPut32(headers + 2, static_cast<uint32_t>(fileSize));
        BmpPut32(headers + 10, static_cast<uint32_t>(pixelOffset));
        uint8_t* ih = headers + kBmpFileHeaderBytes;
        BmpPut32(ih, h.biSize);
        BmpPut32(ih + 4, static_cast<uint32_t>(h.biWidth));
        BmpPut32(ih + 8, static_cast<uint32_t>(h.biHeight));
        BmpPut16(ih + 12, h.biPlanes);
        BmpPut16(ih + 14, h.biBitCount);
        BmpPut32(ih + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
        BmpPut32(ih + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
        BmpPut32(ih + 32, h.biClrUsed);
        BmpPut32(ih + 36, h.biClrImportant);
        Write(headers, sizeof headers);
        for (int32_t i = 0; i < colors; ++i) {
            const RGBQUAD& q = info.colors[i];
            const uint8_t quad[4] = {q.rgbBlue, q.rgbGreen, q.rgbRed, 0};
            Write(quad, sizeof quad);
        }
        file->Flush();
        if (m_baseOffset == 0)
            file->SetLength(static_cast<int32_t>(fileSize));

        m_topDown = false;
        m_stride = static_cast<int32_t>(stride);
        m_bitsPerPixel = h.biBitCount;
        m_secondSize = static_cast<int32_t>(pixelOffset);
        m_codedSize = static_cast<int32_t>(fileSize);
        m_reading = 0;
    } catch (...) {
        ForgetBitmap();
        if (opened) {
            file->Close();
            if (!existed)
                file->Delete();
        }
        m_file = nullptr;
        throw;
    }
    if (opened)
        file->Close();
}

// The image draws the bitmap of its whole file: a source rectangle is a rectangle of that bitmap.
int CBMPImage::Draw(HDC hdc, const RECT* dest, const RECT* src) {
    const RECT whole{m_bounds.left, m_bounds.top, m_bounds.right, m_bounds.bottom};
    return GetDIB(m_bounds)->StretchDraw(hdc, dest, src != nullptr ? src : &whole);
}

CDIBitmap* CBMPImage::GetDIB(const ImageRect&) {
    if (m_dib == nullptr)
        ComThrow(kComErrBmp);
    return m_dib;
}

int CBMPImage::DrawDib(HDC hdc, const RECT* dest, const RECT* src, UINT flags) {
    const RECT whole{m_bounds.left, m_bounds.top, m_bounds.right, m_bounds.bottom};
    return GetDIB(m_bounds)->DrawDibRect(hdc, dest, src != nullptr ? src : &whole, flags);
}

void CBMPImage::WriteRows(CImageData* block) {
    m_reading = 0;
    if (m_file == nullptr || m_stride == 0 || !m_rleRows.empty())
        ComThrow(kComErrBmp);
    ImageFormat bf;
    block->GetFormat(&bf);
    const int32_t type = m_format.pixelType;
    const bool samples = type == 7 && (bf.pixelType == 7 || bf.pixelType == 8);
    if (bf.pixelType != type && !samples)
        ComThrow(kComErrBmp);
    ImageBounds bounds;
    block->GetBounds(&bounds);
    const int32_t top = bounds.top > 0 ? bounds.top : 0;
    const int32_t bottom = bounds.bottom < m_bounds.bottom ? bounds.bottom : m_bounds.bottom;
    const int32_t left = bounds.left > 0 ? bounds.left : 0;
    const int32_t right = bounds.right < m_bounds.right ? bounds.right : m_bounds.right;
    const bool invert = type == 1 && InvertsBilevel();
    for (int32_t y = top; y < bottom && left < right; ++y) {
        const uint8_t* src = block->Row(y - bounds.top);
        uint8_t* dst = BitmapRow(y);
        const int32_t sx = left - bounds.left;
        switch (type) {
        case 1:
            for (int32_t x = left; x < right; ++x) {
                const int32_t s = sx + x - left;
                const uint8_t v =
                    static_cast<uint8_t>(((src[s >> 3] >> (7 - (s & 7))) & 1) ^ (invert ? 1 : 0));
                const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
                dst[x >> 3] = static_cast<uint8_t>(v ? (dst[x >> 3] | mask) : (dst[x >> 3] & ~mask));
            }
            break;
        case 2:
        case 4:
            for (int32_t x = left; x < right; ++x) {
                const int32_t s = sx + x - left;
                const uint8_t v = (s & 1) ? (src[s >> 1] >> 4) : (src[s >> 1] & 15);
                uint8_t& b = dst[x >> 1];
                b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | v)
                            : static_cast<uint8_t>((b & 0x0F) | (v << 4));
            }
            break;
        case 3:
        case 5:
            std::memcpy(dst + left, src + sx, static_cast<size_t>(right - left));
            break;
        default: {
            const int32_t first = bf.pixelType == 8 ? 1 : 0;
            const int32_t off = bf.sampleOffset;
            for (int32_t x = left; x < right; ++x) {
                const uint8_t* p = src + static_cast<size_t>(sx + x - left) * bf.bytesPerPixel;
                uint8_t* q = dst + 3 * static_cast<size_t>(x);
                q[0] = p[(first + 2) * off];
                q[1] = p[(first + 1) * off];
                q[2] = p[first * off];
            }
            break;
        }
        }
    }
    bounds.imageWidth = m_bounds.right - m_bounds.left;
    bounds.imageHeight = m_bounds.bottom - m_bounds.top;
    block->SetBounds(bounds);
}

int CBMPImage::EndRows() {
    if (m_reading || m_file == nullptr || m_dib == nullptr || m_pixelBytes == 0)
        return 0;
    StFileBuffering buffering(m_file, 0x4000);
    StFileOpen open(m_file, 3);
    Seek(m_secondSize, 1);
    Write(Pixels(), m_pixelBytes);
    m_file->Flush();
    return 0;
}
