#pragma once
// What the source's core needs of its scan dialog and of the progress dialog a scan job shows.
// The dialog itself lives with the user interface; the core reaches it only through these two
// interfaces, and the interface module registers how the dialog is made (CDataSource).

#include <string>

#include "platform/windows.h"

class CScanJob;

/// The scan area and settings the dialog holds in force for a prescan or scan.
struct CScanArea {
    int top = 0;        ///< top row, pixels at `resolution`
    int left = 0;       ///< left pixel
    unsigned width = 0; ///< 0 when no area is chosen
    unsigned height = 0;
    int resolution = 0; ///< dots per inch
    int paperPlace = 0; ///< 0 platen glass, 1 document feeder
    int colorMode = 0;  ///< 0 colour, 1 greyscale, 2 black and white
};

/// The progress dialog of a prescan or scan. Its Cancel button calls CScanJob::Cancel.
class CScanProgress {
public:
    virtual ~CScanProgress() = default;
    /// Page number shown (0 for the platen glass).
    virtual void SetPage(int page) = 0;
    /// Bytes done of a total (0 when the total is not known).
    virtual void SetProgress(unsigned done, unsigned total) = 0;
    /// Puts back the text shown before the stopping notice; true when that changed anything.
    virtual bool RestoreText() = 0;
    /// Shows the two stopping texts; true when that changed anything.
    virtual bool ShowStopping(const std::string& first, const std::string& second) = 0;
    virtual void Repaint() = 0;
    /// Enables or disables the window and brings it to the top.
    virtual void EnableWindow(bool enable) = 0;
    /// Shows `text` in the status line when it does not already show it ("" clears it).
    virtual void SetStatusLine(const std::string& text) = 0;
    /// Takes the message when it is the window's keyboard navigation (Escape presses its Cancel,
    /// as in any dialog); false leaves it to be dispatched.
    virtual bool IsDialogMessage(MSG*) { return false; }
};

/// The source's scan dialog as the core uses it.
class CScanDialogLink {
public:
    virtual ~CScanDialogLink() = default;
    /// Creates the modeless window owned by `parent`; false when it cannot be made.
    virtual bool Open(HWND parent) = 0;
    virtual bool HasWindow() const = 0;
    virtual void Show() = 0;
    /// Destroys the window when it exists.
    virtual void Destroy() = 0;
    virtual void Enable(bool enable) = 0;
    /// Whether the dialog takes input now; false also when there is no window.
    virtual bool IsEnabled() const { return false; }
    /// Holds the dialog (true) while a job's end commands work the windows, or lets it go (false):
    /// nothing in it starts work meanwhile, while its Close stays live and is done once the end is
    /// done. A dialog without a hold of its own is disabled whole.
    virtual void Hold(bool hold) { Enable(!hold); }
    /// True while the dialog is held.
    virtual bool IsHeld() const { return false; }
    /// Changes the caption of the Scan button (the UI-only enabling shows "OK").
    virtual void SetScanButtonText(const std::string& text) = 0;
    /// True when `message` belongs to the dialog and was handled as a dialog message.
    virtual bool IsDialogMessage(MSG* message) = 0;
    /// True while the dialog works one of its messages: a handler may wait in a loop of its own
    /// (a message box, a scan), and the window and the dialog must outlive it.
    virtual bool IsHandling() const { return false; }
    virtual void OnCtrlKeyDown() = 0;
    virtual void OnCtrlKeyUp() = 0;

    virtual bool HasPrescanImage() const = 0;
    /// The held prescan image as a packed DIB (rows top-down in memory under a positive height);
    /// null when none is held. The dialog keeps ownership.
    virtual HGLOBAL PrescanDib() const = 0;
    virtual bool IsPlatenGlass() const = 0;
    virtual void DiscardPreview() = 0;
    virtual CScanArea GetScanArea() const = 0;

    /// Makes the progress dialog of a prescan (`prescan` true) or scan over the dialog, linked to
    /// `job`; the caller owns it.
    virtual CScanProgress* CreateProgress(bool prescan, CScanJob* job) = 0;
    /// Shows (true) or removes (false) the notice over the dialog while a cancel command runs.
    virtual void ShowCancelNotice(bool show) = 0;
    /// Shows why the scanner list waits (the server's status while it asks to try again) on the
    /// dialog itself, which has no progress dialog for it; "" removes it.
    virtual void ShowListStatus(const std::string& text) { (void)text; }
    /// A system-modal message box with OK and the exclamation icon.
    virtual void ShowMessage(const std::string& text) = 0;
    /// The call of the source that ran the scan job (a transfer asked by the application) has
    /// returned: what the dialog put off while the job worked its messages is done now.
    virtual void OnJobReturned() {}
};
