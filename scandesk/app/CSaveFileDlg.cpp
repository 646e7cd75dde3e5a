#include "scandesk/app/CSaveFileDlg.h"

#include <cstring>
#include <string>

#include "platform/mfc/CWinApp.h"
#include "resources/scandesk/resource.h"
#include "scandesk/app/AppStrings_internal.h"
#include "scandesk/app/CJPEGOptionDlg.h"
#include "scandesk/app/CMRCPDFOptionDlg.h"
#include "scandesk/app/CPDFOptionDlg.h"

namespace {
constexpr DWORD kMaxName = 260;

// The folder of a chosen path with its trailing separator, "." for a bare name.
std::string folderOf(const std::string& path) {
    char drive[_MAX_DRIVE] = {}, dir[_MAX_DIR] = {}, fname[_MAX_FNAME] = {}, ext[_MAX_EXT] = {};
    _splitpath(path.c_str(), drive, dir, fname, ext);
    const std::string folder = std::string(drive) + dir;
    return folder.empty() ? std::string(".") : folder;
}

// True when a new file can be made in `folder`: one is made there and removed again. Permissions
// alone do not tell (an administrator passes them on a read-only disk, or a folder of the system).
bool folderTakesFiles(const std::string& folder) {
    char probe[MAX_PATH] = {};
    if (GetTempFileNameA(folder.c_str(), "sd", 0, probe) == 0)
        return false;
    DeleteFileA(probe);
    return true;
}
} // namespace

CSaveFileDlg::CSaveFileDlg(LPCSTR filter, CWnd* parent)
    : CFileDialog(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, filter, parent) {
    m_ofn.nMaxFile = kMaxName;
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

int CSaveFileDlg::GetFileType() const {
    return m_ofn.nFilterIndex >= 1 && m_ofn.nFilterIndex <= 5 ? static_cast<int>(m_ofn.nFilterIndex) : 0;
}

int CSaveFileDlg::GetJpegQualityLevel() const {
    const int type = GetFileType();
    if (type == 2)
        return m_nJpegQuality + 1;
    if (type == 4 && m_nPdfGrayCompression != 0)
        return m_nPdfJpegQuality + 1;
    return 0;
}

int CSaveFileDlg::GetTiffCompression() const {
    const int type = GetFileType();
    return type == 1 || type == 3 ? m_nTiffCompression : 0;
}

BOOL CSaveFileDlg::OnFileNameOK() {
    if (CFileDialog::OnFileNameOK())
        return TRUE;
    // A folder that takes no file is said so now, while another can be chosen and before any page
    // is taken from the source.
    const std::string folder = folderOf(std::string(GetPathName()));
    if (!folderTakesFiles(folder)) {
        CString text;
        text.Format(scandesk_app::LoadAppString(IDS_FOLDER_NOT_WRITABLE), folder.c_str());
        AfxMessageBox(text, scandesk_app::kMessageFlags);
        return TRUE;
    }
    m_nAskOptions = OptionsBoxState();
    if (!m_nAskOptions)
        return FALSE;
    INT_PTR answer = IDOK;
    switch (GetFileType()) {
    case 2: {
        CJPEGOptionDlg dialog(this);
        answer = dialog.DoModal();
        break;
    }
    case 4: {
        CPDFOptionDlg dialog(this);
        answer = dialog.DoModal();
        break;
    }
    case 5: {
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
