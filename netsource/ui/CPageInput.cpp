/*
 * Runs the magnification and edge erase controls and moves their state between the window, the
 * scan settings and favourite records. Each change handler has the change confirmed against the
 * last accepted state, then stores the new state and notifies the main dialog. Scan settings hold
 * list entries as option values while favourites hold list positions, so only the settings path
 * converts with IndexOfValue and ValueOfIndex. The edge width is in millimetres in both, and in
 * the dialog's unit on screen.
 */
#include "netsource/ui/CPageInput.h"

#include <cstdlib>

#include "netsource/ui/CFavoriteInfo.h"
#include "netsource/ui/CMainDlg.h"
#include "platform/ui/commctrl.h"
#include "resources/netsource/resource.h"

namespace {

constexpr unsigned kZoomFormat = 4131, kZoomMin = 4132, kZoomMax = 4133, kZoomDefault = 4134;
constexpr unsigned kEdgeFormat = 4221, kEdgeMin = 4222, kEdgeMax = 4223, kEdgeDefault = 4224;

} // namespace

BEGIN_MESSAGE_MAP(CPageInput, CPageCommon)
ON_BN_CLICKED(IDC_MAG_100, &CPageInput::OnMagnification)
ON_BN_CLICKED(IDC_MAG_FIXED, &CPageInput::OnMagnification)
ON_BN_CLICKED(IDC_MAG_ZOOM, &CPageInput::OnMagnification)
ON_BN_CLICKED(IDC_MAG_AUTO, &CPageInput::OnMagnification)
ON_CBN_SELCHANGE(IDC_MAG_FIXED_LIST, &CPageInput::OnFixedList)
ON_CBN_SELCHANGE(IDC_MAG_AUTO_LIST, &CPageInput::OnAutoList)
ON_EN_KILLFOCUS(IDC_ZOOM, &CPageInput::OnZoomKillFocus)
ON_EN_CHANGE(IDC_EDGE_ERASE, &CPageInput::OnEdgeEraseChange)
END_MESSAGE_MAP()

BOOL CPageInput::Create() {
    return CPageCommon::Create(IDD_PAGE_INPUT);
}

int CPageInput::SpinPosition() const {
    return static_cast<int>(SendDlgItemMessage(IDC_ZOOM_SPIN, UDM_GETPOS32));
}

BOOL CPageInput::OnInitDialog() {
    CDialog::OnInitDialog();
    // These limits apply to typing, not to text set by code: three digits for the zoom, five
    // characters such as 0.125 for the edge.
    SendDlgItemMessage(IDC_ZOOM, EM_LIMITTEXT, 3);
    SendDlgItemMessage(IDC_EDGE_ERASE, EM_LIMITTEXT, 5);
    FillCombo(IDC_MAG_FIXED_LIST, MagnificationFixedOptions);
    FillCombo(IDC_MAG_AUTO_LIST, MagnificationAutoOptions);
    InitSpin(IDC_ZOOM_SPIN, IDC_ZOOM_RANGE, kZoomMin, kZoomMax, kZoomDefault, kZoomFormat);
    InitLengthField(IDC_EDGE_ERASE, IDC_EDGE_RANGE, UnitRow(kEdgeMin), UnitRow(kEdgeMax),
                    UnitRow(kEdgeDefault), UnitRow(kEdgeFormat));
    CheckDefaultRadio(IDC_MAG_100, IDC_MAG_AUTO, MagnificationOptions);
    // Saved settings replace the defaults set above. The lists must be filled and the spin range
    // set before this, or the saved positions could not take effect.
    if (m_pMainDlg->SaveOption() != 0) {
        const ScanSettings& s = m_pMainDlg->Settings();
        CheckRadio(IDC_MAG_100, IDC_MAG_AUTO, s.Magnification);
        SetComboIndex(IDC_MAG_FIXED_LIST, IndexOfValue(s.MagnificationFixed, MagnificationFixedOptions));
        SendDlgItemMessage(IDC_ZOOM_SPIN, UDM_SETPOS32, 0, s.MagnificationZoom);
        SetComboIndex(IDC_MAG_AUTO_LIST, IndexOfValue(s.MagnificationAuto, MagnificationAutoOptions));
        SetEditLength(IDC_EDGE_ERASE, FromMM(s.EdgeErase));
    }
    StoreStates();
    UpdatePageStates();
    return TRUE;
}

// Reads the states back from the controls instead of copying the settings, so rounding and
// clamping are included: a saved width of 3.14 mm is shown as 3.1, and 3.1 is what the next edit
// is compared with.
void CPageInput::StoreStates() {
    m_nLastMagnification = GetRadioIndex(IDC_MAG_100, IDC_MAG_AUTO);
    m_nLastFixed = GetComboIndex(IDC_MAG_FIXED_LIST);
    m_nLastZoom = SpinPosition();
    m_nLastAuto = GetComboIndex(IDC_MAG_AUTO_LIST);
    m_dLastEdge = GetEditNumber(IDC_EDGE_ERASE);
}

// Positions 1, 2 and 3 each enable their own controls; 0, or -1 when no button is checked, leaves
// those disabled. A disabled control keeps its value, and SaveToSettings still writes it.
void CPageInput::EnableByMagnification() {
    const int m = GetRadioIndex(IDC_MAG_100, IDC_MAG_AUTO);
    auto enable = [this](int id, bool on) { ::EnableWindow(::GetDlgItem(m_hWnd, id), on); };
    enable(IDC_MAG_FIXED_LIST, m == 1);
    enable(IDC_ZOOM, m == 2);
    enable(IDC_ZOOM_SPIN, m == 2);
    enable(IDC_ZOOM_RANGE, m == 2);
    enable(IDC_MAG_AUTO_LIST, m == 3);
    enable(IDC_EDGE_ERASE, true);
}

void CPageInput::OnMagnification() {
    if (!ConfirmRadioChange(IDC_MAG_100, IDC_MAG_AUTO, m_nLastMagnification))
        return;
    m_nLastMagnification = GetRadioIndex(IDC_MAG_100, IDC_MAG_AUTO);
    NotifyValuesChanged();
    UpdatePageStates();
}

void CPageInput::OnFixedList() {
    if (!ConfirmComboChange(IDC_MAG_FIXED_LIST, m_nLastFixed))
        return;
    m_nLastFixed = GetComboIndex(IDC_MAG_FIXED_LIST);
    NotifyValuesChanged();
    UpdatePageStates();
}

void CPageInput::OnAutoList() {
    if (!ConfirmComboChange(IDC_MAG_AUTO_LIST, m_nLastAuto))
        return;
    m_nLastAuto = GetComboIndex(IDC_MAG_AUTO_LIST);
    NotifyValuesChanged();
    UpdatePageStates();
}

void CPageInput::OnZoomKillFocus() {
    CString text;
    GetDlgItemText(IDC_ZOOM, text);
    const int number = std::atoi(text.GetString());
    // Empty or non-numeric text counts as 0 here. Were the limits 50 and 200, a typed 7 would
    // become 50 and 300 would become 200. The field is then rewritten from the spin, and the
    // question below concerns the clamped value.
    if (number != SpinPosition()) {
        const int minimum = LoadStringInt(kZoomMin), maximum = LoadStringInt(kZoomMax);
        SendDlgItemMessage(IDC_ZOOM_SPIN, UDM_SETPOS32, 0,
                           number < minimum   ? minimum
                           : number > maximum ? maximum
                                              : number);
        SetDlgItemInt(IDC_ZOOM, static_cast<UINT>(SpinPosition()), FALSE);
    }
    if (!ConfirmSpinChange(IDC_ZOOM_SPIN, m_nLastZoom))
        return;
    m_nLastZoom = SpinPosition();
    NotifyValuesChanged();
}

// Runs at each change of the text, not on leaving the field. Going from "1" to "1." reads as 1
// both times, so no question appears, though the main dialog is still notified.
void CPageInput::OnEdgeEraseChange() {
    if (!ConfirmEditChange(IDC_EDGE_ERASE, m_dLastEdge))
        return;
    m_dLastEdge = GetEditNumber(IDC_EDGE_ERASE);
    NotifyValuesChanged();
}

// The field takes the default of the new unit; the previous width is not converted. The stored
// number must follow, since the old one was in another unit.
void CPageInput::OnUnitChanged() {
    InitLengthField(IDC_EDGE_ERASE, IDC_EDGE_RANGE, UnitRow(kEdgeMin), UnitRow(kEdgeMax),
                    UnitRow(kEdgeDefault), UnitRow(kEdgeFormat));
    m_dLastEdge = GetEditNumber(IDC_EDGE_ERASE);
}

bool CPageInput::SaveToSettings(bool validate) {
    ScanSettings& s = m_pMainDlg->Settings();
    s.Magnification = GetRadioIndex(IDC_MAG_100, IDC_MAG_AUTO);
    s.MagnificationFixed = ValueOfIndex(GetComboIndex(IDC_MAG_FIXED_LIST), MagnificationFixedOptions);
    s.MagnificationZoom = SpinPosition();
    s.MagnificationAuto = ValueOfIndex(GetComboIndex(IDC_MAG_AUTO_LIST), MagnificationAutoOptions);
    s.EdgeErase = ToMM(GetEditNumber(IDC_EDGE_ERASE));
    // The width is already in millimetres, so it is checked against the millimetre row, while the
    // message quotes the limits in the dialog's unit. The settings are filled before this check,
    // so after false they hold the rejected width.
    if (validate &&
        !ValidateRange(IDC_EDGE_ERASE, s.EdgeErase, kEdgeMin, kEdgeMax, UnitRow(kEdgeMin), UnitRow(kEdgeMax)))
        return false;
    return true;
}

// Touches no control, so the page window need not exist. The edge default comes from the
// millimetre row, whatever unit the dialog shows.
void CPageInput::FillDefaults(CFavoriteInfo* record) {
    ScanSettings& s = record->Settings;
    s.Magnification = FindDefaultIndex(MagnificationOptions);
    s.MagnificationFixed = FindDefaultIndex(MagnificationFixedOptions);
    s.MagnificationZoom = LoadStringInt(kZoomDefault);
    s.MagnificationAuto = FindDefaultIndex(MagnificationAutoOptions);
    s.EdgeErase = LoadStringNumber(kEdgeDefault);
}

void CPageInput::ReadControls(CFavoriteInfo* record) {
    ScanSettings& s = record->Settings;
    s.Magnification = GetRadioIndex(IDC_MAG_100, IDC_MAG_AUTO);
    s.MagnificationFixed = GetComboIndex(IDC_MAG_FIXED_LIST);
    s.MagnificationZoom = SpinPosition();
    s.MagnificationAuto = GetComboIndex(IDC_MAG_AUTO_LIST);
    s.EdgeErase = CFavoriteInfo::KeptLength(ToMM(GetEditNumber(IDC_EDGE_ERASE)));
}

void CPageInput::ApplyFavorite(const CFavoriteInfo& record) {
    const ScanSettings& s = record.Settings;
    CheckRadio(IDC_MAG_100, IDC_MAG_AUTO, s.Magnification);
    SetComboIndex(IDC_MAG_FIXED_LIST, s.MagnificationFixed);
    SendDlgItemMessage(IDC_ZOOM_SPIN, UDM_SETPOS32, 0, s.MagnificationZoom);
    SetComboIndex(IDC_MAG_AUTO_LIST, s.MagnificationAuto);
    SetEditLength(IDC_EDGE_ERASE, FromMM(s.EdgeErase));
    StoreStates();
    UpdatePageStates();
}

bool CPageInput::ResetToDefaults() {
    const int magnification = GetRadioIndex(IDC_MAG_100, IDC_MAG_AUTO);
    CheckDefaultRadio(IDC_MAG_100, IDC_MAG_AUTO, MagnificationOptions);
    // The default is set first and compared afterwards, so the question appears only if the state
    // really differs. A refusal restores this control and stops the reset; the controls handled
    // before it already stood at their default or had their change accepted.
    if (GetRadioIndex(IDC_MAG_100, IDC_MAG_AUTO) != magnification && !ConfirmDiscardPreview()) {
        CheckRadio(IDC_MAG_100, IDC_MAG_AUTO, magnification);
        return false;
    }
    // The third element points to the stored position, so each accepted list is recorded at once,
    // even if a later control ends the reset.
    for (auto [id, table, last] : {std::tuple{IDC_MAG_FIXED_LIST, &MagnificationFixedOptions, &m_nLastFixed},
                                   std::tuple{IDC_MAG_AUTO_LIST, &MagnificationAutoOptions, &m_nLastAuto}}) {
        const int previous = GetComboIndex(id);
        SelectDefault(id, *table);
        if (GetComboIndex(id) != previous && !ConfirmDiscardPreview()) {
            SetComboIndex(id, previous);
            return false;
        }
        *last = GetComboIndex(id);
    }
    const int zoom = SpinPosition();
    InitSpin(IDC_ZOOM_SPIN, IDC_ZOOM_RANGE, kZoomMin, kZoomMax, kZoomDefault, kZoomFormat);
    if (SpinPosition() != zoom && !ConfirmDiscardPreview()) {
        SendDlgItemMessage(IDC_ZOOM_SPIN, UDM_SETPOS32, 0, zoom);
        return false;
    }
    const double edge = GetEditNumber(IDC_EDGE_ERASE);
    InitLengthField(IDC_EDGE_ERASE, IDC_EDGE_RANGE, UnitRow(kEdgeMin), UnitRow(kEdgeMax),
                    UnitRow(kEdgeDefault), UnitRow(kEdgeFormat));
    if (GetEditNumber(IDC_EDGE_ERASE) != edge && !ConfirmDiscardPreview()) {
        SetEditLength(IDC_EDGE_ERASE, edge);
        return false;
    }
    StoreStates();
    // StoreStates has just made the current button the accepted one, so this call asks nothing; it
    // serves to notify the main dialog.
    OnMagnification();
    UpdatePageStates();
    return true;
}
