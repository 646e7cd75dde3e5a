#pragma once
// Integer rectangle of the image library: left and top inclusive, right and bottom exclusive.
// The same four 32-bit values as the toolkit's ImageRect, into which it converts freely.

#include <cstdint>

#include "scandesk/Image/CComImage.h"

struct IntPoint {
    int32_t x, y;
};

/// A 16-bit point, vertical coordinate first.
struct IntPoint16 {
    int16_t vertical, horizontal;

    /// Each coordinate limited to -32768..32767.
    static IntPoint16 Clamped(IntPoint p);
    /// Each coordinate cut to its low 16 bits.
    static IntPoint16 Truncated(IntPoint p) {
        return IntPoint16{static_cast<int16_t>(p.y), static_cast<int16_t>(p.x)};
    }
};

struct IntRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    IntRect() = default;
    IntRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
    IntRect(const ImageRect& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
    operator ImageRect() const { return ImageRect{left, top, right, bottom}; }

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    /// Height for axis 1, else width.
    int32_t Extent(int axis) const { return axis == 1 ? Height() : Width(); }
    bool IsValid() const { return !(right < left || bottom < top); }
    bool IsEmpty() const { return !(left < right && top < bottom); }
    /// Half-open: top <= y < bottom and left <= x < right.
    bool Contains(IntPoint p) const { return top <= p.y && p.y < bottom && left <= p.x && p.x < right; }
    /// The other rectangle lies within, edges included.
    bool Contains(const IntRect& r) const {
        return left <= r.left && top <= r.top && r.right <= right && r.bottom <= bottom;
    }
    /// y clamped to [top, bottom], x to [left, right].
    IntPoint Clamp(IntPoint p) const;
    void Offset(int32_t dx, int32_t dy);
    void Inset(int32_t dx, int32_t dy);
    void Normalize();
    /// {max left, max top, min right, min bottom}; all four 0 when the result is reversed.
    void Intersect(const IntRect& other);
    void Union(const IntRect& other);
    bool operator==(const IntRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const IntRect& o) const { return !(*this == o); }
};

/// out = a ∩ b (see IntRect::Intersect); answers whether the intersection has an area.
bool IntersectRect(const IntRect& a, const IntRect& b, IntRect* out);
