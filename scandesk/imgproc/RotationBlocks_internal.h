#pragma once
// The byte layout of an image block as the rotation engine's in-place steps see it.

#include <cstdint>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/PixelType.h"
#include "scandesk/imgproc/Fixed32.h"

namespace rotation_internal {

struct BlockLayout {
    uint8_t* base = nullptr;
    intptr_t stride = 0, bytesPerPixel = 0, sampleOffset = 0;
    int32_t channels = 0;
    uint32_t size = 0; // bytes in the buffer

    explicit BlockLayout(const CImageData& block) {
        ImageFormat f;
        block.GetFormat(&f);
        base = static_cast<uint8_t*>(block.GetBuffer());
        stride = f.bytesPerRow;
        bytesPerPixel = f.bytesPerPixel;
        sampleOffset = f.sampleOffset;
        channels = base == nullptr ? 0 : PixelType_SampleCount(f.pixelType);
        size = base == nullptr ? 0 : ComMem_Size(base);
    }
    /// Whether `rows` rows of `columns` pixels lie inside the buffer.
    bool Holds(int32_t columns, int32_t rows) const {
        if (columns <= 0 || rows <= 0)
            return true;
        if (base == nullptr || bytesPerPixel <= 0 || stride < columns * bytesPerPixel)
            return false;
        const int64_t last =
            static_cast<int64_t>(rows - 1) * stride + static_cast<int64_t>(columns) * bytesPerPixel;
        return last <= size;
    }
    uint8_t* At(int32_t x, int32_t y, int32_t c) const {
        return base + static_cast<intptr_t>(y) * stride + static_cast<intptr_t>(x) * bytesPerPixel +
               c * sampleOffset;
    }
};

/// Shifts one line of samples (`step` bytes apart) in place by p: L samples are written, bw are
/// the line's own (a neighbour at or beyond bw counts as 0). Left shifts run left to right and right
/// shifts right to left, so every sample is read before it is overwritten; samples not written keep
/// their contents. `table` is the blend table.
void ShearLine(uint8_t* line, intptr_t step, int32_t L, int32_t bw, Fixed32 p, const uint8_t* table);

} // namespace rotation_internal
