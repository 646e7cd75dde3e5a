#pragma once
// What the presenter's parts share (see Presenter.h): the real windows' state, the display
// library's calls, and the calls one part makes of another. The parts: Presenter.cpp (the library,
// the pictures and the public calls), PresenterMenus.cpp (pop-up menus and lists, the menu bar lit
// from the keyboard), PresenterInput.cpp (the person's mouse and keys).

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

// Pictures: a window is drawn again when something in it changed (see takeShownChanges), no
// sooner than kRefreshMs after its last picture, and, drawn whole, no later than
// kLongestChangingGapMs after it while what it shows keeps changing.
constexpr ULONGLONG kRefreshMs = 40;
constexpr ULONGLONG kLongestChangingGapMs = 200;
// A change a busy program makes (a bar's position, a text) shows once it has stood this long, so
// that a picture taken in the middle of a group of changes (a new page's number before its empty
// bar) does not stay on the screen while the program works on.
constexpr ULONGLONG kSettleMs = 25;
constexpr char kMenuClass[] = "SdPresenterMenu";

inline bool inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

inline bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool takesDoubleClicks(HWND hwnd);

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

inline State& state() {
    static State* s = new State();
    return *s;
}

inline uint32_t idOf(HWND hwnd) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
}

inline HWND hwndOf(uint32_t id) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
}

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

constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 8;
constexpr UINT kChoose = WM_USER + 1; // to the pop-up: wParam is the item chosen

// The window under a point of a real window, in the window system's terms.
struct Target {
    HWND top = nullptr;
    HWND window = nullptr;
    POINT screen{};
    bool client = false; // the point is in the top-level window's client area
};

// Shared helpers (Presenter.cpp).
std::vector<uint32_t> codePoints(const char* text);
bool isClass(HWND hwnd, const char* name);
RECT shownRect(HWND hwnd, RECT r);
UINT keyState();

// Pop-up menus and lists, the lit menu bar (PresenterMenus.cpp).
int itemTop(const PopupRun& run, int index);
int itemAt(const PopupRun& run, int y);
bool itemUsable(const PopupRun& run, int index);
PopupRun* runOf(HWND popup);
void closePopup();
LRESULT CALLBACK popupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void openPopup(PopupRun* run, POINT at, int minWidth, const std::string& title);
void openMenu(HWND owner, int index, bool byKeyboard);
void openList(HWND combo);
void openContextMenu(HWND target, POINT screen, const std::vector<PopupItem>& items, bool byKeyboard);
int menuTitleOf(HWND owner, int letter);
bool isLetterKey(UINT key);
void unlightBar();
void lightTitle(HWND owner, int index);
void litBarKey(UINT key, bool down);
void menuKey(UINT key);
HWND comboOfPopup();
void followComboList();

// The person's input (PresenterInput.cpp).
Target locate(HWND top, int x, int y);
void postMouse(HWND window, UINT msg, UINT keys, POINT screen);
void noteOnTop(State& s, HWND hwnd);
void raiseModal(HWND disabled, bool withKeyboard);
void onButton(const SdPresenterEvent& e, HWND top);
void onMove(const SdPresenterEvent& e, HWND top);
void onWheel(const SdPresenterEvent& e, HWND top);
bool takesKeys(HWND root);
HWND keyTarget(HWND top);
bool menuBarKey(const SdPresenterEvent& e, HWND top);
bool passKey(const SdPresenterEvent& e, HWND top);
bool isModifierKey(UINT key);
void onKey(const SdPresenterEvent& e, HWND top);
void onText(const SdPresenterEvent& e, HWND top);
HWND keyboardOwner(HWND top);
void handle(const SdPresenterEvent& e);

// Pictures (Presenter.cpp).
HWND keyboardHeir(const State& s, HWND leaving);
void dropGone(State& s);
bool drawnAlone(HWND hwnd, HWND root);
void tellOwner(State& s, HWND hwnd);
bool drawChanges(HWND root, const std::vector<HWND>& changes, WindowPicture& picture, RECT* redrawn);
void present(State& s, HWND hwnd, bool visible, const std::vector<HWND>* changes = nullptr);
size_t windowsShown(const State& s);
ULONGLONG pictureGap(const Shown& shown, size_t windowsShown, bool changing);
bool pictureDue(State& s, HWND hwnd, bool visible, ULONGLONG now, size_t windowsShown,
                std::vector<HWND>* changes);
void followActivation(State& s);
void followWindowSystem(State& s);
void refresh(State& s);
void shownAtOnce(HWND hwnd, bool asked);
bool messagesWaiting();
void wakeForInput(void*);
ULONGLONG idleWait();
bool switchedOn();
bool displayNamed();

} // namespace presenting
} // namespace sdui
