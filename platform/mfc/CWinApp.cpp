#include "platform/mfc/CWinApp.h"

#include "platform/files/Profile.h"

#include <dlfcn.h>
#include <sys/auxv.h>

#include <mutex>
#include <vector>

namespace {

std::mutex gAppsMutex;
std::vector<CWinApp*>& apps() {
  static auto* list = new std::vector<CWinApp*>();
  return *list;
}

thread_local CWinApp* tFilterApp = nullptr;

// Base address of the loaded object (program or shared object) holding `address`; null for
// the heap and the stack.
const void* moduleBase(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

const void* programBase() {
  static const void* base = moduleBase(reinterpret_cast<const void*>(getauxval(AT_PHDR)));
  return base;
}

// The application object of the module that contains `code`: the one defined in that shared
// object, else the program's (the first that does not live in a shared object), else the first.
CWinApp* appFor(const void* code) {
  const void* callerBase = moduleBase(code);
  std::lock_guard<std::mutex> lock(gAppsMutex);
  const auto& list = apps();
  if (callerBase != nullptr && callerBase != programBase()) {
    for (CWinApp* app : list) {
      if (moduleBase(app) == callerBase) return app;
    }
  }
  for (CWinApp* app : list) {
    const void* base = moduleBase(app);
    if (base == nullptr || base == programBase()) return app;
  }
  return list.empty() ? nullptr : list.front();
}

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

CWinApp* AfxGetApp() { return appFor(__builtin_return_address(0)); }

CWnd* AfxGetMainWnd() {
  // A library's application object usually has no main window: the program's serves then.
  CWinApp* app = appFor(__builtin_return_address(0));
  if (app != nullptr && app->GetMainWnd() != nullptr) return app->GetMainWnd();
  CWinApp* program = appFor(nullptr);
  return program != nullptr ? program->GetMainWnd() : nullptr;
}

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
  CWinApp* app = appFor(__builtin_return_address(0));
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

namespace {
int messageBoxOf(CWinApp* app, LPCSTR text, UINT type) {
  const char* caption = app != nullptr && app->m_pszAppName != nullptr ? app->m_pszAppName : "";
  CWnd* main = app != nullptr ? app->GetMainWnd() : nullptr;
  if (main == nullptr) {
    CWinApp* program = appFor(nullptr);
    main = program != nullptr ? program->GetMainWnd() : nullptr;
  }
  HWND owner = main != nullptr && ::IsWindow(main->m_hWnd) ? main->m_hWnd : ::GetActiveWindow();
  return ::MessageBoxA(owner, text, caption, type);
}
}  // namespace

int AfxMessageBox(LPCSTR text, UINT type, UINT) { return messageBoxOf(appFor(__builtin_return_address(0)), text, type); }

int AfxMessageBox(UINT promptId, UINT type, UINT) {
  CString text;
  text.LoadString(promptId);
  return messageBoxOf(appFor(__builtin_return_address(0)), text, type);
}

AFX_MODULE_STATE* AfxGetStaticModuleState() {
  static AFX_MODULE_STATE state;
  return &state;
}

AFX_MODULE_STATE* AfxGetModuleState() { return AfxGetStaticModuleState(); }
