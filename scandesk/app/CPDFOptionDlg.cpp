/*
 * Edits the PDF codings in the save dialog's members. The three lists go through the data
 * exchange, while the encoding buttons write to the owner directly. The quality list follows the
 * grey compression, both at the start and on each change.
 */
#include "scandesk/app/CPDFOptionDlg.h"

#include "platform/mfc/CDataExchange.h"
#include "resources/scandesk/resource.h"
#include "scandesk/app/CSaveFileDlg.h"

BEGIN_MESSAGE_MAP(CPDFOptionDlg, CDialog)
ON_BN_CLICKED(IDC_OPT_ASCII, &CPDFOptionDlg::OnAscii)
ON_BN_CLICKED(IDC_OPT_BINARY, &CPDFOptionDlg::OnBinary)
ON_CBN_SELCHANGE(IDC_GRAY_COMPRESSION, &CPDFOptionDlg::OnGrayCompressionChange)
END_MESSAGE_MAP()

CPDFOptionDlg::CPDFOptionDlg(CSaveFileDlg* owner) : CDialog(IDD_PDF_OPTION, nullptr), m_pOwner(owner) {}

BOOL CPDFOptionDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CheckRadioButton(IDC_OPT_ASCII, IDC_OPT_BINARY,
                     m_pOwner->m_nEncode != 0 ? IDC_OPT_ASCII : IDC_OPT_BINARY);
    // Needs the base OnInitDialog to have run, because it reads the selection that the data
    // exchange puts into the list.
    UpdateQualityState();
    return TRUE;
}

void CPDFOptionDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, IDC_BW_COMPRESSION, m_pOwner->m_nPdfBwCompression);
    DDX_CBIndex(dx, IDC_GRAY_COMPRESSION, m_pOwner->m_nPdfGrayCompression);
    DDX_CBIndex(dx, IDC_PDF_JPEG_QUALITY, m_pOwner->m_nPdfJpegQuality);
}

void CPDFOptionDlg::OnAscii() {
    // Written on the click, so unlike the list values it does not wait for OK.
    m_pOwner->m_nEncode = 1;
}

void CPDFOptionDlg::OnBinary() {
    m_pOwner->m_nEncode = 0;
}

void CPDFOptionDlg::OnGrayCompressionChange() {
    UpdateQualityState();
}

void CPDFOptionDlg::UpdateQualityState() {
    // With nothing selected the message returns CB_ERR (-1), which also disables the quality list.
    const BOOL jpeg = SendDlgItemMessage(IDC_GRAY_COMPRESSION, CB_GETCURSEL) == 1;
    if (CWnd* list = GetDlgItem(IDC_PDF_JPEG_QUALITY))
        list->EnableWindow(jpeg);
    if (CWnd* label = GetDlgItem(IDC_LABEL_JPEG_QUALITY))
        label->EnableWindow(jpeg);
}
