/*
 * The common base of the image classes: it owns an image's file, palette, description and bitmap,
 * and offers shared services for file access and for clipping row requests. Create makes an image
 * object for a type number, and SniffImageType derives such a number from a file's first bytes.
 * All live images share one display palette and the YCC tables; the constructor acquires them and
 * the destructor releases them, with a plain counter that has no locking.
 */
#include "scandesk/Image/CComImage.h"

#include <cstring>
#include <new>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/CBMPImage.h"
#include "scandesk/Image/CDIBPalette.h"
#include "scandesk/Image/CDIBitmap.h"
#include "scandesk/Image/CImgDataImage.h"
#include "scandesk/Image/CJPEGImage.h"
#include "scandesk/Image/CPlacedImage.h"
#include "scandesk/Image/CUnifiedImage.h"
#include "scandesk/Image/PixelType.h"
#include "scandesk/Image/SharedDisplayPalette_internal.h"
#include "scandesk/Common/YccTables.h"

namespace {

// Live image objects and the display palette they share (standard colour table 0), made with
// the first image and deleted with the last, on the user-interface thread.
int g_liveImages = 0;
CDIBPalette* g_sharedDisplayPalette = nullptr;
// The TIFF image class lives with the codecs, above the toolkit, and installs its maker here.
CComImage::ImageMaker g_tiffImageMaker = nullptr;

} // namespace

// Null while no image exists. The palette is deleted with the last image, so callers must not keep
// the pointer beyond that or delete it.
CDIBPalette* ComImage_SharedDisplayPalette() {
    return g_sharedDisplayPalette;
}

CComImage::CComImage(int32_t resolutionX, int32_t resolutionY) : m_resolution{resolutionX, resolutionY} {
    if (g_liveImages == 0) {
        auto* shared = new (std::nothrow) CDIBPalette;
        if (shared == nullptr)
            ComThrow(kComErrOutOfMemory);
        // The global pointer and the counter change only after the table has loaded, so a failure
        // here leaves both as they were.
        try {
            shared->CreateFromStandardTable(0);
        } catch (...) {
            delete shared;
            throw;
        }
        g_sharedDisplayPalette = shared;
    }
    ++g_liveImages;
    // The destructor does not run for an object whose constructor throws, so the count and the
    // shared palette are undone here by hand.
    if (YccTables_Acquire() == 0) {
        if (--g_liveImages == 0) {
            delete g_sharedDisplayPalette;
            g_sharedDisplayPalette = nullptr;
        }
        ComThrow(kComErrOutOfMemory);
    }
}

CComImage::~CComImage() {
    delete m_dib;
    delete m_displayPalette;
    ComMem_Free(m_format.palette);
    // This needs the file object, so it comes before the object itself may be deleted. The
    // exception is swallowed because one leaving a destructor would end the program.
    if (m_file != nullptr && m_deleteFile == 1) {
        try {
            m_file->Delete();
        } catch (...) {
            // A destructor reports nothing; the file stays.
        }
    }
    // A file marked as not owned stays open for whoever supplied it; otherwise the image deletes
    // the object.
    if (m_file != nullptr && m_fileNotOwned == 0)
        delete m_file;
    if (--g_liveImages == 0) {
        delete g_sharedDisplayPalette;
        g_sharedDisplayPalette = nullptr;
    }
    ComMem_Free(m_description);
    YccTables_Release();
}

int32_t CComImage::GetRowBytes(int32_t width, int32_t pixelType) {
    return PixelType_BytesPerRow(width, pixelType);
}
int32_t CComImage::GetBitsPerSample(int32_t pixelType) {
    return PixelType_BitsPerSample(pixelType);
}
int32_t CComImage::GetSamplesPerPixel(int32_t pixelType) {
    return PixelType_Samples(pixelType);
}

// Only origin 1 takes the base offset into account. With a base of 100, Seek(20, 1) asks for
// position 120, and Tell at 120 returns 20. Unlike Flush, these calls need a file to be set.
void CComImage::Seek(int32_t offset, int origin) {
    m_file->SetPosition(origin == 1 ? m_baseOffset + offset : offset, origin);
}
int32_t CComImage::Tell() {
    return m_file->GetPosition() - m_baseOffset;
}
uint32_t CComImage::Read(void* buffer, uint32_t count) {
    return m_file->Read(buffer, count);
}
uint32_t CComImage::Write(const void* buffer, uint32_t count) {
    return m_file->Write(buffer, count);
}
int CComImage::Flush() {
    if (m_file == nullptr)
        return 0;
    m_file->Flush();
    return 0;
}

// Keeps its own copy, without adding a terminator. The old text is freed first, so the argument
// must not point into it. A null or empty text just clears the description.
void CComImage::SetDescription(const char* text, uint16_t length) {
    m_description = static_cast<char*>(ComMem_Free(m_description));
    m_descriptionLength = 0;
    if (text == nullptr || length == 0)
        return;
    m_description = static_cast<char*>(ComMem_Alloc(length, 0));
    if (m_description == nullptr)
        ComThrow(kComErrOutOfMemory);
    std::memcpy(m_description, text, length);
    m_descriptionLength = length;
}

void CComImage::CopyDescription(char* buffer, uint32_t capacity, uint16_t* length) const {
    *length = m_descriptionLength;
    // The length is reported in any case, so a caller can pass a null buffer to learn the size. A
    // text longer than the capacity is not copied at all, rather than cut short.
    if (buffer != nullptr && m_description != nullptr && m_descriptionLength <= capacity)
        std::memcpy(buffer, m_description, m_descriptionLength);
}

void CComImage::GetBounds16(ImageRect* out) {
    ImageRect bounds;
    GetBounds(&bounds);
    ClampRect16(bounds, out);
}

void CComImage::SetPalette(PaletteRecord* palette) {
    // The image takes ownership of the palette. Without this test, setting the same pointer again
    // would free the palette and then keep it.
    if (palette == m_format.palette)
        return;
    ComMem_Free(m_format.palette);
    m_format.palette = palette;
    RebuildDisplayPalette();
}

// Width, height and row bytes describe the whole block, while rows and columns cover only the part
// inside the image. For an image 100 wide and a block from 80 to 120, the width is 40 and columns
// is 20. A block beyond the image gives zero or negative counts.
int32_t CComImage::ClipRequest(const CImageData& block, Request* out) {
    ImageBounds b;
    block.GetBounds(&b);
    out->firstColumn = b.left > 0 ? b.left : 0;
    out->firstRow = b.top > 0 ? b.top : 0;
    out->width = b.right - b.left;
    out->height = b.bottom - b.top;
    out->columns = (m_bounds.right < b.right ? m_bounds.right : b.right) - out->firstColumn;
    out->rows = (m_bounds.bottom < b.bottom ? m_bounds.bottom : b.bottom) - out->firstRow;
    out->rowBytes = GetRowBytes(out->width, m_format.pixelType);
    return out->rowBytes;
}

// The block is allocated at its full size even when it misses the image. The result tells the
// caller whether there is anything to read.
bool CComImage::AllocateRequest(CImageData* block, Request* out) {
    ClipRequest(*block, out);
    ImageFormat format = m_format;
    format.bytesPerRow = out->rowBytes;
    block->Allocate(format);
    return out->rows > 0 && out->columns > 0;
}

void CComImage::CloseFile() {
    if (m_file != nullptr)
        m_file->Close();
}

int CComImage::DeleteFile() {
    if (m_file != nullptr)
        m_file->Delete();
    return 0;
}

int CComImage::IsBuffered() const {
    return m_file != nullptr ? m_file->IsBuffered() : 0;
}

void CComImage::SetBufferSize(int32_t size) {
    if (m_file != nullptr)
        m_file->SetBufferSize(size);
}

CComImage* CComImage::Create(int type) {
    CComImage* image = nullptr;
    switch (type) {
    case kTypeTiff:
        // The TIFF maker is installed at run time, so this type fails with the image type error
        // until SetTiffImageMaker has been called.
        if (g_tiffImageMaker == nullptr)
            ComThrow(kComErrImageType);
        image = g_tiffImageMaker(kDefaultResolution, kDefaultResolution);
        break;
    case kTypeJpeg:
        image = new (std::nothrow) CJPEGImage(kDefaultResolution, kDefaultResolution);
        break;
    case kTypeUnified:
        image = new (std::nothrow) CUnifiedImage(kDefaultResolution, kDefaultResolution);
        break;
    case kTypePlaced:
        image = new (std::nothrow) CPlacedImage(kDefaultResolution, kDefaultResolution);
        break;
    case kTypeImageData:
        image = new (std::nothrow) CImgDataImage(kDefaultResolution, kDefaultResolution);
        break;
    case kTypeBmp:
        image = new (std::nothrow) CBMPImage(kDefaultResolution, kDefaultResolution);
        break;
    default:
        ComThrow(kComErrImageType);
    }
    // Catches a failed allocation in every branch, and a null from the TIFF maker too. The caller
    // receives the new object and has to delete it.
    if (image == nullptr)
        ComThrow(kComErrOutOfMemory);
    return image;
}

// Returns the old maker so that a caller can put it back later.
CComImage::ImageMaker CComImage::SetTiffImageMaker(ImageMaker maker) {
    ImageMaker previous = g_tiffImageMaker;
    g_tiffImageMaker = maker;
    return previous;
}

// Each test checks count before touching the bytes, so short input is fine and ends in -1 if
// nothing matches. The signatures exclude one another, so their order does not affect the result.
int SniffImageType(const uint8_t* b, uint32_t count) {
    if (count >= 2 && ((b[0] == 'M' && b[1] == 'M') || (b[0] == 'I' && b[1] == 'I')))
        return 1;
    if (count >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0)
        return 4;
    if (count >= 2 && b[0] == 'B' && b[1] == 'M')
        return 6;
    if (count >= 2 && b[0] == 0xFF && b[1] == 0xD8)
        return 2;
    // Byte 1 is not compared; the text occupies bytes 2 to 6, hence the minimum of 7.
    if (count >= 7 && b[0] == 0x80 && std::memcmp(b + 2, "DSCIM", 5) == 0)
        return 3;
    return -1;
}

void ClampRect16(const ImageRect& rect, ImageRect* out) {
    // Limits each edge instead of letting it wrap: 40000 becomes 32767, where a cast to 16 bits
    // would give -25536.
    auto clamp = [](int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; };
    *out = {clamp(rect.left), clamp(rect.top), clamp(rect.right), clamp(rect.bottom)};
}
