// The job's waits: the server job and the page asked for until they are ready, the device's
// stopping notice, and the one retry rule every wait follows (asked again after the pause, within
// a bound of asks, then a failure with the wait's own message).

#include <algorithm>
#include <chrono>
#include <string>

#include "common/LogWriter.h"
#include "netsource/core/CDataSource.h"
#include "netsource/core/CScanDialogLink.h"
#include "netsource/core/CScanJob.h"
#include "netsource/core/CScannerHttpSession.h"
#include "platform/windows.h"

namespace {

constexpr int kReady = 0;
constexpr int kStopping = 2;

} // namespace

bool CScanJob::AskAgain(AskReason reason, unsigned pauseMs, unsigned) {
    Wait wait = reason == AskReason::NoImageData ? Wait::Image : Wait::Refused;
    if (m_pIitNames != nullptr)
        wait = Wait::List;
    return AskAgain(wait, pauseMs);
}

bool CScanJob::AskAgain(Wait wait, unsigned pauseMs) {
    if (!m_Wait.CountAsk(wait)) {
        // The server has said "not yet" to every ask: it is not going to change its mind while the
        // person watches an empty window.
        WriteLog("CScanJob::AskAgain(), wait %d ran out after %u asks.", static_cast<int>(wait),
                 m_Wait.Bound(wait));
        DeleteProgress();
        const bool first = m_nResult == kOk; // a wait that ends a failed job keeps the failure's message
        SetResult(kRefused);
        if (first)
            m_Wait.KeepFailure(wait);
        return false;
    }
    const std::string text = CScanWaitPolicy::WaitingText(wait);
    if (!text.empty())
        SetStatusLine(text);
    WaitRetryPause(pauseMs);
    return true;
}

bool CScanJob::WaitReadyBeginJob() {
    if (!PollStep(Step::ReadyBeginJob, OnFailure::DropProgress)) {
        if (m_nResult == kCancelled)
            return true; // the caller cancels the server job
        EnterPhase(Phase::JobReady);
        StopHeartbeat();
        return false;
    }
    if (m_nReady != kStopping && m_pProgress && m_pProgress->RestoreText())
        m_pProgress->Repaint();
    if (m_nReady == kReady) {
        m_pSession->ClearStatus();
        m_Wait.WaitEnded();
        EnterPhase(Phase::JobReady);
        return true;
    }
    // A device that is stopping says so whichever readiness is asked: the job's or the page's.
    ShowStopping();
    return AskAgain(m_nReady == kStopping ? Wait::Stopping : Wait::ServerJob, m_Wait.ReadyPauseMs());
}

void CScanJob::ShowStopping() {
    if (m_nReady != kStopping || !m_pProgress)
        return;
    if (m_pProgress->ShowStopping(CScanWaitPolicy::StoppingText(), CScanWaitPolicy::CheckPanelText()))
        m_pProgress->Repaint();
}

bool CScanJob::WaitReadyScanPage() {
    if (!PollStep(Step::ReadyScanPage, OnFailure::DropProgress))
        return m_nResult == kCancelled; // the caller cancels the page
    if (m_nReady != kStopping && m_pProgress && m_pProgress->RestoreText())
        m_pProgress->Repaint();
    if (m_nReady == kReady && !PageGeometryFits(m_nReadyWidth, m_nReadyHeight)) {
        // A page of no size, or of a size no scanner makes, contradicts the data that would follow.
        DeleteProgress();
        FailDataMismatch(kConnection);
        return false;
    }
    if (m_nReady == kReady) {
        m_Wait.WaitEnded();
        SetStatusLine(std::string());
        ++m_nPageCounter;
        if (m_pProgress) {
            m_pProgress->SetPage(m_nFeeder ? m_nPageCounter : 0);
            m_pProgress->SetProgress(0, 0);
            m_pProgress->Repaint();
        }
        EnterPhase(Phase::PageAnnounced);
        m_nLastPageWidth = m_nReadyWidth;
        m_nLastPageHeight = m_nReadyHeight;
        int size = m_pOwner->Settings().inputMediumSize;
        if (size == 2 || size == 0) {
            m_nWidth = m_nReadyWidth;
            m_nHeight = m_nReadyHeight;
        }
        return true;
    }
    ShowStopping();
    return AskAgain(m_nReady == kStopping ? Wait::Stopping : Wait::Page, m_Wait.ReadyPauseMs());
}

void CScanJob::WaitRetryPause(unsigned milliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (m_nResult == kOk) {
        // Rounded up: a pause cut at the last whole millisecond would ask again a little early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            break;
        PumpMessage();
        MsgWaitForMultipleObjects(
            0, nullptr, FALSE, static_cast<DWORD>(std::min<long long>(left, CScanWaitPolicy::kWaitSliceMs)),
            QS_ALLINPUT);
    }
    m_tRetryPauseEnded = Clock::now();
}
