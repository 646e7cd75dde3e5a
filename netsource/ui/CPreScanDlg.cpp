/*
 * Runs the modeless progress dialogs of a prescan and a scan, and the notice shown while a cancel
 * request is under way. Constructing an object tries to create its window and destroying the
 * object removes it, so window and object share one life. In between, callers feed page, size and
 * status text through the CScanProgress methods, and ShowStopping and RestoreText swap a stopping
 * message in and out. The saved message text doubles as the sign that such a message is up.
 */
#include "netsource/ui/CPreScanDlg.h"

#include <cstdio>

#include "netsource/core/CScanJob.h"
#include "netsource/core/CSourceStrings.h"
#include "platform/ui/commctrl.h"
#include "resources/netsource/resource.h"

namespace {

constexpr unsigned kStopping = 23050, kPageText = 600;

std::string progressItemText(HWND dialog, int id) {
    char text[512] = {};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The last size text any scan dialog wrote; shared by all of them for the life of the process.
std::string& lastSizeText() {
    static std::string text;
    return text;
}

} // namespace

CPreScanDlg::CPreScanDlg(CWnd* parent) : CPreScanDlg(parent, IDD_PRESCAN_PROGRESS) {}

CPreScanDlg::CPreScanDlg(CWnd* parent, UINT templateId) : m_pOwnerDialog(parent) {
    CreateFromResources(templateId, parent);
}

// The constructor drops this result, so a missing template or a failed creation shows only as a
// null m_hWnd. That is why several of the methods below test the handle before they use it.
bool CPreScanDlg::CreateFromResources(UINT templateId, CWnd* parent) {
    sdui::DialogTemplate t;
    if (!::SdLoadDialogTemplate(CSourceStrings::Module(), MAKEINTRESOURCEA(static_cast<WORD>(templateId)),
                                &t))
        return false;
    return CreateIndirect(t, parent) != FALSE;
}

CPreScanDlg::~CPreScanDlg() {
    if (m_hWnd != nullptr)
        DestroyWindow();
    // The owner is reached through a stored pointer, so the CWnd object behind it must outlive
    // this dialog; IsWindow covers only the case that its window has gone.
    if (m_pOwnerDialog != nullptr && ::IsWindow(m_pOwnerDialog->m_hWnd)) {
        ::BringWindowToTop(m_pOwnerDialog->m_hWnd);
        ::EnableWindow(m_pOwnerDialog->m_hWnd, TRUE);
        // Clicks on Prescan made while the job ran must not start another prescan now.
        HWND prescan = ::GetDlgItem(m_pOwnerDialog->m_hWnd, 1029);
        MSG message;
        // The null test matters: PeekMessage with a null window would remove mouse messages of
        // every window of this thread.
        while (prescan != nullptr &&
               ::PeekMessageA(&message, prescan, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
        }
    }
}

void CPreScanDlg::OnCancel() {
    if (m_bCancellable && m_pJob != nullptr)
        m_pJob->Cancel();
    // The job ends itself and then destroys this dialog; the window only goes out of sight.
    ShowWindow(SW_HIDE);
}

bool CPreScanDlg::ShowStopping(const std::string& first, const std::string& second) {
    // Saved only while nothing is saved yet, so a second call does not overwrite the original text
    // with the stopping message.
    if (m_strSavedMessage.empty())
        m_strSavedMessage = progressItemText(m_hWnd, IDC_MESSAGE_LINE);
    if (progressItemText(m_hWnd, IDC_MESSAGE_LINE) == CSourceStrings::Get(kStopping))
        return false;
    SetDlgItemText(IDC_MESSAGE_LINE, first.c_str());
    SetDlgItemText(IDC_STATUS_LINE, second.c_str());
    return true;
}

bool CPreScanDlg::RestoreText() {
    if (m_strSavedMessage.empty())
        return false;
    SetDlgItemText(IDC_MESSAGE_LINE, m_strSavedMessage.c_str());
    m_strSavedMessage.clear();
    SetDlgItemText(IDC_STATUS_LINE, "");
    return true;
}

void CPreScanDlg::Repaint() {
    if (m_hWnd)
        UpdateWindow();
}

void CPreScanDlg::EnableWindow(bool enable) {
    if (m_hWnd == nullptr)
        return;
    // The qualifier is needed: an unqualified call would find this class's own bool version and
    // recurse without end.
    CWnd::EnableWindow(enable ? TRUE : FALSE);
    BringWindowToTop();
}

void CPreScanDlg::SetStatusLine(const std::string& text) {
    if (m_hWnd != nullptr && progressItemText(m_hWnd, IDC_STATUS_LINE) != text)
        SetDlgItemText(IDC_STATUS_LINE, text.c_str());
}

// A modeless dialog has no message loop of its own; the loop that runs meanwhile must offer its
// messages here, or Tab, Enter and Escape do not work in the dialog.
bool CPreScanDlg::IsDialogMessage(MSG* message) {
    return m_hWnd != nullptr && ::IsDialogMessageA(m_hWnd, message) != FALSE;
}

// ---- scan progress ------------------------------------------------------------------------------

CScanDlg::CScanDlg(CWnd* parent) : CPreScanDlg(parent, IDD_SCAN_PROGRESS) {}

void CScanDlg::SetPage(int page) {
    char text[64] = {};
    if (page != 0)
        std::snprintf(text, sizeof text, CSourceStrings::Get(kPageText).c_str(), page);
    SetDlgItemText(IDC_PAGE_TEXT, text);
}

// Sizes are divided by 1024 before they are multiplied, which keeps the product within 32 bits for
// any unsigned value. 1572864 bytes give 1536 KiB, 153600 >> 10 is 150, and 150 % 100 makes
// "1.50M". Digits are cut, not rounded, so 1 to 1023 bytes read "0k".
std::string CScanDlg::SizeText(unsigned done) {
    char text[32] = {};
    if (done >= 10485760u)
        std::snprintf(text, sizeof text, "%d.%dM", static_cast<int>(done >> 20),
                      static_cast<int>(((done / 1024 * 10) >> 10) % 10));
    else if (done >= 1048576u)
        std::snprintf(text, sizeof text, "%d.%.2dM", static_cast<int>(done >> 20),
                      static_cast<int>(((done / 1024 * 100) >> 10) % 100));
    else if (done > 0)
        std::snprintf(text, sizeof text, "%dk", static_cast<int>(done / 1024));
    return text;
}

void CScanDlg::SetProgress(unsigned done, unsigned total) {
    if (total != 0) {
        // Range and position are both halved, because the bar works with signed 32-bit values and
        // a byte count may reach 4 GiB. The two must keep the same divisor.
        SendDlgItemMessage(IDC_PROGRESS, PBM_SETRANGE32, 0, static_cast<LPARAM>(total / 2));
        SendDlgItemMessage(IDC_PROGRESS, PBM_SETSTEP, total / 200);
    }
    SendDlgItemMessage(IDC_PROGRESS, PBM_SETPOS, done / 2);
    const std::string text = SizeText(done);
    if (text != lastSizeText()) {
        lastSizeText() = text;
        SetDlgItemText(IDC_TRANSFERRED, text.c_str());
    }
}

bool CScanDlg::ShowStopping(const std::string& first, const std::string& second) {
    // Tested before the base call, since that call may fill the saved message and so end the
    // first-time case.
    if (m_strSavedMessage.empty()) {
        ::ShowWindow(::GetDlgItem(m_hWnd, IDC_MESSAGE_LINE), SW_SHOW);
        for (int id : {IDC_SIZE_LABEL, IDC_TRANSFERRED, IDC_PAGE_TEXT})
            ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
    }
    return CPreScanDlg::ShowStopping(first, second);
}

bool CScanDlg::RestoreText() {
    if (m_strSavedMessage.empty())
        return false;
    m_strSavedMessage.clear();
    SetDlgItemText(IDC_MESSAGE_LINE, "");
    SetDlgItemText(IDC_STATUS_LINE, "");
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_MESSAGE_LINE), SW_HIDE);
    for (int id : {IDC_SIZE_LABEL, IDC_TRANSFERRED, IDC_PAGE_TEXT})
        ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_SHOWNOACTIVATE);
    return true;
}

// ---- cancel notice ------------------------------------------------------------------------------

CCancelDlg::CCancelDlg(CWnd* parent) {
    // Only a dialog this notice disabled is enabled again with it: one the transfer window or
    // the end of a job holds stays held when the notice goes.
    if (parent != nullptr && ::IsWindow(parent->m_hWnd) && ::IsWindowEnabled(parent->m_hWnd)) {
        m_hDisabled = parent->m_hWnd;
        ::EnableWindow(m_hDisabled, FALSE);
    }
    sdui::DialogTemplate t;
    if (::SdLoadDialogTemplate(CSourceStrings::Module(), MAKEINTRESOURCEA(IDD_CANCELLING), &t))
        CreateIndirect(t, parent);
}

CCancelDlg::~CCancelDlg() {
    // The parent is enabled before the notice is destroyed; while it is still disabled Windows can
    // pass activation to some other window.
    if (m_hDisabled != nullptr && ::IsWindow(m_hDisabled))
        ::EnableWindow(m_hDisabled, TRUE);
    if (m_hWnd != nullptr)
        DestroyWindow();
}
