#pragma once
// The scan-area frame on the preview: a rectangle in the preview's client coordinates that the
// arrow tool draws and resizes. Each change of an edge goes through the preview's AdjustFrame,
// which keeps it on the image and tells the main dialog the new area.

#include "platform/windows.h"

class CPreview;

class CScrollTracker {
public:
    /// Hit codes of the frame's parts.
    enum Hit : int {
        kNothing = -1,
        kTopLeft = 0,
        kTopRight = 1,
        kBottomRight = 2,
        kBottomLeft = 3,
        kTop = 4,
        kRight = 5,
        kBottom = 6,
        kLeft = 7,
        kInside = 8
    };

    explicit CScrollTracker(CPreview* preview) : m_pPreview(preview) {}
    /// Forwards to CPreview::AdjustFrame.
    void AdjustRect(int hit, RECT* rect);
    bool IsEmpty() const {
        return m_rect.left == 0 && m_rect.top == 0 && m_rect.right == 0 && m_rect.bottom == 0;
    }
    void Normalize();
    /// The part of the frame under a client point: the square resize handles lie outside the
    /// rectangle at its corners and edge midpoints (kHandleSize pixels), then the inside; kNothing
    /// elsewhere and for an empty frame.
    int HitTest(POINT point) const;
    /// Draws a non-empty frame: a hatched band kHandleSize pixels wide around the rectangle
    /// (black diagonals every kHatchStep pixels) and the resize handles as black squares over it.
    void Draw(HDC dc) const;

    static constexpr int kHandleSize = 4;
    static constexpr int kHatchStep = 8;

    RECT m_rect{0, 0, 0, 0};

private:
    CPreview* m_pPreview;
};
