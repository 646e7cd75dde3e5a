/*
 * Paints a tree whose marked items, those with item data 1, stand out by a "*" and a background
 * colour. The control first draws itself into the paint DC, then OnPaint walks the visible items
 * downward and draws each text again over it. The "*" exists only in GetShownText's result; the
 * item's own text stays without it.
 */
#include "netsource/ui/CFavoriteTreeCtrl.h"

#include <algorithm>

#include "platform/mfc/CDC.h"

BEGIN_MESSAGE_MAP(CFavoriteTreeCtrl, CTreeCtrl)
ON_WM_PAINT()
END_MESSAGE_MAP()

CString CFavoriteTreeCtrl::GetShownText(HTREEITEM item) const {
    CString text = GetItemText(item);
    if (GetItemData(item) == 1)
        return CString("*") + text;
    return text;
}

void CFavoriteTreeCtrl::OnPaint() {
    CPaintDC dc(this);
    // The tree's own rows, lines and boxes first; then every shown item again in its colours.
    DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
    HGDIOBJ oldFont = nullptr;
    if (HFONT own = GetFontHandle())
        oldFont = dc.SelectObject(static_cast<HGDIOBJ>(own));
    CRect client;
    GetClientRect(&client);
    const HTREEITEM drop = GetDropHilightItem();
    const HTREEITEM caret = GetSelectedItem();
    dc.SetBkMode(TRANSPARENT);
    for (HTREEITEM item = GetFirstVisibleItem(); item != nullptr; item = GetNextVisibleItem(item)) {
        CRect rect;
        // The walk goes on past the window's lower edge, so the first row that starts below it
        // ends the loop.
        if (!GetItemRect(item, &rect, TRUE) || rect.top >= client.bottom)
            break;
        const bool marked = GetItemData(item) == 1;
        const CString text = GetShownText(item);
        COLORREF back = ::GetSysColor(COLOR_WINDOW);
        COLORREF ink = ::GetSysColor(COLOR_WINDOWTEXT);
        // While a drop target is set it alone is highlighted, not the selection; the highlight
        // also wins over the marked colour.
        if ((item == caret && drop == nullptr) || item == drop) {
            back = ::GetSysColor(COLOR_HIGHLIGHT);
            ink = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
        } else if (marked) {
            back = kMarkedBackground;
        }
        // The "*" makes the text wider than the tree's own text rectangle.
        const CSize extent = dc.GetTextExtent(text);
        // A text 50 wide at left 20 needs a right edge of 76: it is drawn from 22 to 72, leaving 4
        // pixels.
        rect.right = std::max<LONG>(rect.right, rect.left + extent.cx + 6);
        dc.FillSolidRect(&rect, back);
        dc.SetTextColor(ink);
        dc.TextOut(rect.left + 2, rect.top + 1, text);
    }
    if (oldFont != nullptr)
        dc.SelectObject(oldFont);
}
