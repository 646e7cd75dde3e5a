#pragma once
// The application's main window: a small pop-up with a title and a menu bar. It holds the TWAIN
// connection (manager, identities, source list), the settings record, the commands Scan,
// Preferences, About and Exit, pumps the enabled source's events through its message
// pre-translation, runs the transfer-and-save flow there, and answers the source dialog's
// request for the length unit.
//
// TWAIN failures are shown as system-modal exclamation boxes with the condition code; the
// transfer wrappers used by the save flow answer their failure as a string-table id instead, for
// the save (ScanSave) to tell.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CWnd.h"
#include "platform/twain/twain.h"
#include "scandesk/app/PageSpace.h"
#include "scandesk/app/ProductDependentData.h"
#include "scandesk/app/SaveFileType.h"
#include "scandesk/app/SaveReport.h"
#include "scandesk/app/ScanAppSettings.h"
#include "scandesk/app/ScanSave.h"
#include "scandesk/app/SessionActivity.h"

class CSaveFileDlg;

class CScanAppDlg : public CWnd {
public:
    CScanAppDlg();
    ~CScanAppDlg() override;

    /// Single instance: when a window with `title` exists it is brought forward and false is
    /// answered. Otherwise the window is made at the work area's top-left corner with menu 128.
    virtual BOOL Create(LPCSTR title, const RECT& rect);
    BOOL PreTranslateMessage(MSG* msg) override;
    void SetAccelerator(HACCEL accelerator) { m_hAccel = accelerator; }

    // ---- TWAIN session ----
    /// 0, or the message id shown (200 no manager, 202 no entry point).
    int LoadSourceManager();
    /// 0, or the condition code (the message is shown).
    int OpenSourceManager();
    int OpenSource();
    int EnableSource();
    int CloseSourceManager();
    /// The close sequence on the source's request: disable, close the source, close the manager.
    /// A source whose job still works messages refuses the disable as out of sequence
    /// (TWCC_SEQERROR) and cancels the job: the sequence is then asked again, from this window's
    /// own messages once the job has unwound (a timer, or the source's close request), until the
    /// source lets go; only after s_sourceReleaseWaitMs is the failure shown as any failed disable.
    void CloseSession();
    /// True while a close sequence refused as out of sequence waits to be asked again.
    bool IsCloseDeferred() const {
        return m_close == CloseState::Deferred || m_close == CloseState::DeferredAsked;
    }
    /// How long a refused close sequence is asked again before its failure is shown (30 s; tests
    /// shorten it).
    static DWORD s_sourceReleaseWaitMs;
    void BuildSourceList();
    /// The page at hand's image info.
    StepFailure GetImageInfo(TW_IMAGEINFO* info);
    /// The source's preferred buffer size.
    StepFailure GetPreferredMemSize(uint32_t* preferred);
    /// One memory transfer into `buffer` of *size bytes; *size becomes the bytes written and *rc
    /// TWRC_SUCCESS, TWRC_XFERDONE or TWRC_CANCEL. Fails on any other answer, and when the source
    /// claims more bytes than the buffer holds.
    StepFailure TransferMemory(void* buffer, uint32_t* size, TW_UINT16* rc);
    /// Ends the current transfer; *noneLeft when no transfer is pending.
    StepFailure EndTransfer(bool* noneLeft);
    /// EndTransfer with its failure swallowed: true when no transfer is pending.
    bool EndTransferQuietly();
    /// Discards the pending transfers.
    StepFailure ResetTransfers();
    /// The batch given up after a transfer the source cancelled: that transfer is ended (TWAIN
    /// wants it so once it has begun) and those still pending are discarded, so that the source
    /// leaves its transfer states; failures are swallowed. A batch given up before its transfer
    /// began is stopped with StopFeeding.
    void AbandonTransfers();
    /// The pages the source has pending, asked before any is taken: -1 when it does not know (a
    /// feeder) or does not say.
    int PendingPageCount();
    /// The batch stopped after a page that cannot be saved: what is pending is discarded without the
    /// source feeding another sheet (a reset; a source that refuses it in the middle of a transfer
    /// has the transfer ended first). Failures are swallowed.
    void StopFeeding();
    /// Posts "KQ_ENABLEPROGRESS_TOSCANUI" (0 or 1) to the source's dialog when it is known.
    void PostEnableProgress(int value);
    void FillSourceCombo(CComboBox* combo);
    void ApplySourceCombo(CComboBox* combo);

    // ---- transfer and save ----
    /// Save As, then every page the source has into the chosen file(s). A file that cannot be
    /// made before any page is taken brings Save As back, so that another name keeps the scan.
    void SaveTransferredImages();

    ScanAppSettings& Settings() { return m_settings; }
    const std::vector<TW_IDENTITY>& Sources() const { return m_sources; }
    const TW_IDENTITY* CurrentSource() const { return m_pCurrentSource; }
    const TW_IDENTITY& SourceIdentity() const { return m_sourceIdentity; }
    const TW_IDENTITY& AppIdentity() const { return m_appIdentity; }
    bool IsSourceEnabled() const { return m_nSourceEnabled != 0; }
    const std::string& OutputPath() const { return m_outputPath; }
    HICON Icon() const { return m_hIcon; }
    /// What the last save of this window kept of its batch, and where it stopped.
    const SaveReport& LastSave() const { return m_lastSave; }
    /// True while the transfer-and-save flow runs (its modal windows keep pumping events).
    bool IsSaving() const { return m_activity.Says(SessionActivity::Question::Saving); }

protected:
    int OnCreate(LPCREATESTRUCT create);
    /// Minimised, the icon centred in the window; otherwise the default painting.
    void OnPaint();
    HCURSOR OnQueryDragIcon() { return m_hIcon; }
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnScan();
    void OnSettings();
    void OnAbout();
    void OnExit();
    /// The window system's close request (the caption's close box, a desktop's close button):
    /// the program ends as File > Exit ends it.
    void OnClose();
    /// The timer of a close sequence that waits for the source to let go.
    void OnTimer(UINT_PTR id);
    LRESULT OnGetParamRequest(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // The window's own Create stays for the window itself; callers use the single-instance Create.
    using CWnd::Create;
    TW_UINT16 CallManager(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data);
    TW_UINT16 CallSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data);
    /// The failure message of a TWAIN step: the step's words with the condition code fetched
    /// from `toSource` (else the manager), or string 201 when the status cannot be had. Answers
    /// the condition code (0 when it could not be had). A source that answers TWCC_OPERATIONERROR
    /// has shown its own message: nothing more is shown then.
    int ShowConditionMessage(TwainStep step, bool toSource, int line);
    /// As ShowConditionMessage, with the status already fetched (`statusRc` the fetch's answer).
    int ShowConditionMessage(TwainStep step, TW_UINT16 statusRc, const TW_STATUS& status, int line);
    /// Where a close of the session stands. Every question about it is answered by one switch
    /// (CloseStateSays), every change goes through the functions below it.
    enum class CloseState {
        Open,          ///< no close asked for nor waiting: the source gets its events
        Asked,         ///< the source asked to be closed: it gets no more events; closed once free
        Deferred,      ///< a close sequence the source refused is asked again from the timer
        DeferredAsked, ///< refused and asked again, and the source has asked to be closed meanwhile
    };
    /// What the dialog asks of the close state.
    enum class CloseQuestion {
        SourceAsked, ///< the source asked to be closed: it is handed no more events
        Deferred,    ///< a refused sequence waits for the timer
        RunWhenFree, ///< the sequence the source asked for is to run once nothing is under way
    };
    bool CloseStateSays(CloseQuestion question) const;
    /// The source's close request: kept until the sequence has run.
    void NoteCloseAsked();
    /// A sequence refused as out of sequence for the first time: the timer asks it again.
    void DeferClose(DWORD now);
    /// Stops asking a refused close sequence again; a close request the source made stays.
    void EndDeferredClose();
    /// The close sequence has run (done, or failed and told): nothing of it is kept.
    void EndClose();
    /// Runs the close sequence the source asked for, once no call of the source is under way
    /// and no modal window of the save flow waits.
    void CloseAskedSessionWhenFree();
    /// After a failed Scan step: closes what that Scan opened, quietly, so the next Scan starts
    /// from a closed manager.
    void UndoScanSteps(bool sourceOpen);
    void ShowMessage(const std::string& text);
    /// Converts the high-compression save's `tiff` into the PDF `pdf`; true when the PDF was made.
    bool ConvertToMrcPdf(const std::string& tiff, const std::string& pdf, bool bilevelRefused);
    /// What a save asks of this window: its TWAIN calls, its messages and questions.
    class Session;
    /// Tells the person when the folder of the last save is gone, before Save As opens elsewhere.
    void WarnOfAMissingSaveFolder();
    /// Fills Save As from the settings; `knownPages` is the batch's page count, -1 when unknown.
    void OfferLastSaveSettings(CSaveFileDlg& dialog, int knownPages);
    /// Shows Save As; on the person's choice takes its file, format and options: false for Cancel.
    bool ChooseSaveTarget(CSaveFileDlg& dialog);
    /// The pages of the batch into the chosen file(s); what they kept becomes the last save.
    ScanSave::Outcome SavePages(int knownPages);
    /// Tells the person `text` with the source's progress held, over SessionMessageOwner.
    void ShowSaveMessage(const CString& text);
    /// The owner of a message box of the session (a save's, a TWAIN step's), which is centred over
    /// it: the source's dialog while it is shown, else this window's popup active last (this
    /// window when it has none).
    HWND SessionMessageOwner() const;
    /// The overwrite question about `path` (its slashes turned into backslashes); true for Yes,
    /// with `overwriteAll` set for Yes to all; otherwise `cancel` is the dialog's cancel flag.
    bool AskOverwrite(std::string& path, int& overwriteAll, int& cancel, int pageIndex);

    SessionActivity m_activity; // a save, hand-overs to the source and modal windows under way
    SaveOptionWord m_saveOptions{};
    SaveFileType m_fileType = SaveFileType::None;
    std::string m_outputPath;
    SaveReport m_lastSave;
    int m_nSourceEnabled = 0;
    TW_IDENTITY m_appIdentity{};
    TW_IDENTITY m_sourceIdentity{};
    DSMENTRYPROC m_pDsmEntry = nullptr;
    HMODULE m_hDsmLibrary = reinterpret_cast<HMODULE>(-1);
    HACCEL m_hAccel = nullptr;
    HICON m_hIcon = nullptr;
    HWND m_hSourceDialog = nullptr;
    ScanAppSettings m_settings;
    std::vector<TW_IDENTITY> m_sources;
    const TW_IDENTITY* m_pCurrentSource = nullptr;
    int m_nFirstActivation = 1;
    CloseState m_close = CloseState::Open;
    DWORD m_closeDeferredSince = 0; // GetTickCount at its first refusal
    scandesk_app::ProductDependentData m_productData;
};
