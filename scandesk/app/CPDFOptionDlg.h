#pragma once
// The PDF codings of one save, edited in the save dialog's own members. The encoding follows a
// click on its buttons at once; the JPEG quality list is enabled only while the grey
// compression is JPEG.

#include "platform/mfc/CDialog.h"

class CSaveFileDlg;

class CPDFOptionDlg : public CDialog {
public:
    explicit CPDFOptionDlg(CSaveFileDlg* owner);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnAscii();
    void OnBinary();
    void OnGrayCompressionChange();
    DECLARE_MESSAGE_MAP()

private:
    void UpdateQualityState();
    CSaveFileDlg* m_pOwner;
};
