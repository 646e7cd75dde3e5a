#include "platform/mfc/CWinApp.h"

#include "platform/files/Profile.h"
#include "platform/ui/Presenter.h"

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
    if (address == nullptr || dladdr(address, &info) == 0)
        return nullptr;
    return info.dli_fbase;
}

const void* programBase() {
    static const void* base = moduleBase(reinterpret_cast<const void*>(getauxval(AT_PHDR)));
    return base;
}

LRESULT messageFilterHook(int code, WPARAM, LPARAM lParam) {
    if (tFilterApp == nullptr || code < 0)
        return 0;
    return tFilterApp->ProcessMessageFilter(code, reinterpret_cast<LPMSG>(lParam));
}

} // namespace

CWinApp::CWinApp(LPCSTR appName, const void* moduleTag) : m_moduleTag(moduleTag) {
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
    if (m_pszProfileName == nullptr)
        return static_cast<UINT>(defaultValue);
    return ::GetPrivateProfileIntA(section, entry, defaultValue, m_pszProfileName);
}

CString CWinApp::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) {
    if (m_pszProfileName == nullptr)
        return CString(defaultValue);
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
    if (m_pszProfileName == nullptr)
        return FALSE;
    return ::WritePrivateProfileStringA(section, entry, value, m_pszProfileName);
}

void CWinApp::SetRegistryKey(LPCSTR key) {
    m_registryKey = key ? key : "";
    m_pszRegistryKey = m_registryKey.c_str();
}

namespace afx_module {

// The module's own object, else the program's (one constructed by the program's code), else the
// first. The program's tag is the one that lies in the program's image.
CWinApp* appOf(const void* moduleTag) {
    std::lock_guard<std::mutex> lock(gAppsMutex);
    const auto& list = apps();
    if (moduleTag != nullptr) {
        for (CWinApp* app : list) {
            if (app->m_moduleTag == moduleTag)
                return app;
        }
    }
    for (CWinApp* app : list) {
        if (moduleBase(app->m_moduleTag) == programBase())
            return app;
    }
    return list.empty() ? nullptr : list.front();
}

CWnd* mainWndOf(const void* moduleTag) {
    // A library's application object usually has no main window: the program's serves then.
    CWinApp* app = appOf(moduleTag);
    if (app != nullptr && app->GetMainWnd() != nullptr)
        return app->GetMainWnd();
    CWinApp* program = appOf(nullptr);
    return program != nullptr ? program->GetMainWnd() : nullptr;
}

int winMainOf(const void* moduleTag, HINSTANCE instance, LPSTR commandLine, int show) {
    CWinApp* app = appOf(moduleTag);
    if (app == nullptr)
        return -1;
    app->m_hInstance = instance;
    app->m_lpCmdLine = commandLine;
    app->m_nCmdShow = show;
    // The program starts here: its windows are shown on a display when SD_SHOW asks for it.
    sdui::Presenter::handIn();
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
    // The program's windows are gone from the display with it; the display is let go.
    if (outerApp == nullptr)
        sdui::Presenter::stop();
    return code;
}

int messageBoxOf(const void* moduleTag, LPCSTR text, UINT type) {
    CWinApp* app = appOf(moduleTag);
    const char* caption = app != nullptr && app->m_pszAppName != nullptr ? app->m_pszAppName : "";
    CWnd* main = mainWndOf(moduleTag);
    HWND owner = main != nullptr && ::IsWindow(main->m_hWnd) ? main->m_hWnd : ::GetActiveWindow();
    // The class library's safe owner: the main window's popup active last (the save dialog whose
    // name is refused), so that the box answers that window and gives it the keyboard back.
    if (owner != nullptr && main != nullptr && owner == main->m_hWnd)
        owner = ::GetLastActivePopup(owner);
    return ::MessageBoxA(owner, text, caption, type);
}

int messageBoxOf(const void* moduleTag, UINT promptId, UINT type) {
    CString text;
    text.LoadString(promptId);
    return messageBoxOf(moduleTag, text, type);
}

} // namespace afx_module

AFX_MODULE_STATE* AfxGetStaticModuleState() {
    static AFX_MODULE_STATE state;
    return &state;
}

AFX_MODULE_STATE* AfxGetModuleState() {
    return AfxGetStaticModuleState();
}

HICON CWinApp::LoadIcon(UINT id) const {
    HINSTANCE resources = AfxGetResourceHandle();
    HICON icon =
        resources != nullptr ? ::LoadIconA(resources, MAKEINTRESOURCEA(static_cast<WORD>(id))) : nullptr;
    if (icon == nullptr && m_hInstance != nullptr && m_hInstance != resources)
        icon = ::LoadIconA(m_hInstance, MAKEINTRESOURCEA(static_cast<WORD>(id)));
    return icon;
}

HCURSOR CWinApp::LoadCursor(UINT id) const {
    HINSTANCE resources = AfxGetResourceHandle();
    HCURSOR cursor =
        resources != nullptr ? ::LoadCursorA(resources, MAKEINTRESOURCEA(static_cast<WORD>(id))) : nullptr;
    if (cursor == nullptr && m_hInstance != nullptr && m_hInstance != resources)
        cursor = ::LoadCursorA(m_hInstance, MAKEINTRESOURCEA(static_cast<WORD>(id)));
    return cursor;
}
