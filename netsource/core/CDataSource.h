#pragma once
// The open data source: its TWAIN state (400 to 700 for states 4 to 7), its capability table, its
// scan dialog, the scan job it owns and the handlers of every triplet an application sends to an
// open source. Handlers answer a TWAIN return code; a failure is thrown as TwainFailure and the
// entry point turns it into TWRC_FAILURE with the condition code kept for the status request.

#include <functional>
#include <memory>
#include <string>

#include "netsource/core/CDSCaps.h"
#include "netsource/core/CScanDialogLink.h"
#include "platform/windows.h"
#include "platform/twain/twain.h"

class CScanJob;

/// The settings the dialog writes before each prescan or scan, and the connection settings.
struct CSourceSettings {
    int paperPlace = 0; ///< 0 platen glass, 1 document feeder
    std::string scannerName;
    int authMode = 0;
    std::string authId;
    int scanFace = 0;
    int colorMode = 0;
    int resolution = 0; ///< resolution code as the dialog gives it
    int inputMediumSize = 0;
    double customWidthMm = 0.0, customHeightMm = 0.0;
    int inputMediumMix = 0, brightness = 0, contrast = 0, saturation = 0, sharpness = 0, imageMode = 0;
    int enableBackground = 0, bleedthroughRemoval = 0, photographs = -1;
    int magnification = 0, outputSize = 0;
    double edgeEraseMm = 0.0;
    std::string server, proxyPort, proxyName, password, user;
    int timeout = 0;
    int enableProxy = 0, enableAuth = 0;
    int httpPort = 80;        ///< from the profile's "Debug" section; 0 when its text is no port number
    std::string httpPortText; ///< that text when it is no whole decimal number, named when refused
    DWORD retryPauseMs = 500; ///< pause before a refused or not-ready command is asked again
    /// How often one wait of a job (the server job or a page not ready, the device stopping, an
    /// image without data yet, a refusal with recovery) is asked in all before the job fails.
    unsigned waitAskedAtMost = 120;
    /// Silence, or a trickle too slow to finish, after which a request fails with the timeout
    /// message; 0 keeps the platform's 60 s.
    DWORD receiveTimeoutMs = 0;
};

class CDataSource {
public:
    static constexpr int STATE4 = 400, STATE5 = 500, STATE6 = 600, STATE7 = 700;

    using DialogFactory = std::function<std::unique_ptr<CScanDialogLink>(CDataSource*)>;
    /// How the interface module makes the scan dialog; without one, enabling fails with
    /// TWCC_LOWMEMORY as any failed dialog creation does.
    static void SetDialogFactory(DialogFactory factory);
    /// Name of the mutex that allows one open source per machine.
    static void SetMutexName(const std::string& name);

    /// Opens the source for `application`; throws TwainFailure{TWCC_MAXCONNECTIONS} when another
    /// process holds an open source.
    CDataSource(const TW_IDENTITY& application, const TW_IDENTITY& source);
    virtual ~CDataSource();
    CDataSource(const CDataSource&) = delete;
    CDataSource& operator=(const CDataSource&) = delete;

    // Triplet handlers.
    TW_UINT16 OnCapability(TW_UINT16 msg, TW_CAPABILITY* capability);
    TW_UINT16 OnUserInterface(TW_UINT16 msg, TW_USERINTERFACE* ui);
    TW_UINT16 OnXferGroup(TW_UINT16 msg, TW_UINT32* group);
    TW_UINT16 OnPendingXfers(TW_UINT16 msg, TW_PENDINGXFERS* pending);
    TW_UINT16 OnSetupMemXfer(TW_UINT16 msg, TW_SETUPMEMXFER* setup);
    TW_UINT16 OnSetupFileXfer(TW_UINT16 msg, TW_SETUPFILEXFER* setup);
    TW_UINT16 OnImageInfo(TW_UINT16 msg, TW_IMAGEINFO* info);
    TW_UINT16 OnImageLayout(TW_UINT16 msg, TW_IMAGELAYOUT* layout);
    TW_UINT16 OnImageNativeXfer(TW_UINT16 msg, TW_HANDLE* handle);
    TW_UINT16 OnImageMemXfer(TW_UINT16 msg, TW_IMAGEMEMXFER* xfer);
    TW_UINT16 OnImageFileXfer(TW_UINT16 msg);
    TW_UINT16 OnPalette8(TW_UINT16 msg);

    // Operations of the dialog.
    /// Reads a whole prescan page; the DIB handle (owned by the caller) or null.
    HGLOBAL Prescan();
    /// The dialog's Scan button: runs the job up to the image and announces the transfer.
    void StartScan();
    /// Ends and deletes the job (its destructor tells the server) and returns to state 5. Asked
    /// while the job works messages (the dialog closed during a transfer), it cancels the job and
    /// leaves the end to the call that runs it, once that has returned (JobCall).
    void EndScanJob();
    void CreateScanJob();
    /// Deletes the job; put off as EndScanJob is while the job works messages.
    void DeleteScanJob();
    bool HasMorePages();
    /// InputMediumSize − 3 when that is a standard size index (0..25), else −1.
    int GetPaperSizeIndex() const;
    /// Sets the magnification percent and output size sent to the server: kind 0 is 100 %, 1 a
    /// fixed step (0..6), 2 the zoom percent, 3 the automatic output size.
    void SetMagnification(int kind, int step, int zoomPercent, int automaticSize);
    bool HasPrescanImage() const;
    bool IsPlatenGlass() const;
    /// Sends a DAT_NULL notification to the application through the source manager.
    void NotifyApplication(TW_UINT16 message);

    int State() const { return m_State; }
    CDSCaps& Caps() { return m_Caps; }
    CSourceSettings& Settings() { return m_Settings; }
    CScanDialogLink* Dialog() const { return m_pDialog.get(); }
    CScanJob* Job() const { return m_pScanJob; }
    const TW_IDENTITY& ApplicationIdentity() const { return m_AppIdentity; }
    const TW_IDENTITY& SourceIdentity() const { return m_SrcIdentity; }
    const std::string& ParentCaption() const { return m_strParentCaption; }
    bool IsUiOnly() const { return m_nUiOnly != 0; }

    /// A job works the window messages while it waits for the server: a disable or close asked
    /// meanwhile (by the application, or through the window system) would free the job, the
    /// dialog and this source under it. While one pumps, such a request cancels the job and is
    /// refused as out of sequence; the application asks again once the job has returned.
    class JobPumping {
    public:
        JobPumping(CDataSource* source, CScanJob* job);
        ~JobPumping();
        JobPumping(const JobPumping&) = delete;
        JobPumping& operator=(const JobPumping&) = delete;

    private:
        friend class CDataSource;
        CDataSource* m_pSource;
        CScanJob* m_pJob;
        const JobPumping* m_pOuter; // the job that pumped when this one started, if any
    };
    /// True while a call of the source runs the scan job: a window message handled now comes
    /// from the job's own wait, with the job on the stack.
    bool IsJobRunning() const { return m_nJobCalls > 0; }
    /// Cancels the job that works messages; false when none does.
    bool CancelPumpingJob();
    /// Cancels the pumping job and fails with the sequence error when one runs.
    void RefuseWhileJobPumps();

    /// Spans a call of the source that runs the scan job (a transfer, a scan, the pending
    /// transfers). The dialog's close, handled while the job works messages inside the call,
    /// cannot end the job under it: the job is cancelled at once, and it ends when the outermost
    /// such call has returned; the dialog then learns that the job has returned.
    class JobCall {
    public:
        explicit JobCall(CDataSource* source);
        ~JobCall();
        JobCall(const JobCall&) = delete;
        JobCall& operator=(const JobCall&) = delete;

    private:
        CDataSource* m_pSource;
    };

private:
    TW_UINT16 EnableDS(TW_USERINTERFACE* ui);
    TW_UINT16 DisableDS();
    void RequireState(int lowest, int highest) const;
    /// One row of the scan area cut from the held prescan image.
    unsigned PrescanRowBytes() const;
    /// Step 6 of a cancelled transfer: keep the job for the held image or end it.
    void EndOrKeepAfterCancel();
    /// True while `job` works messages, here or further out on the stack.
    bool IsPumping(const CScanJob* job) const;
    /// When the scan job works messages under the caller, cancels it and keeps the end (`end`
    /// true) or the deletion for the end of the call that runs it; answers whether it did.
    bool PutOffWhileJobPumps(bool end);

    std::unique_ptr<CScanDialogLink> m_pDialog;
    CScanJob* m_pScanJob = nullptr;
    const JobPumping* m_pPumping = nullptr;   // the innermost job working messages, if any
    int m_nJobCalls = 0;                      // JobCall spans open
    CScanDialogLink* m_pHeldDialog = nullptr; // the dialog held while a JobCall works the windows
    enum class PutOff { None, Delete, End };
    PutOff m_PutOff = PutOff::None; // what was asked of the job while it pumped
    TW_UINT16 m_nFileFormat = TWFF_BMP;
    std::string m_strFileName;
    TW_IDENTITY m_AppIdentity{};
    TW_IDENTITY m_SrcIdentity{};
    int m_State = STATE4;
    CDSCaps m_Caps;
    CSourceSettings m_Settings;
    int m_nUiOnly = 0;
    HANDLE m_hMutex = nullptr;
    std::string m_strParentCaption;
};

/// The file name a file transfer writes when the application names none.
std::string DefaultTransferFileName();
