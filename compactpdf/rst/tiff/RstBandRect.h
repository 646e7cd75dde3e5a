#pragma once

#include <algorithm>
#include <cstdint>

/// A rectangle of rows and columns with inclusive bounds, possibly empty.
struct RstBandRect {
    bool empty = true;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = -1;
    int32_t bottom = -1;

    /// Empty when either is empty or they do not overlap; else the overlap.
    RstBandRect intersect(const RstBandRect& o) const {
        RstBandRect r;
        if (empty || o.empty)
            return r;
        r.left = std::max(left, o.left);
        r.top = std::max(top, o.top);
        r.right = std::min(right, o.right);
        r.bottom = std::min(bottom, o.bottom);
        r.empty = r.left > r.right || r.top > r.bottom;
        return r;
    }
};
