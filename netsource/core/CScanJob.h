#pragma once
// One scan against the scan server: opens a server job with the scan settings, waits until the
// server is ready, starts a page, learns its geometry, reads its image bytes and hands them out
// in strips, moves on to the next page of the document feeder and ends, cancels or fails the
// server job. A page can also be cut out of the prescan image the dialog holds, without asking
// the server. Every command is polled on the request engine; between polls at most one window
// message is dispatched so that the windows repaint and the progress dialog's Cancel can stop the
// job, the commands that end the job included, which are each given up after a short bound.
//
// The job keeps its first failure as its result code; callers show it with ShowError.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "netsource/core/CScanSessionOwner.h"
#include "netsource/core/CScanWaitPolicy.h"
#include "platform/windows.h"

class CDataSource;
class CScannerHttpSession;
class CHeartBeatHttpSession;
class CScanProgress;
struct CBeginJobFields;

class CScanJob : public CScanSessionOwner {
public:
    /// Result codes of a job.
    /// The widest and tallest page taken from a server, in pixels.
    static constexpr unsigned kMaxPagePixels = 65535;
    /// The most answer bytes read in one piece: the transfer window's bar and size move at least
    /// this often, however slowly the server sends.
    static constexpr unsigned kProgressReadBytes = 1024;

    enum Result : int {
        kOk = 0,
        kCancelled = 1,
        kFileWrite = 2,
        kConnection = 3,
        kRefused = 4,
        kUnsupportedScanServer = 5,
        kUnsupportedServer = 6,
        kScannerNotSelected = 7,
        kScannerOff = 8,
        kNoMemory = 9,
        kAuthentication = 10,
    };

    CScanJob(CDataSource* owner, bool prescan);
    virtual ~CScanJob();
    CScanJob(const CScanJob&) = delete;
    CScanJob& operator=(const CScanJob&) = delete;

    /// Takes the page geometry, resolution, colour mode and paper place from the dialog's scan
    /// area and writes resolution and pixel type into the capability table.
    void PrepareGeometry();
    /// Connects the scanner and heartbeat sessions to the owner's server; 0 connected, 1 failed.
    int Connect();
    /// Runs the server job up to the announced image of the next page; answers the result.
    int Run();
    /// Lists the server's scanners in the server's order; answers 0, 3 or 4.
    int GetIitList(std::vector<std::string>* names);
    /// Reads the whole page into a packed DIB in movable global memory the caller owns; null on
    /// failure or cancel (the message already shown, except for a cancel).
    HGLOBAL GetDib(bool prescan);
    /// Writes the page as a BMP file to the open file `file`; answers the result.
    int WriteBmpFile(HANDLE file);
    /// Copies the next strip into `buffer`: *count in is the room, out the bytes written.
    /// Answers 0 when more strips follow, 1 after the last strip or on failure.
    int ReadStrip(void* buffer, unsigned* count);
    /// Ends the transfer of the current page and prepares the next feeder page; answers 0.
    int NextPage();
    /// True when the feeder has another page ready; may poll the server.
    bool HasMorePages();
    /// -1 while HasMorePages, else 0.
    int PendingCount() { return HasMorePages() ? -1 : 0; }
    /// Shows the message of the result code (nothing for 0, a cancel or an empty feeder), with the
    /// transfer window gone first.
    void ShowError();
    /// The message for a transport or server failure; "" when none is to be shown.
    std::string ErrorText(DWORD inetError, int yStatus, int yResult, int yRecover) const;
    /// Result 0 and the progress dialog gone.
    void ClearResult();
    /// Between two pages of the feeder: a failure the count has told is forgotten (the next
    /// transfer starts its page again), but the person's Cancel is kept and the transfer window
    /// stays up, so that a press on it between two pages stops the job before the next one.
    void KeepForNextPage();
    /// The progress dialog's Cancel: result 1 unless a failure came first.
    void Cancel();

    int BitsPerPixel() const { return m_nColorMode == 1 ? 8 : m_nColorMode == 2 ? 1 : 24; }
    /// The bitmap header of the current page (size, depth, resolution in pixels per metre).
    BITMAPINFOHEADER PageInfoHeader(LONG pelsPerMeter) const;
    unsigned RowBytes() const;
    int CurrentRow() const;
    int CurrentColumn() const;
    unsigned Width() const { return m_nWidth; }
    unsigned Height() const { return m_nHeight; }
    void SetWidth(unsigned width) { m_nWidth = width; }
    void SetHeight(unsigned height) { m_nHeight = height; }
    int Resolution() const { return m_nResolution; }
    int GetResult() const { return m_nResult; }

    /// Where the job is on the server. Each phase says which cancel command ends it there.
    enum class Phase {
        NoJob,         ///< no server job (before BEGIN_JOB, after END_JOB or CANCEL_BEGIN_JOB)
        JobStarting,   ///< BEGIN_JOB answered; READY_BEGIN_JOB asked until ready (CANCEL_BEGIN_JOB);
                       ///< also a job opened by an answer the job could not take, ended at once
        JobReady,      ///< the server job is ready; no page is started (END_JOB alone)
        NextPageDue,   ///< JobReady after a discarded feeder page: the scanner waits to be told to
                       ///< start the next one, which the count of pages asks for (END_JOB alone)
        PageStarting,  ///< BEGIN_SCANPAGE sent, or the feeder's next page; READY_SCANPAGE asked
                       ///< (CANCEL_SCANPAGE)
        PageAnnounced, ///< a page is ready and announced; its image is not asked for yet (END_JOB
                       ///< alone; a feeder page ended now is discarded with CANCEL_SCANPAGE)
        PageReady,     ///< the page's image was read or given up (END_JOB alone)
        ImageOpen,     ///< BEGIN_GET_IMAGE answered; the image's bytes are read (CANCEL_GET_IMAGE)
    };
    Phase CurrentPhase() const { return m_phase; }
    int StripCounter() const { return m_nStripCounter; }
    unsigned PageBytes() const { return m_nPageBytes; }
    bool IsFeeder() const { return m_nFeeder != 0; }
    bool HasProgress() const { return m_pProgress != nullptr; }
    CScanProgress* Progress() const { return m_pProgress; }
    void SetPageCounter(int pages) { m_nPageCounter = pages; }

    using Wait = CScanWaitPolicy::Wait;

    /// Page size of the last page this job was told of (pixels), 0 before the first.
    unsigned LastPageWidth() const { return m_nLastPageWidth; }
    unsigned LastPageHeight() const { return m_nLastPageHeight; }

    // CScanSessionOwner
    bool IsCancelled() const override { return m_nResult == kCancelled; }
    void SetStatusLine(const std::string& text) override;
    bool LoadString(unsigned id, std::string* text) const override;
    /// Dispatches window messages while it waits; a cancel (or any result) ends the wait early.
    void WaitRetryPause(unsigned milliseconds) override;
    /// The session's retries follow the job's one retry rule (AskAgain of the wait they are).
    bool AskAgain(AskReason reason, unsigned pauseMs, unsigned asked) override;

private:
    enum class Step {
        BeginJob,
        ReadyBeginJob,
        BeginScanPage,
        ReadyScanPage,
        BeginGetImage,
        RequestImage,
        CancelBeginJob,
        CancelScanPage,
        CancelGetImage,
        EndJob,
        IitList
    };

    /// Whether a failed command takes the progress dialog down with it.
    enum class OnFailure { DropProgress, KeepProgress };

    /// Polls one command until it completes; answers true on success. A failure sets the result
    /// (4 when the server refused with HTTP 200, else 3). A cancel seen while a step that the cancel
    /// does not itself run is polled abandons the request and answers false with result 1.
    /// The windows are worked meanwhile (repaints, the progress window's Cancel, the dialog's Close).
    /// The commands that end a job (AbandonedOnCancel false) are each given up after
    /// kEndCommandMs (kCancelCleanupMs once cancelled), whatever the job's result.
    bool PollStep(Step step, OnFailure onFailure);
    /// The steps of Run; a failure leaves the server job for Run to end.
    int RunToImage();
    static bool AbandonedOnCancel(Step step);
    /// A page size the data of a page can have: neither 0 nor beyond kMaxPagePixels.
    static bool PageGeometryFits(unsigned width, unsigned height);
    /// The announced page bytes are exactly the whole packed rows of the page: none, or any other
    /// count, cannot hold the page the server made ready.
    bool PageBytesFit() const;
    /// `result` with the data-mismatch message: the server's answers contradict themselves.
    void FailDataMismatch(int result);
    /// Closes the image request at once, without waiting for the reader (a cancel or failure).
    void AbandonImageRequest();
    CBeginJobFields BeginJobFields() const;
    /// Stops a read of the image answer and closes its request.
    void CloseImageRequest();
    /// Every move of the job from one phase to another.
    void EnterPhase(Phase next);
    bool BeginJob();
    bool WaitReadyBeginJob();
    bool BeginScanPage();
    bool WaitReadyScanPage();
    /// The progress dialog's stopping texts while the last readiness answer says "stopping".
    void ShowStopping();
    /// The retry rule of every wait of the job, the session's retries included: the server is
    /// asked again after `pauseMs` (windows worked, a cancel ends it early) as long as the wait has
    /// had fewer than the wait policy's bound of asks; then the job fails (result 4) with the
    /// wait's message and false is answered. The status line says what is awaited meanwhile.
    bool AskAgain(Wait wait, unsigned pauseMs);
    bool BeginGetImage();
    bool RequestImage(unsigned startByte, unsigned requiredBytes);
    int CancelBeginJob();
    int CancelScanPage();
    int CancelGetImage();
    void EndJob();
    /// Ends the server job from whatever state it is in: the cancel command of that state (the
    /// image's cancel once an image was begun), then END_JOB. Each goes over a request of its
    /// own, so a connection broken by the failure does not keep the server job open.
    void EndOnServer();
    /// A job that failed (not cancelled) ends on the server at once, not when its dialog closes:
    /// the scanner is free again and the pages before stay the application's.
    void EndFailedJob();
    /// The job stopped because the feeder's stack is empty (the server's end of the stack).
    bool IsFeederEnd() const;
    /// Keeps what the session knew of the failure when the result is first set: the commands that
    /// end the job afterwards must not change its message.
    void KeepFailure();
    void StartHeartbeat();
    void StopHeartbeat();
    /// Dispatches one waiting window message, if any, whether or not a progress dialog is shown;
    /// false when none was waiting (the moment is an idle one).
    bool PumpMessage();
    /// Works the window messages that wait, up to an idle moment, before the job asks the server
    /// for more: what the person pressed meanwhile (Cancel) is in the result afterwards.
    void WorkWaitingMessages();
    /// Sleeps until the running command's step ends, a message comes (with `messages`) or the
    /// time passes.
    void WaitForServer(bool messages, DWORD milliseconds);
    /// What ends a wait for an image's bytes besides its next chunk (or the end of its read).
    struct ImageWait {
        bool arrivals = false; ///< some of the chunk's bytes come
        bool messages = false; ///< a message comes (the wait looks at the windows as it starts)
        DWORD milliseconds = 0;
    };
    /// Sleeps until the image's next chunk is whole or what `wait` names comes, or its time has
    /// passed; true when a message woke it.
    bool WaitForImageBytes(const ImageWait& wait);
    void SetResult(int result);
    void DeleteProgress();
    /// Brings up the transfer window of a scan (a new one for a prescan), unless one is up, and
    /// shows it at the start of a page; nothing without a dialog.
    void ShowTransferWindow();
    /// The failure's box: the transfer window leaves the screen before it comes.
    void TellFailure(const std::string& text);
    void ShowCancelNotice();
    void HideCancelNotice();
    int ReadStripFromPrescan(void* buffer, unsigned room, unsigned* count);
    /// ReadStrip without the end of a failed job.
    int ReadStripOfPage(void* buffer, unsigned* count);
    /// Copies the rows of the page into `rowSink` one strip (one row) at a time; answers the result.
    template <typename RowSink> int ReadRows(unsigned dibRowBytes, RowSink rowSink);

    CScanProgress* m_pProgress = nullptr;
    bool m_bCancelNotice = false;
    bool m_bQuitPending = false; // the program's quit request was seen and put back for its loop
    std::unique_ptr<CScannerHttpSession> m_pSession;
    std::unique_ptr<CHeartBeatHttpSession> m_pHeartBeat;
    CDataSource* m_pOwner;
    unsigned m_nRemaining = 0;
    int m_nStripCounter = 0;
    int m_nPageCounter = 0;
    int m_nFeeder = 0;
    int m_nPrescan = 0;
    unsigned m_nPageBytes = 0;
    int m_nResult = kOk;
    unsigned m_nWidth = 0, m_nHeight = 0;
    // The page size of the last page: the prescan's input size or the last ready page's size.
    unsigned m_nLastPageWidth = 0, m_nLastPageHeight = 0;
    int m_nLeft = 0, m_nTop = 0;
    int m_nColorMode = 0;
    int m_nResolution = 0;
    Phase m_phase = Phase::NoJob; // written by EnterPhase alone
    int m_nServerJob = 0;
    // The server job as the commands that end it name it: m_nServerJob, or the text of an answer
    // that opened a job under a number no int carries.
    std::string m_strServerJob = "0";
    unsigned m_nDelivered = 0;
    bool m_bRequestOpen = false;
    std::chrono::steady_clock::time_point m_tLastLook{}; // when the image's read last worked the windows
    int m_nReady = -1;
    unsigned m_nReadyWidth = 0, m_nReadyHeight = 0;
    int m_nScanAuthentic = 0;
    unsigned m_nStartByte = 0, m_nRequiredBytes = 0, m_nDataBytes = 0;
    std::vector<std::string>* m_pIitNames = nullptr;
    bool m_bDataMismatch = false; // the failure is an answer that contradicts itself or the protocol
    bool m_bMessageShown = false; // the failure's message went out where it was found
    DWORD m_dwHttpStatus = 0;     // HTTP status of the last failed command (0 for a transport failure)
    CScanWaitPolicy m_Wait;       // the asks of the running wait, and the message of one that failed
    // When the last retry pause ended: a command asked again awaits a new answer from then on.
    std::chrono::steady_clock::time_point m_tRetryPauseEnded{};
    struct Failure {
        DWORD inetError = 0;
        int yStatus = 0, yResult = 0, yRecover = 0;
    } m_Failure; // the session's codes when the result was set
};
