#include "netsource/ui/CAboutDlg.h"

#include "common/CQVRN_ModuleVersion.h"
#include "netsource/core/CSourceStrings.h"
#include "resources/netsource/resource.h"

CAboutDlg::CAboutDlg(CWnd* parent) {
    m_pParentWnd = parent;
}

INT_PTR CAboutDlg::DoModal() {
    if (!::SdLoadDialogTemplate(CSourceStrings::Module(), MAKEINTRESOURCEA(IDD_ABOUT), &m_Template))
        return -1;
    InitModalIndirect(&m_Template, m_pParentWnd);
    return CDialog::DoModal();
}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    char path[MAX_PATH] = {};
    CQVRN_ModuleVersion version;
    if (::GetModuleFileNameA(CSourceStrings::Module(), path, sizeof path) != 0 && version.LoadFromFile(path)) {
        char text[256] = {};
        if (version.GetString("FileVersion", text, sizeof text))
            m_strVersion = std::string("Version ") + text;
        if (version.GetString("LegalCopyright", text, sizeof text))
            m_strLegal = text;
    }
    SetDlgItemText(IDC_VERSION_LINE, m_strVersion.c_str());
    SetDlgItemText(IDC_LEGAL_LINE, m_strLegal.c_str());
    CenterWindow(m_pParentWnd);
    return TRUE;
}
