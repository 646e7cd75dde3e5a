/*
 * Lays out the About box at run time from the size of its picture. The base OnInitDialog must run
 * first, since it triggers the data exchange that attaches the three controls. The picture then
 * sets the client size, the text lines and the OK button are placed over it, and the finished
 * window is centred.
 */
#include "scandesk/app/CAboutDlg.h"

#include <cstring>

#include "common/CQVRN_ModuleVersion.h"
#include "platform/mfc/CDataExchange.h"
#include "platform/mfc/CRect.h"
#include "resources/scandesk/resource.h"

namespace {

constexpr int kMargin = 15;

// The font is applied and the text set before FitToText, so that the measured size belongs to what
// is shown. Only the width and height of the screen rectangle are used; x and y are client
// coordinates of the dialog.
void placeLine(CFontChangeStatic& line, int points, const CString& text, int x, int y) {
    line.SetPointSize(points);
    std::strcpy(line.m_LogFont.lfFaceName, "Arial");
    line.m_LogFont.lfCharSet = 0;
    line.SetBold(false);
    line.ApplyFont();
    line.SetTextColor(RGB(255, 255, 255));
    line.SetText(text, false);
    line.FitToText();
    CRect rect;
    line.GetWindowRect(&rect);
    line.MoveWindow(x, y, rect.Width(), rect.Height());
}

} // namespace

namespace scandesk_app {

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX, nullptr) {}

void CAboutDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ABOUT_PICTURE, m_picture);
    DDX_Control(dx, IDC_ABOUT_VERSION, m_version);
    DDX_Control(dx, IDC_ABOUT_LEGAL, m_legal);
}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    CString name, item;
    name.LoadString(IDS_APP_NAME);
    item.LoadString(IDS_ABOUTBOX);
    CString title = name + item;
    int cut = title.Find("(&A)...");
    // The menu suffix is cut off for the caption; a title without it stays whole.
    if (cut >= 0)
        title = title.Left(cut);
    SetWindowText(title);

    m_picture.LoadPng(IDP_ABOUT);
    m_picture.FitToImage();
    CRect picture;
    m_picture.GetWindowRect(&picture);
    m_picture.MoveWindow(0, 0, picture.Width(), picture.Height());

    // The client area takes exactly the picture's size.
    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // Window minus client is the frame: with a window 306 wide, a client area of 300 and a picture
    // of 400, the new width is 406.
    const int width = window.Width() - client.Width() + picture.Width();
    const int height = window.Height() - client.Height() + picture.Height();
    SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    CQVRN_ModuleVersion version;
    // When the version data or one of its strings cannot be read, the text stays empty and its
    // line is still placed.
    if (version.LoadFromModule(nullptr)) {
        char value[256] = {};
        if (version.GetString("FileVersion", value, sizeof value))
            m_versionText = CString("Version ") + value;
        if (version.GetString("LegalCopyright", value, sizeof value))
            m_legalText = value;
    }
    placeLine(m_version, 14, m_versionText, 27, 297);
    placeLine(m_legal, 12, m_legalText, 27, 423);

    if (CWnd* ok = GetDlgItem(IDOK)) {
        CRect button;
        ok->GetWindowRect(&button);
        // Read again, because the resize above changed the client area.
        GetClientRect(&client);
        ok->MoveWindow(client.right - kMargin - button.Width(), client.bottom - kMargin - button.Height(),
                       button.Width(), button.Height());
    }

    GetWindowRect(&window);
    const int screenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYFULLSCREEN);
    // The height grows by one pixel, and the centring counts it: 339 on a screen height of 740
    // becomes 340 with its top at 200.
    SetWindowPos(nullptr, (screenWidth - window.Width()) / 2, (screenHeight - window.Height() - 1) / 2,
                 window.Width(), window.Height() + 1, SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

} // namespace scandesk_app
