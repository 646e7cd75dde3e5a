// The keys as the X display holds them (see PresenterSdl_internal.h): SDL's account of the keys
// goes wrong where the keyboard moves between windows, where the display repeats a key held, and
// where a program sends a key's release to a window; the display's own key events put it right.

#include "platform/ui/PresenterSdl_internal.h"

#include "platform/ui/XKeyReader.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace sdpresenter {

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

namespace {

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

} // namespace

// The display says itself which presses are its repeats: asked for its detectable auto-repeat, it
// sends none of the releases it would otherwise make between a held key's repeats, so that a
// release followed by a press is always the person's (or a tool's), even within one millisecond.
// Where it cannot, a release and a press stamped alike are taken for its repeat.
bool repeatsDetectable = false;

namespace {

// The longest gap between a key's presses that is taken for the display's repeat on its stamps
// alone: its first repeat comes some 660 ms after the press, the rest 40 ms apart.
constexpr uint32_t kRepeatGapMs = 1000;

HeldKeys& heldKeys() {
    static HeldKeys held;
    return held;
}

} // namespace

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

DisplayedKey& displayedKey() {
    static DisplayedKey key;
    return key;
}

// True when the display holds the key down now: a press whose release went to another program's
// window (the keyboard moved on between the two) is not taken for held for ever.
bool heldOnDisplay(Display* display, unsigned keycode) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return (static_cast<unsigned char>(keys[keycode / 8]) & (1u << (keycode % 8))) != 0;
}

namespace {

// The display's test extension, from libXtst when the machine has it: the presenter needs it here
// for one thing only, and runs without it.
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

} // namespace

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

} // namespace sdpresenter
