#pragma once
// The settings tree of the favourite list: a tree control whose items carry 1 as their data
// when the setting differs from the standard settings, else 0. It paints its rows again over
// the tree's own: marked items on a light blue with a leading "*".

#include "platform/mfc/CTreeCtrl.h"

class CFavoriteTreeCtrl : public CTreeCtrl {
public:
    /// Background of the items that differ from the standard settings.
    static constexpr COLORREF kMarkedBackground = 0x00FFECDE; // RGB 0xDE, 0xEC, 0xFF

    /// The text the tree shows for an item: "*" before the text of a marked item.
    CString GetShownText(HTREEITEM item) const;

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()
};
