/*
 * Shows the version box and lays it out at run time around its picture. DoModal loads the template
 * from the source's own module, then OnInitDialog binds the controls, sizes the window to the
 * picture, reads the version strings from the module's file and places the text lines and the OK
 * button. The order matters, as each placement uses sizes set before it.
 */
#include "netsource/ui/CAboutDlg.h"

#include <cstdio>

#include "common/CQVRN_ModuleVersion.h"
#include "netsource/core/CSourceStrings.h"
#include "platform/mfc/CDataExchange.h"
#include "resources/netsource/resource.h"

namespace netsource_app {

CAboutDlg::CAboutDlg(CWnd* parent) {
    m_pParentWnd = parent;
}

INT_PTR CAboutDlg::DoModal() {
    // Without its template the box is not shown and the caller gets -1.
    if (!::SdLoadDialogTemplate(CSourceStrings::Module(), MAKEINTRESOURCEA(IDD_ABOUT), &m_Template))
        return -1;
    InitModalIndirect(&m_Template, m_pParentWnd);
    return CDialog::DoModal();
}

void CAboutDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ABOUT_PICTURE, m_Picture);
    DDX_Control(dx, IDC_VERSION_LINE, m_VersionLine);
    DDX_Control(dx, IDC_LEGAL_LINE, m_LegalLine);
}

BOOL CAboutDlg::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches the control members to their windows; they
    // cannot be used before it.
    CDialog::OnInitDialog();
    // The picture is the source's own: its module is the resource module while it loads.
    HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(CSourceStrings::Module());
    m_Picture.LoadPng(IDP_ABOUT);
    AfxSetResourceHandle(previous);
    m_Picture.FitToImage();
    m_Picture.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT picture{};
    m_Picture.GetClientRect(&picture);
    // The difference between window and client size is the frame. A window 406 wide with a client
    // width of 400 and a picture of 500 becomes 406 - 400 + 500 = 506.
    RECT window{}, client{};
    GetWindowRect(&window);
    GetClientRect(&client);
    // The client area takes the picture's size; the frame keeps its own.
    SetWindowPos(nullptr, 0, 0, (window.right - window.left) - client.right + picture.right,
                 (window.bottom - window.top) - client.bottom + picture.bottom, SWP_NOMOVE | SWP_NOZORDER);
    // Centring follows the resize because it depends on the final size.
    CenterWindow(m_pParentWnd);

    char path[MAX_PATH] = {};
    CQVRN_ModuleVersion version;
    // If the path or the version data cannot be had, both strings stay empty and the box still
    // opens with blank lines.
    if (::GetModuleFileNameA(CSourceStrings::Module(), path, sizeof path) != 0 &&
        version.LoadFromFile(path)) {
        char text[256] = {};
        if (version.GetString("FileVersion", text, sizeof text))
            m_strVersion = std::string("Version ") + text;
        if (version.GetString("LegalCopyright", text, sizeof text))
            m_strLegal = text;
    }
    // Each row holds a control, its point size, its text and its position in client pixels. The
    // texts are pointers to the members filled above.
    struct Line {
        CFontChangeStatic* control;
        int points;
        const std::string* text;
        int x, y;
    } lines[] = {{&m_VersionLine, 14, &m_strVersion, 27, 350}, {&m_LegalLine, 12, &m_strLegal, 27, 423}};
    for (const Line& line : lines) {
        line.control->SetPointSize(line.points);
        std::snprintf(line.control->m_LogFont.lfFaceName, sizeof line.control->m_LogFont.lfFaceName, "%s",
                      "Arial");
        line.control->m_LogFont.lfCharSet = 0;
        line.control->SetBold(false);
        line.control->ApplyFont();
        line.control->SetTextColor(RGB(255, 255, 255));
        line.control->SetText(line.text->c_str(), false);
        line.control->FitToText();
        line.control->SetWindowPos(nullptr, line.x, line.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // OK sits 15 pixels from the right and bottom edges.
    GetClientRect(&client);
    CWnd* ok = GetDlgItem(IDOK);
    if (ok != nullptr) {
        RECT button{};
        ok->GetWindowRect(&button);
        // The rectangle is in screen coordinates, so only its width and height are used. In a 500
        // by 450 client area a 75 by 23 button lands at 410, 412.
        const int w = button.right - button.left, h = button.bottom - button.top;
        ok->SetWindowPos(nullptr, client.right - 15 - w, client.bottom - 15 - h, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // TRUE leaves the initial focus to the dialog's default choice.
    return TRUE;
}

} // namespace netsource_app
