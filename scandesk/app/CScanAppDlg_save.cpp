// The transfer-and-save flow: the save dialog, the page loop by memory transfer into a writer,
// the file names, the overwrite question, the size check, and the conversion of a
// high-compression save into an MRC PDF by the compression library.

#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>

#include "common/LogWriter.h"
#include "common/PathFunctions.h"
#include "compactpdf/interface/KQMRCPDF.h"
#include "platform/mfc/CString.h"
#include "resources/scandesk/resource.h"
#include "scandesk/app/AppStrings_internal.h"
#include "scandesk/app/CImgLibFunc.h"
#include "scandesk/app/COverWriteDlg.h"
#include "scandesk/app/CreateFailure.h"
#include "scandesk/app/CSaveFileDlg.h"
#include "scandesk/app/CScanApp.h"
#include "scandesk/app/CScanAppDlg.h"
#include "scandesk/app/SaveFileNames.h"
#include "scandesk/app/SaveReport.h"
#include "scandesk/codecs/CImgParam.h"
#include "scandesk/codecs/CJpegOption.h"
#include "scandesk/codecs/CPdfOption.h"
#include "scandesk/codecs/CTiffOption.h"

using scandesk_app::kMessageFlags;
using scandesk_app::LoadAppString;

namespace {

/// Largest file the save accepts: 2^31 - 2 bytes.
constexpr uint64_t kMaxFileBytes = 2147483646u;
constexpr const char* kLibraryName = "compactpdf.dll";
constexpr const char* kLibraryLog = "compactpdf.log";
/// The names a high-compression save tries for its TIFF: the chosen one and "~1" to "~9999".
constexpr int kIntermediateNames = 10000;

// The name after the last backslash, once forward slashes are turned into backslashes.
std::string displayName(std::string path) {
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void deleteIfExists(const std::string& path) {
    if (!path.empty() && PathExists(path.c_str()))
        DeleteFileA(path.c_str());
}

// True while `path` still has the size and the last write time of `before`.
bool sameFile(const std::string& path, const WIN32_FILE_ATTRIBUTE_DATA& before) {
    WIN32_FILE_ATTRIBUTE_DATA now{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &now))
        return false;
    return now.nFileSizeHigh == before.nFileSizeHigh && now.nFileSizeLow == before.nFileSizeLow &&
           now.ftLastWriteTime.dwLowDateTime == before.ftLastWriteTime.dwLowDateTime &&
           now.ftLastWriteTime.dwHighDateTime == before.ftLastWriteTime.dwHighDateTime;
}

using InitProc = decltype(&KQMRCPDFInit);
using FileProc = decltype(&KQMRCPDFFile);
using EndProc = decltype(&KQMRCPDFEnd);

// The PDF a high-compression save makes of its TIFF: the TIFF's path up to its last "." with ".pdf".
std::string mrcPdfPathOf(const std::string& tiff) {
    const size_t dot = tiff.rfind('.');
    return (dot == std::string::npos ? tiff : tiff.substr(0, dot)) + ".pdf";
}

// Takes `path` for a writer by creating it empty; false when that fails, ERROR_FILE_EXISTS telling
// of a file or folder of that name.
bool createEmpty(const std::string& path) {
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file); // an empty file stays until the writer takes it
    return true;
}

// Takes the name of the TIFF a high-compression save writes before its conversion: `tiff` itself
// when no file has that name, else the first free "<name>~<n>.tif" beside it, so that a file of the
// person's is neither overwritten nor deleted with the TIFF. True with `tiff` the name made empty
// for the writer; false with `tiff` the name that could not be made and `error` the system's reason,
// read from that create itself (ERROR_FILE_EXISTS when every name is taken).
bool takeIntermediateTiff(std::string& tiff, DWORD* error) {
    const size_t dot = tiff.rfind('.');
    const std::string stem = dot == std::string::npos ? tiff : tiff.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : tiff.substr(dot);
    *error = ERROR_FILE_EXISTS;
    for (int n = 0; n < kIntermediateNames; ++n) {
        const std::string name = n == 0 ? tiff : stem + "~" + std::to_string(n) + extension;
        if (createEmpty(name)) {
            tiff = name;
            return true;
        }
        *error = GetLastError();
        if (*error != ERROR_FILE_EXISTS) {
            tiff = name;
            return false;
        }
    }
    return false;
}

template <typename Proc> Proc exportOf(HMODULE module, const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

} // namespace

CScanAppDlg::FileClaim CScanAppDlg::ClaimFile(std::string& path, int& overwriteAll, int pageIndex,
                                              std::string* failure) {
    if (overwriteAll) {
        DeleteFileA(path.c_str());
        return FileClaim::Taken;
    }
    if (createEmpty(path))
        return FileClaim::Taken;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS || !PathExists(path.c_str())) {
        // Nothing to overwrite: the file cannot be made, and the reason is the system's own (a
        // name too long, a folder that takes no file or is gone, a full disk).
        WriteLog("%s# %s cannot be created (%lu)", "CScanAppDlg::ClaimFile", path.c_str(),
                 static_cast<unsigned long>(error));
        *failure = CreateFailureText(error, path);
        return FileClaim::Refused;
    }
    int cancel = 0;
    if (!AskOverwrite(path, overwriteAll, cancel, pageIndex))
        return cancel ? FileClaim::Cancelled : FileClaim::Skipped;
    DeleteFileA(path.c_str());
    return FileClaim::Taken;
}

bool CScanAppDlg::AskOverwrite(std::string& path, int& overwriteAll, int& cancel, int pageIndex) {
    cancel = 0;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    COverWriteDlg question(this);
    question.m_fileName = displayName(path).c_str();
    question.m_nPageIndex = pageIndex;
    INT_PTR answer = IDCANCEL;
    {
        const ModalWindowOpen modal(m_nModalFree);
        PostEnableProgress(0);
        answer = question.DoModal();
        PostEnableProgress(1);
    }
    if (answer == IDOK) {
        if (question.m_nOverwriteAll)
            overwriteAll = 1;
        return true;
    }
    cancel = question.m_nCancel;
    return false;
}

CScanAppDlg::FileAttributesQuery CScanAppDlg::s_fileAttributesQuery = &GetFileAttributesExA;
CScanAppDlg::FreeSpaceQuery CScanAppDlg::s_freeSpaceQuery = &CScanAppDlg::FreeSpaceOf;

bool CScanAppDlg::FreeSpaceOf(const std::string& folder, uint64_t* freeBytes) {
    ULARGE_INTEGER free{};
    if (!GetDiskFreeSpaceExA(folder.c_str(), &free, nullptr, nullptr))
        return false;
    *freeBytes = free.QuadPart;
    return true;
}

bool CScanAppDlg::PageFitsTheDisk(const std::string& pageFile, const TW_IMAGEINFO& info, int colourKind,
                                  int pageNumber) {
    const uint64_t width = static_cast<uint64_t>(info.ImageWidth > 0 ? info.ImageWidth : 0);
    const uint64_t rowBytes = (static_cast<uint64_t>(info.BitsPerPixel) * width + 7) / 8;
    const uint64_t rows = static_cast<uint64_t>(info.ImageLength > 0 ? info.ImageLength : 0);
    const uint64_t pageNeeds = LeastBytesOfPage(m_fileType, m_saveOptions, colourKind, rowBytes, rows);
    uint64_t freeBytes = 0;
    if (!s_freeSpaceQuery(FolderOf(pageFile), &freeBytes) || freeBytes >= pageNeeds)
        return true;
    WriteLog("%s# page %d of %s needs at least %llu bytes, %llu are free: the save stops",
             "CScanAppDlg::PageFitsTheDisk", pageNumber, pageFile.c_str(),
             static_cast<unsigned long long>(pageNeeds), static_cast<unsigned long long>(freeBytes));
    return false;
}

void CScanAppDlg::checkFileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!s_fileAttributesQuery(path.c_str(), GetFileExInfoStandard, &data)) {
        WriteLog("%s# GetFileAttributesEx(%s) failed %lu", "CScanAppDlg::checkFileSize", path.c_str(),
                 static_cast<unsigned long>(GetLastError()));
        return;
    }
    // The whole size: a file of 4 GiB and a few bytes is too big, not a few bytes long.
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size > kMaxFileBytes) {
        WriteLog("%s# %s too big (%llu)", "CScanAppDlg::checkFileSize", path.c_str(),
                 static_cast<unsigned long long>(size));
        throw static_cast<int>(IDS_FILE_TOO_BIG);
    }
}

int CScanAppDlg::s_maxPagesOfASave = 9999;

struct CScanAppDlg::SaveRun {
    uint32_t preferred = 0; // the source's preferred buffer size
    int knownPages = -1;    // the batch's pages where the source told them before the save, else -1
    int pageCounter = 0;    // single pages: the number of the page being taken
    int overwriteAll = 0;
    bool bilevelRefused = false;
    bool multiPage = false;
    std::unique_ptr<CImgLibFunc> writer;
    std::unique_ptr<CImgOption> option;
    CImgParam page;
    std::string currentFile; // the file the writer is taking now
    std::string checkedFile; // the file whose size was checked last
    bool pageOpen = false;   // a page is begun on the writer and not yet ended
    int pagesEnded = 0;      // pages the multipage writer holds whole
    std::string mrcPdf;      // the PDF a high-compression save converts its TIFF into
    SaveReport kept;         // the pages kept so far, and their files

    void release() {
        writer.reset();
        option.reset();
    }
    // The page being taken: its number in the batch, which for a multipage format is its number in the file.
    int pageNumber() const { return multiPage ? pagesEnded + 1 : pageCounter; }
    // A writer that is still open and has recorded no failure.
    bool writerSound() const { return writer && writer->Writer() != nullptr && writer->ErrorCode() == 0; }
};

void CScanAppDlg::ShowSaveMessage(const CString& text) {
    PostEnableProgress(0);
    AfxMessageBox(text, kMessageFlags);
    PostEnableProgress(1);
}

void CScanAppDlg::WarnOfAMissingSaveFolder() {
    if (m_settings.savePath.empty() || isFolder(m_settings.savePath))
        return;
    // The folder of the last save is gone: the dialog cannot open there, and the person is told so
    // rather than finding another folder offered without a word.
    CString text;
    text.Format(LoadAppString(IDS_FOLDER_NOT_WRITABLE), m_settings.savePath.c_str());
    ShowSaveMessage(text);
}

void CScanAppDlg::OfferLastSaveSettings(CSaveFileDlg& dialog, int knownPages) {
    dialog.m_initialFolder = m_settings.savePath;
    dialog.m_ofn.nFilterIndex = static_cast<DWORD>(m_settings.fileType);
    dialog.m_nJpegQuality = m_settings.jpegQuality;
    dialog.m_nPdfBwCompression = m_settings.pdfBwCompression;
    dialog.m_nPdfGrayCompression = m_settings.pdfGrayCompression;
    dialog.m_nEncode = m_settings.encode;
    dialog.m_nPdfJpegQuality = m_settings.pdfJpegQuality;
    dialog.m_nTiffCompression = m_settings.tiffCompression;
    dialog.m_nCorrection = m_settings.correction;
    dialog.m_nAskOptions = m_settings.askOptions;
    dialog.m_nLastPageNumber =
        knownPages > 0 && knownPages < s_maxPagesOfASave ? knownPages : s_maxPagesOfASave;
    char name[260] = {};
    MakeDefaultFileName(name, sizeof name);
    dialog.SetInitialName(name);
}

bool CScanAppDlg::ChooseSaveTarget(CSaveFileDlg& dialog) {
    INT_PTR answer = IDCANCEL;
    {
        const ModalWindowOpen modal(m_nModalFree);
        answer = dialog.DoModal();
    }
    if (answer != IDOK)
        return false;
    m_settings.savePath = FolderOf(std::string(dialog.GetPathName()));
    m_settings.fileType = static_cast<int32_t>(dialog.m_ofn.nFilterIndex);
    m_fileType = dialog.GetFileType();
    m_outputPath = dialog.SavedPath();
    m_saveOptions.bilevelCompression = static_cast<unsigned>(dialog.m_nPdfBwCompression) & 3u;
    m_saveOptions.jpegQuality = static_cast<unsigned>(dialog.GetJpegQualityLevel()) & 7u;
    m_saveOptions.ascii85 = dialog.m_nEncode != 0 ? 1u : 0u;
    m_saveOptions.tiffCompression = dialog.GetTiffCompression() != 0 ? 1u : 0u;
    return true;
}

void CScanAppDlg::SaveTransferredImages() {
    WarnOfAMissingSaveFolder();
    // Asked before Save As: the names of a single-page save's later pages must fit before the first
    // page is taken, up to the last page the batch can reach.
    const int knownPages = PendingPageCount();
    CSaveFileDlg dialog(LoadAppString(IDS_SAVE_FILTER), this);
    OfferLastSaveSettings(dialog, knownPages);
    for (;;) {
        if (!ChooseSaveTarget(dialog)) {
            // The person gives up the whole batch: no later scan meets what is left of this one.
            AbandonTransfers();
            return;
        }
        if (SavePages(knownPages) == SaveOutcome::Done)
            return;
        // The first file could not be made and the reason was told: the page is still with the
        // source, and the person picks another name or folder.
    }
}

std::string CScanAppDlg::FailedName(const SaveRun& run) const {
    // The page's own file, and for a high-compression save the PDF the person chose rather than
    // the TIFF it passes through.
    if (m_fileType == SaveFileType::CompactPdf && !run.mrcPdf.empty())
        return displayName(run.mrcPdf);
    return displayName(run.currentFile.empty() ? m_outputPath : run.currentFile);
}

void CScanAppDlg::StopBatch(SaveRun& run, const std::string& why, bool pageAtHandCame) {
    StopFeeding();
    std::string text = why;
    const int stoppedAt = run.pageNumber();
    run.kept.stoppedAt = stoppedAt;
    // Where more sheets may follow, the person learns what the batch left: the pages kept and
    // where, and that the rest were neither saved nor scanned.
    const int lastCame = pageAtHandCame ? stoppedAt : stoppedAt - 1;
    if (run.knownPages < 0 || lastCame < run.knownPages) {
        text += "\n" + StoppedBatchText(run.kept);
    }
    WriteLog("%s# the save stops at page %d with %d page(s) kept", "CScanAppDlg::StopBatch", stoppedAt,
             run.kept.pagesSaved);
    ShowSaveMessage(text.c_str());
}

void CScanAppDlg::KeepPage(SaveRun& run, const std::string& file) {
    if (run.multiPage) {
        run.kept.pagesSaved = run.pagesEnded;
        run.kept.firstFile = FailedName(run);
        return;
    }
    ++run.kept.pagesSaved;
    if (run.kept.pagesSaved == 1)
        run.kept.firstFile = displayName(file);
    run.kept.lastFile = displayName(file);
}

CScanAppDlg::FileClaim CScanAppDlg::TakeMultipageFile(SaveRun& run) {
    if (m_fileType == SaveFileType::CompactPdf) {
        // The person is asked about the PDF the save makes, not the TIFF it writes first; the PDF
        // that is there stays untouched until the conversion replaces it.
        run.mrcPdf = mrcPdfPathOf(m_outputPath);
        std::string asked = run.mrcPdf;
        int cancel = 0;
        if (PathExists(asked.c_str()) && !AskOverwrite(asked, run.overwriteAll, cancel, 0))
            return FileClaim::Cancelled;
        DWORD error = ERROR_SUCCESS;
        if (!takeIntermediateTiff(m_outputPath, &error)) {
            WriteLog("%s# %s cannot be created (%lu)", "CScanAppDlg::TakeMultipageFile", m_outputPath.c_str(),
                     static_cast<unsigned long>(error));
            ShowSaveMessage(CreateFailureText(error, m_outputPath).c_str());
            return FileClaim::Refused;
        }
    } else {
        std::string failure;
        const FileClaim claim = ClaimFile(m_outputPath, run.overwriteAll, 0, &failure);
        if (claim == FileClaim::Refused)
            ShowSaveMessage(failure.c_str());
        if (claim != FileClaim::Taken)
            return claim;
    }
    WriterKind kind = WriterKind::MultipageTiff;
    WriterKindOf(m_fileType, &kind);
    MakeWriter(run, kind);
    run.currentFile = m_outputPath;
    return FileClaim::Taken;
}

void CScanAppDlg::MakeWriter(SaveRun& run, WriterKind kind) {
    switch (kind) {
    case WriterKind::Pdf: {
        const int quality = static_cast<int>(m_saveOptions.jpegQuality);
        run.option = std::make_unique<CPdfOption>(static_cast<uint8_t>(m_saveOptions.ascii85),
                                                  static_cast<int>(m_saveOptions.bilevelCompression) + 1,
                                                  quality != 0 ? 2 : 1, quality);
        break;
    }
    case WriterKind::Jpeg:
        run.option = std::make_unique<CJpegOption>(static_cast<int>(m_saveOptions.jpegQuality), 0);
        break;
    case WriterKind::Tiff:
    case WriterKind::MultipageTiff:
        // The high-compression save's TIFF is never compressed: the flag is 0 for it.
        run.option = std::make_unique<CTiffOption>(static_cast<uint8_t>(m_saveOptions.tiffCompression));
        break;
    }
    run.writer = std::make_unique<CImgLibFunc>(kind);
}

CScanAppDlg::RowsEnd CScanAppDlg::TransferPageRows(SaveRun& run, uint64_t& pageBytes) {
    pageBytes = 0;
    // The buffer the source fills; never handed over when it could not be had.
    HGLOBAL block = run.preferred > 0 ? GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, run.preferred) : nullptr;
    void* memory = block != nullptr ? GlobalLock(block) : nullptr;
    if (memory == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        run.writer->Fail(8);
        return RowsEnd::WriterFailed;
    }
    // Freed once, however the page ends (a TWAIN failure is thrown through here).
    const std::unique_ptr<void, void (*)(void*)> freed(block, [](void* held) {
        GlobalUnlock(held);
        GlobalFree(held);
    });
    TW_UINT16 rc = TWRC_SUCCESS;
    do {
        uint32_t size = run.preferred;
        rc = TransferMemory(memory, &size);
        if (rc == TWRC_CANCEL)
            return RowsEnd::Cancelled;
        if (size > 0 && !run.writer->Write(static_cast<const uint8_t*>(memory), size))
            return RowsEnd::WriterFailed;
        pageBytes += size;
    } while (rc == TWRC_SUCCESS);
    return RowsEnd::Done;
}

void CScanAppDlg::EndCancelledPage(SaveRun& run, int bytesPerRow, uint64_t pageBytes) {
    // The pages so far stay; the one cut short is ended with what it has, as a page that says what
    // it holds (the writers cut its height or write its missing rows). A page of which not one row
    // came is no page: it is cut off a file holding earlier pages, and a file it would be alone in
    // is removed.
    run.pageOpen = false;
    const uint64_t rows = bytesPerRow > 0 ? pageBytes / static_cast<uint64_t>(bytesPerRow) : 0;
    const char* outcome = "the page ends with the rows that came";
    bool written = true;
    if (rows > 0) {
        written = run.writer->EndPage();
    } else if (run.multiPage && run.pagesEnded > 0) {
        written = run.writer->AbandonPage();
        outcome = "the page is cut off the file";
    } else {
        run.writer->Fail(TWRC_CANCEL); // removes the file the writer opened
        outcome = "its file is removed";
    }
    if (written && run.writer->Writer() != nullptr && run.writer->ErrorCode() == 0)
        written = run.writer->Close();
    if (!written)
        outcome = "the file could not be written and is removed";
    WriteLog("%s# transfer cancelled at row %llu of page %d of %s: %s", "CScanAppDlg::SaveTransferredImages",
             static_cast<unsigned long long>(rows), run.pageNumber(),
             (run.currentFile.empty() ? m_outputPath : run.currentFile).c_str(), outcome);
    run.release();
    // A cancelled transfer still ends, and what remains pending is discarded, so the source leaves
    // the transfer states as TWAIN requires.
    AbandonTransfers();
    if (!written) {
        // The writer removed what it could not finish: the person is told, as for any page that
        // cannot be written.
        CString text;
        text.Format(LoadAppString(IDS_WRITE_FAILED), FailedName(run).c_str());
        ShowSaveMessage(text);
    } else if (rows == 0 && run.pagesEnded == 0) {
        // Not one page came: the Save the person pressed makes no file, and says so (the transfer
        // may have been cancelled while the save dialog was still open).
        ShowSaveMessage(scandesk_app::kNothingSavedAfterCancel);
    }
}

CScanAppDlg::PageStep CScanAppDlg::SaveOnePage(SaveRun& run) {
    int colourKind = 0;
    double resolution = 0;
    TW_IMAGEINFO info{};
    GetImageInfo(&colourKind, &resolution, &info);
    if (colourKind == 0) {
        AfxMessageBox("サポート外の色空間です。", kMessageFlags);
        ResetTransfers();
        if (run.writerSound())
            run.writer->Close();
        run.release();
        return PageStep::Leave;
    }
    std::string pageFile = m_outputPath;
    if (!run.multiPage)
        pageFile = PageFileName(m_outputPath, run.pageCounter + 1);
    // A source that always has another page must not fill the disk: a page is taken only when its
    // folder has the least it can take free. Where it has not, the save stops with the pages
    // before it kept; a multipage file that holds no page yet goes.
    if (!PageFitsTheDisk(pageFile, info, colourKind,
                         run.multiPage ? run.pagesEnded + 1 : run.pageCounter + 1)) {
        if (!run.multiPage)
            ++run.pageCounter; // the page it stops at
        CString text;
        text.Format(LoadAppString(IDS_DISK_FULL), m_fileType == SaveFileType::CompactPdf
                                                      ? displayName(run.mrcPdf).c_str()
                                                      : displayName(pageFile).c_str());
        if (run.multiPage && run.pagesEnded == 0 && run.writerSound()) {
            run.writer->Fail(IDS_DISK_FULL); // a file without a page is no file: it is removed
            run.release();
        }
        StopBatch(run, text.GetString());
        return PageStep::Stop;
    }
    if (!run.multiPage) {
        ++run.pageCounter;
        std::string failure;
        switch (ClaimFile(pageFile, run.overwriteAll, run.pageCounter - 1, &failure)) {
        case FileClaim::Taken:
            break;
        case FileClaim::Skipped:
            return EndTransfer() ? PageStep::Stop : PageStep::Next;
        case FileClaim::Cancelled:
            ResetTransfers();
            return PageStep::Leave;
        case FileClaim::Refused:
            // Before the first page is taken another name can still keep it; a later page's
            // file stops the save with the pages before it kept.
            if (run.pageCounter == 1) {
                ShowSaveMessage(failure.c_str());
                return PageStep::AskAgain;
            }
            StopBatch(run, failure);
            return PageStep::Leave;
        }
        WriterKind kind = WriterKind::Tiff;
        WriterKindOf(m_fileType, &kind);
        MakeWriter(run, kind);
        run.currentFile = pageFile;
        if (!run.writer->Open(run.option.get(), pageFile.c_str()))
            return PageStep::WriterFailed;
    }

    const int bytesPerRow =
        static_cast<int>((static_cast<int64_t>(info.BitsPerPixel) * info.ImageWidth + 7) / 8);
    run.page = CImgParam(colourKind, info.ImageWidth, info.ImageLength, bytesPerRow, resolution);
    if (!run.writer->BeginPage(&run.page))
        return PageStep::WriterFailed;
    run.pageOpen = true;

    uint64_t pageBytes = 0;
    switch (TransferPageRows(run, pageBytes)) {
    case RowsEnd::Cancelled:
        EndCancelledPage(run, bytesPerRow, pageBytes);
        return PageStep::Stop;
    case RowsEnd::WriterFailed:
        return PageStep::WriterFailed;
    case RowsEnd::Done:
        break;
    }

    if (!run.writer->EndPage())
        return PageStep::WriterFailed;
    run.pageOpen = false;
    ++run.pagesEnded;
    run.checkedFile = pageFile;
    checkFileSize(pageFile);
    if (!run.multiPage) {
        if (!run.writer->Close())
            return PageStep::WriterFailed;
        run.release();
    }
    KeepPage(run, pageFile);
    if (!run.multiPage && run.pageCounter >= s_maxPagesOfASave &&
        (run.knownPages < 0 || run.knownPages > run.pageCounter)) {
        // The numbered names were checked up to here: the batch stops before another sheet is fed.
        ++run.pageCounter;
        StopBatch(run, "1回の保存で保存できるのは" + std::to_string(s_maxPagesOfASave) + "ページまでです。",
                  false);
        return PageStep::Stop;
    }
    return EndTransfer() ? PageStep::Stop : PageStep::Next;
}

void CScanAppDlg::OnWriterFailed(SaveRun& run) {
    CString text;
    text.Format(LoadAppString(IDS_WRITE_FAILED), FailedName(run).c_str());
    if (!run.multiPage) {
        // The page's own file is gone with the writer, or never came to hold anything.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!run.currentFile.empty() &&
            GetFileAttributesExA(run.currentFile.c_str(), GetFileExInfoStandard, &data) &&
            data.nFileSizeLow == 0 && data.nFileSizeHigh == 0) {
            DeleteFileA(run.currentFile.c_str());
        }
    } else {
        run.kept.pagesSaved = 0; // the writer removed the file it could not finish
    }
    run.release();
    StopBatch(run, text.GetString());
}

bool CScanAppDlg::OnSaveStepFailed(SaveRun& run, int id) {
    if (id == IDS_FILE_TOO_BIG) {
        // The file that is too big is named and removed: with single pages that is the page's own
        // numbered file, and the pages saved before it stay.
        CString text;
        text.Format(LoadAppString(IDS_FILE_TOO_BIG), displayName(run.checkedFile).c_str());
        run.release();
        DeleteFileA(run.checkedFile.c_str());
        if (run.multiPage) {
            run.kept.pagesSaved = 0;
            --run.pagesEnded; // the page it stops at
        }
        StopBatch(run, text.GetString());
        return false;
    }
    if (id == IDS_BILEVEL_JPEG || id == IDS_BILEVEL_MRCPDF) {
        // The page cannot be saved in the chosen format: the batch stops here. A high-compression
        // save then makes no PDF at all, and its TIFF goes.
        if (id == IDS_BILEVEL_MRCPDF) {
            run.bilevelRefused = true;
            run.kept.pagesSaved = 0;
        } else {
            ++run.pageCounter; // the page it stops at
        }
        StopBatch(run, LoadAppString(static_cast<UINT>(id)).GetString());
        return true;
    }
    // A TWAIN step failed. The person is told with the step's condition code (asked of the
    // source before anything else talks to it), and the page that was being taken leaves
    // nothing behind: a file holding only a broken page is removed, and a page of a multipage
    // file is cut off it, so that the pages saved before stay readable.
    ShowConditionMessage(static_cast<UINT>(id), true, __LINE__);
    const char* outcome = "no page was being written";
    if (run.writerSound() && (run.pageOpen || (run.multiPage && run.pagesEnded == 0))) {
        if (!run.multiPage || run.pagesEnded == 0) {
            run.writer->Fail(id); // removes the file the writer opened
            run.release();
            outcome = "its file is removed";
        } else if (run.pageOpen) {
            outcome = run.writer->AbandonPage() ? "the page is cut off the file"
                                                : "the file could not be cut back and is removed";
        }
    }
    WriteLog("%s# transfer failed (%d) at page %d of %s: %s", "CScanAppDlg::SaveTransferredImages", id,
             run.pageNumber(), (run.currentFile.empty() ? m_outputPath : run.currentFile).c_str(), outcome);
    if (!run.multiPage)
        RemoveIfEmpty(run.currentFile);
    // The page is lost with the source's failure: no further sheet is fed for a batch that ends here.
    StopFeeding();
    return true;
}

void CScanAppDlg::RemoveIfEmpty(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!path.empty() && GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) &&
        data.nFileSizeLow == 0 && data.nFileSizeHigh == 0) {
        DeleteFileA(path.c_str());
    }
}

CScanAppDlg::SaveOutcome CScanAppDlg::SavePages(int knownPages) {
    SaveRun run;
    run.knownPages = knownPages;
    run.multiPage = IsMultipage(m_fileType);
    const SaveOutcome outcome = SavePagesOf(run);
    m_lastSave = run.kept;
    return outcome;
}

CScanAppDlg::SaveOutcome CScanAppDlg::SavePagesOf(SaveRun& run) {
    PageStep step = PageStep::Next;
    try {
        run.preferred = GetPreferredMemSize();
        if (run.multiPage) {
            switch (TakeMultipageFile(run)) {
            case FileClaim::Taken:
                break;
            case FileClaim::Refused:
                return SaveOutcome::AskAgain;
            case FileClaim::Skipped:
            case FileClaim::Cancelled:
                ResetTransfers();
                return SaveOutcome::Done;
            }
            if (!run.writer->Open(run.option.get(), m_outputPath.c_str()))
                step = PageStep::WriterFailed;
        }
        while (step == PageStep::Next)
            step = SaveOnePage(run);
        if (step == PageStep::AskAgain)
            return SaveOutcome::AskAgain;
        if (step == PageStep::Leave)
            return SaveOutcome::Done;
        if (step == PageStep::WriterFailed)
            OnWriterFailed(run);
    } catch (int id) {
        // The TWAIN steps and the size check answer their failure with the message's id.
        if (!OnSaveStepFailed(run, id))
            return SaveOutcome::Done;
    }

    if (run.writer) {
        if (run.writerSound() && !run.writer->Close()) {
            CString text;
            text.Format(LoadAppString(IDS_WRITE_FAILED), FailedName(run).c_str());
            ShowSaveMessage(text);
        }
        run.release();
    }
    if (m_fileType == SaveFileType::CompactPdf)
        ConvertToMrcPdf(run.mrcPdf, run.bilevelRefused);
    return SaveOutcome::Done;
}

void CScanAppDlg::ConvertToMrcPdf(const std::string& pdf, bool bilevelRefused) {
    const std::string tiff = m_outputPath;
    if (tiff.empty() || !PathExists(tiff.c_str()))
        return;
    if (bilevelRefused) {
        DeleteFileA(tiff.c_str());
        return;
    }

    HMODULE library = LoadLibraryA(kLibraryName);
    if (library == nullptr) {
        // Said plainly: the pages stay in the TIFF, and no PDF is made.
        WriteLog("%s# %s could not be loaded (%lu): the pages stay in %s", "CScanAppDlg::ConvertToMrcPdf",
                 kLibraryName, static_cast<unsigned long>(GetLastError()), tiff.c_str());
        deleteIfExists(kLibraryLog);
        CString text = LoadAppString(IDS_DSM_NOT_FOUND);
        text.Replace("%1", kLibraryName);
        PostEnableProgress(0);
        AfxMessageBox(text, kMessageFlags);
        PostEnableProgress(1);
        return;
    }

    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, sizeof program);
    char drive[_MAX_DRIVE] = {}, dir[_MAX_DIR] = {}, fname[_MAX_FNAME] = {}, ext[_MAX_EXT] = {};
    _splitpath(program, drive, dir, fname, ext);
    std::string folder = std::string(drive) + dir;
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();

    KQPDFHeader header{1, "", "", "", "", -1, -1};
    KQCfgDirectory configuration{2, folder.c_str()};
    KQAutoLevel skipped{0, -1, -1, -1, -1, -1}; // a record of kind 0: the page steps take their ini values
    // A file already under the PDF's name is the user's until the library takes the name over.
    WIN32_FILE_ATTRIBUTE_DATA before{};
    const bool pdfExisted = GetFileAttributesExA(pdf.c_str(), GetFileExInfoStandard, &before) != 0;
    const char* failedStep = "KQMRCPDFInit";
    int initResult = -1;
    int result = -1;
    bool initialised = false;
    if (auto init = exportOf<InitProc>(library, "KQMRCPDFInit")) {
        initResult = init(pdf.c_str(), 1, &header, &configuration, static_cast<void*>(nullptr));
        result = initResult;
        initialised = true;
    }
    if (result == 0) {
        failedStep = "KQMRCPDFFile";
        auto file = exportOf<FileProc>(library, "KQMRCPDFFile");
        result = file != nullptr ? file(tiff.c_str(), nullptr, &skipped, static_cast<void*>(nullptr)) : -1;
    }
    int endResult = -1;
    if (initialised) {
        // The library's job is ended in every case, so that it lets go of the half-written PDF
        // before that is removed.
        if (auto end = exportOf<EndProc>(library, "KQMRCPDFEnd"))
            endResult = end();
    }
    FreeLibrary(library);
    if (result == 0 && endResult == 0) {
        deleteIfExists(kLibraryLog);
        DeleteFileA(tiff.c_str());
        return;
    }
    if (result == 0) {
        failedStep = "KQMRCPDFEnd";
        result = endResult;
    }
    // The library's own log is off unless its settings ask for it, so the failure is told here too.
    WriteLog("%s# %s answered %d for %s: the pages stay in %s", "CScanAppDlg::ConvertToMrcPdf", failedStep,
             result, pdf.c_str(), tiff.c_str());
    // A failed conversion keeps the TIFF: the pages are not lost with the PDF. The PDF goes when the
    // conversion made it or took it over; a file that was there before and that a refused Init left as
    // it was stays.
    if (initResult == 0 || !pdfExisted || !sameFile(pdf, before))
        deleteIfExists(pdf);
    CString text;
    text.Format(LoadAppString(IDS_WRITE_FAILED), displayName(pdf).c_str());
    PostEnableProgress(0);
    AfxMessageBox(text, kMessageFlags);
    PostEnableProgress(1);
}
