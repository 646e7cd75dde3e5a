/*
 * Carries three list indexes through members by data exchange, while the encoding radio buttons
 * are set and read directly; the settings change only in OnOK.
 */
#include "scandesk/app/CSettingPdf.h"

#include "platform/mfc/CDataExchange.h"
#include "resources/scandesk/resource.h"

CSettingPdf::CSettingPdf(ScanAppSettings* settings) : CPropertyPage(IDD_SETTING_PDF), m_pSettings(settings) {}

BOOL CSettingPdf::OnInitDialog() {
    m_nBw = m_pSettings->pdfBwCompression;
    m_nGray = m_pSettings->pdfGrayCompression;
    m_nQuality = m_pSettings->pdfJpegQuality;
    CPropertyPage::OnInitDialog();
    // Any non-zero encode checks ASCII, and OnOK stores just 0 or 1, so a stored 2 would come back
    // as 1.
    CheckRadioButton(IDC_ASCII, IDC_BINARY, m_pSettings->encode != 0 ? IDC_ASCII : IDC_BINARY);
    return TRUE;
}

void CSettingPdf::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_CBIndex(dx, IDC_BW_COMPRESSION, m_nBw);
    DDX_CBIndex(dx, IDC_GRAY_COMPRESSION, m_nGray);
    DDX_CBIndex(dx, IDC_PDF_JPEG_QUALITY, m_nQuality);
}

void CSettingPdf::OnOK() {
    // Brings the members up to date with the lists before they are copied below.
    UpdateData(TRUE);
    m_pSettings->pdfBwCompression = m_nBw;
    m_pSettings->pdfGrayCompression = m_nGray;
    m_pSettings->pdfJpegQuality = m_nQuality;
    m_pSettings->encode = IsDlgButtonChecked(IDC_BINARY) == BST_CHECKED ? 0 : 1;
}
