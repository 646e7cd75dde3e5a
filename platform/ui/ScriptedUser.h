#pragma once
// The scripted user: the person at the screen, for tests and the demo.
//
// Actions on windows that exist now (click, type, choose) act at once, through the same
// messages a person's input produces, so handlers and notifications run as they would.
// Actions for windows that do not exist yet are queued: whenever a message loop of the thread
// has nothing to do (a dialog waiting for input, a message box waiting for an answer), the
// scripted user takes the next step. A message box is answered with the next queued answer, or
// with its default button when none fits. Every message box and dialog shown goes into the
// transcript with its caption, text, flags and answer.
//
// When a loop stays idle with nothing left to do for the stall time (5 s unless set), the
// scripted user gives up as a person would: it closes the innermost modal dialog with IDCANCEL
// (or ends the message loop with WM_QUIT) and notes the stall in the transcript, so a test that
// forgot a step fails instead of hanging.
//
// When the windows are shown to a person (see Presenter.h) and nothing is scripted, the person
// answers instead: see personAtScreen().

#include "platform/ui/UiConstants.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sdui {

struct TranscriptEntry {
    enum class Kind { MessageBox, Dialog, FileDialog, Beep, Stall };
    Kind kind = Kind::MessageBox;
    std::string caption;
    std::string text;   // message boxes: the message; file dialogs: the path chosen; dialogs: empty
    UINT flags = 0;     // message boxes: MB_* flags; dialogs: 1 when modal
    INT_PTR answer = 0; // button pressed or EndDialog code; -1 while a dialog is open or modeless
};

/// A queued answer to a file dialog.
struct FileDialogAnswer {
    bool cancel = false;
    std::string path;
    int filterIndex = 0; // 1-based; 0 keeps the dialog's
    /// The path is put on the clipboard and pasted into the name field with Ctrl+V, as a name
    /// copied from elsewhere is, in place of being typed.
    bool pasted = false;
    /// Check boxes of the dialog (named as findControl takes them) set to these states once the
    /// type is chosen; a dialog without one of them cannot take this answer.
    std::vector<std::pair<std::string, bool>> checks;
    /// Runs with the dialog once the name is typed and the type chosen, before the button is
    /// pressed (to take its picture, say); false gives up: the dialog is cancelled.
    std::function<bool(HWND dialog)> whenFilled;
};

class ScriptedUser {
public:
    ScriptedUser() = delete;

    // Immediate actions. Each answers false when the window is missing, disabled or hidden, or
    // is not of the kind the action needs; nothing happens then.
    /// Clicks a button (press and release) or a static with SS_NOTIFY.
    static bool click(HWND control);
    static bool clickItem(HWND dialog, int id);
    /// The window a click at this screen point inside the top-level window `top` reaches: the
    /// deepest visible, enabled child there, the topmost of overlapping siblings first, passing
    /// over children that let the mouse through (statics without SS_NOTIFY, group boxes, a tab
    /// control away from its tabs).
    static HWND windowAt(HWND top, POINT screen);
    /// Presses and releases the left button at a screen point inside `top`, on the window
    /// windowAt finds (the release goes to the capture when the press took it).
    static bool clickAt(HWND top, POINT screen);
    /// Brings a check box to this state, clicking it when it shows the other one; false when the
    /// window is not a check box (or not usable) or a click does not change it.
    static bool check(HWND box, bool checked);
    /// Gives the edit the focus and types the UTF-8 text one character at a time (WM_CHAR);
    /// "\b" erases the character before the caret.
    static bool type(HWND edit, std::string_view text);
    /// Selects all text of the edit, so that the next typing replaces it.
    static bool selectAll(HWND edit);
    /// Chooses entry `index` of a combo box, list box or tab control as a person would,
    /// with the control's notifications. A drop-down combo box is clicked open and the entry
    /// taken from its list by the path the mouse and the keyboard take: the list closes
    /// (CBN_CLOSEUP, CBN_SELENDOK) before CBN_SELCHANGE tells of a new entry.
    static bool choose(HWND control, int index);
    /// Chooses the entry with exactly this text.
    static bool choose(HWND control, std::string_view text);
    /// Presses a key on `target` (null: the window with the focus) through the thread's queue:
    /// WM_KEYDOWN of the modifiers (FCONTROL, FSHIFT, FALT of ACCEL), of the key, then the
    /// WM_KEYUPs. The loop that takes them translates Enter, Escape, Tab into WM_CHAR.
    static bool pressKey(HWND target, UINT virtualKey, UINT modifiers = 0);
    /// Picks a command from the window's menu bar (WM_COMMAND) or system menu (WM_SYSCOMMAND);
    /// false when neither has the command or its item is greyed.
    static bool chooseMenuCommand(HWND window, UINT id);
    /// Steps an up-down control by `delta` clicks of its up arrow (negative: the down arrow) in one
    /// step, as its arrows do: UDN_DELTAPOS, the new position in the control and its buddy,
    /// SB_THUMBPOSITION, then SB_ENDSCROLL as the button is let go.
    static bool spin(HWND upDown, int delta);
    /// Moves the pointer over the window to this client point, as the window system reports a
    /// move: the pointer's place (GetCursorPos), then WM_SETCURSOR (HTCLIENT, WM_MOUSEMOVE) and
    /// WM_MOUSEMOVE with the buttons given (MK_*).
    static bool moveMouse(HWND window, POINT client, UINT buttons = 0);
    /// Works a shown, enabled scroll bar of the window (SB_HORZ or SB_VERT) as a person does:
    /// an arrow or the trough (SB_LINE…, SB_PAGE…), SB_TOP or SB_BOTTOM, or the thumb dragged to
    /// `thumb` (SB_THUMBTRACK as it moves, then SB_THUMBPOSITION); each request ends with
    /// SB_ENDSCROLL. The window hears WM_HSCROLL or WM_VSCROLL; the bar moves only as it answers.
    static bool scroll(HWND window, int bar, UINT code, int thumb = 0);
    /// Drags the window's frame to this size: the window's WM_GETMINMAXINFO answer bounds it
    /// (minimum and maximum tracking size), then the window is resized (WM_SIZE).
    static bool resize(HWND window, int width, int height);
    /// The caption's close box (WM_SYSCOMMAND SC_CLOSE).
    static bool closeWindow(HWND window);

    /// A visible descendant of `root` named `name`: "#ID" (its control id) or its text as shown,
    /// the '&' of a mnemonic and a menu's accelerator text left out; depth first, null when none.
    static HWND findControl(HWND root, std::string_view name);
    /// The text as a person reads it: mnemonic marks dropped, nothing from a tab on.
    static std::string shownText(std::string_view text);

    // Queued steps.
    /// The next message box that offers this button (IDOK, IDYES, …) is answered with it; boxes
    /// shown before that one get their default button.
    static void answerNextMessageBox(int answer);
    /// The next file dialog gets this path (and filter, when not 0): the path is typed into its
    /// name field, the type chosen in its list and its button pressed. A dialog that refuses the
    /// path (a check, an overwrite question answered No) takes the next answer, as does one that
    /// does not offer the type; a dialog that runs out of answers is cancelled.
    static void answerNextFileDialog(std::string path, int filterIndex = 0);
    static void answerNextFileDialog(FileDialogAnswer answer);
    static void cancelNextFileDialog();
    /// Runs `step` with the innermost modal dialog (or null) when the thread next goes idle: a
    /// message loop waiting for input, or a PeekMessageA without filters that finds nothing (as a
    /// long job pumps its messages). With a caption, the step waits until the innermost modal
    /// dialog, or else a visible top-level window, has that caption, and gets that window.
    static void whenIdle(std::function<void(HWND dialog)> step, std::string caption = {});
    /// As whenIdle, for a step with a time limit. While an earlier step's work pumps messages and
    /// no window came up meanwhile, the next step waits for that work to return; a step with a
    /// limit still runs once its limit has passed, so that it can give up in time.
    static void whenIdleBy(std::chrono::steady_clock::time_point limit,
                           std::function<void(HWND dialog)> step);
    /// Whether a step waits for its moment. A wait for input then ends every idle slice, as it would
    /// for a person's input, so that the caller's look at its queue lets the step act; a program
    /// that sleeps until its own work is done would otherwise keep the scripted person from acting.
    static bool stepWaiting();

    // Transcript.
    static std::vector<TranscriptEntry> transcript();
    /// Forgets the transcript, the queued steps and answers, and restores the stall time.
    static void reset();
    static void setStallTimeoutMs(int ms);
    static int stallTimeoutMs();

    // Called by the window system.
    /// Records an entry and answers its index for setAnswer.
    static size_t record(const TranscriptEntry& entry);
    static void setAnswer(size_t index, INT_PTR answer);
    static void setAnswer(size_t index, INT_PTR answer, const std::string& text);
    /// Takes the next file-dialog answer; false when none is queued.
    static bool takeFileDialogAnswer(FileDialogAnswer& out);
    /// Takes the next step if one fits the thread's innermost modal loop; true when it acted.
    static bool runIdleStep();
    /// The loop stayed idle for the stall time.
    static void reportStall();
    static void windowDestroyed(HWND hwnd);
    /// True when a real person plays the user: the windows are shown on a display, no scripted
    /// session runs and nothing is queued. Message boxes then wait for the person's answer, file
    /// dialogs without a queued answer stay up, and an idle loop is no stall.
    static bool personAtScreen();
};

} // namespace sdui
