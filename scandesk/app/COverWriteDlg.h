#pragma once
// The overwrite question: Yes, Replace all, No and Cancel; on a save's first question only Yes
// and No, spaced across the dialog.

#include "platform/mfc/CDialog.h"
#include "platform/mfc/CString.h"

class COverWriteDlg : public CDialog {
public:
    explicit COverWriteDlg(CWnd* parent);

    int m_nOverwriteAll = 0;
    int m_nCancel = 0;
    int m_nPageIndex = 0;
    CString m_fileName;

protected:
    BOOL OnInitDialog() override;
    void OnReplaceAll();
    void OnCancelButton();
    DECLARE_MESSAGE_MAP()
};
