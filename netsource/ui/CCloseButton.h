#pragma once
// The main dialog's close button (control 2): a plain button that knows its dialog; a press goes
// to the button's own handling, which clicks it as any button.

#include "platform/mfc/CButton.h"

class CCloseButton : public CButton {
public:
    CCloseButton() = default;
    CCloseButton(const CCloseButton&) = delete;
    CCloseButton& operator=(const CCloseButton&) = delete;

    void SetMainDialog(CWnd* dialog) { m_pMainDlg = dialog; }
    CWnd* MainDialog() const { return m_pMainDlg; }

protected:
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    CWnd* m_pMainDlg = nullptr;
};
