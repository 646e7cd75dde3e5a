#pragma once
// The class library's file dialog: open or save, a filter in the "text|pattern|…||" form, the
// flags of OPENFILENAMEA, and OnFileNameOK for a last check of the chosen name. The newer
// system dialog is used (the platform reports Windows 6.1), so no dialog-box customisation
// runs: OnInitDialog of a derived class is never called, as on the system's Windows. The newer
// dialog's own customisation is offered instead: check buttons added before DoModal, whose
// states can be read in OnFileNameOK and after the dialog.

#include "platform/mfc/CString.h"
#include "platform/mfc/CWnd.h"

#include <string>
#include <vector>

class CFileDialog : public CCmdTarget {
public:
    CFileDialog(BOOL openFileDialog, LPCSTR defaultExt = nullptr, LPCSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                CWnd* parent = nullptr, DWORD size = 0, BOOL vistaStyle = TRUE);
    ~CFileDialog() override = default;

    OPENFILENAMEA m_ofn{};

    /// IDOK with the chosen path, IDCANCEL when the user cancelled or answers ran out.
    virtual INT_PTR DoModal();
    CString GetPathName() const { return CString(m_file.c_str()); }
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;

    /// Adds a check box under the dialog's type list (before DoModal); E_INVALIDARG for an id
    /// already added, E_UNEXPECTED while the dialog is up.
    HRESULT AddCheckButton(DWORD id, const CString& label, BOOL checked);
    /// The state of an added check box as last shown; E_INVALIDARG for an unknown id.
    HRESULT GetCheckButtonState(DWORD id, BOOL& checked) const;

protected:
    /// A last check of the chosen name: TRUE refuses it and the dialog stays open.
    virtual BOOL OnFileNameOK() { return FALSE; }

private:
    static BOOL check(void* context, const OPENFILENAMEA* ofn);
    BOOL m_open;
    std::string m_filter; // NUL-separated pairs
    std::string m_file;
    char m_buffer[4096] = {};
    CWnd* m_parent;
    struct CheckButton {
        DWORD id;
        std::string label;
        BOOL checked;
    };
    std::vector<CheckButton> m_checkButtons;
    std::vector<SdFileDialogCheckButton> m_shown; // the records the dialog works on while up
    bool m_running = false;
};
