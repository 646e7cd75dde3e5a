/*
 * Runs the server selection dialog and keeps its entries in public members, which the caller can
 * fill before DoModal and read after it. DoDataExchange moves values between members and controls;
 * the check box handlers first pull the controls into the members, then enable or disable the
 * fields that depend on them. OnOK closes the dialog only when the entries that the ticked boxes
 * call for are present.
 */
#include "netsource/ui/CSelSrvDlg.h"

#include "netsource/core/CSourceStrings.h"
#include "platform/mfc/CDataExchange.h"
#include "resources/netsource/resource.h"

namespace {

constexpr unsigned kNoServer = 22039, kNoProxy = 22040, kNoProxyPort = 22041, kNoLogin = 22042,
                   kNoPassword = 22043, kNoUserId = 23004;
// Letters, digits and the other printable characters; no space.
constexpr int kAddressClasses =
    CRestrictedEdit::kLetters | CRestrictedEdit::kDigits | CRestrictedEdit::kOthers;

} // namespace

BEGIN_MESSAGE_MAP(CSelSrvDlg, CDialog)
ON_BN_CLICKED(IDC_USE_PROXY, &CSelSrvDlg::OnUseProxy)
ON_BN_CLICKED(IDC_PROXY_AUTH, &CSelSrvDlg::OnUserAuth)
ON_BN_CLICKED(IDC_AUTH_MANAGED, &CSelSrvDlg::OnAuthManaged)
END_MESSAGE_MAP()

CSelSrvDlg::CSelSrvDlg(CWnd* parent) {
    m_pParentWnd = parent;
}

INT_PTR CSelSrvDlg::DoModal() {
    // The template is loaded into a member, so it lives as long as the dialog object that runs
    // from it. A failed load returns -1 without opening a window.
    if (!::SdLoadDialogTemplate(CSourceStrings::Module(), MAKEINTRESOURCEA(IDD_SELECT_SERVER), &m_Template))
        return -1;
    InitModalIndirect(&m_Template, m_pParentWnd);
    return CDialog::DoModal();
}

void CSelSrvDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOGIN_NAME, m_LoginEdit);
    DDX_Control(dx, IDC_SERVER_ADDRESS, m_ServerEdit);
    DDX_Control(dx, IDC_PROXY_NAME, m_ProxyEdit);
    DDX_Control(dx, IDC_USER_ID, m_UserIdEdit);
    DDX_Check(dx, IDC_USE_PROXY, m_bUseProxy);
    DDX_Check(dx, IDC_PROXY_AUTH, m_bUseProxyAuth);
    DDX_Check(dx, IDC_AUTH_MANAGED, m_bAuthManaged);
    DDX_Text(dx, IDC_PASSWORD, m_strPassword);
    // Each length check must directly follow the exchange of its own field. The limits are
    // repeated in OnInitDialog and have to change in both places.
    DDV_MaxChars(dx, m_strPassword, 31);
    DDX_Text(dx, IDC_PROXY_NAME, m_strProxyName);
    DDV_MaxChars(dx, m_strProxyName, 255);
    DDX_Text(dx, IDC_SERVER_ADDRESS, m_strServerAddress);
    DDV_MaxChars(dx, m_strServerAddress, 255);
    DDX_Text(dx, IDC_LOGIN_NAME, m_strLoginName);
    DDV_MaxChars(dx, m_strLoginName, 31);
    DDX_Text(dx, IDC_PROXY_PORT, m_strProxyPort);
    DDV_MaxChars(dx, m_strProxyPort, 5);
    DDX_Text(dx, IDC_USER_ID, m_strUserId);
    DDV_MaxChars(dx, m_strUserId, 256);
    // Tested last, so the members above already hold the dialog's values when an empty address
    // fails the exchange. The handlers ignore UpdateData's result and rely on this.
    if (dx->m_bSaveAndValidate && m_strServerAddress.IsEmpty()) {
        dx->PrepareEditCtrl(IDC_SERVER_ADDRESS);
        dx->Fail();
    }
}

BOOL CSelSrvDlg::OnInitDialog() {
    // Must come first: the base class runs the data exchange that attaches the edit members to
    // their controls.
    CDialog::OnInitDialog();
    // No length is set here (-1), since EM_LIMITTEXT below caps the typing.
    for (CRestrictedEdit* edit : {&m_LoginEdit, &m_ServerEdit, &m_ProxyEdit, &m_UserIdEdit})
        edit->SetRestriction(kAddressClasses, -1);
    for (auto [id, limit] : {std::pair{IDC_PASSWORD, 31},
                             {IDC_PROXY_NAME, 255},
                             {IDC_SERVER_ADDRESS, 255},
                             {IDC_LOGIN_NAME, 31},
                             {IDC_PROXY_PORT, 5},
                             {IDC_USER_ID, 256}})
        SendDlgItemMessage(id, EM_LIMITTEXT, static_cast<WPARAM>(limit));
    OnUseProxy();
    OnAuthManaged();
    return TRUE;
}

void CSelSrvDlg::OnUseProxy() {
    UpdateData(TRUE);
    for (int id : {IDC_PROXY_NAME, IDC_PROXY_PORT, IDC_PROXY_AUTH})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), m_bUseProxy != 0);
    // The login fields depend on this box too, so their state is worked out again.
    OnUserAuth();
}

void CSelSrvDlg::OnUserAuth() {
    UpdateData(TRUE);
    // Both boxes must be ticked: clearing the proxy box disables the login fields even while the
    // login box stays ticked.
    for (int id : {IDC_LOGIN_NAME, IDC_PASSWORD})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), m_bUseProxy != 0 && m_bUseProxyAuth != 0);
}

void CSelSrvDlg::OnAuthManaged() {
    UpdateData(TRUE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_USER_ID), m_bAuthManaged != 0);
}

// The null caption makes Windows show its default error title.
void CSelSrvDlg::ShowStringMessage(unsigned id) {
    ::MessageBoxA(m_hWnd, CSourceStrings::Get(id).c_str(), nullptr, MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
}

void CSelSrvDlg::OnOK() {
    UpdateData(TRUE);
    // Only the first missing entry is reported, and 0 means none is. A ticked proxy with a name
    // but no port gives kNoProxyPort, and the dialog stays open.
    unsigned message = 0;
    if (m_strServerAddress.IsEmpty())
        message = kNoServer;
    else if (m_bUseProxy && m_strProxyName.IsEmpty())
        message = kNoProxy;
    else if (m_bUseProxy && m_strProxyPort.IsEmpty())
        message = kNoProxyPort;
    else if (m_bUseProxy && m_bUseProxyAuth && m_strLoginName.IsEmpty())
        message = kNoLogin;
    else if (m_bUseProxy && m_bUseProxyAuth && m_strPassword.IsEmpty())
        message = kNoPassword;
    else if (m_bAuthManaged && m_strUserId.IsEmpty())
        message = kNoUserId;
    if (message != 0) {
        ShowStringMessage(message);
        return;
    }
    EndDialog(IDOK);
}
