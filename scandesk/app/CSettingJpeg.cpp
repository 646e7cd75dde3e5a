/*
 * Passes the quality index from the settings through a member to the combo box, and back on OK.
 */
#include "scandesk/app/CSettingJpeg.h"

#include "platform/mfc/CDataExchange.h"
#include "resources/scandesk/resource.h"

CSettingJpeg::CSettingJpeg(ScanAppSettings* settings)
    : CPropertyPage(IDD_SETTING_JPEG), m_pSettings(settings) {}

BOOL CSettingJpeg::OnInitDialog() {
    // Set before the base call, whose data exchange selects the combo entry from it.
    m_nQuality = m_pSettings->jpegQuality;
    return CPropertyPage::OnInitDialog();
}

void CSettingJpeg::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_CBIndex(dx, IDC_JPEG_QUALITY, m_nQuality);
}

void CSettingJpeg::OnOK() {
    UpdateData(TRUE);
    m_pSettings->jpegQuality = m_nQuality;
}
