/*
 * Asks whether an existing file may be replaced. The caller sets the file name and page index
 * before showing the dialog, then reads the answer together with the two flags, which tell the
 * extra buttons from plain Yes and No.
 */
#include "scandesk/app/COverWriteDlg.h"

#include "platform/mfc/CRect.h"
#include "resources/scandesk/resource.h"

namespace {
constexpr int kReplaceAll = 3;
} // namespace

BEGIN_MESSAGE_MAP(COverWriteDlg, CDialog)
ON_BN_CLICKED(kReplaceAll, &COverWriteDlg::OnReplaceAll)
ON_BN_CLICKED(IDC_OVERWRITE_CANCEL, &COverWriteDlg::OnCancelButton)
END_MESSAGE_MAP()

COverWriteDlg::COverWriteDlg(CWnd* parent) : CDialog(IDD_OVERWRITE, parent) {}

BOOL COverWriteDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterWindow(CWnd::FromHandle(GetDesktopWindow()));
    CString format;
    GetDlgItemText(IDC_OVERWRITE_TEXT, format);
    // The text is a format with one "%s"; the name goes in as text, never as a format.
    CString text = format;
    int at = text.Find("%s");
    if (at >= 0)
        text = text.Left(at) + m_fileName + text.Mid(at + 2);
    SetDlgItemText(IDC_OVERWRITE_TEXT, text);
    // With the two extra buttons gone, Yes and No are spread out: a client width of 300 and
    // buttons of 80 give a margin of 35, Yes at 35 and No at 185, leaving 35 on the right.
    if (m_nPageIndex == 0) {
        if (CWnd* all = GetDlgItem(kReplaceAll))
            all->DestroyWindow();
        if (CWnd* cancel = GetDlgItem(IDC_OVERWRITE_CANCEL))
            cancel->DestroyWindow();
        CWnd* yes = GetDlgItem(IDOK);
        CWnd* no = GetDlgItem(IDCANCEL);
        if (yes != nullptr && no != nullptr) {
            CRect client, a, b;
            GetClientRect(&client);
            yes->GetWindowRect(&a);
            no->GetWindowRect(&b);
            // MoveWindow takes client coordinates for a child, and GetWindowRect gives screen
            // ones.
            ScreenToClient(&a);
            ScreenToClient(&b);
            const int margin = (client.Width() - a.Width() - b.Width()) / 4;
            yes->MoveWindow(margin, a.top, a.Width(), a.Height());
            no->MoveWindow(margin + a.Width() + 2 * margin, b.top, b.Width(), b.Height());
        }
    }
    return TRUE;
}

void COverWriteDlg::OnReplaceAll() {
    // Ends with IDOK just as Yes does; only this flag tells them apart.
    m_nOverwriteAll = 1;
    EndDialog(IDOK);
}

void COverWriteDlg::OnCancelButton() {
    m_nCancel = 1;
    EndDialog(IDCANCEL);
}
