#pragma once

#include <cstdint>

/// The neighbourhood window of a filter: the output pixel (x, y) looks at image columns x - anchor_x to
/// x - anchor_x + width - 1 and rows y - anchor_y to y - anchor_y + height - 1.
struct RstFilterWindow {
    int32_t width;
    int32_t height;
    int32_t anchor_x;
    int32_t anchor_y;

    /// True for a window of at least 1 x 1 whose anchor lies inside it.
    bool valid() const {
        return width >= 1 && height >= 1 && anchor_x >= 0 && anchor_x < width && anchor_y >= 0 &&
               anchor_y < height;
    }
};
