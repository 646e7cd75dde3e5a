#include "scandesk/app/CSaveFileDlg.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <strings.h>

#include "platform/mfc/CWinApp.h"
#include "resources/scandesk/resource.h"
#include "scandesk/app/AppStrings_internal.h"
#include "scandesk/app/CJPEGOptionDlg.h"
#include "scandesk/app/CMRCPDFOptionDlg.h"
#include "scandesk/app/CPDFOptionDlg.h"
#include "scandesk/app/CreateFailure.h"
#include "scandesk/app/SaveFileNames.h"

namespace {
constexpr DWORD kMaxName = 260;

// True when a new file can be made in `folder`: one is made there and removed again. Permissions
// alone do not tell (an administrator passes them on a read-only disk, or a folder of the system).
// The probe is named here rather than by the system's temporary-name call, which refuses a folder
// deeper than its fixed buffer although files can be made there.
bool folderTakesFiles(const std::string& folder) {
    std::string base = folder;
    if (!base.empty() && base.back() != '\\' && base.back() != '/')
        base += '\\';
    const DWORD seed = GetTickCount() ^ GetCurrentProcessId();
    for (DWORD n = 0; n < 64; ++n) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>((seed + n) & 0xFFFF));
        const std::string probe = base + "sd" + hex + ".TMP";
        HANDLE file =
            CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            DeleteFileA(probe.c_str());
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

bool endsWithNoCase(const std::string& text, const std::string& tail) {
    if (tail.size() > text.size())
        return false;
    return strcasecmp(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

// True when the file system takes `path`'s name: asking for the file's attributes tells a name
// longer than its limit (255 bytes on most disks) from one that is merely not there yet.
bool nameFitsTheFileSystem(const std::string& path) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    return !IsNameFailure(GetLastError());
}

// The most characters the name of `path` (without its extension) may have for the name of page
// `lastPage` to fit the file system too, counted in the characters of that name (one of the
// person's letters may take several bytes); 0 when not even one does.
int charactersForNumberedNames(const std::string& path, int lastPage) {
    const SplitPathParts parts = SplitSavePath(path);
    std::string stem = parts.fname;
    auto characters = [](const std::string& text) {
        int n = 0;
        for (const char c : text)
            n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        return n;
    };
    while (!stem.empty()) {
        if (nameFitsTheFileSystem(PageFileName(parts.drive + parts.dir + stem + parts.ext, lastPage)))
            return characters(stem);
        // The last character goes whole: its continuation bytes, then its first byte.
        while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80)
            stem.pop_back();
        if (!stem.empty())
            stem.pop_back();
    }
    return 0;
}
} // namespace

CSaveFileDlg::CSaveFileDlg(LPCSTR filter, CWnd* parent)
    : CFileDialog(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, filter, parent) {
    // The chosen path comes back in the base's whole buffer: a folder deeper than 260 characters,
    // which the settings keep and the writers take, is as good a place to save as any other.
}

void CSaveFileDlg::SetInitialName(const char* name) {
    std::strncpy(m_ofn.lpstrFile, name, kMaxName - 1);
    m_ofn.lpstrFile[kMaxName - 1] = '\0';
}

INT_PTR CSaveFileDlg::DoModal() {
    // Before the first save "Type" is 0: the dialog opens with its first filter.
    if (m_ofn.nFilterIndex == 0)
        m_ofn.nFilterIndex = 1;
    m_ofn.lpstrInitialDir = m_initialFolder.empty() ? nullptr : m_initialFolder.c_str();
    // The check box is added once; a second showing keeps its state.
    BOOL shown = FALSE;
    if (GetCheckButtonState(IDC_SAVE_OPTIONS, shown) != S_OK)
        AddCheckButton(IDC_SAVE_OPTIONS, scandesk_app::LoadAppString(IDS_ASK_OPTIONS),
                       m_nAskOptions ? TRUE : FALSE);
    const INT_PTR answer = CFileDialog::DoModal();
    return answer;
}

int CSaveFileDlg::OptionsBoxState() const {
    BOOL checked = FALSE;
    return GetCheckButtonState(IDC_SAVE_OPTIONS, checked) == S_OK && checked ? 1 : 0;
}

SaveFileType CSaveFileDlg::GetFileType() const {
    return SaveFileTypeOf(m_ofn.nFilterIndex);
}

std::string CSaveFileDlg::SavedPath() const {
    std::string path(GetPathName());
    UINT extensionId = 0;
    switch (GetFileType()) {
    case SaveFileType::Tiff:
        extensionId = IDS_EXT_TIF;
        break;
    case SaveFileType::Jpeg:
        extensionId = IDS_EXT_JPG;
        break;
    case SaveFileType::MultipageTiff:
    case SaveFileType::CompactPdf: // the TIFF the high-compression PDF is made from
        extensionId = IDS_EXT_MULTI_TIF;
        break;
    case SaveFileType::Pdf:
        extensionId = IDS_EXT_PDF;
        break;
    case SaveFileType::None:
        return path;
    }
    const std::string extension(scandesk_app::LoadAppString(extensionId).GetString());
    if (!endsWithNoCase(path, extension))
        path += extension;
    return path;
}

int CSaveFileDlg::GetJpegQualityLevel() const {
    const SaveFileType type = GetFileType();
    if (type == SaveFileType::Jpeg)
        return m_nJpegQuality + 1;
    if (type == SaveFileType::Pdf && m_nPdfGrayCompression != 0)
        return m_nPdfJpegQuality + 1;
    return 0;
}

int CSaveFileDlg::GetTiffCompression() const {
    const SaveFileType type = GetFileType();
    return type == SaveFileType::Tiff || type == SaveFileType::MultipageTiff ? m_nTiffCompression : 0;
}

BOOL CSaveFileDlg::OnFileNameOK() {
    if (CFileDialog::OnFileNameOK())
        return TRUE;
    // A line break or a tab pasted with the name is no part of a file name: the name is refused in
    // words rather than saved as something else.
    if (HasControlCharacter(std::string(GetPathName()))) {
        AfxMessageBox(ControlCharacterText().c_str(), scandesk_app::kMessageFlags);
        return TRUE;
    }
    // A folder that takes no file is said so now, while another can be chosen and before any page
    // is taken from the source.
    const std::string folder = FolderOf(std::string(GetPathName()));
    if (!folderTakesFiles(folder)) {
        CString text;
        text.Format(scandesk_app::LoadAppString(IDS_FOLDER_NOT_WRITABLE), folder.c_str());
        AfxMessageBox(text, scandesk_app::kMessageFlags);
        return TRUE;
    }
    // A name the file system cannot take is refused here too, while the page is still with the
    // source: found only when the file is made, it would cost the page.
    // With one file a page the later pages are named by number, the longest number the batch can
    // reach the longest name: it must fit as well, or a page would be fed and then lost for its name.
    const std::string saved = SavedPath();
    const bool numbered = GetFileType() == SaveFileType::Tiff || GetFileType() == SaveFileType::Jpeg;
    if (!nameFitsTheFileSystem(saved)) {
        AfxMessageBox(CreateFailureText(ERROR_FILENAME_EXCED_RANGE, saved).c_str(),
                      scandesk_app::kMessageFlags);
        return TRUE;
    }
    // A folder (or a link that leads nowhere) under the name of the file, or of the PDF a
    // high-compression save makes, cannot be replaced by the file: said now, before a sheet is fed
    // for it.
    std::string target = saved;
    if (GetFileType() == SaveFileType::CompactPdf) // "<name>.tif" makes "<name>.pdf"
        target = saved.substr(0, saved.rfind('.')) + scandesk_app::LoadAppString(IDS_EXT_PDF).GetString();
    const NameHolder holder = HolderOfName(target);
    if (holder == NameHolder::Folder || holder == NameHolder::Other) {
        AfxMessageBox(NameHolderText(holder, target).c_str(), scandesk_app::kMessageFlags);
        return TRUE;
    }
    const std::string lastName = numbered ? PageFileName(saved, m_nLastPageNumber) : std::string();
    if (!lastName.empty() && !nameFitsTheFileSystem(lastName)) {
        // The name the person typed fits; the numbers of its later pages make it too long. Said
        // with what the person can change: how long the name may be.
        const int most = charactersForNumberedNames(saved, m_nLastPageNumber);
        const std::string text = most > 0 ? NumberedNameTooLongText(saved, most)
                                          : CreateFailureText(ERROR_FILENAME_EXCED_RANGE, lastName);
        AfxMessageBox(text.c_str(), scandesk_app::kMessageFlags);
        return TRUE;
    }
    m_nAskOptions = OptionsBoxState();
    if (!m_nAskOptions)
        return FALSE;
    INT_PTR answer = IDOK;
    switch (GetFileType()) {
    case SaveFileType::Jpeg: {
        CJPEGOptionDlg dialog(this);
        answer = dialog.DoModal();
        break;
    }
    case SaveFileType::Pdf: {
        CPDFOptionDlg dialog(this);
        answer = dialog.DoModal();
        break;
    }
    case SaveFileType::CompactPdf: {
        CMRCPDFOptionDlg dialog(this);
        answer = dialog.DoModal();
        break;
    }
    default:
        m_nTiffCompression = 0;
        break;
    }
    return answer == IDOK ? FALSE : TRUE;
}
