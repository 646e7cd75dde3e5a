/*
 * Multiplies in 64 bits so that a huge block gives UINT32_MAX, not a wrapped size; empty bounds
 * give 1.
 */
#include "scandesk/Image/ImageFormat.h"

uint32_t ImageBufferSize(const ImageBounds& bounds, int32_t bytesPerRow) {
    const int64_t rows = bounds.bottom > bounds.top ? bounds.bottom - bounds.top : 0;
    const int64_t bytes = static_cast<int64_t>(bytesPerRow > 0 ? bytesPerRow : 0) * rows + 1;
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}
