#pragma once
// The About box: the product picture with the program's version and legal notice over it.

#include "common/CFontChangeStatic.h"
#include "common/CPngStatic.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CString.h"

// In the application's namespace: the data source has a class of this name too.
namespace scandesk_app {

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
    ~CAboutDlg() override = default;

    CPngStatic m_picture;
    CFontChangeStatic m_version;
    CFontChangeStatic m_legal;
    CString m_versionText;
    CString m_legalText;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
};

} // namespace scandesk_app
