/*
 * Drives the image quality lists and check boxes from two tables that tie each control to its
 * option table and its scan settings field. Loading, saving, favourites and reset loop over these
 * rows, and the change handlers pick one by index. The last accepted states sit in arrays with the
 * same order, against which a change is confirmed before it is stored and reported. Which controls
 * can be used depends on the colour mode and paper place, which UpdateControls asks from the base
 * class.
 */
#include "netsource/ui/CPageQuality.h"

#include "netsource/ui/CFavoriteInfo.h"
#include "netsource/ui/CMainDlg.h"
#include "resources/netsource/resource.h"

namespace {

struct ListRow {
    int id;
    const OptionTable* table;
    // A pointer to member, so one loop can read or write a different settings field for each row
    // through s.*row.field.
    int ScanSettings::*field;
};

// The row order matters: OnListChange and m_nLastList use the same index, and the loops over that
// array count five rows by a literal, so a new row needs those changed too.
const ListRow kLists[] = {
    {IDC_BRIGHTNESS, &BrightnessOptions, &ScanSettings::Brightness},
    {IDC_CONTRAST, &ContrastOptions, &ScanSettings::Contrast},
    {IDC_SATURATION, &SaturationOptions, &ScanSettings::Saturation},
    {IDC_SHARPNESS, &SharpnessOptions, &ScanSettings::Sharpness},
    {IDC_IMAGE_MODE, &ImageModeOptions, &ScanSettings::ImageMode},
};

// Photographs must stay third, because UpdateControls reaches its stored state as m_nLastCheck[2].
// The loops over the stored states count three rows by a literal.
const ListRow kChecks[] = {
    {IDC_BACKGROUND, &EnableBackgroundOptions, &ScanSettings::EnableBackground},
    {IDC_BLEEDTHROUGH, &BleedthroughRemovalOptions, &ScanSettings::BleedthroughRemoval},
    {IDC_PHOTOGRAPHS, &PhotographsOptions, &ScanSettings::Photographs},
};

} // namespace

BEGIN_MESSAGE_MAP(CPageQuality, CPageCommon)
ON_CBN_SELCHANGE(IDC_BRIGHTNESS, &CPageQuality::OnBrightness)
ON_CBN_SELCHANGE(IDC_CONTRAST, &CPageQuality::OnContrast)
ON_CBN_SELCHANGE(IDC_SATURATION, &CPageQuality::OnSaturation)
ON_CBN_SELCHANGE(IDC_SHARPNESS, &CPageQuality::OnSharpness)
ON_CBN_SELCHANGE(IDC_IMAGE_MODE, &CPageQuality::OnImageMode)
ON_BN_CLICKED(IDC_BACKGROUND, &CPageQuality::OnBackground)
ON_BN_CLICKED(IDC_BLEEDTHROUGH, &CPageQuality::OnBleedthrough)
ON_BN_CLICKED(IDC_PHOTOGRAPHS, &CPageQuality::OnPhotographs)
END_MESSAGE_MAP()

BOOL CPageQuality::Create() {
    return CPageCommon::Create(IDD_PAGE_QUALITY);
}

BOOL CPageQuality::OnInitDialog() {
    CDialog::OnInitDialog();
    for (const ListRow& row : kLists)
        FillCombo(row.id, *row.table);
    if (m_pMainDlg->SaveOption() != 0) {
        const ScanSettings& s = m_pMainDlg->Settings();
        for (const ListRow& row : kLists)
            SetComboIndex(row.id, IndexOfValue(s.*row.field, *row.table));
        // Only 1 checks the box. Photographs can hold -1, which SaveToSettings writes while the
        // photo option is off, and that shows as unchecked.
        for (const ListRow& row : kChecks)
            CheckDlgButton(row.id, s.*row.field == 1 ? BST_CHECKED : BST_UNCHECKED);
    }
    StoreStates();
    UpdatePageStates();
    return TRUE;
}

void CPageQuality::StoreStates() {
    for (int i = 0; i < 5; ++i)
        m_nLastList[i] = GetComboIndex(kLists[i].id);
    for (int i = 0; i < 3; ++i)
        m_nLastCheck[i] = static_cast<int>(IsDlgButtonChecked(kChecks[i].id));
}

// Colour index 0 enables contrast, saturation and bleedthrough, 1 the same without saturation, and
// 2 only the image mode out of these four. Any other index, such as -1 for no selection, disables
// all four. Brightness, sharpness and background stay enabled throughout.
void CPageQuality::UpdateControls() {
    const int place = GetPaperPlace(), colour = GetColorModeIndex();
    auto enable = [this](int id, bool on) { ::EnableWindow(::GetDlgItem(m_hWnd, id), on); };
    enable(IDC_CONTRAST_LABEL, colour == 0 || colour == 1);
    enable(IDC_CONTRAST, colour == 0 || colour == 1);
    enable(IDC_SATURATION_LABEL, colour == 0);
    enable(IDC_SATURATION, colour == 0);
    enable(IDC_IMAGE_MODE_LABEL, colour == 2);
    enable(IDC_IMAGE_MODE, colour == 2);
    enable(IDC_BLEEDTHROUGH, colour == 0 || colour == 1);
    for (int id : {IDC_BRIGHTNESS_LABEL, IDC_BRIGHTNESS, IDC_SHARPNESS_LABEL, IDC_SHARPNESS, IDC_BACKGROUND})
        enable(id, true);
    HWND photo = ::GetDlgItem(m_hWnd, IDC_PHOTOGRAPHS);
    if (m_pMainDlg->PhotoOption() == 0) {
        // With the option off the box is hidden and unchecked, and -1 marks its stored state as
        // matching neither checked nor unchecked.
        m_nLastCheck[2] = -1;
        CheckDlgButton(IDC_PHOTOGRAPHS, BST_UNCHECKED);
        ::ShowWindow(photo, SW_HIDE);
    } else {
        ::ShowWindow(photo, SW_SHOW);
        // At place 1 the tick is removed without a question. The stored state becomes 0 along with
        // it, so the removal is not later taken for a change by the user.
        if (place == 1 && IsDlgButtonChecked(IDC_PHOTOGRAPHS) == BST_CHECKED) {
            CheckDlgButton(IDC_PHOTOGRAPHS, BST_UNCHECKED);
            m_nLastCheck[2] = 0;
        }
        enable(IDC_PHOTOGRAPHS, place == 0);
    }
}

void CPageQuality::OnListChange(int index) {
    if (!ConfirmComboChange(kLists[index].id, m_nLastList[index]))
        return;
    m_nLastList[index] = GetComboIndex(kLists[index].id);
    NotifyValuesChanged();
    UpdatePageStates();
}

void CPageQuality::OnCheckChange(int index) {
    if (!ConfirmCheckChange(kChecks[index].id, m_nLastCheck[index]))
        return;
    m_nLastCheck[index] = static_cast<int>(IsDlgButtonChecked(kChecks[index].id));
    NotifyValuesChanged();
}

// The flag goes unused because the page has no typed range to check, so the result is always true.
// List positions become option values here, while the boxes are stored as their button state, 0 or
// 1.
bool CPageQuality::SaveToSettings(bool) {
    ScanSettings& s = m_pMainDlg->Settings();
    for (const ListRow& row : kLists)
        s.*row.field = ValueOfIndex(GetComboIndex(row.id), *row.table);
    s.EnableBackground = static_cast<int>(IsDlgButtonChecked(IDC_BACKGROUND));
    s.BleedthroughRemoval = static_cast<int>(IsDlgButtonChecked(IDC_BLEEDTHROUGH));
    s.Photographs =
        m_pMainDlg->PhotoOption() != 0 ? static_cast<int>(IsDlgButtonChecked(IDC_PHOTOGRAPHS)) : -1;
    return true;
}

// For a check box the default row's index doubles as its state, the same reading CheckDefault
// uses: row 0 is unchecked, row 1 checked.
void CPageQuality::FillDefaults(CFavoriteInfo* record) {
    for (const ListRow& row : kLists)
        record->Settings.*row.field = FindDefaultIndex(*row.table);
    for (const ListRow& row : kChecks)
        record->Settings.*row.field = FindDefaultIndex(*row.table);
}

// Lists are kept as positions, without ValueOfIndex, because ApplyFavorite hands them straight
// back to SetComboIndex.
void CPageQuality::ReadControls(CFavoriteInfo* record) {
    for (const ListRow& row : kLists)
        record->Settings.*row.field = GetComboIndex(row.id);
    for (const ListRow& row : kChecks)
        record->Settings.*row.field = static_cast<int>(IsDlgButtonChecked(row.id));
}

void CPageQuality::ApplyFavorite(const CFavoriteInfo& record) {
    for (const ListRow& row : kLists)
        SetComboIndex(row.id, record.Settings.*row.field);
    for (const ListRow& row : kChecks)
        CheckDlgButton(row.id, record.Settings.*row.field == 1 ? BST_CHECKED : BST_UNCHECKED);
    StoreStates();
    UpdatePageStates();
}

bool CPageQuality::ResetToDefaults() {
    for (int i = 0; i < 5; ++i) {
        const int previous = GetComboIndex(kLists[i].id);
        SelectDefault(kLists[i].id, *kLists[i].table);
        // Example: a list at position 4 whose default is 2 now shows 2, so a held preview raises
        // the question. No puts 4 back and ends the reset with false; Yes goes on and records 2.
        // Recording row by row keeps the stored states in step with the controls when a later row
        // is refused.
        if (GetComboIndex(kLists[i].id) != previous && !ConfirmDiscardPreview()) {
            SetComboIndex(kLists[i].id, previous);
            return false;
        }
        m_nLastList[i] = GetComboIndex(kLists[i].id);
    }
    for (int i = 0; i < 3; ++i) {
        const int previous = static_cast<int>(IsDlgButtonChecked(kChecks[i].id));
        CheckDefault(kChecks[i].id, *kChecks[i].table);
        if (static_cast<int>(IsDlgButtonChecked(kChecks[i].id)) != previous && !ConfirmDiscardPreview()) {
            CheckDlgButton(kChecks[i].id, static_cast<UINT>(previous));
            return false;
        }
        m_nLastCheck[i] = static_cast<int>(IsDlgButtonChecked(kChecks[i].id));
    }
    UpdatePageStates();
    return true;
}
