/*
 * Chooses a dither object by kind number and supplies the row reading and output buffering a
 * reduction works with. Source rows are unpacked to RGB or grey values, and results go through a
 * DitherOutput, which reuses the block's own buffer when the new rows fit and otherwise allocates
 * one. The block keeps its old format until Commit, so a reduction has to end with that call;
 * without it a new buffer is freed again.
 */
#include "scandesk/Image/CDither.h"

#include <new>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/CColorDither.h"
#include "scandesk/Image/CErrorDiffusionDither.h"
#include "scandesk/Image/COrderedDither.h"
#include "scandesk/Image/Dither_internal.h"
#include "scandesk/Image/Palette.h"

namespace {

template <typename T, typename... Args> CDither* NewDitherOf(Args... args) {
    CDither* dither = new (std::nothrow) T(args...);
    if (dither == nullptr)
        ComThrow(kComErrOutOfMemory);
    return dither;
}

// The luminance of the shared tables, Y = (19595 R + 38470 G + 7471 B + 32768) >> 16, without
// holding a reference on them for every band.
inline uint8_t DitherGrey(const uint8_t* c) {
    // The weights add up to 65536, so white stays 255 and the sum fits 32 bits; 32768 rounds to
    // nearest. Pure red gives (19595 * 255 + 32768) >> 16 = 76.
    return static_cast<uint8_t>((19595u * c[0] + 38470u * c[1] + 7471u * c[2] + 32768u) >> 16);
}

} // namespace

CDither* CreateBilevelDither(int32_t kind) {
    if (kind >= 1 && kind <= 9)
        return NewDitherOf<COrderedDither>(int16_t{2}, kind);
    if (kind >= 100 && kind <= 102)
        return NewDitherOf<CErrorDiffusionDither>(int16_t{256}, kind);
    if (kind == 200)
        return NewDitherOf<CColorDither>(int32_t{2}, int32_t{1});
    if (kind == 300)
        return NewDitherOf<CSystemDither>();
    return nullptr;
}

CDither* CreatePaletteDither(int32_t kind) {
    if ((kind >= 1 && kind <= 9) || kind == 200)
        return NewDitherOf<CColorDither>(int32_t{16}, int32_t{0});
    if (kind >= 100 && kind <= 102)
        return NewDitherOf<CErrorDiffusionDither>(int16_t{256}, kind);
    if (kind == 300)
        return NewDitherOf<CSystemDither>();
    return nullptr;
}

// Unpacks row y to three bytes a pixel. Without a palette the sample or index itself serves as a
// grey; an unsupported pixel type answers false, with rgb already resized but not filled.
bool Dither_RowColors(const CImageData& block, int32_t y, std::vector<uint8_t>& rgb) {
    ImageFormat f;
    block.GetFormat(&f);
    const int32_t width = block.Width();
    rgb.resize(static_cast<size_t>(width > 0 ? width : 0) * 3);
    const uint8_t* row = block.Row(y);
    switch (f.pixelType) {
    case 3:
    case 5:
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* out = &rgb[static_cast<size_t>(x) * 3];
            if (f.palette == nullptr) {
                out[0] = out[1] = out[2] = row[x];
            } else {
                Palette_Color(f.palette, row[x], out);
            }
        }
        return true;
    case 7:
    case 8: {
        const int32_t off = f.sampleOffset;
        // Type 8 skips its first sample; off is the distance between samples of one pixel, so the
        // same loop reads packed and separated samples.
        const uint8_t* p = row + (f.pixelType == 8 ? off : 0);
        for (int32_t x = 0; x < width; ++x, p += f.bytesPerPixel) {
            uint8_t* out = &rgb[static_cast<size_t>(x) * 3];
            out[0] = p[0];
            out[1] = p[off];
            out[2] = p[2 * off];
        }
        return true;
    }
    default:
        return false;
    }
}

bool Dither_RowGrey(const CImageData& block, int32_t y, std::vector<uint8_t>& grey) {
    ImageFormat f;
    block.GetFormat(&f);
    const int32_t width = block.Width();
    grey.resize(static_cast<size_t>(width > 0 ? width : 0));
    // Type 3 samples are taken directly, even when the format carries a palette, whereas
    // Dither_RowColors would look them up.
    if (f.pixelType == 3) {
        const uint8_t* row = block.Row(y);
        for (int32_t x = 0; x < width; ++x)
            grey[static_cast<size_t>(x)] = row[x];
        return true;
    }
    std::vector<uint8_t> rgb;
    if (!Dither_RowColors(block, y, rgb))
        return false;
    for (int32_t x = 0; x < width; ++x)
        grey[static_cast<size_t>(x)] = DitherGrey(&rgb[static_cast<size_t>(x) * 3]);
    return true;
}

DitherOutput::DitherOutput(CImageData* block, int32_t newRowBytes)
    : m_block(block), m_base(nullptr), m_fresh(nullptr), m_rowBytes(newRowBytes) {
    ImageFormat f;
    block->GetFormat(&f);
    // 64-bit arithmetic keeps large blocks from wrapping. Example: 50 rows of 100 bytes need 5001
    // bytes.
    const int64_t needed = static_cast<int64_t>(block->Rows()) * newRowBytes + 1;
    // Row y is written after row y is read; it must not reach row y + 1 of the source.
    if (block->GetBuffer() != nullptr && newRowBytes <= f.bytesPerRow &&
        ComMem_Size(block->GetBuffer()) >= needed) {
        m_base = static_cast<uint8_t*>(block->GetBuffer());
        return;
    }
    if (needed > static_cast<int64_t>(UINT32_MAX) - 8)
        ComThrow(kComErrOutOfMemory);
    m_fresh = ComMem_Alloc(static_cast<uint32_t>(needed), 1);
    if (m_fresh == nullptr)
        ComThrow(kComErrOutOfMemory);
    m_base = static_cast<uint8_t*>(m_fresh);
}

DitherOutput::~DitherOutput() {
    ComMem_Free(m_fresh);
}

void DitherOutput::Commit(const ImageFormat& format) {
    // SetBuffer adopts a new buffer and frees the old one if the block owned it; with the old
    // buffer only the format changes. Clearing m_fresh afterwards keeps the destructor from
    // freeing what the block now owns.
    m_block->SetBuffer(format, m_fresh != nullptr ? m_fresh : m_block->GetBuffer());
    m_fresh = nullptr;
}
