#pragma once
// The settings sheet's general page: length unit, scanner, start-up scan, ask for save options.

#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CPropertyPage.h"
#include "scandesk/app/ScanAppSettings.h"

class CScanAppDlg;

class CSettingGeneral : public CPropertyPage {
public:
    CSettingGeneral(ScanAppSettings* settings, CScanAppDlg* mainWindow);

protected:
    BOOL OnInitDialog() override;
    /// Stores the check boxes and the unit, and makes the chosen scanner the current source.
    void OnOK() override;

private:
    ScanAppSettings* m_pSettings;
    CScanAppDlg* m_pMainWindow;
    CComboBox m_sourceList;
};
