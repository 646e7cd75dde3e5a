#include "platform/mfc/CPropertyPage.h"

#include "platform/mfc/CPropertySheet.h"
#include "platform/modules/modules.h"

namespace afx_internal {
void hookWindowCreate(CWnd* wnd);
void unhookWindowCreate();
} // namespace afx_internal

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId)
    : CDialog(templateId), m_templateId(templateId), m_captionId(captionId) {}

CString CPropertyPage::GetTabText() const {
    CString text;
    if (m_captionId != 0 && text.LoadString(m_captionId))
        return text;
    sdui::DialogTemplate t;
    if (::SdLoadDialogTemplate(AfxGetResourceHandle(), MAKEINTRESOURCEA(static_cast<WORD>(m_templateId)),
                               &t)) {
        text = t.caption.c_str();
    }
    return text;
}

BOOL CPropertyPage::CreatePage(CPropertySheet* sheet, const RECT& area) {
    sdui::DialogTemplate t;
    if (!::SdLoadDialogTemplate(AfxGetResourceHandle(), MAKEINTRESOURCEA(static_cast<WORD>(m_templateId)),
                                &t))
        return FALSE;
    // A page is a child of the sheet without a frame of its own, placed over the tab's page area.
    t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE)) |
              WS_CHILD | DS_CONTROL;
    t.x = 0;
    t.y = 0;
    m_sheet = sheet;
    m_pParentWnd = sheet;
    afx_internal::hookWindowCreate(this);
    HWND hwnd = ::CreateDialogIndirectParamA(AfxGetResourceHandle(), &t, sheet->m_hWnd, nullptr, 0);
    afx_internal::unhookWindowCreate();
    if (hwnd == nullptr)
        return FALSE;
    // Next after the tab strip among the sheet's children: Tab goes from the tabs through the
    // page's controls before it reaches the sheet's buttons.
    HWND tabs = ::GetDlgItem(sheet->m_hWnd, AFX_IDC_TAB_CONTROL);
    ::SetWindowPos(hwnd, tabs, area.left, area.top, area.right - area.left, area.bottom - area.top,
                   (tabs != nullptr ? 0 : SWP_NOZORDER) | SWP_NOACTIVATE);
    return TRUE;
}
