/*
 * Gives the setting pages their common handling of child controls: filling them from option
 * tables, reading and writing positions or lengths, and guarding changes. Captions, limits and
 * defaults come from the string table as text and are parsed at each use. The Confirm functions
 * for single controls share one pattern: the control already shows the new state, the caller
 * passes the last accepted one, and a refusal writes that one back. Unit, prescan image and page
 * refresh belong to the main dialog, so its pointer must outlive the page.
 */
#include "netsource/ui/CPageCommon.h"

#include <cstdio>
#include <cstdlib>

#include "netsource/core/CDataSource.h"
#include "netsource/core/CSourceStrings.h"
#include "netsource/core/DibRoutines.h"
#include "netsource/ui/CLengthEdit.h"
#include "netsource/ui/CMainDlg.h"
#include "platform/ui/commctrl.h"

namespace {

constexpr unsigned kDiscardQuestion = 464, kPageRangeMessage = 453;

// The format is loaded at run time, so the compiler cannot check it: it must take exactly two
// doubles. Text beyond 255 characters is cut.
std::string format2(const std::string& format, double a, double b) {
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), a, b);
    return text;
}

} // namespace

CPageCommon::CPageCommon(CMainDlg* mainDialog) : m_pMainDlg(mainDialog) {}

BOOL CPageCommon::Create(UINT templateId, CWnd* parent) {
    sdui::DialogTemplate t;
    // Without a template no window comes into being, so PostNcDestroy cannot run and the object is
    // still the caller's to release.
    if (!::SdLoadDialogTemplate(CSourceStrings::Module(), MAKEINTRESOURCEA(static_cast<WORD>(templateId)),
                                &t))
        return FALSE;
    CWnd* owner = parent != nullptr ? parent : m_pMainDlg;
    m_pParentWnd = owner;
    return CreateIndirect(t, owner);
}

// The page deletes itself when its window goes, so it must be allocated with new, and no pointer
// to it may be used after that.
void CPageCommon::PostNcDestroy() {
    delete this;
}

// Rows are appended in table order without clearing the list, so a second call would double them.
// Positions stand for table rows only while the control does not sort. Without a default row,
// position 0 is selected.
int CPageCommon::FillCombo(int listId, const OptionTable& table) {
    int selected = 0;
    for (size_t i = 0; i < table.count; ++i) {
        SendDlgItemMessage(listId, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(CSourceStrings::Get(table.rows[i].stringId).c_str()));
        if (table.rows[i].isDefault)
            selected = static_cast<int>(i); // the last default row wins
    }
    SendDlgItemMessage(listId, CB_SETCURSEL, static_cast<WPARAM>(selected));
    return selected;
}

void CPageCommon::SelectDefault(int listId, const OptionTable& table) {
    SetComboIndex(listId, FindDefaultIndex(table));
}

void CPageCommon::CheckDefault(int checkId, const OptionTable& table) {
    CheckDlgButton(checkId, FindDefaultIndex(table) != 0 ? BST_CHECKED : BST_UNCHECKED);
}

void CPageCommon::CheckDefaultRadio(int firstId, int lastId, const OptionTable& table) {
    CheckRadio(firstId, lastId, FindDefaultIndex(table));
}

// The ids must be consecutive. A position outside the group, such as the -1 from GetRadioIndex,
// clears every button. Checking a button by code sends no click notification, so a page's click
// handler does not run.
void CPageCommon::CheckRadio(int firstId, int lastId, int position) {
    for (int id = firstId; id <= lastId; ++id)
        CheckDlgButton(id, id - firstId == position ? BST_CHECKED : BST_UNCHECKED);
}

int CPageCommon::GetRadioIndex(int firstId, int lastId) const {
    for (int id = firstId; id <= lastId; ++id)
        if (IsDlgButtonChecked(id) == BST_CHECKED)
            return id - firstId;
    return -1;
}

// CB_GETCURSEL gives -1 when nothing is selected; passing that -1 to SetComboIndex clears the
// selection again.
int CPageCommon::GetComboIndex(int listId) const {
    return static_cast<int>(SendDlgItemMessage(listId, CB_GETCURSEL));
}

void CPageCommon::SetComboIndex(int listId, int position) {
    SendDlgItemMessage(listId, CB_SETCURSEL, static_cast<WPARAM>(position));
}

double CPageCommon::GetEditNumber(int editId) const {
    CString text;
    GetDlgItemText(editId, text);
    return std::strtod(text.GetString(), nullptr);
}

// Expects a length already in the dialog's unit. The text is rounded, so reading it back can give
// another number: 3.14 mm is shown as 3.1, while inches keep three decimals.
void CPageCommon::SetEditLength(int editId, double number) {
    char text[64];
    std::snprintf(text, sizeof text, m_pMainDlg->GetUnit() == kUnitInch ? "%.3lf" : "%.1lf", number);
    SetDlgItemText(editId, text);
}

double CPageCommon::FromMM(double millimetres) const {
    switch (m_pMainDlg->GetUnit()) {
    case kUnitInch:
        return MMToInch(millimetres);
    case kUnitPoint:
        return MMToPoint(millimetres);
    case kUnitQ:
        return MMToQ(millimetres);
    default:
        return millimetres;
    }
}

double CPageCommon::ToMM(double length) const {
    switch (m_pMainDlg->GetUnit()) {
    case kUnitInch:
        return InchToMM(length);
    case kUnitPoint:
        return PointToMM(length);
    case kUnitQ:
        return QToMM(length);
    default:
        return length;
    }
}

int CPageCommon::LoadStringInt(unsigned id) {
    return std::atoi(CSourceStrings::Get(id).c_str());
}

double CPageCommon::LoadStringNumber(unsigned id) {
    return std::strtod(CSourceStrings::Get(id).c_str(), nullptr);
}

// Unit value 1 turns id 4222 into 4232; a value outside the known units falls back to the
// millimetre row.
unsigned CPageCommon::UnitRow(unsigned mmId) const {
    const int unit = m_pMainDlg->GetUnit();
    return mmId + 10u * static_cast<unsigned>(unit >= kUnitMM && unit <= kUnitQ ? unit : kUnitMM);
}

void CPageCommon::InitSpin(int spinId, int labelId, unsigned minId, unsigned maxId, unsigned positionId,
                           unsigned formatId) {
    const int minimum = LoadStringInt(minId), maximum = LoadStringInt(maxId);
    // The range goes first because the control forces a new position into the range it has at that
    // moment.
    SendDlgItemMessage(spinId, UDM_SETRANGE32, static_cast<WPARAM>(minimum), maximum);
    SendDlgItemMessage(spinId, UDM_SETPOS32, 0, LoadStringInt(positionId));
    if (labelId != 0) {
        char text[128];
        std::snprintf(text, sizeof text, CSourceStrings::Get(formatId).c_str(), minimum, maximum);
        SetDlgItemText(labelId, text);
    }
}

void CPageCommon::InitLengthField(int editId, int labelId, unsigned minId, unsigned maxId, unsigned defaultId,
                                  unsigned formatId) {
    if (labelId != 0)
        SetDlgItemText(
            labelId,
            format2(CSourceStrings::Get(formatId), LoadStringNumber(minId), LoadStringNumber(maxId)).c_str());
    // The default string is already in the unit of the row the caller chose, so it is written
    // without FromMM.
    SetEditLength(editId, LoadStringNumber(defaultId));
}

bool CPageCommon::ValidateRange(int editId, double millimetres, unsigned minId, unsigned maxId,
                                unsigned minTextId, unsigned maxTextId) {
    if (LoadStringNumber(minId) <= millimetres && millimetres <= LoadStringNumber(maxId))
        return true;
    std::string format = CSourceStrings::Get(kPageRangeMessage);
    char text[512];
    std::snprintf(text, sizeof text, format.c_str(), CSourceStrings::Get(minTextId).c_str(),
                  CSourceStrings::Get(maxTextId).c_str());
    ::MessageBoxA(m_hWnd, text, nullptr, MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
    // A child of a disabled window cannot take the focus, so the main dialog is enabled before the
    // field is selected and focused.
    m_pMainDlg->EnableWindow(TRUE);
    SendDlgItemMessage(editId, EM_SETSEL, 0, -1);
    ::SetFocus(::GetDlgItem(m_hWnd, editId));
    return false;
}

bool CPageCommon::ConfirmDiscardPreview() {
    if (!m_pMainDlg->HasPrescanImage())
        return true;
    if (::MessageBoxA(m_hWnd, CSourceStrings::Get(kDiscardQuestion).c_str(), nullptr,
                      MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL) != IDYES)
        return false;
    if (m_pMainDlg->DataSource() != nullptr)
        m_pMainDlg->DataSource()->EndScanJob();
    m_pMainDlg->DiscardPreview();
    return true;
}

bool CPageCommon::ConfirmComboChange(int listId, int previous) {
    // The comparison comes first, so an unchanged selection raises no question. With 2 accepted
    // and 3 now chosen, a No selects 2 again and returns false; the caller must then leave its
    // stored position alone.
    if (GetComboIndex(listId) == previous || ConfirmDiscardPreview())
        return true;
    SetComboIndex(listId, previous);
    return false;
}

bool CPageCommon::ConfirmCheckChange(int checkId, int previous) {
    if (static_cast<int>(IsDlgButtonChecked(checkId)) == previous || ConfirmDiscardPreview())
        return true;
    CheckDlgButton(checkId, static_cast<UINT>(previous));
    return false;
}

bool CPageCommon::ConfirmRadioChange(int firstId, int lastId, int previous) {
    if (GetRadioIndex(firstId, lastId) == previous || ConfirmDiscardPreview())
        return true;
    CheckRadio(firstId, lastId, previous);
    return false;
}

bool CPageCommon::ConfirmSpinChange(int spinId, int previous) {
    if (static_cast<int>(SendDlgItemMessage(spinId, UDM_GETPOS32)) == previous || ConfirmDiscardPreview())
        return true;
    SendDlgItemMessage(spinId, UDM_SETPOS32, 0, previous);
    return false;
}

bool CPageCommon::ConfirmEditChange(int editId, double previousNumber) {
    // Numbers are compared, not texts: "3" and "3.0" count as equal and ask nothing.
    if (GetEditNumber(editId) == previousNumber || ConfirmDiscardPreview())
        return true;
    SetEditLength(editId, previousNumber);
    return false;
}

int CPageCommon::GetPaperPlace() const {
    return m_pMainDlg->GetPaperPlace();
}

int CPageCommon::GetColorModeIndex() const {
    return m_pMainDlg->GetColorModeIndex();
}

void CPageCommon::UpdatePageStates() {
    m_pMainDlg->UpdatePageStates();
}

void CPageCommon::NotifyValuesChanged() {
    m_pMainDlg->OnPageValuesChanged();
}
