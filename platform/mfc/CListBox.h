/*
 * Turns list box operations into LB_ messages sent to the control's window, which holds all the
 * items and the selection. The class keeps no state of its own, so the window must exist before
 * these methods are useful. Failures come back as the control's negative codes, such as LB_ERR
 * (-1).
 */
#pragma once
// The class library's list box.

#include "platform/mfc/CWnd.h"

class CListBox : public CWnd {
public:
    int AddString(LPCSTR text) {
        return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    }
    // Index -1 appends. Unlike AddString, this doesn't sort the item into place in a list with
    // LBS_SORT.
    int InsertString(int index, LPCSTR text) {
        return static_cast<int>(
            SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
    // Index -1 clears the selection and returns LB_ERR even though nothing failed.
    int SetCurSel(int index) {
        return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index)));
    }
    void GetText(int index, CString& text) const {
        int n = static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index)));
        // An invalid index gives LB_ERR, which must not reach the buffer call as a length.
        if (n < 0) {
            text.Empty();
            return;
        }
        char* p = text.GetBufferSetLength(n);
        SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(p));
        text.ReleaseBuffer(n);
    }
    DWORD_PTR GetItemData(int index) const {
        return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    int SetItemData(int index, DWORD_PTR data) {
        return static_cast<int>(
            SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    // The search begins after `start` and wraps round to the top; -1 searches the whole list. Case
    // is ignored.
    int FindStringExact(int start, LPCSTR text) const {
        return static_cast<int>(
            SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
    }
};
