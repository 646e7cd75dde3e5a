#pragma once
// What a display test needs around it: an X server of its own (Xvfb on a display number the
// server picks itself, -displayfd), xdotool as the person's hands, ImageMagick's screen grab as
// the person's eyes, and a loop that takes this thread's messages meanwhile.

#include "platform/ui/WindowPicture.h"
#include "platform/ui/ui.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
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

inline pid_t spawn(const std::vector<std::string>& argv, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

/// An X server of the test's own; DISPLAY names it once it takes connections.
class XServer {
public:
    bool start() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        fcntl(fds[1], F_SETFD, 0);
        pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                      "-nolisten", "tcp"},
                     "/dev/null");
        close(fds[1]);
        std::string number;
        const auto until = Clock::now() + std::chrono::seconds(15);
        while (pid_ > 0 && Clock::now() < until && number.find('\n') == std::string::npos) {
            pollfd ready{fds[0], POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0)
                continue;
            char buffer[16];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            number.append(buffer, static_cast<size_t>(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            stop();
            return false;
        }
        setenv("DISPLAY", (":" + number.substr(0, number.find('\n'))).c_str(), 1);
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            shell("xdotool getdisplaygeometry", &status);
            if (status == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    ~XServer() { stop(); }

private:
    pid_t pid_ = -1;
};

inline bool waitFor(const std::function<bool()>& poll, int seconds) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        if (poll())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return poll();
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

inline void key(const std::string& keys, int delayMs = 30) {
    shell("xdotool key --delay " + std::to_string(delayMs) + " " + keys);
}

/// A part of the screen as 0x00RRGGBB pixels.
inline sdui::WindowPicture grab(RECT r, const std::string& file) {
    sdui::WindowPicture picture;
    shell("import -window root -crop " + std::to_string(r.right - r.left) + "x" +
          std::to_string(r.bottom - r.top) + "+" + std::to_string(r.left) + "+" + std::to_string(r.top) +
          " -depth 8 ppm:'" + file + "'");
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

inline sdui::WindowPicture grab(int x, int y, int width, int height, const std::string& file) {
    return grab(RECT{x, y, x + width, y + height}, file);
}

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

/// The middle of a window on the screen.
inline POINT centre(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

} // namespace display
