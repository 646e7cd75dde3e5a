#include "platform/mfc/CDialog.h"

#include "platform/mfc/CWinApp.h"
#include "platform/modules/modules.h"

namespace afx_internal {
void hookWindowCreate(CWnd* wnd);
void unhookWindowCreate();
} // namespace afx_internal

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_pParentWnd(parent) {
    m_lpszTemplateName = MAKEINTRESOURCEA(static_cast<WORD>(templateId));
    m_nIDHelp = templateId;
}

CDialog::CDialog(LPCSTR templateName, CWnd* parent) : m_pParentWnd(parent) {
    if (templateName != nullptr && !IS_INTRESOURCE(templateName)) {
        m_templateName = templateName;
        m_lpszTemplateName = m_templateName.c_str();
    } else {
        m_lpszTemplateName = templateName;
    }
}

CDialog::~CDialog() {
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        DestroyWindow();
}

BOOL CDialog::loadTemplate(sdui::DialogTemplate& out) const {
    if (m_indirect != nullptr) {
        out = *m_indirect;
        return TRUE;
    }
    if (m_lpszTemplateName == nullptr)
        return FALSE;
    return ::SdLoadDialogTemplate(AfxGetResourceHandle(), m_lpszTemplateName, &out);
}

HWND CDialog::ownerWindow() const {
    if (m_pParentWnd != nullptr && ::IsWindow(m_pParentWnd->m_hWnd))
        return m_pParentWnd->m_hWnd;
    // Without a parent, the class library's safe owner: the main window, or the window of its that
    // was active last (a modal dialog holding it, as the save dialog holds it while it asks).
    CWnd* main = AfxGetMainWnd();
    if (main != nullptr && ::IsWindow(main->m_hWnd) && main != this) {
        HWND popup = ::GetLastActivePopup(main->m_hWnd);
        return popup != nullptr && popup != m_hWnd ? popup : main->m_hWnd;
    }
    return ::GetActiveWindow();
}

INT_PTR CDialog::DoModal() {
    sdui::DialogTemplate t;
    if (!loadTemplate(t))
        return -1;
    m_inModalLoop = true;
    afx_internal::hookWindowCreate(this);
    INT_PTR result = ::DialogBoxIndirectParamA(AfxGetResourceHandle(), &t, ownerWindow(), nullptr, 0);
    afx_internal::unhookWindowCreate();
    m_inModalLoop = false;
    if (m_hWnd != nullptr)
        Detach();
    return result;
}

BOOL CDialog::CreateIndirect(const sdui::DialogTemplate& dialogTemplate, CWnd* parent) {
    if (parent != nullptr)
        m_pParentWnd = parent;
    HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
    afx_internal::hookWindowCreate(this);
    HWND hwnd = ::CreateDialogIndirectParamA(AfxGetResourceHandle(), &dialogTemplate, owner, nullptr, 0);
    afx_internal::unhookWindowCreate();
    if (hwnd == nullptr) {
        if (m_hWnd != nullptr)
            Detach();
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_lpszTemplateName = MAKEINTRESOURCEA(static_cast<WORD>(templateId));
    sdui::DialogTemplate t;
    if (!loadTemplate(t))
        return FALSE;
    return CreateIndirect(t, parent);
}

BOOL CDialog::Create(LPCSTR templateName, CWnd* parent) {
    if (templateName != nullptr && !IS_INTRESOURCE(templateName)) {
        m_templateName = templateName;
        m_lpszTemplateName = m_templateName.c_str();
    } else {
        m_lpszTemplateName = templateName;
    }
    sdui::DialogTemplate t;
    if (!loadTemplate(t))
        return FALSE;
    return CreateIndirect(t, parent);
}

BOOL CDialog::InitModalIndirect(const sdui::DialogTemplate* dialogTemplate, CWnd* parent) {
    m_indirect = dialogTemplate;
    if (parent != nullptr)
        m_pParentWnd = parent;
    return dialogTemplate != nullptr;
}

void CDialog::EndDialog(int result) {
    ::EndDialog(m_hWnd, result);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
    RECT before{};
    ::GetWindowRect(m_hWnd, &before);
    const LRESULT result = OnInitDialog();
    // A modal dialog that its initialisation neither moved nor showed opens centred over its
    // owner, as the class library centres its dialogs.
    RECT after{};
    ::GetWindowRect(m_hWnd, &after);
    const bool moved = after.left != before.left || after.top != before.top;
    if (m_inModalLoop && ::IsWindow(m_hWnd) && !moved && !(GetStyle() & (WS_VISIBLE | WS_CHILD)))
        CenterWindow();
    return result;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // A modal dialog's own loop does the keyboard navigation; a modeless one needs it here.
    if (m_inModalLoop || m_hWnd == nullptr)
        return FALSE;
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
        return FALSE;
    // A dialog inside another (a page of a scan dialog or a sheet) leaves the keys that press the
    // outer dialog's buttons or turn its pages to the outer dialog's keyboard handling: Enter,
    // Escape and Ctrl+Tab. Taken here, they would press buttons the page does not have.
    if ((GetStyle() & WS_CHILD) != 0 && msg->message == WM_KEYDOWN &&
        (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE ||
         (msg->wParam == VK_TAB && (::GetKeyState(VK_CONTROL) & 0x8000) != 0)))
        return FALSE;
    return ::IsDialogMessageA(m_hWnd, msg);
}
