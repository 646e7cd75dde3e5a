#pragma once
// What the program does with the X errors of its connections (used by libplatform_sdl.so only).
//
// The display answers a request about a window that has gone with an error, and it goes its own
// way meanwhile: a window the program destroys on one connection may still be named by a request
// already on its way on another (the key reader's), and the display's reports about a window may
// be read after the window went. Xlib's own handler ends the whole program on any error, from
// whichever thread read it: a window that went at the wrong moment would end the program, with
// its static destructors run on that thread while the others still work.
//
// So the program's handler passes over the errors about windows that went (BadWindow and
// BadDrawable for a window destroyed here, or any window named on a connection that only watches
// windows of others), and writes a line for every other one; no error ends the program.
//
// A connection that breaks (the X server ended or crashed, the network under ssh -X dropped) is
// no error of a request: Xlib's own handler for it ends the program with exit() from whichever call
// found it, inside whatever lock that call's caller holds, and the exit handlers then wait for
// that lock for ever. The program's own handler only notes that the display went and says so
// once; with a handler of the program's for the end of each connection (libX11 1.7 and later),
// Xlib returns to the caller, marks the connection dead and answers its later calls at once. The
// program is then asked to end as the close of its main window asks it (see
// platform/ui/SessionEnd.h) and makes no further call on the display.
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>

namespace sdpresenter {

class XErrors {
public:
    /// Puts the handler in place for every X connection of the process. SDL sets a handler of its
    /// own as it opens the display (it puts the display's modes back, then calls the handler it
    /// found, Xlib's, which ends the program) and puts that one back as it closes it; for a moment
    /// around some of its requests it sets another and then puts back the one it found. So this is
    /// called each time after SDL opened the display: SDL's moments keep working, and no error
    /// reaches Xlib's handler (this program never changes the display's modes).
    static void install() {
        std::lock_guard<std::mutex> lock(state().mutex);
        XSetErrorHandler(&handle);
        XSetIOErrorHandler(&connectionBroke);
    }

    /// A connection of the program's whose break must not end the program: Xlib returns from the
    /// call that found it (see above). Set before the connection's first call that may find it.
    static void outliveBreak(Display* display) {
        if (display != nullptr)
            XSetIOErrorExitHandler(display, &goOn, nullptr);
    }

    /// True once a connection to the display broke: no call may be made on the display again.
    static bool displayLost() { return lost().load(std::memory_order_acquire); }

    /// A window the program destroys: the display's errors about it are passed over from now on.
    static void windowGone(unsigned long window) {
        if (window == 0)
            return;
        std::lock_guard<std::mutex> lock(state().mutex);
        State& s = state();
        if (s.gone.insert(window).second) {
            s.goneOrder.push_back(window);
            while (s.goneOrder.size() > kGoneKept) {
                s.gone.erase(s.goneOrder.front());
                s.goneOrder.pop_front();
            }
        }
    }

    /// A connection that only watches windows of other connections: a window it names that the
    /// display no longer knows went on its own connection, and its errors are passed over.
    static void watchingConnection(Display* display, bool watching) {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (watching)
            state().watchers.insert(display);
        else
            state().watchers.erase(display);
    }

    /// How many errors were passed over as about windows that went, and how many written out.
    static unsigned long passedOver() {
        std::lock_guard<std::mutex> lock(state().mutex);
        return state().passed;
    }
    static unsigned long reported() {
        std::lock_guard<std::mutex> lock(state().mutex);
        return state().logged;
    }

private:
    static constexpr size_t kGoneKept = 4096;

    struct State {
        std::mutex mutex; // never held while a request goes to the display
        std::set<unsigned long> gone;
        std::deque<unsigned long> goneOrder;
        std::set<Display*> watchers;
        unsigned long passed = 0;
        unsigned long logged = 0;
    };

    static State& state() {
        static auto* s = new State(); // outlives every thread that may still read an error
        return *s;
    }

    static std::atomic<bool>& lost() {
        static std::atomic<bool> gone{false};
        return gone;
    }

    // Called by Xlib on the thread whose call found the connection broken; says so once.
    static int connectionBroke(Display* display) {
        if (!lost().exchange(true, std::memory_order_acq_rel)) {
            const char* name = DisplayString(display);
            std::fprintf(stderr, "the display %s went away: its connection broke\n",
                         name != nullptr ? name : "");
            std::fflush(stderr);
        }
        return 0;
    }
    static void goOn(Display*, void*) { lost().store(true, std::memory_order_release); }

    // Called by Xlib on the thread that read the error; makes no request of the display.
    static int handle(Display* display, XErrorEvent* error) {
        const bool aboutWindow = error->error_code == BadWindow || error->error_code == BadDrawable;
        {
            std::lock_guard<std::mutex> lock(state().mutex);
            State& s = state();
            if (aboutWindow && (s.watchers.count(display) != 0 || s.gone.count(error->resourceid) != 0)) {
                ++s.passed;
                return 0;
            }
            ++s.logged;
        }
        char text[160] = {};
        XGetErrorText(display, error->error_code, text, sizeof text);
        std::fprintf(stderr, "X error: %s (request %u.%u, resource 0x%lx, serial %lu)\n", text,
                     static_cast<unsigned>(error->request_code), static_cast<unsigned>(error->minor_code),
                     error->resourceid, error->serial);
        return 0;
    }
};

} // namespace sdpresenter
