/*
 * Works out how large a memory file must be for image data and creates it. ImageRegionBufferSize
 * asks an existing image for its format, while EstimateImageFileSize needs only a rectangle and
 * two types. Both add the spare bytes and pass through CheckedSize before CreateSizedMemoryFile
 * uses the result.
 */
#include "scandesk/Image/ImageMemoryFiles.h"

#include <new>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/PixelType.h"

namespace {

constexpr int32_t kJ6iRows = 576;
constexpr int64_t kSpareBytes = 2048;

// The margin of 4096 lets a caller add that much to the result without wrapping 32 bits.
uint32_t CheckedSize(int64_t size) {
    if (size > UINT32_MAX - 4096)
        ComThrow(kComErrOutOfMemory);
    return static_cast<uint32_t>(size);
}

} // namespace

uint32_t ImageRegionBufferSize(CComImage* image, const ImageRect* rect) {
    ImageRect r;
    if (rect != nullptr) {
        r = *rect;
    } else {
        image->GetBounds(&r);
    }
    ImageFormat format;
    image->GetFormat(&format);
    // Rounds up to whole 4-byte units: 301 bytes become 304.
    const int64_t rowBytes = (int64_t{image->GetRowBytes(r.right - r.left, format.pixelType)} + 3) / 4 * 4;
    const int64_t rows = r.bottom > r.top ? r.bottom - r.top : 0;
    return CheckedSize(rows * rowBytes + kSpareBytes);
}

uint32_t EstimateImageFileSize(int32_t pixelType, const ImageRect& rect, int imageType, RectClamp clamp) {
    ImageRect r = rect;
    if (clamp == RectClamp::kTo16Bits)
        ClampRect16(rect, &r);
    // Widened before subtracting, because the distance between two 32-bit edges can exceed 32
    // signed bits.
    const int64_t width = r.right > r.left ? int64_t{r.right} - r.left : 0;
    if (width > INT32_MAX / 4) // four bytes a pixel at most
        ComThrow(kComErrOutOfMemory);
    const int64_t b = PixelType_BytesPerRow(static_cast<int32_t>(width), pixelType);
    const int64_t rows = r.bottom > r.top ? int64_t{r.bottom} - r.top : 0;
    int64_t size;
    switch (imageType) {
    case CComImage::kTypeJpeg:
    case 10:
        // Counts on coded data taking half the raw bytes: 300 bytes by 100 rows give 15000, or
        // 17048 with the spare bytes.
        size = b * rows / 2;
        break;
    case CComImage::kTypeJ6i:
        size = b * kJ6iRows;
        break;
    case CComImage::kTypeBmp:
        size = (b + 3) / 4 * 4 * rows;
        break;
    default:
        size = b * rows;
        break;
    }
    return CheckedSize(size + kSpareBytes);
}

void GetImageExtent(CComImage* image, ImageRect* out, RectClamp clamp) {
    if (image == nullptr) {
        *out = {0, 0, 0, 0};
        return;
    }
    ImageRect r;
    image->GetBounds(&r);
    if (image->GetType() == CComImage::kTypeJ6i)
        r.bottom = r.top + kJ6iRows;
    // Comes after the J6I row count so that the new bottom is limited too: top 32700 gives bottom
    // 33276, cut to 32767.
    if (clamp == RectClamp::kTo16Bits)
        ClampRect16(r, &r);
    *out = r;
}

CMemoryFile* CreateSizedMemoryFile(uint32_t size) {
    // The nothrow form returns null, which lets the failure be reported as the project's own error
    // code instead of std::bad_alloc.
    auto* file = new (std::nothrow) CMemoryFile();
    if (file == nullptr)
        ComThrow(kComErrOutOfMemory);
    file->Reset(size);
    return file;
}

CMemoryFile* CreateRegionMemoryFile(CComImage* image, const ImageRect* rect) {
    return CreateSizedMemoryFile(ImageRegionBufferSize(image, rect));
}

CMemoryFile* CreateEstimatedMemoryFile(const ImageRect& rect, int imageType, int32_t pixelType,
                                       RectClamp clamp) {
    return CreateSizedMemoryFile(EstimateImageFileSize(pixelType, rect, imageType, clamp));
}
