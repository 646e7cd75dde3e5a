// Real windows through SDL2 for the window system's presenter (see PresenterSdl.h). Each window
// keeps the last picture it was given, so that it can be drawn again when the display exposes it.

#include "platform/ui/PresenterSdl.h"

#include "platform/ui/UiConstants.h"
#include "platform/ui/XErrors.h"
#include "platform/ui/XKeyReader.h"
#include "platform/ui/clipboard.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The text a remapped key's press typed, to hand over right after the press's own key event.
std::string& pendingText() {
    static auto* text = new std::string();
    return *text;
}

sdpresenter::KeyReader& keyReader() {
    static auto* reader = new sdpresenter::KeyReader();
    return *reader;
}

bool keysReadAtOnce = false; // the reader runs: the display is an X display

// ---- Input that wakes the program's loop ----
//
// A thread waits for the display's connection to have something to read, and tells the program
// once each time a poll has found the events all taken (armed): the program's loop sleeps until a
// message comes instead of looking at the display every few milliseconds.
class InputWatcher {
public:
    bool start(int fd, void (*wake)(void*), void* context) {
        if (thread_.joinable() || pipe2(stop_, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        fd_ = fd;
        wake_ = wake;
        context_ = context;
        armed_ = false;
        thread_ = std::thread([this] { run(); });
        return true;
    }
    void stop() {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        const char byte = 0;
        (void)!write(stop_[1], &byte, 1);
        thread_.join();
        close(stop_[0]);
        close(stop_[1]);
        stopping_ = false;
    }
    /// A poll found no event: the next input wakes the program.
    void arm() {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            armed_ = true;
        }
        changed_.notify_all();
    }

private:
    void run() {
        while (true) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return armed_ || stopping_; });
                if (stopping_)
                    return;
            }
            pollfd waits[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(waits, 2, -1) < 0 && errno != EINTR)
                return;
            if (waits[1].revents != 0)
                return;
            if ((waits[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            bool wake = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                wake = armed_;
                armed_ = false;
            }
            if (wake)
                wake_(context_);
        }
    }
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool stopping_ = false;
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    void (*wake_)(void*) = nullptr;
    void* context_ = nullptr;
};

InputWatcher& inputWatcher() {
    static auto* watcher = new InputWatcher();
    return *watcher;
}

void (*wakeOnInput)(void*) = nullptr; // asked for by the program, started with the first window
void* wakeContext = nullptr;
bool watching = false;

// The X window of an SDL window; 0 on another display.
unsigned long xWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

// SDL names a window in WM_NAME with the title's bytes typed STRING (Latin-1), so that a window
// manager that reads WM_NAME shows a Japanese title garbled, and in a program whose locale is not
// UTF-8 it leaves _NET_WM_NAME as it was. The names are set here typed UTF8_STRING, as they are.
void nameInUtf8(SDL_Window* window, const char* title) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    Display* display = info.info.x11.display;
    const std::string name = title != nullptr ? title : "";
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (const char* property : {"WM_NAME", "WM_ICON_NAME", "_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
        XChangeProperty(display, info.info.x11.window, XInternAtom(display, property, False), utf8, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()),
                        static_cast<int>(name.size()));
    }
    XFlush(display);
}

// Destroys a window: the key reader no longer waits to watch it, and the display's errors about it
// (a request on its way when it went) are passed over.
void destroyWindow(SDL_Window* window) {
    const unsigned long x = xWindowOf(window);
    if (x != 0) {
        sdpresenter::XErrors::windowGone(x);
        if (keysReadAtOnce)
            keyReader().forget(x);
    }
    SDL_DestroyWindow(window);
}

struct Shown {
    SDL_Window* window = nullptr;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t owner = 0; // the window it belongs to (sdPresenterSetOwner)
    bool modal = false;
    bool described = false; // sdPresenterSetOwner was called for it
};

std::map<uint32_t, Shown>& windows() {
    static auto* all = new std::map<uint32_t, Shown>();
    return *all;
}

// Guards the table of windows and the started flag: every call of the interface takes it, so a
// call from a second thread waits instead of reading the table while it changes.
std::mutex& tableLock() {
    static auto* lock = new std::mutex();
    return *lock;
}

bool started = false;
uint32_t lastFocused = 0; // the window that last took the keyboard

Shown* find(uint32_t id) {
    // A display that went is called no more: its windows are as good as gone.
    if (sdpresenter::XErrors::displayLost())
        return nullptr;
    auto it = windows().find(id);
    return it == windows().end() ? nullptr : &it->second;
}

uint32_t idOf(Uint32 sdlWindow) {
    for (const auto& [id, shown] : windows()) {
        if (SDL_GetWindowID(shown.window) == sdlWindow)
            return id;
    }
    return 0;
}

void draw(Shown& shown) {
    if (shown.pixels.empty())
        return;
    SDL_Surface* target = SDL_GetWindowSurface(shown.window);
    if (target == nullptr)
        return;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(shown.pixels.data(), shown.width, shown.height,
                                                             32, shown.width * 4, SDL_PIXELFORMAT_RGB888);
    if (source == nullptr)
        return;
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(shown.window);
}

unsigned modifiers(SDL_Keymod mod) {
    unsigned m = 0;
    if (mod & KMOD_SHIFT)
        m |= SD_PRESENTER_SHIFT;
    if (mod & KMOD_CTRL)
        m |= SD_PRESENTER_CONTROL;
    if (mod & KMOD_ALT)
        m |= SD_PRESENTER_ALT;
    return m;
}

// The Windows virtual-key code of a key; 0 for keys the window system has no code for. The keys
// that type punctuation have codes too: a key the windows never hear of would leave the window
// system unaware that the person pressed one after a command, and the text it types would be
// taken for the command's.
unsigned virtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<unsigned>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<unsigned>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return VK_F1 + static_cast<unsigned>(key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return VK_NUMPAD0 + 1 + static_cast<unsigned>(key - SDLK_KP_1);
    switch (key) {
    case SDLK_SEMICOLON:
        return VK_OEM_1;
    case SDLK_EQUALS:
        return VK_OEM_PLUS;
    case SDLK_COMMA:
        return VK_OEM_COMMA;
    case SDLK_MINUS:
        return VK_OEM_MINUS;
    case SDLK_PERIOD:
        return VK_OEM_PERIOD;
    case SDLK_SLASH:
        return VK_OEM_2;
    case SDLK_BACKQUOTE:
        return VK_OEM_3;
    case SDLK_LEFTBRACKET:
        return VK_OEM_4;
    case SDLK_BACKSLASH:
        return VK_OEM_5;
    case SDLK_RIGHTBRACKET:
        return VK_OEM_6;
    case SDLK_QUOTE:
        return VK_OEM_7;
    case SDLK_LESS:
        return VK_OEM_102;
    case SDLK_KP_0:
        return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDLK_KP_PLUS:
        return VK_ADD;
    case SDLK_KP_MINUS:
        return VK_SUBTRACT;
    case SDLK_KP_PERIOD:
        return VK_DECIMAL;
    case SDLK_KP_DIVIDE:
        return VK_DIVIDE;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    case SDLK_PAUSE:
        return VK_PAUSE;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_END:
        return VK_END;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    default:
        return 0;
    }
}

// Keys held while the keyboard goes from one window to another: SDL lets go of every held key as
// a window loses the keyboard and, once another has it, presses again those of Shift, Ctrl, Alt
// and the like still down. The person did neither. Alt held while the menu that Alt+F opens shows
// (the menu's window takes the keyboard) would come as Alt let go and pressed again, and close
// the menu. Those reports are dropped; a key let go meanwhile is reported let go once a window has
// the keyboard again. Read and changed under tableLock.
std::set<SDL_Scancode>& releasedByFocus() {
    static auto* keys = new std::set<SDL_Scancode>();
    return *keys;
}

// Events made here, handed out before the next one of SDL's.
std::deque<SdPresenterEvent>& madeEvents() {
    static auto* events = new std::deque<SdPresenterEvent>();
    return *events;
}

// True when the release just taken from SDL's queue is one that SDL made as its window lost the
// keyboard: those releases come together, right before the window's focus-lost report.
bool releasedAsFocusLeft() {
    SDL_Event next[32];
    const int n = SDL_PeepEvents(next, 32, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < n; ++i) {
        if (next[i].type != SDL_KEYUP)
            return next[i].type == SDL_WINDOWEVENT && next[i].window.event == SDL_WINDOWEVENT_FOCUS_LOST;
    }
    return false;
}

// A window has the keyboard again: the presses SDL makes again for keys still held come right
// after this report and are dropped; the keys not pressed again were let go meanwhile.
void settleKeysHeldAcrossFocus(Uint32 sdlWindow, uint32_t id) {
    std::set<SDL_Scancode>& released = releasedByFocus();
    SDL_Event next;
    while (!released.empty() && SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
           next.type == SDL_KEYDOWN && next.key.windowID == sdlWindow && !next.key.repeat &&
           released.count(next.key.keysym.scancode) != 0) {
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
        released.erase(next.key.keysym.scancode);
    }
    for (SDL_Scancode key : released) {
        SdPresenterEvent up{};
        up.kind = SD_PRESENTER_KEY_UP;
        up.window = id != 0 ? id : lastFocused;
        up.virtualKey = virtualKey(SDL_GetKeyFromScancode(key));
        up.modifiers = modifiers(SDL_GetModState());
        if (up.virtualKey != 0 && up.window != 0)
            madeEvents().push_back(up);
    }
    released.clear();
}

// While a button is held the pointer belongs to the window, beyond its edges too, as a drag
// needs: SDL drops reports from outside a window unless the mouse is captured. The capture is
// taken as the press is read from the display, before the moves that follow it.
// A press in a framed window also gives it the keyboard, as a desktop does on a click: without a
// desktop (or after a pop-up went) the keyboard could otherwise be left with no window.
int SDLCALL watchButtons(void*, SDL_Event* e) {
    if (e->type == SDL_MOUSEBUTTONDOWN) {
        SDL_Window* window = SDL_GetWindowFromID(e->button.windowID);
        if (window != nullptr && !(SDL_GetWindowFlags(window) & SDL_WINDOW_POPUP_MENU) &&
            !(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS))
            SDL_SetWindowInputFocus(window);
        SDL_CaptureMouse(SDL_TRUE);
    } else if (e->type == SDL_MOUSEBUTTONUP && SDL_GetMouseState(nullptr, nullptr) == 0)
        SDL_CaptureMouse(SDL_FALSE);
    return 1;
}

// A text event for the window that has the keyboard.
SdPresenterEvent textEvent(const std::string& text) {
    SdPresenterEvent typed{};
    typed.kind = SD_PRESENTER_TEXT;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    typed.window = focus != nullptr ? idOf(SDL_GetWindowID(focus)) : 0;
    if (typed.window == 0)
        typed.window = lastFocused;
    std::strncpy(typed.text, text.c_str(), sizeof typed.text - 1);
    return typed;
}

// The modifiers held when the display made the key event SDL reads next, from that event itself.
// SDL stamps a key's event with the modifiers as it knows them when it reads the event, and on
// taking the keyboard back it learns the keys held at that moment: when the program reads late (a
// busy machine), a Tab typed before Alt came with Alt already held by SDL's account, and Alt+Tab
// did nothing where Tab moves on.
struct DisplayedKey {
    bool known = false;
    unsigned modifiers = 0;
    bool repeat = false; // the display repeats a key it holds down
};

DisplayedKey& displayedKey() {
    static DisplayedKey key;
    return key;
}

// The keys the display holds down, by key code, as its key events tell. The display repeats a key
// held down by pressing it again, with no release between (or, where it cannot say so, with a
// release and a press stamped alike). SDL's own account cannot tell such a press from a new one
// once the keyboard moved between windows, as it lets every key go then.
struct HeldKeys {
    bool down[256] = {};
    Time pressedAt[256] = {}; // the display's time of the key's last press or repeat
    unsigned releasedKey = 0;
    Time releasedAt = 0;
};

// The display says itself which presses are its repeats: asked for its detectable auto-repeat, it
// sends none of the releases it would otherwise make between a held key's repeats, so that a
// release followed by a press is always the person's (or a tool's), even within one millisecond.
// Where it cannot, a release and a press stamped alike are taken for its repeat.
bool repeatsDetectable = false;

// The longest gap between a key's presses that is taken for the display's repeat on its stamps
// alone: its first repeat comes some 660 ms after the press, the rest 40 ms apart.
constexpr uint32_t kRepeatGapMs = 1000;

HeldKeys& heldKeys() {
    static HeldKeys held;
    return held;
}

// True when the display holds the key down now: a press whose release went to another program's
// window (the keyboard moved on between the two) is not taken for held for ever.
bool heldOnDisplay(Display* display, unsigned keycode) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return (static_cast<unsigned char>(keys[keycode / 8]) & (1u << (keycode % 8))) != 0;
}

// The display's test extension, from libXtst when the machine has it: the presenter needs it for
// one thing only, and runs without it.
using FakeKeyEvent = int (*)(Display*, unsigned, Bool, unsigned long);
FakeKeyEvent fakeKeyEvent() {
    static const FakeKeyEvent fake = [] {
        void* library = dlopen("libXtst.so.6", RTLD_LAZY | RTLD_LOCAL);
        return library != nullptr ? reinterpret_cast<FakeKeyEvent>(dlsym(library, "XTestFakeKeyEvent"))
                                  : nullptr;
    }();
    return fake;
}

// A program that types into one of the windows (an automation tool, an on-screen keyboard) presses
// a key through the display and, when the keyboard has moved on meanwhile (the window went on the
// press, as a message box does), sends the release to the window as an event of its own. The
// display then holds the key down for ever and drops the person's next press of it before any
// program sees it. Such a release lets go of the key on the display too: it is down by a press the
// display itself delivered here and nothing released since.
void releaseWhatASentReleaseNames(const XKeyEvent& key) {
    if (!key.send_event || key.keycode >= 256 || !heldKeys().down[key.keycode] ||
        !heldOnDisplay(key.display, key.keycode))
        return;
    const FakeKeyEvent fake = fakeKeyEvent();
    if (fake == nullptr || !fake(key.display, key.keycode, False, CurrentTime)) {
        std::fprintf(stderr,
                     "the display keeps key %u held: its release came from a program and cannot be "
                     "passed on\n",
                     key.keycode);
        return;
    }
    XFlush(key.display);
}

// Whether a key event read from the display is its repeat of a key held down; notes the presses
// and releases. A key event a program sent to a window is a press or release of its own: the
// display holds no key for it. A press that follows the key's last one at the repeat's pace, with
// no release between, is a repeat by the display's own stamps, however late it is read: the key
// may have been let go since (a person lets go of Return right after the dialog it held ended),
// and the display's keys as they are when the program reads would then take the repeat for a
// press of its own. After a longer gap the display is asked whether it still holds the key: a
// press whose release went to another program's window is not taken for held for ever.
bool repeatedByDisplay(const XKeyEvent& key, bool press) {
    HeldKeys& held = heldKeys();
    if (key.send_event || key.keycode >= 256)
        return false;
    if (!press) {
        held.down[key.keycode] = false;
        held.releasedKey = key.keycode;
        held.releasedAt = key.time;
        return false;
    }
    const bool again = held.down[key.keycode] ||
                       (!repeatsDetectable && held.releasedKey == key.keycode && held.releasedAt == key.time);
    // The display's stamps are 32-bit milliseconds that wrap; the gap between two is taken so too.
    const uint32_t gap = static_cast<uint32_t>(key.time - held.pressedAt[key.keycode]);
    held.down[key.keycode] = true;
    held.pressedAt[key.keycode] = key.time;
    return again && (gap <= kRepeatGapMs || heldOnDisplay(key.display, key.keycode));
}

unsigned modifiersOf(const XKeyEvent& key) {
    unsigned m = 0;
    if (key.state & ShiftMask)
        m |= SD_PRESENTER_SHIFT;
    if (key.state & ControlMask)
        m |= SD_PRESENTER_CONTROL;
    if (key.state & Mod1Mask)
        m |= SD_PRESENTER_ALT;
    return m;
}

// The modifiers of a key event SDL hands over: those of its X event when SDL made it from one
// (the state before the key, so a modifier key's own event does not count itself; nothing reads
// the modifiers of Shift, Ctrl or Alt themselves), else SDL's own.
// Whether a key going down is a repeat of a key held: the display's account when SDL made the event
// from one of its events, else SDL's. Read before keyModifiers, which is done with the X event.
bool keyRepeats(const SDL_KeyboardEvent& key) {
    const DisplayedKey& displayed = displayedKey();
    return displayed.known ? displayed.repeat : key.repeat != 0;
}

unsigned keyModifiers(const SDL_KeyboardEvent& key) {
    DisplayedKey& displayed = displayedKey();
    if (!displayed.known)
        return modifiers(static_cast<SDL_Keymod>(key.keysym.mod));
    displayed.known = false;
    return displayed.modifiers;
}

// An X event SDL hands over before reading it. Of a key event, its modifiers and whether the
// display repeats it are kept for the key event SDL makes of it. For the press of a key remapped
// since its last press, the text SDL is about to make of it (by the key map as it is now) is taken
// out, and the text the key reader read at once goes in its place, after the press's key event if
// SDL makes one.
void noteDisplayedKey(const SDL_Event& e) {
    if (!keysReadAtOnce || e.syswm.msg == nullptr || e.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    XEvent& x = e.syswm.msg->msg.x11.event;
    DisplayedKey& displayed = displayedKey();
    displayed.known = x.type == KeyPress || x.type == KeyRelease;
    if (displayed.known) {
        if (x.type == KeyRelease)
            releaseWhatASentReleaseNames(x.xkey);
        displayed.modifiers = modifiersOf(x.xkey);
        displayed.repeat = repeatedByDisplay(x.xkey, x.type == KeyPress);
    }
    sdpresenter::KeyReader::Press press;
    if (x.type != KeyPress || !keyReader().find(x.xkey, &press) || !press.remapped)
        return;
    SDL_Event next[2];
    const int n = SDL_PeepEvents(next, 2, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    const bool keyFirst = n >= 1 && next[0].type == SDL_KEYDOWN;
    const int textAt = keyFirst ? 1 : 0;
    if (n > textAt && next[textAt].type == SDL_TEXTINPUT) {
        SDL_Event dropped;
        SDL_PeepEvents(&dropped, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    }
    if (press.text.empty())
        return;
    if (keyFirst)
        pendingText() = press.text;
    else
        madeEvents().push_back(textEvent(press.text));
}

constexpr int kDisplayAttempts = 20;
constexpr Uint32 kDisplayRetryMs = 250;

// The desktop's clipboard, offered to the window system while the display is open. The window
// system is found in the program (this library is loaded into it and does not link it).
char* desktopClipboard() {
    std::lock_guard<std::mutex> lock(tableLock());
    if (!started || !SDL_HasClipboardText())
        return nullptr;
    char* text = SDL_GetClipboardText();
    if (text != nullptr && *text == '\0') {
        SDL_free(text);
        return nullptr;
    }
    return text;
}

void releaseClipboardText(char* text) {
    SDL_free(text);
}

int setDesktopClipboard(const char* text) {
    std::lock_guard<std::mutex> lock(tableLock());
    return started && SDL_SetClipboardText(text) == 0 ? 1 : 0;
}

#if SDL_VERSION_ATLEAST(2, 26, 0)
// The desktop's primary selection (X's PRIMARY): what the person last selected in any program,
// pasted with the middle button.
char* desktopPrimary() {
    std::lock_guard<std::mutex> lock(tableLock());
    if (!started || !SDL_HasPrimarySelectionText())
        return nullptr;
    char* text = SDL_GetPrimarySelectionText();
    if (text != nullptr && *text == '\0') {
        SDL_free(text);
        return nullptr;
    }
    return text;
}

int setDesktopPrimary(const char* text) {
    std::lock_guard<std::mutex> lock(tableLock());
    return started && SDL_SetPrimarySelectionText(text) == 0 ? 1 : 0;
}
#endif

void offerClipboard(bool offered) {
    using Install = void (*)(const SdClipboardHook*);
    auto install = reinterpret_cast<Install>(dlsym(RTLD_DEFAULT, "SdSetClipboardHook"));
    if (install == nullptr)
        return;
    static const SdClipboardHook hook{desktopClipboard, releaseClipboardText, setDesktopClipboard};
    install(offered ? &hook : nullptr);
#if SDL_VERSION_ATLEAST(2, 26, 0)
    // An older SDL has no calls for it: the program's own primary selection serves then.
    auto installPrimary = reinterpret_cast<Install>(dlsym(RTLD_DEFAULT, "SdSetPrimarySelectionHook"));
    static const SdClipboardHook primary{desktopPrimary, releaseClipboardText, setDesktopPrimary};
    if (installPrimary != nullptr)
        installPrimary(offered ? &primary : nullptr);
#endif
}

// ---- The windows' places in a desktop's order ----
//
// A desktop learns from each window's properties which windows are one program's (the group's
// leader, a window of the program's own that is never shown), which belong to another (a dialog
// to the window that opened it: kept above it, out of the task list, hidden with it) and which
// take the input of their owner while they are up (modal). SDL names every window a normal one of
// a group whose leader is no window.

unsigned long groupLeader = 0; // on the display SDL opened, made with the first window

bool x11Of(SDL_Window* window, Display** display, ::Window* x) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    *x = info.info.x11.window;
    return true;
}

// A framed window keeps the size the program gives it: the person cannot resize it or maximise
// it. Its size hints say so (SDL makes the least and the greatest size its size), and so do the
// Motif hints, which some desktops read for the buttons of the frame: functions and decorations
// without resizing and maximising. (The Motif hints' layout: flags, functions, decorations, input
// mode, status; SDL sets only the decorations.)
void sayFixedSize(SDL_Window* window) {
    Display* display = nullptr;
    ::Window x = 0;
    if (!x11Of(window, &display, &x))
        return;
    constexpr long kFunctions = 1L << 0, kDecorations = 1L << 1;           // flags
    constexpr long kMove = 1L << 2, kMinimize = 1L << 3, kClose = 1L << 5; // functions
    constexpr long kBorder = 1L << 1, kTitle = 1L << 3, kMenu = 1L << 4,
                   kMinimizeButton = 1L << 5; // decorations
    const long hints[5] = {kFunctions | kDecorations, kMove | kMinimize | kClose,
                           kBorder | kTitle | kMenu | kMinimizeButton, 0, 0};
    const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, x, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
    XFlush(display);
}

// The window's group is the program's: the leader is made with the first window.
void joinGroup(SDL_Window* window) {
    Display* display = nullptr;
    ::Window x = 0;
    if (!x11Of(window, &display, &x))
        return;
    if (groupLeader == 0) {
        groupLeader = XCreateSimpleWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, 0);
        if (XWMHints* hints = XAllocWMHints()) {
            hints->flags = WindowGroupHint;
            hints->window_group = groupLeader;
            XSetWMHints(display, groupLeader, hints);
            XFree(hints);
        }
        const Atom leader = XInternAtom(display, "WM_CLIENT_LEADER", False);
        XChangeProperty(display, groupLeader, leader, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&groupLeader), 1);
    }
    XWMHints* hints = XGetWMHints(display, x);
    XWMHints fresh{};
    XWMHints* use = hints != nullptr ? hints : &fresh;
    use->flags |= WindowGroupHint;
    use->window_group = groupLeader;
    XSetWMHints(display, x, use);
    if (hints != nullptr)
        XFree(hints);
    const Atom leader = XInternAtom(display, "WM_CLIENT_LEADER", False);
    XChangeProperty(display, x, leader, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&groupLeader), 1);
    XFlush(display);
}

// Says to the display whom the window belongs to: WM_TRANSIENT_FOR, its type (a dialog or a
// normal window) and its modal and task-list states. The states of a window the display shows
// are the desktop's to keep: they are asked of it (EWMH), and set as well where no desktop runs.
void describeOwner(const Shown& shown, SDL_Window* owner) {
    Display* display = nullptr;
    ::Window x = 0;
    if (!x11Of(shown.window, &display, &x))
        return;
    ::Window ownerX = 0;
    Display* ownerDisplay = nullptr;
    if (owner != nullptr && !x11Of(owner, &ownerDisplay, &ownerX))
        ownerX = 0;
    if (ownerX != 0)
        XSetTransientForHint(display, x, ownerX);
    else
        XDeleteProperty(display, x, XA_WM_TRANSIENT_FOR);
    const bool popup = (SDL_GetWindowFlags(shown.window) & SDL_WINDOW_POPUP_MENU) != 0;
    if (!popup) {
        const Atom type = XInternAtom(
            display, ownerX != 0 ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL", False);
        XChangeProperty(display, x, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
    }
    const Atom netState = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom modal = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
    const Atom skipTaskbar = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
    const bool isModal = ownerX != 0 && shown.modal;
    const bool skips = ownerX != 0;
    // The states as they are, others kept.
    std::vector<Atom> states;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, x, netState, 0, 64, False, XA_ATOM, &actual, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        if (actual == XA_ATOM && format == 32) {
            const Atom* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                if (atoms[i] != modal && atoms[i] != skipTaskbar)
                    states.push_back(atoms[i]);
            }
        }
        XFree(data);
    }
    if (isModal)
        states.push_back(modal);
    if (skips)
        states.push_back(skipTaskbar);
    XChangeProperty(display, x, netState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
    if (!(SDL_GetWindowFlags(shown.window) & SDL_WINDOW_HIDDEN)) {
        for (const auto& [atom, on] : {std::make_pair(modal, isModal), std::make_pair(skipTaskbar, skips)}) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = x;
            e.xclient.message_type = netState;
            e.xclient.format = 32;
            e.xclient.data.l[0] = on ? 1 : 0; // _NET_WM_STATE_ADD or _REMOVE
            e.xclient.data.l[1] = static_cast<long>(atom);
            e.xclient.data.l[3] = 1; // asked by a program
            XSendEvent(display, DefaultRootWindow(display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &e);
        }
    }
    XFlush(display);
}

// Whether a desktop runs and restacks a window on request (EWMH's _NET_RESTACK_WINDOW): a desktop
// runs while its check window names itself, and lists the requests it supports.
enum class Desktop { Absent, Restacks, Other };

Desktop desktopOf(Display* display) {
    const ::Window root = DefaultRootWindow(display);
    auto windowOf = [display](::Window on, Atom property) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        ::Window found = 0;
        if (XGetWindowProperty(display, on, property, 0, 1, False, XA_WINDOW, &actual, &format, &count,
                               &after, &data) == Success &&
            data != nullptr) {
            if (actual == XA_WINDOW && format == 32 && count == 1)
                found = *reinterpret_cast<const ::Window*>(data);
            XFree(data);
        }
        return found;
    };
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const ::Window desktop = windowOf(root, check);
    // A check window left by a desktop that went names no window, or not itself.
    if (desktop == 0 || windowOf(desktop, check) != desktop)
        return Desktop::Absent;
    const Atom restack = XInternAtom(display, "_NET_RESTACK_WINDOW", False);
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool listed = false;
    if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), 0, 1024, False,
                           XA_ATOM, &actual, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (actual == XA_ATOM && format == 32) {
            const Atom* atoms = reinterpret_cast<const Atom*>(data);
            listed = std::find(atoms, atoms + count, restack) != atoms + count;
        }
        XFree(data);
    }
    return listed ? Desktop::Restacks : Desktop::Other;
}

// A window the window system destroyed while the display held a key down that was pressed in it.
// A program that pressed the key through the display (an automation tool) sends its release to
// the window when the keyboard has moved on, and the display holds the key until a release
// reaches it: the window stays, hidden, so that the release finds it (see
// releaseWhatASentReleaseNames). It goes once the display lets go of every key it held, or after
// half a second, time enough for the release that follows a program's press.
struct Parked {
    SDL_Window* window = nullptr;
    std::vector<unsigned> keys; // the keys the display held as the window went
    Uint32 until = 0;           // SDL's ticks
};

constexpr Uint32 kParkedMs = 500;

std::vector<Parked>& parked() {
    static auto* all = new std::vector<Parked>();
    return *all;
}

// The keys the display holds down that the window system heard pressed and not released.
std::vector<unsigned> keysHeldHere(SDL_Window* window) {
    std::vector<unsigned> keys;
    Display* display = nullptr;
    ::Window x = 0;
    if (!x11Of(window, &display, &x))
        return keys;
    char down[32] = {};
    XQueryKeymap(display, down);
    for (unsigned code = 8; code < 256; ++code) {
        if (heldKeys().down[code] && (static_cast<unsigned char>(down[code / 8]) & (1u << (code % 8))) != 0)
            keys.push_back(code);
    }
    return keys;
}

// Destroys the parked windows whose keys the display let go of, or whose time is up; every one
// when `all`.
void destroyParked(bool all) {
    auto& windows = parked();
    for (auto it = windows.begin(); it != windows.end();) {
        bool done = all || SDL_TICKS_PASSED(SDL_GetTicks(), it->until);
        if (!done) {
            Display* display = nullptr;
            ::Window x = 0;
            done = !x11Of(it->window, &display, &x) ||
                   std::none_of(it->keys.begin(), it->keys.end(),
                                [&](unsigned code) { return heldOnDisplay(display, code); });
        }
        if (done) {
            destroyWindow(it->window);
            it = windows.erase(it);
        } else {
            ++it;
        }
    }
}
// The display went: the library lets go of it without another call on it. SDL's windows and its
// hold on the connection are left as they are, to go with the process; the threads that wait on
// the connection end, and every call from now on finds no window.
void abandonDisplay() {
    if (!started)
        return;
    windows().clear();
    parked().clear();
    inputWatcher().stop();
    watching = false;
    wakeOnInput = nullptr;
    madeEvents().clear();
    releasedByFocus().clear();
    lastFocused = 0;
    groupLeader = 0;
    if (keysReadAtOnce) {
        keyReader().stop(); // it closes no connection that broke
        keysReadAtOnce = false;
    }
    started = false;
}
} // namespace

extern "C" {

int sdPresenterStart(void) {
    std::unique_lock<std::mutex> lock(tableLock());
    if (started)
        return 1;
    if (sdpresenter::XErrors::displayLost())
        return 0;
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // SIGINT and SIGTERM keep ending the program as they do without a display: SDL would turn them
    // into a quit event the window system has no use for.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The windows' pictures go to the display as they are, through the display's own framebuffer
    // calls: SDL would otherwise put each window's surface on a 3D renderer, which on a machine
    // without a graphics card starts a software rasteriser with a thread a core and a shader cache
    // thread in every program that shows a window; its start was seen to hang a program now and
    // then before its first window showed.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The display named is the one used: SDL would otherwise fall back, without a word, to a
    // driver that draws nowhere when the X server refuses a connection for a moment (a busy server
    // with a full queue of connections does), and the program would run with no window to see.
    // A refused connection is tried again for a few seconds; a name the person set stays theirs.
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen == nullptr || *chosen == '\0') {
        const char* x = std::getenv("DISPLAY");
        setenv("SDL_VIDEODRIVER", x != nullptr && *x != '\0' ? "x11" : "wayland", 1);
    }
    for (int attempt = 1; SDL_InitSubSystem(SDL_INIT_VIDEO) != 0; ++attempt) {
        if (attempt == kDisplayAttempts) {
            std::fprintf(stderr, "the display cannot be opened: %s\n", SDL_GetError());
            return 0;
        }
        if (attempt == 1)
            std::fprintf(stderr, "the display refused a connection (%s): trying again\n", SDL_GetError());
        SDL_Delay(kDisplayRetryMs);
    }
    SDL_StartTextInput();
    SDL_AddEventWatch(watchButtons, nullptr);
    const bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    if (x11) {
        sdpresenter::XErrors::install(); // after SDL's: SDL puts back the handler it found
        // SDL names its connection only through a window's details: a hidden window of one pixel,
        // never mapped, finds it before any call of the program's may find it broken.
        if (SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN)) {
            Display* display = nullptr;
            ::Window x = 0;
            if (x11Of(probe, &display, &x))
                sdpresenter::XErrors::outliveBreak(display);
            SDL_DestroyWindow(probe);
        }
    }
    if (x11 && keyReader().start()) {
        keysReadAtOnce = true;
        // SDL hands over each X event before what it makes of it: the loop finds the key presses.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    started = true;
    lock.unlock(); // the window system's clipboard takes its own lock, then this one
    offerClipboard(true);
    return 1;
}

void sdPresenterStop(void) {
    offerClipboard(false);
    std::lock_guard<std::mutex> lock(tableLock());
    if (sdpresenter::XErrors::displayLost())
        abandonDisplay();
    if (!started)
        return;
    if (groupLeader != 0 && !windows().empty()) {
        Display* display = nullptr;
        ::Window x = 0;
        if (x11Of(windows().begin()->second.window, &display, &x)) {
            XDestroyWindow(display, groupLeader);
            XFlush(display);
        }
    }
    groupLeader = 0;
    for (auto& [id, shown] : windows())
        destroyWindow(shown.window);
    windows().clear();
    destroyParked(true);
    inputWatcher().stop();
    watching = false;
    wakeOnInput = nullptr;
    madeEvents().clear();
    releasedByFocus().clear();
    lastFocused = 0;
    repeatsDetectable = false;
    SDL_DelEventWatch(watchButtons, nullptr);
    if (keysReadAtOnce) {
        SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
        keyReader().stop();
        keysReadAtOnce = false;
    }
    pendingText().clear();
    SDL_StopTextInput();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    started = false;
}

int sdPresenterCreate(uint32_t id, const char* title, int x, int y, int width, int height, int framed) {
    std::lock_guard<std::mutex> lock(tableLock());
    if (!started || find(id) != nullptr)
        return 0;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (!framed)
        flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU;
    SDL_Window* window = SDL_CreateWindow(title != nullptr ? title : "", x, y, width > 0 ? width : 1,
                                          height > 0 ? height : 1, flags);
    if (window == nullptr)
        return 0;
    nameInUtf8(window, title);
    joinGroup(window);
    if (framed)
        sayFixedSize(window);
    if (windows().empty()) {
        // The connection SDL opened is known with its first window.
        Display* display = nullptr;
        ::Window x = 0;
        Bool detectable = False;
        repeatsDetectable = x11Of(window, &display, &x) &&
                            XkbSetDetectableAutoRepeat(display, True, &detectable) && detectable;
    }
    Shown shown;
    shown.window = window;
    windows()[id] = std::move(shown);
    if (keysReadAtOnce)
        keyReader().watch(xWindowOf(window));
    if (wakeOnInput != nullptr && !watching) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
            inputWatcher().start(ConnectionNumber(info.info.x11.display), wakeOnInput, wakeContext))
            watching = true;
    }
    return 1;
}

void sdPresenterSetOwner(uint32_t id, uint32_t owner, int modal) {
    std::lock_guard<std::mutex> lock(tableLock());
    Shown* shown = find(id);
    Shown* ownerShown = owner != id ? find(owner) : nullptr;
    if (shown == nullptr)
        return;
    shown->owner = ownerShown != nullptr ? owner : 0;
    shown->modal = ownerShown != nullptr && modal != 0;
    shown->described = true;
    describeOwner(*shown, ownerShown != nullptr ? ownerShown->window : nullptr);
}

void sdPresenterSetTitle(uint32_t id, const char* title) {
    std::lock_guard<std::mutex> lock(tableLock());
    if (Shown* shown = find(id)) {
        SDL_SetWindowTitle(shown->window, title != nullptr ? title : "");
        nameInUtf8(shown->window, title);
    }
}

void sdPresenterPlace(uint32_t id, int x, int y, int width, int height) {
    std::lock_guard<std::mutex> lock(tableLock());
    Shown* shown = find(id);
    if (shown == nullptr)
        return;
    SDL_SetWindowPosition(shown->window, x, y);
    SDL_SetWindowSize(shown->window, width > 0 ? width : 1, height > 0 ? height : 1);
    draw(*shown);
}

void sdPresenterShow(uint32_t id, const uint32_t* pixels, int width, int height) {
    std::lock_guard<std::mutex> lock(tableLock());
    Shown* shown = find(id);
    if (shown == nullptr || pixels == nullptr || width <= 0 || height <= 0)
        return;
    shown->width = width;
    shown->height = height;
    shown->pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    int w = 0, h = 0;
    SDL_GetWindowSize(shown->window, &w, &h);
    if (w != width || h != height)
        SDL_SetWindowSize(shown->window, width, height);
    if (SDL_GetWindowFlags(shown->window) & SDL_WINDOW_HIDDEN) {
        // A desktop drops a window's states as the window leaves the screen: said again before
        // it comes back.
        if (shown->described) {
            Shown* owner = shown->owner != 0 ? find(shown->owner) : nullptr;
            describeOwner(*shown, owner != nullptr ? owner->window : nullptr);
        }
        SDL_ShowWindow(shown->window);
        // A pop-up shows above the others without taking the keyboard from its owner.
        if (!(SDL_GetWindowFlags(shown->window) & SDL_WINDOW_POPUP_MENU))
            SDL_RaiseWindow(shown->window);
    }
    draw(*shown);
}

void sdPresenterShowPart(uint32_t id, const uint32_t* pixels, int width, int height, int left, int top,
                         int right, int bottom) {
    {
        std::lock_guard<std::mutex> lock(tableLock());
        Shown* shown = find(id);
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, width);
        bottom = std::min(bottom, height);
        if (shown == nullptr || pixels == nullptr || left >= right || top >= bottom)
            return;
        if (shown->width == width && shown->height == height &&
            !(SDL_GetWindowFlags(shown->window) & SDL_WINDOW_HIDDEN)) {
            for (int y = top; y < bottom; ++y) {
                const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
                std::copy(pixels + row + left, pixels + row + right, shown->pixels.begin() + row + left);
            }
            SDL_Surface* target = SDL_GetWindowSurface(shown->window);
            if (target == nullptr)
                return;
            SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(shown->pixels.data(), width, height, 32,
                                                                     width * 4, SDL_PIXELFORMAT_RGB888);
            if (source == nullptr)
                return;
            SDL_Rect part{left, top, right - left, bottom - top};
            SDL_BlitSurface(source, &part, target, &part);
            SDL_FreeSurface(source);
            SDL_UpdateWindowSurfaceRects(shown->window, &part, 1);
            return;
        }
    }
    // Another size, or hidden: the whole picture.
    sdPresenterShow(id, pixels, width, height);
}

void sdPresenterHide(uint32_t id) {
    std::lock_guard<std::mutex> lock(tableLock());
    if (Shown* shown = find(id))
        SDL_HideWindow(shown->window);
}

void sdPresenterRaise(uint32_t id) {
    std::lock_guard<std::mutex> lock(tableLock());
    if (Shown* shown = find(id))
        SDL_RaiseWindow(shown->window);
}

void sdPresenterStackBelow(uint32_t id, uint32_t above) {
    std::lock_guard<std::mutex> lock(tableLock());
    Shown* shown = find(id);
    Shown* over = above != id ? find(above) : nullptr;
    if (shown == nullptr || over == nullptr)
        return;
    const Uint32 hidden = SDL_WINDOW_HIDDEN;
    if ((SDL_GetWindowFlags(shown->window) & hidden) || (SDL_GetWindowFlags(over->window) & hidden))
        return;
    Display* display = nullptr;
    ::Window x = 0, overX = 0;
    Display* overDisplay = nullptr;
    if (!x11Of(shown->window, &display, &x) || !x11Of(over->window, &overDisplay, &overX))
        return;
    const Desktop desktop = desktopOf(display);
    if (desktop == Desktop::Restacks) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = x;
        e.xclient.message_type = XInternAtom(display, "_NET_RESTACK_WINDOW", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2; // asked as a pager asks: the desktop's own rules stand aside
        e.xclient.data.l[1] = static_cast<long>(overX);
        e.xclient.data.l[2] = Below;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else if (desktop == Desktop::Absent) {
        // Without a desktop the windows are the root's children, and siblings. (Under a desktop
        // they are not: the display would refuse the sibling, and the raise stands alone.)
        XWindowChanges changes{};
        changes.sibling = overX;
        changes.stack_mode = Below;
        XConfigureWindow(display, x, CWSibling | CWStackMode, &changes);
    }
    XFlush(display);
}

void sdPresenterActivate(uint32_t id) {
    std::lock_guard<std::mutex> lock(tableLock());
    Shown* shown = find(id);
    if (shown == nullptr)
        return;
    const Uint32 flags = SDL_GetWindowFlags(shown->window);
    if ((flags & SDL_WINDOW_HIDDEN) || (flags & SDL_WINDOW_POPUP_MENU))
        return;
    SDL_RaiseWindow(shown->window);
    // Asked whatever SDL last heard: its flag lags behind a request already on its way to the
    // display (the keyboard given to another window a moment ago and not yet reported).
    SDL_SetWindowInputFocus(shown->window);
}

int sdPresenterViewable(uint32_t id) {
    std::lock_guard<std::mutex> lock(tableLock());
    Shown* shown = find(id);
    if (shown == nullptr)
        return 0;
    const Uint32 flags = SDL_GetWindowFlags(shown->window);
    if ((flags & SDL_WINDOW_HIDDEN) || (flags & SDL_WINDOW_MINIMIZED))
        return 0;
    // A desktop unmaps a window it minimised or that is on another workspace; SDL's flags may not
    // have heard of it yet.
    Display* display = nullptr;
    ::Window x = 0;
    XWindowAttributes attributes{};
    if (x11Of(shown->window, &display, &x) && XGetWindowAttributes(display, x, &attributes) != 0)
        return attributes.map_state == IsViewable ? 1 : 0;
    return 1;
}

int sdPresenterDisplayArea(int* x, int* y, int* width, int* height, int* usableX, int* usableY,
                           int* usableWidth, int* usableHeight) {
    if (!sdPresenterStart())
        return 0;
    SDL_Rect all{}, usable{};
    if (SDL_GetDisplayBounds(0, &all) != 0 || all.w <= 0 || all.h <= 0)
        return 0;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
        usable = all;
    *x = all.x;
    *y = all.y;
    *width = all.w;
    *height = all.h;
    *usableX = usable.x;
    *usableY = usable.y;
    *usableWidth = usable.w;
    *usableHeight = usable.h;
    return 1;
}

void sdPresenterFocus(uint32_t id) {
    std::lock_guard<std::mutex> lock(tableLock());
    if (Shown* shown = find(id)) {
        if (!(SDL_GetWindowFlags(shown->window) & SDL_WINDOW_HIDDEN))
            SDL_SetWindowInputFocus(shown->window);
    }
}

void sdPresenterDestroy(uint32_t id) {
    std::lock_guard<std::mutex> lock(tableLock());
    if (sdpresenter::XErrors::displayLost())
        return;
    auto it = windows().find(id);
    if (it == windows().end())
        return;
    SDL_Window* window = it->second.window;
    windows().erase(it);
    std::vector<unsigned> keys =
        (SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) ? std::vector<unsigned>() : keysHeldHere(window);
    if (keys.empty()) {
        destroyWindow(window);
        return;
    }
    SDL_HideWindow(window);
    parked().push_back(Parked{window, std::move(keys), SDL_GetTicks() + kParkedMs});
}

void sdPresenterXErrors(unsigned long* passedOver, unsigned long* reported) {
    if (passedOver != nullptr)
        *passedOver = sdpresenter::XErrors::passedOver();
    if (reported != nullptr)
        *reported = sdpresenter::XErrors::reported();
}

int sdPresenterWakeOnInput(void (*wake)(void* context), void* context) {
    std::lock_guard<std::mutex> lock(tableLock());
    if (!started || wake == nullptr || !keysReadAtOnce)
        return 0;
    wakeOnInput = wake;
    wakeContext = context;
    return 1;
}

int sdPresenterLost(void) {
    return sdpresenter::XErrors::displayLost() ? 1 : 0;
}

int sdPresenterPoll(SdPresenterEvent* out) {
    std::lock_guard<std::mutex> lock(tableLock());
    if (sdpresenter::XErrors::displayLost())
        abandonDisplay();
    if (!started || out == nullptr)
        return 0;
    if (!parked().empty())
        destroyParked(false);
    SDL_Event e;
    while (true) {
        if (!madeEvents().empty()) {
            *out = madeEvents().front();
            madeEvents().pop_front();
            return 1;
        }
        if (!SDL_PollEvent(&e) || sdpresenter::XErrors::displayLost()) {
            if (sdpresenter::XErrors::displayLost())
                abandonDisplay();
            else
                inputWatcher().arm();
            return 0;
        }
        if (e.type != SDL_SYSWMEVENT && e.type != SDL_KEYDOWN && e.type != SDL_KEYUP)
            displayedKey().known = false; // an X key event SDL made nothing of
        std::memset(out, 0, sizeof *out);
        switch (e.type) {
        case SDL_MOUSEMOTION:
            out->kind = SD_PRESENTER_MOUSE_MOVE;
            out->window = idOf(e.motion.windowID);
            out->x = e.motion.x;
            out->y = e.motion.y;
            out->modifiers = modifiers(SDL_GetModState());
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            out->kind = e.type == SDL_MOUSEBUTTONDOWN ? SD_PRESENTER_BUTTON_DOWN : SD_PRESENTER_BUTTON_UP;
            out->window = idOf(e.button.windowID);
            out->x = e.button.x;
            out->y = e.button.y;
            out->button = e.button.button == SDL_BUTTON_LEFT     ? 1
                          : e.button.button == SDL_BUTTON_MIDDLE ? 2
                          : e.button.button == SDL_BUTTON_RIGHT  ? 3
                                                                 : 0;
            out->clicks = e.button.clicks;
            out->modifiers = modifiers(SDL_GetModState());
            if (out->button == 0)
                continue;
            break;
        case SDL_MOUSEWHEEL: {
            out->kind = SD_PRESENTER_WHEEL;
            out->window = idOf(e.wheel.windowID);
            out->wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            SDL_GetMouseState(&out->x, &out->y);
            out->modifiers = modifiers(SDL_GetModState());
            if (out->wheel == 0)
                continue;
            break;
        }
        case SDL_SYSWMEVENT:
            noteDisplayedKey(e);
            continue;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // A press with no key event of the display's under it is SDL's own: taking the keyboard
            // back, SDL presses the modifiers the display holds when SDL reads, not when the
            // keyboard came. Read late (a busy machine), a Shift the person pressed for a later
            // key would be held before the click and the End typed first: a Shift+click and a
            // Shift+End that select the whole name the person meant to type behind. The person's
            // own press of the key comes as an event of its own.
            if (e.type == SDL_KEYDOWN && keysReadAtOnce && !displayedKey().known)
                continue;
            if (e.type == SDL_KEYDOWN && !pendingText().empty()) {
                madeEvents().push_back(textEvent(pendingText()));
                pendingText().clear();
            }
            out->kind = e.type == SDL_KEYDOWN ? SD_PRESENTER_KEY_DOWN : SD_PRESENTER_KEY_UP;
            out->window = idOf(e.key.windowID);
            out->virtualKey = virtualKey(e.key.keysym.sym);
            out->repeat = e.type == SDL_KEYDOWN && keyRepeats(e.key) ? 1 : 0;
            out->modifiers = keyModifiers(e.key);
            if (e.type == SDL_KEYUP && releasedAsFocusLeft()) {
                releasedByFocus().insert(e.key.keysym.scancode);
                continue;
            }
            if (out->virtualKey == 0)
                continue;
            break;
        case SDL_TEXTINPUT:
            out->kind = SD_PRESENTER_TEXT;
            out->window = idOf(e.text.windowID);
            std::strncpy(out->text, e.text.text, sizeof out->text - 1);
            break;
        case SDL_WINDOWEVENT:
            out->window = idOf(e.window.windowID);
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                out->kind = SD_PRESENTER_CLOSE;
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                settleKeysHeldAcrossFocus(e.window.windowID, out->window);
                // A window that took the keyboard and lost it again before the report is read
                // (a window shown takes it, the active one is then given it back) says nothing:
                // acting on the old report would take the keyboard back from the window that has
                // it, and the two would hand it to and fro.
                if (SDL_GetKeyboardFocus() != SDL_GetWindowFromID(e.window.windowID))
                    continue;
                out->kind = SD_PRESENTER_FOCUS;
                if (Shown* shown = find(out->window);
                    shown != nullptr && !(SDL_GetWindowFlags(shown->window) & SDL_WINDOW_POPUP_MENU))
                    lastFocused = out->window;
            } else if (e.window.event == SDL_WINDOWEVENT_MOVED) {
                out->kind = SD_PRESENTER_MOVED;
                out->x = e.window.data1;
                out->y = e.window.data2;
            } else {
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    if (Shown* shown = find(out->window))
                        draw(*shown);
                }
                continue;
            }
            break;
        default:
            continue;
        }
        if (out->window == 0 &&
            (out->kind == SD_PRESENTER_KEY_DOWN || out->kind == SD_PRESENTER_KEY_UP ||
             out->kind == SD_PRESENTER_TEXT) &&
            find(lastFocused) != nullptr) {
            // Keys typed into a window that went meanwhile (a closed pop-up) belong to the window
            // that had the keyboard before.
            out->window = lastFocused;
        }
        if (out->window == 0)
            continue;
        return 1;
    }
    return 0;
}

} // extern "C"
