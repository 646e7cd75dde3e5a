/*
 * Binds the quality list to the save dialog's zero-based index; GetJpegQualityLevel adds 1, so
 * index 0 gives level 1.
 */
#include "scandesk/app/CJPEGOptionDlg.h"

#include "platform/mfc/CDataExchange.h"
#include "resources/scandesk/resource.h"
#include "scandesk/app/CSaveFileDlg.h"

CJPEGOptionDlg::CJPEGOptionDlg(CSaveFileDlg* owner) : CDialog(IDD_JPEG_OPTION, nullptr), m_pOwner(owner) {}

void CJPEGOptionDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, IDC_JPEG_QUALITY, m_pOwner->m_nJpegQuality);
}
