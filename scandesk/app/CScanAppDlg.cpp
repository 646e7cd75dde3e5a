// The main window: creation, commands, the TWAIN event pump and the unit request.

#include "scandesk/app/CScanAppDlg.h"

#include <cstring>

#include "platform/mfc/CDC.h"
#include "platform/mfc/CString.h"
#include "resources/scandesk/resource.h"
#include "scandesk/app/AppStrings_internal.h"
#include "scandesk/app/CAboutDlg.h"
#include "scandesk/app/COptionDlg.h"
#include "scandesk/app/CScanApp.h"

using scandesk_app::kMessageFlags;
using scandesk_app::LoadAppString;

namespace {

constexpr int kWindowWidth = 300;
constexpr int kWindowHeight = 100;
/// The scan-argument block: the dialog's window handle in its first four bytes, the length unit
/// in the 32-bit field at byte 516.
constexpr size_t kScanArgumentBytes = 520;
constexpr size_t kUnitOffset = 516;

} // namespace

BEGIN_MESSAGE_MAP(CScanAppDlg, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_ACTIVATE()
ON_WM_SYSCOMMAND()
ON_WM_CLOSE()
ON_WM_TIMER()
ON_COMMAND(ID_FILE_SCAN, &CScanAppDlg::OnScan)
ON_COMMAND(ID_FILE_SETTINGS, &CScanAppDlg::OnSettings)
ON_COMMAND(IDM_ABOUTBOX, &CScanAppDlg::OnAbout)
ON_COMMAND(ID_FILE_EXIT, &CScanAppDlg::OnExit)
ON_REGISTERED_MESSAGE(g_nGetParamRequestFromScanUi, &CScanAppDlg::OnGetParamRequest)
END_MESSAGE_MAP()

CScanAppDlg::CScanAppDlg() {
    if (CScanApp* app = ScanApp()) {
        m_hIcon = app->LoadIcon(IDI_MAINICON);
        app->ReadSettings(m_settings);
    }
}

CScanAppDlg::~CScanAppDlg() {
    if (m_nSourceEnabled && m_pDsmEntry != nullptr) {
        // Leaving with a source enabled: take TWAIN back to a closed manager before the manager
        // library goes, so the source lets go of what it holds.
        TW_USERINTERFACE ui{};
        CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        m_pDsmEntry(&m_appIdentity, &m_sourceIdentity, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS,
                    &m_sourceIdentity);
        HWND parent = m_hWnd;
        CallManager(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
        m_nSourceEnabled = 0;
    }
    if (m_hDsmLibrary != reinterpret_cast<HMODULE>(-1) && m_hDsmLibrary != nullptr)
        FreeLibrary(m_hDsmLibrary);
    if (CScanApp* app = ScanApp())
        app->WriteSettings(m_settings);
}

BOOL CScanAppDlg::Create(LPCSTR title, const RECT&) {
    if (HWND first = FindWindowA(nullptr, title)) {
        ::SetForegroundWindow(first);
        ::ShowWindow(first, SW_SHOW);
        return FALSE;
    }
    RECT work{0, 0, 0, 0};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    HMENU menu = LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINMENU));
    return CreateEx(0, AfxRegisterWndClass(0), title,
                    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, work.left, work.top,
                    kWindowWidth, kWindowHeight, nullptr, menu);
}

int CScanAppDlg::OnCreate(LPCREATESTRUCT create) {
    if (CWnd::OnCreate(create) == -1)
        return -1;
    if (CMenu* system = GetSystemMenu(FALSE)) {
        CString about = LoadAppString(IDS_APP_NAME) + LoadAppString(IDS_ABOUTBOX);
        if (!about.IsEmpty()) {
            system->AppendMenu(MF_SEPARATOR);
            system->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
        }
    }
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    // Only the title and the menu bar show: the client area is as wide as the two menu titles
    // need and has no height.
    RECT client{};
    GetClientRect(&client);
    int width = client.right;
    RECT first{}, second{};
    HMENU menu = ::GetMenu(m_hWnd);
    if (menu != nullptr && GetMenuItemRect(m_hWnd, menu, 0, &first) &&
        GetMenuItemRect(m_hWnd, menu, 1, &second)) {
        int needed = GetSystemMetrics(SM_CYMENU) + (first.right - first.left) + (second.right - second.left);
        if (needed > width)
            width = needed;
    }
    RECT frame{0, 0, width, 0};
    AdjustWindowRect(&frame, GetStyle(), TRUE);
    SetWindowPos(nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOZORDER);

    BuildSourceList();
    // The wanted source: "Current DS", or the default name. The first entry stands in until a
    // match is seen.
    std::string wanted =
        m_settings.currentSource.empty() ? m_productData.GetDefaultSourceName() : m_settings.currentSource;
    for (const TW_IDENTITY& entry : m_sources) {
        if (wanted == entry.ProductName) {
            m_pCurrentSource = &entry;
            m_sourceIdentity = entry;
            break;
        }
        if (m_pCurrentSource == nullptr) {
            m_pCurrentSource = &entry;
            m_sourceIdentity = entry;
        }
    }
    return 0;
}

void CScanAppDlg::OnPaint() {
    if (!IsIconic()) {
        CWnd::OnPaint();
        return;
    }
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    const int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

void CScanAppDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CWnd::OnActivate(state, other, minimized);
    if (m_nFirstActivation && m_settings.startup != 0)
        PostMessage(WM_COMMAND, ID_FILE_SCAN, 0);
    m_nFirstActivation = 0;
    if (m_nSourceEnabled) {
        // Bring the source's dialog forward: the first top-level window owned by this one.
        struct Finder {
            HWND owner;
            HWND found;
        } finder{m_hWnd, nullptr};
        EnumWindows(
            [](HWND hwnd, LPARAM param) -> BOOL {
                auto* f = reinterpret_cast<Finder*>(param);
                if (::GetParent(hwnd) == f->owner) {
                    f->found = hwnd;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&finder));
        if (finder.found != nullptr)
            ::SetForegroundWindow(finder.found);
    }
}

void CScanAppDlg::OnSysCommand(UINT id, LPARAM lParam) {
    if (id >= 16 && id <= 31) {
        OnAbout();
        return;
    }
    CWnd::OnSysCommand(id, lParam);
}

void CScanAppDlg::OnScan() {
    if (m_nSourceEnabled)
        return; // the window is disabled meanwhile; a queued command is dropped
    if (LoadSourceManager() != 0)
        return;
    if (OpenSourceManager() != 0)
        return;
    if (OpenSource() != 0) {
        UndoScanSteps(/*sourceOpen=*/false);
        return;
    }
    if (EnableSource() != 0) {
        UndoScanSteps(/*sourceOpen=*/true);
        return;
    }
    m_nSourceEnabled = 1;
    EndClose();
    EnableWindow(FALSE);
}

void CScanAppDlg::OnSettings() {
    COptionDlg sheet(this);
    ScanAppSettings& s = sheet.m_settings;
    s.jpegQuality = m_settings.jpegQuality;
    s.pdfBwCompression = m_settings.pdfBwCompression;
    s.pdfGrayCompression = m_settings.pdfGrayCompression;
    s.pdfJpegQuality = m_settings.pdfJpegQuality;
    s.encode = m_settings.encode;
    s.tiffCompression = m_settings.tiffCompression;
    s.startup = m_settings.startup;
    s.askOptions = m_settings.askOptions;
    s.unit = m_settings.unit;
    s.correction = m_settings.correction;
    if (sheet.DoModal() != IDOK)
        return;
    m_settings.jpegQuality = s.jpegQuality;
    m_settings.pdfBwCompression = s.pdfBwCompression;
    m_settings.pdfGrayCompression = s.pdfGrayCompression;
    m_settings.pdfJpegQuality = s.pdfJpegQuality;
    m_settings.encode = s.encode;
    m_settings.tiffCompression = s.tiffCompression;
    m_settings.startup = s.startup;
    m_settings.askOptions = s.askOptions;
    m_settings.unit = s.unit;
    m_settings.correction = s.correction;
}

void CScanAppDlg::OnAbout() {
    const SessionActivity::ModalWindowOpen modal(m_activity);
    scandesk_app::CAboutDlg about;
    about.DoModal();
}

void CScanAppDlg::OnExit() {
    PostQuitMessage(0);
}

void CScanAppDlg::OnClose() {
    // The window stays until the program's end destroys it, so that the settings it holds are
    // written on the way out as after File > Exit.
    OnExit();
}

BOOL CScanAppDlg::PreTranslateMessage(MSG* msg) {
    if (m_nSourceEnabled && m_pDsmEntry != nullptr && CloseStateSays(CloseQuestion::SourceAsked)) {
        // The source asked to go: its dialog may be on its way out, so it is handed nothing more.
        CloseAskedSessionWhenFree();
    } else if (m_nSourceEnabled && m_pDsmEntry != nullptr) {
        TW_EVENT event{msg, MSG_NULL};
        TW_UINT16 rc = TWRC_NOTDSEVENT;
        {
            // The source's handlers may run loops of their own whose messages come back here.
            const SessionActivity::SourceCall call(m_activity);
            rc = m_pDsmEntry(&m_appIdentity, &m_sourceIdentity, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT,
                             &event);
        }
        if (event.TWMessage == MSG_XFERREADY && !m_activity.Says(SessionActivity::Question::Saving)) {
            const SessionActivity::SaveUnderWay saving(m_activity);
            SaveTransferredImages();
        } else if (event.TWMessage == MSG_CLOSEDSREQ) {
            // Kept when it cannot be done now (a modal window of the save flow waits, or the
            // source's own handler is under this call): it is done once they have returned.
            NoteCloseAsked();
        }
        CloseAskedSessionWhenFree();
        if (rc != TWRC_NOTDSEVENT)
            return TRUE;
    }
    if (!m_nSourceEnabled && m_hAccel != nullptr && TranslateAcceleratorA(m_hWnd, m_hAccel, msg))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

LRESULT CScanAppDlg::OnGetParamRequest(WPARAM wParam, LPARAM) {
    HGLOBAL block = reinterpret_cast<HGLOBAL>(wParam);
    if (block == nullptr || GlobalSize(block) < kScanArgumentBytes)
        return 0;
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    if (bytes == nullptr)
        return 0;
    uint32_t handle = 0;
    std::memcpy(&handle, bytes, sizeof handle);
    m_hSourceDialog = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
    int32_t unit = m_settings.unit;
    std::memcpy(bytes + kUnitOffset, &unit, sizeof unit);
    GlobalUnlock(block);
    if (m_hSourceDialog != nullptr)
        ::SendMessageA(m_hSourceDialog, g_nGetParamResponseToScanUi, wParam, 0);
    return 0;
}

void CScanAppDlg::ShowMessage(const std::string& text) {
    AfxMessageBox(text.c_str(), MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
}
