/*
 * Lets a change to the text stand only when the whole new text keeps to the restriction: the text
 * is remembered as the control gains the focus, and each update is compared with it and undone
 * when it fails the test.
 */
#include "netsource/ui/CRestrictedEdit.h"

BEGIN_MESSAGE_MAP(CRestrictedEdit, CEdit)
ON_CONTROL_REFLECT(EN_SETFOCUS, &CRestrictedEdit::OnSetFocusReflect)
ON_CONTROL_REFLECT(EN_UPDATE, &CRestrictedEdit::OnUpdateReflect)
END_MESSAGE_MAP()

void CRestrictedEdit::SetRestriction(int classes, int maximumLength) {
    m_nClasses = classes;
    m_nMaximumLength = maximumLength;
}

bool CRestrictedEdit::IsAcceptable(const std::string& text, int classes, int maximumLength) {
    if (maximumLength != -1 && static_cast<int>(text.size()) > maximumLength)
        return false;
    if (classes == kAll)
        return true;
    for (unsigned char c : text) {
        int cls = 0;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            cls = kLetters;
        else if (c >= '0' && c <= '9')
            cls = kDigits;
        else if (c == ' ')
            cls = kSpace;
        else if (c >= 0x21 && c <= 0x7F)
            cls = kOthers;
        // Bytes of no class leave cls at 0 and so fail for every mask except kAll, which has
        // returned above.
        if ((cls & classes) == 0)
            return false;
    }
    return true;
}

void CRestrictedEdit::OnSetFocusReflect() {
    CString text;
    GetWindowText(text);
    m_strPrevious = text.GetString();
}

void CRestrictedEdit::OnUpdateReflect() {
    if (::GetFocus() != m_hWnd)
        return;
    CString current;
    GetWindowText(current);
    std::string text = current.GetString();
    if (text == m_strPrevious)
        return;
    if (!IsAcceptable(text, m_nClasses, m_nMaximumLength)) {
        ::MessageBeep(static_cast<UINT>(-1));
        text = m_strPrevious;
    }
    // Stored before SetWindowText, which raises EN_UPDATE again: the nested call then finds the
    // text unchanged and returns instead of recursing.
    m_strPrevious = text;
    int start = 0, end = 0;
    GetSel(start, end);
    SetWindowText(text.c_str());
    SetSel(start, end);
}
