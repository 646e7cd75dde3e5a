// Real windows through SDL2 for the window system's presenter (see PresenterSdl.h). Each window
// keeps the last picture it was given, so that it can be drawn again when the display exposes it.

#include "platform/ui/PresenterSdl.h"
#include "platform/ui/PresenterSdl_internal.h"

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

namespace sdpresenter {

namespace {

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

} // namespace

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

namespace {

bool started = false;

} // namespace

Shown* find(uint32_t id) {
    // A display that went is called no more: its windows are as good as gone.
    if (sdpresenter::XErrors::displayLost())
        return nullptr;
    auto it = windows().find(id);
    return it == windows().end() ? nullptr : &it->second;
}

namespace {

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

} // namespace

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

// Events made here, handed out before the next one of SDL's.
std::deque<SdPresenterEvent>& madeEvents() {
    static auto* events = new std::deque<SdPresenterEvent>();
    return *events;
}

namespace {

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

} // namespace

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

namespace {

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

// The display's input is no longer watched, and nothing the program was told of it is kept.
void forgetInput() {
    inputWatcher().stop();
    watching = false;
    wakeOnInput = nullptr;
    madeEvents().clear();
    releasedByFocus().clear();
    lastFocused = 0;
}

// The display went: the library lets go of it without another call on it. SDL's windows and its
// hold on the connection are left as they are, to go with the process; the threads that wait on
// the connection end, and every call from now on finds no window.
void abandonDisplay() {
    if (!started)
        return;
    windows().clear();
    forgetDisplayWindows();
    forgetInput();
    if (keysReadAtOnce) {
        keyReader().stop(); // it closes no connection that broke
        keysReadAtOnce = false;
    }
    started = false;
}
} // namespace

} // namespace sdpresenter

using namespace sdpresenter;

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
    leaveGroup();
    for (auto& [id, shown] : windows())
        destroyWindow(shown.window);
    windows().clear();
    destroyParked(true);
    forgetInput();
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
    stackBelowOnDisplay(shown->window, over->window);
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
    parkOrDestroy(window);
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
