#pragma once
// The application's main window: a small pop-up with a title and a menu bar. It holds the TWAIN
// connection (manager, identities, source list), the settings record, the commands Scan,
// Preferences, About and Exit, pumps the enabled source's events through its message
// pre-translation, runs the transfer-and-save flow there, and answers the source dialog's
// request for the length unit.
//
// TWAIN failures are shown as system-modal exclamation boxes with the condition code; the
// transfer wrappers used by the save flow throw string-table ids (int) instead.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CWnd.h"
#include "platform/twain/twain.h"
#include "scandesk/app/CImgLibFunc.h"
#include "scandesk/app/PageSpace.h"
#include "scandesk/app/ProductDependentData.h"
#include "scandesk/app/SaveFileType.h"
#include "scandesk/app/SaveReport.h"
#include "scandesk/app/ScanAppSettings.h"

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
    /// Colour kind (1 bilevel, 2 grey, 3 RGB, 0 other) and whole dots per inch; throws 216, and
    /// 220 / 221 for a bilevel page saved as JPEG / high-compression PDF.
    void GetImageInfo(int* colourKind, double* resolution, TW_IMAGEINFO* info);
    /// The source's preferred buffer size; throws 209.
    uint32_t GetPreferredMemSize();
    /// One memory transfer into `buffer` of *size bytes; *size becomes the bytes written. Answers
    /// TWRC_SUCCESS, TWRC_XFERDONE or TWRC_CANCEL; throws 210 on anything else, and when the source
    /// claims more bytes than the buffer holds.
    TW_UINT16 TransferMemory(void* buffer, uint32_t* size);
    /// Ends the current transfer; true when no transfer is pending. Throws 211.
    bool EndTransfer();
    /// EndTransfer with its failure swallowed (false).
    bool EndTransferQuietly();
    /// Discards the pending transfers; throws 211.
    void ResetTransfers();
    /// The batch given up: the current transfer is ended and those still pending are discarded,
    /// so that the source leaves its transfer states; failures are swallowed.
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
    /// What became of a file the save is to write.
    enum class FileClaim {
        Taken,     ///< made empty for the writer; what was there is gone
        Skipped,   ///< the person keeps the file that is there: this page is not saved
        Cancelled, ///< the person stops the save
        Refused,   ///< the file cannot be made; the person has been told the system's reason
    };
    /// Claims `path` for a writer: made empty when no file has that name, otherwise after the
    /// overwrite question (not asked again once its answer was Yes to all). Refused, `failure` is
    /// the system's reason, for the caller to tell.
    FileClaim ClaimFile(std::string& path, int& overwriteAll, int pageIndex, std::string* failure);
    /// Throws 222 when the file's size (all 64 bits) exceeds 2^31 - 2 bytes; a file whose size
    /// cannot be read is logged and passed.
    void checkFileSize(const std::string& path);
    /// How checkFileSize reads a file's attributes (GetFileAttributesExA); tests put a stand-in here
    /// to report sizes no test can afford to write.
    using FileAttributesQuery = BOOL (*)(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info);
    static FileAttributesQuery s_fileAttributesQuery;
    /// How the save flow learns the bytes free to it in a folder: false when that cannot be told.
    /// Tests put a stand-in here for a disk that fills.
    using FreeSpaceQuery = bool (*)(const std::string& folder, uint64_t* freeBytes);
    static FreeSpaceQuery s_freeSpaceQuery;
    static bool FreeSpaceOf(const std::string& folder, uint64_t* freeBytes);
    /// Before a page is taken: true when the disk of `pageFile` has free the least the page can
    /// take in the chosen format (or its space cannot be told); false is logged, for the caller to
    /// stop the save. The write's own failure stops a page that passes here and still does not fit.
    bool PageFitsTheDisk(const std::string& pageFile, const TW_IMAGEINFO& info, int colourKind,
                         int pageNumber);
    /// The most pages one save of single-page files takes (9999): their numbered names are checked in
    /// Save As up to this number, and the save stops after it. Tests lower it.
    static int s_maxPagesOfASave;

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
    bool IsSaving() const { return m_bSaving; }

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
    /// The failure message of a TWAIN step: the step's string with the condition code fetched
    /// from `toSource` (else the manager), or string 201 when the status cannot be had. Answers
    /// the condition code (0 when it could not be had). A source that answers TWCC_OPERATIONERROR
    /// has shown its own message: nothing more is shown then.
    int ShowConditionMessage(UINT stringId, bool toSource, int line);
    /// As ShowConditionMessage, with the status already fetched (`statusRc` the fetch's answer).
    int ShowConditionMessage(UINT stringId, TW_UINT16 statusRc, const TW_STATUS& status, int line);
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
    /// Converts the high-compression save's TIFF (m_outputPath) into the PDF `pdf`.
    void ConvertToMrcPdf(const std::string& pdf, bool bilevelRefused);
    /// The state of one save: the writer, the files and the pages so far.
    struct SaveRun;
    /// How a save ended: done (saved, stopped or failed, each told), or to be asked again from
    /// Save As because its first file could not be made and no page was taken.
    enum class SaveOutcome { Done, AskAgain };
    /// After one page: the next page, the end of the save (its files closed), the end of the save
    /// with nothing left to close, Save As again, or a writer that failed.
    enum class PageStep { Next, Stop, Leave, AskAgain, WriterFailed };
    /// How a page's rows ended: all came, the source cancelled, or the writer failed.
    enum class RowsEnd { Done, Cancelled, WriterFailed };
    /// Holds the modal-free flag at 0 while a modal window of the application is open.
    class ModalWindowOpen {
    public:
        explicit ModalWindowOpen(int& flag) : m_flag(flag) { m_flag = 0; }
        ~ModalWindowOpen() { m_flag = 1; }
        ModalWindowOpen(const ModalWindowOpen&) = delete;
        ModalWindowOpen& operator=(const ModalWindowOpen&) = delete;

    private:
        int& m_flag;
    };
    /// Tells the person when the folder of the last save is gone, before Save As opens elsewhere.
    void WarnOfAMissingSaveFolder();
    /// Fills Save As from the settings; `knownPages` is the batch's page count, -1 when unknown.
    void OfferLastSaveSettings(CSaveFileDlg& dialog, int knownPages);
    /// Shows Save As; on the person's choice takes its file, format and options: false for Cancel.
    bool ChooseSaveTarget(CSaveFileDlg& dialog);
    /// The pages of the batch into the chosen file(s); what they kept becomes the last save.
    SaveOutcome SavePages(int knownPages);
    SaveOutcome SavePagesOf(SaveRun& run);
    /// Claims the file of a multipage format and makes its writer, not yet opened.
    FileClaim TakeMultipageFile(SaveRun& run);
    /// Makes the writer of `kind` with its option from the save options, not yet opened.
    void MakeWriter(SaveRun& run, WriterKind kind);
    /// One page: its info, the disk check, its file for single pages, its rows.
    PageStep SaveOnePage(SaveRun& run);
    /// Hands the page's rows to the writer as the source sends them; `pageBytes` the bytes handed over.
    RowsEnd TransferPageRows(SaveRun& run, uint64_t& pageBytes);
    /// A transfer the source cancelled: the page ends with the rows that came or goes.
    void EndCancelledPage(SaveRun& run, int bytesPerRow, uint64_t pageBytes);
    /// A page that was saved whole in `file`: the run's account of kept pages grows.
    void KeepPage(SaveRun& run, const std::string& file);
    /// A page that cannot be saved: the source feeds no further sheet, and the person is told
    /// `why`, and where sheets may follow the page at hand (which `pageAtHandCame` tells whether the
    /// source announced), the pages kept and that the rest were neither saved nor scanned.
    void StopBatch(SaveRun& run, const std::string& why, bool pageAtHandCame = true);
    /// A writer that failed: said, what it left empty removed, the batch stopped.
    void OnWriterFailed(SaveRun& run);
    /// A step that threw a string id; false when the save ends there with nothing left to close.
    bool OnSaveStepFailed(SaveRun& run, int id);
    /// Removes `path` when it is an empty file (the one a claim made for a page that never came).
    static void RemoveIfEmpty(const std::string& path);
    /// The file a failed write is told by.
    std::string FailedName(const SaveRun& run) const;
    /// Tells the person `text` with the source's progress held.
    void ShowSaveMessage(const CString& text);
    /// The overwrite question about `path` (its slashes turned into backslashes); true for Yes,
    /// with `overwriteAll` set for Yes to all; otherwise `cancel` is the dialog's cancel flag.
    bool AskOverwrite(std::string& path, int& overwriteAll, int& cancel, int pageIndex);

    int m_nModalFree = 1;
    bool m_bSaving = false;
    SaveOptionWord m_saveOptions{};
    int m_nPixelKind = 0;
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
    int m_nInSource = 0;            // event hand-overs to the source under way, nested ones counted
    DWORD m_closeDeferredSince = 0; // GetTickCount at its first refusal
    scandesk_app::ProductDependentData m_productData;
};
