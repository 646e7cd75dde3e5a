#include "netsource/core/CScanJob.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "netsource/core/CDataSource.h"
#include "netsource/core/CFix32.h"
#include "netsource/core/CHeartBeatHttpSession.h"
#include "netsource/core/CScannerHttpSession.h"
#include "netsource/core/CSourceStrings.h"
#include "netsource/core/DibRoutines.h"
#include "netsource/core/TwainContainers.h"
#include "common/LogWriter.h"

namespace {

constexpr unsigned kDataMismatchString = 452; // "CGIとの通信エラー(データ過不足)"
constexpr unsigned kBadPortString = 22055; // "サーバーのポート番号(%d)が正しくありません。…"

/// Replaces "%d" by the values in turn, "%0.0s" swallows a value, "%%" is "%"; other text copied.
std::string formatCodes(const std::string& format, int first, int second) {
    const int values[2] = {first, second};
    int next = 0;
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (format.compare(i, 2, "%%") == 0) {
            out += '%';
            i += 1;
        } else if (format.compare(i, 2, "%d") == 0) {
            if (next < 2)
                out += std::to_string(values[next++]);
            i += 1;
        } else if (format.compare(i, 5, "%0.0s") == 0) {
            ++next;
            i += 4;
        } else {
            out += '%';
        }
    }
    return out;
}

} // namespace

CScanJob::CScanJob(CDataSource* owner, bool prescan)
    : m_pOwner(owner), m_nPrescan(prescan ? 1 : 0), m_Wait(owner->Settings()) {
    PrepareGeometry();
}

CScanJob::~CScanJob() {
    EndOnServer();
    DeleteProgress();
    HideCancelNotice();
    if (m_pHeartBeat)
        m_pHeartBeat->Stop(); // the thread has left before its session goes
    m_pHeartBeat.reset();
    m_pSession.reset();
}

// ---- geometry -----------------------------------------------------------------------------------

void CScanJob::PrepareGeometry() {
    CScanDialogLink* dialog = m_pOwner->Dialog();
    CScanArea area = dialog ? dialog->GetScanArea() : CScanArea{};
    if (area.resolution <= 0)
        area.resolution = m_pOwner->Caps().XResolution().Whole();
    if (area.resolution != m_nResolution) {
        m_pOwner->Caps().SetXResolution(CFix32(static_cast<double>(area.resolution)));
        m_nResolution = area.resolution;
    }
    m_nColorMode = area.colorMode;
    m_pOwner->Caps().SetPixelType(m_nColorMode == 1 ? TWPT_GRAY : m_nColorMode == 2 ? TWPT_BW : TWPT_RGB);
    m_nFeeder = area.paperPlace;
    m_nLeft = m_nTop = 0;

    // The size the input size setting gives; 0 leaves it to the server.
    const CSourceSettings& settings = m_pOwner->Settings();
    unsigned inputWidth = 0, inputHeight = 0;
    if (settings.inputMediumSize == 2) {
        inputWidth = static_cast<unsigned>(std::max(0, MMToPixel(settings.customWidthMm, m_nResolution)));
        inputHeight = static_cast<unsigned>(std::max(0, MMToPixel(settings.customHeightMm, m_nResolution)));
    } else if (m_pOwner->GetPaperSizeIndex() >= 0) {
        inputWidth = static_cast<unsigned>(PaperWidthToPixel(m_pOwner->GetPaperSizeIndex(), m_nResolution));
        inputHeight = static_cast<unsigned>(PaperHeightToPixel(m_pOwner->GetPaperSizeIndex(), m_nResolution));
    }
    if (m_nPrescan) {
        m_nWidth = inputWidth;
        m_nHeight = inputHeight;
        m_nLastPageWidth = inputWidth;
        m_nLastPageHeight = inputHeight;
    } else if (area.width != 0 && area.height != 0) {
        m_nTop = area.top;
        m_nLeft = area.left;
        m_nWidth = area.width;
        m_nHeight = area.height;
    } else if (dialog && dialog->HasPrescanImage()) {
        m_nWidth = static_cast<unsigned>(ScalePixel(m_nLastPageWidth, m_nResolution, m_nResolution));
        m_nHeight = static_cast<unsigned>(ScalePixel(m_nLastPageHeight, m_nResolution, m_nResolution));
    } else {
        m_nWidth = inputWidth;
        m_nHeight = inputHeight;
    }
}

unsigned CScanJob::RowBytes() const {
    if (m_nPageBytes != 0 && m_nLastPageHeight != 0)
        return m_nPageBytes / m_nLastPageHeight;
    return (static_cast<unsigned>(BitsPerPixel()) * m_nWidth + 31) / 32 * 4;
}

int CScanJob::CurrentRow() const {
    unsigned rowBytes = RowBytes();
    if (rowBytes == 0 || m_nHeight == 0)
        return 0;
    return static_cast<int>(m_nHeight) - 1 - static_cast<int>(m_nDelivered / rowBytes);
}

int CScanJob::CurrentColumn() const {
    unsigned rowBytes = RowBytes();
    if (rowBytes == 0)
        return 0;
    return static_cast<int>((m_nDelivered % rowBytes) * 8 / static_cast<unsigned>(BitsPerPixel()));
}

// ---- sessions -----------------------------------------------------------------------------------

int CScanJob::Connect() {
    const CSourceSettings& s = m_pOwner->Settings();
    std::string proxy =
        s.enableProxy && !s.proxyName.empty() ? s.proxyName + ":" + s.proxyPort : std::string();
    std::string proxyUser = !proxy.empty() && s.enableAuth ? s.user : std::string();
    if (m_pHeartBeat)
        m_pHeartBeat->Stop();
    m_pHeartBeat.reset();
    m_pSession.reset();
    if (s.httpPort < 1 || s.httpPort > 65535) {
        // A port number no TCP port has would be cut to one that is another server's: nothing is
        // sent, and the person learns which number, or which text in its place, is wrong.
        const std::string written =
            s.httpPort == 0 && !s.httpPortText.empty() ? s.httpPortText : std::to_string(s.httpPort);
        WriteLog("CScanJob::Connect(), port %s refused.", written.c_str());
        std::string message = CSourceStrings::Get(kBadPortString);
        if (const size_t at = message.find("%d"); at != std::string::npos)
            message.replace(at, 2, written);
        TellFailure(message);
        m_bMessageShown = true;
        return 1;
    }
    try {
        m_pSession = std::make_unique<CScannerHttpSession>(this, CScannerHttpSession::kUserAgent,
                                                           proxy.empty() ? nullptr : proxy.c_str());
    } catch (...) {
        return 1;
    }
    m_pSession->SetRetryPause(s.retryPauseMs);
    if (s.receiveTimeoutMs != 0)
        m_pSession->SetReceiveTimeout(s.receiveTimeoutMs);
    auto port = static_cast<INTERNET_PORT>(s.httpPort);
    // The proxy's login goes to the proxy only, and only when the proxy asks for one.
    const std::string proxyPassword = proxyUser.empty() ? std::string() : s.password;
    if (!m_pSession->Connect(s.server.c_str(), port, proxyUser.empty() ? nullptr : proxyUser.c_str(),
                             proxyPassword.c_str()))
        return 1;
    m_pHeartBeat =
        std::make_unique<CHeartBeatHttpSession>(CScannerHttpSession::kUserAgent, proxy, s.server, port,
                                                proxyUser, proxyPassword, m_pSession->GetRequestHeaders());
    return 0;
}

void CScanJob::StartHeartbeat() {
    if (m_pHeartBeat && !m_pHeartBeat->IsRunning())
        m_pHeartBeat->Start(m_nServerJob);
}

void CScanJob::StopHeartbeat() {
    if (m_pHeartBeat)
        m_pHeartBeat->Stop();
}

void CScanJob::SetStatusLine(const std::string& text) {
    if (m_pProgress != nullptr) {
        m_pProgress->SetStatusLine(text);
    } else if (m_pIitNames != nullptr) {
        // The scanner list has no progress dialog: the scan dialog shows why it waits.
        if (CScanDialogLink* dialog = m_pOwner->Dialog())
            dialog->ShowListStatus(text);
    }
}

bool CScanJob::LoadString(unsigned id, std::string* text) const {
    return CSourceStrings::Load(id, text);
}

bool CScanJob::PumpMessage() {
    // The windows stay live while a command runs, with or without a progress dialog (the scanner
    // list has none): they repaint, take the window system's close request and a scripted step.
    if (m_bQuitPending)
        return false; // nothing more is worked once the program is asked to end
    const CDataSource::JobPumping pumping(m_pOwner, this);
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        return false;
    if (message.message == WM_QUIT) {
        // The program is asked to end: the request is left, with its exit code, for the program's
        // own loop, and the job stops as the person's Cancel stops it.
        PostQuitMessage(static_cast<int>(message.wParam));
        m_bQuitPending = true;
        Cancel();
        return true;
    }
    // The job's own loop runs while the program's loop waits for it: the progress window's keys
    // (Escape for its Cancel) are worked here as the program's loop works a dialog's.
    if (m_pProgress == nullptr || !m_pProgress->IsDialogMessage(&message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

void CScanJob::WorkWaitingMessages() {
    // A page's bytes are read without a look at the windows for each chunk, so a press made while
    // they came may still wait in the queue. Bounded: timers due again and again do not hold the job.
    constexpr int kMostMessages = 64;
    for (int i = 0; i < kMostMessages && m_nResult == kOk; ++i) {
        if (!PumpMessage())
            break;
    }
}

void CScanJob::WaitForServer(bool messages, DWORD milliseconds) {
    const HANDLE done = m_pSession->DoneEvent();
    const CDataSource::JobPumping pumping(m_pOwner, this);
    // Once the program is asked to end, the quit request waits in the queue: it wakes nothing.
    MsgWaitForMultipleObjects(1, &done, FALSE, milliseconds, messages && !m_bQuitPending ? QS_ALLINPUT : 0);
}

void CScanJob::SetResult(int result) {
    if (m_nResult != kOk)
        return;
    m_nResult = result;
    if (result != kCancelled)
        KeepFailure();
}

void CScanJob::Cancel() {
    SetResult(kCancelled);
}

void CScanJob::DeleteProgress() {
    delete m_pProgress;
    m_pProgress = nullptr;
}

void CScanJob::ClearResult() {
    m_nResult = kOk;
    m_bDataMismatch = false;
    m_Wait.ClearFailure();
    m_Failure = Failure{};
    DeleteProgress();
}

void CScanJob::KeepForNextPage() {
    if (m_nResult == kCancelled)
        return;
    m_nResult = kOk;
    m_bDataMismatch = false;
    m_Wait.ClearFailure();
    m_Failure = Failure{};
}

void CScanJob::ShowTransferWindow() {
    CScanDialogLink* dialog = m_pOwner->Dialog();
    if (!dialog)
        return;
    if (m_nPrescan) {
        DeleteProgress();
        m_pProgress = dialog->CreateProgress(true, this);
    } else if (m_pProgress == nullptr) {
        dialog->Enable(false);
        m_pProgress = dialog->CreateProgress(false, this);
    }
    if (m_pProgress) {
        m_pProgress->SetPage(m_nFeeder ? m_nPageCounter : 0);
        m_pProgress->SetProgress(0, 0);
        m_pProgress->Repaint();
    }
}

void CScanJob::ShowCancelNotice() {
    if (m_bCancelNotice)
        return;
    m_bCancelNotice = true;
    if (CScanDialogLink* dialog = m_pOwner->Dialog())
        dialog->ShowCancelNotice(true);
}

void CScanJob::HideCancelNotice() {
    if (!m_bCancelNotice)
        return;
    m_bCancelNotice = false;
    if (CScanDialogLink* dialog = m_pOwner->Dialog())
        dialog->ShowCancelNotice(false);
}

// ---- commands -----------------------------------------------------------------------------------

bool CScanJob::PollStep(Step step, OnFailure onFailure) {
    using Clock = std::chrono::steady_clock;
    bool cancelSeen = false;
    Clock::time_point cancelAt;
    const Clock::time_point started = Clock::now();
    // An answer that takes its time (a server sending a byte a second) is not waited for behind an
    // empty window: once it is late, the window says what the job waits for.
    CScanWaitPolicy::Answer answer(CScanWaitPolicy::AwaitingAnswerText(), started);
    m_Wait.CommandPolled(static_cast<int>(step), step == Step::ReadyBeginJob || step == Step::ReadyScanPage);
    for (;;) {
        // The commands that end a job do not hold the person for long, however the job went: a
        // server that never answers END_JOB after a good page must not freeze the dialog either.
        const bool ending = !AbandonedOnCancel(step);
        const DWORD endingMs = CScanWaitPolicy::EndCommandMs(m_nResult == kCancelled);
        DWORD status = 0;
        bool ok = false;
        switch (step) {
        case Step::BeginJob: {
            CBeginJobFields f = BeginJobFields();
            int session = -1, authentic = 0;
            ok = m_pSession->BeginJob(f, &session, &authentic, &status);
            if (ok && status != 0) {
                m_nServerJob = session;
                m_strServerJob = std::to_string(session);
                m_nScanAuthentic = authentic;
            }
            break;
        }
        case Step::ReadyBeginJob:
            ok = m_pSession->ReadyBeginJob(m_nServerJob, &m_nReady, &status);
            break;
        case Step::BeginScanPage:
            ok = m_pSession->BeginScanPage(m_nServerJob, &status);
            break;
        case Step::ReadyScanPage:
            ok = m_pSession->ReadyScanPage(m_nServerJob, &m_nReady, &m_nReadyWidth, &m_nReadyHeight, &status);
            break;
        case Step::BeginGetImage:
            ok = m_pSession->BeginGetImage(m_nServerJob, &m_nPageBytes, &status);
            break;
        case Step::RequestImage:
            ok =
                m_pSession->GetImage(m_nServerJob, 0, m_nStartByte, m_nRequiredBytes, &m_nDataBytes, &status);
            break;
        case Step::CancelBeginJob:
            ok = m_pSession->CancelBeginJob(m_strServerJob, &status);
            break;
        case Step::CancelScanPage:
            ok = m_pSession->CancelScanPage(m_strServerJob, &status);
            break;
        case Step::CancelGetImage:
            ok = m_pSession->CancelGetImage(m_strServerJob, &status);
            break;
        case Step::EndJob:
            ok = m_pSession->EndJob(m_strServerJob, &status);
            break;
        case Step::IitList:
            ok = m_pSession->GetIitList(m_pIitNames, &status);
            break;
        }
        if (ok && status == 0) {
            PumpMessage();
            // An ask made again after a retry pause is awaited from the pause's end.
            answer.AwaitedFrom(m_tRetryPauseEnded);
            if (m_nResult == kOk && answer.TurnsSlow(Clock::now()))
                SetStatusLine(answer.SlowText());
            if (m_nResult == kCancelled && AbandonedOnCancel(step)) {
                // The person's Cancel does not wait for a slow server: a command that has not
                // completed shortly after it is abandoned and the job ends as a cancel ends it. A
                // server that answers at once still gets the cancel commands of its state.
                if (!cancelSeen) {
                    cancelSeen = true;
                    cancelAt = Clock::now();
                } else if (Clock::now() - cancelAt >=
                           std::chrono::milliseconds(CScanWaitPolicy::kCancelGraceMs)) {
                    m_pSession->AbortCommand();
                    if (answer.IsSlow())
                        SetStatusLine(std::string());
                    return false;
                }
            } else if (ending && Clock::now() - started >= std::chrono::milliseconds(endingMs)) {
                // The commands that end a job are sent, but a server slow to answer them does not
                // hold the person either.
                m_pSession->AbortCommand();
                if (answer.IsSlow())
                    SetStatusLine(std::string());
                return false;
            }
            // Until a cancel, the thread sleeps until the answer or a message comes: Cancel and
            // repaints are messages, and the request's own time limits end it from its thread.
            // After a cancel, and for the commands that end a job, the thread wakes when the
            // command's time is up.
            DWORD waitMs = m_nResult == kOk ? INFINITE : CScanWaitPolicy::kWaitSliceMs;
            if (!answer.IsSlow() && m_nResult == kOk)
                waitMs = answer.MsToLook(Clock::now(), CScanWaitPolicy::kSlowAnswerMs);
            if (m_nResult == kCancelled || ending) {
                const Clock::time_point end =
                    !ending ? cancelAt + std::chrono::milliseconds(CScanWaitPolicy::kCancelGraceMs)
                            : started + std::chrono::milliseconds(endingMs);
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
                waitMs =
                    static_cast<DWORD>(std::clamp<long long>(left + 1, 1, CScanWaitPolicy::kWaitSliceMs));
            }
            WaitForServer(true, waitMs);
            continue;
        }
        if (answer.Came(Clock::now()))
            SetStatusLine(std::string()); // the answer came: what follows says its own
        if (ok)
            return true;
        if (onFailure == OnFailure::DropProgress)
            DeleteProgress();
        if (m_nResult == kOk)
            m_dwHttpStatus = status;
        SetResult(status == 200 ? kRefused : kConnection);
        return false;
    }
}

bool CScanJob::AbandonedOnCancel(Step step) {
    switch (step) {
    case Step::CancelBeginJob:
    case Step::CancelScanPage:
    case Step::CancelGetImage:
    case Step::EndJob:
        return false; // these run because of the cancel
    default:
        return true;
    }
}

bool CScanJob::PageGeometryFits(unsigned width, unsigned height) {
    return width != 0 && height != 0 && width <= kMaxPagePixels && height <= kMaxPagePixels;
}

bool CScanJob::PageBytesFit() const {
    // The application reads rows packed, each (bits per pixel x width + 7) / 8 bytes: the page
    // bytes the server announces must be exactly that many rows of that length.
    const unsigned long long packedRow =
        (static_cast<unsigned long long>(BitsPerPixel()) * m_nLastPageWidth + 7) / 8;
    return m_nPageBytes != 0 && packedRow * m_nLastPageHeight == m_nPageBytes;
}

void CScanJob::FailDataMismatch(int result) {
    SetResult(result);
    m_bDataMismatch = m_nResult == result;
}

CBeginJobFields CScanJob::BeginJobFields() const {
    const CSourceSettings& s = m_pOwner->Settings();
    CBeginJobFields f;
    f.client = CScannerHttpSession::GetClientId();
    char user[129] = {};
    DWORD size = sizeof user;
    if (GetUserNameA(user, &size))
        f.userName = user;
    f.password = s.password;
    f.paperPlace = s.paperPlace;
    f.iitName = s.scannerName;
    f.authMode = s.authMode != 0;
    f.authId = s.authId;
    f.scanFace = s.paperPlace != 0 ? s.scanFace : 0;
    f.colorMode = m_nColorMode;
    f.resolution = s.resolution;
    f.inputMediumSize = s.inputMediumSize;
    f.imageWidth = static_cast<int>(s.customWidthMm * 10.0 + 0.5);
    f.imageHeight = static_cast<int>(s.customHeightMm * 10.0 + 0.5);
    f.inputMediumMix = s.inputMediumMix;
    f.brightness = s.brightness;
    f.contrast = s.contrast;
    f.saturation = s.saturation;
    f.sharpness = s.sharpness;
    f.enableBackground = s.enableBackground;
    f.bleedthroughRemoval = s.bleedthroughRemoval;
    f.photographs = s.photographs;
    f.imageMode = s.imageMode;
    f.isotropic = s.magnification;
    f.edgeErase = static_cast<int>(s.edgeEraseMm);
    f.outputMediumSize = s.outputSize;
    return f;
}

void CScanJob::EnterPhase(Phase next) {
    if (next != m_phase)
        WriteLog("CScanJob::EnterPhase(), %d -> %d.", static_cast<int>(m_phase), static_cast<int>(next));
    m_phase = next;
}

bool CScanJob::BeginJob() {
    if (!PollStep(Step::BeginJob, OnFailure::DropProgress)) {
        // An answer the job cannot take (a job number no request carries, a line no answer has)
        // may still have opened a job on the server: the job asks nothing more of it, and it is
        // ended under the number as the server wrote it.
        std::string opened;
        if (m_pSession && m_pSession->OpenedSession(&opened)) {
            WriteLog("CScanJob::BeginJob(), the server opened job \"%s\" with an answer not taken.",
                     opened.c_str());
            m_strServerJob = opened;
            EnterPhase(Phase::JobStarting);
        }
        return false;
    }
    // A job the server opened (it gave a session) is the server's until it is ended, whatever the
    // answer says besides: refused for authentication, it is ended as every failed job is.
    if (m_nServerJob >= 0 || m_nScanAuthentic != 1)
        EnterPhase(Phase::JobStarting);
    if (m_nScanAuthentic == 1) {
        DeleteProgress();
        SetResult(kAuthentication);
        return false;
    }
    return true;
}

bool CScanJob::BeginScanPage() {
    if (!PollStep(Step::BeginScanPage, OnFailure::DropProgress))
        return false;
    EnterPhase(Phase::PageStarting);
    return true;
}

bool CScanJob::BeginGetImage() {
    m_nWidth = m_nLastPageWidth;
    m_nHeight = m_nLastPageHeight;
    if (!PollStep(Step::BeginGetImage, OnFailure::DropProgress))
        return false;
    // The server has begun the image it announced: whatever the announcement holds, the image is
    // the server's until it is cancelled.
    m_nDelivered = 0;
    EnterPhase(Phase::ImageOpen);
    if (!PageBytesFit()) {
        // Page bytes that cannot hold the page (none at all included) are no page to ask for: it
        // is a data error at once, not a minute of asking for bytes that never come.
        DeleteProgress();
        FailDataMismatch(kConnection);
        return false;
    }
    StartHeartbeat();
    return true;
}

bool CScanJob::RequestImage(unsigned startByte, unsigned requiredBytes) {
    m_nStartByte = startByte;
    m_nRequiredBytes = requiredBytes;
    if (!PollStep(Step::RequestImage, OnFailure::DropProgress))
        return false;
    unsigned pageLeft = RowBytes() * m_nHeight - std::min(RowBytes() * m_nHeight, m_nDelivered);
    m_nRemaining = std::min(m_nDataBytes, pageLeft);
    m_pSession->LimitNextRead(m_nRemaining);
    m_bRequestOpen = true;
    return true;
}

// ---- running the job ----------------------------------------------------------------------------

int CScanJob::Run() {
    RunToImage();
    EndFailedJob();
    return m_nResult;
}

int CScanJob::RunToImage() {
    if (m_nResult != kOk)
        return m_nResult;
    CScanDialogLink* dialog = m_pOwner->Dialog();
    if (dialog) {
        ShowTransferWindow();
        dialog->Enable(false);
        if (dialog->HasPrescanImage())
            return kOk; // the page is cut from the held image
    }
    if (m_nFeeder && m_phase != Phase::NoJob) {
        // The next page of the feeder: a press on the transfer window since the last page (the
        // application saving it meanwhile) waits in the queue; it is seen before the server is
        // asked for anything of the next page.
        WorkWaitingMessages();
        if (m_nResult != kOk)
            return m_nResult;
    }
    if (!m_pSession && Connect() != 0) {
        SetResult(kConnection);
        return m_nResult;
    }
    if (m_phase == Phase::NoJob) {
        if (!BeginJob())
            return m_nResult;
    }
    while (m_phase == Phase::JobStarting) {
        if (!WaitReadyBeginJob())
            return m_nResult;
        if (m_nResult == kCancelled) {
            ShowCancelNotice();
            CancelBeginJob();
            return kCancelled;
        }
    }
    if ((m_phase == Phase::JobReady || m_phase == Phase::NextPageDue) && !BeginScanPage())
        return m_nResult;
    while (m_phase == Phase::PageStarting) {
        if (!WaitReadyScanPage())
            return m_nResult;
        if (m_nResult == kCancelled) {
            ShowCancelNotice();
            CancelScanPage();
            return kCancelled;
        }
    }
    if (m_phase == Phase::PageAnnounced || m_phase == Phase::PageReady) {
        StartHeartbeat();
        if (!BeginGetImage()) {
            CloseImageRequest();
            return m_nResult;
        }
    }
    return m_nResult;
}

int CScanJob::GetIitList(std::vector<std::string>* names) {
    if (Connect() != 0) {
        SetResult(kConnection);
        return m_nResult;
    }
    m_pIitNames = names;
    PollStep(Step::IitList, OnFailure::DropProgress);
    SetStatusLine(std::string());
    m_pIitNames = nullptr;
    if (m_nResult == kRefused && m_pSession->RetriesRanOut()) {
        // The server kept saying "try again" (the scanner in use) for all the list's asks: the
        // person is told why the list did not come.
        WriteLog("CScanJob::GetIitList(), retries ran out: %d, %d.", m_pSession->YResult(),
                 m_pSession->YStatus());
        ShowError();
    }
    return m_nResult;
}

// ---- pages --------------------------------------------------------------------------------------

int CScanJob::NextPage() {
    // A feeder page the application ends before its last byte is discarded at the server, so that
    // the scanner moves on instead of offering the same page again.
    // The next page is started when the count is asked for.
    if (m_phase == Phase::ImageOpen) {
        CancelGetImage();
        if (m_nFeeder)
            EnterPhase(Phase::NextPageDue);
    } else if (m_phase == Phase::PageAnnounced && m_nFeeder) {
        CancelScanPage();
        EnterPhase(Phase::NextPageDue);
    } else if (m_phase == Phase::NextPageDue) {
        EnterPhase(Phase::JobReady); // ended again: no page is discarded by this end
    }
    if (m_phase == Phase::PageReady && m_nFeeder) {
        // The scanner starts the next page by itself; it is only polled.
        EnterPhase(Phase::PageStarting);
    } else if (m_phase == Phase::PageStarting) {
        CancelScanPage();
    }
    if (m_phase != Phase::PageStarting) {
        DeleteProgress();
        PrepareGeometry();
    }
    return 0;
}

bool CScanJob::HasMorePages() {
    if (!m_nFeeder || m_phase == Phase::NoJob || m_phase == Phase::JobStarting)
        return false;
    if (m_phase == Phase::PageStarting || m_phase == Phase::NextPageDue) {
        // No sheet is fed to be dropped: a Cancel the person pressed while the last page came, or
        // while its rest was discarded, is seen before the server is asked for the next page.
        WorkWaitingMessages();
        if (m_nResult == kCancelled) {
            ShowCancelNotice();
            EndOnServer();
            return false;
        }
    }
    if (m_phase == Phase::NextPageDue && m_nResult == kOk) {
        // After a discarded page the scanner waits to be told; asking for the next page here lets
        // the count say whether the stack holds one. A failure stays in the result, and the next
        // transfer tries again from the ready job. The transfer window the discard took down
        // comes back first: its Cancel stops the job while the next page is made ready.
        ShowTransferWindow();
        EnterPhase(Phase::JobReady);
        BeginScanPage();
    }
    if (m_phase != Phase::PageStarting)
        return true;
    while (m_phase == Phase::PageStarting) {
        if (!WaitReadyScanPage()) {
            // The same rule as on the first page: the server job ends before the person is told,
            // so the scanner is free while the message is up. The end of the stack is no failed
            // page: there is nothing to cancel, only the job to end.
            if (IsFeederEnd())
                EndJob();
            else
                EndFailedJob();
            ShowError();
            return false;
        }
        if (m_nResult == kCancelled) {
            // A cancelled job ends on the server at once, not when the dialog closes: a shared
            // scanner is not held from its other users meanwhile.
            ShowCancelNotice();
            EndOnServer();
            return false;
        }
    }
    return true;
}

bool CScanJob::IsFeederEnd() const {
    return m_nResult == kRefused && m_Failure.yResult == CScannerHttpSession::kFeederEmpty &&
           m_Failure.yRecover == 1;
}

// ---- messages -----------------------------------------------------------------------------------

void CScanJob::ShowError() {
    std::string text;
    switch (m_nResult) {
    case kUnsupportedScanServer:
        text = formatCodes(CSourceStrings::Get(22032), 0, 0);
        break;
    case kUnsupportedServer:
        text = CSourceStrings::Get(22033);
        break;
    case kScannerNotSelected:
        text = CSourceStrings::Get(22035);
        break;
    case kScannerOff:
        text = CSourceStrings::Get(22036);
        break;
    case kNoMemory:
        text = CSourceStrings::Get(22045);
        break;
    case kAuthentication:
        text = CSourceStrings::Get(22051);
        break;
    case kCancelled:
    case kOk:
    case kFileWrite:
        break;
    default:
        if (m_bMessageShown)
            break;
        // The codes are those of the failure itself, kept when it happened: the commands that
        // ended the server job since have answers of their own.
        if (!m_Wait.FailedText().empty())
            text = m_Wait.FailedText();
        else if (m_bDataMismatch)
            text = CSourceStrings::Get(kDataMismatchString);
        else if (m_nResult == kConnection && m_Failure.inetError == 0 && m_dwHttpStatus != 0)
            // An answer other than 200 carries no WinInet error; the user still learns that the
            // request failed, with the HTTP status in place of the error number.
            text = formatCodes(CSourceStrings::Get(22000), static_cast<int>(m_dwHttpStatus), 0);
        else
            text = ErrorText(m_Failure.inetError, m_Failure.yStatus, m_Failure.yResult, m_Failure.yRecover);
        // The end of the feeder's stack is no failure to tell.
        if (text.empty() &&
            !(m_Failure.yResult == CScannerHttpSession::kFeederEmpty && m_Failure.yRecover == 1)) {
            // A failure is never silent: one without a text of its own is told as the server's
            // error with its codes.
            WriteLog("CScanJob::ShowError(), result %d without a text of its own.", m_nResult);
            text = formatCodes(CSourceStrings::Get(22), m_Failure.yResult, m_Failure.yStatus);
        }
        break;
    }
    if (!text.empty())
        TellFailure(text);
}

void CScanJob::TellFailure(const std::string& text) {
    // The job is over for the person: no transfer window waits behind the box for its OK, however
    // the job failed (a refusal, an answer the request layer gave up on, a page too big to hold).
    DeleteProgress();
    if (CScanDialogLink* dialog = m_pOwner->Dialog())
        dialog->ShowMessage(text);
}

std::string CScanJob::ErrorText(DWORD inetError, int yStatus, int yResult, int yRecover) const {
    if (yResult == -1) {
        if (yStatus == -197)
            return CSourceStrings::Get(32768);
        if (yStatus == -195)
            return CSourceStrings::Get(24);
    } else if (yResult == 0 || yResult == 16407) {
        // An answer the protocol cannot read (no status line, overlong, cut off) is the server's
        // fault: it gets the protocol's own message, never the address's.
        if (inetError == 0)
            return std::string();
        static constexpr struct {
            DWORD error;
            unsigned id;
        } kTransport[] = {
            {12002, 22002}, {12005, 22005}, {12007, 22007},
            {12020, 22020}, {12023, 22023}, {12029, 22029},
            {12030, 22030}, {12031, 22031}, {ERROR_HTTP_INVALID_SERVER_RESPONSE, kDataMismatchString}};
        unsigned id = 22000;
        for (const auto& row : kTransport)
            if (row.error == inetError)
                id = row.id;
        return formatCodes(CSourceStrings::Get(id), static_cast<int>(inetError), 0);
    } else if (yResult == CScannerHttpSession::kFeederEmpty && yRecover == 1) {
        return std::string(); // the feeder is empty: the end of the stack, not a failure to report
    } else if (yResult == 16420) {
        static constexpr struct {
            unsigned status;
            unsigned id;
        } kStatusTexts[] = {{0x10040000, 24000}, {0x10040002, 24000}, {0x10040001, 24001},
                            {0x10050000, 24002}, {0x10050200, 24002}, {0x10050201, 24002},
                            {0x10050202, 24002}, {0x10050100, 24003}, {0x10050E07, 24004},
                            {0x10050E0A, 24005}, {0x10050E0D, 24006}, {0x10050E0E, 24007},
                            {0x10050E0F, 24008}};
        for (const auto& row : kStatusTexts)
            if (row.status == static_cast<unsigned>(yStatus))
                return CSourceStrings::Get(row.id);
        // A status without a text of its own gets the general server message with both codes.
        return formatCodes(CSourceStrings::Get(22), yResult, yStatus);
    }
    std::string text;
    // Ids from 0x8000 up are the server's texts; below lie the source's own strings, which a
    // server result must never pick up.
    if (yResult >= 0x8000 && CSourceStrings::Load(static_cast<unsigned>(yResult), &text))
        return text;
    if (CSourceStrings::Load(static_cast<unsigned>(yResult) | 0x8000u, &text))
        return formatCodes(text, yResult, yStatus);
    text = formatCodes(CSourceStrings::Get(22), yResult, yStatus);
    // A table without the general message (a language library missing it) still names the
    // codes: a failure is never an empty box.
    return text.empty() ? "(" + std::to_string(yResult) + ", " + std::to_string(yStatus) + ")" : text;
}
