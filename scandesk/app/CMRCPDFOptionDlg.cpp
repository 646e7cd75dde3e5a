/*
 * Binds one check box straight to the save dialog's member, so the owner must stay alive as long
 * as this dialog.
 */
#include "scandesk/app/CMRCPDFOptionDlg.h"

#include "platform/mfc/CDataExchange.h"
#include "resources/scandesk/resource.h"
#include "scandesk/app/CSaveFileDlg.h"

CMRCPDFOptionDlg::CMRCPDFOptionDlg(CSaveFileDlg* owner)
    : CDialog(IDD_MRCPDF_OPTION, nullptr), m_pOwner(owner) {}

void CMRCPDFOptionDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Check(dx, IDC_CORRECTION, m_pOwner->m_nCorrection);
}
