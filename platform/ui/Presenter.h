#pragma once
// The presenter: on a machine with a display, when SD_SHOW=1 asks for it, every top-level window
// of the window system is shown as a real window and the person's mouse and keyboard input comes
// back as the messages the programs already handle. The window system stays the one truth: the
// real windows show its pictures and follow its places. Without the switch or a display nothing
// changes. The display code lives in libplatform_sdl.so, loaded only then.

#include "platform/ui/UiConstants.h"

struct SdPresenterEvent;

namespace sdui {

class Presenter {
public:
    Presenter() = delete;
    /// Hands the window system the presenter's calls: its message loops' idle point and the
    /// display's area. A program's start-up calls it before its first window (AfxWinMain does);
    /// until then, and without the switch, no window is shown. Calling it again changes nothing.
    static void handIn();
    /// True when the switch asks for real windows and a display is named (DISPLAY or
    /// WAYLAND_DISPLAY); the library may still fail to open it.
    static bool wanted();
    /// Takes the real windows off the display and lets the display go; the window system's windows
    /// stay as they are. A program's end calls it (AfxWinMain does), from the thread that shows
    /// the windows; another thread's call changes nothing. A message loop that goes idle later
    /// shows the windows again.
    static void stop();
    /// True once the real windows are up.
    static bool active();
    /// A message loop of the thread has nothing to do: takes the person's input and brings the
    /// real windows up to date. Cheap when the presenter is off. With the switch on, the first
    /// thread to go idle with a window visible ends the program with status 1, saying why, when
    /// no display is named or the display cannot be opened.
    static void idle();
    /// Takes one event of the person's input as the display reports it (a window is named by its
    /// handle's value), whether or not a display is open: tests without one work the keyboard
    /// and the menus through it.
    static void input(const SdPresenterEvent& event);
    /// The display's screen and its work area (the screen without its panels) when windows are
    /// shown on it; false otherwise (the window system then keeps its own screen).
    static bool displayArea(RECT* screen, RECT* workArea);
};

} // namespace sdui
