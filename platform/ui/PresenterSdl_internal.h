#pragma once
// What the parts of libplatform_sdl.so share (see PresenterSdl.h). The parts: PresenterSdl.cpp (the
// interface, the windows and their pictures, the events), PresenterX11Keys.cpp (the keys as the
// X display holds them, where SDL's account of them goes wrong), PresenterX11Windows.cpp (what a
// desktop reads of each window, restacking, the windows kept until a key's release, the X errors
// about windows that went).

#include "platform/ui/PresenterSdl.h"
#include "platform/ui/XKeyReader.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace sdpresenter {

struct Shown {
    SDL_Window* window = nullptr;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t owner = 0; // the window it belongs to (sdPresenterSetOwner)
    bool modal = false;
    bool described = false; // sdPresenterSetOwner was called for it
};

// ---- PresenterSdl.cpp ----

std::map<uint32_t, Shown>& windows();
/// Guards the table of windows and the started flag (see PresenterSdl.cpp).
std::mutex& tableLock();
Shown* find(uint32_t id);
unsigned modifiers(SDL_Keymod mod);
/// The Windows virtual-key code of a key; 0 for keys the window system has no code for.
unsigned virtualKey(SDL_Keycode key);
/// Events made here, handed out before the next one of SDL's.
std::deque<SdPresenterEvent>& madeEvents();
/// A text event for the window that has the keyboard.
SdPresenterEvent textEvent(const std::string& text);

// The text a remapped key's press typed, to hand over right after the press's own key event.
inline std::string& pendingText() {
    static auto* text = new std::string();
    return *text;
}

inline KeyReader& keyReader() {
    static auto* reader = new KeyReader();
    return *reader;
}

inline bool keysReadAtOnce = false; // the reader runs: the display is an X display
inline uint32_t lastFocused = 0;    // the window that last took the keyboard

// ---- PresenterX11Keys.cpp ----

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

DisplayedKey& displayedKey();
/// The keys SDL let go of as a window lost the keyboard (see PresenterX11Keys.cpp).
std::set<SDL_Scancode>& releasedByFocus();
/// True when the release just taken from SDL's queue is one SDL made as its window lost the keyboard.
bool releasedAsFocusLeft();
/// A window has the keyboard again: SDL's presses again of keys still held are dropped.
void settleKeysHeldAcrossFocus(Uint32 sdlWindow, uint32_t id);
/// The display tells its repeats itself (its detectable auto-repeat).
extern bool repeatsDetectable;
/// True when the display holds the key down now.
bool heldOnDisplay(Display* display, unsigned keycode);
/// Whether a key going down is a repeat of a key held; read before keyModifiers.
bool keyRepeats(const SDL_KeyboardEvent& key);
/// The modifiers of a key event SDL hands over.
unsigned keyModifiers(const SDL_KeyboardEvent& key);
/// An X event SDL hands over before reading it (see PresenterX11Keys.cpp).
void noteDisplayedKey(const SDL_Event& e);
/// The keys the display holds down that the window system heard pressed and not released.
std::vector<unsigned> keysHeldHere(SDL_Window* window);

// ---- PresenterX11Windows.cpp ----

/// The X window of an SDL window; 0 on another display.
unsigned long xWindowOf(SDL_Window* window);
bool x11Of(SDL_Window* window, Display** display, ::Window* x);
/// Names the window typed UTF8_STRING.
void nameInUtf8(SDL_Window* window, const char* title);
/// Destroys a window: the key reader forgets it, the display's errors about it are passed over.
void destroyWindow(SDL_Window* window);
/// Says that a framed window keeps the size the program gives it.
void sayFixedSize(SDL_Window* window);
/// The window's group is the program's.
void joinGroup(SDL_Window* window);
/// Says to the display whom the window belongs to.
void describeOwner(const Shown& shown, SDL_Window* owner);
/// The program's group leader goes with the display.
void leaveGroup();
/// Stacks the window just below `above` on the display (see sdPresenterStackBelow).
void stackBelowOnDisplay(SDL_Window* window, SDL_Window* above);
/// Destroys a window the window system destroyed, or keeps it hidden until the display lets go of
/// the keys pressed in it.
void parkOrDestroy(SDL_Window* window);
/// Destroys the parked windows whose keys the display let go of, or whose time is up; every one
/// when `all`.
void destroyParked(bool all);
/// The display went: the parked windows and the group leader are forgotten, with no call on it.
void forgetDisplayWindows();

} // namespace sdpresenter
