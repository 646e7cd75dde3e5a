#pragma once
// The scandesk application object: starts GDI+, chooses the language resource library, decides
// where the profile lies, makes the one main window and deletes it on the way out; reads and
// writes the settings record.

#include <string>

#include "platform/windows.h"
#include "platform/mfc/CWinApp.h"
#include "platform/ui/gdiplus.h"
#include "scandesk/app/ScanAppSettings.h"

class CScanAppDlg;

/// The four window messages the application and the source's dialog exchange, registered by
/// name during static initialisation in this order.
extern const UINT g_nScanMessageFromScanUi;
extern const UINT g_nGetParamRequestFromScanUi;
extern const UINT g_nGetParamResponseToScanUi;
extern const UINT g_nEnableProgressToScanUi;

class CScanApp : public CWinApp {
public:
    CScanApp();
    ~CScanApp() override;

    /// Loads the program's language resource library (no code-page probe, resource handle left as
    /// it is); answers its handle, or null when the program's own resources are to be used.
    virtual HINSTANCE LoadAppLangResourceDLL();
    /// Base start, language library, application name, profile path, main window, accelerators;
    /// false (the program ends) when the base start fails or the window is not made.
    BOOL InitInstance() override;
    /// Deletes the main window (which writes the settings), then the base exit.
    int ExitInstance() override;

    /// The profile under the common application-data folder on Windows NT 6 and later; false
    /// (path unchanged) otherwise or when that folder cannot be had.
    bool BuildProfilePath();
    /// From the profile, or from the defaults file when the profile does not exist.
    void ReadSettings(ScanAppSettings& settings);
    /// From the defaults file beside the program ("<stem>_Defaults.ini"), never written.
    void ReadDefaultSettings(ScanAppSettings& settings);
    /// All thirteen keys to the profile.
    void WriteSettings(const ScanAppSettings& settings);

    const std::string& ProfilePath() const { return m_profilePath; }
    HINSTANCE LanguageLibrary() const { return m_hLangResourceDll; }
    CScanAppDlg* MainDialog() const { return m_pMainDlg; }

private:
    Gdiplus::GdiplusStartupInput m_gdiplusStartupInput;
    ULONG_PTR m_gdiplusToken = 0;
    HINSTANCE m_hLangResourceDll = nullptr;
    CScanAppDlg* m_pMainDlg = nullptr;
    std::string m_appName;
    std::string m_profilePath;
};

/// The application object of the running program, or null.
CScanApp* ScanApp();
