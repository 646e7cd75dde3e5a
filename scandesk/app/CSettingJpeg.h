#pragma once
// The settings sheet's JPEG page: the JPEG quality.

#include "platform/mfc/CPropertyPage.h"
#include "scandesk/app/ScanAppSettings.h"

class CSettingJpeg : public CPropertyPage {
public:
    explicit CSettingJpeg(ScanAppSettings* settings);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

private:
    ScanAppSettings* m_pSettings;
    int m_nQuality = 0;
};
