#pragma once
// The progress dialog of a prescan: a message line, a status line and Cancel, which asks the
// scan job to stop. CScanDlg adds the transfer's progress bar, size and page text.

#include <string>

#include "netsource/core/CScanDialogLink.h"
#include "platform/mfc/CDialog.h"

class CScanJob;

class CPreScanDlg : public CDialog, public CScanProgress {
public:
    /// Creates the modeless dialog over `parent`.
    explicit CPreScanDlg(CWnd* parent);
    ~CPreScanDlg() override;
    void SetJob(CScanJob* job) { m_pJob = job; }

    // CScanProgress
    void SetPage(int) override {}
    void SetProgress(unsigned, unsigned) override {}
    bool RestoreText() override;
    bool ShowStopping(const std::string& first, const std::string& second) override;
    void Repaint() override;
    void EnableWindow(bool enable) override;
    void SetStatusLine(const std::string& text) override;
    bool IsDialogMessage(MSG* message) override;

protected:
    CPreScanDlg(CWnd* parent, UINT templateId);
    void OnCancel() override;
    void OnOK() override {}
    /// Loads the template from the source's resources and creates the dialog.
    bool CreateFromResources(UINT templateId, CWnd* parent);

    bool m_bCancellable = true;
    CScanJob* m_pJob = nullptr;
    std::string m_strSavedMessage;
    CWnd* m_pOwnerDialog = nullptr;
};

class CScanDlg : public CPreScanDlg {
public:
    explicit CScanDlg(CWnd* parent);
    void SetPage(int page) override;
    void SetProgress(unsigned done, unsigned total) override;
    bool RestoreText() override;
    bool ShowStopping(const std::string& first, const std::string& second) override;

    /// The transferred-size text: "%d.%dM" from 10 MiB, "%d.%.2dM" from 1 MiB, "%dk", "" for 0.
    static std::string SizeText(unsigned done);
};

/// The notice shown while a cancel request runs; it disables the window it covers.
class CCancelDlg : public CDialog {
public:
    explicit CCancelDlg(CWnd* parent);
    ~CCancelDlg() override;

private:
    HWND m_hDisabled = nullptr;
};
