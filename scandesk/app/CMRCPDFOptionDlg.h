#pragma once
// The automatic level correction of one high-compression save, edited in the save dialog's
// own members.

#include "platform/mfc/CDialog.h"

class CSaveFileDlg;

class CMRCPDFOptionDlg : public CDialog {
public:
    explicit CMRCPDFOptionDlg(CSaveFileDlg* owner);

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    CSaveFileDlg* m_pOwner;
};
