// The one call of the display test that needs Xlib, kept apart from the window system's headers.

#include <X11/Xlib.h>

/// Asks the X window to close as a desktop's close box does (WM_DELETE_WINDOW); false when the
/// display cannot be opened.
bool askWindowToClose(unsigned long window) {
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return true;
}
