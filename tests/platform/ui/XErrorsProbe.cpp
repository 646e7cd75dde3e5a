// Requests that name windows gone, made on connections of the test's own, for the checks of what
// the program does with the display's errors (XErrors.h); kept apart from the window system's
// headers, which Xlib's names would clash with.

#include "platform/ui/XErrors.h"

#include <X11/Xlib.h>

/// Makes a window on a connection of the probe's own (or, with `watcher`, on one that only watches other
/// connections' windows), destroys it, then names it in a request and waits for the display's
/// answer. With `toldGone` the program was told first that it destroyed the window. Answers how
/// many more errors were passed over and how many reported; false when the display cannot be
/// opened. The error handler in place before is put back.
bool nameAWindowGone(bool toldGone, bool watcher, unsigned long* passedOver, unsigned long* reported) {
    // One connection for every call: the display gives a connection opened after another closed
    // the same window ids again, and one named gone before would be taken for the window made now.
    static Display* own = XOpenDisplay(nullptr);
    Display* watching = watcher ? XOpenDisplay(nullptr) : nullptr;
    if (own == nullptr || (watcher && watching == nullptr))
        return false;
    // The handler in place (the presenter's, whose library has counts of its own) comes back after.
    const XErrorHandler previous = XSetErrorHandler(nullptr);
    XSetErrorHandler(previous);
    sdpresenter::XErrors::install();
    if (watcher)
        sdpresenter::XErrors::watchingConnection(watching, true);
    const unsigned long passedBefore = sdpresenter::XErrors::passedOver();
    const unsigned long reportedBefore = sdpresenter::XErrors::reported();
    const ::Window window = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 10, 10, 0, 0, 0);
    XSync(own, False);
    if (toldGone)
        sdpresenter::XErrors::windowGone(window);
    XDestroyWindow(own, window);
    XSync(own, False);
    Display* asking = watcher ? watching : own;
    XMapWindow(asking, window);
    XSync(asking, False);
    *passedOver = sdpresenter::XErrors::passedOver() - passedBefore;
    *reported = sdpresenter::XErrors::reported() - reportedBefore;
    if (watcher) {
        sdpresenter::XErrors::watchingConnection(watching, false);
        XCloseDisplay(watching);
    }
    XSetErrorHandler(previous);
    return true;
}
