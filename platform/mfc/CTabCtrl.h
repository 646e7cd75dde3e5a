/*
 * Wraps a tab control's messages in typed calls. The class adds no state: tabs are addressed by
 * zero-based index, and the control's answers are only cast to the return type.
 */
#pragma once
// The class library's tab control.

#include "platform/mfc/CWnd.h"

class CTabCtrl : public CWnd {
public:
    // The const_cast is needed because TCITEMA also serves to read text back and so has a writable
    // pointer; inserting only reads it.
    LONG InsertItem(int index, LPCSTR text) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPSTR>(text);
        return static_cast<LONG>(
            SendMessage(TCM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
    }
    LONG InsertItem(int index, TCITEMA* item) {
        return static_cast<LONG>(
            SendMessage(TCM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
    // The caller fills in `mask` first to choose the fields wanted, and for text also supplies
    // `pszText` and `cchTextMax`.
    BOOL GetItem(int index, TCITEMA* item) const {
        return static_cast<BOOL>(
            SendMessage(TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
    int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
    // Answers the index selected before the call, or -1 when there was none.
    int SetCurSel(int index) {
        return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index)));
    }
    BOOL DeleteItem(int index) {
        return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(index)));
    }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
    BOOL GetItemRect(int index, LPRECT rect) const {
        return static_cast<BOOL>(
            SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
    }
    /// larger FALSE: the display area of a window rectangle; TRUE: the window for a display area.
    void AdjustRect(BOOL larger, LPRECT rect) {
        // The rectangle is converted in place, so keep a copy if the original is still needed.
        SendMessage(TCM_ADJUSTRECT, larger, reinterpret_cast<LPARAM>(rect));
    }
};
