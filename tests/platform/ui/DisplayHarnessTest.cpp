// The display tests' own X server on a machine that answers slowly: a server that takes longer to
// come up than a quiet machine needs is waited for, one that cannot start says why in its own words
// (servers stood in by scripts of the test's own folder, found first on PATH), and a key whose
// release xdotool sends late types once.

#include <gtest/gtest.h>

#include "platform/ui/ui.h"
#include "tests/platform/ui/DisplayHarness.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// SDL's display libraries (D-Bus, Xlib) keep some memory to the end of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n";
}

namespace {

namespace fs = std::filesystem;
using display::Clock;
using display::XServer;

/// A scratch folder whose "Xvfb" script stands in for the server (first on PATH while the test
/// runs); the real server's path stays at hand for a script that runs it after all.
class XServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        real_ = display::shell("command -v Xvfb");
        while (!real_.empty() && real_.back() == '\n')
            real_.pop_back();
        ASSERT_FALSE(real_.empty()) << "no Xvfb on PATH";
        std::string folder = (fs::temp_directory_path() / "sd-xserver-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        dir_ = folder;
        const char* path = std::getenv("PATH");
        path_ = path != nullptr ? path : "";
        setenv("PATH", (dir_ + ":" + path_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", path_.c_str(), 1);
        std::error_code ignored;
        if (!dir_.empty())
            fs::remove_all(dir_, ignored);
    }
    /// Writes the stand-in server: a shell script of these lines, REAL naming the real server.
    void standIn(const std::string& lines) {
        const std::string file = dir_ + "/Xvfb";
        std::ofstream(file) << "#!/bin/sh\nREAL='" << real_ << "'\n" << lines << "\n";
        chmod(file.c_str(), 0755);
    }
    std::string real_, dir_, path_;
};

// A loaded machine took 27 to 120 s to bring the server up: one that takes 20 s is waited for and
// then answers on the display it named.
TEST_F(XServerTest, WaitsForAServerSlowToComeUp) {
    standIn("sleep 20\nexec \"$REAL\" \"$@\"");
    XServer x;
    ASSERT_TRUE(x.start()) << "a server 20 s slow: " << x.failure();
    int status = -1;
    const std::string size = display::shell("xdotool getdisplaygeometry", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(size, "1280 1024\n");
}

// A server that cannot start fails the start at once or at the bound, with what it said, how it
// ended and how long it was given; nothing of it is left running.
TEST_F(XServerTest, AFailedStartSaysWhyInTheServersOwnWords) {
    const struct {
        const char* name;
        const char* script;
        int boundSeconds;
        std::vector<std::string> words;
    } cases[] = {
        {"ends at once",
         "echo '(EE) Fatal server error:' >&2\necho '(EE) Server is already active for display 7' >&2\nexit "
         "1",
         60,
         {"Server is already active for display 7", "ended before it named a display (after",
          "exit status 1"}},
        {"names no display",
         "echo 'compiling the keyboard map' >&2\nexec sleep 600",
         2,
         {"compiling the keyboard map", "named no display within 2 s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standIn(c.script);
        XServer x;
        const auto began = Clock::now();
        EXPECT_FALSE(x.start(std::chrono::seconds(c.boundSeconds)));
        EXPECT_LT(Clock::now() - began, std::chrono::seconds(c.boundSeconds) + std::chrono::seconds(15))
            << "the start did not end at its bound";
        EXPECT_EQ(x.failure().rfind("Xvfb cannot start: ", 0), 0u) << x.failure();
        for (const std::string& w : c.words)
            EXPECT_NE(x.failure().find(w), std::string::npos) << "no \"" << w << "\" in: " << x.failure();
        // The stand-in is gone: no process of the test's folder's script is left.
        EXPECT_EQ(display::shell("pgrep -P " + std::to_string(getpid()) + " -x sleep"), "");
    }
}

/// Windows of this process on the suite's own server.
class HeldKeyTest : public display::ProcessWindowsTest {
protected:
    HeldKeyTest() : ProcessWindowsTest((fs::temp_directory_path() / "sd-held-key-XXXXXX").string()) {}
};

bool noDialog(MSG&) {
    return false;
}

// A busy machine holds xdotool back between a key's press and its release, here for a second and a
// half, past the delay after which a server repeats a held key: the key still types once.
TEST_F(HeldKeyTest, AKeyReleasedLateTypesOnce) {
    HWND owner = keep(CreateWindowExA(0, "Static", "Held key", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100,
                                      300, 100, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(owner, nullptr);
    HWND field = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 20, 20,
                                 200, 24, owner, nullptr, nullptr, nullptr);
    ASSERT_NE(field, nullptr);
    std::string shown;
    ASSERT_TRUE(
        display::pumpUntil([&] { return !(shown = display::xWindow("Held key")).empty(); }, 20, noDialog));
    display::click(display::centre(field));
    ASSERT_TRUE(
        display::pumpUntil([&] { return GetFocus() == field && display::hasKeyboard(shown); }, 20, noDialog))
        << "the field has no keyboard";
    auto text = [&] {
        char buffer[64] = {};
        GetWindowTextA(field, buffer, sizeof buffer);
        return std::string(buffer);
    };
    display::xdotool({"keydown", "a", "sleep", "1.5", "keyup", "a", "sleep", "0.1", "key", "b"});
    ASSERT_TRUE(display::pumpUntil([&] { return text().find('b') != std::string::npos; }, 20, noDialog))
        << "the edit holds \"" << text() << "\"";
    EXPECT_EQ(text(), "ab");
}

} // namespace
