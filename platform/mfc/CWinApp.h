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

#include "platform/mfc/CString.h"
#include "platform/mfc/CWinThread.h"

class CWinApp : public CWinThread {
public:
  explicit CWinApp(LPCSTR appName = nullptr);
  ~CWinApp() override;

  const char* m_pszAppName = nullptr;     // caption of AfxMessageBox
  const char* m_pszExeName = nullptr;
  const char* m_pszProfileName = nullptr;  // the ini file of the Get/WriteProfile calls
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

private:
  std::string m_appName;
  std::string m_registryKey;
};

/// The program's application object, or null.
CWinApp* AfxGetApp();
/// Runs the program's application object: InitApplication, InitInstance, Run. Answers the exit code.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
/// A message box captioned with the application's name, owned by the main window.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
/// The same with a text of the string table.
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = 0);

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
