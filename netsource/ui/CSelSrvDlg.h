#pragma once
// The server selection dialog: the scan server's address, the HTTP proxy with its port and
// optional login, and the server-side authentication with its user id.

#include "netsource/ui/CRestrictedEdit.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CString.h"

class CSelSrvDlg : public CDialog {
public:
    explicit CSelSrvDlg(CWnd* parent = nullptr);
    INT_PTR DoModal() override;

    CRestrictedEdit m_LoginEdit, m_ServerEdit, m_ProxyEdit, m_UserIdEdit;
    int m_bUseProxy = 0;
    int m_bUseProxyAuth = 0;
    int m_bAuthManaged = 0;
    CString m_strPassword;
    CString m_strProxyName;
    CString m_strServerAddress;
    CString m_strLoginName;
    CString m_strProxyPort;
    CString m_strUserId;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnUseProxy();
    void OnUserAuth();
    void OnAuthManaged();
    void ShowStringMessage(unsigned id);
    DECLARE_MESSAGE_MAP()

private:
    sdui::DialogTemplate m_Template;
};
