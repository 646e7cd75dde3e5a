#pragma once
// The class library's application object: names, profile and start-up of the program.
//
// The program defines one global object of a class derived from CWinApp and calls AfxWinMain,
// which runs InitInstance and then the message loop (Run). While AfxWinMain runs, every message
// of the modal loops of dialog boxes and message boxes passes through the application's
// PreTranslateMessage too, as in the run loop.
//
// A shared library (the data source) may define an application object of its own, as a global
// object. AfxGetApp, AfxGetMainWnd and AfxMessageBox answer for the module they are called
// from: code of that library gets the library's object (its name captions its message boxes),
// any other code the program's. A library object without a main window lends the program's.
// The calling module is known from its own copy of a module tag (see ModuleIdentity.h).

#include "platform/mfc/CString.h"
#include "platform/mfc/CWinThread.h"
#include "platform/mfc/ModuleIdentity.h"

class CWinApp;
namespace afx_module {
CWinApp* appOf(const void* moduleTag);
}

class CWinApp : public CWinThread {
public:
    /// Registers the object as the application object of the module whose code constructs it.
    AFX_MODULE_LOCAL explicit CWinApp(LPCSTR appName = nullptr) : CWinApp(appName, afx_module::current()) {}
    ~CWinApp() override;

    const char* m_pszAppName = nullptr; // caption of AfxMessageBox
    const char* m_pszExeName = nullptr;
    const char* m_pszProfileName = nullptr; // the ini file of the Get/WriteProfile calls
    const char* m_pszRegistryKey = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;

    virtual BOOL InitApplication() { return TRUE; }

    /// Profile values in the ini file m_pszProfileName (default when absent).
    UINT GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue);
    CString GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue = nullptr);
    BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, int value);
    BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value);
    /// Keeps the key; the profile stays the ini file.
    void SetRegistryKey(LPCSTR key);

    /// The shared icon or cursor resource `id`: from the resource module (the language library
    /// when one is in use), else from the application's own module; null when neither has it.
    HICON LoadIcon(UINT id) const;
    HCURSOR LoadCursor(UINT id) const;
    /// A system icon or cursor (OIC_*, OCR_* numbers).
    HICON LoadStandardIcon(WORD number) const { return ::LoadIconA(nullptr, MAKEINTRESOURCEA(number)); }
    HCURSOR LoadStandardCursor(WORD number) const { return ::LoadCursorA(nullptr, MAKEINTRESOURCEA(number)); }

private:
    CWinApp(LPCSTR appName, const void* moduleTag);

    std::string m_appName;
    std::string m_registryKey;
    const void* m_moduleTag; // the module that constructed the object

    friend CWinApp* afx_module::appOf(const void* moduleTag);
};

namespace afx_module {
/// The application object of the module `moduleTag` names, else the program's, else the first
/// one constructed; null when there is none.
CWinApp* appOf(const void* moduleTag);
int winMainOf(const void* moduleTag, HINSTANCE instance, LPSTR commandLine, int show);
int messageBoxOf(const void* moduleTag, LPCSTR text, UINT type);
int messageBoxOf(const void* moduleTag, UINT promptId, UINT type);
} // namespace afx_module

/// The calling module's application object, else the program's, or null.
AFX_MODULE_LOCAL inline CWinApp* AfxGetApp() {
    return afx_module::appOf(afx_module::current());
}
/// Runs the calling module's application object: InitApplication, InitInstance, Run. Answers the
/// exit code, or -1 when there is no application object.
AFX_MODULE_LOCAL inline int AfxWinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
    return afx_module::winMainOf(afx_module::current(), instance, commandLine, show);
}
/// A message box captioned with the calling module's application name, owned by the main window.
AFX_MODULE_LOCAL inline int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT /*helpId*/ = 0) {
    return afx_module::messageBoxOf(afx_module::current(), text, type);
}
/// The same with a text of the string table.
AFX_MODULE_LOCAL inline int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT /*helpId*/ = 0) {
    return afx_module::messageBoxOf(afx_module::current(), promptId, type);
}

/// Module states: the platform serves all modules from one set of class-library globals, so
/// switching states changes nothing; the names keep the entry points' code as written.
struct AFX_MODULE_STATE {};
AFX_MODULE_STATE* AfxGetStaticModuleState();
AFX_MODULE_STATE* AfxGetModuleState();
class AFX_MAINTAIN_STATE2 {
public:
    explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE*) {}
};
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 afxManagedModuleState(p)
