#pragma once
// Dialog data exchange: moving values between a dialog's members and its controls.
//
// DoDataExchange lists DDX_* calls (one per control) and DDV_* checks (right after the DDX_*
// call of the value they check). With m_bSaveAndValidate the controls are read into the
// members, else the members are written into the controls. A check that fails shows its
// message, puts the focus on the control and ends the exchange with Fail(); UpdateData then
// answers FALSE and, unlike the class library the system was written for, puts back every
// member the exchange had already changed, so a failed exchange leaves the data as it was.

#include "platform/mfc/CString.h"
#include "platform/mfc/CWnd.h"

#include <functional>
#include <vector>

/// Thrown by CDataExchange::Fail and caught by UpdateData.
class CUserException {};

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;

    /// The control's handle, remembered as the control a later Fail puts the focus on.
    /// An id without a control is a program error: it fails the exchange.
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    /// Ends the exchange: focus to the last prepared control (its text selected when an edit).
    [[noreturn]] void Fail();

    /// Keeps `member`'s value so that a failed exchange can put it back. DDX_* call this before
    /// they store into a member.
    template <class T> void Remember(T& member) {
        if (m_bSaveAndValidate)
            m_undo.push_back([&member, old = member] { member = old; });
    }
    /// The control prepared last, and whether it was prepared as an edit.
    HWND LastControl() const { return m_lastControl; }
    bool LastIsEdit() const { return m_lastIsEdit; }
    /// Puts back the remembered members, last first.
    void RollBack();

private:
    HWND m_lastControl = nullptr;
    bool m_lastIsEdit = false;
    std::vector<std::function<void()>> m_undo;
};

void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
/// A check box: 0 unchecked, 1 checked, 2 indeterminate.
void DDX_Check(CDataExchange* dx, int id, int& value);
/// A radio group starting at control `id` (WS_GROUP): the index of the checked button, -1 none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
/// Attaches `control` to the dialog's control the first time; both directions.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
/// The selected entry of a combo box (-1 none).
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
/// Saving: fails with a message when the text is longer than `maxChars` bytes. Loading: limits
/// the edit control last exchanged to `maxChars`.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue);
void DDV_MinMaxDouble(CDataExchange* dx, const double& value, double minValue, double maxValue);
