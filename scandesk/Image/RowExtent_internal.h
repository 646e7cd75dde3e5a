#pragma once
// How far into its bytes a row of image data reaches, for the block operations of CImageData.

#include <cstdint>

#include "scandesk/Image/ImageFormat.h"
#include "scandesk/Image/PixelType.h"

// Bytes a row of `width` pixels reaches into under the format.
inline int64_t RowExtent(const ImageFormat& f, int32_t width) {
    if (width <= 0)
        return 0;
    if (f.pixelType >= 7 && f.pixelType <= 9) {
        const int32_t samples = PixelType_SampleCount(f.pixelType);
        return static_cast<int64_t>(width - 1) * f.bytesPerPixel +
               static_cast<int64_t>(samples - 1) * f.sampleOffset + 1;
    }
    return PixelType_BytesPerRow(width, f.pixelType);
}
