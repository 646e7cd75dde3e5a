/*
 * Serves pixels held in an attached memory block through the row methods of an image. AttachBlock
 * makes the block's format and bounds the image's own and must come before rows can move. ReadRows
 * and WriteRows then intersect the other block's bounds with the image's and copy the shared
 * pixels in opposite directions. Bounds on both sides are in one coordinate system, so each
 * buffer's own left and top are subtracted to find a place in it. With no block or buffer
 * attached, no pixels move.
 */
#include "scandesk/Image/CImgDataImage.h"

#include <cstring>
#include <new>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/PixelType.h"

namespace {

// Bits a pixel of the type occupies in a row: 1, 4 (types 2 and 4) or 8 x bytes per pixel.
int32_t ImgDataBitsPerPixel(const ImageFormat& f) {
    switch (f.pixelType) {
    case 1:
        return 1;
    case 2:
    case 4:
        return 4;
    default:
        // A pixel size of 0 or less counts as one byte, so these types give at least 8 bits and
        // the callers take the byte-copy path.
        return 8 * (f.bytesPerPixel > 0 ? f.bytesPerPixel : 1);
    }
}

// Copies `count` pixels of `bits` bits (1 or 4) from pixel `from` of one row to pixel `to` of
// another, complementing them when `invert` is set. Pixels outside the copied run keep their
// bits, so rows that do not start on a byte boundary merge with what is stored.
void ImgDataCopyBits(const uint8_t* source, int32_t from, uint8_t* target, int32_t to, int32_t count,
                     int32_t bits, bool invert) {
    const int32_t perByte = 8 / bits;
    const uint32_t mask = (1u << bits) - 1;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t s = from + i, t = to + i;
        // 1-bit pixels run from the most significant bit; 4-bit pixel 2k is the low nibble of byte k.
        const int32_t sShift = bits == 1 ? 7 - (s & 7) : (s & 1) * 4;
        const int32_t tShift = bits == 1 ? 7 - (t & 7) : (t & 1) * 4;
        // 1-bit pixel 10 is in byte 1 at shift 7 - 2 = 5; 4-bit pixel 5 is in byte 2 at shift 4,
        // the high nibble.
        uint32_t v = (source[s / perByte] >> sShift) & mask;
        if (invert)
            v ^= mask;
        uint8_t& out = target[t / perByte];
        // Clears only this pixel's bits before setting them, so the neighbours in the same byte
        // survive.
        out = static_cast<uint8_t>((out & ~(mask << tShift)) | (v << tShift));
    }
}

// The columns and rows two rectangles share.
struct ImgDataOverlap {
    // Counts are zero or negative when the rectangles do not meet, so callers must test them
    // before copying.
    int32_t firstColumn, columns, firstRow, rows;
};

// Right and bottom are exclusive. Image columns 0 to 100 against block columns 80 to 120 give
// first column 80 and 20 columns; a block starting at column 120 gives -20.
ImgDataOverlap ImgDataOverlapOf(const ImageRect& image, const ImageBounds& block) {
    const int32_t left = block.left > image.left ? block.left : image.left;
    const int32_t right = block.right < image.right ? block.right : image.right;
    const int32_t top = block.top > image.top ? block.top : image.top;
    const int32_t bottom = block.bottom < image.bottom ? block.bottom : image.bottom;
    return ImgDataOverlap{left, right - left, top, bottom - top};
}

} // namespace

CImgDataImage::CImgDataImage(int32_t resolutionX, int32_t resolutionY)
    : CComImage(resolutionX, resolutionY) {}

CImgDataImage::~CImgDataImage() {
    if (m_ownsBlock == 1)
        delete m_block;
}

void CImgDataImage::AttachBlock(CImageData* block, int owns) {
    // The new file is created and opened before any member changes, so a failure here leaves the
    // image with its former block and file.
    auto* file = new (std::nothrow) CMemoryFile(1);
    if (file == nullptr)
        ComThrow(kComErrOutOfMemory);
    try {
        file->OpenAlways(CComFile::kModeRead | CComFile::kModeWrite);
    } catch (...) {
        delete file;
        throw;
    }
    // Attaching the block already held must not delete it; only its ownership is updated then.
    if (m_ownsBlock == 1 && m_block != block)
        delete m_block;
    m_block = block;
    m_ownsBlock = owns;
    ImageFormat format;
    block->GetFormat(&format);
    // The image's palette is its own copy; the block keeps its record.
    m_format = ImageFormat{format.pixelType, format.bytesPerRow, format.bytesPerPixel, format.sampleOffset,
                           m_format.palette};
    // m_format still carries the previous palette here, so SetPalette can see it when the copy
    // takes its place.
    SetPalette(static_cast<PaletteRecord*>(ComMem_Duplicate(format.palette)));
    ImageBounds b;
    block->GetBounds(&b);
    // The image keeps the block's position instead of moving to 0, 0, which is why the row methods
    // subtract m_bounds.left and m_bounds.top.
    m_bounds = ImageRect{b.left, b.top, b.right, b.bottom};
    if (m_file != nullptr && m_fileNotOwned == 0)
        delete m_file;
    m_file = file;
    m_fileNotOwned = 0;
}

void CImgDataImage::ReadRows(CImageData* request) {
    ImageBounds b;
    request->GetBounds(&b);
    ImageFormat format = m_format;
    // The request may be narrower or wider than the image, so its row size is worked out from its
    // own width.
    format.bytesPerRow = GetRowBytes(b.right - b.left, m_format.pixelType);
    // Allocation comes before the early returns, so the request is set up in the image's format
    // even when nothing overlaps.
    request->Allocate(format);
    if (m_block == nullptr || m_block->GetBuffer() == nullptr)
        return;
    const ImgDataOverlap o = ImgDataOverlapOf(m_bounds, b);
    // A negative column count would turn into a huge size_t in the memcpy below.
    if (o.columns <= 0 || o.rows <= 0)
        return;
    const int32_t bits = ImgDataBitsPerPixel(m_format);
    for (int32_t y = o.firstRow; y < o.firstRow + o.rows; ++y) {
        const uint8_t* source = m_block->Row(y - m_bounds.top);
        uint8_t* target = request->Row(y - b.top);
        if (bits < 8) {
            ImgDataCopyBits(source, o.firstColumn - m_bounds.left, target, o.firstColumn - b.left, o.columns,
                            bits, m_format.pixelType == 1);
        } else {
            const int32_t bytes = bits / 8;
            // For 3-byte pixels, an image whose left is 10 and a request whose left is 15, copying
            // starts 15 bytes into the source row and at byte 0 of the target row.
            std::memcpy(target + static_cast<size_t>(o.firstColumn - b.left) * bytes,
                        source + static_cast<size_t>(o.firstColumn - m_bounds.left) * bytes,
                        static_cast<size_t>(o.columns) * bytes);
        }
    }
}

// No conversion takes place: the incoming rows are read with the image's own pixel size, so the
// caller has to supply them in the image's format.
void CImgDataImage::WriteRows(CImageData* block) {
    ImageBounds b;
    block->GetBounds(&b);
    if (m_block != nullptr && m_block->GetBuffer() != nullptr && block->GetBuffer() != nullptr) {
        const ImgDataOverlap o = ImgDataOverlapOf(m_bounds, b);
        const int32_t bits = ImgDataBitsPerPixel(m_format);
        // The column test sits in the loop condition, so an overlap without columns skips the
        // copy, and one without rows ends at once.
        for (int32_t y = o.firstRow; o.columns > 0 && y < o.firstRow + o.rows; ++y) {
            const uint8_t* source = block->Row(y - b.top);
            uint8_t* target = m_block->Row(y - m_bounds.top);
            if (bits < 8) {
                ImgDataCopyBits(source, o.firstColumn - b.left, target, o.firstColumn - m_bounds.left,
                                o.columns, bits, m_format.pixelType == 1);
            } else {
                const int32_t bytes = bits / 8;
                std::memcpy(target + static_cast<size_t>(o.firstColumn - m_bounds.left) * bytes,
                            source + static_cast<size_t>(o.firstColumn - b.left) * bytes,
                            static_cast<size_t>(o.columns) * bytes);
            }
        }
    }
    // Runs even when nothing was copied, so the caller's block always learns the image's size.
    b.imageWidth = m_bounds.right - m_bounds.left;
    b.imageHeight = m_bounds.bottom - m_bounds.top;
    block->SetBounds(b);
}
