#pragma once
// A page of a property sheet: a dialog template shown as a child of the sheet under a tab.
//
// A page's window is made the first time its tab is chosen (OnInitDialog runs then, so a page
// never opened never exchanges data); OnSetActive and OnKillActive run on every change of tab,
// and a FALSE from OnKillActive (by default a failed UpdateData(TRUE)) keeps the page. When the
// sheet ends with OK, every page that was opened gets OnApply, which by default calls OnOK.

#include "platform/mfc/CDialog.h"

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(UINT templateId, UINT captionId = 0);

    virtual BOOL OnSetActive() { return TRUE; }
    /// Leaving the page: answers FALSE to stay (the exchange failed).
    virtual BOOL OnKillActive() { return UpdateData(TRUE); }
    virtual BOOL OnApply() {
        OnOK();
        return TRUE;
    }
    /// Storing the page's values when the sheet is confirmed; nothing by default.
    void OnOK() override {}
    void OnCancel() override {}
    void SetModified(BOOL changed = TRUE) { m_modified = changed != FALSE; }

    /// The tab text: the caption string when one was given, else the template's caption.
    CString GetTabText() const;
    CPropertySheet* GetSheet() const { return m_sheet; }

private:
    friend class CPropertySheet;
    /// Makes the page's window inside the sheet; FALSE when the template is missing.
    BOOL CreatePage(CPropertySheet* sheet, const RECT& area);
    UINT m_templateId;
    UINT m_captionId;
    CPropertySheet* m_sheet = nullptr;
    bool m_modified = false;
};
