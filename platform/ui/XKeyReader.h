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
// windows as they come and notes whether its key was remapped since the key's last press. Looking
// the key up even at once is not enough: a thread held back a few tens of milliseconds (a busy
// machine, the process descheduled) finds the key mapped back, or to the next character, and the
// display tells no client what a key meant before. So the display's record of what its clients ask
// and what its devices do, read on one more connection, follows every change of the key map and
// every press in the order the display made them: a press made on the display's keyboard (or
// through its test extension, as xdotool types) has the symbols its key had at that moment,
// however late it is read. A press a program sent as an event of its own, or one on a display
// without that record, is looked up at once. The loop finds each press in
// SDL's stream by its X event (SDL hands that over first); the text of a press of a remapped key is
// the one the thread read, in place of what SDL made of it. Keys the map never changed for are left
// to SDL, with its input methods and compose keys.
#include "platform/base/Utf8Encode.h"
#include "platform/ui/XErrors.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace sdpresenter {

// The display's record of its clients' requests and its devices' events (its RECORD extension, by
// libXtst when the machine has it; the presenter runs without it). Only what the key reader needs:
// the changes of the key map, and the key presses with the symbols their key had as each was made.
class KeyMapRecorder {
public:
    /// Starts recording on connections of its own; false when the display or the machine cannot.
    bool start() {
        if (!loadLibrary())
            return false;
        control_ = XOpenDisplay(nullptr);
        data_ = control_ != nullptr ? XOpenDisplay(nullptr) : nullptr;
        if (data_ == nullptr) {
            closeConnections();
            return false;
        }
        XErrors::outliveBreak(control_);
        XErrors::outliveBreak(data_);
        int major = 0, minor = 0;
        Range* range = api().allocRange();
        if (range == nullptr || !api().queryVersion(control_, &major, &minor)) {
            if (range != nullptr)
                XFree(range);
            closeConnections();
            return false;
        }
        range->coreRequests = {kChangeKeyboardMapping, kChangeKeyboardMapping};
        range->deviceEvents = {KeyPress, KeyPress};
        unsigned long clients = kAllClients;
        context_ = api().createContext(control_, 0, &clients, 1, &range, 1);
        XFree(range);
        if (context_ == 0) {
            closeConnections();
            return false;
        }
        XSync(control_, False);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = false;
            started_ = false;
            ended_ = false;
            presses_.clear();
            for (Symbols& k : keys_)
                k = Symbols{};
        }
        thread_ = std::thread([this] {
            api().enableContext(data_, context_, &intercept, reinterpret_cast<char*>(this));
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
            recorded_.notify_all();
        });
        // A press made before the display has begun the record is not in it: the reader starts
        // only once the record has begun (or could not), so that what it reads is recorded.
        std::unique_lock<std::mutex> lock(mutex_);
        recorded_.wait_for(lock, std::chrono::milliseconds(kStartWaitMs),
                           [this] { return started_ || ended_; });
        return true;
    }

    void stop() {
        if (control_ == nullptr)
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        recorded_.notify_all();
        if (!XErrors::displayLost()) {
            api().disableContext(control_, context_);
            XSync(control_, False);
        }
        if (thread_.joinable())
            thread_.join();
        if (!XErrors::displayLost())
            api().freeContext(control_, context_);
        context_ = 0;
        closeConnections();
    }

    /// The symbols (unshifted, shifted) the key had when the display made this press, by its key
    /// and stamp, the oldest such press recorded and each once; waits at most `waitMs` for the
    /// record to come. False when the press is not recorded (a press sent as an event) or its key
    /// was not remapped since the record began: its key is then to be looked up.
    bool symbolsAt(unsigned keycode, unsigned long time, int waitMs, KeySym out[2]) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (control_ == nullptr)
            return false;
        auto match = [&] {
            return std::find_if(presses_.begin(), presses_.end(),
                                [&](const Press& p) { return p.keycode == keycode && p.time == time; });
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        if (!recorded_.wait_until(lock, until, [&] { return match() != presses_.end() || stopping_; }))
            return false;
        const auto it = match();
        if (it == presses_.end())
            return false;
        const Press press = *it;
        presses_.erase(it);
        if (!press.symbols.known)
            return false;
        out[0] = press.symbols.plain;
        out[1] = press.symbols.shifted;
        return true;
    }

private:
    // The extension's calls and records as libXtst has them.
    struct Range8 {
        unsigned char first, last;
    };
    struct Range16 {
        unsigned short first, last;
    };
    struct ExtRange {
        Range8 major;
        Range16 minor;
    };
    struct Range {
        Range8 coreRequests, coreReplies;
        ExtRange extRequests, extReplies;
        Range8 deliveredEvents, deviceEvents, errors;
        Bool clientStarted, clientDied;
    };
    struct Intercepted {
        XID idBase;
        Time serverTime;
        unsigned long clientSeq;
        int category;
        Bool clientSwapped;
        unsigned char* data;
        unsigned long dataLength; // in 4-byte units
    };
    using InterceptProc = void (*)(char*, Intercepted*);
    struct Api {
        Status (*queryVersion)(Display*, int*, int*) = nullptr;
        Range* (*allocRange)() = nullptr;
        unsigned long (*createContext)(Display*, int, unsigned long*, int, Range**, int) = nullptr;
        Status (*enableContext)(Display*, unsigned long, InterceptProc, char*) = nullptr;
        Status (*disableContext)(Display*, unsigned long) = nullptr;
        Status (*freeContext)(Display*, unsigned long) = nullptr;
        void (*freeData)(Intercepted*) = nullptr;
    };
    static constexpr unsigned char kChangeKeyboardMapping = 100; // the core request
    static constexpr unsigned long kAllClients = 3;
    static constexpr int kFromServer = 0, kFromClient = 1, kStartOfData = 4;
    // How long the start waits for the display to begin the record.
    static constexpr int kStartWaitMs = 2000;
    static constexpr size_t kPressesKept = 256;

    static Api& api() {
        static Api calls;
        return calls;
    }

    static bool loadLibrary() {
        static const bool loaded = [] {
            void* library = dlopen("libXtst.so.6", RTLD_LAZY | RTLD_LOCAL);
            if (library == nullptr)
                return false;
            Api& a = api();
            auto get = [&](auto& fn, const char* name) {
                fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(library, name));
                return fn != nullptr;
            };
            return get(a.queryVersion, "XRecordQueryVersion") && get(a.allocRange, "XRecordAllocRange") &&
                   get(a.createContext, "XRecordCreateContext") &&
                   get(a.enableContext, "XRecordEnableContext") &&
                   get(a.disableContext, "XRecordDisableContext") &&
                   get(a.freeContext, "XRecordFreeContext") && get(a.freeData, "XRecordFreeData");
        }();
        return loaded;
    }

    void closeConnections() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Display** d : {&data_, &control_}) {
            if (*d != nullptr && !XErrors::displayLost())
                XCloseDisplay(*d);
            *d = nullptr;
        }
        presses_.clear();
    }

    static uint32_t card32(const unsigned char* p, bool swapped) {
        uint32_t v = 0;
        std::memcpy(&v, p, 4);
        return swapped ? __builtin_bswap32(v) : v;
    }

    // Called on the recording thread for each piece of the record, in the order the display made
    // them.
    static void intercept(char* self, Intercepted* d) {
        auto* recorder = reinterpret_cast<KeyMapRecorder*>(self);
        const size_t bytes = d->dataLength * 4;
        const unsigned char* p = d->data;
        if (d->category == kStartOfData) {
            std::lock_guard<std::mutex> lock(recorder->mutex_);
            recorder->started_ = true;
            recorder->recorded_.notify_all();
        } else if (d->category == kFromClient && bytes >= 8 && p[0] == kChangeKeyboardMapping) {
            // count of keys, length, first key, symbols per key, then the symbols
            const unsigned count = p[1], first = p[4], perKey = p[5];
            std::lock_guard<std::mutex> lock(recorder->mutex_);
            for (unsigned i = 0; i < count && first + i < 256; ++i) {
                const size_t at = 8 + 4 * static_cast<size_t>(i) * perKey;
                Symbols& k = recorder->keys_[first + i];
                k.known = true;
                k.plain = perKey > 0 && at + 4 <= bytes ? card32(p + at, d->clientSwapped) : NoSymbol;
                k.shifted = perKey > 1 && at + 8 <= bytes ? card32(p + at + 4, d->clientSwapped) : NoSymbol;
            }
        } else if (d->category == kFromServer && bytes >= 32 && (p[0] & 0x7F) == KeyPress) {
            // type, key, sequence, time: the display's own byte order, this machine's
            Press press;
            press.keycode = p[1];
            press.time = card32(p + 4, false);
            {
                std::lock_guard<std::mutex> lock(recorder->mutex_);
                press.symbols = recorder->keys_[press.keycode];
                recorder->presses_.push_back(press);
                while (recorder->presses_.size() > kPressesKept)
                    recorder->presses_.pop_front();
            }
            recorder->recorded_.notify_all();
        }
        api().freeData(d);
    }

    struct Symbols {
        bool known = false; // the key was remapped since the record began
        KeySym plain = NoSymbol;
        KeySym shifted = NoSymbol;
    };
    struct Press {
        unsigned keycode = 0;
        unsigned long time = 0;
        Symbols symbols;
    };

    Display* control_ = nullptr;
    Display* data_ = nullptr;
    unsigned long context_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable recorded_;
    bool stopping_ = false;
    bool started_ = false; // the display has begun the record
    bool ended_ = false;   // the recording thread has returned
    Symbols keys_[256];
    std::deque<Press> presses_;
};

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
        recorder_.start();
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
        recorder_.stop();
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

    // The character of a press: by the symbols its key had as the display made it, when the
    // display's record has them, else by the display's key map as it is now. The map is asked for
    // the key at once rather than read from Xlib's copy, which follows the display's changes only
    // as it hears of them.
    std::string textOf(const XKeyEvent& key) {
        KeySym pressed[2] = {NoSymbol, NoSymbol};
        if (!key.send_event && recorder_.symbolsAt(key.keycode, key.time, kRecordWaitMs, pressed))
            return textOf(pressed[0], pressed[1], key.state);
        int perKey = 0;
        if (KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(key.keycode), 1, &perKey)) {
            pressed[0] = perKey > 0 ? syms[0] : NoSymbol;
            pressed[1] = perKey > 1 ? syms[1] : NoSymbol;
            XFree(syms);
        }
        return textOf(pressed[0], pressed[1], key.state);
    }

    // The character of a key with these symbols, with Shift as the press had it.
    static std::string textOf(KeySym plain, KeySym shifted, unsigned state) {
        KeySym sym = plain;
        if ((state & ShiftMask) != 0 && shifted != NoSymbol) {
            sym = shifted;
        } else if ((state & ShiftMask) != 0) {
            KeySym lower = NoSymbol, upper = NoSymbol;
            XConvertCase(sym, &lower, &upper);
            sym = upper;
        }
        unsigned long code = 0;
        if ((sym & 0xFF000000UL) == 0x01000000UL) // a Unicode key symbol
            code = sym & 0x00FFFFFFUL;
        else if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) // Latin-1
            code = sym;
        if (code == 0 || (state & ControlMask) != 0)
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
    // The reader waits for the display's record of a press at most this long: the record comes on
    // a connection of its own, usually before the press itself.
    static constexpr int kRecordWaitMs = 100;
    static constexpr int kFindWaitMs = 50;
    KeyMapRecorder recorder_;
    std::mutex mutex_;
    std::condition_variable read_; // a press was read
    bool stopping_ = false;
    std::vector<unsigned long> toWatch_;
    std::set<unsigned long> watched_;
    std::deque<Press> presses_;
};

} // namespace sdpresenter
