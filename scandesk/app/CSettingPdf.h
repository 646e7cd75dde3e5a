#pragma once
// The settings sheet's PDF page: bilevel and grey compression, the PDF JPEG quality, encoding.

#include "platform/mfc/CPropertyPage.h"
#include "scandesk/app/ScanAppSettings.h"

class CSettingPdf : public CPropertyPage {
public:
    explicit CSettingPdf(ScanAppSettings* settings);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

private:
    ScanAppSettings* m_pSettings;
    int m_nBw = 0;
    int m_nGray = 0;
    int m_nQuality = 0;
};
