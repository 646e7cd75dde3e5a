// The calls of the display tests that need Xlib, kept apart from the window system's headers.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstddef>
#include <cstdint>
#include <vector>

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

/// The screen's pixels in a rectangle as 0x00RRGGBB, row by row, read straight from the X server
/// (a fraction of the time a grab by another program takes); false when the display cannot be
/// opened or the rectangle is not on the screen.
bool grabScreenPixels(int x, int y, int width, int height, std::vector<uint32_t>* pixels) {
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image != nullptr) {
        pixels->clear();
        pixels->reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column)
                pixels->push_back(static_cast<uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFFu);
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return image != nullptr;
}

namespace {

// Sends the key's press, and its release when `release`, to the X window as events of their own.
bool sendKey(unsigned long window, const char* key, bool release) {
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const KeySym symbol = XStringToKeysym(key);
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (code != 0) {
        for (const bool press : {true, false}) {
            if (!press && !release)
                break;
            XEvent event{};
            event.xkey.type = press ? KeyPress : KeyRelease;
            event.xkey.display = display;
            event.xkey.window = window;
            event.xkey.root = DefaultRootWindow(display);
            event.xkey.subwindow = None;
            event.xkey.time = CurrentTime;
            event.xkey.x = event.xkey.y = event.xkey.x_root = event.xkey.y_root = 1;
            event.xkey.same_screen = True;
            event.xkey.keycode = code;
            XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask, &event);
        }
        XFlush(display);
    }
    XCloseDisplay(display);
    return code != 0;
}

} // namespace

/// Sends a key's press and release to the X window as events of their own (XSendEvent, stamped
/// CurrentTime), as on-screen keyboards and automation tools send them to a window: the display
/// holds no key for them. `key` names a key symbol ("s", "period", "Return"); false when the
/// display cannot be opened or the key has no key code.
bool sendKeyEvent(unsigned long window, const char* key) {
    return sendKey(window, key, true);
}

/// Sends the press alone, as sendKeyEvent does: a program that never sends the release.
bool sendKeyPress(unsigned long window, const char* key) {
    return sendKey(window, key, false);
}

/// Turns the display's repeat of keys held down on or off (the display tests' server starts with it
/// off); false when the display cannot be opened.
bool repeatHeldKeys(bool on) {
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XKeyboardControl control{};
    control.auto_repeat_mode = on ? AutoRepeatModeOn : AutoRepeatModeOff;
    XChangeKeyboardControl(display, KBAutoRepeatMode, &control);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}
