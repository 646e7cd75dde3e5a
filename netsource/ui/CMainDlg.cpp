/*
 * Runs the main dialog of the scan source, from creation and the exchange with the host window to
 * prescan, scan and closing. Values travel from the page controls into m_Settings through
 * SaveToSettings, and from there CopySettingsToDataSource hands them to the data source just
 * before Prescan or StartScan. Those calls can work window messages, so m_nBusy blocks a second
 * start, and a close asked meanwhile is only noted in m_bCloseAsked and done later by
 * CloseIfAsked. For the same reason, handlers test m_hWnd and the page pointers before using them.
 * The data source is used but not owned.
 */
#include "netsource/ui/CMainDlg.h"

#include <cstring>
#include <iterator>

#include "common/LogWriter.h"
#include "netsource/core/CDataSource.h"
#include "netsource/core/CScanJob.h"
#include "netsource/core/CSourceStrings.h"
#include "netsource/core/CTwainSrcApp.h"
#include "netsource/core/DibRoutines.h"
#include "netsource/ui/CAboutDlg.h"
#include "netsource/ui/CPageBasic.h"
#include "netsource/ui/CPageInput.h"
#include "netsource/ui/CPageQuality.h"
#include "netsource/ui/CPreScanDlg.h"
#include "netsource/ui/CSelSrvDlg.h"
#include "netsource/ui/SettingsFiles.h"
#include "platform/mfc/CDataExchange.h"
#include "platform/ui/commctrl.h"
#include "resources/netsource/resource.h"

namespace {

constexpr unsigned kTitle = 48, kServerCaption = 451, kStorageCaption = 463, kNoHost = 449,
                   kNoScanner = 22052, kNetworkError = 22000;
constexpr unsigned kTabBasic = 2000, kTabQuality = 3000, kTabInput = 4000;
constexpr const char* kDuziRuVov = "RA_DuziRuVov";

// The buffer has one character more than the length because GetWindowTextA also writes a
// terminator; the resize cuts it off again, so an empty window gives an empty string.
std::string mainWindowText(HWND hwnd) {
    const int length = ::GetWindowTextLengthA(hwnd);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ::GetWindowTextA(hwnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(length, 0)));
    return text;
}

void logLine(const char* text) {
    WriteLog("%s", text);
}

} // namespace

CMainDlg* CMainDlg::sMainDlg = nullptr;

// RegisterWindowMessageA gives the same number for the same string in every process of the
// session, which is how the host and this dialog agree on the messages. The strings are therefore
// a protocol and must match the host's exactly. They are registered once, at the first call.
const HostMessages& HostMessages::Get() {
    static const HostMessages messages{::RegisterWindowMessageA("KQ_SCANMESSAGE_FROMSCANUI"),
                                       ::RegisterWindowMessageA("KQ_GETPARAMREQUEST_FROMSCANUI"),
                                       ::RegisterWindowMessageA("KQ_GETPARAMRESPONSE_TOSCANUI"),
                                       ::RegisterWindowMessageA("KQ_ENABLEPROGRESS_TOSCANUI")};
    return messages;
}

// The message map needs the registered numbers as variables.
static const UINT gParamResponse = HostMessages::Get().paramResponse;
static const UINT gEnableProgress = HostMessages::Get().enableProgress;

// The scan button has no entry here: its id is IDOK, which the dialog base class routes to OnOK.
BEGIN_MESSAGE_MAP(CMainDlg, CDialog)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_ENABLE()
ON_WM_CLOSE()
ON_WM_QUERYENDSESSION()
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_NOTIFY(TCN_SELCHANGE, IDC_TAB, &CMainDlg::OnSelchangeTab)
ON_BN_CLICKED(IDC_PRESCAN, &CMainDlg::OnPrescanButton)
ON_BN_CLICKED(IDC_SERVER, &CMainDlg::OnServer)
ON_BN_CLICKED(IDC_RESET_STANDARD, &CMainDlg::OnResetToStandard)
ON_BN_CLICKED(IDC_ABOUT, &CMainDlg::OnAbout)
ON_BN_CLICKED(IDC_PLATEN, &CMainDlg::OnPlatenGlass)
ON_BN_CLICKED(IDC_FEEDER, &CMainDlg::OnDocumentFeeder)
ON_BN_CLICKED(IDC_ARROW, &CMainDlg::OnArrowTool)
ON_BN_CLICKED(IDC_LENS, &CMainDlg::OnLensTool)
ON_BN_CLICKED(IDC_HAND, &CMainDlg::OnHandTool)
ON_CBN_SELCHANGE(IDC_UNIT, &CMainDlg::OnUnitChange)
ON_CBN_SELCHANGE(IDC_FAVORITE_LIST, &CMainDlg::OnFavoriteSelChange)
ON_BN_CLICKED(IDC_FAVORITE_SAVE, &CMainDlg::OnFavoriteSave)
ON_BN_CLICKED(IDC_FAVORITE_SHOW, &CMainDlg::OnFavoriteList)
ON_BN_CLICKED(IDC_STORAGE, &CMainDlg::OnNothing)
ON_STN_CLICKED(IDC_IMAGE_LIST, &CMainDlg::OnNothing)
ON_REGISTERED_MESSAGE(gParamResponse, &CMainDlg::OnGetParamResponse)
ON_REGISTERED_MESSAGE(gEnableProgress, &CMainDlg::OnEnableProgress)
END_MESSAGE_MAP()

CMainDlg::CMainDlg(CWnd* parent) {
    m_pParentWnd = parent;
    m_Preview.SetMainDialog(this);
    // The first dialog alive keeps the pointer. A second one is only logged, and the destructor
    // clears the pointer only when it is its own.
    if (sMainDlg == nullptr)
        sMainDlg = this;
    else
        logLine("CMainDlg::CMainDlg(), sMainDlg not NULL.");
}

// The window is destroyed here, while the object is still a CMainDlg, so that OnDestroy runs. Left
// to a base class destructor, the message would no longer reach this class.
CMainDlg::~CMainDlg() {
    if (m_hWnd != nullptr)
        DestroyWindow();
    DeleteFavorites();
    FreeRequestBlock();
    if (sMainDlg == this)
        sMainDlg = nullptr;
}

void CMainDlg::SetDataSource(CDataSource* source) {
    m_pDataSource = source;
    // The fraction is cut off. OnCreate reads the capability again, so a resolution set between
    // this call and the opening still counts.
    if (source != nullptr)
        m_nResolution = static_cast<int>(source->Caps().XResolution().ToFloat());
}

// ---- the link the data source uses --------------------------------------------------------------

bool CMainDlg::Open(HWND parent) {
    sdui::DialogTemplate t;
    if (!::SdLoadDialogTemplate(CSourceStrings::Module(), MAKEINTRESOURCEA(IDD_MAIN), &t))
        return false;
    // Must be set before CreateIndirect: OnCreate runs inside that call and sends its parameter
    // request to this window.
    m_hParentWindow = parent;
    m_pParentWnd = parent != nullptr ? CWnd::FromHandle(parent) : nullptr;
    return CreateIndirect(t, m_pParentWnd) != FALSE;
}

void CMainDlg::Show() {
    if (m_hWnd != nullptr)
        ShowWindow(SW_SHOW);
}

void CMainDlg::Destroy() {
    if (m_hWnd != nullptr)
        DestroyWindow();
}

void CMainDlg::Enable(bool enable) {
    if (m_hWnd != nullptr)
        EnableWindow(enable ? TRUE : FALSE);
}

bool CMainDlg::IsEnabled() const {
    return m_hWnd != nullptr && ::IsWindowEnabled(m_hWnd) != FALSE;
}

// Disables the controls for the length of a wait, or gives them back. Asking for the state already
// in force does nothing, so a repeated hold cannot overwrite the list of controls with an empty
// one.
void CMainDlg::Hold(bool hold) {
    if (m_hWnd == nullptr || hold == m_bHeld)
        return;
    m_bHeld = hold;
    if (!hold) {
        // A control may have been destroyed since the hold began, hence the IsWindow test.
        for (HWND control : m_HeldControls)
            if (::IsWindow(control))
                ::EnableWindow(control, TRUE);
        m_HeldControls.clear();
        return;
    }
    // Every control but Close: Scan and Prescan would start work inside the end, the others would
    // change what the ended job no longer reads or open windows of their own over it. Close is
    // the person's way out and is done once the end is done.
    m_HeldControls.clear();
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        // Controls that are already disabled are left out of the list. Otherwise the release would
        // enable a button that was off for its own reason, such as Prescan with the feeder chosen.
        if (child == m_CloseButton.m_hWnd || !::IsWindowEnabled(child))
            continue;
        m_HeldControls.push_back(child);
        ::EnableWindow(child, FALSE);
    }
}

void CMainDlg::SetScanButtonText(const std::string& text) {
    if (m_hWnd != nullptr)
        SetDlgItemText(IDOK, text.c_str());
}

// Counts the messages being handled, nested ones included: a message that arrives while a handler
// works its own message loop raises the count from 1 to 2. It is back at 0 once the outermost call
// returns.
LRESULT CMainDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    ++m_nHandling;
    const LRESULT result = CDialog::WindowProc(msg, wParam, lParam);
    --m_nHandling;
    return result;
}

bool CMainDlg::IsDialogMessage(MSG* message) {
    return m_hWnd != nullptr && ::IsDialogMessageA(m_hWnd, message) != FALSE;
}

HGLOBAL CMainDlg::PrescanDib() const {
    return m_Preview.GetDib();
}

CScanArea CMainDlg::GetScanArea() const {
    CScanArea area;
    area.top = m_nAreaTop;
    area.left = m_nAreaLeft;
    // The sizes are unsigned in CScanArea, so a negative value is raised to 0 first; -5 would
    // otherwise turn into a width of more than four thousand million pixels.
    area.width = static_cast<unsigned>(std::max(0, m_nAreaWidth));
    area.height = static_cast<unsigned>(std::max(0, m_nAreaHeight));
    area.resolution = m_nResolution;
    area.paperPlace = m_Settings.PaperPlace;
    area.colorMode = m_Settings.ColorMode;
    return area;
}

// The dialog keeps no pointer to the new window, which passes to the caller. The job is set before
// the return, so the caller never gets one without it.
CScanProgress* CMainDlg::CreateProgress(bool prescan, CScanJob* job) {
    CPreScanDlg* dialog = prescan ? new CPreScanDlg(this) : new CScanDlg(this);
    dialog->SetJob(job);
    return dialog;
}

void CMainDlg::ShowCancelNotice(bool show) {
    // Any notice still there goes first, so two calls with true leave one window, not two. With
    // false and no notice, the delete of a null pointer does nothing.
    delete m_pCancelDlg;
    m_pCancelDlg = show ? new CCancelDlg(this) : nullptr;
}

void CMainDlg::ShowListStatus(const std::string& text) {
    if (m_hWnd == nullptr)
        return;
    const std::string title = CSourceStrings::Get(kTitle);
    SetWindowText((text.empty() ? title : title + " - " + text).c_str());
}

void CMainDlg::ShowMessage(const std::string& text) {
    // LoadIitList compares this count before and after its work to learn whether the person has
    // already been told of a failure.
    ++m_nMessagesShown;
    ::MessageBoxA(m_hWnd, text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
}

// ---- creation and the host link -----------------------------------------------------------------

void CMainDlg::FreeRequestBlock() {
    // Clearing the handle makes a second call harmless. That matters in OnCreate, which calls this
    // after SendMessageA although OnGetParamResponse may have freed the block inside that call.
    if (m_hRequestBlock != nullptr)
        ::GlobalFree(m_hRequestBlock);
    m_hRequestBlock = nullptr;
}

// Asks the host for its parameters while the window is being made. Only a failure of the base
// class stops the creation; without memory for the request the method still returns 0, and the
// dialog opens with the unit read from the profile.
int CMainDlg::OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1)
        return -1;
    m_nAreaTop = m_nAreaLeft = m_nAreaWidth = m_nAreaHeight = 0;
    if (m_pDataSource != nullptr)
        m_nResolution = static_cast<int>(m_pDataSource->Caps().XResolution().ToFloat());
    const std::string& profile = CTwainSrcApp::ProfileName();
    // The starting value, used when the host does not answer; OnGetParamResponse overwrites it.
    // Without a profile name it is 0, millimetres.
    m_nUnit = profile.empty()
                  ? 0
                  : static_cast<int>(::GetPrivateProfileIntA("UiSettings", "Unit", 0, profile.c_str()));
    HGLOBAL block = ::GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(SCANARGUMENTDETAILS));
    if (block == nullptr) {
        logLine("CMainDlg::OnCreate(), ::GlobalAlloc(sizeof(SCANARGUMENTDETAILS)) error return");
        return 0;
    }
    auto* details = static_cast<SCANARGUMENTDETAILS*>(::GlobalLock(block));
    if (details == nullptr) {
        logLine("CMainDlg::OnCreate(), (SCANARGUMENTDETAILS*)::GlobalLock(hScanParamDetail) error return");
        ::GlobalFree(block);
        return 0;
    }
    std::memset(details, 0, sizeof *details);
    // The structure has a 32-bit field for the handle. Window handles carry no more than 32
    // significant bits, even in a 64-bit process, so nothing is lost.
    details->hWnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_hWnd));
    ::GlobalUnlock(block);
    // Must come before the message is sent: the answer arrives inside SendMessageA, and
    // OnGetParamResponse drops any block that is not m_hRequestBlock.
    m_hRequestBlock = block;
    ::SendMessageA(m_hParentWindow, HostMessages::Get().paramRequest, reinterpret_cast<WPARAM>(block), 0);
    // A host that answers does so inside the call and the response frees the block; one that
    // never answers leaves it to us.
    FreeRequestBlock();
    return 0;
}

// Takes over the unit from the block the host has filled in and frees it. The value is copied out
// before the block is unlocked and freed. It reaches the unit list later, when OnInitDialog
// selects entry m_nUnit.
LRESULT CMainDlg::OnGetParamResponse(WPARAM wParam, LPARAM) {
    HGLOBAL block = reinterpret_cast<HGLOBAL>(wParam);
    if (block == nullptr || block != m_hRequestBlock)
        return 0; // not the block of our request, or one already freed
    auto* details = static_cast<SCANARGUMENTDETAILS*>(::GlobalLock(block));
    if (details == nullptr)
        return 0;
    // The host counts units from 1 and the dialog from 0: 2 becomes 1, inch. Anything outside 1 to
    // 4 becomes 0, millimetres.
    if (m_pDataSource != nullptr)
        m_nUnit = details->nUnit >= 1 && details->nUnit <= 4 ? details->nUnit - 1 : 0;
    ::GlobalUnlock(block);
    FreeRequestBlock();
    // OnInitDialog loads this option only while it is still -1, so it is not read a second time
    // after an answer.
    m_nSaveOption = LoadSaveOption(DialogOptionsPath());
    return 0;
}

// A nonzero wParam enables the job's progress window and 0 disables it. The message is ignored
// when no job runs or the job has no such window.
LRESULT CMainDlg::OnEnableProgress(WPARAM wParam, LPARAM) {
    if (m_pDataSource != nullptr && m_pDataSource->Job() != nullptr && m_pDataSource->Job()->HasProgress())
        m_pDataSource->Job()->Progress()->EnableWindow(wParam != 0);
    return 0;
}

bool CMainDlg::IsDuziRuVovHost() const {
    return m_pDataSource != nullptr && m_pDataSource->ParentCaption() == kDuziRuVov;
}

// Says whether a scan has somewhere to go, which for ordinary hosts means that a server is named.
// SetPaperPlace and OnInitDialog use the answer to keep Prescan and Scan disabled.
bool CMainDlg::IsDestinationPresent() const {
    if (m_pDataSource == nullptr)
        return true;
    // Nothing in this system gives the data source a storage destination for that host.
    return IsDuziRuVovHost() ? false : !m_pDataSource->Settings().server.empty();
}

void CMainDlg::LoadConnectionSettings() {
    // The :: names the free function; without it the lookup would stop at this method of the same
    // name. For the one special host the stored connection is neither read here nor written in
    // SaveConnectionSettings.
    if (m_pDataSource != nullptr && !IsDuziRuVovHost())
        ::LoadConnectionSettings(PrivateSettingsPath(), &m_pDataSource->Settings());
}

void CMainDlg::SaveConnectionSettings() {
    if (m_pDataSource != nullptr && !IsDuziRuVovHost())
        ::SaveConnectionSettings(PrivateSettingsPath(), m_pDataSource->Settings());
}

void CMainDlg::LoadScanSettings() {
    m_Settings = ::LoadScanSettings(PrivateSettingsPath());
}

BOOL CMainDlg::OnInitDialog() {
    // This comes first because the base class runs DoDataExchange, which attaches the control
    // members to their windows. The buttons, lists and tab used below have no window before it.
    CDialog::OnInitDialog();
    if (m_nSaveOption == -1)
        m_nSaveOption = LoadSaveOption(DialogOptionsPath());
    if (m_nPhotoOption == -1)
        m_nPhotoOption = LoadScanOption(DialogOptionsPath());
    SetWindowText(CSourceStrings::Get(kTitle).c_str());
    LoadConnectionSettings();
    const std::string server = m_pDataSource ? m_pDataSource->Settings().server : std::string();
    // The caption is the fixed prefix followed by the server's name. OnServer cuts the same prefix
    // off again to get the address, so both must use the same string.
    m_ServerButton.SetWindowText((CSourceStrings::Get(kServerCaption) + server).c_str());
    m_StorageButton.SetWindowText(CSourceStrings::Get(kStorageCaption).c_str());
    SelectTool(kArrow);
    m_Tab.InsertItem(0, CSourceStrings::Get(kTabBasic).c_str());
    m_Tab.InsertItem(1, CSourceStrings::Get(kTabQuality).c_str());
    m_Tab.InsertItem(2, CSourceStrings::Get(kTabInput).c_str());
    LoadScanSettings();

    // The pages sit in the tab's rectangle, basic shown, the others hidden.
    RECT tab{};
    m_Tab.GetWindowRect(&tab);
    ScreenToClient(&tab);
    m_pPageBasic = new CPageBasic(this);
    m_pPageQuality = new CPageQuality(this);
    m_pPageInput = new CPageInput(this);
    // Creates a page and places it below the tab's labels. A page whose window cannot be made is
    // deleted here, and the calls below then clear its member; this is why the rest of the class
    // tests each page for null. A page that was created deletes itself together with its window.
    auto placePage = [&tab](CPageCommon* page, bool shown) {
        if (!page->Create()) {
            delete page;
            return false;
        }
        page->SetWindowPos(nullptr, tab.left + 1, tab.top + 22, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        page->ShowWindow(shown ? SW_SHOWNOACTIVATE : SW_HIDE);
        return true;
    };
    if (!placePage(m_pPageBasic, true))
        m_pPageBasic = nullptr;
    if (!placePage(m_pPageQuality, false))
        m_pPageQuality = nullptr;
    if (!placePage(m_pPageInput, false))
        m_pPageInput = nullptr;
    // Starts on the platen glass when it was stored, and also when the save option is 0, in which
    // case SaveSettings writes nothing to the file.
    SetPaperPlace(m_Settings.PaperPlace == 0 || m_nSaveOption == 0);
    UpdatePageStates();
    m_UnitList.SetCurSel(m_nUnit);
    // Selecting a list entry from code sends no CBN_SELCHANGE, so the handler is called directly
    // to bring pages, area and rulers to the unit.
    OnUnitChange();

    // Either the server button or the storage and file controls are shown, depending on the host.
    // They are disabled as well as hidden, because hiding alone leaves a control enabled.
    const bool otherHost = !IsDuziRuVovHost();
    for (auto [id, shown] : {std::pair{IDC_SERVER, otherHost},
                             {IDC_STORAGE, !otherHost},
                             {IDC_FILE_LABEL, !otherHost},
                             {IDC_FILE_NAME, !otherHost}}) {
        ::ShowWindow(::GetDlgItem(m_hWnd, id), shown ? SW_SHOW : SW_HIDE);
        ::EnableWindow(::GetDlgItem(m_hWnd, id), shown);
    }
    BuildBuiltInFavorites();
    LoadFavoriteList(nullptr);

    // The preview takes the place-holder's rectangle; the rulers run along its edges.
    HWND holder = ::GetDlgItem(m_hWnd, IDC_PREVIEW);
    RECT place{};
    ::GetWindowRect(holder, &place);
    // The rectangle is taken and converted while the place-holder still exists. It is destroyed
    // before the preview is made because the preview takes over its control id as well.
    ScreenToClient(&place);
    ::DestroyWindow(holder);
    // An even size: an odd side loses one pixel.
    place.right -= (place.right - place.left) % 2;
    place.bottom -= (place.bottom - place.top) % 2;
    m_Preview.CreatePreview(place, this, IDC_PREVIEW);
    m_HScale.SubclassDlgItem(IDC_HSCALE, this);
    m_VScale.SubclassDlgItem(IDC_VSCALE, this);
    m_HScale.SetWindowPos(nullptr, place.left, 0, place.right - 2 * place.left, place.top - 1,
                          SWP_NOZORDER | SWP_NOREDRAW);
    m_VScale.SetWindowPos(nullptr, 0, place.top, place.left - 1, place.bottom - 2 * place.top,
                          SWP_NOZORDER | SWP_NOREDRAW);

    // The close button knows the dialog; the image list view: one 21 × 21 image, magenta
    // transparent.
    m_CloseButton.SetMainDialog(this);
    m_ImageListView.CreateList(IDB_IMAGE_LIST, 21, 0, RGB(255, 0, 255));

    // The tool buttons' pictures; lens and hand line up right of the arrow, edge to edge.
    m_ArrowButton.SetBitmap(::LoadBitmapA(CSourceStrings::Module(), MAKEINTRESOURCEA(IDB_ARROW)));
    m_LensButton.SetBitmap(::LoadBitmapA(CSourceStrings::Module(), MAKEINTRESOURCEA(IDB_LENS)));
    m_HandButton.SetBitmap(::LoadBitmapA(CSourceStrings::Module(), MAKEINTRESOURCEA(IDB_HAND)));
    RECT arrow{};
    m_ArrowButton.GetWindowRect(&arrow);
    ScreenToClient(&arrow);
    // With the arrow button at 10 and 24 wide, the lens goes to 34 and the hand to 58, both with
    // the arrow's top and height.
    const int toolWidth = arrow.right - arrow.left;
    m_LensButton.SetWindowPos(nullptr, arrow.left + toolWidth, arrow.top, toolWidth, arrow.bottom - arrow.top,
                              SWP_NOZORDER | SWP_NOACTIVATE);
    m_HandButton.SetWindowPos(nullptr, arrow.left + 2 * toolWidth, arrow.top, toolWidth,
                              arrow.bottom - arrow.top, SWP_NOZORDER | SWP_NOACTIVATE);

    ShowAreaInUnit();
    UpdateSizeText();
    // Without a destination neither button can do its work. They stay off until OnServer gets an
    // address.
    if (m_pDataSource != nullptr && !IsDestinationPresent()) {
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PRESCAN), FALSE);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), FALSE);
    }
    if (m_pDataSource != nullptr) {
        RECT window{};
        GetWindowRect(&window);
        SetWindowPos(nullptr, 0, 0, window.right - window.left, window.bottom - window.top + 1,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // FALSE tells the dialog manager that the focus has been set here. TRUE, when Prescan cannot
    // take it, leaves the choice to the manager.
    HWND prescan = ::GetDlgItem(m_hWnd, IDC_PRESCAN);
    if (prescan != nullptr && ::IsWindowEnabled(prescan)) {
        ::SetFocus(prescan);
        return FALSE;
    }
    return TRUE;
}

void CMainDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_TAB, m_Tab);
    DDX_Control(dx, IDC_FAVORITE_LIST, m_FavoriteList);
    DDX_Control(dx, IDCANCEL, m_CloseButton);
    DDX_Control(dx, IDC_IMAGE_LIST, m_ImageListView);
    DDX_Control(dx, IDC_SERVER, m_ServerButton);
    DDX_Control(dx, IDC_STORAGE, m_StorageButton);
    DDX_Control(dx, IDC_UNIT, m_UnitList);
    DDX_Control(dx, IDOK, m_ScanButton);
    DDX_Control(dx, IDC_LENS, m_LensButton);
    DDX_Control(dx, IDC_HAND, m_HandButton);
    DDX_Control(dx, IDC_ARROW, m_ArrowButton);
    // The check applies only when values are read out of the controls, and only after a prescan or
    // scan has set m_nValidationRequest, so plain exchanges before that raise no message. Fail
    // makes UpdateData return FALSE, on which OnPrescan and Scan stop.
    if (dx->m_bSaveAndValidate && m_pDataSource != nullptr && !IsDuziRuVovHost() &&
        m_nValidationRequest != 0) {
        const std::string caption = mainWindowText(m_ServerButton.m_hWnd);
        if (caption.empty()) {
            ::MessageBoxA(m_hWnd, CSourceStrings::Get(kNoHost).c_str(), nullptr,
                          MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
            dx->Fail();
        }
    }
}

// ---- pages --------------------------------------------------------------------------------------

int CMainDlg::GetPaperPlace() const {
    return IsDlgButtonChecked(IDC_FEEDER) == BST_CHECKED ? 1 : 0;
}

int CMainDlg::GetColorModeIndex() const {
    // -1 stands for no page or no page window, which the caller must tell apart from index 0.
    if (m_pPageBasic == nullptr || m_pPageBasic->m_hWnd == nullptr)
        return -1;
    return m_pPageBasic->GetComboIndex(IDC_COLOR_MODE);
}

void CMainDlg::UpdatePageStates() {
    if (m_pPageBasic && m_pPageBasic->m_hWnd)
        m_pPageBasic->UpdateControls();
    if (m_pPageQuality && m_pPageQuality->m_hWnd)
        m_pPageQuality->UpdateControls();
    if (m_pPageInput && m_pPageInput->m_hWnd)
        m_pPageInput->EnableByMagnification();
}

// Entry 0 of the favourites is the working record. A change on a page is read into it and the list
// moves to that entry, since the favourite chosen before no longer describes what the pages show.
// Moving the selection from code sends no notification, so no favourite is loaded over the change.
void CMainDlg::OnPageValuesChanged() {
    if (m_pFavorites && !m_pFavorites->empty()) {
        CFavoriteInfo* current = (*m_pFavorites)[0];
        for (CPageCommon* page :
             {static_cast<CPageCommon*>(m_pPageBasic), static_cast<CPageCommon*>(m_pPageQuality),
              static_cast<CPageCommon*>(m_pPageInput)})
            if (page && page->m_hWnd)
                page->ReadControls(current);
    }
    if (m_FavoriteList.m_hWnd && m_FavoriteList.GetCurSel() != 0)
        m_FavoriteList.SetCurSel(0);
}

// Shows the page of the selected tab and hides the others. Index i matches the order in which
// OnInitDialog inserted the tabs, so a new tab needs its page at the same position in the array.
void CMainDlg::OnSelchangeTab(NMHDR*, LRESULT* result) {
    const int selected = m_Tab.GetCurSel();
    CPageCommon* pages[3] = {m_pPageBasic, m_pPageQuality, m_pPageInput};
    for (int i = 0; i < 3; ++i) {
        if (pages[i] == nullptr || pages[i]->m_hWnd == nullptr)
            continue;
        if (i == selected) {
            pages[i]->ShowWindow(SW_SHOWNOACTIVATE);
            pages[i]->SetFocus();
        } else {
            pages[i]->ShowWindow(SW_HIDE);
        }
    }
    if (result)
        *result = 0;
}

void CMainDlg::OnUnitChange() {
    // GetCurSel returns -1 without a selection, which becomes unit 0. The member is set before the
    // pages are told, so that they are not converted while the old unit is still stored.
    m_nUnit = std::max(0, m_UnitList.GetCurSel());
    OnUnitChangedPages();
    ShowAreaInUnit();
    InvalidateRulers();
}

void CMainDlg::OnUnitChangedPages() {
    if (m_pPageBasic && m_pPageBasic->m_hWnd)
        m_pPageBasic->OnUnitChanged();
    if (m_pPageInput && m_pPageInput->m_hWnd)
        m_pPageInput->OnUnitChanged();
}

// Puts the paper place back to the platen glass and then resets the pages in order. A page that
// returns false ends the run, and the pages after it keep their values.
void CMainDlg::OnResetToStandard() {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PLATEN), TRUE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FEEDER), TRUE);
    CheckDlgButton(IDC_PLATEN, BST_CHECKED);
    SetPaperPlace(true);
    for (CPageCommon* page :
         {static_cast<CPageCommon*>(m_pPageBasic), static_cast<CPageCommon*>(m_pPageQuality),
          static_cast<CPageCommon*>(m_pPageInput)})
        if (page && page->m_hWnd && !page->ResetToDefaults())
            return;
}

void CMainDlg::OnAbout() {
    netsource_app::CAboutDlg about(this);
    about.DoModal();
}

// ---- paper place --------------------------------------------------------------------------------

void CMainDlg::SetPaperPlace(bool platen) {
    // The two radio buttons, the Prescan button and m_Settings.PaperPlace are changed together
    // here so that they cannot disagree. Prescan is offered only for the platen glass, and only
    // with a data source that has a destination.
    CheckDlgButton(IDC_PLATEN, platen ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_FEEDER, platen ? BST_UNCHECKED : BST_CHECKED);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PRESCAN),
                   m_pDataSource != nullptr && IsDestinationPresent() && platen);
    m_Settings.PaperPlace = platen ? 0 : 1;
}

void CMainDlg::OnPlatenGlass() {
    // The setting still holds the place from before the click, so a click on the button already
    // chosen asks nothing. If the person refuses to lose the preview, SetPaperPlace(false) puts
    // the mark back on the feeder.
    if (m_Settings.PaperPlace == 1) {
        if (m_pPageBasic && m_pPageBasic->m_hWnd && !m_pPageBasic->ConfirmDiscardPreview())
            SetPaperPlace(false);
        else
            SetPaperPlace(true);
    }
    UpdatePageStates();
}

void CMainDlg::OnDocumentFeeder() {
    // The mirror of OnPlatenGlass: 0 is the platen glass the person is leaving, and a refusal
    // marks it again.
    if (m_Settings.PaperPlace == 0) {
        if (m_pPageBasic && m_pPageBasic->m_hWnd && !m_pPageBasic->ConfirmDiscardPreview())
            SetPaperPlace(true);
        else
            SetPaperPlace(false);
    }
    UpdatePageStates();
}

// ---- prescan and scan ---------------------------------------------------------------------------

bool CMainDlg::FindScanner() {
    // The name found once is kept for later scans. OnServer clears it, so that a new server is
    // asked again.
    if (!m_strScannerName.empty())
        return true;
    // On false the person has been told of the failure already, or has cancelled or asked to
    // close, so no further message follows here.
    if (!LoadIitList())
        return false;
    if (m_strScannerName.empty()) {
        // The server answered the list and offers no scanner.
        ::MessageBoxA(m_hWnd, CSourceStrings::Get(kNoScanner).c_str(), nullptr,
                      MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
        return false;
    }
    return true;
}

bool CMainDlg::LoadIitList() {
    // The query gets a job of its own, which is deleted below once the answer is in. The names are
    // copied out before that.
    m_pDataSource->CreateScanJob();
    CScanJob* job = m_pDataSource->Job();
    if (job == nullptr) {
        logLine("CMainDlg::LoadIitList(), GetScanJob error");
        return true;
    }
    std::vector<std::string> names;
    const unsigned shownBefore = m_nMessagesShown;
    // The list's wait works the windows: Scan and Prescan, which take no press meanwhile, are drawn
    // so, as under a progress window, while Close stays the person's.
    const bool hold = !m_bHeld && IsEnabled();
    // Only a hold begun here is ended here. When the controls were held already, the release is
    // left to whoever began it.
    if (hold)
        Hold(true);
    const int result = job->GetIitList(&names);
    if (hold)
        Hold(false);
    if (result != 0) {
        logLine("CMainDlg::LoadIitList(), GetIitList error");
        // The list was not had: the person learns what failed, once (the job may have said it
        // already, as for a port no server has), and is not told that the server has no scanner.
        // A cancel, or a close asked meanwhile, needs no word.
        if (result != CScanJob::kCancelled && !m_bCloseAsked && m_nMessagesShown == shownBefore) {
            job->ShowError();
            if (m_nMessagesShown == shownBefore) {
                // A failure without a text of its own still gets a message, with its code.
                std::string text = CSourceStrings::Get(kNetworkError);
                if (const size_t at = text.find("%d"); at != std::string::npos)
                    text.replace(at, 2, std::to_string(result));
                ShowMessage(text);
            }
        }
    } else {
        // When the server offers several scanners, the first is used. An empty list leaves the
        // name empty, which FindScanner reports as no scanner.
        m_strScannerName = names.empty() ? std::string() : names.front();
        WriteLog("CMainDlg::GetIitList(), 3. iit_info=%s", m_strScannerName.c_str());
    }
    m_pDataSource->DeleteScanJob();
    // A close asked during the wait also gives false, so that the scan or prescan is given up and
    // CloseIfAsked gets its turn.
    return result == 0 && !m_bCloseAsked;
}

// Puts off a close while a scan, prescan or job call is still on the stack, because ending the job
// now would take it away under that call. The wish is noted and the job cancelled, so the work
// returns soon. True means that the caller must leave at once.
bool CMainDlg::DeferWhileBusy() {
    if (!m_nBusy && (m_pDataSource == nullptr || !m_pDataSource->IsJobRunning()))
        return false;
    m_bCloseAsked = true;
    if (CScanJob* job = m_pDataSource != nullptr ? m_pDataSource->Job() : nullptr)
        job->Cancel();
    return true;
}

void CMainDlg::OnJobReturned() {
    // The dialog's own Scan and Prescan close after their work, in their handlers.
    if (!m_nBusy)
        CloseIfAsked();
}

void CMainDlg::CloseIfAsked() {
    if (!m_bCloseAsked)
        return;
    // Cleared before OnClose runs: if that has to wait again, DeferWhileBusy sets the flag anew,
    // and clearing it afterwards would lose the request.
    m_bCloseAsked = false;
    OnClose();
}

// Carries m_Settings over to the data source, which must not be null. The callers run the pages'
// SaveToSettings first; otherwise old values would be sent.
void CMainDlg::CopySettingsToDataSource(bool prescan) {
    CSourceSettings& d = m_pDataSource->Settings();
    const ScanSettings& s = m_Settings;
    // A prescan is made from the platen glass whatever place is stored, so it passes 0.
    d.paperPlace = prescan ? 0 : s.PaperPlace;
    d.scanFace = s.ScanFace;
    d.colorMode = s.ColorMode;
    d.resolution = s.Resolution;
    d.inputMediumSize = s.InputMediumSize;
    d.customWidthMm = s.InputMediumCustomWidth;
    d.customHeightMm = s.InputMediumCustomHeight;
    d.inputMediumMix = s.InputMediumMix;
    d.brightness = s.Brightness;
    d.contrast = s.Contrast;
    d.saturation = s.Saturation;
    d.sharpness = s.Sharpness;
    d.imageMode = s.ImageMode;
    d.enableBackground = s.EnableBackground;
    d.bleedthroughRemoval = s.BleedthroughRemoval;
    d.photographs = s.Photographs;
    m_pDataSource->SetMagnification(s.Magnification, s.MagnificationFixed, s.MagnificationZoom,
                                    s.MagnificationAuto);
    d.edgeEraseMm = s.EdgeErase;
    d.scannerName = m_strScannerName;
}

// OnPrescan has many early exits, so the busy mark is set and cleared around it here. A press that
// arrives while the prescan works messages finds the mark set and is dropped.
void CMainDlg::OnPrescanButton() {
    if (m_nBusy || IsJobCallRunning())
        return;
    m_nBusy = 1;
    OnPrescan();
    m_nBusy = 0;
    CloseIfAsked();
}

void CMainDlg::OnPrescan() {
    if (m_pDataSource == nullptr)
        return;
    if (!FindScanner())
        return;
    EnableWindow(FALSE);
    // The area is remembered because the prescan itself runs with an area of zeros; it is put back
    // once the image is there.
    const int top = m_nAreaTop, left = m_nAreaLeft, width = m_nAreaWidth, height = m_nAreaHeight;
    // Undoes the disabling above for an early exit. It returns nothing, so the exits below can
    // write "return fail()" in this void method.
    auto fail = [this] {
        EnableWindow(TRUE);
        logLine("CMainDlg::OnPrescan(), return");
    };
    if (!UpdateData(TRUE))
        return fail();
    if (m_pPageBasic && m_pPageBasic->m_hWnd)
        m_pPageBasic->EnableArea(false);
    m_nValidationRequest = 1;
    // The image of an earlier prescan goes before the new one is made: first its job is ended,
    // then the preview is emptied.
    if (HasPrescanImage()) {
        m_pDataSource->EndScanJob();
        DiscardPreview();
    }
    m_nAreaTop = m_nAreaLeft = m_nAreaWidth = m_nAreaHeight = 0;
    for (CPageCommon* page :
         {static_cast<CPageCommon*>(m_pPageBasic), static_cast<CPageCommon*>(m_pPageQuality),
          static_cast<CPageCommon*>(m_pPageInput)}) {
        // With true a page may refuse its values, and the prescan then stops with the dialog
        // enabled again. SaveSettings passes false and ignores the answer.
        if (page && page->m_hWnd && !page->SaveToSettings(true)) {
            EnableWindow(TRUE);
            return;
        }
    }
    ShowAreaInUnit();
    PushAreaToPreview();
    // The state is 0 after DiscardPreview, 1 from here on and 2 once the image is shown and the
    // area restored.
    m_nPrescanState = 1;
    CopySettingsToDataSource(true);
    HGLOBAL dib = m_pDataSource->Prescan();
    if (dib == nullptr)
        return fail();
    m_Preview.ShowImage(dib);
    m_nAreaTop = top;
    m_nAreaLeft = left;
    // The old area may be larger than the page just read: a width of 2000 with 1650 readable
    // pixels becomes 1650. Top and left are put back as they were before FitAreaToPrescanImage
    // runs.
    m_nAreaWidth = std::min(width, GetReadableWidthPixels());
    m_nAreaHeight = std::min(height, GetReadableHeightPixels());
    ShowAreaInUnit();
    PushAreaToPreview();
    FitAreaToPrescanImage();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FEEDER), TRUE);
    if (m_pPageBasic && m_pPageBasic->m_hWnd)
        m_pPageBasic->EnableArea(true);
    // The tools work on the image, so they are enabled only now; DiscardPreview disables them
    // again.
    for (int id : {IDC_ARROW, IDC_LENS, IDC_HAND})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), TRUE);
    m_nPrescanState = 2;
    UpdateSizeText();
}

bool CMainDlg::IsJobCallRunning() const {
    // A press that reaches the dialog while a call of the application's runs the job (its end
    // commands work the windows) is not taken: a scan started inside it would end the same job
    // again and tell its failure twice.
    return m_pDataSource != nullptr && m_pDataSource->IsJobRunning();
}

void CMainDlg::OnOK() {
    // The same guard as in OnPrescanButton. The settings are saved before the scan starts, so they
    // are kept even if it fails or is cancelled.
    if (m_nBusy || IsJobCallRunning())
        return;
    m_nBusy = 1;
    SaveSettings();
    Scan();
    m_nBusy = 0;
    CloseIfAsked();
}

void CMainDlg::Scan() {
    // When the source is open only for its settings no scan follows, so no scanner has to be
    // found.
    if (m_pDataSource != nullptr && !m_pDataSource->IsUiOnly() && !FindScanner())
        return;
    if (m_hWnd == nullptr)
        return; // the scanner list's wait worked messages, and the window went meanwhile
    EnableWindow(FALSE);
    m_nValidationRequest = 1;
    if (!UpdateData(TRUE)) {
        EnableWindow(TRUE);
        return;
    }
    for (CPageCommon* page :
         {static_cast<CPageCommon*>(m_pPageBasic), static_cast<CPageCommon*>(m_pPageQuality),
          static_cast<CPageCommon*>(m_pPageInput)}) {
        if (page && page->m_hWnd && !page->SaveToSettings(true)) {
            EnableWindow(TRUE);
            return;
        }
    }
    if (m_pDataSource == nullptr) {
        EnableWindow(TRUE);
        return;
    }
    // The preview image was read from the platen glass and says nothing about the sheets in the
    // feeder, so it is dropped together with its job.
    if (HasPrescanImage() && IsDlgButtonChecked(IDC_FEEDER) == BST_CHECKED) {
        m_pDataSource->EndScanJob();
        DiscardPreview();
    }
    CopySettingsToDataSource(false);
    m_pDataSource->StartScan();
    if (m_hWnd == nullptr)
        return; // the UI-only enabling closes the source from here
    // The area stays inside the page: the readable image for the automatic size, else the
    // standard size. A custom size (no standard size) keeps the area as it is.
    int pageWidth = 0, pageHeight = 0;
    if (m_Settings.InputMediumSize == 0) {
        pageWidth = GetReadableWidthPixels();
        pageHeight = GetReadableHeightPixels();
    } else if (m_pDataSource->GetPaperSizeIndex() >= 0) {
        pageWidth = PaperWidthToPixel(m_pDataSource->GetPaperSizeIndex(), m_nResolution);
        pageHeight = PaperHeightToPixel(m_pDataSource->GetPaperSizeIndex(), m_nResolution);
    } else {
        return;
    }
    // The area is only ever made smaller: a height of 3600 on a page of 3508 becomes 3508, while
    // 2000 stays 2000.
    m_nAreaHeight = std::min(m_nAreaHeight, pageHeight);
    m_nAreaWidth = std::min(m_nAreaWidth, pageWidth);
}

// Lets the person edit the connection in a dialog filled from the data source's settings. Nothing
// is written back unless it ends with OK.
void CMainDlg::OnServer() {
    if (m_pDataSource == nullptr)
        return;
    CSourceSettings& d = m_pDataSource->Settings();
    CSelSrvDlg dialog(this);
    const std::string caption = mainWindowText(m_ServerButton.m_hWnd),
                      prefix = CSourceStrings::Get(kServerCaption);
    // The address is what follows the prefix in the button's caption; a caption shorter than the
    // prefix gives an empty address instead of a substr beyond the end.
    dialog.m_strServerAddress = caption.size() >= prefix.size() ? caption.substr(prefix.size()).c_str() : "";
    dialog.m_strLoginName = d.user.c_str();
    dialog.m_strPassword = d.password.c_str();
    dialog.m_strProxyName = d.proxyName.c_str();
    dialog.m_strProxyPort = d.proxyPort.empty() ? "0" : d.proxyPort.c_str();
    dialog.m_bAuthManaged = d.authMode;
    dialog.m_strUserId = d.authId.c_str();
    dialog.m_bUseProxy = d.enableProxy;
    dialog.m_bUseProxyAuth = d.enableAuth;
    if (dialog.DoModal() != IDOK)
        return;
    // The prescan image came from a job with the former connection, so both are ended before the
    // new values are stored.
    if (HasPrescanImage()) {
        m_pDataSource->EndScanJob();
        DiscardPreview();
    }
    const std::string address = dialog.m_strServerAddress.GetString();
    m_ServerButton.SetWindowText((prefix + address).c_str());
    d.server = address;
    d.user = dialog.m_strLoginName.GetString();
    d.password = dialog.m_strPassword.GetString();
    d.proxyName = dialog.m_strProxyName.GetString();
    d.proxyPort = dialog.m_strProxyPort.GetString();
    d.authMode = dialog.m_bAuthManaged;
    d.authId = dialog.m_strUserId.GetString();
    d.enableProxy = dialog.m_bUseProxy;
    d.enableAuth = dialog.m_bUseProxyAuth;
    SaveConnectionSettings();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), !address.empty());
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PRESCAN),
                   !address.empty() && IsDlgButtonChecked(IDC_FEEDER) != BST_CHECKED);
    // The name belongs to the former server. Emptied, it makes the next FindScanner load the list
    // from the new one.
    m_strScannerName.clear();
}

// Moves the page values into m_Settings in any case, but writes the file only when the save option
// is not 0. The name of the chosen favourite is stored with it, or an empty name when nothing is
// selected.
void CMainDlg::SaveSettings() {
    UpdateData(TRUE);
    for (CPageCommon* page :
         {static_cast<CPageCommon*>(m_pPageBasic), static_cast<CPageCommon*>(m_pPageQuality),
          static_cast<CPageCommon*>(m_pPageInput)})
        if (page && page->m_hWnd)
            page->SaveToSettings(false);
    if (m_nSaveOption != 0) {
        ::SaveScanSettings(PrivateSettingsPath(), m_Settings);
        const int selected = m_FavoriteList.m_hWnd ? m_FavoriteList.GetCurSel() : -1;
        CString name;
        if (selected >= 0)
            m_FavoriteList.GetLBText(selected, name);
        ::SaveLastFavorite(PrivateSettingsPath(), name.GetString());
    }
}

// Saves, ends the job and asks the application to close the source. The window is not destroyed
// here and the base class is not called, since its OnCancel would end the dialog itself.
void CMainDlg::OnCancel() {
    if (DeferWhileBusy())
        return;
    SaveSettings();
    if (m_pDataSource != nullptr) {
        m_pDataSource->EndScanJob();
        // The manager queues the request; the application disables and closes the source later,
        // outside this handler.
        m_pDataSource->NotifyApplication(MSG_CLOSEDSREQ);
    }
}

// Both this and OnCancel check for running work, because each can also be entered on its own.
void CMainDlg::OnClose() {
    if (DeferWhileBusy())
        return;
    if (m_pDataSource != nullptr)
        m_pDataSource->EndScanJob();
    OnCancel();
}

void CMainDlg::OnEnable(BOOL enable) {
    CDialog::OnEnable(enable);
    // While the dialog is disabled (a prescan's or scan's progress window, a modal dialog over it)
    // its controls take no click, yet a control keeps its own state and is drawn by it: Close
    // would look ready and do nothing. It is disabled with the dialog and enabled again with it.
    if (m_CloseButton.m_hWnd != nullptr)
        m_CloseButton.EnableWindow(enable);
    // Scan and Prescan likewise; each gets back the state it had, which says whether a scan or a
    // prescan can be made at all (a server named, the platen glass chosen).
    const int held[] = {IDOK, IDC_PRESCAN};
    // Only the first disabling records the states. A repeated one would find both buttons already
    // off and would later leave them off for good.
    if (!enable && !m_bActionsHeld) {
        m_bActionsHeld = true;
        for (size_t i = 0; i < std::size(held); ++i) {
            HWND button = ::GetDlgItem(m_hWnd, held[i]);
            m_bActionEnabled[i] = button != nullptr && ::IsWindowEnabled(button);
            if (button != nullptr)
                ::EnableWindow(button, FALSE);
        }
    } else if (enable && m_bActionsHeld) {
        // The recorded states replace whatever was set on the two buttons while they were held.
        m_bActionsHeld = false;
        for (size_t i = 0; i < std::size(held); ++i)
            if (HWND button = ::GetDlgItem(m_hWnd, held[i]))
                ::EnableWindow(button, m_bActionEnabled[i]);
    }
}

// When Windows ends the session, the dialog goes through the same path as a cancel, so the
// settings are saved. A refusal by the base class is passed on before anything is done.
BOOL CMainDlg::OnQueryEndSession() {
    if (!CDialog::OnQueryEndSession())
        return FALSE;
    if (m_pDataSource != nullptr)
        OnCancel();
    return TRUE;
}

// The job ends first, while the windows it may still use exist. Then the dialog lets go of its
// notice, preview, button pictures and pages, and the base class comes last.
void CMainDlg::OnDestroy() {
    if (m_pDataSource != nullptr)
        m_pDataSource->EndScanJob();
    delete m_pCancelDlg;
    m_pCancelDlg = nullptr;
    if (m_Preview.m_hWnd != nullptr)
        m_Preview.DestroyWindow();
    m_Preview.Reset();
    for (COwnerDrawButton* button : {&m_ArrowButton, &m_LensButton, &m_HandButton})
        button->SetBitmap(nullptr);
    m_pPageBasic = nullptr; // the pages delete themselves with their windows
    m_pPageQuality = nullptr;
    m_pPageInput = nullptr;
    // The list goes with the window: opened again, the dialog lists the favourite folder afresh
    // instead of after the records it held.
    DeleteFavorites();
    CDialog::OnDestroy();
}

// Empties the preview and turns off what needs an image. It does not end the scan job; OnPrescan,
// Scan and OnServer do that just before calling it. The area's numbers stay as they are and are
// shown again.
void CMainDlg::DiscardPreview() {
    m_nPrescanState = 0;
    m_Preview.Reset();
    if (m_Preview.m_hWnd)
        m_Preview.Invalidate();
    InvalidateRulers();
    for (int id : {IDC_ARROW, IDC_LENS, IDC_HAND})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
    if (m_pPageBasic && m_pPageBasic->m_hWnd)
        m_pPageBasic->EnableArea(false);
    ShowAreaInUnit();
    PushAreaToPreview();
}

// ---- tools --------------------------------------------------------------------------------------

void CMainDlg::SelectTool(int tool) {
    m_nTool = tool;
    // The selected tool's button is latched pressed.
    m_ArrowButton.SetPressed(tool == kArrow ? 1 : 0);
    // Zooming in and out share the lens button, so it stays pressed for both.
    m_LensButton.SetPressed(tool == kZoomIn || tool == kZoomOut ? 1 : 0);
    m_HandButton.SetPressed(tool == kHand ? 1 : 0);
}

void CMainDlg::OnArrowTool() {
    SelectTool(kArrow);
}

void CMainDlg::OnLensTool() {
    // A negative result means that the key is down: with Ctrl held the lens starts by zooming out.
    SelectTool(::GetKeyState(VK_CONTROL) < 0 ? kZoomOut : kZoomIn);
}

void CMainDlg::OnHandTool() {
    SelectTool(kHand);
}

// While the lens is chosen, Ctrl switches it to zooming out, and OnCtrlKeyUp switches it back. The
// other tools are left alone.
void CMainDlg::OnCtrlKeyDown() {
    if (m_nTool == kZoomIn)
        m_nTool = kZoomOut;
    // Sent by hand so that the cursor follows the change at once, without waiting for the mouse to
    // move.
    if (m_hWnd)
        SendMessage(WM_SETCURSOR, 0, 0);
}

void CMainDlg::OnCtrlKeyUp() {
    if (m_nTool == kZoomOut)
        m_nTool = kZoomIn;
    if (m_hWnd)
        SendMessage(WM_SETCURSOR, 0, 0);
}

// ---- length edits -------------------------------------------------------------------------------

void CMainDlg::OnLengthChanged(int controlId) {
    // The length edits report each checked change here, and the basic page, when it has a window,
    // deals with it.
    if (m_pPageBasic && m_pPageBasic->m_hWnd)
        m_pPageBasic->OnAreaEditChanged(controlId);
}

double CMainDlg::GetClampedAreaValue(int controlId) {
    // This is the value CLengthEdit::GetPixels uses when it is asked for the clamped number;
    // without the basic page it is 0.
    return m_pPageBasic && m_pPageBasic->m_hWnd ? m_pPageBasic->GetClampedAreaValue(controlId) : 0;
}
