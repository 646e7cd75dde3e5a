#include "netsource/ui/CScrollTracker.h"

#include <utility>

#include "netsource/ui/CPreview.h"

void CScrollTracker::AdjustRect(int hit, RECT* rect) {
    if (m_pPreview != nullptr)
        m_pPreview->AdjustFrame(hit, rect);
}

namespace {

/// The rectangle with left <= right and top <= bottom.
RECT Normalized(RECT r) {
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

} // namespace

void CScrollTracker::Normalize() {
    m_rect = Normalized(m_rect);
}

int CScrollTracker::HitTest(POINT point) const {
    if (IsEmpty())
        return kNothing;
    const RECT r = Normalized(m_rect);
    const LONG midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2, half = kHandleSize / 2;
    // Top-left corner of each handle's square, in hit-code order.
    const POINT handles[] = {
        {r.left - kHandleSize, r.top - kHandleSize},
        {r.right, r.top - kHandleSize},
        {r.right, r.bottom},
        {r.left - kHandleSize, r.bottom},
        {midX - half, r.top - kHandleSize},
        {r.right, midY - half},
        {midX - half, r.bottom},
        {r.left - kHandleSize, midY - half},
    };
    for (int hit = kTopLeft; hit <= kLeft; ++hit) {
        const POINT& h = handles[hit];
        if (point.x >= h.x && point.x < h.x + kHandleSize && point.y >= h.y && point.y < h.y + kHandleSize)
            return hit;
    }
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
        return kInside;
    return kNothing;
}
