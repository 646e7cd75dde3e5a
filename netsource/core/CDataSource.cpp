#include "netsource/core/CDataSource.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "netsource/core/CScanJob.h"
#include "netsource/core/CSourceStrings.h"
#include "netsource/core/CTwainSrcApp.h"

namespace {

CDataSource::DialogFactory& dialogFactory() {
    static CDataSource::DialogFactory factory;
    return factory;
}

std::string& mutexName() {
    static std::string name = CSourceStrings::Get(30);
    return name;
}

// The profile's port, read as a whole decimal number: "12ab" is not port 12, and digits beyond
// what an int holds are not cut to another port. Anything else gives port 0, which the scan job
// refuses naming the text written. An absent or empty value gives the string table's port.
void readHttpPort(const std::string& profile, CSourceSettings* settings) {
    const int defaultPort = std::atoi(CSourceStrings::Get(17).c_str());
    settings->httpPort = defaultPort;
    settings->httpPortText.clear();
    if (profile.empty())
        return;
    char text[256] = {};
    const DWORD length =
        GetPrivateProfileStringA("Debug", "http port", "", text, sizeof text, profile.c_str());
    if (length == 0)
        return;
    int port = 0;
    const char* end = text + length;
    const auto [stop, error] = std::from_chars(text, end, port);
    if (error == std::errc() && stop == end && text[0] >= '0' && text[0] <= '9') {
        settings->httpPort = port;
        return;
    }
    settings->httpPort = 0;
    settings->httpPortText.assign(text, length);
}

} // namespace

void CDataSource::SetDialogFactory(DialogFactory factory) {
    dialogFactory() = std::move(factory);
}

void CDataSource::SetMutexName(const std::string& name) {
    mutexName() = name;
}

std::string DefaultTransferFileName() {
    char folder[MAX_PATH + 1] = {};
    DWORD length = GetTempPathA(sizeof folder, folder);
    std::string path = length != 0 && length < sizeof folder ? std::string(folder, length) : std::string(".");
    if (path.back() != '\\' && path.back() != '/')
        path += '\\';
    return path + CSourceStrings::Get(445);
}

CDataSource::CDataSource(const TW_IDENTITY& application, const TW_IDENTITY& source)
    : m_AppIdentity(application), m_SrcIdentity(source), m_Caps([this] { return HasMorePages(); }) {
    m_hMutex = CreateMutexA(nullptr, FALSE, mutexName().c_str());
    if (m_hMutex == nullptr)
        ThrowTwainFailure(TWCC_MAXCONNECTIONS);
    if (WaitForSingleObject(m_hMutex, 1) != WAIT_OBJECT_0) {
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
        ThrowTwainFailure(TWCC_MAXCONNECTIONS);
    }
    m_strFileName = DefaultTransferFileName();
    if (dialogFactory())
        m_pDialog = dialogFactory()(this); // the object only; its window comes with enabling
    readHttpPort(CTwainSrcApp::ProfileName(), &m_Settings);
}

int CDataSource::GetPaperSizeIndex() const {
    int index = m_Settings.inputMediumSize - 3;
    return index >= 0 && index <= 25 ? index : -1;
}

void CDataSource::SetMagnification(int kind, int step, int zoomPercent, int automaticSize) {
    static constexpr int kFixedSteps[] = {50, 70, 81, 86, 115, 122, 141};
    m_Settings.outputSize = 0;
    switch (kind) {
    case 0:
        m_Settings.magnification = 100;
        break;
    case 1:
        m_Settings.magnification = step >= 0 && step <= 6 ? kFixedSteps[step] : 100;
        break;
    case 2:
        m_Settings.magnification = zoomPercent;
        break;
    case 3:
        m_Settings.magnification = 0;
        m_Settings.outputSize = automaticSize;
        break;
    default:
        m_Settings.magnification = 0;
        break;
    }
}

CDataSource::~CDataSource() {
    DeleteScanJob();
    if (m_pDialog)
        m_pDialog->Destroy();
    m_pDialog.reset();
    if (m_hMutex != nullptr) {
        ReleaseMutex(m_hMutex);
        CloseHandle(m_hMutex);
    }
}

void CDataSource::RequireState(int lowest, int highest) const {
    if (m_State < lowest || m_State > highest)
        ThrowTwainFailure(TWCC_SEQERROR);
}

// ---- capabilities and user interface ------------------------------------------------------------

TW_UINT16 CDataSource::OnCapability(TW_UINT16 msg, TW_CAPABILITY* capability) {
    if (capability == nullptr)
        ThrowTwainFailure(TWCC_BADVALUE);
    const JobCall call(this); // the feeder's count may ask the server
    TW_UINT16 code = m_Caps.Negotiate(msg, *capability);
    if (code != TWCC_SUCCESS)
        ThrowTwainFailure(code);
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::OnUserInterface(TW_UINT16 msg, TW_USERINTERFACE* ui) {
    m_nUiOnly = 0;
    switch (msg) {
    case MSG_DISABLEDS:
        return DisableDS();
    case MSG_ENABLEDS:
        return EnableDS(ui);
    case MSG_ENABLEDSUIONLY:
        m_nUiOnly = 1;
        return EnableDS(ui);
    default:
        ThrowTwainFailure(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 CDataSource::EnableDS(TW_USERINTERFACE* ui) {
    RequireState(STATE4, STATE4);
    if (ui == nullptr)
        ThrowTwainFailure(TWCC_BADVALUE);
    HWND parent = static_cast<HWND>(ui->hParent);
    char caption[256] = {};
    if (parent != nullptr && GetWindowTextA(parent, caption, sizeof caption) > 0)
        m_strParentCaption = caption;
    else
        m_strParentCaption.clear();
    if (!m_pDialog || !m_pDialog->Open(parent))
        ThrowTwainFailure(TWCC_LOWMEMORY);
    bool showUi = ui->ShowUI != FALSE;
    if (!m_nUiOnly && !showUi) {
        // The source cannot scan without its dialog: it shows it all the same and tells the
        // application so, instead of leaving a hidden dialog behind in state 4.
        ui->ShowUI = TRUE;
        m_pDialog->Show();
        m_State = STATE5;
        return TWRC_CHECKSTATUS;
    }
    m_pDialog->Show();
    m_State = STATE5;
    if (m_nUiOnly)
        m_pDialog->SetScanButtonText("OK");
    return TWRC_SUCCESS;
}

CDataSource::JobPumping::JobPumping(CDataSource* source, CScanJob* job)
    : m_pSource(source), m_pJob(job), m_pOuter(source != nullptr ? source->m_pPumping : nullptr) {
    if (m_pSource == nullptr)
        return;
    m_pSource->m_pPumping = this;
    // Windows worked inside an application's call run under the job: an enabled dialog (the
    // transfer window gone, the end commands running) would take a Scan or Prescan that the job
    // cannot start and must not swallow. It is held until the outermost call has returned.
    CScanDialogLink* dialog = m_pSource->m_pDialog.get();
    if (m_pSource->m_nJobCalls > 0 && m_pSource->m_pHeldDialog == nullptr && dialog != nullptr &&
        dialog->IsEnabled() && !dialog->IsHeld()) {
        m_pSource->m_pHeldDialog = dialog;
        dialog->Hold(true);
    }
}

CDataSource::JobPumping::~JobPumping() {
    if (m_pSource != nullptr)
        m_pSource->m_pPumping = m_pOuter;
}

bool CDataSource::CancelPumpingJob() {
    if (m_pPumping == nullptr)
        return false;
    m_pPumping->m_pJob->Cancel();
    return true;
}

void CDataSource::RefuseWhileJobPumps() {
    if (CancelPumpingJob())
        ThrowTwainFailure(TWCC_SEQERROR);
}

bool CDataSource::IsPumping(const CScanJob* job) const {
    for (const JobPumping* pumping = m_pPumping; pumping != nullptr; pumping = pumping->m_pOuter)
        if (pumping->m_pJob == job)
            return true;
    return false;
}

CDataSource::JobCall::JobCall(CDataSource* source) : m_pSource(source) {
    ++m_pSource->m_nJobCalls;
}

CDataSource::JobCall::~JobCall() {
    if (--m_pSource->m_nJobCalls != 0)
        return;
    // A dialog held while the call worked the windows takes input again, unless it has gone.
    if (m_pSource->m_pHeldDialog != nullptr && m_pSource->m_pHeldDialog == m_pSource->m_pDialog.get())
        m_pSource->m_pDialog->Hold(false);
    m_pSource->m_pHeldDialog = nullptr;
    // The job has returned: what was asked of it while it worked messages is done now.
    const PutOff asked = m_pSource->m_PutOff;
    m_pSource->m_PutOff = PutOff::None;
    if (asked == PutOff::End)
        m_pSource->EndScanJob();
    else if (asked == PutOff::Delete)
        m_pSource->DeleteScanJob();
    if (m_pSource->m_pDialog)
        m_pSource->m_pDialog->OnJobReturned();
}

bool CDataSource::PutOffWhileJobPumps(bool end) {
    if (m_pScanJob == nullptr || !IsPumping(m_pScanJob))
        return false;
    // The dialog's close comes in a message the job works while it waits for the server; the
    // job's own call is still running under it.
    m_pScanJob->Cancel();
    if (end)
        m_PutOff = PutOff::End;
    else if (m_PutOff == PutOff::None)
        m_PutOff = PutOff::Delete;
    return true;
}

TW_UINT16 CDataSource::DisableDS() {
    RequireState(STATE5, STATE7);
    RefuseWhileJobPumps();
    if (m_pDialog)
        m_pDialog->Destroy();
    m_State = STATE4;
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::OnXferGroup(TW_UINT16 msg, TW_UINT32* group) {
    RequireState(STATE4, STATE6);
    switch (msg) {
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT:
    case MSG_RESET:
        if (group == nullptr)
            ThrowTwainFailure(TWCC_BADVALUE);
        *group = DG_IMAGE;
        return TWRC_SUCCESS;
    case MSG_SET:
        ThrowTwainFailure(TWCC_BADDEST);
    default:
        ThrowTwainFailure(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 CDataSource::OnPalette8(TW_UINT16) {
    ThrowTwainFailure(m_State == STATE7 ? TWCC_SEQERROR : TWCC_BADPROTOCOL);
}

// ---- jobs ---------------------------------------------------------------------------------------

bool CDataSource::HasPrescanImage() const {
    return m_pDialog && m_pDialog->HasPrescanImage();
}

bool CDataSource::IsPlatenGlass() const {
    return m_pDialog ? m_pDialog->IsPlatenGlass() : m_Settings.paperPlace == 0;
}

bool CDataSource::HasMorePages() {
    return m_pScanJob != nullptr && m_pScanJob->HasMorePages();
}

void CDataSource::EndScanJob() {
    if (m_pScanJob == nullptr || PutOffWhileJobPumps(true))
        return;
    DeleteScanJob();
    m_State = STATE5;
}

void CDataSource::CreateScanJob() {
    DeleteScanJob();
    m_pScanJob = new CScanJob(this, false);
}

void CDataSource::DeleteScanJob() {
    if (PutOffWhileJobPumps(false))
        return;
    m_PutOff = PutOff::None; // the job goes now: nothing is left to do at the end of its call
    CScanJob* job = m_pScanJob;
    m_pScanJob = nullptr;
    delete job;
}

HGLOBAL CDataSource::Prescan() {
    const JobCall call(this);
    if (m_pDialog)
        m_pDialog->Enable(false);
    DeleteScanJob();
    m_pScanJob = new CScanJob(this, true);
    HGLOBAL dib = m_pScanJob->GetDib(true);
    if (m_pScanJob->GetResult() != CScanJob::kOk) {
        DeleteScanJob();
        if (dib != nullptr)
            GlobalFree(dib);
        dib = nullptr;
    }
    if (m_pDialog)
        m_pDialog->Enable(true);
    return dib;
}

void CDataSource::StartScan() {
    const JobCall call(this);
    if (m_pDialog)
        m_pDialog->Enable(false);
    if (m_nUiOnly) {
        NotifyApplication(MSG_CLOSEDSOK);
        return;
    }
    // Pages of an earlier scan still pending (the application ended a page and asked for no
    // more) belong to that scan and its settings: its server job ends, and the new scan is a job
    // of its own.
    if (m_pScanJob != nullptr && m_State >= STATE6)
        EndScanJob();
    if (m_pScanJob != nullptr)
        m_pScanJob->PrepareGeometry();
    else
        m_pScanJob = new CScanJob(this, false);
    m_pScanJob->SetPageCounter(0);
    if (m_pScanJob->Run() != CScanJob::kOk) {
        m_pScanJob->ShowError();
        if (m_pDialog) {
            m_pDialog->Enable(true);
            m_pDialog->DiscardPreview();
        }
        DeleteScanJob();
        return;
    }
    m_State = STATE6;
    NotifyApplication(MSG_XFERREADY);
}

void CDataSource::NotifyApplication(TW_UINT16 message) {
    HMODULE manager = LoadLibraryA(CSourceStrings::Get(5).c_str());
    if (manager == nullptr)
        return;
    // Through a generic function pointer, as the loader answers one of unknown type.
    auto entry = reinterpret_cast<DSMENTRYPROC>(
        reinterpret_cast<void (*)()>(GetProcAddress(manager, CSourceStrings::Get(6).c_str())));
    if (entry != nullptr)
        entry(&m_SrcIdentity, &m_AppIdentity, DG_CONTROL, DAT_NULL, message, nullptr);
    FreeLibrary(manager);
}
