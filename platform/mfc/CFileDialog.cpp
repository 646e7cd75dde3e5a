/*
 * The constructor fills an OPENFILENAMEA whose pointers lead into this object's own filter and
 * path buffers, and DoModal runs the dialog on it. While the dialog is up, check copies the
 * candidate path into m_file and lets OnFileNameOK judge it. The name getters only cut up m_file,
 * so they work both inside that callback and afterwards.
 */
#include "platform/mfc/CFileDialog.h"

#include "platform/mfc/CWinApp.h"

#include <cstring>

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defaultExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         CWnd* parent, DWORD, BOOL)
    : m_open(openFileDialog), m_parent(parent) {
    if (filter != nullptr) {
        // "Text|*.ext|Text|*.ext||" becomes the NUL-separated pairs the dialog reads.
        m_filter = filter;
        for (char& c : m_filter) {
            if (c == '|')
                c = '\0';
        }
        // With the terminator of c_str this gives the double NUL that ends the list, even for a
        // filter without its closing bars: "A|*.a" becomes A, NUL, *.a, NUL, NUL.
        m_filter.push_back('\0');
    }
    if (fileName != nullptr)
        std::strncpy(m_buffer, fileName, sizeof m_buffer - 1);
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.lpstrFilter = m_filter.empty() ? nullptr : m_filter.c_str();
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrFile = m_buffer;
    m_ofn.nMaxFile = sizeof m_buffer;
    // Only the pointer is kept, so the caller's extension string must live until DoModal is done.
    m_ofn.lpstrDefExt = defaultExt;
    m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLESIZING;
}

HRESULT CFileDialog::AddCheckButton(DWORD id, const CString& label, BOOL checked) {
    // The records in m_shown point at the label strings and match m_checkButtons by index; growing
    // the list now would break both.
    if (m_running)
        return E_UNEXPECTED;
    for (const CheckButton& b : m_checkButtons) {
        if (b.id == id)
            return E_INVALIDARG;
    }
    m_checkButtons.push_back({id, std::string(label), checked ? TRUE : FALSE});
    return S_OK;
}

HRESULT CFileDialog::GetCheckButtonState(DWORD id, BOOL& checked) const {
    for (size_t i = 0; i < m_checkButtons.size(); ++i) {
        if (m_checkButtons[i].id == id) {
            checked = m_running ? m_shown[i].checked : m_checkButtons[i].checked;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

BOOL CFileDialog::check(void* context, const OPENFILENAMEA*) {
    auto* self = static_cast<CFileDialog*>(context);
    self->m_file = self->m_ofn.lpstrFile;
    // The answer is turned round: OnFileNameOK says TRUE to refuse, this callback says FALSE.
    return self->OnFileNameOK() ? FALSE : TRUE;
}

INT_PTR CFileDialog::DoModal() {
    CWnd* owner = m_parent != nullptr ? m_parent : AfxGetMainWnd();
    m_ofn.hwndOwner = owner != nullptr ? owner->m_hWnd : nullptr;
    m_ofn.lpstrFile = m_buffer;
    m_shown.clear();
    for (const CheckButton& b : m_checkButtons)
        m_shown.push_back({b.id, b.label.c_str(), b.checked});
    m_running = true;
    const BOOL chosen = SdRunFileDialogEx(&m_ofn, m_open ? FALSE : TRUE, &CFileDialog::check, this,
                                          m_shown.data(), static_cast<DWORD>(m_shown.size()));
    m_running = false;
    // The states are copied back before the result is looked at, so a cancelled dialog keeps its
    // ticks too.
    for (size_t i = 0; i < m_checkButtons.size(); ++i)
        m_checkButtons[i].checked = m_shown[i].checked;
    if (!chosen)
        return IDCANCEL;
    m_file = m_ofn.lpstrFile;
    return IDOK;
}

CString CFileDialog::GetFileName() const {
    size_t cut = m_file.find_last_of("\\/");
    return CString(cut == std::string::npos ? m_file.c_str() : m_file.c_str() + cut + 1);
}

CString CFileDialog::GetFileExt() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    // Only the last dot counts: "a.tar.gz" has the extension "gz" and the title "a.tar".
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const {
    size_t cut = m_file.find_last_of("\\/");
    return cut == std::string::npos ? CString() : CString(m_file.substr(0, cut));
}
