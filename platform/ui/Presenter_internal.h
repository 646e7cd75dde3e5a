#pragma once
// What the presenter's parts share (see Presenter.h): the state more than one part reads, and the
// calls one part makes of another. Each part keeps the rest of its state and its helpers to itself.
// The parts: Presenter.cpp (the library, the pictures and the public calls), PresenterCaret.cpp
// (the caret's blinks drawn alone and the quiet loop's sleep), PresenterMenus.cpp (pop-up menus
// and lists, the menu bar lit from the keyboard), PresenterInput.cpp (the person's mouse and keys).

#include "platform/ui/PresenterSdl.h"
#include "platform/ui/UiConstants.h"
#include "platform/ui/WindowPicture.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sdui {
namespace presenting {

/// The display library's calls, bound as the presenter starts; each has the type of the call it
/// binds, as PresenterSdl.h declares it.
struct Library {
    decltype(&sdPresenterStart) start = nullptr;
    decltype(&sdPresenterCreate) create = nullptr;
    decltype(&sdPresenterSetTitle) setTitle = nullptr;
    decltype(&sdPresenterPlace) place = nullptr;
    decltype(&sdPresenterShow) show = nullptr;
    decltype(&sdPresenterHide) hide = nullptr;
    decltype(&sdPresenterRaise) raise = nullptr;
    decltype(&sdPresenterFocus) focus = nullptr;
    decltype(&sdPresenterDestroy) destroy = nullptr;
    decltype(&sdPresenterPoll) poll = nullptr;
    decltype(&sdPresenterActivate) activate = nullptr;
    decltype(&sdPresenterStop) stop = nullptr;
    decltype(&sdPresenterWakeOnInput) wakeOnInput = nullptr; // optional
    decltype(&sdPresenterShowPart) showPart = nullptr;       // optional
    decltype(&sdPresenterSetOwner) setOwner = nullptr;       // optional
    decltype(&sdPresenterViewable) viewable = nullptr;       // optional
    decltype(&sdPresenterStackBelow) stackBelow = nullptr;   // optional
    decltype(&sdPresenterLost) lost = nullptr;               // optional
};

/// What a real window shows now.
struct Shown {
    RECT rect{};
    std::string title;
    bool visible = false;
    WindowPicture picture;
    ULONGLONG drawnAt = 0; // when its picture was last drawn
    ULONGLONG costMs = 0;  // how long that took
    bool changing = false; // that picture differed from the one before
    bool changed = false;  // the program changed it since, not yet drawn (see shownAtOnce)
    HWND owner = nullptr;  // its owner, kept for when the window system has forgotten the window
    ULONGLONG changedAt = 0;
    HWND ownerSaid = nullptr; // the owner and modality the display was told (see tellOwner)
    bool modalSaid = false;
    bool ownerTold = false;
};

/// The state the parts share, read and written by the thread whose windows are shown, unlocked.
struct SharedState {
    Library lib;                 // the pictures make the real windows, the input brings them forward
    std::map<HWND, Shown> shown; // the real windows, by the window each shows
    // The windows on the display in the order it stacks them, the topmost first: a window comes
    // to the top as it is shown and when it is raised or activated.
    std::vector<HWND> stacked;
    HWND menu = nullptr; // the open pop-up list, which takes the person's keys and clicks
};

inline SharedState& sharedState() {
    static SharedState* s = new SharedState();
    return *s;
}

// The presenter's own state: the thread that owns it, and the pictures' pace.
struct PresenterState {
    // The owner thread is picked under `pick`; `picked` then tells every thread, without the lock,
    // that `thread` is set. The program's end (stop) lets the display go: `running` turns false
    // while other threads may still ask whether windows are shown, so it is read and written as
    // an atomic.
    std::mutex pick;
    std::atomic<bool> picked{false};
    std::atomic<bool> running{false};
    std::thread::id thread;
    bool busy = false;         // pictures are being drawn: none is drawn from inside another
    HWND activated = nullptr;  // the window last given the keyboard
    bool createFailed = false; // a real window could not be made (said once)
    // The display's input wakes the owner thread's loop (see idleWait).
    bool wokenByInput = false;
    DWORD threadId = 0;
    ULONGLONG activeAt = 0;    // when input was last handled or a picture drawn
    bool picturesWait = false; // a change waits for its window's next turn
    // The last look at every window (see blinkAlone): when, and the thread's count of messages
    // taken then.
    ULONGLONG lookedAt = 0;
    uint64_t takenAtLook = 0;
    ULONGLONG nextDueAt = 0; // when the next blink or look is due, as the last refresh saw it
    // The caret's rectangle as the last blink drawn alone found it: the edit, where it lies in its
    // top-level window's picture, and its pixels in the two phases, that a blink swaps while the
    // edit shows what it showed then but for its caret.
    struct CaretPixels {
        HWND edit = nullptr;
        uint64_t revision = 0; // the edit's shown revision (shownRevision) they hold for
        RECT rect{};
        std::vector<uint32_t> before, after;
    } caret;
};

inline PresenterState& presenterState() {
    static PresenterState* p = new PresenterState();
    return *p;
}

/// The display's name for a window: its handle's value.
inline uint32_t idOf(HWND hwnd) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
}

/// An item of a pop-up list; an edit's context menu is made of them.
struct PopupItem {
    std::string text; // the label, then a tab and the accelerator's text
    bool separator = false;
    bool usable = true;
    UINT id = 0;
};

/// An open pop-up list: a menu of `owner`'s menu bar, or the list of the combo box `combo`.
struct PopupRun {
    HWND owner = nullptr;
    HWND combo = nullptr;
    int menuIndex = -1;           // the menu's place in the owner's menu bar
    int comboSelection = -1;      // the combo box's selection as the list last showed it
    HWND commandTarget = nullptr; // a context menu: the window its choice goes to (else `owner`)
    std::vector<PopupItem> items;
    int hover = -1;
};

// ---- Presenter.cpp ----

/// True when the window is of the class named, whatever the case.
bool isClass(HWND hwnd, const char* name);
/// Notes that the display stacks `hwnd` on top now.
void noteOnTop(SharedState& s, HWND hwnd);
/// Top-level windows of this thread, visible or not, in creation order.
std::vector<std::pair<HWND, bool>> topLevelWindows();
/// True when `hwnd` is the edit with the keyboard in the window `root` shown: its caret blinks.
bool caretBlinksIn(HWND hwnd, HWND root);
/// Draws the changed windows into the picture that shows, each alone, and answers the part of the
/// picture redrawn; false (nothing drawn) when one of them must be drawn with the whole window.
bool drawChanges(HWND root, const std::vector<HWND>& changes, WindowPicture& picture, RECT* redrawn);

// ---- PresenterCaret.cpp ----

/// True while the owner thread's loop is quiet (its display's input wakes it, nothing waits).
bool quietLoop();
/// A blink of the caret drawn alone; false when the windows must be looked at now.
bool blinkAlone(SharedState& s, ULONGLONG now);
/// When the next blink or look of a quiet loop is due.
ULONGLONG nextDue(ULONGLONG now);
/// How long the owner thread's idle loop sleeps when no message comes.
ULONGLONG idleWait();

// ---- PresenterMenus.cpp ----

/// The height of an item of a pop-up list, and the top of item `index` in it (tests click items
/// where these put them).
constexpr int kItemHeight = 20;
int itemTop(const PopupRun& run, int index);
/// The list a pop-up window shows; null for another window.
PopupRun* runOf(HWND popup);
/// Closes the open pop-up list, if any.
void closePopup();
/// Opens the menu of title `index` of the window's menu bar.
void openMenu(HWND owner, int index, bool byKeyboard);
/// Opens a context menu of `target` at a screen point; its choice goes to `target` as WM_COMMAND.
void openContextMenu(HWND target, POINT screen, const std::vector<PopupItem>& items, bool byKeyboard);
/// The title of the window's menu bar whose mnemonic is `letter`; -1 when none.
int menuTitleOf(HWND owner, int letter);
/// True for a key that can be a mnemonic: a letter or a digit.
bool isLetterKey(UINT key);
/// The window whose menu bar the keyboard lit (no menu open); null when none is lit.
HWND litBar();
/// Lights title `index` of the window's menu bar, no menu open.
void lightTitle(HWND owner, int index);
/// Puts out the lit title of a menu bar, if any.
void unlightBar();
/// A key while the menu bar is lit: every key is the bar's then.
void litBarKey(UINT key, bool down);
/// A key pressed while a menu is open: it moves in the menu, chooses or closes it.
void menuKey(UINT key);
/// The combo box whose list is open; null when none is.
HWND comboOfPopup();
/// Opens, follows and closes the list of a dropped combo box as the box has it.
void followComboList();
/// The program's end (Presenter::stop): the lit bar is forgotten with the real windows.
void forgetLitBar();

// ---- PresenterInput.cpp ----

/// Takes one event of the person's input.
void handle(const SdPresenterEvent& e);
/// The thread's innermost modal dialog that shows on the display and takes input; null when none.
HWND frontModal();
/// True when the top-level window is covered by the thread's front modal dialog: neither that
/// dialog nor a window it owns.
bool coveredByModal(HWND top);
/// The thread's modal dialogs that show on the display, the outermost first.
std::vector<HWND> modalChain();
/// True while a mouse button is held on a real window.
bool buttonHeld();
/// The program's end (Presenter::stop): the buttons held and the keys' marks are forgotten.
void forgetInput();

} // namespace presenting
} // namespace sdui
