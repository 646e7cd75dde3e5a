// The presenter's reader of X key presses on an X server of the test's own: presses sent to a
// window it watches are read with the text their key had when they came, and each is handed over
// once, in the order read.

#include <gtest/gtest.h>

#include "platform/ui/XKeyReader.h"
#include "tests/platform/ui/DisplayHarness.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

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

} // namespace
