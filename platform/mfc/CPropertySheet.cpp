/*
 * Runs a tabbed modal dialog whose template is computed from its pages. DoModal measures the page
 * templates, lays out the tab control and buttons in m_template and starts the dialog;
 * OnInitDialog then fills the tabs and opens the first page. Tab clicks and SetActivePage both end
 * in activate, which makes a page's window on first use and updates m_active. Leaving a page,
 * applying and OK ask the active page's OnKillActive first, and a refusal stops the action.
 */
#include "platform/mfc/CPropertySheet.h"

#include "platform/base/SystemInfo.h"
#include "platform/modules/modules.h"

#include <algorithm>

namespace {
// These sizes are in dialog units, like the template coordinates they are added to, not pixels.
constexpr short kMargin = 7;
constexpr short kTabHeight = 14;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;
} // namespace

BEGIN_MESSAGE_MAP(CPropertySheet, CDialog)
ON_COMMAND(ID_APPLY_NOW, &CPropertySheet::OnApplyNow)
ON_NOTIFY(TCN_SELCHANGING, AFX_IDC_TAB_CONTROL, &CPropertySheet::OnTabChanging)
ON_NOTIFY(TCN_SELCHANGE, AFX_IDC_TAB_CONTROL, &CPropertySheet::OnTabChanged)
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage)
    : m_active(static_cast<int>(selectPage)) {
    m_pParentWnd = parent;
    m_caption.LoadString(captionId);
}

CPropertySheet::CPropertySheet(LPCSTR caption, CWnd* parent, UINT selectPage)
    : m_caption(caption), m_active(static_cast<int>(selectPage)) {
    m_pParentWnd = parent;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    // Only the pointer is stored and nothing here deletes it, so the caller must keep the page
    // alive while the sheet uses it. Tabs are inserted in OnInitDialog, so a page added later gets
    // none.
    if (page != nullptr)
        m_pages.push_back(page);
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

INT_PTR CPropertySheet::DoModal() {
    if (m_pages.empty())
        return -1;
    // The sheet's template: room for the largest page under the tabs, buttons below.
    short pageWidth = 0, pageHeight = 0;
    // Every page template is loaded just for its size. One that can't be loaded ends the call with
    // -1 before any window is made.
    for (CPropertyPage* page : m_pages) {
        sdui::DialogTemplate t;
        if (!::SdLoadDialogTemplate(AfxGetResourceHandle(),
                                    MAKEINTRESOURCEA(static_cast<WORD>(page->m_templateId)), &t))
            return -1;
        pageWidth = std::max(pageWidth, t.cx);
        pageHeight = std::max(pageHeight, t.cy);
    }
    m_template = sdui::DialogTemplate();
    m_template.caption = m_caption.GetString();
    m_template.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    short tabWidth = static_cast<short>(pageWidth + 8);
    short tabHeight = static_cast<short>(pageHeight + kTabHeight + 8);
    m_template.cx = static_cast<short>(tabWidth + 2 * kMargin);
    // The three margins lie above the tab control, between it and the buttons, and below the
    // buttons. For a page 100 units high, tabHeight is 122 and cy is 157; the tab control ends at
    // 129 and the buttons start at 136.
    m_template.cy = static_cast<short>(tabHeight + 3 * kMargin + kButtonHeight);
    sdui::DialogItemTemplate tab;
    tab.id = AFX_IDC_TAB_CONTROL;
    tab.className = WC_TABCONTROLA;
    tab.style = WS_VISIBLE | WS_TABSTOP;
    tab.x = kMargin;
    tab.y = kMargin;
    tab.cx = tabWidth;
    tab.cy = tabHeight;
    m_template.items.push_back(tab);
    struct Button {
        int id;
        const char* text;
        bool shown;
    };
    // Labelled in the UI language, as the system labels the buttons of its sheets.
    const bool ja = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
    const Button buttons[] = {
        {IDOK, "OK", true},
        {IDCANCEL, ja ? "キャンセル" : "Cancel", true},
        {ID_APPLY_NOW, ja ? "適用(&A)" : "&Apply", (m_psh.dwFlags & PSH_NOAPPLYNOW) == 0},
        {IDHELP, ja ? "ヘルプ" : "Help", (m_psh.dwFlags & PSH_HASHELP) != 0}};
    short right = static_cast<short>(m_template.cx - kMargin);
    std::vector<sdui::DialogItemTemplate> row;
    for (const Button& b : buttons) {
        if (!b.shown)
            continue;
        sdui::DialogItemTemplate item;
        item.id = b.id;
        item.className = "Button";
        item.text = b.text;
        item.style = WS_VISIBLE | WS_TABSTOP | (b.id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        item.cy = kButtonHeight;
        item.cx = kButtonWidth;
        item.y = static_cast<short>(m_template.cy - kMargin - kButtonHeight);
        row.push_back(item);
    }
    // Places the buttons from the right edge leftwards, last one first, so hidden buttons leave no
    // gap. With cx 222, right starts at 215, and OK, Cancel and Apply get x = 57, 111 and 165.
    for (auto it = row.rbegin(); it != row.rend(); ++it) {
        right = static_cast<short>(right - kButtonWidth);
        it->x = right;
        right = static_cast<short>(right - 4);
    }
    // Added in row order, not placement order, so that the Tab key moves from left to right.
    m_template.items.insert(m_template.items.end(), row.begin(), row.end());
    // Passes a pointer to a member, not to a local, so the template lasts as long as the sheet.
    InitModalIndirect(&m_template);
    return CDialog::DoModal();
}

BOOL CPropertySheet::OnInitDialog() {
    CDialog::OnInitDialog();
    m_tab.SubclassDlgItem(AFX_IDC_TAB_CONTROL, this);
    for (size_t i = 0; i < m_pages.size(); ++i)
        m_tab.InsertItem(static_cast<int>(i), m_pages[i]->GetTabText());
    RECT area{};
    ::GetWindowRect(m_tab.m_hWnd, &area);
    ScreenToClient(&area);
    // Shrinks the control's rectangle to the part below the tabs. The tabs must be inserted first,
    // because the strip's height depends on them.
    m_tab.AdjustRect(FALSE, &area);
    m_pageArea = area;
    int first = m_active >= 0 && m_active < GetPageCount() ? m_active : 0;
    // With no active page, activate has no old page to hide. An initial index outside the page
    // list has already been replaced by 0.
    m_active = -1;
    activate(first);
    return TRUE;
}

bool CPropertySheet::activate(int index) {
    CPropertyPage* page = GetPage(index);
    if (page == nullptr)
        return false;
    // A page made now gives its first control the keyboard; a person working the tab strip keeps
    // it there, as with a page made before.
    const HWND focus = ::GetFocus();
    // The window is made before anything else changes, so a failure leaves the old page visible
    // and m_active as it was.
    if (page->m_hWnd == nullptr && !page->CreatePage(this, m_pageArea))
        return false;
    if (focus != nullptr && focus == m_tab.m_hWnd && ::GetFocus() != focus)
        ::SetFocus(focus);
    if (CPropertyPage* old = GetActivePage(); old != nullptr && old != page && old->m_hWnd != nullptr) {
        old->ShowWindow(SW_HIDE);
    }
    // m_active moves only after the old page was looked up through it. SetCurSel sends no
    // TCN_SELCHANGING or TCN_SELCHANGE, so this doesn't re-enter the tab handlers.
    m_active = index;
    m_tab.SetCurSel(index);
    // Runs while a newly made page is still hidden, so changes it makes to its controls aren't
    // seen happening.
    page->OnSetActive();
    page->ShowWindow(SW_SHOW);
    return true;
}

BOOL CPropertySheet::SetActivePage(int index) {
    if (index == m_active)
        return TRUE;
    CPropertyPage* current = GetActivePage();
    // A page without a window has no controls to read, so it is not asked.
    if (current != nullptr && current->m_hWnd != nullptr && !current->OnKillActive())
        return FALSE;
    return activate(index) ? TRUE : FALSE;
}

void CPropertySheet::OnTabChanging(NMHDR*, LRESULT* result) {
    // For TCN_SELCHANGING a TRUE result forbids the change, so the page's refusal is turned into
    // TRUE.
    CPropertyPage* current = GetActivePage();
    *result = (current != nullptr && current->m_hWnd != nullptr && !current->OnKillActive()) ? TRUE : FALSE;
}

void CPropertySheet::OnTabChanged(NMHDR*, LRESULT* result) {
    // The control has already moved its selection and OnTabChanging has already asked the old
    // page. Going through SetActivePage would call OnKillActive a second time.
    activate(m_tab.GetCurSel());
    *result = 0;
}

void CPropertySheet::OnApplyNow() {
    CPropertyPage* current = GetActivePage();
    if (current != nullptr && current->m_hWnd != nullptr && !current->OnKillActive())
        return;
    // Pages apply in the order they were added. A refusal ends the loop, but the pages before it
    // have already applied.
    for (CPropertyPage* page : m_pages) {
        if (page->m_hWnd != nullptr && !page->OnApply())
            return;
    }
}

void CPropertySheet::OnOK() {
    CPropertyPage* current = GetActivePage();
    if (current != nullptr && current->m_hWnd != nullptr && !current->OnKillActive())
        return; // stays open
    for (CPropertyPage* page : m_pages) {
        if (page->m_hWnd != nullptr && !page->OnApply())
            return;
    }
    // Reached only when the active page could be left and every opened page applied.
    EndDialog(IDOK);
}

void CPropertySheet::OnCancel() {
    // Opened pages are told of the cancel but can't prevent it, since OnCancel returns nothing.
    for (CPropertyPage* page : m_pages) {
        if (page->m_hWnd != nullptr)
            page->OnCancel();
    }
    EndDialog(IDCANCEL);
}
