/*
 * Apart from Create, which makes a window of the "Edit" class, the methods send one edit message
 * each to the control. Nothing is cached here, so the getters report what the control holds at
 * that moment.
 */
#pragma once
// The class library's edit control.

#include "platform/mfc/CWnd.h"

class CEdit : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("Edit", nullptr, style, rect, parent, id);
    }
    void SetLimitText(UINT maxBytes) { SendMessage(EM_LIMITTEXT, maxBytes); }
    // A limit of 0 does not block typing: EM_LIMITTEXT takes it as the control's default maximum.
    void LimitText(int maxBytes = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(maxBytes)); }
    UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
    void SetSel(int start, int end, BOOL noScroll = FALSE) {
        (void)noScroll;
        SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
    }
    void GetSel(int& start, int& end) const {
        DWORD a = 0, b = 0;
        SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        start = static_cast<int>(a);
        end = static_cast<int>(b);
    }
    // Packs both positions into one value, start in the low word and end in the high: 2 to 5 gives
    // 0x00050002. Positions above 65535 need the two-reference form.
    DWORD GetSel() const { return static_cast<DWORD>(SendMessage(EM_GETSEL)); }
    void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE) {
        (void)canUndo;
        SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text));
    }
    // Going through unsigned char keeps a character such as 0xB7 at 183 where plain char is
    // signed.
    void SetPasswordChar(char ch) { SendMessage(EM_SETPASSWORDCHAR, static_cast<unsigned char>(ch)); }
    char GetPasswordChar() const { return static_cast<char>(SendMessage(EM_GETPASSWORDCHAR)); }
    BOOL SetReadOnly(BOOL readOnly = TRUE) {
        return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly));
    }
    BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
    void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, modified); }

private:
    // The window's own Create stays out of reach, as the control's Create hides it; named so the hiding is
    // deliberate.
    using CWnd::Create;
};
