// How a job ends on the server: the image request closed, the cancel command of the state the
// server job is in, END_JOB. A cancelled job and a failed one end the same way, at once, on every
// page; the commands that end a job are bounded in time whatever the job's result, and the windows
// are worked while they run, so a server that is gone or hangs does not hold the person.

#include "common/LogWriter.h"
#include "netsource/core/CDataSource.h"
#include "netsource/core/CHeartBeatHttpSession.h"
#include "netsource/core/CScanDialogLink.h"
#include "netsource/core/CScanJob.h"
#include "netsource/core/CScannerHttpSession.h"

void CScanJob::AbandonImageRequest() {
    if (m_pSession)
        m_pSession->CloseRequest(); // closes at once: a read blocked on the server returns
    m_bRequestOpen = false;
}

void CScanJob::CloseImageRequest() {
    if (m_pSession) {
        m_pSession->StopRead();
        m_pSession->CloseRequest();
    }
    m_bRequestOpen = false;
}

int CScanJob::CancelBeginJob() {
    // The cancel notice goes when the cancel is done or given up. A cancel the server did not
    // confirm leaves a job it may still hold: END_JOB follows when the job ends, not the cancel again.
    const bool done = PollStep(Step::CancelBeginJob, OnFailure::KeepProgress);
    HideCancelNotice();
    EnterPhase(done ? Phase::NoJob : Phase::JobReady);
    return m_nResult;
}

int CScanJob::CancelScanPage() {
    // Done or given up, the page is over: the job goes on with END_JOB or the next page, never
    // with the same cancel again.
    PollStep(Step::CancelScanPage, OnFailure::KeepProgress);
    HideCancelNotice();
    EnterPhase(Phase::JobReady);
    return m_nResult;
}

int CScanJob::CancelGetImage() {
    // Sent after a broken connection too: the request is a new one, and a server that still
    // holds the image releases it.
    CloseImageRequest();
    DeleteProgress();
    PollStep(Step::CancelGetImage, OnFailure::KeepProgress);
    EnterPhase(Phase::PageReady); // done or given up: the image is not asked for again
    return m_nResult;
}

void CScanJob::EndJob() {
    StopHeartbeat();
    CloseImageRequest();
    PollStep(Step::EndJob, OnFailure::KeepProgress);
    m_nPageCounter = 0;
    EnterPhase(Phase::NoJob);
}

void CScanJob::EndOnServer() {
    if (!m_pSession)
        return;
    // The end commands work the windows while they wait, and a failed page has taken the transfer
    // window down already: the dialog is held until the job has ended, so that its Scan and
    // Prescan neither look ready nor start anything inside this end; a Close pressed meanwhile is
    // done when the end is done.
    CScanDialogLink* dialog = m_pOwner->Dialog();
    const bool held = dialog != nullptr && dialog->IsEnabled() && !dialog->IsHeld();
    if (held)
        dialog->Hold(true);
    switch (m_phase) {
    case Phase::JobStarting:
        CancelBeginJob();
        break;
    case Phase::PageStarting:
        CancelScanPage();
        break;
    case Phase::ImageOpen:
        CancelGetImage();
        break;
    case Phase::NoJob:
    case Phase::JobReady:
    case Phase::NextPageDue:
    case Phase::PageAnnounced:
    case Phase::PageReady:
        break; // nothing of a page is open: END_JOB alone ends the job
    }
    if (m_phase != Phase::NoJob)
        EndJob();
    // Looked up again: a close request worked during the wait may have taken the dialog away.
    if (held && m_pOwner->Dialog() == dialog)
        dialog->Hold(false);
}

void CScanJob::EndFailedJob() {
    if (m_nResult == kOk || m_nResult == kCancelled || m_phase == Phase::NoJob)
        return;
    WriteLog("CScanJob::EndFailedJob(), result %d in phase %d: the server job is ended.", m_nResult,
             static_cast<int>(m_phase));
    EndOnServer();
}

void CScanJob::KeepFailure() {
    m_Failure = Failure{};
    if (!m_pSession)
        return;
    m_Failure.inetError = m_pSession->LastError();
    m_Failure.yStatus = m_pSession->YStatus();
    m_Failure.yResult = m_pSession->YResult();
    m_Failure.yRecover = m_pSession->YRecover();
}
