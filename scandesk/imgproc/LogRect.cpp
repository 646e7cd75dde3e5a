#include "scandesk/imgproc/LogRect.h"

#include <algorithm>
#include <cstdio>

const char* LogRect::Text() const {
    static char buffer[160];
    std::snprintf(buffer, sizeof buffer, "LogRect(%f, %f, %f, %f)", left, top, right, bottom);
    return buffer;
}

IntRect LogRect::ToIntRect() const {
    return IntRect(static_cast<int32_t>(left + 0.5), static_cast<int32_t>(top + 0.5),
                   static_cast<int32_t>(right + 0.5), static_cast<int32_t>(bottom + 0.5));
}

void LogRect::Normalize() {
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
}

void LogRect::Inset(double a, double b) {
    left += a;
    top += b;
    right -= a;
    bottom -= b;
}

void LogRect::Offset(double a, double b) {
    left += a;
    right += a;
    top += b;
    bottom += b;
}

void LogRect::Intersect(const LogRect& o) {
    *this = LogRect{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                    std::min(bottom, o.bottom)};
    if (right < left || bottom < top)
        *this = LogRect{};
}

void LogRect::Union(const LogRect& o) {
    *this = LogRect{std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                    std::max(bottom, o.bottom)};
}
