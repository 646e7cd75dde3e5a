// Windows of other processes of the desktop: a program started a second time finds the first
// one's window and has it brought forward, as the second start of the application does; programs
// of another run folder are another desktop; test programs run side by side are desktops apart.

#include "platform/files/KnownFolders.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

// A peer program (platform_ui_desktop_peer) with its windows, read line by line.
class Peer {
public:
    Peer(const std::vector<std::string>& titles, const std::vector<std::string>& extraEnvironment = {}) {
        int in[2], out[2];
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string program = std::string(SD_BIN_DIR) + "/platform_ui_desktop_peer";
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& title : titles)
            argv.push_back(const_cast<char*>(title.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> environment(extraEnvironment);
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const std::string& extra : extraEnvironment)
                replaced =
                    replaced || entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
            if (!replaced)
                environment.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~Peer() { end(); }
    pid_t pid() const { return pid_; }
    // The next line it prints; "" when none comes within the time (a hang or an end).
    std::string line(int waitMs = 20000) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (true) {
            const size_t end = buffered_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  limit - std::chrono::steady_clock::now())
                                  .count();
            pollfd wait{output_, POLLIN, 0};
            if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0)
                return "";
            char chunk[256];
            const ssize_t n = read(output_, chunk, sizeof chunk);
            if (n <= 0)
                return "";
            buffered_.append(chunk, static_cast<size_t>(n));
        }
    }
    // Reads up to the line; false when it does not come.
    bool waitFor(const std::string& wanted) {
        for (std::string seen = line(); !seen.empty(); seen = line()) {
            if (seen == wanted)
                return true;
        }
        return false;
    }
    // Ends it as its input ends, and waits for it.
    void end() {
        if (pid_ <= 0)
            return;
        close(input_);
        close(output_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    std::string buffered_;
};

TEST(DesktopTest, ASecondProcessFindsTheFirstOnesWindowAndBringsItForward) {
    Peer first({"Peer main", "Peer other"});
    // Made and shown; the last window made is the active one.
    ASSERT_TRUE(first.waitFor("up"));

    struct Case {
        const char* why;
        const char* className;
        const char* title;
        bool found;
    } cases[] = {
        {"by its title", nullptr, "Peer main", true},
        {"by its class and title", "DesktopPeer", "Peer main", true},
        {"the class without case", "desktoppeer", "Peer other", true},
        {"not by a title nobody has", nullptr, "Peer none", false},
        {"not by another class", "OtherClass", "Peer main", false},
    };
    for (const Case& c : cases) {
        HWND found = FindWindowA(c.className, c.title);
        EXPECT_EQ(found != nullptr, c.found) << c.why;
        if (found == nullptr)
            continue;
        DWORD pid = 0;
        GetWindowThreadProcessId(found, &pid);
        EXPECT_EQ(pid, static_cast<DWORD>(first.pid())) << c.why;
    }

    // Brought forward: its process makes it the active window; hidden and shown again.
    HWND main = FindWindowA(nullptr, "Peer main");
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(SetForegroundWindow(main));
    EXPECT_EQ(first.line(), "active Peer main");
    EXPECT_TRUE(ShowWindow(main, SW_HIDE));
    EXPECT_EQ(first.line(), "hidden Peer main");
    EXPECT_TRUE(ShowWindow(main, SW_SHOW));
    EXPECT_EQ(first.line(), "visible Peer main");

    // A window of this process of that title comes first.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "DesktopTestOwn";
    RegisterClassA(&wc);
    HWND own = CreateWindowExA(0, "DesktopTestOwn", "Peer main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
    EXPECT_EQ(FindWindowA(nullptr, "Peer main"), own);
    DestroyWindow(own);

    // Once it has ended its windows are found no more, and asking for them fails.
    first.end();
    EXPECT_EQ(FindWindowA(nullptr, "Peer main"), nullptr);
    EXPECT_FALSE(SetForegroundWindow(main));
}

TEST(DesktopTest, AProgramOfAnotherRunFolderIsAnotherDesktop) {
    char windows[4096] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    const std::string other = std::string(windows) + "/another-run";
    Peer elsewhere({"Peer apart"}, {"SD_WINDOWS_DIR=" + other});
    ASSERT_TRUE(elsewhere.waitFor("up"));
    Peer here({"Peer near"});
    ASSERT_TRUE(here.waitFor("up"));
    EXPECT_NE(FindWindowA(nullptr, "Peer near"), nullptr);
    EXPECT_EQ(FindWindowA(nullptr, "Peer apart"), nullptr);
}

// Test programs that ctest runs side by side start with one environment: each is a desktop of its
// own (tests/support/OwnDesktop.cpp), so that a case that checks its own dialog or menu has gone
// does not find a sibling's. A program started as a sibling is (with the runtime folder this one
// was started with) is not found from here; one this program starts is.
TEST(DesktopTest, TestProgramsRunSideBySideAreDesktopsApart) {
    const char* outer = std::getenv("SD_TEST_OUTER_RUNTIME_DIR");
    const char* ours = std::getenv("XDG_RUNTIME_DIR");
    const std::string started = outer != nullptr ? outer : ours != nullptr ? ours : "";
    Peer sibling({"Peer sibling"}, {"XDG_RUNTIME_DIR=" + started});
    ASSERT_TRUE(sibling.waitFor("up"));
    Peer child({"Peer child"});
    ASSERT_TRUE(child.waitFor("up"));
    EXPECT_NE(FindWindowA(nullptr, "Peer child"), nullptr);
    EXPECT_EQ(FindWindowA(nullptr, "Peer sibling"), nullptr) << "a sibling test program's window is found";
}

} // namespace
