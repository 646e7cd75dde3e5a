#include "scandesk/Image/ImageMemoryFiles.h"

#include <new>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComErrors.h"

uint32_t ImageRegionBufferSize(CComImage* image, const ImageRect* rect) {
    ImageRect r;
    if (rect != nullptr) {
        r = *rect;
    } else {
        image->GetBounds(&r);
    }
    ImageFormat format;
    image->GetFormat(&format);
    const int64_t rowBytes = (int64_t{image->GetRowBytes(r.right - r.left, format.pixelType)} + 3) / 4 * 4;
    const int64_t rows = r.bottom > r.top ? r.bottom - r.top : 0;
    const int64_t size = rows * rowBytes + 2048;
    if (size > UINT32_MAX - 4096)
        ComThrow(kComErrOutOfMemory);
    return static_cast<uint32_t>(size);
}

CMemoryFile* CreateSizedMemoryFile(uint32_t size) {
    auto* file = new (std::nothrow) CMemoryFile();
    if (file == nullptr)
        ComThrow(kComErrOutOfMemory);
    file->Reset(size);
    return file;
}

CMemoryFile* CreateRegionMemoryFile(CComImage* image, const ImageRect* rect) {
    return CreateSizedMemoryFile(ImageRegionBufferSize(image, rect));
}
