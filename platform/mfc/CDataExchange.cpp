/*
 * Moves values between a dialog's controls and variables: from control to variable when
 * m_bSaveAndValidate is true, and back when it is false. The DDX functions find their control
 * through PrepareCtrl or PrepareEditCtrl, which record it, so a DDV check must directly follow the
 * DDX call for the same control. Before a variable is overwritten it is passed to Remember, and
 * RollBack runs the undo steps. Failures leave by a CUserException, which ends the exchange at
 * that point.
 */
#include "platform/mfc/CDataExchange.h"

#include "platform/mfc/CWinApp.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

CString controlText(HWND control) {
    CString text;
    CWnd::FromHandle(control)->GetWindowText(text);
    return text;
}

// Does not return, as Fail throws. Callers rely on this: the lines after their checks store the
// value without testing again.
void failWith(CDataExchange* dx, const CString& message) {
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    dx->Fail();
}

// Parses in long long and narrows only after the range test, so "3000000000" for an int is refused
// instead of wrapping.
template <class T> void textAsSigned(CDataExchange* dx, int id, T& value, long long low, long long high) {
    HWND control = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        CString text;
        text.Format("%lld", static_cast<long long>(value));
        ::SetWindowTextA(control, text);
        return;
    }
    CString text = controlText(control);
    text.Trim();
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would reject good
    // input.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    // Empty text needs its own test because strtoll turns it into 0 with `end` on the terminator.
    // "12abc" stops at the 'a' and fails; blanks at the end were trimmed, or they would fail the
    // same way.
    if (text.IsEmpty() || *end != '\0' || errno == ERANGE || v < low || v > high)
        failWith(dx, "Enter an integer.");
    dx->Remember(value);
    value = static_cast<T>(v);
}

template <class T> void textAsUnsigned(CDataExchange* dx, int id, T& value, unsigned long long high) {
    HWND control = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        CString text;
        text.Format("%llu", static_cast<unsigned long long>(value));
        ::SetWindowTextA(control, text);
        return;
    }
    CString text = controlText(control);
    text.Trim();
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    // strtoull accepts a minus sign and wraps the result: "-18446744073709551615" would come out
    // as 1 without ERANGE, hence the test of the first character.
    if (text.IsEmpty() || text[0] == '-' || *end != '\0' || errno == ERANGE || v > high)
        failWith(dx, "Enter a positive integer.");
    dx->Remember(value);
    value = static_cast<T>(v);
}

// Collects the radio buttons from `first` up to the next sibling with WS_GROUP, in window order.
// Siblings whose type bits are not a radio style are passed over and take no index. The style of
// `first` is not checked, so the id given must be that of the group's first button.
std::vector<HWND> radioGroup(HWND first) {
    std::vector<HWND> group{first};
    for (HWND h = ::GetWindow(first, GW_HWNDNEXT); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT)) {
        if (::GetWindowLongA(h, GWL_STYLE) & WS_GROUP)
            break;
        DWORD type = static_cast<DWORD>(::GetWindowLongA(h, GWL_STYLE)) & BS_TYPEMASK;
        if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
            group.push_back(h);
    }
    return group;
}

} // namespace

// Throws without a message when the dialog has no such control. The edit flag is cleared here so
// that one left by an earlier edit does not apply to this control.
HWND CDataExchange::PrepareCtrl(int id) {
    HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    if (control == nullptr)
        throw CUserException();
    m_lastControl = control;
    m_lastIsEdit = false;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
    HWND control = PrepareCtrl(id);
    // Must come after PrepareCtrl, which resets the flag.
    m_lastIsEdit = true;
    return control;
}

// Throws in both directions, but moves the focus only when saving. In an edit, the range 0 to -1
// selects the whole text, so typing replaces the rejected input.
void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_lastControl != nullptr && ::IsWindow(m_lastControl)) {
        ::SetFocus(m_lastControl);
        if (m_lastIsEdit)
            ::SendMessageA(m_lastControl, EM_SETSEL, 0, -1);
    }
    throw CUserException();
}

// Newest first, so a variable changed twice ends with its oldest value: after 1, 2, 3 the steps
// restore 2 and then 1.
void CDataExchange::RollBack() {
    for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it)
        (*it)();
    m_undo.clear();
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        dx->Remember(value);
        value = controlText(control);
    } else {
        ::SetWindowTextA(control, value);
    }
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    textAsSigned(dx, id, value, INT32_MIN, INT32_MAX);
}
// Held to the 32-bit range even where long is wider.
void DDX_Text(CDataExchange* dx, int id, long& value) {
    textAsSigned(dx, id, value, INT32_MIN, INT32_MAX);
}
void DDX_Text(CDataExchange* dx, int id, UINT& value) {
    textAsUnsigned(dx, id, value, UINT32_MAX);
}

void DDX_Text(CDataExchange* dx, int id, double& value) {
    HWND control = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        CString text;
        // Fifteen significant digits survive the trip through a double, so 0.1 shows as 0.1 and
        // not as 0.10000000000000001.
        text.Format("%.*g", 15, value);
        ::SetWindowTextA(control, text);
        return;
    }
    CString text = controlText(control);
    text.Trim();
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (text.IsEmpty() || *end != '\0')
        failWith(dx, "Enter a number.");
    dx->Remember(value);
    value = v;
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        dx->Remember(value);
        value = static_cast<int>(::SendMessageA(control, BM_GETCHECK, 0, 0));
    } else {
        // Values outside the three check states, 0 to 2, load as unchecked.
        int v = (value < 0 || value > 2) ? 0 : value;
        ::SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(v), 0);
    }
}

// The variable holds the zero-based position in the group, not a control id. Saving gives -1 when
// no button is checked.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
    HWND first = dx->PrepareCtrl(id);
    std::vector<HWND> group = radioGroup(first);
    if (dx->m_bSaveAndValidate) {
        int checked = -1;
        for (size_t i = 0; i < group.size(); ++i) {
            if (::SendMessageA(group[i], BM_GETCHECK, 0, 0) == BST_CHECKED)
                checked = static_cast<int>(i);
        }
        dx->Remember(value);
        value = checked;
    } else {
        // Every button is written, so the earlier choice is cleared too; a value of -1 leaves the
        // whole group unchecked.
        for (size_t i = 0; i < group.size(); ++i) {
            ::SendMessageA(group[i], BM_SETCHECK, static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED,
                           0);
        }
    }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // Attaches once, in whichever direction runs first. Later exchanges return here without
    // recording the control, so the one prepared before it stays the last.
    if (control.m_hWnd != nullptr)
        return;
    HWND hwnd = dx->PrepareCtrl(id);
    if (!control.SubclassWindow(hwnd))
        dx->Fail();
}

// No selection saves as -1, and loading -1 clears the selection.
void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        dx->Remember(index);
        index = static_cast<int>(::SendMessageA(control, CB_GETCURSEL, 0, 0));
    } else {
        ::SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

// Loading selects the first entry that begins with the value, ignoring case, and sets the window
// text only when none does. The control is not recorded as an edit, so a DDV_MaxChars after it
// sets no typing limit.
void DDX_CBString(CDataExchange* dx, int id, CString& value) {
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        dx->Remember(value);
        value = controlText(control);
    } else if (::SendMessageA(control, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                              reinterpret_cast<LPARAM>(value.GetString())) < 0) {
        ::SetWindowTextA(control, value);
    }
}

// Meant for single-selection list boxes; -1 stands for no selection in both directions.
void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        dx->Remember(index);
        index = static_cast<int>(::SendMessageA(control, LB_GETCURSEL, 0, 0));
    } else {
        ::SendMessageA(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

// A length equal to maxChars passes. When saving, the DDX call has already stored the text, so a
// failure here leaves the variable changed until RollBack.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars) {
    if (dx->m_bSaveAndValidate) {
        if (value.GetLength() > maxChars) {
            CString message;
            message.Format("Enter no more than %d characters.", maxChars);
            failWith(dx, message);
        }
        return;
    }
    // Loading: the edit exchanged last refuses longer input from now on.
    if (dx->LastIsEdit() && dx->LastControl() != nullptr) {
        ::SendMessageA(dx->LastControl(), EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
    }
}

// Both limits are allowed: with 1 to 10, 10 passes and 11 fails. Loading is not checked, so a
// value out of range still shows.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) {
    if (dx->m_bSaveAndValidate && (value < minValue || value > maxValue)) {
        CString message;
        message.Format("Enter an integer between %d and %d.", minValue, maxValue);
        failWith(dx, message);
    }
}

// Unsigned comparison and %u keep limits above INT32_MAX correct in the test and the message.
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue) {
    if (dx->m_bSaveAndValidate && (value < minValue || value > maxValue)) {
        CString message;
        message.Format("Enter an integer between %u and %u.", minValue, maxValue);
        failWith(dx, message);
    }
}

// Compares at full precision, while %g shows the limits with six significant digits.
void DDV_MinMaxDouble(CDataExchange* dx, const double& value, double minValue, double maxValue) {
    if (dx->m_bSaveAndValidate && (value < minValue || value > maxValue)) {
        CString message;
        message.Format("Enter a number between %g and %g.", minValue, maxValue);
        failWith(dx, message);
    }
}
