#pragma once
// The source's version box: the module's file version and legal notice over the product picture.

#include <string>

#include "common/CFontChangeStatic.h"
#include "common/CPngStatic.h"
#include "platform/mfc/CDialog.h"

namespace netsource_app {

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parent = nullptr);
    INT_PTR DoModal() override;
    const std::string& VersionText() const { return m_strVersion; }
    const std::string& LegalText() const { return m_strLegal; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    CPngStatic m_Picture;
    CFontChangeStatic m_VersionLine, m_LegalLine;
    std::string m_strVersion, m_strLegal;
    sdui::DialogTemplate m_Template;
};

} // namespace netsource_app
