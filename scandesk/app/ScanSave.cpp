// The page loop of a save: the writer of the chosen format, one page after another by memory
// transfer, and the end of a batch that cannot go on (a writer that fails, a full disk, a file too
// big, a page the format cannot take, a TWAIN step that fails, a transfer the source cancels).

#include "scandesk/app/ScanSave.h"

#include <algorithm>
#include <utility>

#include "common/LogWriter.h"
#include "common/PathFunctions.h"
#include "platform/mfc/CString.h"
#include "resources/scandesk/resource.h"
#include "scandesk/app/AppStrings_internal.h"
#include "scandesk/app/SaveFileNames.h"
#include "scandesk/codecs/CImgOption.h"
#include "scandesk/codecs/CJpegOption.h"
#include "scandesk/codecs/CPdfOption.h"
#include "scandesk/codecs/CTiffOption.h"

using scandesk_app::LoadAppString;

namespace {

// A message with one file name in it, from the string table.
std::string namedMessage(UINT id, const std::string& name) {
    CString text;
    text.Format(LoadAppString(id), name.c_str());
    return text.GetString();
}

// Removes `path` when it is an empty file (the one a claim made for a page that never came).
void removeIfEmpty(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!path.empty() && GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) &&
        data.nFileSizeLow == 0 && data.nFileSizeHigh == 0) {
        DeleteFileA(path.c_str());
    }
}

} // namespace

int ScanSave::s_maxPagesOfASave = 9999;

std::string ScanSave::WriteFailureText(int writerError, const std::string& name) {
    switch (writerError) {
    case static_cast<int>(ERROR_DISK_FULL):
        return namedMessage(IDS_DISK_FULL, name);
    case static_cast<int>(ERROR_FILE_TOO_LARGE):
        return namedMessage(IDS_FILE_TOO_BIG, name);
    default:
        return namedMessage(IDS_WRITE_FAILED, name);
    }
}

ScanSave::ScanSave(SaveSession& session, SaveTarget target)
    : m_session(session), m_target(std::move(target)), m_multiPage(IsMultipage(m_target.fileType)) {}

ScanSave::~ScanSave() = default;

int ScanSave::ColourKindOf(const TW_IMAGEINFO& info) {
    if (info.SamplesPerPixel == 1 && info.BitsPerSample[0] == 1)
        return 1;
    if (info.SamplesPerPixel == 1 && info.BitsPerSample[0] == 8)
        return 2;
    if (info.SamplesPerPixel == 3 && info.BitsPerSample[0] == 8 && info.BitsPerSample[1] == 8 &&
        info.BitsPerSample[2] == 8)
        return 3;
    return 0;
}

void ScanSave::Release() {
    if (m_multiPage && m_writer)
        m_releasedPagesKept = m_writer->PagesKept();
    m_writer.reset();
    m_option.reset();
}

int ScanSave::PagesKept() const {
    if (!m_multiPage)
        return m_account.singlePages;
    return m_writer ? m_writer->PagesKept() : m_releasedPagesKept;
}

bool ScanSave::WriterSound() const {
    return m_writer && m_writer->Writer() != nullptr && m_writer->ErrorCode() == 0;
}

ScanSave::PageStep ScanSave::Failed(Failure failure) {
    m_failure = failure;
    return PageStep::Failed;
}

ScanSave::Result ScanSave::Run() {
    Result result;
    result.outcome = RunPages();
    ForgetFilesGone();
    result.report = m_account.Report(PagesKept());
    return result;
}

ScanSave::Outcome ScanSave::RunPages() {
    PageStep step = PageStep::Next;
    if (const StepFailure failed = m_session.PreferredMemSize(&m_preferred)) {
        step = TwainStepFailed(*failed);
    } else if (m_multiPage) {
        switch (TakeMultipageFile()) {
        case FileClaim::Taken:
            if (!m_writer->Open(m_option.get(), m_target.outputPath.c_str()))
                step = PageStep::WriterFailed;
            break;
        case FileClaim::Refused:
            return Outcome::AskAgain;
        case FileClaim::Skipped:
        case FileClaim::Cancelled:
            if (const StepFailure failed = m_session.ResetTransfers())
                step = TwainStepFailed(*failed);
            else
                step = PageStep::Leave;
            break;
        }
    }
    while (step == PageStep::Next)
        step = SaveOnePage();
    // Every step but the batch's end stops the save short of it; Save As again is no stop, the page
    // stays with the source.
    m_account.stopped = step != PageStep::End && step != PageStep::AskAgain;
    switch (step) {
    case PageStep::AskAgain:
        return Outcome::AskAgain;
    case PageStep::Leave:
        TellStop();
        return Outcome::Done;
    case PageStep::WriterFailed:
        OnWriterFailed();
        break;
    case PageStep::Failed:
        if (!OnFailed(m_failure)) {
            TellStop();
            return Outcome::Done;
        }
        break;
    case PageStep::Next:
    case PageStep::Stop:
    case PageStep::End:
        break;
    }
    Finish();
    if (m_stepFailure) {
        // Told once the file is finished: while the box waits for the person, the file holds its pages.
        m_session.TellStepFailure(m_stepFailure->first, m_stepFailure->second);
        m_stepFailure.reset();
    }
    TellStop();
    return Outcome::Done;
}

void ScanSave::Finish() {
    if (m_writer) {
        const int before = PagesKept();
        const bool closing = WriterSound();
        if (closing && !m_writer->Close()) {
            // A multipage file is cut back to the pages it held whole and closed again, or removed
            // when it cannot be; a single page's file is removed.
            bool lost = true;
            if (m_multiPage) {
                const int kept = m_writer->PagesKept();
                lost = kept < before;
                if (lost && !m_account.stopped) {
                    // The save stops at the first page the file lost.
                    m_account.atHand = kept + 1;
                    m_account.atHandKept = false;
                    m_account.stopped = true;
                }
            }
            WriteLog("%s# %s could not be finished (%d): %d page(s) kept", "ScanSave::Finish",
                     (m_currentFile.empty() ? m_target.outputPath : m_currentFile).c_str(),
                     m_writer->ErrorCode(), PagesKept());
            if (lost)
                m_session.Tell(WriteFailureText(m_writer->ErrorCode(), FailedName()), true);
        } else if (closing && m_multiPage && before > 0 && !NamesAFile(m_target.outputPath)) {
            // Written whole, but no longer under its name: its folder went (or it was moved) while
            // it was written, and with it every page it held.
            WriteLog("%s# %s is gone: %d page(s) lost", "ScanSave::Finish", m_target.outputPath.c_str(),
                     before);
            Release();
            m_releasedPagesKept = 0;
            if (!m_account.stopped) {
                m_account.atHand = 1;
                m_account.atHandKept = false;
                m_account.stopped = true;
            }
            m_session.Tell(namedMessage(IDS_FILE_LOST, FailedName()), true);
        }
        Release();
    }
    if (m_target.fileType == SaveFileType::CompactPdf &&
        !m_session.ConvertToMrcPdf(m_target.outputPath, m_mrcPdf, m_bilevelRefused) && PagesKept() > 0 &&
        PathExists(m_target.outputPath.c_str())) {
        // No PDF was made of the TIFF, which keeps the pages: that is the file the person is told of.
        m_account.firstFile = DisplayName(m_target.outputPath);
    }
}

std::string ScanSave::FailedName() const {
    // The page's own file, and for a high-compression save the PDF the person chose rather than
    // the TIFF it passes through.
    if (m_target.fileType == SaveFileType::CompactPdf && !m_mrcPdf.empty())
        return DisplayName(m_mrcPdf);
    return DisplayName(m_currentFile.empty() ? m_target.outputPath : m_currentFile);
}

void ScanSave::StopBatch(const std::string& why) {
    m_session.StopFeeding();
    m_stopReason = why;
    WriteLog("%s# the save stops at page %d with %d page(s) kept", "ScanSave::StopBatch",
             m_account.StopPage(), PagesKept());
}

void ScanSave::TellStop() {
    if (!m_stopReason)
        return;
    ForgetFilesGone();
    std::string text = *m_stopReason;
    m_stopReason.reset();
    // Where more sheets may follow the page at hand, the person learns what the batch left: the
    // pages kept and where, and that the rest were neither saved nor scanned.
    if (m_target.knownPages < 0 || m_account.atHand < m_target.knownPages) {
        text += "\n" + StoppedBatchText(m_account.Report(PagesKept()));
    }
    m_session.Tell(text, true);
}

void ScanSave::KeepPage(const std::string& file) {
    m_account.atHandKept = true;
    if (m_multiPage) {
        m_account.firstFile = FailedName(); // the writer counts the page
        return;
    }
    if (++m_account.singlePages == 1)
        m_account.firstFile = DisplayName(file);
    m_account.lastFile = DisplayName(file);
    m_account.keptFiles.push_back(file);
}

ScanSave::PageStep ScanSave::FileLost(const std::string& file) {
    WriteLog("%s# %s is gone with its folder or was moved: page %d is lost", "ScanSave::FileLost",
             file.c_str(), m_account.atHand);
    const std::string text = namedMessage(IDS_FILE_LOST, FailedName());
    if (m_multiPage && m_writer) {
        // The writer lets go of what it holds; the pages it counted are nowhere on the disk. Nothing is
        // removed: whatever has the name by now is not this save's.
        if (WriterSound())
            m_writer->Close();
        Release();
        m_releasedPagesKept = 0;
    }
    StopBatch(text);
    return PageStep::Stop;
}

void ScanSave::ForgetFilesGone() {
    if (m_multiPage)
        return;
    std::vector<std::string> there;
    for (const std::string& file : m_account.keptFiles) {
        if (NamesAFile(file))
            there.push_back(file);
    }
    if (there.size() == m_account.keptFiles.size())
        return;
    WriteLog("%s# %lu of %d page file(s) are gone since they were saved", "ScanSave::ForgetFilesGone",
             static_cast<unsigned long>(m_account.keptFiles.size() - there.size()), m_account.singlePages);
    m_account.keptFiles = there;
    m_account.singlePages = static_cast<int>(there.size());
    m_account.firstFile = there.empty() ? std::string() : DisplayName(there.front());
    m_account.lastFile = there.empty() ? std::string() : DisplayName(there.back());
}

void ScanSave::MakeWriter(WriterKind kind) {
    const SaveOptionWord& options = m_target.options;
    switch (kind) {
    case WriterKind::Pdf: {
        const int quality = static_cast<int>(options.jpegQuality);
        m_option = std::make_unique<CPdfOption>(static_cast<uint8_t>(options.ascii85),
                                                static_cast<int>(options.bilevelCompression) + 1,
                                                quality != 0 ? 2 : 1, quality);
        break;
    }
    case WriterKind::Jpeg:
        m_option = std::make_unique<CJpegOption>(static_cast<int>(options.jpegQuality), 0);
        break;
    case WriterKind::Tiff:
    case WriterKind::MultipageTiff:
        // The high-compression save's TIFF is never compressed: the flag is 0 for it.
        m_option = std::make_unique<CTiffOption>(static_cast<uint8_t>(options.tiffCompression));
        break;
    }
    m_writer = std::make_unique<CImgLibFunc>(kind);
}

ScanSave::RowsEnd ScanSave::TransferPageRows(uint64_t& pageBytes) {
    pageBytes = 0;
    // The buffer the source fills; never handed over when it could not be had.
    HGLOBAL block = m_preferred > 0 ? GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, m_preferred) : nullptr;
    void* memory = block != nullptr ? GlobalLock(block) : nullptr;
    if (memory == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        m_writer->FailOutOfMemory();
        return RowsEnd::WriterFailed;
    }
    // Freed once, however the page ends.
    const std::unique_ptr<void, void (*)(void*)> freed(block, [](void* held) {
        GlobalUnlock(held);
        GlobalFree(held);
    });
    TW_UINT16 rc = TWRC_SUCCESS;
    do {
        uint32_t size = m_preferred;
        if (const StepFailure failed = m_session.TransferMemory(memory, &size, &rc)) {
            m_failure = {Failure::Kind::TwainStep, *failed};
            return RowsEnd::TransferFailed;
        }
        if (rc == TWRC_CANCEL)
            return RowsEnd::Cancelled;
        if (size > 0 && !m_writer->Write(static_cast<const uint8_t*>(memory), size))
            return RowsEnd::WriterFailed;
        pageBytes += size;
    } while (rc == TWRC_SUCCESS);
    return RowsEnd::Done;
}

void ScanSave::EndCancelledPage(int bytesPerRow, uint64_t pageBytes) {
    // The pages so far stay; the one cut short is ended with what it has, as a page that says what
    // it holds (the writers cut its height or write its missing rows). A page of which not one row
    // came is no page: it is cut off a file holding earlier pages, and a file it would be alone in
    // is removed. The page cut short is not kept whole: the save stopped there.
    m_pageOpen = false;
    const uint64_t rows = bytesPerRow > 0 ? pageBytes / static_cast<uint64_t>(bytesPerRow) : 0;
    const char* outcome = "the page ends with the rows that came";
    bool written = true;
    if (rows > 0) {
        written = m_writer->EndCutPage();
    } else if (m_multiPage && PagesKept() > 0) {
        written = m_writer->AbandonPage();
        outcome = "the page is cut off the file";
    } else {
        m_writer->Discard(); // removes the file the writer opened
        outcome = "its file is removed";
    }
    if (written && WriterSound())
        written = m_writer->Close();
    const int writerError = m_writer->ErrorCode();
    if (!written) {
        // A multipage file keeps the pages it held whole, when it could be cut back to them.
        outcome = "the file could not be written";
    }
    WriteLog("%s# transfer cancelled at row %llu of page %d of %s: %s", "ScanSave::EndCancelledPage",
             static_cast<unsigned long long>(rows), m_account.atHand,
             (m_currentFile.empty() ? m_target.outputPath : m_currentFile).c_str(), outcome);
    Release();
    // A cancelled transfer still ends, and what remains pending is discarded, so the source leaves
    // the transfer states as TWAIN requires.
    m_session.AbandonTransfers();
    if (!written) {
        // The writer let go of what it could not finish: the person is told, as for any page that
        // cannot be written.
        m_session.Tell(WriteFailureText(writerError, FailedName()), true);
    } else if (rows == 0 && PagesKept() == 0) {
        // Not one page came: the Save the person pressed makes no file, and says so (the transfer
        // may have been cancelled while the save dialog was still open).
        m_session.Tell(scandesk_app::kNothingSavedAfterCancel, true);
    }
}

ScanSave::PageStep ScanSave::SaveOnePage() {
    ++m_account.atHand;
    m_account.atHandKept = false;
    const int pageNumber = m_account.atHand;
    TW_IMAGEINFO info{};
    if (const StepFailure failed = m_session.ImageInfo(&info))
        return TwainStepFailed(*failed);
    const int colourKind = ColourKindOf(info);
    const double resolution = static_cast<double>(info.XResolution.Whole);
    if (colourKind == 1 && m_target.fileType == SaveFileType::Jpeg)
        return Failed({Failure::Kind::BilevelForJpeg});
    if (colourKind == 1 && m_target.fileType == SaveFileType::CompactPdf)
        return Failed({Failure::Kind::BilevelForCompactPdf});
    if (colourKind == 0) {
        if (const StepFailure failed = m_session.ResetTransfers())
            return TwainStepFailed(*failed);
        if (WriterSound())
            m_writer->Close();
        Release();
        // Told once the file holding the pages before is finished.
        m_session.Tell("サポート外の色空間です。", false);
        return PageStep::Leave;
    }
    std::string pageFile = m_target.outputPath;
    if (!m_multiPage)
        pageFile = PageFileName(m_target.outputPath, pageNumber);
    // A source that always has another page must not fill the disk: a page is taken only when its
    // folder has the least it can take free. Where it has not, the save stops with the pages
    // before it kept; a multipage file that holds no page yet goes.
    if (!PageFitsTheDisk(pageFile, info, colourKind, pageNumber)) {
        const std::string text = namedMessage(IDS_DISK_FULL, m_target.fileType == SaveFileType::CompactPdf
                                                                 ? DisplayName(m_mrcPdf)
                                                                 : DisplayName(pageFile));
        if (m_multiPage && PagesKept() == 0 && WriterSound()) {
            m_writer->Discard(); // a file without a page is no file: it is removed
            Release();
        }
        StopBatch(text);
        return PageStep::Stop;
    }
    if (!m_multiPage) {
        std::string failure;
        bool noneLeft = false;
        switch (ClaimFile(m_session, pageFile, m_overwriteAll, pageNumber - 1, &failure)) {
        case FileClaim::Taken:
            break;
        case FileClaim::Skipped:
            if (const StepFailure failed = m_session.EndTransfer(&noneLeft))
                return TwainStepFailed(*failed);
            return noneLeft ? PageStep::End : PageStep::Next;
        case FileClaim::Cancelled:
            if (const StepFailure failed = m_session.ResetTransfers())
                return TwainStepFailed(*failed);
            return PageStep::Leave;
        case FileClaim::Refused:
            // Before the first page is taken another name can still keep it; a later page's
            // file stops the save with the pages before it kept.
            if (pageNumber == 1) {
                m_session.Tell(failure, true);
                return PageStep::AskAgain;
            }
            StopBatch(failure);
            return PageStep::Leave;
        }
        WriterKind kind = WriterKind::Tiff;
        WriterKindOf(m_target.fileType, &kind);
        MakeWriter(kind);
        m_currentFile = pageFile;
        if (!m_writer->Open(m_option.get(), pageFile.c_str()))
            return PageStep::WriterFailed;
    }

    const int bytesPerRow =
        static_cast<int>((static_cast<int64_t>(info.BitsPerPixel) * info.ImageWidth + 7) / 8);
    m_page = CImgParam(colourKind, info.ImageWidth, info.ImageLength, bytesPerRow, resolution);
    if (!m_writer->BeginPage(&m_page))
        return PageStep::WriterFailed;
    m_pageOpen = true;

    uint64_t pageBytes = 0;
    switch (TransferPageRows(pageBytes)) {
    case RowsEnd::Cancelled:
        EndCancelledPage(bytesPerRow, pageBytes);
        return PageStep::Stop;
    case RowsEnd::WriterFailed:
        return PageStep::WriterFailed;
    case RowsEnd::TransferFailed:
        return PageStep::Failed;
    case RowsEnd::Done:
        break;
    }

    if (!m_writer->EndPage())
        return PageStep::WriterFailed;
    m_pageOpen = false;
    m_checkedFile = pageFile;
    if (CheckFileSize(pageFile))
        return Failed({Failure::Kind::FileTooBig});
    if (!m_multiPage) {
        if (!m_writer->Close())
            return PageStep::WriterFailed;
        Release();
    }
    // A file whose folder went while the page was written (or that was moved) holds the page
    // nowhere: it is not counted as kept, and no further sheet is fed for it.
    if (!NamesAFile(pageFile))
        return FileLost(pageFile);
    KeepPage(pageFile);
    if (!m_multiPage && pageNumber >= s_maxPagesOfASave &&
        (m_target.knownPages < 0 || m_target.knownPages > pageNumber)) {
        // The numbered names were checked up to here: the batch stops before another sheet is fed.
        StopBatch("1回の保存で保存できるのは" + std::to_string(s_maxPagesOfASave) + "ページまでです。");
        return PageStep::Stop;
    }
    bool noneLeft = false;
    if (const StepFailure failed = m_session.EndTransfer(&noneLeft))
        return TwainStepFailed(*failed);
    return noneLeft ? PageStep::End : PageStep::Next;
}

void ScanSave::OnWriterFailed() {
    const std::string text = WriteFailureText(m_writer ? m_writer->ErrorCode() : -1, FailedName());
    // A multipage file holds the pages written whole before the failure, or is gone: its writer
    // counts them. A single page's own file is gone with the writer, or never came to hold anything.
    if (!m_multiPage)
        removeIfEmpty(m_currentFile);
    Release();
    StopBatch(text);
}

bool ScanSave::OnFailed(const Failure& failure) {
    switch (failure.kind) {
    case Failure::Kind::FileTooBig: {
        // The file that is too big is named and removed: with single pages that is the page's own
        // numbered file, and the pages saved before it stay; a multipage file goes with them all.
        const std::string text = namedMessage(IDS_FILE_TOO_BIG, DisplayName(m_checkedFile));
        if (m_multiPage)
            m_writer->Discard();
        Release();
        DeleteFileA(m_checkedFile.c_str());
        StopBatch(text);
        return false;
    }
    case Failure::Kind::BilevelForJpeg:
        // The page cannot be saved in the chosen format: the batch stops here.
        StopBatch(LoadAppString(IDS_BILEVEL_JPEG).GetString());
        return true;
    case Failure::Kind::BilevelForCompactPdf:
        // A high-compression save then makes no PDF at all, and its TIFF goes.
        m_bilevelRefused = true;
        if (m_writer)
            m_writer->Discard();
        StopBatch(LoadAppString(IDS_BILEVEL_MRCPDF).GetString());
        return true;
    case Failure::Kind::TwainStep:
        break;
    }
    // A TWAIN step failed. The person is told with the step's condition code (asked of the
    // source before anything else talks to it, told once the files are finished), and the page
    // that was being taken leaves nothing behind: a file holding only a broken page is removed,
    // and a page of a multipage file is cut off it, so that the pages saved before stay readable.
    const TwainStep step = failure.twainStep;
    m_stepFailure.emplace(step, m_session.AskStepCondition(step));
    const char* outcome = "no page was being written";
    if (WriterSound() && (m_pageOpen || (m_multiPage && PagesKept() == 0))) {
        if (!m_multiPage || PagesKept() == 0) {
            m_writer->Discard(); // removes the file the writer opened
            Release();
            outcome = "its file is removed";
        } else if (m_pageOpen) {
            outcome = "the page is cut off the file";
            if (!m_writer->AbandonPage())
                outcome = "the page could not be cut off"; // the writer counts what the file kept
        }
    }
    WriteLog("%s# transfer failed (%s) at page %d of %s: %s", "ScanSave::OnFailed", TwainStepName(step),
             m_account.atHand, (m_currentFile.empty() ? m_target.outputPath : m_currentFile).c_str(),
             outcome);
    if (!m_multiPage)
        removeIfEmpty(m_currentFile);
    // The page is lost with the source's failure: no further sheet is fed for a batch that ends here.
    m_session.StopFeeding();
    return true;
}
