// The window's side of the transfer-and-save flow: the save dialog, the session a save reaches
// this window through (TWAIN calls, messages, the overwrite question), and the conversion of a
// high-compression save into an MRC PDF by the compression library. The page loop is ScanSave's.

#include <cstdarg>
#include <cstring>
#include <string>
#include <utility>

#include "common/LogWriter.h"
#include "common/PathFunctions.h"
#include "compactpdf/interface/KQMRCPDF.h"
#include "platform/mfc/CString.h"
#include "resources/scandesk/resource.h"
#include "scandesk/app/AppStrings_internal.h"
#include "scandesk/app/COverWriteDlg.h"
#include "scandesk/app/CreateFailure.h"
#include "scandesk/app/CSaveFileDlg.h"
#include "scandesk/app/CScanApp.h"
#include "scandesk/app/CScanAppDlg.h"
#include "scandesk/app/SaveFileNames.h"
#include "scandesk/app/SaveReport.h"
#include "scandesk/app/ScanSave.h"

using scandesk_app::kMessageFlags;
using scandesk_app::LoadAppString;

namespace {

constexpr const char* kLibraryName = "compactpdf.dll";
constexpr const char* kLibraryLog = "compactpdf.log";
/// The working names a conversion tries beside the chosen PDF: "<pdf>.tmp" and "~1" to "~99".
constexpr int kWorkingNames = 100;

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void deleteIfExists(const std::string& path) {
    if (!path.empty() && PathExists(path.c_str()))
        DeleteFileA(path.c_str());
}

// Takes a name beside `pdf` for the library to write the PDF under until it is whole: "<pdf>.tmp",
// else the first free "<pdf>~<n>.tmp", made empty so that no other file has it. False with `error`
// the system's reason when none can be made.
bool takeWorkingName(const std::string& pdf, std::string* working, DWORD* error) {
    *error = ERROR_FILE_EXISTS;
    for (int n = 0; n < kWorkingNames; ++n) {
        *working = pdf + (n == 0 ? std::string() : "~" + std::to_string(n)) + ".tmp";
        HANDLE file = CreateFileA(working->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return true;
        }
        *error = GetLastError();
        if (*error != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

using InitProc = decltype(&KQMRCPDFInit);
using FileProc = decltype(&KQMRCPDFFile);
using EndProc = decltype(&KQMRCPDFEnd);

template <typename Proc> Proc exportOf(HMODULE module, const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

} // namespace

bool CScanAppDlg::AskOverwrite(std::string& path, int& overwriteAll, int& cancel, int pageIndex) {
    cancel = 0;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    COverWriteDlg question(this);
    question.m_fileName = DisplayName(path).c_str();
    question.m_nPageIndex = pageIndex;
    INT_PTR answer = IDCANCEL;
    {
        const SessionActivity::ModalWindowOpen modal(m_activity);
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

HWND CScanAppDlg::SessionMessageOwner() const {
    // The window the person looks at: the source's dialog while it is there (the transfer window
    // over it may have gone already), else this window's popup active last, or this window.
    if (m_hSourceDialog != nullptr && ::IsWindow(m_hSourceDialog) && ::IsWindowVisible(m_hSourceDialog))
        return m_hSourceDialog;
    return ::GetLastActivePopup(m_hWnd);
}

void CScanAppDlg::ShowSaveMessage(const CString& text) {
    PostEnableProgress(0);
    ::MessageBoxA(SessionMessageOwner(), text, AfxGetApp()->m_pszAppName, kMessageFlags);
    PostEnableProgress(1);
}

void CScanAppDlg::WarnOfAMissingSaveFolder() {
    if (m_settings.savePath.empty() || isFolder(m_settings.savePath))
        return;
    // The folder of the last save is gone: the dialog cannot open there, and the person is told so
    // rather than finding another folder offered without a word.
    CString text;
    text.Format(LoadAppString(IDS_FOLDER_NOT_FOUND), m_settings.savePath.c_str());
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
        knownPages > 0 && knownPages < ScanSave::s_maxPagesOfASave ? knownPages : ScanSave::s_maxPagesOfASave;
    char name[260] = {};
    MakeDefaultFileName(name, sizeof name);
    dialog.SetInitialName(name);
}

bool CScanAppDlg::ChooseSaveTarget(CSaveFileDlg& dialog) {
    INT_PTR answer = IDCANCEL;
    {
        // The transfer window stays up under Save As: it takes no input meanwhile, so that no key
        // or click the person means for Save As cancels the scan behind it.
        const SessionActivity::ModalWindowOpen modal(m_activity);
        PostEnableProgress(0);
        answer = dialog.DoModal();
        PostEnableProgress(1);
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
            // No transfer has begun, so the pending ones are reset as they stand: ending the
            // announced one first would have a feeder take the next sheet only to drop it.
            StopFeeding();
            return;
        }
        if (SavePages(knownPages) == ScanSave::Outcome::Done)
            return;
        // The first file could not be made and the reason was told: the page is still with the
        // source, and the person picks another name or folder.
    }
}

class CScanAppDlg::Session : public SaveSession {
public:
    explicit Session(CScanAppDlg& window) : m_window(window) {}

    StepFailure ImageInfo(TW_IMAGEINFO* info) override { return m_window.GetImageInfo(info); }
    StepFailure PreferredMemSize(uint32_t* size) override { return m_window.GetPreferredMemSize(size); }
    StepFailure TransferMemory(void* buffer, uint32_t* size, TW_UINT16* rc) override {
        return m_window.TransferMemory(buffer, size, rc);
    }
    StepFailure EndTransfer(bool* noneLeft) override { return m_window.EndTransfer(noneLeft); }
    StepFailure ResetTransfers() override { return m_window.ResetTransfers(); }
    void AbandonTransfers() override { m_window.AbandonTransfers(); }
    void StopFeeding() override { m_window.StopFeeding(); }
    void Tell(const std::string& text, bool holdProgress) override {
        if (holdProgress)
            m_window.ShowSaveMessage(text.c_str());
        else
            ::MessageBoxA(m_window.SessionMessageOwner(), text.c_str(), AfxGetApp()->m_pszAppName,
                          kMessageFlags);
    }
    StepCondition AskStepCondition(TwainStep) override {
        StepCondition condition;
        condition.rc = m_window.CallSource(DG_CONTROL, DAT_STATUS, MSG_GET, &condition.status);
        return condition;
    }
    void TellStepFailure(TwainStep step, const StepCondition& condition) override {
        m_window.ShowConditionMessage(step, condition.rc, condition.status, __LINE__);
    }
    bool AskOverwrite(std::string& path, int& overwriteAll, int& cancel, int pageIndex) override {
        return m_window.AskOverwrite(path, overwriteAll, cancel, pageIndex);
    }
    bool ConvertToMrcPdf(const std::string& tiff, const std::string& pdf, bool bilevelRefused) override {
        return m_window.ConvertToMrcPdf(tiff, pdf, bilevelRefused);
    }

private:
    CScanAppDlg& m_window;
};

ScanSave::Outcome CScanAppDlg::SavePages(int knownPages) {
    Session session(*this);
    SaveTarget target;
    target.fileType = m_fileType;
    target.options = m_saveOptions;
    target.outputPath = m_outputPath;
    target.knownPages = knownPages;
    ScanSave save(session, std::move(target));
    const ScanSave::Result result = save.Run();
    m_outputPath = save.OutputPath();
    m_lastSave = result.report;
    return result.outcome;
}

bool CScanAppDlg::ConvertToMrcPdf(const std::string& tiff, const std::string& pdf, bool bilevelRefused) {
    if (tiff.empty() || !PathExists(tiff.c_str()))
        return false;
    if (bilevelRefused) {
        DeleteFileA(tiff.c_str());
        return false;
    }
    // The choices of this save are kept now: the conversion takes a while, and a program ended
    // meanwhile (a logout does not wait) must not lose them with it.
    if (CScanApp* app = ScanApp())
        app->WriteSettings(m_settings);

    HMODULE library = LoadLibraryA(kLibraryName);
    if (library == nullptr) {
        // Said plainly: the pages stay in the TIFF, and no PDF is made.
        WriteLog("%s# %s could not be loaded (%lu): the pages stay in %s", "CScanAppDlg::ConvertToMrcPdf",
                 kLibraryName, static_cast<unsigned long>(GetLastError()), tiff.c_str());
        deleteIfExists(kLibraryLog);
        CString text = LoadAppString(IDS_DSM_NOT_FOUND);
        text.Replace("%1", kLibraryName);
        ShowSaveMessage(text);
        return false;
    }

    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, sizeof program);
    char drive[_MAX_DRIVE] = {}, dir[_MAX_DIR] = {}, fname[_MAX_FNAME] = {}, ext[_MAX_EXT] = {};
    _splitpath(program, drive, dir, fname, ext);
    std::string folder = std::string(drive) + dir;
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();

    // The library writes a name of its own beside the chosen one, which the PDF takes only once it
    // is whole: whatever ends the program meanwhile, the chosen name holds a good PDF (the one that
    // was there, or the new one) and never a part of one.
    std::string working;
    DWORD error = ERROR_SUCCESS;
    if (!takeWorkingName(pdf, &working, &error)) {
        FreeLibrary(library);
        WriteLog("%s# %s cannot be created (%lu): the pages stay in %s", "CScanAppDlg::ConvertToMrcPdf",
                 working.c_str(), static_cast<unsigned long>(error), tiff.c_str());
        ShowSaveMessage(CreateFailureText(error, pdf).c_str());
        return false;
    }

    KQPDFHeader header{1, "", "", "", "", -1, -1};
    KQCfgDirectory configuration{2, folder.c_str()};
    KQAutoLevel skipped{0, -1, -1, -1, -1, -1}; // a record of kind 0: the page steps take their ini values
    const char* failedStep = "KQMRCPDFInit";
    int result = -1;
    bool initialised = false;
    if (auto init = exportOf<InitProc>(library, "KQMRCPDFInit")) {
        result = init(working.c_str(), 1, &header, &configuration, static_cast<void*>(nullptr));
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
    if (result == 0 && endResult != 0) {
        failedStep = "KQMRCPDFEnd";
        result = endResult;
    }
    if (result == 0 && !MoveFileExA(working.c_str(), pdf.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = GetLastError();
        WriteLog("%s# %s could not take the name %s (%lu): the pages stay in %s",
                 "CScanAppDlg::ConvertToMrcPdf", working.c_str(), pdf.c_str(),
                 static_cast<unsigned long>(error), tiff.c_str());
        DeleteFileA(working.c_str());
        ShowSaveMessage(CreateFailureText(error, pdf).c_str());
        return false;
    }
    if (result == 0) {
        // The PDF is whole under its name: only now may the TIFF that keeps the pages go.
        deleteIfExists(kLibraryLog);
        DeleteFileA(tiff.c_str());
        return true;
    }
    // The library's own log is off unless its settings ask for it, so the failure is told here too.
    WriteLog("%s# %s answered %d for %s: the pages stay in %s", "CScanAppDlg::ConvertToMrcPdf", failedStep,
             result, pdf.c_str(), tiff.c_str());
    // A failed conversion keeps the TIFF: the pages are not lost with the PDF. What the library left
    // under its working name goes; a file under the chosen name was never touched.
    deleteIfExists(working);
    CString text;
    text.Format(LoadAppString(IDS_WRITE_FAILED), DisplayName(pdf).c_str());
    ShowSaveMessage(text);
    return false;
}
