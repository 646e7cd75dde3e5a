/*
 * Paints a tool button entirely by hand and looks after the bitmap shown on it. SetBitmap and
 * SetPressed only store their value and ask for a repaint if the window exists, so both can be
 * called before the button is created. DrawItem then builds the picture from that state and from
 * what Windows reports about the mouse or keyboard press.
 */
#include "netsource/ui/COwnerDrawButton.h"

#include "platform/mfc/CDC.h"
#include "platform/ui/gdi.h"

namespace {
constexpr int kPictureSide = 16;

void shrinkByOne(RECT* r) {
    ++r->left;
    ++r->top;
    --r->right;
    --r->bottom;
}
} // namespace

COwnerDrawButton::~COwnerDrawButton() {
    if (m_hBitmap != nullptr)
        ::DeleteObject(m_hBitmap);
}

void COwnerDrawButton::SetBitmap(HBITMAP bitmap) {
    // Passing the current handle again must not delete it, as it stays in use.
    if (m_hBitmap != nullptr && m_hBitmap != bitmap)
        ::DeleteObject(m_hBitmap);
    m_hBitmap = bitmap;
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}

void COwnerDrawButton::SetPressed(int pressed) {
    if (pressed == m_nPressed)
        return;
    m_nPressed = pressed;
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}

void COwnerDrawButton::DrawItem(LPDRAWITEMSTRUCT item) {
    if (item == nullptr || item->hDC == nullptr)
        return;
    CDC* dc = CDC::FromHandle(item->hDC);
    // Being held down counts only in a draw that reports a selection change; in other draws the
    // latch alone decides.
    const bool down = (item->itemAction & ODA_SELECT) != 0 && (item->itemState & ODS_SELECTED) != 0;
    const bool sunk = m_nPressed != 0 || down;
    RECT r = item->rcItem;
    // Two frames: sunk, dark above and left; raised, light above and left.
    const COLORREF outerTopLeft = ::GetSysColor(sunk ? COLOR_3DDKSHADOW : COLOR_3DHIGHLIGHT);
    const COLORREF outerBottomRight = ::GetSysColor(sunk ? COLOR_3DHIGHLIGHT : COLOR_3DDKSHADOW);
    const COLORREF innerTopLeft = ::GetSysColor(sunk ? COLOR_3DSHADOW : COLOR_3DLIGHT);
    const COLORREF innerBottomRight = ::GetSysColor(sunk ? COLOR_3DLIGHT : COLOR_3DSHADOW);
    dc->Draw3dRect(&r, outerTopLeft, outerBottomRight);
    shrinkByOne(&r);
    dc->Draw3dRect(&r, innerTopLeft, innerBottomRight);
    shrinkByOne(&r);
    dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
    if (m_hBitmap == nullptr)
        return;
    // The monochrome picture takes the text colour for its black and the face for its white.
    const bool grey = (item->itemState & (ODS_DISABLED | ODS_GRAYED)) != 0;
    const COLORREF oldBack = ::SetBkColor(item->hDC, ::GetSysColor(COLOR_BTNFACE));
    const COLORREF oldText = ::SetTextColor(item->hDC, ::GetSysColor(grey ? COLOR_3DSHADOW : COLOR_BTNTEXT));
    HDC memory = ::CreateCompatibleDC(item->hDC);
    // The old object is selected back before the DC is deleted, so that the bitmap is free to be
    // deleted later.
    HGDIOBJ old = ::SelectObject(memory, m_hBitmap);
    // A sunk picture moves one pixel down and right with the frame. In a button 24 wide starting
    // at 0, x is 12 - 8 = 4, or 5 when sunk.
    const int shift = sunk ? 1 : 0;
    const int x = (item->rcItem.left + item->rcItem.right) / 2 - kPictureSide / 2 + shift;
    const int y = (item->rcItem.top + item->rcItem.bottom) / 2 - kPictureSide / 2 + shift;
    ::BitBlt(item->hDC, x, y, kPictureSide, kPictureSide, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::SetTextColor(item->hDC, oldText);
    ::SetBkColor(item->hDC, oldBack);
}
