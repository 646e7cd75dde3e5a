/*
 * Integer point and rectangle arithmetic; IntersectRect builds on Intersect and adds a test for a
 * non-empty overlap.
 */
#include "scandesk/imgproc/IntRect.h"

#include <algorithm>

// Saturates instead of wrapping: 40000 becomes 32767.
IntPoint16 IntPoint16::Clamped(IntPoint p) {
    return IntPoint16{static_cast<int16_t>(std::clamp(p.y, -32768, 32767)),
                      static_cast<int16_t>(std::clamp(p.x, -32768, 32767))};
}

// The right and bottom edges count as inside here. std::clamp needs ordered edges, so an inverted
// rectangle must go through Normalize first.
IntPoint IntRect::Clamp(IntPoint p) const {
    return IntPoint{std::clamp(p.x, left, right), std::clamp(p.y, top, bottom)};
}

void IntRect::Offset(int32_t dx, int32_t dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
}

void IntRect::Inset(int32_t dx, int32_t dy) {
    left += dx;
    top += dy;
    right -= dx;
    bottom -= dy;
}

void IntRect::Normalize() {
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
}

void IntRect::Intersect(const IntRect& o) {
    *this = IntRect(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                    std::min(bottom, o.bottom));
    // Rectangles that only touch, such as 0 to 10 and 10 to 20, keep an empty result at 10;
    // separate ones reset to the default. IntersectRect returns false for both.
    if (right < left || bottom < top)
        *this = IntRect();
}

void IntRect::Union(const IntRect& o) {
    *this = IntRect(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                    std::max(bottom, o.bottom));
}

bool IntersectRect(const IntRect& a, const IntRect& b, IntRect* out) {
    *out = a;
    out->Intersect(b);
    return out->left < out->right && out->top < out->bottom;
}
