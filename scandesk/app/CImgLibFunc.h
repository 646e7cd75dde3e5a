#pragma once
// The guarded handle through which the save flow makes and drives one writer: every operation
// answers true, or false after a failure, which it records (the writer's unsigned code or the
// system's error, -1 for any other exception). After a failure a multipage file keeps the pages
// ended whole before it: it is cut back to them and closed. Any other half-written output the
// writer opened is removed. Nothing the writers throw passes the handle: the save checks each
// answer, and no operation runs after a failure.

#include <cstdint>

#include "scandesk/app/SaveFileType.h"
#include "scandesk/codecs/CImgToFile.h"

class CImgOption;
class CImgParam;

/// The writer a save drives. The numbers are the writer factory's, kept for the log.
enum class WriterKind : int {
    Tiff = 1,          ///< one page in one TIFF
    Jpeg = 2,          ///< one page in one JPEG
    MultipageTiff = 3, ///< every page in one TIFF
    Pdf = 4,           ///< every page in one PDF
};

/// The writer of a format: the high-compression save writes a multipage TIFF first. None has none.
bool WriterKindOf(SaveFileType type, WriterKind* kind);

class CImgLibFunc {
public:
    /// A TIFF, JPEG or PDF writer; a kind outside the four makes no writer (error -1). A failure of
    /// the writer's construction is recorded as for the operations (8 out of memory).
    explicit CImgLibFunc(WriterKind kind);
    ~CImgLibFunc();
    CImgLibFunc(const CImgLibFunc&) = delete;
    CImgLibFunc& operator=(const CImgLibFunc&) = delete;

    /// Each answers false at once when a failure is already recorded.
    bool Open(CImgOption* option, const char* path);
    bool BeginPage(CImgParam* page);
    bool Write(const uint8_t* bytes, uint32_t count);
    bool EndPage();
    /// Ends a page the source cut short: written as far as its rows came, not counted as whole.
    bool EndCutPage();
    /// Drops the page in progress of a multipage writer; the pages ended before stay.
    bool AbandonPage();
    bool Close();
    /// Records out of memory (8) for the page in progress, for which no buffer could be had, and
    /// lets the output go as a writer failure does: the pages ended before it stay. Nothing
    /// changes when a failure is already recorded.
    void FailOutOfMemory();
    /// Lets the whole output go, whatever pages it held (a file over the size limit, a file no PDF
    /// is to be made of, a file the save gives up before it holds a page): it is removed, and no
    /// page is kept. Recorded as a failure (-1) when none was.
    void Discard();

    /// The failure recorded: the writer's unsigned code (8 out of memory), the system's error, or -1
    /// for any other; 0 while none was.
    int ErrorCode() const { return m_nError; }
    /// The pages ended whole in the file; after a failure, those the file still holds (0 when it
    /// was removed). The count of a save's kept pages where they share one file.
    int PagesKept() const { return m_pagesWhole; }
    CImgToFile* Writer() const { return m_pWriter; }

private:
    template <class Operation> bool Guard(Operation operation);
    /// After a failure: the multipage file cut back to its ended pages, else the output removed.
    void LetGo() noexcept;

    CImgToFile* m_pWriter = nullptr;
    WriterKind m_kind;
    int m_nError = 0;
    int m_pagesEnded = 0; // every page ended, one cut short too: what a cut back keeps
    int m_pagesWhole = 0; // of those, the pages ended whole
};
