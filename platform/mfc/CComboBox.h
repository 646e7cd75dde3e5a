/*
 * Apart from Create, the methods send one CB_* message to the control or, for GetLBText, two. The
 * control holds all the state and nothing is cached here, so a position is good only until entries
 * are inserted or deleted.
 */
#pragma once
// The class library's combo box. Positions are answered as the control answers them: CB_ERR
// (-1) for a missing entry.

#include "platform/mfc/CWnd.h"

class CComboBox : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("ComboBox", nullptr, style, rect, parent, id);
    }
    // In a combo box with CBS_SORT the entry lands at its sorted place, so use the returned
    // position for a following SetItemData.
    int AddString(LPCSTR text) {
        return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    }
    // An index of -1 appends at the end; unlike AddString, this does not sort.
    int InsertString(int index, LPCSTR text) {
        return static_cast<int>(
            SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    // An index of -1 clears the selection, and the control then answers CB_ERR although nothing
    // went wrong.
    int SetCurSel(int index) {
        return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index)));
    }
    int GetLBTextLen(int index) const {
        return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
    }
    void GetLBText(int index, CString& text) const {
        int n = GetLBTextLen(index);
        // CB_ERR is negative, so a bad index gives an empty text; a length of zero is a valid
        // entry and goes on.
        if (n < 0) {
            text.Empty();
            return;
        }
        // CB_GETLBTEXT takes no buffer size, so the buffer must be sized from the length asked for
        // above.
        char* p = text.GetBufferSetLength(n);
        SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(p));
        text.ReleaseBuffer(n);
    }
    // Matches by prefix, beginning after `start` and wrapping round: with 2, entry 3 is tried
    // first and entry 2 last. Pass -1 to search from the top.
    int FindString(int start, LPCSTR text) const {
        return static_cast<int>(
            SendMessage(CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
    }
    int FindStringExact(int start, LPCSTR text) const {
        return static_cast<int>(
            SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
    }
    // Searches as FindString does and selects the match; without one the selection stays as it
    // was.
    int SelectString(int start, LPCSTR text) {
        return static_cast<int>(
            SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
    }
    DWORD_PTR GetItemData(int index) const {
        return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    int SetItemData(int index, DWORD_PTR data) {
        return static_cast<int>(
            SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
    BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }

private:
    // The window's own Create stays out of reach, as the control's Create hides it; named so the hiding is
    // deliberate.
    using CWnd::Create;
};
