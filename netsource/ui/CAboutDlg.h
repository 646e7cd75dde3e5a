#pragma once
// The source's version box: the module's file version and legal notice over the product picture.

#include <string>

#include "platform/mfc/CDialog.h"

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parent = nullptr);
    INT_PTR DoModal() override;
    const std::string& VersionText() const { return m_strVersion; }
    const std::string& LegalText() const { return m_strLegal; }

protected:
    BOOL OnInitDialog() override;

private:
    std::string m_strVersion, m_strLegal;
    sdui::DialogTemplate m_Template;
};
