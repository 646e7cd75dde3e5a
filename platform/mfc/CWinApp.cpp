#include "platform/mfc/CWinApp.h"

#include "platform/files/Profile.h"

#include <mutex>
#include <vector>

namespace {

std::mutex gAppsMutex;
std::vector<CWinApp*>& apps() {
  static auto* list = new std::vector<CWinApp*>();
  return *list;
}

thread_local CWinApp* tFilterApp = nullptr;

LRESULT messageFilterHook(int code, WPARAM, LPARAM lParam) {
  if (tFilterApp == nullptr || code < 0) return 0;
  return tFilterApp->ProcessMessageFilter(code, reinterpret_cast<LPMSG>(lParam));
}

}  // namespace

CWinApp::CWinApp(LPCSTR appName) {
  if (appName != nullptr) {
    m_appName = appName;
    m_pszAppName = m_appName.c_str();
  }
  std::lock_guard<std::mutex> lock(gAppsMutex);
  apps().push_back(this);
}

CWinApp::~CWinApp() {
  std::lock_guard<std::mutex> lock(gAppsMutex);
  auto& list = apps();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == this) {
      list.erase(it);
      break;
    }
  }
}

UINT CWinApp::GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) {
  if (m_pszProfileName == nullptr) return static_cast<UINT>(defaultValue);
  return ::GetPrivateProfileIntA(section, entry, defaultValue, m_pszProfileName);
}

CString CWinApp::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) {
  if (m_pszProfileName == nullptr) return CString(defaultValue);
  std::vector<char> buffer(4096);
  ::GetPrivateProfileStringA(section, entry, defaultValue ? defaultValue : "", buffer.data(),
                             static_cast<DWORD>(buffer.size()), m_pszProfileName);
  return CString(buffer.data());
}

BOOL CWinApp::WriteProfileInt(LPCSTR section, LPCSTR entry, int value) {
  CString text;
  text.Format("%d", value);
  return WriteProfileString(section, entry, text);
}

BOOL CWinApp::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value) {
  if (m_pszProfileName == nullptr) return FALSE;
  return ::WritePrivateProfileStringA(section, entry, value, m_pszProfileName);
}

void CWinApp::SetRegistryKey(LPCSTR key) {
  m_registryKey = key ? key : "";
  m_pszRegistryKey = m_registryKey.c_str();
}

CWinApp* AfxGetApp() {
  std::lock_guard<std::mutex> lock(gAppsMutex);
  return apps().empty() ? nullptr : apps().front();
}

CWnd* AfxGetMainWnd() {
  CWinApp* app = AfxGetApp();
  return app != nullptr ? app->GetMainWnd() : nullptr;
}

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return -1;
  app->m_hInstance = instance;
  app->m_lpCmdLine = commandLine;
  app->m_nCmdShow = show;
  CWinApp* outerApp = tFilterApp;
  tFilterApp = app;
  HHOOK hook = ::SetWindowsHookExA(WH_MSGFILTER, messageFilterHook, nullptr, 0);
  int code = -1;
  if (app->InitApplication() && app->InitInstance()) {
    code = app->Run();
  } else {
    code = app->ExitInstance();
  }
  ::UnhookWindowsHookEx(hook);
  tFilterApp = outerApp;
  return code;
}

int AfxMessageBox(LPCSTR text, UINT type, UINT) {
  CWinApp* app = AfxGetApp();
  const char* caption = app != nullptr && app->m_pszAppName != nullptr ? app->m_pszAppName : "";
  CWnd* main = AfxGetMainWnd();
  HWND owner = main != nullptr && ::IsWindow(main->m_hWnd) ? main->m_hWnd : ::GetActiveWindow();
  return ::MessageBoxA(owner, text, caption, type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
  CString text;
  text.LoadString(promptId);
  return AfxMessageBox(text, type, helpId);
}

AFX_MODULE_STATE* AfxGetStaticModuleState() {
  static AFX_MODULE_STATE state;
  return &state;
}

AFX_MODULE_STATE* AfxGetModuleState() { return AfxGetStaticModuleState(); }
