#pragma once
// Position stepping shared by the row scalers: p = x0 + k * step for k = 0..count, each floored,
// advanced in 32.32 fixed point so that the loop adds integers only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scandesk/imgproc/Fixed32.h"

namespace scale_internal {

/// floor(x0 + k * step) - floor(x0) for k = 0..count (count + 1 values).
inline std::vector<int32_t> StepIndices(double x0, double step, int32_t count) {
    std::vector<int32_t> out(static_cast<size_t>(count > 0 ? count : 0) + 1);
    Fixed32 p = Fixed32::FromDouble(x0);
    const Fixed32 s = Fixed32::FromDouble(step);
    const int32_t base = p.integer;
    for (size_t k = 0; k < out.size(); ++k) {
        out[k] = p.integer - base;
        p += s;
    }
    return out;
}

/// Where channel c of a block's pixels starts and how pixels and rows are spaced.
struct Plane {
    uint8_t* base;
    int32_t bytesPerPixel;
    int32_t bytesPerRow;
    int32_t rows;
    int32_t columns;
    uint8_t* Row(int32_t y) const { return base + static_cast<intptr_t>(y) * bytesPerRow; }
};

inline int32_t ClampIndex(int32_t v, int32_t count) {
    return v < 0 ? 0 : v >= count ? count - 1 : v;
}

} // namespace scale_internal

#include "scandesk/Image/CImageData.h"

namespace scale_internal {

/// Channel c of the block.
inline Plane PlaneOf(const CImageData& block, int32_t channel) {
    ImageFormat f;
    block.GetFormat(&f);
    return Plane{static_cast<uint8_t*>(block.GetBuffer()) + static_cast<intptr_t>(channel) * f.sampleOffset,
                 f.bytesPerPixel, f.bytesPerRow, block.Rows(), block.Width()};
}

} // namespace scale_internal
