/*
 * Moves values between the page's controls and a settings object it shares with its caller: read
 * when the dialog opens, written back on OK, control by control and without data exchange. The
 * main window fills the scanner list and later applies the choice.
 */
#include "scandesk/app/CSettingGeneral.h"

#include "resources/scandesk/resource.h"
#include "scandesk/app/CScanAppDlg.h"

CSettingGeneral::CSettingGeneral(ScanAppSettings* settings, CScanAppDlg* mainWindow)
    : CPropertyPage(IDD_SETTING_GENERAL), m_pSettings(settings), m_pMainWindow(mainWindow) {}

BOOL CSettingGeneral::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    CheckDlgButton(IDC_STARTUP, m_pSettings->startup ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_ASK_OPTIONS, m_pSettings->askOptions ? BST_CHECKED : BST_UNCHECKED);
    if (m_sourceList.SubclassDlgItem(IDC_SOURCE_LIST, this) && m_pMainWindow != nullptr) {
        m_pMainWindow->FillSourceCombo(&m_sourceList);
    }
    // Units count from 1 and list entries from 0: unit 2 selects entry 1, and OnOK adds the 1
    // back.
    SendDlgItemMessage(IDC_UNIT_LIST, CB_SETCURSEL, static_cast<WPARAM>(m_pSettings->unit - 1));
    return TRUE;
}

void CSettingGeneral::OnOK() {
    m_pSettings->startup = IsDlgButtonChecked(IDC_STARTUP) == BST_CHECKED ? 1 : 0;
    m_pSettings->askOptions = IsDlgButtonChecked(IDC_ASK_OPTIONS) == BST_CHECKED ? 1 : 0;
    if (m_pMainWindow != nullptr && m_sourceList.m_hWnd != nullptr)
        m_pMainWindow->ApplySourceCombo(&m_sourceList);
    m_pSettings->unit = static_cast<int32_t>(SendDlgItemMessage(IDC_UNIT_LIST, CB_GETCURSEL)) + 1;
}
