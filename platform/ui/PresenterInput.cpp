// The presenter's input: the person's mouse and keys as the display reports them, posted to the
// window system as the messages of mouse and keyboard, and the menu bar worked by the keyboard.
#include "platform/ui/Presenter_internal.h"

#include "platform/ui/OwnerChains_internal.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include "platform/base/CodePage.h"
#include "platform/base/SystemInfo.h"
#include "platform/ui/ScriptedUser.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sdui {
namespace presenting {
namespace {

// What the input keeps between the person's events.
struct InputState {
    UINT buttons = 0;      // MK_LBUTTON, MK_RBUTTON, MK_MBUTTON held
    UINT swallowed = 0;    // buttons whose press only closed a list: their release goes nowhere
    bool altAlone = false; // Alt is down and no other key came since
    // The text of the key last pressed is not typed: the key was a command (pressed with Alt or
    // Ctrl) or the menus kept it. It holds until that key goes up or another key goes down, so
    // that text that comes with no key of its own (an input method's) is typed whatever came
    // before it.
    bool textKept = false;
    // The window each key held down was pressed in: a key the display repeats while it is held
    // works in that window only (see passKey).
    std::map<UINT, HWND> pressedIn;
};

InputState& inputState() {
    static InputState* s = new InputState();
    return *s;
}

HWND hwndOf(uint32_t id) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
}

bool inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool takesDoubleClicks(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    std::shared_ptr<Window> w = ws().find(hwnd);
    return w && w->windowClass && (w->windowClass->style & CS_DBLCLKS) != 0;
}

// The mouse buttons held and the modifiers down, as a mouse message's wParam has them.
UINT keyState() {
    UINT keys = inputState().buttons;
    if (GetKeyState(VK_SHIFT) & 0x8000)
        keys |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) & 0x8000)
        keys |= MK_CONTROL;
    return keys;
}

// The characters of a text the display hands over.
std::vector<uint32_t> codePoints(const char* text) {
    std::vector<uint32_t> out;
    const std::string_view utf8(text);
    for (size_t at = 0; at < utf8.size();) {
        const SdUtf8Char c = SdDecodeUtf8(utf8, at);
        if (c.length == 0)
            break;
        if (c.valid) // a byte that starts no character types nothing
            out.push_back(static_cast<uint32_t>(c.codePoint));
        at += c.length;
    }
    return out;
}

// The window under a point of a real window, in the window system's terms.
struct Target {
    HWND top = nullptr;
    HWND window = nullptr;
    POINT screen{};
    bool client = false; // the point is in the top-level window's client area
};

Target locate(HWND top, int x, int y) {
    Target t;
    t.top = top;
    RECT outer{};
    GetWindowRect(top, &outer);
    t.screen = POINT{outer.left + x, outer.top + y};
    RECT client{};
    GetClientRect(top, &client);
    POINT at{0, 0};
    ClientToScreen(top, &at);
    client = RECT{client.left + at.x, client.top + at.y, client.right + at.x, client.bottom + at.y};
    t.client = inside(client, t.screen);
    t.window = t.client ? inputWindowAt(top, t.screen) : top;
    return t;
}

void postMouse(HWND window, UINT msg, UINT keys, POINT screen) {
    POINT client = screen;
    ScreenToClient(window, &client);
    PostMessageA(window, msg, keys, MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y)));
}

} // namespace

// The thread's innermost modal dialog that shows on the display and takes input: the window in
// front that waits for the person (a save dialog, a message box over it), or null.
HWND frontModal() {
    const SharedState& s = sharedState();
    std::shared_ptr<ThreadQueue> q = ws().currentQueue();
    for (auto it = q->modalLoops.rbegin(); it != q->modalLoops.rend(); ++it) {
        const auto found = s.shown.find(it->dialog);
        if (it->dialog != nullptr && found != s.shown.end() && found->second.visible &&
            IsWindow(it->dialog) && acceptsInput(it->dialog))
            return it->dialog;
    }
    return nullptr;
}

// The thread's modal dialogs that show on the display, the outermost first (a save dialog, then a
// message box over it): the windows the person works through, one over the other.
std::vector<HWND> modalChain() {
    const SharedState& s = sharedState();
    std::shared_ptr<ThreadQueue> q = ws().currentQueue();
    std::vector<HWND> chain;
    for (const ModalLoop& loop : q->modalLoops) {
        const auto found = s.shown.find(loop.dialog);
        if (loop.dialog != nullptr && found != s.shown.end() && found->second.visible &&
            IsWindow(loop.dialog))
            chain.push_back(loop.dialog);
    }
    return chain;
}

// True when the top-level window is covered by the modal dialog in front: of this thread, neither
// that dialog nor a window it owns. Such a window waits for the dialog as the person does (the
// transfer window under a save dialog): it never takes the keyboard, as with the system's modal
// dialogs and a toolkit's modal grab, whichever window a desktop hands the keyboard to.
bool coveredByModal(HWND top) {
    const HWND modal = frontModal();
    if (modal == nullptr || top == modal || top == sharedState().menu)
        return false;
    return !ownedBy(top, modal);
}

namespace {

// True unless the display says the top-level window is out of the person's view (minimised, or
// on another workspace).
bool inView(HWND top) {
    const SharedState& s = sharedState();
    return s.lib.viewable == nullptr || s.lib.viewable(idOf(top)) != 0;
}

// The window that keeps `kept` from the person's input (a disabled window, or one the modal dialog
// in front covers), brought forward with the display's keyboard when the person clicks `kept`, its
// frame or its close box, or a desktop hands it the keyboard (a click on its title bar, Alt+Tab, a
// restore, a workspace switch), as the system brings forward the window that disables its owner:
// the thread's innermost modal dialog that shows (a save dialog, which waits for the person
// whatever else is up), else the topmost window on the display that belongs to the disabled one and
// takes input (the source's dialog over the main window), else the active window. The keys typed
// next go to that window's focus, and the display's keyboard is there too, so that the window the
// person sees in front and the window the keys reach are one.
void raiseModal(HWND kept) {
    SharedState& s = sharedState();
    auto bringForward = [&s](HWND window) {
        if (GetActiveWindow() != window)
            SetActiveWindow(window);
        s.lib.activate(idOf(window));
        noteOnTop(s, window);
    };
    auto onDisplay = [&s](HWND window) {
        const auto found = s.shown.find(window);
        return found != s.shown.end() && found->second.visible && IsWindow(window) && acceptsInput(window);
    };
    const HWND modal = frontModal();
    if (modal != nullptr && modal != kept) {
        // Out of view (minimised with its owner, or on another workspace) it is left there: a
        // desktop would restore it or switch back to its workspace, then hand the keyboard back
        // to the window it chose, and so on. The covered window takes no keys meanwhile.
        if (!inView(modal))
            return;
        bringForward(modal);
        return;
    }
    for (HWND window : s.stacked) {
        if (window == kept || !onDisplay(window))
            continue;
        if (ownedBy(window, kept)) {
            bringForward(window);
            return;
        }
    }
    const HWND active = GetActiveWindow();
    if (active != nullptr && active != kept && onDisplay(active))
        bringForward(active);
}

void onButton(const SdPresenterEvent& e, HWND top) {
    InputState& in = inputState();
    const SharedState& s = sharedState();
    const bool down = e.kind == SD_PRESENTER_BUTTON_DOWN;
    const UINT bit = e.button == 1 ? MK_LBUTTON : e.button == 2 ? MK_MBUTTON : MK_RBUTTON;
    if (down)
        in.buttons |= bit;
    else
        in.buttons &= ~bit;
    Target t = locate(top, e.x, e.y);
    if (!down && (in.swallowed & bit) != 0) {
        in.swallowed &= ~bit;
        SetCursorPos(t.screen.x, t.screen.y);
        return;
    }
    if (down)
        unlightBar();
    if (down && s.menu != nullptr && top != s.menu) {
        // A press elsewhere closes the open pop-up: a combo box's list is dropped as Escape does,
        // unless the press is on the box itself, which closes its list on its own. The press that
        // drops a list does nothing more, as with the system's lists: the box may have gone back
        // to its earlier entry, and a button pressed with it (OK) would take a value the person
        // has not seen.
        HWND combo = comboOfPopup();
        if (combo == nullptr) {
            closePopup();
        } else if (t.window != combo && IsWindow(combo)) {
            SendMessageA(combo, WM_KEYDOWN, VK_ESCAPE, 0);
            in.swallowed |= bit;
            SetCursorPos(t.screen.x, t.screen.y);
            return;
        }
    }
    SetCursorPos(t.screen.x, t.screen.y);
    HWND capture = GetCapture();
    HWND target = capture != nullptr ? capture : t.window;
    if (capture == nullptr && !t.client) {
        if (down && !acceptsInput(top)) {
            raiseModal(top);
            return;
        }
        // The frame: a click on a title of the menu bar opens its menu.
        HMENU bar = GetMenu(top);
        if (down && e.button == 1 && bar != nullptr && acceptsInput(top)) {
            for (int i = 0; i < GetMenuItemCount(bar); ++i) {
                RECT r{};
                if (GetMenuItemRect(top, bar, static_cast<UINT>(i), &r) && inside(r, t.screen)) {
                    if (GetActiveWindow() != top)
                        SetActiveWindow(top);
                    openMenu(top, i, false);
                    break;
                }
            }
        }
        return;
    }
    if (!acceptsInput(target)) {
        if (down && !acceptsInput(top))
            raiseModal(top);
        return;
    }
    if (down && top != s.menu && GetActiveWindow() != top)
        SetActiveWindow(top);
    if (e.button == 1 && down && capture == nullptr) {
        // The scroll bars beside a window's client area work as the window's own.
        const LRESULT part =
            SendMessageA(target, WM_NCHITTEST, 0,
                         MAKELPARAM(static_cast<WORD>(t.screen.x), static_cast<WORD>(t.screen.y)));
        if (part == HTVSCROLL || part == HTHSCROLL) {
            // The window system works the bar until the release, which reaches it through the
            // capture it takes.
            PostMessageA(target, WM_NCLBUTTONDOWN, static_cast<WPARAM>(part),
                         MAKELPARAM(static_cast<WORD>(t.screen.x), static_cast<WORD>(t.screen.y)));
            return;
        }
    }
    UINT msg = 0;
    if (e.button == 1)
        msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    else if (e.button == 3)
        msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    else
        msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    if (down && e.clicks == 2 && takesDoubleClicks(target))
        msg = e.button == 1 ? WM_LBUTTONDBLCLK : e.button == 3 ? WM_RBUTTONDBLCLK : WM_MBUTTONDBLCLK;
    postMouse(target, msg, keyState(), t.screen);
}

void onMove(const SdPresenterEvent& e, HWND top) {
    Target t = locate(top, e.x, e.y);
    SetCursorPos(t.screen.x, t.screen.y);
    HWND capture = GetCapture();
    HWND target = capture != nullptr ? capture : t.client ? t.window : nullptr;
    if (target == nullptr || !acceptsInput(target))
        return;
    postMouse(target, WM_MOUSEMOVE, keyState(), t.screen);
}

void onWheel(const SdPresenterEvent& e, HWND top) {
    Target t = locate(top, e.x, e.y);
    HWND target = GetCapture() != nullptr ? GetCapture() : t.window;
    if (!acceptsInput(target))
        return;
    const short delta = static_cast<short>(e.wheel * WHEEL_DELTA);
    PostMessageA(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(keyState()), static_cast<WORD>(delta)),
                 MAKELPARAM(static_cast<WORD>(t.screen.x), static_cast<WORD>(t.screen.y)));
}

// True when the top-level window takes keys now: shown, enabled, of this thread, and not a dialog
// that has ended (its loop is about to let it go; a key for it would reach a dialog whose program
// is done with it).
bool takesKeys(HWND root) {
    if (root == nullptr || !IsWindowVisible(root) || !acceptsInput(root) ||
        GetWindowThreadProcessId(root, nullptr) != GetCurrentThreadId())
        return false;
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    std::shared_ptr<Window> w = ws().find(root);
    return w && !w->dialogEnded;
}

// Keys go to the window with the focus: the window system's focus is the one truth, whichever real
// window the display names for the key. The display names the window it gave its keyboard, or,
// for a key sent to a window as an event of its own (on-screen keyboards and automation tools send
// them), that window; neither need be the one the person works in (a dialog whose real window is
// not up yet, a transfer window the display left the keyboard with while a save dialog runs over
// it). A key goes to one window only, so it is worked once. Only without a focus that takes keys
// does it go to the window the display names, and to none when that one takes none either.
HWND keyTarget(HWND top) {
    HWND focus = GetFocus();
    if (focus != nullptr && takesKeys(GetAncestor(focus, GA_ROOT)))
        return focus;
    return takesKeys(top) ? top : nullptr;
}

// The menu bar by the keyboard: Alt with the letter of a title opens its menu; F10, or Alt
// pressed and released alone, lights the bar. True when the key was taken for the menu.
bool menuBarKey(const SdPresenterEvent& e, HWND top) {
    InputState& in = inputState();
    const bool down = e.kind == SD_PRESENTER_KEY_DOWN;
    const UINT key = e.virtualKey;
    if (key == VK_MENU) {
        if (down)
            in.altAlone = true;
        else if (in.altAlone && GetMenu(top) != nullptr && acceptsInput(top)) {
            in.altAlone = false;
            lightTitle(top, 0);
            return true;
        }
        return false;
    }
    if (down)
        in.altAlone = false;
    if (!down || GetMenu(top) == nullptr || !acceptsInput(top))
        return false;
    if (key == VK_F10 && (e.modifiers & ~SD_PRESENTER_SHIFT) == 0) {
        lightTitle(top, 0);
        return true;
    }
    if ((e.modifiers & SD_PRESENTER_ALT) && !(e.modifiers & SD_PRESENTER_CONTROL) && isLetterKey(key)) {
        const int title = menuTitleOf(top, static_cast<int>(key));
        if (title >= 0) {
            openMenu(top, title, true);
            return true;
        }
    }
    return false;
}

// Hands a key to the window it belongs to; false when the menu bar, an open menu or a disabled
// window keeps it.
bool passKey(const SdPresenterEvent& e, HWND top) {
    InputState& in = inputState();
    const SharedState& s = sharedState();
    const bool down = e.kind == SD_PRESENTER_KEY_DOWN;
    // A press not handed to a window (the menus took it) leaves its repeats no window.
    if (!down)
        in.pressedIn.erase(e.virtualKey);
    else if (e.repeat == 0)
        in.pressedIn[e.virtualKey] = nullptr;
    if (s.menu != nullptr && comboOfPopup() == nullptr) {
        if (down)
            menuKey(e.virtualKey);
        if (e.virtualKey == VK_MENU)
            in.altAlone = false;
        return false;
    }
    // Keys from another window, or a bar whose window no longer takes input, leave the lit bar.
    if (litBar() != nullptr && (litBar() != top || !acceptsInput(litBar())))
        unlightBar();
    if (litBar() != nullptr) {
        litBarKey(e.virtualKey, down);
        in.altAlone = false;
        return false;
    }
    if (s.menu == nullptr && menuBarKey(e, top))
        return false;
    HWND target = keyTarget(top);
    if (!acceptsInput(target))
        return false;
    // One press, one action: a key the display repeats while it is held works only in the window
    // it was pressed in. Return held on a save dialog answers it once; its repeats do not go on to
    // press the default buttons of the windows that follow (the transfer window's Cancel, the
    // source's Scan). A key is held so when a person keeps it down, and when a program pressed it on
    // the display and sent its release to a window that has gone meanwhile (xdotool does, with a
    // window that answers at once): the display then repeats it until something lets it go.
    if (down && e.repeat != 0) {
        const auto it = in.pressedIn.find(e.virtualKey);
        if (it == in.pressedIn.end() || it->second != target)
            return false;
    } else if (down) {
        in.pressedIn[e.virtualKey] = target;
    }
    const bool alt = (e.modifiers & SD_PRESENTER_ALT) != 0 && e.virtualKey != VK_MENU;
    const UINT msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    // As on Windows, bit 30 tells a key that was down already: a repeat, and every release.
    const LPARAM repeatCount = 1, wasDown = 0x40000000, goingUp = static_cast<LPARAM>(0x80000000u);
    const LPARAM flags = down ? repeatCount | (e.repeat != 0 ? wasDown : 0) : repeatCount | wasDown | goingUp;
    PostMessageA(target, msg, e.virtualKey, flags);
    return true;
}

bool isModifierKey(UINT key) {
    return key == VK_MENU || key == VK_CONTROL || key == VK_SHIFT;
}

void onKey(const SdPresenterEvent& e, HWND top) {
    InputState& in = inputState();
    const bool down = e.kind == SD_PRESENTER_KEY_DOWN;
    // The display hands a key's text over after the key goes down and before it comes up: the
    // text belongs to the key last pressed, and only while it is held.
    if (!isModifierKey(e.virtualKey)) {
        // A key pressed with Alt or Ctrl is a command: the text it would type is not typed.
        in.textKept = down && (e.modifiers & (SD_PRESENTER_ALT | SD_PRESENTER_CONTROL)) != 0;
    }
    // A key kept from the windows still moves the thread's key state, as the menu's own loop
    // takes it from the queue: an Alt let go while a menu is open is up again for the
    // accelerators that follow.
    if (!passKey(e, top)) {
        noteKeyKept(e.virtualKey, down);
        // Nor is the text of a key the menus kept (the letter that chose an item): it would reach
        // the window the choice opens, as the text comes after the key.
        if (down && !isModifierKey(e.virtualKey))
            in.textKept = true;
    }
}

void onText(const SdPresenterEvent& e, HWND top) {
    if ((sharedState().menu != nullptr && comboOfPopup() == nullptr) || litBar() != nullptr ||
        inputState().textKept)
        return;
    HWND target = keyTarget(top);
    if (!acceptsInput(target))
        return;
    for (uint32_t cp : codePoints(e.text)) {
        // The space comes as WM_CHAR from the key itself when the loop translates it.
        if (cp != ' ')
            PostMessageA(target, WM_CHAR, cp, 1);
    }
}

// Keys typed while a pop-up has the display's keyboard belong to the window that opened it.
HWND keyboardOwner(HWND top) {
    PopupRun* run = top == sharedState().menu ? runOf(top) : nullptr;
    return run != nullptr && IsWindow(run->owner) ? run->owner : top;
}

// The top-level window whose focus takes a key the display addressed to `top`, or null when no
// window takes it. A window the modal dialog in front covers takes no key: the key is the
// dialog's, as the system's queue hands a key to the focus when it is read, whichever window had
// the keyboard when it was pressed. So a key typed right after the click that opens a dialog, and
// read once the dialog is up, reaches the dialog, and a key the desktop leaves with a window
// behind the dialog reaches the dialog the person sees in front. The dialog out of view takes
// none, nor does a focus left in a covered window (the source's Cancel, under a save dialog),
// whichever window the display addressed the key to: the keys go to the focus, and a Space would
// press a button the person does not see.
HWND keyWindow(HWND top) {
    const HWND focus = GetFocus();
    if (focus != nullptr && coveredByModal(GetAncestor(focus, GA_ROOT)))
        return nullptr;
    if (!coveredByModal(top))
        return keyboardOwner(top);
    const HWND modal = frontModal();
    return inView(modal) ? modal : nullptr;
}

} // namespace

bool buttonHeld() {
    return inputState().buttons != 0;
}

void forgetInput() {
    InputState& in = inputState();
    in.buttons = 0;
    in.swallowed = 0;
    in.altAlone = false;
    in.textKept = false;
}

void handle(const SdPresenterEvent& e) {
    HWND top = hwndOf(e.window);
    if (!IsWindow(top)) {
        // A key let go on a window that went (the dialog its press closed) reaches no window but
        // still moves the key state: an Alt held through Alt+F4 is up again for the accelerators.
        if (e.kind == SD_PRESENTER_KEY_DOWN || e.kind == SD_PRESENTER_KEY_UP)
            noteKeyKept(e.virtualKey, e.kind == SD_PRESENTER_KEY_DOWN);
        return;
    }
    switch (e.kind) {
    case SD_PRESENTER_MOUSE_MOVE:
        onMove(e, top);
        break;
    case SD_PRESENTER_BUTTON_DOWN:
    case SD_PRESENTER_BUTTON_UP:
        onButton(e, top);
        break;
    case SD_PRESENTER_WHEEL:
        onWheel(e, top);
        break;
    case SD_PRESENTER_KEY_DOWN:
    case SD_PRESENTER_KEY_UP:
        // A key no window takes still moves the key state.
        if (HWND window = keyWindow(top); window != nullptr)
            onKey(e, window);
        else
            noteKeyKept(e.virtualKey, e.kind == SD_PRESENTER_KEY_DOWN);
        break;
    case SD_PRESENTER_TEXT:
        if (HWND window = keyWindow(top); window != nullptr)
            onText(e, window);
        break;
    case SD_PRESENTER_CLOSE:
        // The close box of the real window is the close box of the caption.
        if (acceptsInput(top))
            PostMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            raiseModal(top);
        break;
    case SD_PRESENTER_FOCUS:
        if (top == sharedState().menu)
            break;
        if (!acceptsInput(top) || coveredByModal(top))
            raiseModal(top);
        else if (GetActiveWindow() != top)
            SetActiveWindow(top);
        break;
    case SD_PRESENTER_MOVED: {
        // The desktop moved the real window: the window system's window moves with it.
        RECT r{};
        GetWindowRect(top, &r);
        if (sharedState().shown.count(top) != 0 && (r.left != e.x || r.top != e.y)) {
            SetWindowPos(top, nullptr, e.x, e.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            GetWindowRect(top, &sharedState().shown[top].rect);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace presenting
} // namespace sdui
