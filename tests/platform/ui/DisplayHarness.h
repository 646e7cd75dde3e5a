#pragma once
// What a display test needs around it: an X server of its own (Xvfb on a display number the
// server picks itself, -displayfd), xdotool as the person's hands, ImageMagick's screen grab as
// the person's eyes, and a loop that takes this thread's messages meanwhile.

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace display {

using Clock = std::chrono::steady_clock;

/// Output of a shell command run in a UTF-8 locale (xdotool reads window names in its characters).
inline std::string shell(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(("export LC_ALL=C.UTF-8; " + command + " 2> /dev/null").c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int s = pclose(pipe);
    if (status != nullptr)
        *status = s;
    return out;
}

/// The signals of a program a session starts: SIGINT, SIGQUIT, SIGTERM and SIGHUP do what they do
/// by default, and none is blocked, whatever this test program was started with. A test started
/// as a background job of a script (`&`: SIGINT and SIGQUIT ignored) or under nohup (SIGHUP) would
/// otherwise hand the ignored signals on, and the program under test rightly keeps them ignored.
class SessionSignals {
public:
    SessionSignals() {
        posix_spawnattr_init(&attributes_);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SessionSignals() { posix_spawnattr_destroy(&attributes_); }
    SessionSignals(const SessionSignals&) = delete;
    SessionSignals& operator=(const SessionSignals&) = delete;
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

/// Starts a program, its standard output and error going to the file `output`, with the signals a
/// session gives it; -1 when it cannot be started.
inline pid_t spawn(const std::vector<std::string>& argv, const std::string& output) {
    const SessionSignals signals;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, signals.attributes(), args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

/// What a test does while the person types (see key): a test whose windows are the process's own
/// takes its messages meanwhile, as a program's loop does; another program's test only waits.
inline std::function<void()>& whileTyping() {
    static std::function<void()> f;
    return f;
}

/// An X server of the test's own; DISPLAY names it once it takes connections. The server picks a
/// free display number itself (-displayfd: it binds the number's socket before it names it, so two
/// tests starting at once never take one number) and names it on a pipe once it listens. What the
/// server says goes to a file of no name, kept for the failure message.
class XServer {
public:
    /// How long the server may take to come up. On a quiet machine it takes a second or two; on two
    /// cores shared with a build and the rest of the machine busy, up to two minutes (it compiles its
    /// keyboard map with a program of its own and loads its fonts while the tests beside it do the
    /// same). SD_XVFB_START_SECONDS sets another bound; sd_test (cmake/Targets.cmake) adds this one
    /// to each display case's timeout.
    static std::chrono::seconds startBound() {
        const char* s = std::getenv("SD_XVFB_START_SECONDS");
        const int n = s != nullptr ? std::atoi(s) : 0;
        return std::chrono::seconds(n > 0 ? n : 180);
    }

    explicit XServer(std::string program = "Xvfb") : program_(std::move(program)) {}
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    /// Starts the server and waits until it answers on its display, at most `bound`; on failure
    /// failure() says why, in the server's own words too, and the server is gone.
    bool start(std::chrono::seconds bound = startBound()) {
        failure_.clear();
        const auto began = Clock::now();
        const auto until = began + bound;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return fail("no pipe for the display number", began);
        output_ = memfd_create("xvfb-output", MFD_CLOEXEC);
        // The server writes its display number on descriptor 3 (dup2 leaves it open across exec). Its
        // keys do not repeat (-r): a key's press and release are two events of xdotool with a pause
        // between, and where a busy machine holds xdotool back past the repeat's delay (660 ms), the
        // server would repeat the key, typing it twice where the person pressed it once.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (output_ >= 0) {
            posix_spawn_file_actions_adddup2(&actions, output_, 1);
            posix_spawn_file_actions_adddup2(&actions, output_, 2);
        }
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        // It never resets (-noreset): without it the server resets when its last client leaves, as
        // the readiness probe below does, and a client that connects during the reset is refused.
        std::vector<std::string> argv{program_,       "-displayfd", "3",   "-screen",  "0",
                                      "1280x1024x24", "-nolisten",  "tcp", "-noreset", "-r"};
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        const SessionSignals signals;
        if (posix_spawnp(&pid_, args[0], &actions, signals.attributes(), args.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        bool ended = false; // the pipe's end: the server is gone
        while (pid_ > 0 && !ended && Clock::now() < until && number.find('\n') == std::string::npos) {
            // A wait on the pipe itself: the server's number, or the end of the pipe when it exits.
            pollfd ready{fds[0], POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (poll(&ready, 1, static_cast<int>(std::clamp<long long>(left.count(), 1, 1000))) <= 0)
                continue;
            char buffer[16];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            ended = n <= 0;
            if (n > 0)
                number.append(buffer, static_cast<size_t>(n));
        }
        close(fds[0]);
        if (pid_ <= 0)
            return fail("it cannot be run", began);
        if (number.find('\n') == std::string::npos) {
            for (int i = 0; ended && i < 250 && !exited(); ++i) // its status, for the message
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return fail(ended ? "it ended before it named a display"
                              : "it named no display within " + std::to_string(bound.count()) + " s",
                        began);
        }
        display_ = ":" + number.substr(0, number.find('\n'));
        setenv("DISPLAY", display_.c_str(), 1);
        // It listens once it has named the number; a client that asks at once is answered then.
        int status = 0;
        do {
            shell("xdotool getdisplaygeometry", &status);
            if (status == 0)
                return true;
            if (exited())
                return fail("it ended before it answered on " + display_, began);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (Clock::now() < until);
        return fail("it named " + display_ + " but did not answer there", began);
    }

    /// Ends the server: asked first, killed when it does not end within ten seconds.
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            const auto until = Clock::now() + std::chrono::seconds(10);
            while (!exited() && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!exited()) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status_, 0);
            }
            pid_ = -1;
            exited_ = false;
        }
        if (output_ >= 0) {
            close(output_);
            output_ = -1;
        }
    }
    ~XServer() { stop(); }

    /// Ends the server with `signal` at once, as a session's end or a crash ends it, and waits
    /// until it is gone.
    void end(int signal) {
        if (pid_ <= 0)
            return;
        kill(pid_, signal);
        waitpid(pid_, &status_, 0);
        pid_ = -1;
        exited_ = false;
    }

    /// The display once started, as ":N".
    const std::string& display() const { return display_; }
    /// Why the last start failed, with what the server said; empty after a start that worked.
    const std::string& failure() const { return failure_; }

private:
    bool exited() {
        if (pid_ > 0 && !exited_)
            exited_ = waitpid(pid_, &status_, WNOHANG) == pid_;
        return exited_;
    }
    /// What the server wrote so far, its last 4,000 characters.
    std::string said() const {
        if (output_ < 0)
            return {};
        std::string out;
        char buffer[4096];
        ssize_t n = 0;
        for (off_t at = 0; (n = pread(output_, buffer, sizeof buffer, at)) > 0; at += n)
            out.append(buffer, static_cast<size_t>(n));
        return out.size() > 4000 ? out.substr(out.size() - 4000) : out;
    }
    bool fail(const std::string& why, Clock::time_point began) {
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
        std::ostringstream text;
        text << program_ << " cannot start: " << why << " (after " << took.count() / 1000 << "."
             << took.count() % 1000 / 100 << " s";
        if (exited_ && WIFEXITED(status_))
            text << ", exit status " << WEXITSTATUS(status_);
        if (exited_ && WIFSIGNALED(status_))
            text << ", signal " << WTERMSIG(status_);
        text << ")";
        const std::string words = said();
        text << (words.empty() ? std::string("; it said nothing") : "; it said:\n" + words);
        std::string message = text.str(); // stop() closes the output that said() reads
        stop();
        failure_ = std::move(message);
        std::fprintf(stderr, "%s\n", failure_.c_str());
        return false;
    }

    std::string program_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool exited_ = false;
    int output_ = -1;
    std::string display_;
    std::string failure_;
};

/// The window managers a person may have on the desktop, both Debian's: openbox, and fluxbox, which
/// hands the keyboard on by rules of its own (a click on a title bar, Alt+Tab, a restore and a
/// workspace switch each give it to the window they name).
enum class Manager { Bare, Openbox, Fluxbox };

inline const char* nameOf(Manager manager) {
    return manager == Manager::Openbox   ? "openbox"
           : manager == Manager::Fluxbox ? "fluxbox"
                                         : "no window manager";
}

/// A window manager on the X server DISPLAY names, for the tests of what a desktop does with the
/// windows: it frames them, keeps a dialog above the window it belongs to, and keeps the root
/// window's lists of the windows it manages (EWMH). Gone with this.
class WindowManager {
public:
    explicit WindowManager(Manager manager = Manager::Openbox) : manager_(manager) {}
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    ~WindowManager() { stop(); }

    /// Starts it and waits until it manages the screen (it names itself on the root window), at
    /// most `seconds`; false when it did not, with what it said in failure(). Manager::Bare starts
    /// nothing and answers true.
    bool start(const std::string& folder, int seconds = 30) {
        if (manager_ == Manager::Bare)
            return true;
        output_ = folder + "/" + nameOf(manager_) + ".txt";
        if (manager_ == Manager::Fluxbox) {
            // Its styles set a wallpaper through a helper that, failing on a bare server, puts up a
            // window of another program: the desktop's background is left alone.
            std::filesystem::create_directories(folder + "/.fluxbox");
            std::ofstream(folder + "/.fluxbox/overlay") << "background: none\n";
        }
        // Its own settings folder: nothing of the machine's user changes what it does (fluxbox
        // writes its default settings there on its first start).
        pid_ = manager_ == Manager::Openbox ? spawn({"env", "XDG_CONFIG_HOME=" + folder,
                                                     "XDG_CACHE_HOME=" + folder, "openbox", "--sm-disable"},
                                                    output_)
                                            : spawn({"env", "HOME=" + folder, "fluxbox"}, output_);
        if (pid_ <= 0)
            return false;
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < until) {
            if (shell("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id #") != std::string::npos) {
                // It names itself as it takes the screen, before its start-up is done: a window
                // mapped meanwhile was once left unmapped, and its program waited for it for ever.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                return true;
            }
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void stop() {
        if (pid_ > 0) {
            // Asked first. fluxbox stays put on SIGTERM (it was seen to for minutes): it is killed at
            // once, and the server hands its windows back to the root as it goes.
            kill(pid_, manager_ == Manager::Fluxbox ? SIGKILL : SIGTERM);
            const auto until = Clock::now() + std::chrono::seconds(2);
            while (waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (Clock::now() >= until) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            pid_ = -1;
            // Its lists on the root window would outlive it and tell of windows it no longer manages.
            shell("xprop -root -remove _NET_SUPPORTING_WM_CHECK -remove _NET_CLIENT_LIST_STACKING "
                  "-remove _NET_CLIENT_LIST -remove _NET_ACTIVE_WINDOW");
        }
    }
    /// What it said.
    std::string failure() const {
        std::ifstream in(output_);
        return std::string(nameOf(manager_)) +
               " did not come up: " + std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    Manager manager_;
    pid_t pid_ = -1;
    std::string output_;
};

/// How high the X window (an id as xdotool gives it) stands on the screen: the place among the root
/// window's children, bottom 0, of the window or of the frame a window manager put it in; -1 when
/// it is not there. This is what the person sees, whatever a window manager's own list says (fluxbox
/// keeps a window mapped anew on top of its list while the server stacks it lower).
inline int screenLevel(const std::string& window) {
    auto parentOf = [](const std::string& id, std::string* root) {
        std::istringstream lines(shell("xwininfo -tree -id " + id));
        std::string line, parent;
        while (std::getline(lines, line)) {
            const size_t at = line.find("0x");
            if (line.find("Root window id:") != std::string::npos && at != std::string::npos)
                *root = line.substr(at, line.find(' ', at) - at);
            if (line.find("Parent window id:") != std::string::npos && at != std::string::npos)
                parent = line.substr(at, line.find(' ', at) - at);
        }
        return parent;
    };
    std::string root;
    std::string top = window, parent = parentOf(window, &root);
    for (int depth = 0; !parent.empty() && parent != root && depth < 8; ++depth) {
        top = parent;
        parent = parentOf(top, &root);
    }
    if (parent.empty())
        return -1;
    const unsigned long wanted = std::stoul(top, nullptr, 0);
    // xwininfo lists the root's children top first.
    std::istringstream lines(shell("xwininfo -root -children"));
    std::string line;
    std::vector<unsigned long> topFirst;
    while (std::getline(lines, line)) {
        const size_t at = line.find("0x");
        if (at != std::string::npos && line.rfind("     ", 0) == 0)
            topFirst.push_back(std::stoul(line.substr(at), nullptr, 16));
    }
    const auto found = std::find(topFirst.begin(), topFirst.end(), wanted);
    return found == topFirst.end() ? -1 : static_cast<int>(topFirst.end() - found) - 1;
}

/// The X windows (ids as xdotool gives them, in decimal) in the order the display stacks them,
/// bottom first: the window manager's list of those it manages when one runs, else the root
/// window's children.
inline std::vector<unsigned long> stackingOrder() {
    std::vector<unsigned long> order;
    // A window manager runs while the window it names on the root window is there.
    const std::string check = shell("xprop -root _NET_SUPPORTING_WM_CHECK");
    int status = -1;
    if (check.find('#') != std::string::npos)
        shell("xwininfo -id " + check.substr(check.find('#') + 1), &status);
    const std::string managed = status == 0 ? shell("xprop -root _NET_CLIENT_LIST_STACKING") : std::string();
    std::string list;
    if (managed.find("window id #") != std::string::npos) {
        list = managed.substr(managed.find('#') + 1);
    } else {
        // xwininfo lists the root's children top first.
        std::istringstream lines(shell("xwininfo -root -children"));
        std::string line;
        std::vector<unsigned long> topFirst;
        while (std::getline(lines, line)) {
            const size_t at = line.find("0x");
            if (at != std::string::npos && line.find('"') != std::string::npos && line.rfind("     ", 0) == 0)
                topFirst.push_back(std::stoul(line.substr(at), nullptr, 16));
        }
        return std::vector<unsigned long>(topFirst.rbegin(), topFirst.rend());
    }
    std::replace(list.begin(), list.end(), ',', ' ');
    std::istringstream ids(list);
    std::string id;
    while (ids >> id)
        order.push_back(std::stoul(id, nullptr, 16));
    return order;
}

/// scandesk started as a person starts it, in a scratch folder of its own: a Windows folder with the
/// source manager, the network source and any further files of the build's lib folder, user folders,
/// and the source pointed at the simulator on `port`. What it prints goes to scandesk.txt; a program
/// still running when this goes is killed.
class ScandeskProcess {
public:
    ScandeskProcess() = default;
    ScandeskProcess(const ScandeskProcess&) = delete;
    ScandeskProcess& operator=(const ScandeskProcess&) = delete;
    ~ScandeskProcess() {
        if (pid_ > 0 && !ended()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
    }

    /// `env` holds further VAR=value words for the program's environment.
    bool start(const std::string& dir, unsigned port, const std::string& env,
               const std::vector<std::string>& windowsFiles = {}) {
        namespace fs = std::filesystem;
        dir_ = dir;
        for (const char* folder :
             {"windows/twain_32", "data/Lumora Hub", "data/Lumora Grand", "documents", "runtime", "out"})
            fs::create_directories(dir + "/" + folder);
        const std::string lib = SD_LIB_DIR;
        fs::copy_file(lib + "/libtwain_32.so", dir + "/windows/TWAIN_32.dll");
        fs::copy_file(lib + "/netsource.ds", dir + "/windows/twain_32/netsource.ds");
        for (const std::string& name : windowsFiles)
            fs::copy_file(lib + "/" + name, dir + "/windows/" + name);
        std::ofstream(dir + "/data/Lumora Hub/netsource.INI") << "[Debug]\nhttp port=" << port << "\n";
        std::ofstream(dir + "/data/Lumora Grand/scandesk.INI") << "[Settings]\nStartup=0\n";
        std::ofstream(dir + "/lsan.txt") << "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n";
        const std::string command = "cd '" + dir + "/out' && exec env SD_SHOW=1 " + env +
                                    " LSAN_OPTIONS=suppressions='" + dir + "/lsan.txt' SD_WINDOWS_DIR='" +
                                    dir + "/windows' XDG_DATA_HOME='" + dir + "/data' XDG_DOCUMENTS_DIR='" +
                                    dir + "/documents' XDG_RUNTIME_DIR='" + dir + "/runtime' '" + SD_BIN_DIR +
                                    "/scandesk'";
        pid_ = spawn({"/bin/sh", "-c", command}, dir + "/scandesk.txt");
        return pid_ > 0;
    }
    bool ended() { return pid_ > 0 && (exited_ || (exited_ = waitpid(pid_, &status_, WNOHANG) == pid_)); }
    /// The wait status once ended() has said so.
    int status() const { return status_; }
    pid_t pid() const { return pid_; }
    std::string log() const {
        std::ifstream in(dir_ + "/scandesk.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
    int status_ = -1;
    bool exited_ = false;
};

/// A test with an X server of its own and a scratch folder, both gone after it. The caret is steady:
/// the screen is compared with the window system's picture, where a blinking caret could be in
/// another phase.
class ScreenTest : public ::testing::Test {
protected:
    explicit ScreenTest(std::string folderPattern) : pattern_(std::move(folderPattern)) {}
    void SetUp() override {
        sdui::Presenter::handIn(); // as a program's start-up does
        setenv("SD_CARET_BLINK_MS", "0", 1);
        ASSERT_TRUE(x_.start()) << x_.failure();
        std::string folder = pattern_; // mkdtemp fills in its XXXXXX
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        dir_ = folder;
    }
    void TearDown() override {
        whileTyping() = nullptr;
        // Windows of this process a test showed (a dialog made to be measured) brought the presenter
        // up on this test's server: it goes with the server, or the next test's windows would be
        // sent to a server that is gone, and Xlib ends the process.
        sdui::Presenter::stop();
        x_.stop();
        std::error_code ignored;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ignored);
    }
    XServer x_;
    std::string dir_;

private:
    std::string pattern_;
};

/// Looks until `poll` answers true, and gives up once `seconds` have passed and it has looked as
/// often as a quiet machine does in that time (ten times a second). Each look asks the X server or
/// a program (xdotool, a screen grab, messages pumped), and a busy machine answers each one later,
/// or stops this process a while: the wait then gives as many looks as on a quiet machine rather
/// than as many seconds, so that it ends on what the screen shows and not on the machine's load. A
/// wait for what never comes still ends (the test program's timeout bounds a hang).
inline bool waitFor(const std::function<bool()>& poll, int seconds) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    const long looks = 10L * seconds;
    for (long looked = 0; looked < looks || Clock::now() < until; ++looked) {
        if (poll())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return poll();
}

/// True when the X window (an id as xWindow gives it) has the keyboard.
inline bool hasKeyboard(const std::string& window) {
    const std::string focus = shell("xdotool getwindowfocus");
    return focus.substr(0, focus.find('\n')) == window;
}

/// The X window named `name` (or whose name contains it, with `part`), or empty; pop-ups are not
/// "visible" to xdotool.
inline std::string xWindow(const std::string& name, bool popup = false, bool part = false) {
    std::istringstream ids(
        shell(std::string("xdotool search ") + (popup ? "" : "--onlyvisible ") + "--name '.*'"));
    std::string id;
    while (ids >> id) {
        std::string shown = shell("xdotool getwindowname " + id);
        while (!shown.empty() && shown.back() == '\n')
            shown.pop_back();
        if (shown == name || (part && shown.find(name) != std::string::npos))
            return id;
    }
    return {};
}

/// What the screen and a program show when an awaited window did not come: the X windows' names
/// and the program's state, for the failure message.
inline std::string screenAndProgram(pid_t program) {
    const std::string pid = std::to_string(program);
    // Where each of the program's threads stands, when gdb is at hand and may look.
    int status = 0;
    shell("xdotool getdisplaygeometry", &status);
    return "\nwindows on the screen:\n" +
           shell("xdotool search --name '.*' getwindowname %@ 2>&1; echo \"xdotool: $?\"") +
           (status != 0 ? "the X server does not answer\n" : "") + "window tree:\n" +
           shell("xwininfo -root -tree 2>&1 | head -30") +
           "program: " + shell("ps -o stat=,wchan:32= -p " + pid) + "threads:\n" +
           shell("timeout 60 gdb -p " + pid +
                 " -batch -nx -ex 'thread apply all bt 25' | grep -E '^(Thread|#)'");
}

/// Where an X window is on the screen and its size.
struct Geometry {
    int x = -1, y = -1, width = 0, height = 0;
};

inline Geometry geometry(const std::string& window) {
    Geometry g;
    std::istringstream lines(shell("xdotool getwindowgeometry --shell " + window));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const int v = std::atoi(line.c_str() + eq + 1);
        const std::string key = line.substr(0, eq);
        if (key == "X")
            g.x = v;
        if (key == "Y")
            g.y = v;
        if (key == "WIDTH")
            g.width = v;
        if (key == "HEIGHT")
            g.height = v;
    }
    return g;
}

inline void click(int x, int y) {
    shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

inline void click(POINT p) {
    click(p.x, p.y);
}

/// The pause a person leaves between two key events: 50 to 150 ms, a different one each time (a
/// fixed walk through the range, so that a run can be repeated), in xdotool's seconds.
inline std::string personsGap() {
    static std::atomic<unsigned> next{0};
    const unsigned ms = 50 + (next.fetch_add(1) * 37u) % 101u;
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%u.%03u", ms / 1000, ms % 1000);
    return seconds;
}

/// The words of an xdotool command that type keys as a person does: `keys` is a list of chords as
/// xdotool names them ("alt+f e ctrl+shift+Tab"); each key of a chord goes down in turn and they
/// come up in the reverse order, every press and every release an event of its own with a
/// person's pause after it. No key arrives in one burst with another, as none does from a keyboard.
inline std::vector<std::string> personsKeys(const std::string& keys) {
    std::vector<std::string> words;
    std::istringstream chords(keys);
    std::string chord;
    while (chords >> chord) {
        std::vector<std::string> held;
        size_t from = 0;
        while (from < chord.size()) {
            size_t plus = chord.find('+', from + 1); // a leading '+' is the key "plus" itself
            held.push_back(chord.substr(from, plus == std::string::npos ? std::string::npos : plus - from));
            from = plus == std::string::npos ? chord.size() : plus + 1;
        }
        for (const std::string& k : held)
            words.insert(words.end(), {"keydown", k, "sleep", personsGap()});
        for (auto k = held.rbegin(); k != held.rend(); ++k)
            words.insert(words.end(), {"keyup", *k, "sleep", personsGap()});
    }
    return words;
}

/// Runs xdotool with these words (its commands, one after another), doing whileTyping until it
/// ends.
inline void xdotool(const std::vector<std::string>& words) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), words.begin(), words.end());
    const pid_t hands = spawn(argv, "/dev/null");
    ASSERT_GT(hands, 0) << "xdotool cannot start";
    while (waitpid(hands, nullptr, WNOHANG) == 0) {
        if (whileTyping())
            whileTyping()();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

/// Types keys as a person does (see personsKeys).
inline void key(const std::string& keys) {
    xdotool(personsKeys(keys));
}

/// The chords of xdotool that type a character on the US keyboard the test's X server has: Shift
/// is a key of its own that the person holds.
inline std::string chordOf(char c) {
    if (c >= 'A' && c <= 'Z')
        return std::string("shift+") + static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return std::string(1, c);
    switch (c) {
    case ' ':
        return "space";
    case '.':
        return "period";
    case ',':
        return "comma";
    case '-':
        return "minus";
    case '_':
        return "shift+minus";
    case '/':
        return "slash";
    case ':':
        return "shift+semicolon";
    default:
        ADD_FAILURE() << "no key types '" << c << "'";
        return {};
    }
}

/// Types text as a person does, one key after another (see key).
inline void type(const std::string& text) {
    std::string keys;
    for (char c : text)
        keys += chordOf(c) + " ";
    key(keys);
}

/// Sends the chords to the X window `window` (an id as xWindow gives it) as events of its own
/// rather than typing them, as on-screen keyboards and automation tools do: the display delivers
/// them to that window whichever window has the keyboard. Each chord's events go at once, with a
/// person's pause after it.
inline void sendKeys(const std::string& window, const std::string& chords) {
    std::istringstream words(chords);
    std::string chord;
    while (words >> chord)
        shell("xdotool key --window " + window + " '" + chord + "' sleep " + personsGap());
}

/// Sends the chords in one burst, every press and release of a chord at once, as a program that
/// makes up keys does (and as a busy display may hand a person's keys over).
inline void keyBurst(const std::string& keys) {
    shell("xdotool key " + keys);
}

/// A binary PPM file as 0x00RRGGBB pixels; empty when it cannot be read.
inline sdui::WindowPicture readPpm(const std::string& file) {
    sdui::WindowPicture picture;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    if (magic != "P6" || max != 255 || w <= 0 || h <= 0)
        return picture;
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    picture.width = w;
    picture.height = h;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        picture.pixels.push_back((uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2]);
    return picture;
}

/// A part of the screen as 0x00RRGGBB pixels.
inline sdui::WindowPicture grab(RECT r, const std::string& file) {
    shell("import -window root -crop " + std::to_string(r.right - r.left) + "x" +
          std::to_string(r.bottom - r.top) + "+" + std::to_string(r.left) + "+" + std::to_string(r.top) +
          " -depth 8 ppm:'" + file + "'");
    return readPpm(file);
}

inline sdui::WindowPicture grab(int x, int y, int width, int height, const std::string& file) {
    return grab(RECT{x, y, x + width, y + height}, file);
}

/// Registers a window class of the test's own: its name and window procedure, every other field
/// zero.
inline ATOM registerWindowClass(const char* name, WNDPROC proc) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    return RegisterClassA(&wc);
}

} // namespace display

/// The screen's pixels in a rectangle (DisplayX11.cpp, linked into the tests that grab quickly).
bool grabScreenPixels(int x, int y, int width, int height, std::vector<uint32_t>* pixels);
/// A key's press and release sent to the X window as events of their own (DisplayX11.cpp).
bool sendKeyEvent(unsigned long window, const char* key);
/// A key's press alone sent to the X window, its release never (DisplayX11.cpp).
bool sendKeyPress(unsigned long window, const char* key);
/// Turns the display's repeat of keys held down on or off (DisplayX11.cpp).
bool repeatHeldKeys(bool on);

namespace display {

/// The display repeats the keys held down while this lives; at its end `key` is let go (a key the
/// test held with xdotool's keydown) and the display repeats no more.
class HeldKeysRepeat {
public:
    explicit HeldKeysRepeat(std::string key) : key_(std::move(key)), on_(repeatHeldKeys(true)) {}
    ~HeldKeysRepeat() {
        shell("xdotool keyup " + key_);
        repeatHeldKeys(false);
    }
    HeldKeysRepeat(const HeldKeysRepeat&) = delete;
    HeldKeysRepeat& operator=(const HeldKeysRepeat&) = delete;
    /// False when the display could not be told to repeat.
    bool on() const { return on_; }

private:
    std::string key_;
    bool on_;
};

} // namespace display

namespace display {

/// Screen grabs of one rectangle taken every `everyMs` on a thread of their own, straight from the
/// X server, while the test's thread (the program's user-interface thread) works; in the order
/// taken.
class Grabber {
public:
    Grabber(RECT area, int everyMs) : area_(area), everyMs_(everyMs) {}
    void start() {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                const auto next = Clock::now() + std::chrono::milliseconds(everyMs_);
                sdui::WindowPicture shot;
                if (grabScreenPixels(area_.left, area_.top, area_.right - area_.left,
                                     area_.bottom - area_.top, &shot.pixels)) {
                    shot.width = area_.right - area_.left;
                    shot.height = area_.bottom - area_.top;
                }
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    shots_.push_back(std::move(shot));
                    times_.push_back(Clock::now());
                }
                std::this_thread::sleep_until(next);
            }
        });
    }
    std::vector<sdui::WindowPicture> stop() {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
        return shots_;
    }
    /// How many grabs are done so far.
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return shots_.size();
    }
    /// When each grab of stop()'s pictures was taken (once stopped).
    const std::vector<Clock::time_point>& times() const { return times_; }
    ~Grabber() { stop(); }
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

private:
    RECT area_;
    int everyMs_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<sdui::WindowPicture> shots_;
    std::vector<Clock::time_point> times_;
};

/// Takes this thread's messages for `ms` milliseconds, as a program's main loop does; a message
/// `takes` answers true for (a dialog's keys, an accelerator) is not dispatched.
inline void pump(int ms, const std::function<bool(MSG&)>& takes) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    MSG msg;
    while (Clock::now() < until) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (takes(msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        WaitMessage();
    }
}

/// Pumps until `done` answers true or `seconds` pass; answers `done`'s last answer.
inline bool pumpUntil(const std::function<bool()>& done, int seconds,
                      const std::function<bool(MSG&)>& takes) {
    return waitFor(
        [&] {
            pump(30, takes);
            return done();
        },
        seconds);
}

/// A suite with an X server of its own, up from before its first test to after its last.
class XServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { started_ = server().start(); }
    static void TearDownTestSuite() { server().stop(); }
    static XServer& server() {
        static XServer x;
        return x;
    }
    static inline bool started_ = false;
};

/// Windows of this process shown on one X server of the suite's own (the presenter keeps its
/// display for the life of the process, so one suite a test program), each test with a fresh
/// folder. A test's windows given to `keep` are destroyed after it.
class ProcessWindowsTest : public XServerSuite {
protected:
    explicit ProcessWindowsTest(std::string folderPattern) : pattern_(std::move(folderPattern)) {}
    void SetUp() override {
        ASSERT_TRUE(started_) << server().failure();
        std::string folder = pattern_; // mkdtemp fills in its XXXXXX
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        dir_ = folder;
        setenv("SD_SHOW", "1", 1);
        unsetenv("SD_SCRIPTED_SESSION");
        sdui::Presenter::handIn(); // as a program's start-up does
        whileTyping() = [] { pump(10, [](MSG&) { return false; }); };
    }
    void TearDown() override {
        whileTyping() = nullptr;
        for (HWND window : windows_) {
            if (IsWindow(window))
                DestroyWindow(window);
        }
        pump(100, [](MSG&) { return false; });
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    HWND keep(HWND window) {
        windows_.push_back(window);
        return window;
    }
    std::string dir_;
    std::vector<HWND> windows_;

private:
    std::string pattern_;
};

/// True when the window lies wholly on the test's 1280 x 1024 screen.
inline bool onScreen(const Geometry& g) {
    return g.x >= 0 && g.y >= 0 && g.width > 0 && g.height > 0 && g.x + g.width <= 1280 &&
           g.y + g.height <= 1024;
}

/// The middle of a window of the screen.
inline POINT centre(const Geometry& g) {
    return POINT{g.x + g.width / 2, g.y + g.height / 2};
}

/// The middle of a window on the screen.
inline POINT centre(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline INT_PTR CALLBACK quietDialog(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

/// A hidden dialog of this style as the window system lays it out (the font of the programs'
/// dialogs sets its units); destroyed by the caller.
inline HWND measuringDialog(DWORD style) {
    sdui::DialogTemplate t;
    t.style = style & ~WS_VISIBLE;
    t.cx = 200;
    t.cy = 100;
    t.fontName = "MS UI Gothic";
    t.pointSize = 9;
    return CreateDialogIndirectParamA(nullptr, &t, nullptr, quietDialog, 0);
}

/// The place of a point given in dialog units in a dialog's window of this style, from the
/// window's corner: measured on a dialog of this process.
inline POINT dialogPoint(DWORD style, int x, int y) {
    HWND dialog = measuringDialog(style);
    RECT units{x, y, x, y};
    MapDialogRect(dialog, &units);
    POINT at{units.left, units.top};
    ClientToScreen(dialog, &at);
    RECT outer{};
    GetWindowRect(dialog, &outer);
    DestroyWindow(dialog);
    return POINT{at.x - outer.left, at.y - outer.top};
}

/// The frame around the client area of a dialog of this style: left, top, right and bottom widths.
inline RECT dialogFrame(DWORD style) {
    HWND dialog = measuringDialog(style);
    RECT outer{}, client{};
    GetWindowRect(dialog, &outer);
    GetClientRect(dialog, &client);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    DestroyWindow(dialog);
    return RECT{origin.x - outer.left, origin.y - outer.top, outer.right - origin.x - client.right,
                outer.bottom - origin.y - client.bottom};
}

/// Pixels of a picture inside `r` (picture coordinates) for which `counts` answers true.
inline int countPixels(const sdui::WindowPicture& picture, RECT r,
                       const std::function<bool(uint32_t)>& counts) {
    int n = 0;
    for (LONG y = std::max<LONG>(0, r.top); y < std::min<LONG>(picture.height, r.bottom); ++y) {
        for (LONG x = std::max<LONG>(0, r.left); x < std::min<LONG>(picture.width, r.right); ++x)
            n += counts(picture.at(static_cast<int>(x), static_cast<int>(y))) ? 1 : 0;
    }
    return n;
}

/// Points the mouse at an entry of an open pop-up list or menu (`entry`, on the screen) and waits
/// until the entry shows lit, as the pop-up lights the entry under the mouse: the program has then
/// taken all input given before and takes the pointer on the pop-up, so that a click there is the
/// pop-up's. `left` is the pop-up's left edge on the screen; the lit band shows left of the text.
inline bool pointAtEntry(POINT entry, int left, const std::string& file, int seconds = 10) {
    shell("xdotool mousemove " + std::to_string(entry.x) + " " + std::to_string(entry.y));
    return waitFor(
        [&] {
            const sdui::WindowPicture band = grab(left + 3, entry.y - 4, 2, 8, file);
            return band.width == 2 && band.height == 8 &&
                   countPixels(band, RECT{0, 0, 2, 8}, [](uint32_t v) { return v == 0x005AAA; }) == 16;
        },
        seconds);
}

/// What an About box of the programs lacks on the screen, or empty. `window` is its frame on the
/// screen; its client area is a dark blue picture with the version line at client pixels
/// (27, versionY) and the legal-notice line at (27, legalY) in white over it, and the OK button
/// in the bottom-right corner, 15 pixels from the right and the bottom edge.
inline std::string aboutBoxLacks(const Geometry& window, int versionY, int legalY, const std::string& file) {
    const RECT frame = dialogFrame(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
    const sdui::WindowPicture shot = grab(window.x, window.y, window.width, window.height, file);
    if (shot.width != window.width || shot.height != window.height)
        return "no screen grab";
    const int right = window.width - frame.right; // the client area's edges in the grab
    const int bottom = window.height - frame.bottom;
    auto light = [](uint32_t v) { return ((v >> 16) & 0xFF) >= 160 && ((v >> 8) & 0xFF) >= 160; };
    auto blue = [](uint32_t v) { return (v & 0xFF) > ((v >> 16) & 0xFF) + 40; };
    std::string lacks;
    const struct {
        const char* name;
        int y;
    } lines[] = {{"version line", versionY}, {"legal-notice line", legalY}};
    for (const auto& line : lines) {
        const RECT r{frame.left + 27, frame.top + line.y, frame.left + 227, frame.top + line.y + 20};
        const int text = countPixels(shot, r, light), picture = countPixels(shot, r, blue);
        if (text < 20 || picture < 1000)
            lacks += std::string(" the ") + line.name + " (" + std::to_string(text) + " light and " +
                     std::to_string(picture) + " blue pixels)";
    }
    // The button's face at the corner's inside, where the picture is blue.
    const uint32_t face = GetSysColor(COLOR_BTNFACE);
    const uint32_t facePixel = ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
    const RECT corner{right - 15 - 12, bottom - 15 - 10, right - 15 - 3, bottom - 15 - 3};
    const int button = countPixels(shot, corner, [&](uint32_t v) { return v == facePixel; });
    if (button < 30)
        lacks += " the OK button (" + std::to_string(button) + " pixels of its face)";
    return lacks;
}

} // namespace display
