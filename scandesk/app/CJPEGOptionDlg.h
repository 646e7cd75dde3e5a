#pragma once
// The JPEG quality of one save, edited in the save dialog's own members.

#include "platform/mfc/CDialog.h"

class CSaveFileDlg;

class CJPEGOptionDlg : public CDialog {
public:
    explicit CJPEGOptionDlg(CSaveFileDlg* owner);

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    CSaveFileDlg* m_pOwner;
};
