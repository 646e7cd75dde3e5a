#pragma once
// The key presses of the presenter's X windows, read as they come on a connection of its own
// (used by libplatform_sdl.so only).
//
// A program that types a character no key of the keyboard has (xdotool does, and so do on-screen
// keyboards) maps a spare key to it, presses and lets go of that key, and maps the key back: the
// key means the character only for those moments. The display does not say in a key's event what
// the key meant; a client looks it up by the key map it has when it reads the event, and SDL reads
// the display's events only when the program's loop next polls, which may be tens of milliseconds
// later (a picture being drawn, the loop's wait). By then the key may mean nothing again, or the
// next character: characters went missing or came twice.
//
// So a thread of its own, on a connection of its own, reads the key presses made in the program's
// windows as they come and looks each up at once, as a program blocked on the display does, and
// notes whether its key was remapped since the key's last press. The loop finds each press in
// SDL's stream by its X event (SDL hands that over first); the text of a press of a remapped key is
// the one the thread read, in place of what SDL made of it. Keys the map never changed for are left
// to SDL, with its input methods and compose keys.
#include "platform/base/Utf8Encode.h"
#include "platform/ui/XErrors.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sdpresenter {

class KeyReader {
public:
    struct Press {
        unsigned keycode = 0;
        unsigned long time = 0;
        unsigned long window = 0;
        bool remapped = false; // remapped since its last press, or a spare key
        std::string text;      // UTF-8
    };

    /// Opens the connection and starts the thread; false leaves every key to SDL.
    bool start() {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr)
            return false;
        // A window may go between its queueing here and the thread's request to read its keys:
        // the display's error about it must not end the program from the thread.
        XErrors::install();
        XErrors::outliveBreak(display_);
        XErrors::watchingConnection(display_, true);
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
            XErrors::watchingConnection(display_, false);
            XCloseDisplay(display_);
            display_ = nullptr;
            return false;
        }
        // The keys that type nothing now are the spare ones such a program maps; a change of the
        // map is not always told before a key's first press.
        int low = 0, high = 0;
        XDisplayKeycodes(display_, &low, &high);
        int perKey = 0;
        if (KeySym* syms =
                XGetKeyboardMapping(display_, static_cast<KeyCode>(low), high - low + 1, &perKey)) {
            for (int k = low; k <= high && k < 256; ++k) {
                bool any = false;
                for (int i = 0; i < perKey; ++i)
                    any = any || syms[(k - low) * perKey + i] != NoSymbol;
                spare_[k] = !any;
            }
            XFree(syms);
        }
        stopping_ = false;
        thread_ = std::thread([this] { run(); });
        return true;
    }

    void stop() {
        if (display_ == nullptr)
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        read_.notify_all();
        wake();
        thread_.join();
        XErrors::watchingConnection(display_, false);
        // A connection to a display that went is left alone: no call may be made on it.
        if (!XErrors::displayLost())
            XCloseDisplay(display_);
        display_ = nullptr;
        close(wake_[0]);
        close(wake_[1]);
        presses_.clear();
        toWatch_.clear();
        watched_.clear();
    }

    /// The key presses made in this X window are read from now on.
    void watch(unsigned long window) {
        if (display_ == nullptr || window == 0)
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            toWatch_.push_back(window);
            watched_.insert(window);
        }
        wake();
    }

    /// The window goes: it leaves the queue of windows still to be watched, and its presses are
    /// found no more.
    void forget(unsigned long window) {
        if (display_ == nullptr || window == 0)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        toWatch_.erase(std::remove(toWatch_.begin(), toWatch_.end(), window), toWatch_.end());
        watched_.erase(window);
        presses_.erase(std::remove_if(presses_.begin(), presses_.end(),
                                      [window](const Press& p) { return p.window == window; }),
                       presses_.end());
    }

    /// The press that SDL hands over as this X event, once the thread has read it (it reads the
    /// display first; a wait of at most kFindWaitMs covers a thread not yet scheduled, ended by the
    /// thread as soon as it hands the press in), taken from those read: each press is handed over
    /// once. False when it did not come.
    bool find(const XKeyEvent& key, Press* out) {
        if (display_ == nullptr)
            return false;
        std::unique_lock<std::mutex> lock(mutex_);
        if (watched_.count(key.window) == 0)
            return false;
        // The oldest match, used once: two presses of one key stamped alike (a program that types
        // fast) are handed over in the order they were read, each once.
        auto match = [&] {
            return std::find_if(presses_.begin(), presses_.end(), [&](const Press& p) {
                return p.keycode == key.keycode && p.time == key.time && p.window == key.window;
            });
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFindWaitMs);
        if (!read_.wait_until(lock, until, [&] { return match() != presses_.end() || stopping_; }))
            return false;
        const auto it = match();
        if (it == presses_.end())
            return false;
        *out = std::move(*it);
        presses_.erase(it);
        return true;
    }

private:
    void wake() {
        const char byte = 1;
        (void)!write(wake_[1], &byte, 1);
    }

    // The character of a key as the display's key map has it now, with Shift as the press had it.
    // The map is asked for the key at once rather than read from Xlib's copy, which follows the
    // display's changes only as it hears of them.
    std::string textOf(const XKeyEvent& key) {
        int perKey = 0;
        KeySym sym = NoSymbol;
        if (KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(key.keycode), 1, &perKey)) {
            const bool shifted = (key.state & ShiftMask) != 0;
            sym = perKey > 0 ? syms[0] : NoSymbol;
            if (shifted && perKey > 1 && syms[1] != NoSymbol) {
                sym = syms[1];
            } else if (shifted) {
                KeySym lower = NoSymbol, upper = NoSymbol;
                XConvertCase(sym, &lower, &upper);
                sym = upper;
            }
            XFree(syms);
        }
        unsigned long code = 0;
        if ((sym & 0xFF000000UL) == 0x01000000UL) // a Unicode key symbol
            code = sym & 0x00FFFFFFUL;
        else if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) // Latin-1
            code = sym;
        if (code == 0 || (key.state & ControlMask) != 0)
            return std::string();
        std::string text;
        if (code < 0x110000)
            SdAppendUtf8(text, static_cast<char32_t>(code));
        return text;
    }

    void run() {
        bool remapped[256] = {};
        while (true) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_)
                    return;
                for (unsigned long window : toWatch_)
                    XSelectInput(display_, window, KeyPressMask);
                toWatch_.clear();
            }
            XFlush(display_);
            while (!XErrors::displayLost() && XPending(display_) > 0) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type == MappingNotify) {
                    XRefreshKeyboardMapping(&e.xmapping);
                    if (e.xmapping.request == MappingKeyboard) {
                        for (int k = e.xmapping.first_keycode;
                             k < e.xmapping.first_keycode + e.xmapping.count && k < 256; ++k)
                            remapped[k] = true;
                    }
                } else if (e.type == KeyPress) {
                    Press press;
                    press.keycode = e.xkey.keycode;
                    press.time = e.xkey.time;
                    press.window = e.xkey.window;
                    if (press.keycode < 256) {
                        press.remapped = remapped[press.keycode] || spare_[press.keycode];
                        remapped[press.keycode] = false;
                    }
                    // The text of the other keys is SDL's.
                    if (press.remapped)
                        press.text = textOf(e.xkey);
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        presses_.push_back(std::move(press));
                        while (presses_.size() > 64)
                            presses_.pop_front();
                    }
                    read_.notify_all();
                }
            }
            if (XErrors::displayLost())
                return;
            pollfd ready[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
            poll(ready, 2, -1);
            // A display that went (its server ended) is left alone: Xlib would end the whole
            // program from this thread on reading from it.
            char first = 0;
            if ((ready[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 ||
                ((ready[0].revents & POLLIN) != 0 &&
                 recv(ready[0].fd, &first, 1, MSG_PEEK | MSG_DONTWAIT) == 0))
                return;
            if (ready[1].revents & POLLIN) {
                char drained[64];
                while (read(wake_[0], drained, sizeof drained) > 0) {
                }
            }
        }
    }

    Display* display_ = nullptr;
    bool spare_[256] = {}; // keys without a symbol when the reader started
    int wake_[2] = {-1, -1};
    std::thread thread_;
    static constexpr int kFindWaitMs = 50;
    std::mutex mutex_;
    std::condition_variable read_; // a press was read
    bool stopping_ = false;
    std::vector<unsigned long> toWatch_;
    std::set<unsigned long> watched_;
    std::deque<Press> presses_;
};

} // namespace sdpresenter
