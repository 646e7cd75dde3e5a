#pragma once
// The class library's dialog: a window made from a dialog template, modal (DoModal) or
// modeless (Create), whose controls move to and from members through dialog data exchange.
//
// OnInitDialog runs UpdateData(FALSE); the OK command runs OnOK, which ends the dialog with
// IDOK only when UpdateData(TRUE) succeeds; the Cancel command runs OnCancel. The template comes
// from the class library's resource module unless one is given with InitModalIndirect.

#include "platform/mfc/CWnd.h"
#include "platform/ui/DialogTemplate.h"

class CDialog : public CWnd {
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    explicit CDialog(LPCSTR templateName, CWnd* parent = nullptr);
    ~CDialog() override;

    /// Runs the dialog modally and answers the EndDialog code; -1 when the template is missing or
    /// the dialog cannot be created.
    virtual INT_PTR DoModal();
    /// Creates the dialog modeless (shown when the template says WS_VISIBLE); FALSE on failure.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL Create(LPCSTR templateName, CWnd* parent = nullptr);
    BOOL CreateIndirect(const sdui::DialogTemplate& dialogTemplate, CWnd* parent = nullptr);
    /// Uses this template instead of the resource for the next DoModal; it must outlive the call.
    BOOL InitModalIndirect(const sdui::DialogTemplate* dialogTemplate, CWnd* parent = nullptr);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL PreTranslateMessage(MSG* msg) override;

    void NextDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
    void GotoDlgCtrl(CWnd* control) {
        ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), 1);
    }
    void SetDefID(UINT id) { ::SendMessageA(m_hWnd, DM_SETDEFID, id, 0); }
    DWORD GetDefID() const { return static_cast<DWORD>(::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0)); }
    void MapDialogRect(LPRECT rect) const { ::MapDialogRect(m_hWnd, rect); }

    UINT m_nIDHelp = 0;
    LPCSTR m_lpszTemplateName = nullptr;
    CWnd* m_pParentWnd = nullptr;

protected:
    // The window's own Create, for dialogs that derive from this one; callers use the template forms.
    using CWnd::Create;
    LRESULT HandleInitDialog(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    BOOL loadTemplate(sdui::DialogTemplate& out) const;
    HWND ownerWindow() const;
    std::string m_templateName;
    const sdui::DialogTemplate* m_indirect = nullptr;
    bool m_inModalLoop = false;
};
