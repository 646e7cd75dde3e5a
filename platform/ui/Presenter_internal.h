#pragma once
// What the presenter's parts share (see Presenter.h): the real windows' state, the display
// library's calls, and the calls one part makes of another; each part keeps its helpers to itself.
// The parts: Presenter.cpp (the library, the pictures and the public calls), PresenterMenus.cpp
// (pop-up menus and lists, the menu bar lit from the keyboard), PresenterInput.cpp (the person's
// mouse and keys).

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

/// The display library's calls, bound as the presenter starts.
struct Library {
    int (*start)() = nullptr;
    int (*create)(uint32_t, const char*, int, int, int, int, int) = nullptr;
    void (*setTitle)(uint32_t, const char*) = nullptr;
    void (*place)(uint32_t, int, int, int, int) = nullptr;
    void (*show)(uint32_t, const uint32_t*, int, int) = nullptr;
    void (*hide)(uint32_t) = nullptr;
    void (*raise)(uint32_t) = nullptr;
    void (*focus)(uint32_t) = nullptr;
    void (*destroy)(uint32_t) = nullptr;
    int (*poll)(SdPresenterEvent*) = nullptr;
    void (*activate)(uint32_t) = nullptr;
    void (*stop)() = nullptr;
    int (*wakeOnInput)(void (*)(void*), void*) = nullptr;                                // optional
    void (*showPart)(uint32_t, const uint32_t*, int, int, int, int, int, int) = nullptr; // optional
    void (*setOwner)(uint32_t, uint32_t, int) = nullptr;                                 // optional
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

struct State {
    // The owner thread is picked under `pick`; `picked` then tells every thread, without the lock,
    // that `thread` is set. The program's end (stop) lets the display go: `running` turns false
    // while other threads may still ask whether windows are shown, so it is read and written as
    // an atomic.
    std::mutex pick;
    std::atomic<bool> picked{false};
    std::atomic<bool> running{false};
    std::thread::id thread;
    Library lib;
    std::map<HWND, Shown> shown;
    bool busy = false;  // pictures are being drawn: none is drawn from inside another
    UINT buttons = 0;   // MK_LBUTTON, MK_RBUTTON, MK_MBUTTON held
    UINT swallowed = 0; // buttons whose press only closed a list: their release goes nowhere
    HWND menu = nullptr;
    HWND litBar = nullptr;    // the window whose menu bar the keyboard lit, no menu open
    int litTitle = -1;        // the title lit on it
    HWND activated = nullptr; // the window last given the keyboard
    bool altAlone = false;    // Alt is down and no other key came since
    // The text of the key last pressed is not typed: the key was a command (pressed with Alt or
    // Ctrl) or the menus kept it. It holds until that key goes up or another key goes down, so
    // that text that comes with no key of its own (an input method's) is typed whatever came
    // before it.
    bool textKept = false;
    // The window each key held down was pressed in: a key the display repeats while it is held
    // works in that window only (see passKey).
    std::map<UINT, HWND> pressedIn;
    bool createFailed = false; // a real window could not be made (said once)
    // The windows on the display in the order it stacks them, the topmost first: a window comes
    // to the top as it is shown and when it is raised or activated.
    std::vector<HWND> stacked;
    // The display's input wakes the owner thread's loop (see idleWait).
    bool wokenByInput = false;
    DWORD threadId = 0;
    ULONGLONG activeAt = 0;    // when input was last handled or a picture drawn
    bool picturesWait = false; // a change waits for its window's next turn
};

/// The presenter's state. Only the thread that owns the presenter reads and writes it, but for
/// `picked` and `running`.
inline State& state() {
    static State* s = new State();
    return *s;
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

// ---- PresenterInput.cpp ----

/// Notes that the display stacks `hwnd` on top now.
void noteOnTop(State& s, HWND hwnd);
/// Takes one event of the person's input.
void handle(const SdPresenterEvent& e);

} // namespace presenting
} // namespace sdui
