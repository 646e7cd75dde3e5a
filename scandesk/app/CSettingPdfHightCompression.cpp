/*
 * Carries the correction flag from the settings to a check box, and back on OK.
 */
#include "scandesk/app/CSettingPdfHightCompression.h"

#include "platform/mfc/CDataExchange.h"
#include "resources/scandesk/resource.h"

CSettingPdfHightCompression::CSettingPdfHightCompression(ScanAppSettings* settings)
    : CPropertyPage(IDD_SETTING_MRCPDF), m_pSettings(settings) {}

BOOL CSettingPdfHightCompression::OnInitDialog() {
    // The base call's data exchange sets the check box from this member, so it is loaded first.
    m_nCorrection = m_pSettings->correction;
    return CPropertyPage::OnInitDialog();
}

void CSettingPdfHightCompression::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Check(dx, IDC_CORRECTION, m_nCorrection);
}

void CSettingPdfHightCompression::OnOK() {
    UpdateData(TRUE);
    m_pSettings->correction = m_nCorrection;
}
