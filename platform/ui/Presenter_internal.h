#pragma once
// What the presenter's parts share (see Presenter.h): the state more than one part reads, and the
// calls one part makes of another. Each part keeps the rest of its state and its helpers to itself.
// The parts: Presenter.cpp (the library, the pictures and the public calls), PresenterMenus.cpp
// (pop-up menus and lists, the menu bar lit from the keyboard), PresenterInput.cpp (the person's
// mouse and keys).

#include "platform/ui/PresenterSdl.h"
#include "platform/ui/UiConstants.h"
#include "platform/ui/WindowPicture.h"

#include <cstdint>
#include <map>
#include <string>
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
    int (*viewable)(uint32_t) = nullptr;                                                 // optional
    void (*stackBelow)(uint32_t, uint32_t) = nullptr;                                    // optional
    int (*lost)() = nullptr;                                                             // optional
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
/// True while a mouse button is held on a real window.
bool buttonHeld();
/// The program's end (Presenter::stop): the buttons held and the keys' marks are forgotten.
void forgetInput();

} // namespace presenting
} // namespace sdui
