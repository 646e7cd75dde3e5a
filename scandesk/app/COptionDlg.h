#pragma once
// The settings sheet: four pages over the sheet's own copy of the settings. The caller copies
// the values in, and back only when the sheet ends with OK; Cancel discards the copy.

#include "platform/mfc/CPropertySheet.h"
#include "scandesk/app/CSettingGeneral.h"
#include "scandesk/app/CSettingJpeg.h"
#include "scandesk/app/CSettingPdf.h"
#include "scandesk/app/CSettingPdfHightCompression.h"
#include "scandesk/app/ScanAppSettings.h"

class CScanAppDlg;

class COptionDlg : public CPropertySheet {
public:
    /// Caption string 150; pages general, JPEG, PDF, high-compression PDF; no Apply, no Help.
    explicit COptionDlg(CScanAppDlg* parent);

    ScanAppSettings m_settings;

private:
    CSettingGeneral m_general;
    CSettingJpeg m_jpeg;
    CSettingPdf m_pdf;
    CSettingPdfHightCompression m_highCompression;
};
