/*
 * Holds a band of pixel rows with its format and its place in the image, and changes the pixels in
 * place or by building a new buffer. Allocation, ownership and bounds are handled by a few small
 * methods that the pixel operations rely on: these check the layout first, address pixels through
 * the format's stride, pixel step and sample distance, and hand any new buffer to ReplaceBuffer.
 * Operations that change the shape fill the new buffer while the old format and bounds still
 * describe the source, and switch over last. Buffer sizes include one byte beyond the rows.
 */
#include "scandesk/Image/CImageData.h"

#include <cstring>
#include <vector>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/CDither.h"
#include "scandesk/Image/CmykToneConverter.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/Image/PixelAccess_internal.h"
#include "scandesk/Image/PixelType.h"
#include "scandesk/Image/RowExtent_internal.h"
#include "scandesk/Image/RowBits.h"

namespace {

PixelLayout LayoutOf(const ImageFormat& f) {
    return PixelLayout{f.bytesPerPixel, f.sampleOffset, PixelType_SampleCount(f.pixelType)};
}

template <int Type> bool EdgePixelStops(const uint8_t* row, int32_t x, int32_t bytesPerPixel, int32_t off) {
    if constexpr (Type == 1) {
        // Bits run from the most significant down: pixel 10 is bit 5 of byte 1.
        return ((row[x >> 3] >> (7 - (x & 7))) & 1) == 0;
    } else if constexpr (Type == 3) {
        return row[x] != 255;
    } else {
        // Types 7 and 9 start their samples at the pixel, type 8 one sample in; type 9 has four.
        const uint8_t* p = row + static_cast<intptr_t>(x) * bytesPerPixel + (Type == 8 ? off : 0);
        const bool colour = p[0] != 255 || p[off] != 255 || p[2 * off] != 255;
        if constexpr (Type == 9)
            return colour || p[3 * off] != 255;
        return colour;
    }
}

} // namespace

// The block starts without a buffer and with an empty format; minimumSize is a floor for buffers
// allocated later, not an allocation made here.
CImageData::CImageData(const ImageBounds& bounds, uint32_t minimumSize)
    : m_format{0, 0, 0, 0, nullptr}, m_bounds(bounds), m_buffer(nullptr), m_owned(1), m_inverseMap(nullptr),
      m_inverseMapPalette(nullptr), m_inverseMapEntries(0), m_toneTable(nullptr), m_minimumSize(minimumSize) {
}

CImageData::~CImageData() {
    // A borrowed pixel buffer is left to its owner, but the tone table, the dither and the inverse
    // map with its palette belong to the block and go with it.
    if (m_owned)
        ComMem_Free(m_buffer);
    delete m_toneTable;
    delete m_dither;
    ComMem_Free(m_inverseMap);
    ComMem_Free(m_inverseMapPalette);
}

// The index counts from the block's first row, not from the top of the image, and is not
// range-checked. It uses the current format, so changing m_format changes what it addresses.
uint8_t* CImageData::Row(int32_t index) const {
    return static_cast<uint8_t*>(m_buffer) + static_cast<intptr_t>(index) * m_format.bytesPerRow;
}

bool CImageData::BufferFits(const ImageFormat& format) const {
    if (m_buffer == nullptr)
        return false;
    // A negative stride counts as 0, and the extra byte means that even a block without rows asks
    // for one byte. Ten rows of 300 bytes need 3001.
    const int64_t needed =
        static_cast<int64_t>(Rows()) * (format.bytesPerRow > 0 ? format.bytesPerRow : 0) + 1;
    return ComMem_Size(m_buffer) >= needed;
}

uint32_t CImageData::NewBufferSize(const ImageFormat& format) const {
    const int64_t rowsBytes =
        static_cast<int64_t>(Rows()) * (format.bytesPerRow > 0 ? format.bytesPerRow : 0) + 1;
    // Checked in 64 bits before the cast below, which would otherwise cut an oversized request
    // down to a small one.
    if (rowsBytes > static_cast<int64_t>(UINT32_MAX) - 8)
        ComThrow(kComErrOutOfMemory);
    return m_minimumSize > rowsBytes ? m_minimumSize : static_cast<uint32_t>(rowsBytes);
}

// Takes ownership of the new buffer and frees the old one only if it was owned and is a different
// block of memory. Passing the current pointer frees nothing but marks it as owned.
void CImageData::ReplaceBuffer(void* buffer) {
    if (m_owned && m_buffer != buffer)
        ComMem_Free(m_buffer);
    m_buffer = buffer;
    m_owned = 1;
}

void CImageData::SetBuffer(const ImageFormat& format, void* buffer) {
    // Passing the current buffer changes the format alone and leaves ownership as it was, so a
    // borrowed buffer stays borrowed. This is how a reduction done in place reports its result.
    if (m_buffer == nullptr || buffer != m_buffer)
        ReplaceBuffer(buffer);
    m_format = format;
}

// A buffer that is already large enough is kept with its bytes, borrowed or not, and nothing is
// converted to the new format. When allocation throws, the old buffer and format are still in
// place.
void CImageData::Allocate(const ImageFormat& format) {
    if (!BufferFits(format)) {
        void* buffer = ComMem_Alloc(NewBufferSize(format), 1);
        if (buffer == nullptr)
            ComThrow(kComErrOutOfMemory);
        ReplaceBuffer(buffer);
    }
    m_format = format;
}

void CImageData::EnsureBuffer() {
    Allocate(ImageFormat(m_format));
}

// The buffer is not attached to the block: the caller owns it until it is handed over, for example
// through SetBuffer. Its size follows the block's current row count.
void* CImageData::AllocateRows(const ImageFormat& format) const {
    void* buffer = ComMem_Alloc(NewBufferSize(format), 1);
    if (buffer == nullptr)
        ComThrow(kComErrOutOfMemory);
    return buffer;
}

void CImageData::SetBounds(const ImageBounds& bounds) {
    // Reversed bounds count as zero rows. The size is judged with the current stride, and an owned
    // buffer too small for the new rows is released; pixels are never moved, and a borrowed buffer
    // is not freed.
    const int64_t rows = bounds.bottom > bounds.top ? bounds.bottom - bounds.top : 0;
    const int64_t needed = rows * (m_format.bytesPerRow > 0 ? m_format.bytesPerRow : 0) + 1;
    if (m_buffer != nullptr && ComMem_Size(m_buffer) < needed && m_owned)
        m_buffer = ComMem_Free(m_buffer);
    m_bounds = bounds;
}

void CImageData::CheckLayout() const {
    // An empty block passes without a check, which is why callers test m_buffer again before
    // touching pixels.
    if (Rows() == 0 || m_buffer == nullptr)
        return;
    // The rows must lie inside the buffer, and each row must hold the block's width.
    const uint8_t* base = static_cast<const uint8_t*>(m_buffer);
    // The sign is tested first because the end address below is computed from the stride.
    if (m_format.bytesPerRow < 0)
        ComThrow(kComErrPixelType);
    ComMem_CheckPointer(base, base + static_cast<int64_t>(Rows()) * m_format.bytesPerRow);
    if (RowExtent(m_format, Width()) > m_format.bytesPerRow)
        ComThrow(kComErrPixelType);
}

void CImageData::Mirror(int horizontal, int vertical) {
    if (m_format.pixelType < 1 || m_format.pixelType > 8)
        ComThrow(kComErrPixelType);
    CheckLayout();
    if (m_buffer == nullptr)
        return;
    const int32_t rows = Rows();
    const int32_t stride = m_format.bytesPerRow;
    if (vertical) {
        std::vector<uint8_t> temporary(static_cast<size_t>(stride));
        // The two indices meet in the middle: of 5 rows, 0 and 4 then 1 and 3 are swapped, and row
        // 2 stays.
        for (int32_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
            std::memcpy(temporary.data(), Row(top), static_cast<size_t>(stride));
            std::memcpy(Row(top), Row(bottom), static_cast<size_t>(stride));
            std::memcpy(Row(bottom), temporary.data(), static_cast<size_t>(stride));
        }
    }
    if (!horizontal)
        return;
    const int32_t width = Width();
    // Bilevel rows are reversed by a bit routine that is given the width in pixels, so padding
    // bits after the last pixel need not be a whole number of bytes.
    if (m_format.pixelType == 1) {
        for (int32_t y = 0; y < rows; ++y)
            Row_ReverseBits(Row(y), width);
        return;
    }
    const PixelLayout layout = LayoutOf(m_format);
    // The pixel kind is resolved once, outside the loops, so each kind gets its own loop with no
    // type test per pixel.
    WithPixelKind(PixelKindOf(m_format.pixelType), [&](auto kind) {
        constexpr PixelKind K = decltype(kind)::value;
        for (int32_t y = 0; y < rows; ++y) {
            uint8_t* row = Row(y);
            for (int32_t a = 0, b = width - 1; a < b; ++a, --b) {
                const uint32_t pa = GetPixel<K>(row, a, layout);
                SetPixel<K>(row, a, layout, GetPixel<K>(row, b, layout));
                SetPixel<K>(row, b, layout, pa);
            }
        }
    });
}

// Turns clockwise for a non-zero direction, otherwise counter-clockwise. Width and height trade
// places, so the result is built in a new buffer. A block without pixels still gets new bounds and
// a buffer.
void CImageData::Rotate90(int direction) {
    if (m_format.pixelType < 1 || m_format.pixelType > 8)
        ComThrow(kComErrPixelType);
    CheckLayout();
    const int32_t oldWidth = Width();
    const int32_t oldRows = Rows();
    ImageFormat rotated = m_format;
    rotated.bytesPerRow = PixelType_BytesPerRow(oldRows, m_format.pixelType);
    // The result is always packed, with the samples of a pixel next to each other, even when the
    // source keeps them further apart.
    rotated.bytesPerPixel = m_format.pixelType == 8 ? 4 : (m_format.pixelType == 7 ? 3 : 1);
    rotated.sampleOffset = 1;
    ImageBounds b = m_bounds;
    if (direction) {
        // Clockwise, the distance from the image's bottom becomes the distance from the left. In
        // an image 200 rows high, a band of rows 0 to 50 ends up at columns 150 to 200.
        b = ImageBounds{m_bounds.imageHeight,
                        m_bounds.imageWidth,
                        m_bounds.imageHeight - m_bounds.bottom,
                        m_bounds.left,
                        m_bounds.imageHeight - m_bounds.top,
                        m_bounds.right};
    } else {
        // Counter-clockwise, the distance from the right edge becomes the top: in an image 100
        // wide, columns 10 to 40 become rows 60 to 90.
        b = ImageBounds{m_bounds.imageHeight, m_bounds.imageWidth,
                        m_bounds.top,         m_bounds.imageWidth - m_bounds.right,
                        m_bounds.bottom,      m_bounds.imageWidth - m_bounds.left};
    }
    // NewBufferSize cannot be used here because it multiplies by the old row count; the new block
    // has oldWidth rows.
    const int64_t bytes = static_cast<int64_t>(rotated.bytesPerRow) * oldWidth + 1;
    if (bytes > static_cast<int64_t>(UINT32_MAX) - 8)
        ComThrow(kComErrOutOfMemory);
    const uint32_t size = m_minimumSize > bytes ? m_minimumSize : static_cast<uint32_t>(bytes);
    auto* fresh = static_cast<uint8_t*>(ComMem_Alloc(size, 1));
    if (fresh == nullptr)
        ComThrow(kComErrOutOfMemory);
    if (m_buffer != nullptr) {
        const PixelLayout from = LayoutOf(m_format);
        const PixelLayout to = LayoutOf(rotated);
        WithPixelKind(PixelKindOf(m_format.pixelType), [&](auto kind) {
            constexpr PixelKind K = decltype(kind)::value;
            // New row y' holds old column y' (clockwise, read bottom-up) or old column
            // width - 1 - y' (counter-clockwise, read top-down).
            for (int32_t ny = 0; ny < oldWidth; ++ny) {
                uint8_t* out = fresh + static_cast<intptr_t>(ny) * rotated.bytesPerRow;
                for (int32_t nx = 0; nx < oldRows; ++nx) {
                    // For a clockwise turn of a block 3 wide and 2 high, new pixel (0, 0) comes
                    // from old (0, 1) and new (1, 0) from old (0, 0).
                    const int32_t oy = direction ? oldRows - 1 - nx : nx;
                    const int32_t ox = direction ? ny : oldWidth - 1 - ny;
                    SetPixel<K>(out, nx, to, GetPixel<K>(Row(oy), ox, from));
                }
            }
        });
    }
    // From here on the old pixels are gone; Row and LayoutOf(m_format) had to describe them until
    // the copy was finished.
    ReplaceBuffer(fresh);
    m_format = rotated;
    m_bounds = b;
}

// Two clockwise turns also carry the bounds through: the new left is imageWidth - right and the
// new top imageHeight - bottom. The rows come out packed, whatever their layout before.
void CImageData::Rotate180() {
    Rotate90(1);
    Rotate90(1);
}

// Works on raw bytes of whole rows, padding included, whatever the pixel type; palette indices are
// inverted as numbers too. A second call restores the rows.
void CImageData::InvertBits() {
    CheckLayout();
    if (m_buffer == nullptr)
        return;
    for (int32_t y = 0; y < Rows(); ++y) {
        uint8_t* row = Row(y);
        for (int32_t i = 0; i < m_format.bytesPerRow; ++i)
            row[i] = static_cast<uint8_t>(~row[i]);
    }
}

void CImageData::SwapSampleOrder() {
    if (m_format.pixelType != 7 && m_format.pixelType != 8)
        return;
    CheckLayout();
    if (m_buffer == nullptr)
        return;
    const int32_t samples = PixelType_SampleCount(m_format.pixelType);
    for (int32_t y = 0; y < Rows(); ++y) {
        uint8_t* p = Row(y);
        for (int32_t x = 0; x < Width(); ++x, p += m_format.bytesPerPixel) {
            // Reverses the samples of a pixel: with three, the outer two trade places; with four,
            // the first also moves to the end, so type 8 no longer has it in front.
            for (int32_t a = 0, b = samples - 1; a < b; ++a, --b) {
                std::swap(p[a * m_format.sampleOffset], p[b * m_format.sampleOffset]);
            }
        }
    }
}

// Moves colours halfway to white: 0 becomes 128, 200 becomes 228 and 255 stays. Pixels that are
// black in all three samples are left alone, and so is the first sample of type 8.
void CImageData::Lighten() {
    if (m_format.pixelType != 7 && m_format.pixelType != 8)
        return;
    CheckLayout();
    if (m_buffer == nullptr)
        return;
    const int32_t first = m_format.pixelType == 8 ? 1 : 0;
    const int32_t off = m_format.sampleOffset;
    for (int32_t y = 0; y < Rows(); ++y) {
        uint8_t* p = Row(y) + first * off;
        for (int32_t x = 0; x < Width(); ++x, p += m_format.bytesPerPixel) {
            if (p[0] == 0 && p[off] == 0 && p[2 * off] == 0)
                continue;
            for (int32_t s = 0; s < 3; ++s)
                p[s * off] = static_cast<uint8_t>(128 + p[s * off] / 2);
        }
    }
}

// The rectangle is left, top, right, bottom in image coordinates, with right and bottom exclusive.
// It is clipped to the block, so one rectangle can be applied to each band in turn, and no overlap
// changes nothing.
void CImageData::MapColors(const int32_t rect[4], const uint8_t* table) {
    if (table == nullptr || (m_format.pixelType != 7 && m_format.pixelType != 8))
        return;
    CheckLayout();
    if (m_buffer == nullptr)
        return;
    const int32_t left = rect[0] > m_bounds.left ? rect[0] : m_bounds.left;
    const int32_t top = rect[1] > m_bounds.top ? rect[1] : m_bounds.top;
    const int32_t right = rect[2] < m_bounds.right ? rect[2] : m_bounds.right;
    const int32_t bottom = rect[3] < m_bounds.bottom ? rect[3] : m_bounds.bottom;
    const int32_t first = m_format.pixelType == 8 ? 1 : 0;
    const int32_t off = m_format.sampleOffset;
    for (int32_t y = top; y < bottom; ++y) {
        // Image coordinates are turned into block coordinates: in a band whose top is 100, image
        // row 105 is row 5.
        uint8_t* row = Row(y - m_bounds.top);
        for (int32_t x = left; x < right; ++x) {
            uint8_t* p =
                row + static_cast<intptr_t>(x - m_bounds.left) * m_format.bytesPerPixel + first * off;
            // The table interleaves the three channels, 768 bytes in all: value 10 of the second
            // sample is looked up at 3 * 10 + 1 = 31.
            for (int32_t s = 0; s < 3; ++s)
                p[s * off] = table[3 * p[s * off] + s];
        }
    }
}

// Writes the byte value over whole rows, padding included; in a bilevel block it is therefore a
// pattern of eight pixels, not a pixel value.
void CImageData::Fill(uint8_t value) {
    CheckLayout();
    if (m_buffer == nullptr)
        return;
    for (int32_t y = 0; y < Rows(); ++y)
        std::memset(Row(y), value, static_cast<size_t>(m_format.bytesPerRow));
}

// Crops or widens evenly on both sides, keeping the pixels centred. The new stride must hold the
// new width, and this is tested before anything is allocated, so a refusal leaves the block as it
// was.
void CImageData::ResizeWidth(int32_t newWidth, int32_t newBytesPerRow, uint8_t fill) {
    CheckLayout();
    ImageFormat resized = m_format;
    resized.bytesPerRow = newBytesPerRow;
    if (newWidth < 0 || newBytesPerRow < 0 || RowExtent(resized, newWidth) > newBytesPerRow)
        ComThrow(kComErrPixelType);
    const uint32_t size = NewBufferSize(resized);
    auto* fresh = static_cast<uint8_t*>(ComMem_Alloc(size, 0));
    if (fresh == nullptr)
        ComThrow(kComErrOutOfMemory);
    // Filling the whole buffer first gives the margins and the padding their value; the copy then
    // writes just the kept pixels.
    std::memset(fresh, fill, size);
    const int32_t oldWidth = Width();
    const int32_t kept = oldWidth < newWidth ? oldWidth : newWidth;
    // At most one of the two offsets is non-zero. From 60 to 100 pixels the old row starts at 20;
    // from 100 to 60 reading starts at 20. An odd difference puts the extra pixel on the right.
    const int32_t into = newWidth > oldWidth ? (newWidth - oldWidth) / 2 : 0;
    const int32_t from = oldWidth > newWidth ? (oldWidth - newWidth) / 2 : 0;
    if (m_buffer != nullptr && m_format.pixelType >= 1 && m_format.pixelType <= 9) {
        const PixelLayout layout = LayoutOf(m_format);
        WithPixelKind(PixelKindOf(m_format.pixelType), [&](auto kind) {
            constexpr PixelKind K = decltype(kind)::value;
            for (int32_t y = 0; y < Rows(); ++y) {
                uint8_t* out = fresh + static_cast<intptr_t>(y) * newBytesPerRow;
                for (int32_t x = 0; x < kept; ++x)
                    SetPixel<K>(out, into + x, layout, GetPixel<K>(Row(y), from + x, layout));
            }
        });
    }
    ReplaceBuffer(fresh);
    m_format = resized;
    // The left edge stays and the right edge moves, although the pixels were centred; imageWidth
    // is not changed.
    m_bounds.right = m_bounds.left + newWidth;
}

// Moves the block's place in the image; the pixels, width and row count stay the same.
void CImageData::Offset(int16_t dx, int16_t dy) {
    m_bounds.left += dx;
    m_bounds.right += dx;
    m_bounds.top += dy;
    m_bounds.bottom += dy;
}

// Writes a type 3 block of the same size into one sample of each pixel. Mismatched blocks, missing
// buffers and a negative channel are ignored silently, so the caller gets no sign that nothing was
// copied.
void CImageData::CopyChannelIn(const CImageData& grey, int32_t channel) {
    if (grey.m_format.pixelType != 3 || grey.Width() != Width() || grey.Rows() != Rows())
        return;
    if (m_buffer == nullptr || grey.m_buffer == nullptr || channel < 0)
        return;
    CheckLayout();
    grey.CheckLayout();
    // Offset of the last byte touched in a row. With 100 pixels of 3 packed bytes, channel 2
    // reaches 299 and fits a 300-byte row; channel 3 would reach 300 and is refused.
    const int64_t reach =
        static_cast<int64_t>(Width() - 1) * m_format.bytesPerPixel + channel * m_format.sampleOffset;
    if (Width() > 0 && reach >= m_format.bytesPerRow)
        return;
    for (int32_t y = 0; y < Rows(); ++y) {
        const uint8_t* in = grey.Row(y);
        uint8_t* p = Row(y) + channel * m_format.sampleOffset;
        for (int32_t x = 0; x < Width(); ++x, p += m_format.bytesPerPixel)
            *p = in[x];
    }
}

// The reverse of CopyChannelIn, under the same conditions: the grey block must already have its
// buffer, and its format is not changed.
void CImageData::CopyChannelOut(CImageData& grey, int32_t channel) const {
    if (grey.m_format.pixelType != 3 || grey.Width() != Width() || grey.Rows() != Rows())
        return;
    if (m_buffer == nullptr || grey.m_buffer == nullptr || channel < 0)
        return;
    CheckLayout();
    grey.CheckLayout();
    const int64_t reach =
        static_cast<int64_t>(Width() - 1) * m_format.bytesPerPixel + channel * m_format.sampleOffset;
    if (Width() > 0 && reach >= m_format.bytesPerRow)
        return;
    for (int32_t y = 0; y < Rows(); ++y) {
        uint8_t* out = grey.Row(y);
        const uint8_t* p = Row(y) + channel * m_format.sampleOffset;
        for (int32_t x = 0; x < Width(); ++x, p += m_format.bytesPerPixel)
            out[x] = *p;
    }
}

// Counts the blank lines from one edge inwards up to the first line with a non-white pixel: side 1
// from the top, 2 from the left, 3 from the bottom, 4 from the right. An invalid side gives 0; a
// missing buffer or a pixel type without a test gives the full count, as if everything were blank.
int32_t CImageData::EdgeRun(int32_t side) const {
    if (side < 1 || side > 4)
        return 0;
    const bool columns = side == 2 || side == 4;
    const int32_t total = columns ? Width() : Rows();
    const int32_t type = m_format.pixelType;
    if (m_buffer == nullptr || (type != 1 && type != 3 && type != 7 && type != 8 && type != 9))
        return total;
    CheckLayout();
    const int32_t width = Width();
    const int32_t rows = Rows();
    const int32_t off = m_format.sampleOffset;
    // Whether pixel (x, y) stops the run: a clear bit, or a sample other than 255. The test is
    // chosen once for the pixel type.
    using StopTest = bool (*)(const uint8_t* row, int32_t x, int32_t bytesPerPixel, int32_t off);
    StopTest test;
    switch (type) {
    case 1:
        test = &EdgePixelStops<1>;
        break;
    case 3:
        test = &EdgePixelStops<3>;
        break;
    case 7:
        test = &EdgePixelStops<7>;
        break;
    case 8:
        test = &EdgePixelStops<8>;
        break;
    default:
        test = &EdgePixelStops<9>;
        break;
    }
    const int32_t bpp = m_format.bytesPerPixel;
    auto stops = [&](int32_t x, int32_t y) -> bool { return test(Row(y), x, bpp, off); };
    auto rowStops = [&](int32_t y) -> bool {
        if (type == 1) {
            // Bilevel rows are read a byte at a time, the last byte masked to the row's width.
            const uint8_t* row = Row(y);
            const int32_t bytes = (width + 7) / 8;
            for (int32_t i = 0; i < bytes; ++i) {
                uint8_t mask = 0xFF;
                // Keeps the pixel bits of a partly used last byte: a width of 13 uses 5 bits, so
                // the mask is 0xF8 and padding cannot stop the run.
                if (i == bytes - 1 && (width & 7) != 0)
                    mask = static_cast<uint8_t>(0xFF << (8 - (width & 7)));
                if ((row[i] & mask) != mask)
                    return true;
            }
            return false;
        }
        for (int32_t x = 0; x < width; ++x) {
            if (stops(x, y))
                return true;
        }
        return false;
    };
    auto columnStops = [&](int32_t x) -> bool {
        for (int32_t y = 0; y < rows; ++y) {
            if (stops(x, y))
                return true;
        }
        return false;
    };
    // n is both the distance from the edge and the number of blank lines passed, so it is the
    // result as soon as a line stops the run.
    for (int32_t n = 0; n < total; ++n) {
        bool stop;
        switch (side) {
        case 1:
            stop = rowStops(n);
            break;
        case 3:
            stop = rowStops(rows - 1 - n);
            break;
        case 2:
            stop = columnStops(n);
            break;
        default:
            stop = columnStops(width - 1 - n);
            break;
        }
        if (stop)
            return n;
    }
    return total;
}
