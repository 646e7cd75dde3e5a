/*
 * Runs the settings page for colour, resolution, paper size, scan face and scan area. A change
 * made by the user first passes a Confirm helper; once accepted, it is recorded in the matching
 * m_nLast or m_dLast member and reported through NotifyValuesChanged. The same controls are also
 * read into or filled from the scan settings and favourite records, with lengths kept in
 * millimetres there and shown in the current unit. The scan area takes another path: its pixel
 * values live in the main dialog, and the page converts them for its four fields and passes the
 * frame on to the preview.
 */
#include "netsource/ui/CPageBasic.h"

#include <algorithm>

#include "netsource/core/CSourceStrings.h"
#include "netsource/core/DibRoutines.h"
#include "netsource/ui/CFavoriteInfo.h"
#include "netsource/ui/CMainDlg.h"
#include "resources/netsource/resource.h"

namespace {

// Rows of the limits table (mm ids; the other units follow in steps of 10).
constexpr unsigned kHeightFormat = 2351, kHeightMin = 2352, kHeightMax = 2353, kHeightDefault = 2354;
// These ids name the millimetre rows. UnitRow turns one into the row of the current unit, so a
// plain id is right only where the value is in millimetres.
constexpr unsigned kWidthFormat = 2355, kWidthMin = 2356, kWidthMax = 2357, kWidthDefault = 2358;
constexpr unsigned kAreaTitle = 2400;

// Labels and group box are listed along with the fields, so that the block is shown, hidden and
// enabled as one.
constexpr int kAreaControls[] = {IDC_AREA_GROUP,      IDC_AREA_TOP_LABEL,    IDC_AREA_TOP,
                                 IDC_AREA_LEFT_LABEL, IDC_AREA_LEFT,         IDC_AREA_WIDTH_LABEL,
                                 IDC_AREA_WIDTH,      IDC_AREA_HEIGHT_LABEL, IDC_AREA_HEIGHT};

} // namespace

BEGIN_MESSAGE_MAP(CPageBasic, CPageCommon)
ON_CBN_SELCHANGE(IDC_COLOR_MODE, &CPageBasic::OnColorModeChange)
ON_CBN_SELCHANGE(IDC_RESOLUTION, &CPageBasic::OnResolutionChange)
ON_CBN_SELCHANGE(IDC_SIZE, &CPageBasic::OnSizeChange)
ON_EN_CHANGE(IDC_CUSTOM_HEIGHT, &CPageBasic::OnCustomHeightChange)
ON_EN_CHANGE(IDC_CUSTOM_WIDTH, &CPageBasic::OnCustomWidthChange)
ON_EN_KILLFOCUS(IDC_CUSTOM_HEIGHT, &CPageBasic::OnCustomLengthKillFocus)
ON_EN_KILLFOCUS(IDC_CUSTOM_WIDTH, &CPageBasic::OnCustomLengthKillFocus)
ON_EN_KILLFOCUS(IDC_AREA_TOP, &CPageBasic::OnAreaTopKillFocus)
ON_EN_KILLFOCUS(IDC_AREA_LEFT, &CPageBasic::OnAreaLeftKillFocus)
ON_EN_KILLFOCUS(IDC_AREA_WIDTH, &CPageBasic::OnAreaWidthKillFocus)
ON_EN_KILLFOCUS(IDC_AREA_HEIGHT, &CPageBasic::OnAreaHeightKillFocus)
ON_BN_CLICKED(IDC_FACE_ONE, &CPageBasic::OnScanFace)
ON_BN_CLICKED(IDC_FACE_LEFT_RIGHT, &CPageBasic::OnScanFace)
ON_BN_CLICKED(IDC_FACE_TOP_BOTTOM, &CPageBasic::OnScanFace)
ON_BN_CLICKED(IDC_MIXED, &CPageBasic::OnMixed)
END_MESSAGE_MAP()

BOOL CPageBasic::Create() {
    return CPageCommon::Create(IDD_PAGE_BASIC);
}

// Code 2 has no case of its own: it gets 400 like any unknown code.
int CPageBasic::ResolutionDpi(int code) {
    switch (code) {
    case 0:
        return 200;
    case 1:
        return 300;
    case 3:
        return 600;
    default:
        return 400;
    }
}

BOOL CPageBasic::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int id :
         {IDC_CUSTOM_HEIGHT, IDC_CUSTOM_WIDTH, IDC_AREA_TOP, IDC_AREA_LEFT, IDC_AREA_WIDTH, IDC_AREA_HEIGHT})
        SendDlgItemMessage(id, EM_LIMITTEXT, 7);
    // The lists have to be filled before an entry can be selected from the stored settings below.
    FillCombo(IDC_COLOR_MODE, ColorModeOptions);
    FillCombo(IDC_RESOLUTION, ResolutionOptions);
    FillCombo(IDC_SIZE, InputMediumSizeOptions);
    InitLengthField(IDC_CUSTOM_HEIGHT, IDC_HEIGHT_RANGE, UnitRow(kHeightMin), UnitRow(kHeightMax),
                    UnitRow(kHeightDefault), UnitRow(kHeightFormat));
    InitLengthField(IDC_CUSTOM_WIDTH, IDC_WIDTH_RANGE, UnitRow(kWidthMin), UnitRow(kWidthMax),
                    UnitRow(kWidthDefault), UnitRow(kWidthFormat));
    // The feeder's scan face starts one-sided until stored settings or a favourite say otherwise.
    CheckDefaultRadio(IDC_FACE_ONE, IDC_FACE_TOP_BOTTOM, ScanFaceOptions);
    // Stored settings replace the defaults only when the save option is on. They hold option
    // values rather than list positions, hence IndexOfValue, and millimetres, hence FromMM.
    if (m_pMainDlg->SaveOption() != 0) {
        const ScanSettings& s = m_pMainDlg->Settings();
        SetComboIndex(IDC_COLOR_MODE, IndexOfValue(s.ColorMode, ColorModeOptions));
        SetComboIndex(IDC_RESOLUTION, IndexOfValue(s.Resolution, ResolutionOptions));
        SetComboIndex(IDC_SIZE, IndexOfValue(s.InputMediumSize, InputMediumSizeOptions));
        SetEditLength(IDC_CUSTOM_HEIGHT, FromMM(s.InputMediumCustomHeight));
        SetEditLength(IDC_CUSTOM_WIDTH, FromMM(s.InputMediumCustomWidth));
        CheckRadio(IDC_FACE_ONE, IDC_FACE_TOP_BOTTOM, s.ScanFace);
        CheckDlgButton(IDC_MIXED, s.InputMediumMix ? BST_CHECKED : BST_UNCHECKED);
    }
    // Has to follow the filling above, so that the first change by the user is compared with what
    // the page really shows.
    StoreStates();
    for (auto [edit, id] : {std::pair{&m_Top, IDC_AREA_TOP},
                            {&m_Left, IDC_AREA_LEFT},
                            {&m_Width, IDC_AREA_WIDTH},
                            {&m_Height, IDC_AREA_HEIGHT}}) {
        // The four members work on their fields only from here on. Their owner is the main dialog
        // instead of this page, although the page is their parent.
        edit->SubclassDlgItem(static_cast<UINT>(id), this);
        edit->SetOwner(m_pMainDlg);
    }
    // The fields stay disabled until EnableArea is called with true.
    EnableArea(false);
    UpdatePageStates();
    return TRUE;
}

void CPageBasic::StoreStates() {
    // These members hold the last accepted state, which the change handlers hand to the Confirm
    // helpers. Code that sets controls without going through a handler has to bring them up to
    // date.
    m_nLastColor = GetComboIndex(IDC_COLOR_MODE);
    m_nLastResolution = GetComboIndex(IDC_RESOLUTION);
    m_nLastSize = GetComboIndex(IDC_SIZE);
    m_dLastHeight = GetEditNumber(IDC_CUSTOM_HEIGHT);
    m_dLastWidth = GetEditNumber(IDC_CUSTOM_WIDTH);
    m_nLastFace = GetRadioIndex(IDC_FACE_ONE, IDC_FACE_TOP_BOTTOM);
    m_nLastMixed = static_cast<int>(IsDlgButtonChecked(IDC_MIXED));
}

void CPageBasic::UpdateControls() {
    const int place = GetPaperPlace();
    const bool mixed = IsDlgButtonChecked(IDC_MIXED) == BST_CHECKED;
    // The mixed check matters only away from place 0, where its box may be hidden but still
    // checked. With place 1 and mixed paper, the size list is disabled, and the custom lengths
    // with it.
    const bool sizeEnabled = place == 0 || !mixed;
    const bool custom = sizeEnabled && GetComboIndex(IDC_SIZE) == kCustomSizePosition;
    for (int id : {IDC_SIZE_GROUP, IDC_SIZE})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), sizeEnabled);
    for (int id : {IDC_HEIGHT_LABEL, IDC_CUSTOM_HEIGHT, IDC_HEIGHT_RANGE, IDC_WIDTH_LABEL, IDC_CUSTOM_WIDTH,
                   IDC_WIDTH_RANGE})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), custom);
    // Place 0 shows the scan area and place 1 the scan face and mixed box; any other place hides
    // both groups.
    for (int id : kAreaControls)
        ::ShowWindow(::GetDlgItem(m_hWnd, id), place == 0 ? SW_SHOW : SW_HIDE);
    for (int id : {IDC_FACE_GROUP, IDC_FACE_ONE, IDC_FACE_LEFT_RIGHT, IDC_FACE_TOP_BOTTOM, IDC_MIXED})
        ::ShowWindow(::GetDlgItem(m_hWnd, id), place == 1 ? SW_SHOW : SW_HIDE);
}

void CPageBasic::OnColorModeChange() {
    // A refused change ends here, so the last accepted value stays and nobody is notified. The
    // other handlers follow the same pattern.
    if (!ConfirmComboChange(IDC_COLOR_MODE, m_nLastColor))
        return;
    m_nLastColor = GetComboIndex(IDC_COLOR_MODE);
    NotifyValuesChanged();
    UpdatePageStates();
}

void CPageBasic::OnResolutionChange() {
    if (!ConfirmComboChange(IDC_RESOLUTION, m_nLastResolution))
        return;
    m_nLastResolution = GetComboIndex(IDC_RESOLUTION);
    NotifyValuesChanged();
    UpdatePageStates();
}

void CPageBasic::OnSizeChange() {
    if (!ConfirmComboChange(IDC_SIZE, m_nLastSize))
        return;
    m_nLastSize = GetComboIndex(IDC_SIZE);
    // Each accepted choice of a size, custom or not, puts both lengths back to the current unit's
    // defaults.
    SetEditLength(IDC_CUSTOM_HEIGHT, LoadStringNumber(UnitRow(kHeightDefault)));
    SetEditLength(IDC_CUSTOM_WIDTH, LoadStringNumber(UnitRow(kWidthDefault)));
    // The numbers are read back from the fields rather than taken from the string table, so that
    // later comparisons use exactly what is shown.
    m_dLastHeight = GetEditNumber(IDC_CUSTOM_HEIGHT);
    m_dLastWidth = GetEditNumber(IDC_CUSTOM_WIDTH);
    NotifyValuesChanged();
    UpdatePageStates();
}

void CPageBasic::OnCustomHeightChange() {
    // Runs at each change of the text, so it only confirms and records. The notification waits
    // until the field loses the focus, which spares one for every typed digit.
    if (!ConfirmEditChange(IDC_CUSTOM_HEIGHT, m_dLastHeight))
        return;
    m_dLastHeight = GetEditNumber(IDC_CUSTOM_HEIGHT);
}

void CPageBasic::OnCustomWidthChange() {
    if (!ConfirmEditChange(IDC_CUSTOM_WIDTH, m_dLastWidth))
        return;
    m_dLastWidth = GetEditNumber(IDC_CUSTOM_WIDTH);
}

void CPageBasic::OnCustomLengthKillFocus() {
    // Sent whenever either field is left, even if its text is unchanged.
    NotifyValuesChanged();
}

void CPageBasic::OnScanFace() {
    if (!ConfirmRadioChange(IDC_FACE_ONE, IDC_FACE_TOP_BOTTOM, m_nLastFace))
        return;
    m_nLastFace = GetRadioIndex(IDC_FACE_ONE, IDC_FACE_TOP_BOTTOM);
    NotifyValuesChanged();
}

void CPageBasic::OnMixed() {
    if (!ConfirmCheckChange(IDC_MIXED, m_nLastMixed))
        return;
    m_nLastMixed = static_cast<int>(IsDlgButtonChecked(IDC_MIXED));
    // Mixed paper goes with the first size entry. The size is selected by code here, so
    // m_nLastSize is set by hand; otherwise the next size change would be compared with the old
    // entry.
    if (m_nLastMixed && GetComboIndex(IDC_SIZE) != 0) {
        SetComboIndex(IDC_SIZE, 0);
        m_nLastSize = 0;
    }
    NotifyValuesChanged();
    UpdatePageStates();
}

bool CPageBasic::SaveToSettings(bool validate) {
    // The settings are written field by field. When a length fails its check, the ones before it
    // are already stored, so after false a caller must not take the settings as unchanged. Without
    // validate the result is always true.
    ScanSettings& s = m_pMainDlg->Settings();
    s.ColorMode = ValueOfIndex(GetComboIndex(IDC_COLOR_MODE), ColorModeOptions);
    s.Resolution = ValueOfIndex(GetComboIndex(IDC_RESOLUTION), ResolutionOptions);
    s.InputMediumSize = ValueOfIndex(GetComboIndex(IDC_SIZE), InputMediumSizeOptions);
    // The main dialog works in dpi, not in codes: code 1, for example, sets 300, and later area
    // conversions use that.
    m_pMainDlg->SetResolution(ResolutionDpi(s.Resolution));
    s.InputMediumCustomHeight = ToMM(GetEditNumber(IDC_CUSTOM_HEIGHT));
    // The limits apply only while the custom size is chosen. The length is in millimetres by now,
    // which is why the plain ids are passed along with those of the current unit.
    if (validate && m_nLastSize == kCustomSizePosition &&
        !ValidateRange(IDC_CUSTOM_HEIGHT, s.InputMediumCustomHeight, kHeightMin, kHeightMax,
                       UnitRow(kHeightMin), UnitRow(kHeightMax)))
        return false;
    s.InputMediumCustomWidth = ToMM(GetEditNumber(IDC_CUSTOM_WIDTH));
    if (validate && m_nLastSize == kCustomSizePosition &&
        !ValidateRange(IDC_CUSTOM_WIDTH, s.InputMediumCustomWidth, kWidthMin, kWidthMax, UnitRow(kWidthMin),
                       UnitRow(kWidthMax)))
        return false;
    s.ScanFace = GetRadioIndex(IDC_FACE_ONE, IDC_FACE_TOP_BOTTOM);
    s.InputMediumMix = static_cast<int>(IsDlgButtonChecked(IDC_MIXED));
    return true;
}

void CPageBasic::FillDefaults(CFavoriteInfo* record) {
    ScanSettings& s = record->Settings;
    // A favourite record holds list positions, where SaveToSettings stores the option values. The
    // two kinds of ScanSettings must not be copied into each other without conversion.
    s.ColorMode = FindDefaultIndex(ColorModeOptions);
    s.Resolution = FindDefaultIndex(ResolutionOptions);
    s.InputMediumSize = FindDefaultIndex(InputMediumSizeOptions);
    // The plain ids give millimetres, whatever unit is showing.
    s.InputMediumCustomWidth = LoadStringNumber(kWidthDefault);
    s.InputMediumCustomHeight = LoadStringNumber(kHeightDefault);
    s.ScanFace = FindDefaultIndex(ScanFaceOptions);
    s.InputMediumMix = FindDefaultIndex(InputMediumMixOptions);
}

void CPageBasic::ReadControls(CFavoriteInfo* record) {
    ScanSettings& s = record->Settings;
    // Positions are stored as they are, to match FillDefaults and ApplyFavorite.
    s.ColorMode = GetComboIndex(IDC_COLOR_MODE);
    s.Resolution = GetComboIndex(IDC_RESOLUTION);
    s.InputMediumSize = GetComboIndex(IDC_SIZE);
    // A field shown in inches or points holds its length to fewer places than millimetres need:
    // 3.937 inch is 99.9998 mm, which the file keeps as the 100.0 of the standard settings.
    s.InputMediumCustomWidth = CFavoriteInfo::KeptLength(ToMM(GetEditNumber(IDC_CUSTOM_WIDTH)));
    s.InputMediumCustomHeight = CFavoriteInfo::KeptLength(ToMM(GetEditNumber(IDC_CUSTOM_HEIGHT)));
    s.ScanFace = GetRadioIndex(IDC_FACE_ONE, IDC_FACE_TOP_BOTTOM);
    s.InputMediumMix = static_cast<int>(IsDlgButtonChecked(IDC_MIXED));
}

void CPageBasic::ApplyFavorite(const CFavoriteInfo& record) {
    const ScanSettings& s = record.Settings;
    // Reverses ReadControls. Nothing is confirmed or notified here; that is left to the caller.
    SetComboIndex(IDC_COLOR_MODE, s.ColorMode);
    SetComboIndex(IDC_RESOLUTION, s.Resolution);
    SetComboIndex(IDC_SIZE, s.InputMediumSize);
    SetEditLength(IDC_CUSTOM_WIDTH, FromMM(s.InputMediumCustomWidth));
    SetEditLength(IDC_CUSTOM_HEIGHT, FromMM(s.InputMediumCustomHeight));
    CheckRadio(IDC_FACE_ONE, IDC_FACE_TOP_BOTTOM, s.ScanFace);
    CheckDlgButton(IDC_MIXED, s.InputMediumMix ? BST_CHECKED : BST_UNCHECKED);
    // Takes the favourite's values as accepted, so that the next change by the user is compared
    // with them.
    StoreStates();
    UpdatePageStates();
}

bool CPageBasic::ResetToDefaults() {
    // Each control in turn; a refused discard puts that control back and stops.
    auto combo = [this](int id, const OptionTable& table, int& last) {
        // The default is set first and compared afterwards, so a control that already stands at
        // its default causes no question.
        const int previous = GetComboIndex(id);
        SelectDefault(id, table);
        if (GetComboIndex(id) != previous && !ConfirmDiscardPreview()) {
            SetComboIndex(id, previous);
            return false;
        }
        // Recorded only after consent; on a refusal the restored control still matches the old
        // value.
        last = GetComboIndex(id);
        return true;
    };
    auto length = [this](int edit, int label, unsigned minId, unsigned maxId, unsigned defId, unsigned fmtId,
                         double& last) {
        // Old and new numbers are both read from the field in the same unit, so they can be
        // compared directly.
        const double previous = GetEditNumber(edit);
        InitLengthField(edit, label, UnitRow(minId), UnitRow(maxId), UnitRow(defId), UnitRow(fmtId));
        if (GetEditNumber(edit) != previous && !ConfirmDiscardPreview()) {
            SetEditLength(edit, previous);
            return false;
        }
        last = GetEditNumber(edit);
        return true;
    };
    // The chain stops at the first refusal. If the size is refused, for example, colour and
    // resolution keep their defaults while the lengths, scan face and mixed box are not touched.
    if (!combo(IDC_COLOR_MODE, ColorModeOptions, m_nLastColor) ||
        !combo(IDC_RESOLUTION, ResolutionOptions, m_nLastResolution) ||
        !combo(IDC_SIZE, InputMediumSizeOptions, m_nLastSize) ||
        !length(IDC_CUSTOM_HEIGHT, IDC_HEIGHT_RANGE, kHeightMin, kHeightMax, kHeightDefault, kHeightFormat,
                m_dLastHeight) ||
        !length(IDC_CUSTOM_WIDTH, IDC_WIDTH_RANGE, kWidthMin, kWidthMax, kWidthDefault, kWidthFormat,
                m_dLastWidth))
        return false;
    // The scan face and the mixed box follow the same steps as the lambdas: remember, set,
    // compare, ask, and put back if refused.
    const int face = GetRadioIndex(IDC_FACE_ONE, IDC_FACE_TOP_BOTTOM);
    CheckDefaultRadio(IDC_FACE_ONE, IDC_FACE_TOP_BOTTOM, ScanFaceOptions);
    if (GetRadioIndex(IDC_FACE_ONE, IDC_FACE_TOP_BOTTOM) != face && !ConfirmDiscardPreview()) {
        CheckRadio(IDC_FACE_ONE, IDC_FACE_TOP_BOTTOM, face);
        return false;
    }
    m_nLastFace = GetRadioIndex(IDC_FACE_ONE, IDC_FACE_TOP_BOTTOM);
    const int mixed = static_cast<int>(IsDlgButtonChecked(IDC_MIXED));
    CheckDefault(IDC_MIXED, InputMediumMixOptions);
    if (static_cast<int>(IsDlgButtonChecked(IDC_MIXED)) != mixed && !ConfirmDiscardPreview()) {
        CheckDlgButton(IDC_MIXED, static_cast<UINT>(mixed));
        return false;
    }
    m_nLastMixed = static_cast<int>(IsDlgButtonChecked(IDC_MIXED));
    UpdatePageStates();
    return true;
}

void CPageBasic::OnUnitChanged() {
    InitLengthField(IDC_CUSTOM_HEIGHT, IDC_HEIGHT_RANGE, UnitRow(kHeightMin), UnitRow(kHeightMax),
                    UnitRow(kHeightDefault), UnitRow(kHeightFormat));
    InitLengthField(IDC_CUSTOM_WIDTH, IDC_WIDTH_RANGE, UnitRow(kWidthMin), UnitRow(kWidthMax),
                    UnitRow(kWidthDefault), UnitRow(kWidthFormat));
    // The same length is another number in the new unit, 25.4 mm being 1 inch. Without reading the
    // fields again, the next edit would be compared with a number of the old unit.
    m_dLastHeight = GetEditNumber(IDC_CUSTOM_HEIGHT);
    m_dLastWidth = GetEditNumber(IDC_CUSTOM_WIDTH);
    SetDlgItemText(IDC_AREA_GROUP, CSourceStrings::Get(UnitRow(kAreaTitle)).c_str());
}

// ---- scan area ----------------------------------------------------------------------------------

CLengthEdit* CPageBasic::AreaEdit(int controlId) {
    switch (controlId) {
    case IDC_AREA_TOP:
        return &m_Top;
    case IDC_AREA_LEFT:
        return &m_Left;
    case IDC_AREA_WIDTH:
        return &m_Width;
    case IDC_AREA_HEIGHT:
        return &m_Height;
    // Callers have to test for null, since an id outside the scan area has no field.
    default:
        return nullptr;
    }
}

double CPageBasic::ReadableIn(bool width) const {
    const int unit = m_pMainDlg->GetUnit();
    return width ? m_pMainDlg->GetReadableWidthIn(unit) : m_pMainDlg->GetReadableHeightIn(unit);
}

// Position and size limit each other along one axis. With a readable width of 210 mm, a left edge
// at 30 mm allows a width of 180 mm, and a width of 100 mm allows a left edge up to 110 mm. The
// result is in the current unit and changes as the partner field is edited.
double CPageBasic::AreaLimit(int controlId) {
    switch (controlId) {
    case IDC_AREA_TOP:
        return ReadableIn(false) - m_Height.GetValue();
    case IDC_AREA_LEFT:
        return ReadableIn(true) - m_Width.GetValue();
    case IDC_AREA_WIDTH:
        return ReadableIn(true) - m_Left.GetValue();
    case IDC_AREA_HEIGHT:
        return ReadableIn(false) - m_Top.GetValue();
    default:
        return 0;
    }
}

double CPageBasic::GetClampedAreaValue(int controlId) {
    CLengthEdit* edit = AreaEdit(controlId);
    return edit ? edit->Clamp(AreaLimit(controlId), 0, m_pMainDlg->GetUnit()) : 0;
}

void CPageBasic::OnAreaKillFocus(int controlId) {
    // The range is checked on leaving the field, not while typing, because a half-typed number may
    // be out of range for a moment.
    if (CLengthEdit* edit = AreaEdit(controlId))
        edit->CheckRange(AreaLimit(controlId), 0, m_pMainDlg->GetUnit());
}

void CPageBasic::OnAreaEditChanged(int controlId) {
    CLengthEdit* edit = AreaEdit(controlId);
    if (edit == nullptr)
        return;
    const int unit = m_pMainDlg->GetUnit(), dpi = m_pMainDlg->GetResolution();
    const double value = edit->GetValue();
    int pixels;
    switch (unit) {
    case kUnitMM:
        pixels = MMToPixel(value, dpi);
        break;
    case kUnitInch:
        pixels = InchToPixel(value, dpi);
        break;
    case kUnitPoint:
        pixels = PointToPixel(value, dpi);
        break;
    case kUnitQ:
        pixels = QToPixel(value, dpi);
        break;
    default:
        pixels = static_cast<int>(value);
    }
    // Two pixel values are kept apart: the main dialog receives the number as typed, while the
    // preview frame gets the one from GetPixels(true).
    const int clamped = edit->GetPixels(true);
    CPreview& preview = m_pMainDlg->Preview();
    switch (controlId) {
    case IDC_AREA_TOP:
        m_pMainDlg->m_nAreaTop = pixels;
        preview.SetFrameTop(clamped);
        break;
    case IDC_AREA_LEFT:
        m_pMainDlg->m_nAreaLeft = pixels;
        preview.SetFrameLeft(clamped);
        break;
    case IDC_AREA_WIDTH:
        m_pMainDlg->m_nAreaWidth = pixels;
        preview.SetFrameWidth(clamped);
        // Only width and height enter into the estimated size, so moving the area leaves the text
        // alone.
        m_pMainDlg->UpdateSizeText();
        break;
    case IDC_AREA_HEIGHT:
        m_pMainDlg->m_nAreaHeight = pixels;
        preview.SetFrameHeight(clamped);
        m_pMainDlg->UpdateSizeText();
        break;
    }
}

void CPageBasic::ShowAreaInUnit() {
    const int unit = m_pMainDlg->GetUnit(), dpi = m_pMainDlg->GetResolution();
    auto inUnit = [unit, dpi](int pixels) {
        // A negative pixel value is raised to 0 before the cast, as -1 would otherwise become
        // 4294967295.
        const unsigned p = static_cast<unsigned>(std::max(0, pixels));
        switch (unit) {
        case kUnitMM:
            return PixelToMM(p, dpi);
        case kUnitInch:
            return PixelToInch(p, dpi);
        case kUnitPoint:
            return PixelToPoint(p, dpi);
        case kUnitQ:
            return PixelToQ(p, dpi);
        default:
            return static_cast<double>(p);
        }
    };
    m_Top.SetValue(inUnit(m_pMainDlg->m_nAreaTop));
    m_Left.SetValue(inUnit(m_pMainDlg->m_nAreaLeft));
    m_Height.SetValue(inUnit(m_pMainDlg->m_nAreaHeight));
    m_Width.SetValue(inUnit(m_pMainDlg->m_nAreaWidth));
    // The text is worked out from the main dialog's pixel members, so rounding in the fields does
    // not affect it.
    m_pMainDlg->UpdateSizeText();
}

void CPageBasic::PushAreaToPreview() {
    // The frame comes from the four fields, not from the main dialog's members. Whoever changes
    // those members has to call ShowAreaInUnit first, as FitAreaToPrescanImage does.
    CPreview& preview = m_pMainDlg->Preview();
    preview.SetFrameTop(m_Top.GetPixels(true));
    preview.SetFrameLeft(m_Left.GetPixels(true));
    preview.SetFrameHeight(m_Height.GetPixels(true));
    preview.SetFrameWidth(m_Width.GetPixels(true));
}

void CPageBasic::EnableArea(bool enable) {
    // Independent of UpdateControls, which only shows or hides these controls: they can be enabled
    // while hidden.
    for (int id : kAreaControls)
        ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
}
