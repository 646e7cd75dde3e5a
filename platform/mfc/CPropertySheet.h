#pragma once
// A property sheet: a modal dialog with a tab per page, OK, Cancel and optionally Apply and
// Help buttons, built at run time around the pages' templates.

#include "platform/mfc/CPropertyPage.h"
#include "platform/mfc/CTabCtrl.h"

#include <vector>

constexpr DWORD PSH_NOAPPLYNOW = 0x00000080;
constexpr DWORD PSH_HASHELP = 0x00000200;
constexpr int ID_APPLY_NOW = 0x3021;
constexpr int AFX_IDC_TAB_CONTROL = 0x3020;

struct PROPSHEETHEADERA {
    DWORD dwSize;
    DWORD dwFlags;
};

class CPropertySheet : public CDialog {
public:
    explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
    explicit CPropertySheet(LPCSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);

    PROPSHEETHEADERA m_psh{sizeof(PROPSHEETHEADERA), 0};

    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    CPropertyPage* GetActivePage() const { return GetPage(m_active); }
    int GetActiveIndex() const { return m_active; }
    /// Switches pages as the tab would; FALSE when the current page refuses to be left.
    BOOL SetActivePage(int index);
    CTabCtrl* GetTabControl() { return &m_tab; }
    /// Shows the sheet modally: IDOK after every opened page applied, IDCANCEL otherwise.
    INT_PTR DoModal() override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnApplyNow();
    void OnTabChanging(NMHDR* hdr, LRESULT* result);
    void OnTabChanged(NMHDR* hdr, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    bool activate(int index);
    std::vector<CPropertyPage*> m_pages;
    CTabCtrl m_tab;
    CString m_caption;
    int m_active = 0;
    RECT m_pageArea{};
    sdui::DialogTemplate m_template;
};
