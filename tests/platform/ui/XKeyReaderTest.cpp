// The presenter's reader of X key presses on an X server of the test's own: presses sent to a
// window it watches are read with the text their key had when they came, and each is handed over
// once, in the order read; a window that goes before the reader watches it ends nothing.

#include <gtest/gtest.h>

#include "platform/ui/PresenterSdl.h"
#include "platform/ui/XKeyReader.h"
#include "tests/platform/ui/DisplayHarness.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using display::Clock;

class KeyReaderTest : public display::XServerSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(started_) << server().failure();
        sender_ = XOpenDisplay(nullptr);
        ASSERT_NE(sender_, nullptr);
        window_ = XCreateSimpleWindow(sender_, DefaultRootWindow(sender_), 0, 0, 100, 100, 0, 0, 0);
        XMapWindow(sender_, window_);
        XSync(sender_, False);
        // A key the map gives no symbol: the one a typing program would borrow.
        int low = 0, high = 0, perKey = 0;
        XDisplayKeycodes(sender_, &low, &high);
        KeySym* syms = XGetKeyboardMapping(sender_, static_cast<KeyCode>(low), high - low + 1, &perKey);
        ASSERT_NE(syms, nullptr);
        for (int k = high; k >= low && spare_ == 0; --k) {
            bool any = false;
            for (int i = 0; i < perKey; ++i)
                any = any || syms[(k - low) * perKey + i] != NoSymbol;
            if (!any && k < 256)
                spare_ = static_cast<unsigned>(k);
        }
        XFree(syms);
        ASSERT_NE(spare_, 0u) << "the server's key map has no spare key";
        probe_ = static_cast<unsigned>(XKeysymToKeycode(sender_, XK_Shift_L));
        ASSERT_NE(probe_, 0u);
    }

    void TearDown() override {
        reader_.stop();
        if (sender_ != nullptr) {
            if (spare_ != 0)
                mapKey(NoSymbol);
            XDestroyWindow(sender_, window_);
            XCloseDisplay(sender_);
        }
    }

    // Gives the spare key this symbol, as a typing program does before it presses the key.
    void mapKey(KeySym sym) {
        KeySym one[1] = {sym};
        XChangeKeyboardMapping(sender_, static_cast<int>(spare_), 1, one, 1);
        XSync(sender_, False);
    }

    XKeyEvent press(unsigned keycode, unsigned long time) const {
        XKeyEvent e{};
        e.type = KeyPress;
        e.display = sender_;
        e.window = window_;
        e.root = DefaultRootWindow(sender_);
        e.time = time;
        e.keycode = keycode;
        e.same_screen = True;
        return e;
    }

    void send(const XKeyEvent& key) {
        XEvent e{};
        e.xkey = key;
        XSendEvent(sender_, window_, False, KeyPressMask, &e);
        XSync(sender_, False);
    }

    // Sends a press of another key with a stamp of its own after what was sent, and waits until the
    // reader hands it over: the reader has read everything sent before it by then (the server
    // delivers a client's events in order). Before the reader watches the window, presses sent are
    // never delivered: `untilWatched` sends them again until one comes.
    bool readUpTo(bool untilWatched = false) {
        const auto until = Clock::now() + std::chrono::seconds(30);
        XKeyEvent probe = press(probe_, ++probeTime_);
        send(probe);
        while (Clock::now() < until) {
            sdpresenter::KeyReader::Press found;
            if (reader_.find(probe, &found))
                return true;
            if (untilWatched) {
                probe = press(probe_, ++probeTime_);
                send(probe);
            }
        }
        return false;
    }

    Display* sender_ = nullptr;
    Window window_ = 0;
    unsigned spare_ = 0;
    unsigned probe_ = 0;
    unsigned long probeTime_ = 1;
    sdpresenter::KeyReader reader_;
};

// A program types "éü" fast: the borrowed key, mapped to é, pressed; mapped to ü, pressed again
// within the same millisecond. The two presses carry one stamp (key, time, window), as the loop
// finds them in SDL's stream: each is one press, with its own character, in the order typed.
TEST_F(KeyReaderTest, TwoPressesStampedAlikeAreHandedOverOnceEachInOrder) {
    ASSERT_TRUE(reader_.start());
    reader_.watch(window_);
    ASSERT_TRUE(readUpTo(/*untilWatched=*/true)) << "the reader never read a press of the window it watches";

    const XKeyEvent typed = press(spare_, 5000000);
    mapKey(XK_eacute);
    send(typed);
    ASSERT_TRUE(readUpTo());
    mapKey(XK_udiaeresis);
    send(typed);
    ASSERT_TRUE(readUpTo());
    mapKey(NoSymbol);

    const char* const expected[] = {"é", "ü"};
    for (const char* text : expected) {
        SCOPED_TRACE(text);
        sdpresenter::KeyReader::Press found;
        ASSERT_TRUE(reader_.find(typed, &found)) << "a press went missing";
        EXPECT_TRUE(found.remapped);
        EXPECT_EQ(found.text, text);
        EXPECT_EQ(found.keycode, spare_);
        EXPECT_EQ(found.time, typed.time);
        EXPECT_EQ(found.window, window_);
    }
    sdpresenter::KeyReader::Press again;
    EXPECT_FALSE(reader_.find(typed, &again)) << "a press was handed over twice: \"" << again.text << "\"";
}

// xdotool types a character no key has through the borrowed key: maps it, presses it through the
// display's test extension, lets it go and maps it back. A reader held back meanwhile (a busy
// machine, the process descheduled) reads the press only once the key means nothing again, or the
// next character. Here the typing program holds the display while it types, so the reader cannot
// look the key up before the key is mapped back: the press still has the character its key had as
// it was pressed, and the other key's press then typed has its own.
TEST_F(KeyReaderTest, APressReadAfterItsKeyWasMappedBackHasTheCharacterItWasPressedAs) {
    using FakeKeyEvent = int (*)(Display*, unsigned, Bool, unsigned long);
    void* xtst = dlopen("libXtst.so.6", RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(xtst, nullptr) << dlerror();
    auto fake = reinterpret_cast<FakeKeyEvent>(dlsym(xtst, "XTestFakeKeyEvent"));
    ASSERT_NE(fake, nullptr);
    ASSERT_TRUE(reader_.start());
    reader_.watch(window_);
    ASSERT_TRUE(readUpTo(/*untilWatched=*/true)) << "the reader never read a press of the window it watches";
    // The test hears the presses too, for their stamps; the display's keyboard types into the window.
    XSelectInput(sender_, window_, KeyPressMask);
    XSetInputFocus(sender_, window_, RevertToParent, CurrentTime);
    XSync(sender_, False);

    XGrabServer(sender_);
    for (KeySym sym : {XK_eacute, XK_udiaeresis}) {
        mapKey(sym);
        fake(sender_, spare_, True, CurrentTime);
        fake(sender_, spare_, False, CurrentTime);
        mapKey(NoSymbol);
    }
    XUngrabServer(sender_);
    XSync(sender_, False);

    for (const char* text : {"é", "ü"}) {
        SCOPED_TRACE(text);
        XEvent e{};
        const auto until = Clock::now() + std::chrono::seconds(10);
        bool heard = false;
        while (!heard && Clock::now() < until) {
            while (!heard && XCheckTypedWindowEvent(sender_, window_, KeyPress, &e))
                heard = e.xkey.keycode == spare_ && !e.xkey.send_event;
            if (!heard)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(heard) << "the display delivered no press of the borrowed key";
        sdpresenter::KeyReader::Press found;
        const auto readBy = Clock::now() + std::chrono::seconds(10);
        bool read = false;
        while (!(read = reader_.find(e.xkey, &found)) && Clock::now() < readBy) {
        }
        ASSERT_TRUE(read) << "the reader did not read the press";
        EXPECT_TRUE(found.remapped);
        EXPECT_EQ(found.text, text);
    }
}

// Windows that go before the reader's thread asks for their keys (a job's transfer window shown
// and closed at once as the job fails): the display answers the reader's request with an error
// about a window it no longer knows. The reader goes on reading the windows that stay, and the
// program goes on: Xlib's own answer to an error is to end the process from the thread that read
// it.
TEST_F(KeyReaderTest, WindowsThatGoBeforeTheReaderWatchesThemEndNothing) {
    ASSERT_TRUE(reader_.start());
    // Gone before they are queued, and gone while queued.
    for (int i = 0; i < 200; ++i) {
        const Window brief = XCreateSimpleWindow(sender_, DefaultRootWindow(sender_), 0, 0, 10, 10, 0, 0, 0);
        XSync(sender_, False);
        if (i % 2 == 0) {
            XDestroyWindow(sender_, brief);
            XSync(sender_, False);
            reader_.watch(brief);
        } else {
            reader_.watch(brief);
            XDestroyWindow(sender_, brief);
            XSync(sender_, False);
        }
    }
    reader_.watch(window_);
    EXPECT_TRUE(readUpTo(/*untilWatched=*/true)) << "the reader stopped reading";
}

// The same through the presenter's own calls, as the window system makes them: a window made and
// destroyed at once, many times, while the key reader queues each one.
TEST_F(KeyReaderTest, ThePresentersWindowsMadeAndDestroyedAtOnceEndNothing) {
    void* library = dlopen(SD_LIB_DIR "/libplatform_sdl.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto start = reinterpret_cast<int (*)()>(dlsym(library, "sdPresenterStart"));
    auto stop = reinterpret_cast<void (*)()>(dlsym(library, "sdPresenterStop"));
    auto create = reinterpret_cast<int (*)(uint32_t, const char*, int, int, int, int, int)>(
        dlsym(library, "sdPresenterCreate"));
    auto show =
        reinterpret_cast<void (*)(uint32_t, const uint32_t*, int, int)>(dlsym(library, "sdPresenterShow"));
    auto destroy = reinterpret_cast<void (*)(uint32_t)>(dlsym(library, "sdPresenterDestroy"));
    auto poll = reinterpret_cast<int (*)(SdPresenterEvent*)>(dlsym(library, "sdPresenterPoll"));
    ASSERT_TRUE(start && stop && create && show && destroy && poll);
    // Twice: the display closed and opened again (a program's end, then windows shown once more)
    // keeps the program's answer to the display's errors.
    const std::vector<uint32_t> pixels(40 * 30, 0x336699);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first opening" : "opened again");
        ASSERT_TRUE(start());
        for (uint32_t id = 1; id <= 200; ++id) {
            ASSERT_TRUE(create(id, "brief", 10, 10, 40, 30, 1));
            if (id % 3 == 0)
                show(id, pixels.data(), 40, 30);
            destroy(id);
            SdPresenterEvent e{};
            while (poll(&e)) {
            }
        }
        // The presenter still works: a window shows and its events are read.
        ASSERT_TRUE(create(1000, "Stays", 10, 10, 40, 30, 1));
        show(1000, pixels.data(), 40, 30);
        EXPECT_TRUE(display::waitFor(
            [&] {
                SdPresenterEvent e{};
                while (poll(&e)) {
                }
                return !display::xWindow("Stays").empty();
            },
            20));
        stop();
    }
    dlclose(library);
}

} // namespace
