#pragma once
// One save of a scanned batch: the pages the source has, taken by memory transfer into the writer of
// the chosen format, with the file claims, the disk and size checks and the stop of a batch that
// cannot go on. The save reaches the TWAIN session and the person through the SaveSession it is
// given, and ends with a SaveReport: which pages were kept, in which files, and where it stopped.
// Every step answers its failure as a value that its caller checks.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows.h"
#include "platform/twain/twain.h"
#include "scandesk/app/CImgLibFunc.h"
#include "scandesk/app/PageSpace.h"
#include "scandesk/app/SaveFileType.h"
#include "scandesk/app/SaveReport.h"
#include "scandesk/app/TwainStep.h"
#include "scandesk/codecs/CImgParam.h"

class CImgOption;

/// What the source answered when asked for the condition of a TWAIN step that failed.
struct StepCondition {
    TW_UINT16 rc = TWRC_FAILURE; ///< the answer to the status question
    TW_STATUS status{};          ///< the status, when rc is TWRC_SUCCESS
};

/// What a save needs of the session it saves for: the TWAIN calls of a transfer, the person's
/// answers and messages, and the conversion of a high-compression save's TIFF.
class SaveSession {
public:
    virtual ~SaveSession() = default;
    /// The image info of the page at hand.
    virtual StepFailure ImageInfo(TW_IMAGEINFO* info) = 0;
    /// The source's preferred buffer size.
    virtual StepFailure PreferredMemSize(uint32_t* size) = 0;
    /// One memory transfer into `buffer` of *size bytes; *size becomes the bytes written and *rc the
    /// source's answer (TWRC_SUCCESS, TWRC_XFERDONE or TWRC_CANCEL; anything else is a failure).
    virtual StepFailure TransferMemory(void* buffer, uint32_t* size, TW_UINT16* rc) = 0;
    /// Ends the current transfer; *noneLeft tells that no transfer is pending.
    virtual StepFailure EndTransfer(bool* noneLeft) = 0;
    /// Discards the pending transfers.
    virtual StepFailure ResetTransfers() = 0;
    /// The batch given up: the current transfer ended and the rest discarded, failures swallowed.
    virtual void AbandonTransfers() = 0;
    /// The batch stopped at a page that cannot be saved: no further sheet is fed.
    virtual void StopFeeding() = 0;
    /// Tells the person `text`; `holdProgress` holds the source's progress meanwhile.
    virtual void Tell(const std::string& text, bool holdProgress) = 0;
    /// Asks the source for the condition of the TWAIN step `step` that failed: asked at once,
    /// before anything else talks to the source, which answers for its last call only.
    virtual StepCondition AskStepCondition(TwainStep step) = 0;
    /// Tells the failure of the TWAIN step `step` with the condition the source gave.
    virtual void TellStepFailure(TwainStep step, const StepCondition& condition) = 0;
    /// The overwrite question about `path` (its slashes turned into backslashes): true for Yes, with
    /// `overwriteAll` set for Yes to all; otherwise `cancel` tells that the person stops the save.
    virtual bool AskOverwrite(std::string& path, int& overwriteAll, int& cancel, int pageIndex) = 0;
    /// Converts the high-compression save's `tiff` into the PDF `pdf`; a batch whose bilevel page was
    /// refused makes no PDF and its TIFF goes. True when the PDF was made; a conversion that failed
    /// is told here, and the TIFF it leaves keeps the pages.
    virtual bool ConvertToMrcPdf(const std::string& tiff, const std::string& pdf, bool bilevelRefused) = 0;
};

/// What the person chose in Save As for one save.
struct SaveTarget {
    SaveFileType fileType = SaveFileType::None;
    SaveOptionWord options{};
    std::string outputPath; ///< the chosen file; a high-compression save's TIFF is named after it
    int knownPages = -1;    ///< the batch's pages where the source told them before the save, else -1
};

class ScanSave {
public:
    /// How a save ended: done (saved, stopped or failed, each told), or to be asked again from
    /// Save As because its first file could not be made and no page was taken.
    enum class Outcome { Done, AskAgain };
    struct Result {
        Outcome outcome = Outcome::Done;
        SaveReport report; ///< the pages kept, their files, and the page it stopped at
    };
    /// What became of a file the save is to write.
    enum class FileClaim {
        Taken,     ///< made empty for the writer; what was there is gone
        Skipped,   ///< the person keeps the file that is there: this page is not saved
        Cancelled, ///< the person stops the save
        Refused,   ///< the file cannot be made; `failure` holds the system's reason
    };

    ScanSave(SaveSession& session, SaveTarget target);
    ~ScanSave();
    ScanSave(const ScanSave&) = delete;
    ScanSave& operator=(const ScanSave&) = delete;

    /// Every page the source has into the chosen file(s). Runs once.
    Result Run();
    /// The file the writer took: the chosen one, or for a high-compression save the TIFF it writes
    /// before its conversion (a "~<n>" name when the chosen one was taken).
    const std::string& OutputPath() const { return m_target.outputPath; }

    /// Claims `path` for a writer: made empty when no file has that name, otherwise after the
    /// overwrite question (not asked again once its answer was Yes to all). Refused, `failure` is
    /// the system's reason, for the caller to tell.
    static FileClaim ClaimFile(SaveSession& session, std::string& path, int& overwriteAll, int pageIndex,
                               std::string* failure);
    /// True when the file's size (all 64 bits) exceeds 2^31 - 2 bytes; a file whose size cannot be
    /// read is logged and passed.
    static bool CheckFileSize(const std::string& path);
    /// The colour kind of a page (1 bilevel, 2 grey, 3 RGB, 0 other).
    static int ColourKindOf(const TW_IMAGEINFO& info);
    /// What the person is told of a write of the file `name` that failed with the writer's
    /// `writerError`: a full disk and a file-size limit reached are said as such, any other
    /// failure as a write that failed.
    static std::string WriteFailureText(int writerError, const std::string& name);

    /// How CheckFileSize reads a file's attributes (GetFileAttributesExA); tests put a stand-in here
    /// to report sizes no test can afford to write.
    using FileAttributesQuery = BOOL (*)(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info);
    static FileAttributesQuery s_fileAttributesQuery;
    /// How the save learns the bytes free to it in a folder: false when that cannot be told. Tests
    /// put a stand-in here for a disk that fills.
    using FreeSpaceQuery = bool (*)(const std::string& folder, uint64_t* freeBytes);
    static FreeSpaceQuery s_freeSpaceQuery;
    static bool FreeSpaceOf(const std::string& folder, uint64_t* freeBytes);
    /// The most pages one save of single-page files takes (9999): their numbered names are checked in
    /// Save As up to this number, and the save stops after it. Tests lower it.
    static int s_maxPagesOfASave;

private:
    /// Why the page at hand cannot be saved, apart from its writer's failure: a TWAIN step the
    /// source failed, a file over the size limit, a bilevel page the format cannot take.
    struct Failure {
        enum class Kind { TwainStep, FileTooBig, BilevelForJpeg, BilevelForCompactPdf };
        Kind kind = Kind::TwainStep;
        TwainStep twainStep = TwainStep::ImageInfo; ///< for TwainStep: the step, which the session tells
    };
    /// The account of the batch as the save goes, from which its report is read: the page at
    /// hand and whether it was kept, the single pages kept and the files of the pages kept, and
    /// whether the save stopped short of the batch's end.
    struct PageAccount {
        int atHand = 0; ///< the number in the batch of the page being taken; 0 before the first
        bool atHandKept = false;
        /// Pages kept whole in files of their own; a multipage file's writer counts its pages.
        int singlePages = 0;
        bool stopped = false;  ///< read from the step the page loop ended with
        std::string firstFile; ///< the file holding page 1 (the one file of a multipage save)
        std::string lastFile;  ///< the file holding the last page kept (one file a page)

        /// One file a page: the paths of the files kept, in the order of their pages.
        std::vector<std::string> keptFiles;

        /// The page a save that stops now stops at: the page at hand, or the one after it when it
        /// was kept (page 1 before any was taken).
        int StopPage() const { return atHandKept ? atHand + 1 : std::max(atHand, 1); }
        /// Where the save stopped; 0 when the save ran to its end.
        int StoppedAt() const { return stopped ? StopPage() : 0; }
        SaveReport Report(int kept) const { return SaveReport{kept, firstFile, lastFile, StoppedAt()}; }
    };
    /// After one page: the next page, the batch's end (no page left), a stop short of it (its files
    /// to close), a stop with nothing left to close, Save As again, a writer that failed, or a
    /// failure of another kind (m_failure says which). Every step but Next, End and AskAgain stops
    /// the save.
    enum class PageStep { Next, End, Stop, Leave, AskAgain, WriterFailed, Failed };
    /// How a page's rows ended: all came, the source cancelled, the writer failed, or the transfer
    /// failed (m_failure says how).
    enum class RowsEnd { Done, Cancelled, WriterFailed, TransferFailed };

    Outcome RunPages();
    /// Notes `failure` for the page loop to answer.
    PageStep Failed(Failure failure);
    /// Notes the failure of the TWAIN step `twainStep`.
    PageStep TwainStepFailed(TwainStep twainStep) { return Failed({Failure::Kind::TwainStep, twainStep}); }
    /// Claims the file of a multipage format and makes its writer, not yet opened.
    FileClaim TakeMultipageFile();
    /// Makes the writer of `kind` with its option from the save options, not yet opened.
    void MakeWriter(WriterKind kind);
    /// One page: its info, the disk check, its file for single pages, its rows.
    PageStep SaveOnePage();
    /// Before a page is taken: true when the disk of `pageFile` has free the least the page can
    /// take in the chosen format (or its space cannot be told); false is logged.
    bool PageFitsTheDisk(const std::string& pageFile, const TW_IMAGEINFO& info, int colourKind,
                         int pageNumber) const;
    /// Hands the page's rows to the writer as the source sends them; `pageBytes` the bytes handed over.
    RowsEnd TransferPageRows(uint64_t& pageBytes);
    /// A transfer the source cancelled: the page ends with the rows that came or goes.
    void EndCancelledPage(int bytesPerRow, uint64_t pageBytes);
    /// A page that was saved whole in `file`: the account of kept pages grows.
    void KeepPage(const std::string& file);
    /// The file `file` of the page at hand no longer has its name (it or its folder was removed or
    /// moved while it was written): a multipage file's pages are lost with it, and the batch stops.
    PageStep FileLost(const std::string& file);
    /// One file a page: the files kept that went since (with their folder) no longer count as kept,
    /// so that the person is not told of files that are not there.
    void ForgetFilesGone();
    /// A page that cannot be saved, or a batch that reached the most pages of a save: the source
    /// feeds no further sheet, and `why` is kept for TellStop.
    void StopBatch(const std::string& why);
    /// Once every file of the save is finished (closed, cut back, converted or removed): the person
    /// is told why the batch stopped, and where sheets may follow the page at hand, the pages those
    /// files hold and that the rest were neither saved nor scanned. Nothing when it did not stop.
    void TellStop();
    /// A writer that failed: said, what it left empty removed, the batch stopped.
    void OnWriterFailed();
    /// A failure of the page at hand, told here in its own words; false when the save ends there
    /// with nothing left to close.
    bool OnFailed(const Failure& failure);
    /// Closes what the writer still holds, and converts a high-compression save's TIFF.
    void Finish();
    /// The file a failed write is told by.
    std::string FailedName() const;
    /// Lets go of the writer and its option; a multipage writer's count of kept pages stays.
    void Release();
    /// The pages kept whole: those of the multipage file as its writer counts them, or the files of
    /// single pages.
    int PagesKept() const;
    /// A writer that is still open and has recorded no failure.
    bool WriterSound() const;

    SaveSession& m_session;
    SaveTarget m_target;
    bool m_multiPage = false;
    uint32_t m_preferred = 0; // the source's preferred buffer size
    int m_overwriteAll = 0;
    bool m_bilevelRefused = false;
    std::unique_ptr<CImgLibFunc> m_writer;
    int m_releasedPagesKept = 0; // the multipage writer's count as it was let go
    std::unique_ptr<CImgOption> m_option;
    CImgParam m_page;
    std::string m_currentFile; // the file the writer is taking now
    std::string m_checkedFile; // the file whose size was checked last
    bool m_pageOpen = false;   // a page is begun on the writer and not yet ended
    std::string m_mrcPdf;      // the PDF a high-compression save converts its TIFF into
    Failure m_failure;         // the failure the page loop answers
    // A TWAIN step that failed with its condition, told once the files of the save are finished.
    std::optional<std::pair<TwainStep, StepCondition>> m_stepFailure;
    std::optional<std::string> m_stopReason; // why the batch stopped, told by TellStop
    PageAccount m_account;
};
