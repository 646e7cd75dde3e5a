/*
 * Draws the scan-area frame and finds which part of it lies under a point. HandleCorners gives
 * Draw and HitTest the same squares, so what is drawn is what can be grabbed. Both work on a
 * normalised copy, so a frame pulled past its opposite edge still draws and hits correctly, while
 * m_rect keeps its raw order until Normalize.
 */
#include "netsource/ui/CScrollTracker.h"

#include <utility>

#include "netsource/ui/CPreview.h"
#include "platform/ui/gdi.h"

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

namespace {

/// Top-left corner of each resize handle's square of the normalised rectangle, in hit-code order.
void HandleCorners(const RECT& r, POINT handles[8]) {
    const int size = CScrollTracker::kHandleSize;
    // For the rectangle 10, 10, 30, 20 the top handle starts at 18, 6 and covers 4 pixels each
    // way.
    const LONG midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2, half = size / 2;
    handles[CScrollTracker::kTopLeft] = {r.left - size, r.top - size};
    handles[CScrollTracker::kTopRight] = {r.right, r.top - size};
    handles[CScrollTracker::kBottomRight] = {r.right, r.bottom};
    handles[CScrollTracker::kBottomLeft] = {r.left - size, r.bottom};
    handles[CScrollTracker::kTop] = {midX - half, r.top - size};
    handles[CScrollTracker::kRight] = {r.right, midY - half};
    handles[CScrollTracker::kBottom] = {midX - half, r.bottom};
    handles[CScrollTracker::kLeft] = {r.left - size, midY - half};
}

} // namespace

void CScrollTracker::Draw(HDC dc) const {
    // Only the all-zero rectangle counts as empty; a frame without width or height elsewhere is
    // still drawn.
    if (IsEmpty())
        return;
    const RECT r = Normalized(m_rect);
    const COLORREF black = RGB(0, 0, 0);
    for (LONG y = r.top - kHandleSize; y < r.bottom + kHandleSize; ++y) {
        const bool acrossBand = y < r.top || y >= r.bottom;
        for (LONG x = r.left - kHandleSize; x < r.right + kHandleSize; ++x) {
            // Rows beside the rectangle jump from its left to its right edge: with edges at 10 and
            // 30 they test x = 6 to 9, then 30 to 33.
            if (!acrossBand && x == r.left)
                x = r.right; // the inside stays as it is
            if ((x + y) % kHatchStep == 0)
                ::SetPixel(dc, x, y, black);
        }
    }
    POINT handles[8];
    HandleCorners(r, handles);
    HBRUSH brush = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    for (const POINT& h : handles) {
        const RECT square{h.x, h.y, h.x + kHandleSize, h.y + kHandleSize};
        ::FillRect(dc, &square, brush);
    }
}

int CScrollTracker::HitTest(POINT point) const {
    if (IsEmpty())
        return kNothing;
    const RECT r = Normalized(m_rect);
    POINT handles[8];
    HandleCorners(r, handles);
    // The array index is itself the hit code. Where squares overlap on a very small frame the
    // lowest code wins, so corners go before edge midpoints.
    for (int hit = kTopLeft; hit <= kLeft; ++hit) {
        const POINT& h = handles[hit];
        if (point.x >= h.x && point.x < h.x + kHandleSize && point.y >= h.y && point.y < h.y + kHandleSize)
            return hit;
    }
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
        return kInside;
    return kNothing;
}
