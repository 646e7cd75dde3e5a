// The X windows of libplatform_sdl.so as a desktop reads them (see PresenterSdl_internal.h): their
// names, group, owner and fixed size, their restacking under a modal dialog, and the windows kept
// until the display lets go of a key pressed in them; the display's errors about windows that went
// are passed over (see XErrors.h).

#include "platform/ui/PresenterSdl_internal.h"

#include "platform/ui/XErrors.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace sdpresenter {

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

// ---- The windows' places in a desktop's order ----
//
// A desktop learns from each window's properties which windows are one program's (the group's
// leader, a window of the program's own that is never shown), which belong to another (a dialog
// to the window that opened it: kept above it, out of the task list, hidden with it) and which
// take the input of their owner while they are up (modal). SDL names every window a normal one of
// a group whose leader is no window.

namespace {

unsigned long groupLeader = 0; // on the display SDL opened, made with the first window

} // namespace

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

namespace {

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

} // namespace

void leaveGroup() {
    if (groupLeader != 0 && !windows().empty()) {
        Display* display = nullptr;
        ::Window x = 0;
        if (x11Of(windows().begin()->second.window, &display, &x)) {
            XDestroyWindow(display, groupLeader);
            XFlush(display);
        }
    }
    groupLeader = 0;
}

void stackBelowOnDisplay(SDL_Window* window, SDL_Window* above) {
    Display* display = nullptr;
    ::Window x = 0, overX = 0;
    Display* overDisplay = nullptr;
    if (!x11Of(window, &display, &x) || !x11Of(above, &overDisplay, &overX))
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

void parkOrDestroy(SDL_Window* window) {
    std::vector<unsigned> keys =
        (SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) ? std::vector<unsigned>() : keysHeldHere(window);
    if (keys.empty()) {
        destroyWindow(window);
        return;
    }
    SDL_HideWindow(window);
    parked().push_back(Parked{window, std::move(keys), SDL_GetTicks() + kParkedMs});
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

void forgetDisplayWindows() {
    parked().clear();
    groupLeader = 0;
}

} // namespace sdpresenter
