#pragma once
// The settings sheet's high-compression PDF page: automatic level correction.

#include "platform/mfc/CPropertyPage.h"
#include "scandesk/app/ScanAppSettings.h"

class CSettingPdfHightCompression : public CPropertyPage {
public:
    explicit CSettingPdfHightCompression(ScanAppSettings* settings);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

private:
    ScanAppSettings* m_pSettings;
    int m_nCorrection = 0;
};
