// The application side of TWAIN: the manager, the application's identity, the source list of the
// product family, open / enable / close, the transfer wrappers and the condition-code messages.

#include <cstdio>
#include <cstring>
#include <string>

#include "common/LogWriter.h"
#include "platform/base/CodePage.h"
#include "platform/mfc/CString.h"
#include "resources/scandesk/resource.h"
#include "scandesk/app/AppStrings_internal.h"
#include "scandesk/app/CScanApp.h"
#include "scandesk/app/CScanAppDlg.h"

using scandesk_app::kMessageFlags;
using scandesk_app::LoadAppString;

namespace {

/// The name of this unit in the message shown when a failure's condition code cannot be had.
constexpr const char* kUnitName = "ScanAppDlg";
/// The timer that asks a refused close sequence again, and its period.
constexpr UINT_PTR kCloseRetryTimer = 0x5D01;
constexpr UINT kCloseRetryMs = 100;

// The string that tells the failure of `step`, with the condition code for its %d (the open-source
// message names the driver and shows no code).
UINT conditionStringOf(TwainStep step) {
    switch (step) {
    case TwainStep::OpenManager:
        return IDS_ERR_OPENDSM;
    case TwainStep::OpenSource:
        return IDS_ERR_OPENDS;
    case TwainStep::EnableSource:
        return IDS_ERR_ENABLEDS;
    case TwainStep::DisableSource:
        return IDS_ERR_DISABLEDS;
    case TwainStep::CloseSource:
        return IDS_ERR_CLOSEDS;
    case TwainStep::CloseManager:
        return IDS_ERR_CLOSEDSM;
    case TwainStep::ListSources:
        return IDS_ERR_GETDSLIST;
    case TwainStep::MemorySetup:
        return IDS_ERR_SETUPXFER;
    case TwainStep::MemoryTransfer:
        return IDS_ERR_IMAGEXFER;
    case TwainStep::PendingTransfers:
        return IDS_ERR_PENDINGXFERS;
    case TwainStep::ImageInfo:
        return IDS_ERR_IMAGEINFO;
    }
    return IDS_NO_CONDITION_CODE;
}

// Copies `text` into a TW_STR32 field: at most 33 bytes, never cutting a UTF-8 character.
void copyStr32(char (&field)[34], const char* text) {
    const size_t n = SdUtf8CutLength(text, sizeof field - 1);
    std::memcpy(field, text, n);
    std::memset(field + n, 0, sizeof field - n);
}

} // namespace

DWORD CScanAppDlg::s_sourceReleaseWaitMs = 30000;

TW_UINT16 CScanAppDlg::CallManager(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    if (m_pDsmEntry == nullptr)
        return TWRC_FAILURE;
    return m_pDsmEntry(&m_appIdentity, nullptr, dg, dat, msg, data);
}

TW_UINT16 CScanAppDlg::CallSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    if (m_pDsmEntry == nullptr)
        return TWRC_FAILURE;
    return m_pDsmEntry(&m_appIdentity, &m_sourceIdentity, dg, dat, msg, data);
}

int CScanAppDlg::ShowConditionMessage(TwainStep step, bool toSource, int line) {
    TW_STATUS status{};
    TW_UINT16 rc = toSource ? CallSource(DG_CONTROL, DAT_STATUS, MSG_GET, &status)
                            : CallManager(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    return ShowConditionMessage(step, rc, status, line);
}

int CScanAppDlg::ShowConditionMessage(TwainStep step, TW_UINT16 statusRc, const TW_STATUS& status, int line) {
    if (statusRc == TWRC_SUCCESS && status.ConditionCode == TWCC_OPERATIONERROR) {
        // The source has told the person already: a second box would only repeat it, in
        // TWAIN's words.
        WriteLog("%s# condition %d at line %d: the source has shown its own message", "CScanAppDlg",
                 static_cast<int>(status.ConditionCode), line);
        return status.ConditionCode;
    }
    CString text;
    if (statusRc == TWRC_SUCCESS) {
        text.Format(LoadAppString(conditionStringOf(step)), static_cast<int>(status.ConditionCode));
    } else {
        text.Format(LoadAppString(IDS_NO_CONDITION_CODE), kUnitName, line);
    }
    PostEnableProgress(0);
    ::MessageBoxA(SessionMessageOwner(), text, AfxGetApp()->m_pszAppName, kMessageFlags);
    PostEnableProgress(1);
    return statusRc == TWRC_SUCCESS ? status.ConditionCode : 0;
}

int CScanAppDlg::LoadSourceManager() {
    // Loaded once for the life of the window: a later Scan reuses it rather than counting one
    // more load that is never undone.
    if (m_hDsmLibrary != nullptr && m_hDsmLibrary != reinterpret_cast<HMODULE>(-1) && m_pDsmEntry != nullptr)
        return 0;
    char small[MAX_PATH] = {};
    std::string folder;
    UINT n = GetWindowsDirectoryA(small, 246);
    if (n >= 246) {
        std::string large(n + 14, '\0');
        n = GetWindowsDirectoryA(large.data(), static_cast<UINT>(large.size()));
        folder.assign(large.c_str());
    } else {
        folder.assign(small, n);
    }
    const std::string path = folder + "\\TWAIN_32.DLL";
    m_hDsmLibrary = LoadLibraryA(path.c_str());
    if (m_hDsmLibrary == nullptr) {
        CString text = LoadAppString(IDS_DSM_NOT_FOUND);
        text.Replace("%1", path.c_str());
        AfxMessageBox(text, kMessageFlags);
        return IDS_DSM_NOT_FOUND;
    }
    m_pDsmEntry = reinterpret_cast<DSMENTRYPROC>(
        reinterpret_cast<void (*)()>(GetProcAddress(m_hDsmLibrary, MAKEINTRESOURCEA(1))));
    if (m_pDsmEntry == nullptr) {
        CString text = LoadAppString(IDS_DSM_DAMAGED);
        text.Replace("%1", path.c_str());
        AfxMessageBox(text, kMessageFlags);
        return IDS_DSM_DAMAGED;
    }
    return 0;
}

int CScanAppDlg::OpenSourceManager() {
    std::memset(&m_appIdentity, 0, sizeof m_appIdentity);
    m_appIdentity.Id = 0;
    m_appIdentity.Version.MajorNum = 0;
    m_appIdentity.Version.MinorNum = 0;
    m_appIdentity.Version.Language = 68;
    m_appIdentity.Version.Country = TWCY_JAPAN;
    copyStr32(m_appIdentity.Version.Info, LoadAppString(IDS_APP_INFO));
    m_appIdentity.ProtocolMajor = TWON_PROTOCOLMAJOR;
    m_appIdentity.ProtocolMinor = TWON_PROTOCOLMINOR;
    m_appIdentity.SupportedGroups = DG_CONTROL | DG_IMAGE;
    copyStr32(m_appIdentity.Manufacturer, LoadAppString(IDS_MANUFACTURER));
    copyStr32(m_appIdentity.ProductFamily, LoadAppString(IDS_PRODUCT_FAMILY));
    copyStr32(m_appIdentity.ProductName, LoadAppString(IDS_PRODUCT_NAME));
    HWND parent = m_hWnd;
    if (CallManager(DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) == TWRC_SUCCESS)
        return 0;
    const int code = ShowConditionMessage(TwainStep::OpenManager, false, __LINE__);
    return code != 0 ? code : -1;
}

int CScanAppDlg::OpenSource() {
    if (CallManager(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &m_sourceIdentity) == TWRC_SUCCESS)
        return 0;
    ShowConditionMessage(TwainStep::OpenSource, false, __LINE__);
    return IDS_ERR_OPENDS;
}

int CScanAppDlg::EnableSource() {
    TW_USERINTERFACE ui{};
    ui.ShowUI = 1;
    ui.ModalUI = 0;
    ui.hParent = m_hWnd;
    if (CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) == TWRC_SUCCESS)
        return 0;
    ShowConditionMessage(TwainStep::EnableSource, true, __LINE__);
    return IDS_ERR_ENABLEDS;
}

int CScanAppDlg::CloseSourceManager() {
    HWND parent = m_hWnd;
    if (CallManager(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent) != TWRC_SUCCESS) {
        ShowConditionMessage(TwainStep::CloseManager, false, __LINE__);
    }
    return 0;
}

void CScanAppDlg::UndoScanSteps(bool sourceOpen) {
    // Quietly: the failing step has shown its message already.
    if (sourceOpen)
        CallManager(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_sourceIdentity);
    HWND parent = m_hWnd;
    CallManager(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
}

void CScanAppDlg::CloseSession() {
    StepFailure failed;
    TW_USERINTERFACE ui{};
    ui.hParent = m_hWnd;
    if (CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui) != TWRC_SUCCESS) {
        TW_STATUS status{};
        const TW_UINT16 statusRc = CallSource(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        if (statusRc == TWRC_SUCCESS && status.ConditionCode == TWCC_SEQERROR) {
            // The source's job is on the stack under this call, working messages while it waits
            // for its server: the source has cancelled it and lets go once it has returned. Waiting
            // here would keep the job from returning, so the sequence is asked again from this
            // window's timer, and at the source's own close request, after this call has unwound.
            const DWORD now = GetTickCount();
            if (!CloseStateSays(CloseQuestion::Deferred)) {
                DeferClose(now);
                WriteLog("%s# the source refused the disable while its job runs: asked again", "CScanAppDlg");
                return;
            }
            if (now - m_closeDeferredSince < s_sourceReleaseWaitMs)
                return;
            WriteLog("%s# the source did not let go within %lu ms", "CScanAppDlg",
                     static_cast<unsigned long>(s_sourceReleaseWaitMs));
        }
        EndClose(); // told below; the session goes on as it is
        ShowConditionMessage(TwainStep::DisableSource, statusRc, status, __LINE__);
        return;
    }
    EndClose();
    m_nSourceEnabled = 0;
    EnableWindow(TRUE);
    // The source's dialog went while this window was disabled, so no window took the
    // activation from it: this window takes it back, and the keyboard with it, so that its
    // keys work again without a click on it.
    if (::GetActiveWindow() == nullptr)
        ::SetForegroundWindow(m_hWnd);
    // The source identity is both the data and the destination of the close.
    if (m_pDsmEntry(&m_appIdentity, &m_sourceIdentity, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS,
                    &m_sourceIdentity) != TWRC_SUCCESS) {
        failed = TwainStep::CloseSource;
    } else {
        HWND parent = m_hWnd;
        if (CallManager(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent) != TWRC_SUCCESS)
            failed = TwainStep::CloseManager;
    }
    if (failed)
        ShowConditionMessage(*failed, *failed != TwainStep::CloseManager, __LINE__);
}

bool CScanAppDlg::CloseStateSays(CloseQuestion question) const {
    switch (m_close) {
    case CloseState::Open:
        return false;
    case CloseState::Asked:
        return question == CloseQuestion::SourceAsked || question == CloseQuestion::RunWhenFree;
    case CloseState::Deferred:
        return question == CloseQuestion::Deferred;
    case CloseState::DeferredAsked:
        return question == CloseQuestion::SourceAsked || question == CloseQuestion::Deferred;
    }
    return false;
}

void CScanAppDlg::NoteCloseAsked() {
    if (m_close == CloseState::Open)
        m_close = CloseState::Asked;
    else if (m_close == CloseState::Deferred)
        m_close = CloseState::DeferredAsked;
}

void CScanAppDlg::DeferClose(DWORD now) {
    m_close = m_close == CloseState::Asked ? CloseState::DeferredAsked : CloseState::Deferred;
    m_closeDeferredSince = now;
    SetTimer(kCloseRetryTimer, kCloseRetryMs, nullptr);
}

void CScanAppDlg::EndDeferredClose() {
    if (!CloseStateSays(CloseQuestion::Deferred))
        return;
    m_close = m_close == CloseState::DeferredAsked ? CloseState::Asked : CloseState::Open;
    KillTimer(kCloseRetryTimer);
}

void CScanAppDlg::EndClose() {
    EndDeferredClose();
    m_close = CloseState::Open;
}

void CScanAppDlg::OnTimer(UINT_PTR id) {
    if (id != kCloseRetryTimer) {
        CWnd::OnTimer(id);
        return;
    }
    if (!CloseStateSays(CloseQuestion::Deferred) || !m_nSourceEnabled) {
        EndDeferredClose();
        return;
    }
    // The save flow's modal windows keep this timer running: the sequence waits for them to end,
    // and for the source's own handler when the timer comes in a loop under it.
    if (m_activity.Says(SessionActivity::Question::Free))
        CloseSession();
}

void CScanAppDlg::CloseAskedSessionWhenFree() {
    if (!CloseStateSays(CloseQuestion::RunWhenFree) || !m_nSourceEnabled ||
        !m_activity.Says(SessionActivity::Question::Free))
        return;
    CloseSession();
}

void CScanAppDlg::BuildSourceList() {
    if (LoadSourceManager() != 0 || OpenSourceManager() != 0)
        return;
    m_sources.clear();
    m_pCurrentSource = nullptr;
    const CString manufacturer = LoadAppString(IDS_MANUFACTURER);
    const CString family = LoadAppString(IDS_PRODUCT_FAMILY);
    TW_IDENTITY entry{};
    TW_UINT16 rc = CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &entry);
    while (rc == TWRC_SUCCESS) {
        if (std::strcmp(entry.Manufacturer, manufacturer) == 0 &&
            std::strcmp(entry.ProductFamily, family) == 0) {
            m_sources.push_back(entry);
        }
        entry = TW_IDENTITY{};
        rc = CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &entry);
    }
    if (rc != TWRC_ENDOFLIST)
        ShowConditionMessage(TwainStep::ListSources, false, __LINE__);
    CloseSourceManager();
}

StepFailure CScanAppDlg::GetImageInfo(TW_IMAGEINFO* info) {
    *info = TW_IMAGEINFO{};
    if (CallSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, info) != TWRC_SUCCESS)
        return TwainStep::ImageInfo;
    return std::nullopt;
}

StepFailure CScanAppDlg::GetPreferredMemSize(uint32_t* preferred) {
    TW_SETUPMEMXFER setup{};
    if (CallSource(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) != TWRC_SUCCESS)
        return TwainStep::MemorySetup;
    *preferred = setup.Preferred;
    return std::nullopt;
}

StepFailure CScanAppDlg::TransferMemory(void* buffer, uint32_t* size, TW_UINT16* rc) {
    TW_IMAGEMEMXFER xfer{};
    xfer.Memory.Flags = TWMF_APPOWNS;
    xfer.Memory.Length = *size;
    xfer.Memory.TheMem = buffer;
    *rc = CallSource(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
    // A source that claims more than the buffer it was lent would have the writer read past it.
    if (xfer.BytesWritten > *size)
        return TwainStep::MemoryTransfer;
    *size = xfer.BytesWritten;
    if (*rc == TWRC_SUCCESS || *rc == TWRC_XFERDONE || *rc == TWRC_CANCEL)
        return std::nullopt;
    return TwainStep::MemoryTransfer;
}

StepFailure CScanAppDlg::EndTransfer(bool* noneLeft) {
    TW_PENDINGXFERS pending{};
    if (CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS)
        return TwainStep::PendingTransfers;
    *noneLeft = pending.Count == 0;
    return std::nullopt;
}

bool CScanAppDlg::EndTransferQuietly() {
    bool noneLeft = false;
    return !EndTransfer(&noneLeft) && noneLeft;
}

StepFailure CScanAppDlg::ResetTransfers() {
    TW_PENDINGXFERS pending{};
    if (CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending) != TWRC_SUCCESS)
        return TwainStep::PendingTransfers;
    return std::nullopt;
}

int CScanAppDlg::PendingPageCount() {
    TW_PENDINGXFERS pending{};
    if (CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending) != TWRC_SUCCESS)
        return -1;
    const auto count = static_cast<TW_INT16>(pending.Count);
    return count > 0 ? count : -1;
}

void CScanAppDlg::StopFeeding() {
    // The reset discards the page at hand and those behind it, so the source starts no other page;
    // ending the transfer first would have a feeder take the next sheet only to drop it.
    if (!ResetTransfers())
        return;
    // A source that takes the reset only once the page at hand is ended.
    if (EndTransferQuietly())
        return;
    ResetTransfers(); // a refusal again is left as it is: the batch ends here in any case
}

void CScanAppDlg::AbandonTransfers() {
    if (EndTransferQuietly())
        return;
    ResetTransfers(); // swallowed: the batch is given up either way
}

void CScanAppDlg::PostEnableProgress(int value) {
    if (m_hSourceDialog != nullptr)
        ::PostMessageA(m_hSourceDialog, g_nEnableProgressToScanUi, static_cast<WPARAM>(value), 0);
}

void CScanAppDlg::FillSourceCombo(CComboBox* combo) {
    if (m_sources.empty()) {
        combo->EnableWindow(FALSE);
        return;
    }
    int selected = 0;
    for (size_t i = 0; i < m_sources.size(); ++i) {
        int index = combo->AddString(m_sources[i].ProductName);
        combo->SetItemData(index, reinterpret_cast<DWORD_PTR>(&m_sources[i]));
        if (&m_sources[i] == m_pCurrentSource)
            selected = index;
    }
    combo->SetCurSel(selected);
}

void CScanAppDlg::ApplySourceCombo(CComboBox* combo) {
    int index = combo->GetCurSel();
    if (index < 0)
        return;
    auto* entry = reinterpret_cast<const TW_IDENTITY*>(combo->GetItemData(index));
    m_pCurrentSource = entry;
    if (entry != nullptr) {
        m_settings.currentSource = entry->ProductName;
        m_sourceIdentity = *entry;
    }
}
