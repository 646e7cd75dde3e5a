// The keyboard on a real display: an X server of the test's own (Xvfb), driven by xdotool as a
// person's keyboard and mouse. The save dialog's name is renamed by a click into it and End, by
// Ctrl+A, and by typing at once (the name opens selected, with the keyboard); the caret shows on the
// screen where the model has it. The scandesk program's About box opens on the screen, centred,
// and after it closes by its key the program takes Ctrl+S at once (no click), opening the source's
// dialog, which lies on the screen too; Escape closes it.
//
// The caret is kept steady (SD_CARET_BLINK_MS=0) so that what the screen shows does not depend on
// the moment it is grabbed.

#include <gtest/gtest.h>

#include "platform/ui/Presenter.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/ui.h"
#include "tools/scanserver/Page.h"
#include "tools/scanserver/ScanServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// SDL's display libraries (D-Bus, Xlib) keep some memory to the end of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n";
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string shell(const std::string& command, int* status = nullptr) {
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

pid_t spawn(const std::vector<std::string>& argv, const std::string& output) {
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

/// An X server of the test's own. Its display number is one no socket of this machine names yet,
/// tried from a start drawn from the process id: servers of other tests may run side by side,
/// and lock files in the temporary folder cannot be relied on to keep them apart.
class XServer {
public:
    bool start() {
        const int first = 300 + static_cast<int>(getpid() % 4000);
        for (int n = first; n < first + 40; ++n) {
            if (socketNamed(n))
                continue;
            pid_ =
                spawn({"Xvfb", ":" + std::to_string(n), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                      "/dev/null");
            if (pid_ <= 0)
                return false;
            setenv("DISPLAY", (":" + std::to_string(n)).c_str(), 1);
            int status = 0;
            for (int i = 0; i < 200 && alive(); ++i) {
                shell("xdotool getdisplaygeometry", &status);
                if (status == 0)
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            stop(); // that number was taken after all: the next one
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
    bool alive() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    /// A server of that number listens already (its socket, abstract or in the folder).
    static bool socketNamed(int n) {
        std::ifstream sockets("/proc/net/unix");
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
        std::string line;
        while (std::getline(sockets, line)) {
            if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0)
                return true;
        }
        return false;
    }
    pid_t pid_ = -1;
};

bool waitFor(const std::function<bool()>& poll, int seconds) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        if (poll())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return poll();
}

/// The visible X window whose name is `name` (or contains it, with `part`), or empty.
std::string xWindow(const std::string& name, bool popup = false, bool part = false) {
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

struct Geometry {
    int x = -1, y = -1, width = 0, height = 0;
};

Geometry geometry(const std::string& window) {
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

void click(int x, int y) {
    shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

void key(const std::string& keys) {
    shell("xdotool key --delay 40 " + keys);
}

/// A part of the screen as 0x00RRGGBB pixels.
sdui::WindowPicture grab(int x, int y, int width, int height, const std::string& file) {
    sdui::WindowPicture picture;
    shell("import -window root -crop " + std::to_string(width) + "x" + std::to_string(height) + "+" +
          std::to_string(x) + "+" + std::to_string(y) + " -depth 8 ppm:'" + file + "'");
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

bool onScreen(const Geometry& g) {
    return g.x >= 0 && g.y >= 0 && g.width > 0 && g.x + g.width <= 1280 && g.y + g.height <= 1024;
}

/// One X server for the whole suite: the presenter of this process keeps its connection to the
/// display it first opened, so the server must outlive every test that shows windows here. The
/// program's test runs first; the save dialog of this process last.
class DisplayFocusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new XServer();
        if (!server_->start()) {
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server_; // nothing of this process draws on the display after the last test
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(server_, nullptr) << "Xvfb cannot start";
        char pattern[] = "/tmp/sd-display-focus-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    static XServer* server_;
    std::string dir_;
};

XServer* DisplayFocusTest::server_ = nullptr;

// ---- The scandesk program ----

std::string lib(const std::string& name) {
    return std::string(SD_LIB_DIR) + "/" + name;
}

/// The middles of the titles of a window's menu bar as the screen shows them: runs of dark ink
/// along the band at height `y`, split where a gap wider than a space lies between two titles.
std::vector<int> menuTitles(const Geometry& window, int y, const std::string& file) {
    const sdui::WindowPicture band = grab(window.x, y - 5, window.width, 10, file);
    std::vector<int> centres;
    int start = -1, last = -1;
    for (int x = 3; x + 3 < band.width; ++x) { // inside the window's frame
        bool ink = false;
        for (int row = 0; row < band.height && !ink; ++row) {
            const uint32_t v = band.at(x, row);
            ink = ((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF) < 3 * 0x60;
        }
        if (!ink)
            continue;
        if (start >= 0 && x - last > 8) {
            centres.push_back(window.x + (start + last) / 2);
            start = -1;
        }
        if (start < 0)
            start = x;
        last = x;
    }
    if (start >= 0)
        centres.push_back(window.x + (start + last) / 2);
    return centres;
}

TEST_F(DisplayFocusTest, ScandesksDialogsOpenOnTheScreenAndKeysWorkRightAfterTheyClose) {
    for (const char* folder :
         {"windows/twain_32", "data/Lumora Hub", "data/Lumora Grand", "documents", "runtime", "out"})
        fs::create_directories(dir_ + "/" + folder);
    fs::copy_file(lib("libtwain_32.so"), dir_ + "/windows/TWAIN_32.dll");
    fs::copy_file(lib("netsource.ds"), dir_ + "/windows/twain_32/netsource.ds");
    scanserver::ScanServer server;
    ASSERT_TRUE(server.start(0));
    std::ofstream(dir_ + "/data/Lumora Hub/netsource.INI") << "[Debug]\nhttp port=" << server.port() << "\n";
    std::ofstream(dir_ + "/data/Lumora Grand/scandesk.INI") << "[Settings]\nStartup=0\n";
    std::ofstream(dir_ + "/lsan.txt") << "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n";
    const std::string command = "cd '" + dir_ + "/out' && exec env SD_SHOW=1 SD_CARET_BLINK_MS=0 " +
                                "LSAN_OPTIONS=suppressions='" + dir_ + "/lsan.txt' SD_WINDOWS_DIR='" + dir_ +
                                "/windows' XDG_DATA_HOME='" + dir_ + "/data' XDG_DOCUMENTS_DIR='" + dir_ +
                                "/documents' XDG_RUNTIME_DIR='" + dir_ + "/runtime' '" + SD_BIN_DIR +
                                "/scandesk'";
    const pid_t app = spawn({"/bin/sh", "-c", command}, dir_ + "/scandesk.txt");
    ASSERT_GT(app, 0);
    int status = -1;
    auto ended = [&] { return waitpid(app, &status, WNOHANG) == app; };
    auto log = [&] {
        std::ifstream in(dir_ + "/scandesk.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    struct Stopper {
        std::function<void()> stop;
        ~Stopper() { stop(); }
    } stopper{[&] {
        if (!ended()) {
            kill(app, SIGKILL);
            waitpid(app, &status, 0);
        }
    }};
    auto find = [&](const std::string& name, int seconds = 60, bool popup = false, bool part = false) {
        std::string id;
        waitFor([&] { return !(id = xWindow(name, popup, part)).empty() || ended(); }, seconds);
        return id;
    };

    const std::string main = find("Scandesk");
    ASSERT_FALSE(main.empty()) << log();
    const Geometry m = geometry(main);
    EXPECT_TRUE(onScreen(m));

    // The About box from the second menu: it opens in the middle of the screen, wholly on it.
    // The band of the menu bar lies between the caption and the client area.
    const int bandY = m.y + GetSystemMetrics(SM_CYCAPTION) + 3 + GetSystemMetrics(SM_CYMENU) / 2;
    std::vector<int> titles;
    waitFor([&] { return (titles = menuTitles(m, bandY, dir_ + "/band.ppm")).size() == 2; }, 20);
    ASSERT_EQ(titles.size(), 2u) << "the menu bar shows two titles";
    click(titles[1], bandY);
    const std::string menu = find("バージョン情報(V)", 10, true);
    ASSERT_FALSE(menu.empty()) << "the menu did not open at " << titles[1] << "," << bandY;
    const Geometry f = geometry(menu);
    click(f.x + 30, f.y + 12);
    const std::string about = find("のバージョン情報", 20, false, true);
    ASSERT_FALSE(about.empty()) << log();
    const Geometry a = geometry(about);
    EXPECT_TRUE(onScreen(a)) << a.x << "," << a.y << " " << a.width << "x" << a.height;
    EXPECT_NEAR(a.x + a.width / 2, 640, 1) << "centred across the screen";
    EXPECT_NEAR(a.y + a.height / 2, (1024 - 23) / 2, 2) << "centred in its height";

    // Closed by its key; Ctrl+S then reaches the main window at once: the source's dialog opens.
    key("Return");
    ASSERT_TRUE(waitFor([&] { return xWindow("のバージョン情報", false, true).empty(); }, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    key("ctrl+s");
    const std::string source = find("Lumora スキャン", 30);
    ASSERT_FALSE(source.empty()) << "Ctrl+S did not reach the main window\n" << log();
    const Geometry s = geometry(source);
    EXPECT_TRUE(onScreen(s)) << s.x << "," << s.y << " " << s.width << "x" << s.height;

    // Escape closes the source's dialog.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    key("Escape");
    EXPECT_TRUE(waitFor([&] { return xWindow("Lumora スキャン").empty() || ended(); }, 30)) << log();
    EXPECT_FALSE(ended()) << log();
}

// ---- The save dialog of this process ----

/// How the person renames the file in the save dialog.
enum class Rename { ClickEndAndType, SelectAllAndType, TypeAtOnce };

/// The person's side: waits for the dialog on the screen and renames the file with the keyboard
/// and mouse only; answers what went wrong, or empty.
std::string renameOnScreen(Rename how, const std::string& dir) {
    std::string id;
    if (!waitFor([&] { return !(id = xWindow("Save As")).empty(); }, 20))
        return "the save dialog never showed";
    HWND dialog = FindWindowA(nullptr, "Save As");
    HWND edit = dialog != nullptr ? GetDlgItem(dialog, edt1) : nullptr;
    if (edit == nullptr)
        return "no name field";
    RECT r{};
    GetWindowRect(edit, &r);
    const Geometry g = geometry(id);
    RECT frame{};
    GetWindowRect(dialog, &frame);
    if (g.x != frame.left || g.y != frame.top)
        return "the dialog is shown at " + std::to_string(g.x) + "," + std::to_string(g.y);
    // The dialog takes the keyboard as it opens, with no click: a person sees it active, then types.
    auto focused = [&] {
        std::string f = shell("xdotool getwindowfocus");
        while (!f.empty() && f.back() == '\n')
            f.pop_back();
        return f == id;
    };
    if (!waitFor(focused, 10))
        return "the dialog never got the keyboard";
    switch (how) {
    case Rename::ClickEndAndType: {
        // Into the name's first characters: the caret goes there, End takes it behind the name.
        click(r.left + 8, (r.top + r.bottom) / 2);
        key("End");
        // The caret shows on the screen right behind the name.
        const sdui::EditLayout layout = sdui::editLayout(edit);
        const int caretX = r.left + 3 + (layout.xs.empty() ? 0 : layout.xs.back());
        bool shown = false;
        waitFor(
            [&] {
                const sdui::WindowPicture column =
                    grab(caretX, r.top + 4, 1, r.bottom - r.top - 8, dir + "/caret.ppm");
                shown = column.height > 0 && std::all_of(column.pixels.begin(), column.pixels.end(),
                                                         [](uint32_t v) { return v == 0; });
                return shown;
            },
            10);
        if (!shown)
            return "no caret behind the name on the screen";
        key("BackSpace BackSpace BackSpace BackSpace");
        shell("xdotool type --delay 30 _v2.pdf");
        break;
    }
    case Rename::SelectAllAndType:
        click(r.left + 8, (r.top + r.bottom) / 2);
        key("ctrl+a");
        shell("xdotool type --delay 30 mydoc.pdf");
        break;
    case Rename::TypeAtOnce:
        shell("xdotool type --delay 30 direct.pdf");
        break;
    }
    key("Return");
    return {};
}

TEST_F(DisplayFocusTest, APersonRenamesTheFileInTheSaveDialog) {
    setenv("SD_SHOW", "1", 1);
    setenv("SD_CARET_BLINK_MS", "0", 1);
    unsetenv("SD_SCRIPTED_SESSION");
    unsetenv("LANG");
    ASSERT_TRUE(sdui::Presenter::wanted());
    HWND owner = CreateWindowExA(0, "#32770", "Owner", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100,
                                 80, 500, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    // The owner is on the screen before the dialog opens: the person is there to answer it.
    ASSERT_TRUE(waitFor(
        [] {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            return !xWindow("Owner").empty();
        },
        20));
    ASSERT_TRUE(sdui::ScriptedUser::personAtScreen());

    struct Case {
        const char* reason;
        Rename how;
        const char* expected;
    };
    const Case cases[] = {
        {"a click into the name, End, Backspace and typing", Rename::ClickEndAndType,
         "20261213_042042_v2.pdf"},
        {"Ctrl+A and typing", Rename::SelectAllAndType, "mydoc.pdf"},
        {"typing at once: the name opens selected and has the keyboard", Rename::TypeAtOnce, "direct.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::string problem;
        std::thread person([&] {
            problem = renameOnScreen(c.how, dir_);
            // A person who could not do it closes the dialog, so that the test goes on.
            if (!problem.empty())
                PostMessageA(FindWindowA(nullptr, "Save As"), WM_COMMAND, IDCANCEL, 0);
        });
        char file[260] = "20261213_042042.pdf";
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = owner;
        ofn.lpstrFilter = "PDF\0*.PDF\0\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        const BOOL saved = GetSaveFileNameA(&ofn);
        person.join();
        EXPECT_EQ(problem, "");
        ASSERT_TRUE(saved);
        const std::string chosen = file;
        const std::string name = chosen.substr(chosen.find_last_of("/\\") + 1);
        EXPECT_EQ(name, c.expected) << chosen;
        EXPECT_EQ(GetActiveWindow(), owner) << "the owner is active again";
        // The dialog's real window goes before the next one opens.
        EXPECT_TRUE(waitFor(
            [] {
                MSG msg;
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
                return xWindow("Save As").empty();
            },
            10));
    }
    DestroyWindow(owner);
}

} // namespace
