/*
 * Adds constructors, queries and edits to RECT without adding data, so a CRect can be passed
 * wherever a RECT is expected. The right and bottom edges lie outside the rectangle, which is why
 * width is simply right minus left. The edits accept reversed edges as they are, and NormalizeRect
 * puts them in order.
 */
#pragma once
// The class library's rectangle: a RECT with the queries and edits the system's code uses.

#include "platform/base/WinTypes.h"
#include "platform/mfc/CPoint.h"
#include "platform/mfc/CSize.h"

#include <algorithm>

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {} // NOLINT
    CRect(POINT topLeft, SIZE size) : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Integer division drops the fraction towards zero: edges 0 and 5 give 2, edges -5 and 0 give
    // -2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // Reversed edges count as empty too, unlike IsRectNull, which looks for four zeros.
    BOOL IsRectEmpty() const { return (right <= left || bottom <= top) ? TRUE : FALSE; }
    BOOL IsRectNull() const { return (left == 0 && top == 0 && right == 0 && bottom == 0) ? TRUE : FALSE; }
    // In (0, 0, 10, 10) the point (9, 9) is inside and (10, 10) is outside, so adjoining
    // rectangles never share a point. With reversed edges no point matches.
    BOOL PtInRect(POINT p) const {
        return (p.x >= left && p.x < right && p.y >= top && p.y < bottom) ? TRUE : FALSE;
    }
    void SetRect(int l, int t, int r, int b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void OffsetRect(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    // Moves each edge outwards, so the width grows by twice dx: (10, 10, 20, 20) inflated by 2 and
    // 3 becomes (8, 7, 22, 23).
    void InflateRect(int dx, int dy) {
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    // Needed before PtInRect or IsRectEmpty when the corners may come in any order, as after
    // dragging up or left.
    void NormalizeRect() {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
    }
    /// The overlap of a and b; empty (all zero) and FALSE when they do not overlap.
    BOOL IntersectRect(const RECT& a, const RECT& b) {
        // Built in a local, so a or b may be this very rectangle. (0, 0, 10, 10) and (5, 5, 20,
        // 20) give (5, 5, 10, 10); rectangles that only touch give zero width or height and count
        // as not overlapping.
        CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom));
        if (r.IsRectEmpty()) {
            SetRectEmpty();
            return FALSE;
        }
        *this = r;
        return TRUE;
    }
    BOOL UnionRect(const RECT& a, const RECT& b) {
        *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                      std::max(a.bottom, b.bottom));
        return IsRectEmpty() ? FALSE : TRUE;
    }
    // Lets calls that take a RECT pointer fill in this object directly; a const CRect offers only
    // the read-only pointer.
    operator LPRECT() { return this; }        // NOLINT
    operator LPCRECT() const { return this; } // NOLINT
    bool operator==(const RECT& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const RECT& o) const { return !(*this == o); }
};
