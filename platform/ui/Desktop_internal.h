#pragma once
// The other processes of this desktop: a program started twice finds the first one's windows, as
// on a Windows desktop, and asks it to bring one forward. A desktop is the display the programs
// show on (none for programs without one), their runtime folder and their Windows folder: the
// programs of one run folder. Each process that has a top-level window answers the others on a
// socket of its own; a handle found so stands for the other process's window in this one.

#include "platform/base/WinTypes.h"

namespace sdui {

/// Offers this process's top-level windows to the desktop's other processes (from its first
/// top-level window on; later calls keep it so).
void shareWindows();

/// Stops offering them once the process has no top-level window left (its listening thread ends);
/// the next top-level window offers them again.
void unshareWindowsWhenNoneLeft();

/// A top-level window of this process of that class and name (null matches any).
HWND findLocalWindow(LPCSTR className, LPCSTR windowName);

/// A top-level window of another process of the desktop; null when none has one.
HWND findWindowElsewhere(LPCSTR className, LPCSTR windowName);

/// Whether the handle stands for another process's window (and that process's id).
bool windowElsewhere(HWND hwnd, DWORD* processId = nullptr);

/// Asks the window's process to show it with the ShowWindow command, or with kBringForward to make
/// it the foreground window; false when the process is gone or the handle is none of these.
constexpr int kBringForward = -1;
bool showWindowElsewhere(HWND hwnd, int command);

/// Raises the window on the display and gives it the keyboard there, also when the window system
/// has it active already (another program of the desktop had the keyboard meanwhile).
void raiseOnDisplay(HWND hwnd);

/// The message by which a process's desktop listener hands a request to the window's own thread
/// (wParam: the command).
UINT showRequestMessage();

} // namespace sdui
