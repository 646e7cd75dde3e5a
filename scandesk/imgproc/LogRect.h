#pragma once
// A rectangle in double precision. Text formats into one static buffer that the next call
// overwrites.

#include "scandesk/imgproc/IntRect.h"

struct LogRect {
    double left = 0, top = 0, right = 0, bottom = 0;

    const char* Text() const;
    /// (int)(v + 0.5) for each coordinate.
    IntRect ToIntRect() const;
    void Normalize();
    void Inset(double a, double b);
    void Offset(double a, double b);
    /// {max left, max top, min right, min bottom}; all zero when reversed.
    void Intersect(const LogRect& other);
    void Union(const LogRect& other);
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};
