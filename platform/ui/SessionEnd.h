#pragma once
// The end of a session from outside the program: a logout, a terminal closed, Ctrl+C, a kill, or
// the display the windows are on going away.
//
// However the session ends, the program ends the way it does when the person closes its main
// window: the close request (WM_CLOSE) is posted to that window, and the program's own close path
// runs on its user-interface thread, in its message loop, outside any lock: the save under way
// stops as for the person's cancel, keeps the pages written whole and ends the scanner's job, and
// the settings are written as at any end. A signal handler does nothing but write the request
// into a pipe (async-signal-safe); a thread of the window system's own reads it and posts it.

#include "platform/base/WinTypes.h"

namespace sdui {

/// Why the session ended from outside: a signal's number, or kEndDisplayLost.
inline constexpr int kEndDisplayLost = -1;

class SessionEnd {
public:
    SessionEnd() = delete;

    /// Takes SIGTERM, SIGHUP and SIGINT as requests to end the session, from now on; a request
    /// that comes before a window is named waits for setWindow.
    static void handleSignals();
    /// The three signals do again what they did before handleSignals (the program's end is under
    /// way: the settings are written; a test process that ran the program is itself again).
    static void stopHandlingSignals();
    /// The window whose close request ends the program (nullptr: none yet).
    static void setWindow(HWND window);
    /// Asks the program to end; only the first request counts. Not for a signal handler (the
    /// handlers write into the pipe themselves).
    static void request(int cause);
    /// The first request's cause once it has been taken from the pipe; 0 while none was.
    static int cause();
    /// The exit status of a program that ended on that cause: 128 + the signal's number as a
    /// shell reports a program ended by it, 1 for a lost display; `code` when none came.
    static int exitStatus(int code);
};

} // namespace sdui
