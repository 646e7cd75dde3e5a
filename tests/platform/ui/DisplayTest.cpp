// The windows on a real display: an X server of its own (Xvfb) on a free display number, driven
// by xdotool as a person's mouse and keyboard, and read back with ImageMagick's screen grab.
//
// The first test shows a window of this process and checks what reaches it (clicks, a drag held
// by the capture, the wheel, typing, an accelerator, a message box the person answers, the close
// box) and that the screen shows exactly the window system's picture. The second starts the
// scandesk program with the scan-server simulator and works it with the mouse and keyboard: its
// settings sheet (tabs clicked and stepped with Ctrl+Tab, a list, a check box and a radio button
// changed, OK), Scan from the menu, the server chosen, prescan, and two scans saved as PDF through
// the real save dialog (the name replaced by Ctrl+A and typing, then extended after a click into
// it and End); Ctrl+Q then ends the program right after the source's dialog closes. The profile
// holds the sheet's choices and both files are coded as they ask. The third works the settings
// sheet alone, twice, confirmed by OK and by Enter, and finds every value again on the sheet and
// in the profile.

#include <gtest/gtest.h>

#include "platform/mfc/CPropertySheet.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/ui.h"
#include "resources/scandesk/resource.h"
#include "tests/platform/ui/DisplayHarness.h"
#include "tools/scanserver/Page.h"
#include "tools/scanserver/ScanServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// SDL's display libraries (D-Bus, Xlib) keep some memory to the end of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n";
}

bool askWindowToClose(unsigned long window);

namespace {

namespace fs = std::filesystem;
using namespace display;

/// Pixels that differ between two pictures of one size, and where (`where` gets their bounds).
size_t differentPixels(const sdui::WindowPicture& a, const sdui::WindowPicture& b,
                       std::string* where = nullptr) {
    if (a.width != b.width || a.height != b.height)
        return static_cast<size_t>(-1);
    size_t n = 0;
    int left = a.width, top = a.height, right = -1, bottom = -1;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (a.at(x, y) == b.at(x, y))
                continue;
            ++n;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    }
    if (where != nullptr && n > 0)
        *where = "from " + std::to_string(left) + "," + std::to_string(top) + " to " + std::to_string(right) +
                 "," + std::to_string(bottom);
    return n;
}

class DisplayTest : public ScreenTest {
protected:
    DisplayTest() : ScreenTest((std::filesystem::temp_directory_path() / "sd-display-XXXXXX").string()) {}
};

// ---- A window of this process ----

struct Heard {
    std::vector<std::pair<UINT, WPARAM>> commands;
    std::vector<POINT> drag; // WM_MOUSEMOVE points while the button is held
    bool down = false;
    bool captured = false;
    int wheel = 0;
    int closes = 0;
};
Heard heard;

constexpr int kPress = 10;
constexpr int kEdit = 11;
constexpr int kAccelerated = 77;

LRESULT CALLBACK testWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        heard.commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        heard.down = true;
        SetCapture(hwnd);
        heard.captured = GetCapture() == hwnd;
        return 0;
    case WM_MOUSEMOVE:
        if (heard.down)
            heard.drag.push_back(
                POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    case WM_LBUTTONUP:
        heard.down = false;
        ReleaseCapture();
        return 0;
    case WM_MOUSEWHEEL:
        heard.wheel += static_cast<short>(HIWORD(wParam));
        return 0;
    case WM_CLOSE:
        ++heard.closes;
        return 0; // kept open: the test closes it
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r{200, 100, 300, 160};
        HBRUSH brush = CreateSolidBrush(RGB(20, 160, 90));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

HACCEL tAccel = nullptr;
HWND tMain = nullptr;

/// A message the test window's accelerators take.
bool acceleratorTakes(MSG& msg) {
    return tAccel != nullptr && TranslateAcceleratorA(tMain, tAccel, &msg);
}

void pump(int ms) {
    display::pump(ms, acceleratorTakes);
}

bool pumpUntil(const std::function<bool()>& done, int seconds = 10) {
    return display::pumpUntil(done, seconds, acceleratorTakes);
}

TEST_F(DisplayTest, AWindowIsShownAndTakesThePersonsMouseAndKeyboard) {
    setenv("SD_SHOW", "1", 1);
    unsetenv("SD_SCRIPTED_SESSION");
    ASSERT_TRUE(sdui::Presenter::wanted());

    WNDCLASSA wc{};
    wc.lpfnWndProc = testWindowProc;
    wc.lpszClassName = "DisplayTestWindow";
    ASSERT_NE(RegisterClassA(&wc), 0);
    tMain = CreateWindowExA(0, "DisplayTestWindow", "Shown Window",
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 120, 90, 420, 260, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(tMain, nullptr);
    HWND press = CreateWindowExA(0, "Button", "Press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 100, 28,
                                 tMain, reinterpret_cast<HMENU>(kPress), nullptr, nullptr);
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 70, 160, 24, tMain,
                                reinterpret_cast<HMENU>(kEdit), nullptr, nullptr);
    ACCEL accel{FCONTROL | FVIRTKEY, 'K', kAccelerated};
    tAccel = CreateAcceleratorTableA(&accel, 1);
    whileTyping() = [] { pump(10); }; // the window is this thread's: its loop runs as the person types

    // The real window comes up at the window's place and size.
    std::string id;
    ASSERT_TRUE(pumpUntil([&] { return !(id = xWindow("Shown Window")).empty(); }));
    EXPECT_TRUE(sdui::Presenter::active());
    RECT frame{};
    GetWindowRect(tMain, &frame);
    const Geometry g = geometry(id);
    EXPECT_EQ(g.x, frame.left);
    EXPECT_EQ(g.y, frame.top);
    EXPECT_EQ(g.width, frame.right - frame.left);
    EXPECT_EQ(g.height, frame.bottom - frame.top);

    // A click on the button, typing into the edit, an accelerator.
    const POINT p = centre(press);
    click(p.x, p.y);
    ASSERT_TRUE(pumpUntil([] { return !heard.commands.empty(); }));
    EXPECT_EQ(heard.commands[0], std::make_pair(UINT{kPress}, WPARAM{BN_CLICKED}));
    const POINT e = centre(edit);
    click(e.x, e.y);
    pump(200);
    EXPECT_EQ(GetFocus(), edit);
    type("Scan 42 now");
    char text[64] = {};
    EXPECT_TRUE(pumpUntil([&] {
        GetWindowTextA(edit, text, sizeof text);
        return std::string(text) == "Scan 42 now";
    })) << text;
    key("ctrl+k");
    EXPECT_TRUE(pumpUntil([] {
        return heard.commands.size() >= 2 && heard.commands.back().first == static_cast<UINT>(kAccelerated);
    }));
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_EQ(std::string(text), "Scan 42 now") << "the accelerator's key is not typed";

    // A drag from the client area to beyond the window stays with the window holding the capture;
    // the wheel turns one notch towards the person.
    const int fromX = frame.left + 260, fromY = frame.top + 200;
    shell("xdotool mousemove " + std::to_string(fromX) + " " + std::to_string(fromY) +
          " mousedown 1 mousemove " + std::to_string(fromX + 80) + " " + std::to_string(fromY + 20) +
          " mousemove " + std::to_string(frame.right + 60) + " " + std::to_string(frame.bottom + 40));
    EXPECT_TRUE(pumpUntil([&] {
        return !heard.drag.empty() && heard.drag.back().x > frame.right - frame.left;
    })) <<
        [] {
            std::string points;
            for (const POINT& p : heard.drag)
                points += " " + std::to_string(p.x) + "," + std::to_string(p.y);
            return points;
        }();
    shell("xdotool mouseup 1");
    EXPECT_TRUE(pumpUntil([] { return !heard.down; }));
    EXPECT_TRUE(heard.captured);
    EXPECT_EQ(GetCapture(), nullptr);
    shell("xdotool mousemove " + std::to_string(fromX) + " " + std::to_string(fromY) + " click 5");
    EXPECT_TRUE(pumpUntil([] { return heard.wheel != 0; }));
    EXPECT_EQ(heard.wheel, -120) << "one notch towards the person";

    // What the screen shows is the window system's own picture of the window.
    // The screen may lag a picture behind: it is compared until it matches, for a while.
    std::string where;
    size_t differences = 0;
    sdui::WindowPicture model, screen;
    pumpUntil([&] {
        EXPECT_TRUE(sdui::drawWindowPicture(tMain, &model));
        screen = grab(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                      dir_ + "/screen.ppm");
        differences = differentPixels(model, screen, &where);
        return differences == 0;
    });
    EXPECT_EQ(differences, 0u) << where;
    POINT painted{250, 130};
    ClientToScreen(tMain, &painted);
    ASSERT_EQ(screen.width, frame.right - frame.left);
    EXPECT_EQ(screen.at(painted.x - frame.left, painted.y - frame.top), 0x14A05Au)
        << "the window's own painting";

    // A message box waits for the person: a click on its owner is not taken, the No button is.
    std::thread person([] {
        const std::string box = [] {
            std::string found;
            waitFor([&] { return !(found = xWindow("Question")).empty(); }, 10);
            return found;
        }();
        if (box.empty())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The owner is disabled while the box is up: its button takes no click.
        const POINT owned = centre(GetDlgItem(tMain, kPress));
        click(owned.x, owned.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        HWND shown = FindWindowA(nullptr, "Question");
        HWND no = shown != nullptr ? GetDlgItem(shown, IDNO) : nullptr;
        RECT r{};
        GetWindowRect(no, &r);
        click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    });
    auto presses = [] {
        return std::count(heard.commands.begin(), heard.commands.end(),
                          std::make_pair(UINT{kPress}, WPARAM{BN_CLICKED}));
    };
    const auto pressesBefore = presses();
    const int answer = MessageBoxA(tMain, "Save the scan?", "Question", MB_YESNO);
    person.join();
    EXPECT_EQ(answer, IDNO) << "the default button is Yes: only the person answers No";
    EXPECT_EQ(presses(), pressesBefore);

    // A loop left idle with a person at the screen is no stall: nothing is closed or ended.
    sdui::ScriptedUser::setStallTimeoutMs(200);
    SetTimer(tMain, 5, 900, nullptr);
    MSG msg;
    bool quit = true;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_TIMER && msg.wParam == 5) {
            quit = false;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    KillTimer(tMain, 5);
    EXPECT_FALSE(quit) << "the main loop was ended as stalled";
    for (const sdui::TranscriptEntry& entry : sdui::ScriptedUser::transcript())
        EXPECT_NE(entry.kind, sdui::TranscriptEntry::Kind::Stall);
    EXPECT_TRUE(sdui::ScriptedUser::personAtScreen());
    sdui::ScriptedUser::reset();

    // The close box of the real window reaches the window as its caption's close box.
    ASSERT_TRUE(askWindowToClose(std::stoul(id)));
    EXPECT_TRUE(pumpUntil([] { return heard.closes == 1; }));

    // The program's end lets the display go: the real window is gone while the window system's own
    // window still stands, and nothing is shown any more.
    sdui::Presenter::stop();
    EXPECT_FALSE(sdui::Presenter::active());
    EXPECT_TRUE(waitFor([] { return xWindow("Shown Window").empty(); }, 10)) << "the display is still held";
    EXPECT_TRUE(IsWindow(tMain));

    DestroyWindow(tMain);
    EXPECT_TRUE(pumpUntil([] { return xWindow("Shown Window").empty(); }));
    DestroyAcceleratorTable(tAccel);
    tAccel = nullptr;
}

// ---- The scandesk program ----

scanserver::Page magentaPage(unsigned width, unsigned height) {
    scanserver::Page page;
    page.width = width;
    page.height = height;
    for (unsigned i = 0; i < width * height; ++i) {
        page.rgb.push_back(255);
        page.rgb.push_back(0);
        page.rgb.push_back(255);
    }
    return page;
}

/// The middle of the first title of a menu bar in a window of this style, from the window's corner.
POINT menuTitle(DWORD style) {
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "ファイル(&F)");
    HWND window = CreateWindowExA(0, "Static", "", style, 0, 0, 300, 100, nullptr, bar, nullptr, nullptr);
    RECT title{}, outer{};
    GetMenuItemRect(window, bar, 0, &title);
    GetWindowRect(window, &outer);
    DestroyWindow(window);
    return POINT{(title.left + title.right) / 2 - outer.left, (title.top + title.bottom) / 2 - outer.top};
}

/// Where a control is to be clicked, from its window's corner `outer`: its middle, or 10 pixels
/// below its top when it is higher (a combo box with its list).
POINT clickPoint(const RECT& r, const RECT& outer) {
    return POINT{(r.left + r.right) / 2 - outer.left,
                 std::min<LONG>(r.top + 10, (r.top + r.bottom) / 2) - outer.top};
}

/// Where the save dialog has its controls, measured on a save dialog of this process; the name
/// field's first characters under the key -edt1.
std::map<int, POINT> saveDialogLayout() {
    std::map<int, POINT> centres;
    sdui::FileDialogAnswer answer;
    answer.path = "measure";
    answer.whenFilled = [&](HWND dialog) {
        RECT outer{};
        GetWindowRect(dialog, &outer);
        for (int id : {edt1, cmb1, IDOK, IDC_SAVE_OPTIONS}) {
            RECT r{};
            GetWindowRect(GetDlgItem(dialog, id), &r);
            centres[id] = clickPoint(r, outer);
            if (id == edt1)
                centres[-edt1] = POINT{r.left + 8 - outer.left, centres[id].y};
        }
        return false;
    };
    sdui::ScriptedUser::answerNextFileDialog(answer);
    char file[260] = {};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "TIFF\0*.TIF\0PDF\0*.PDF\0\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    // The program's save dialog carries its "specify save options" box under the type list.
    SdFileDialogCheckButton options{IDC_SAVE_OPTIONS, "保存オプションを指定する", FALSE};
    SdRunFileDialogEx(&ofn, TRUE, nullptr, nullptr, &options, 1);
    sdui::ScriptedUser::reset();
    return centres;
}

/// Where the program's settings sheet has its tabs, its pages' controls and OK, and its size:
/// measured on a sheet of this process made of the program's own page templates.
struct SheetLayout {
    std::vector<POINT> tabs;
    std::map<int, POINT> controls;                  // the pages' controls by id
    std::vector<std::map<int, POINT>> pageControls; // each page's own (ids repeat across pages)
    POINT ok{};
    SIZE size{};
    std::vector<sdui::WindowPicture> pictures; // the sheet with each page shown
};

SheetLayout settingsSheetLayout() {
    SheetLayout layout;
    CPropertyPage general(IDD_SETTING_GENERAL), jpeg(IDD_SETTING_JPEG), pdf(IDD_SETTING_PDF),
        mrc(IDD_SETTING_MRCPDF);
    CPropertySheet sheet("環境設定");
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    for (CPropertyPage* page : {&general, &jpeg, &pdf, &mrc})
        sheet.AddPage(page);
    sdui::ScriptedUser::whenIdle(
        [&](HWND window) {
            RECT outer{};
            GetWindowRect(window, &outer);
            layout.size = SIZE{outer.right - outer.left, outer.bottom - outer.top};
            HWND tabs = GetDlgItem(window, AFX_IDC_TAB_CONTROL);
            for (int i = 0; i < sheet.GetPageCount(); ++i) {
                RECT r{};
                SendMessageA(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
                MapWindowPoints(tabs, nullptr, reinterpret_cast<POINT*>(&r), 2);
                layout.tabs.push_back(clickPoint(r, outer));
                sheet.SetActivePage(i);
                layout.pageControls.emplace_back();
                for (HWND c = GetWindow(sheet.GetPage(i)->m_hWnd, GW_CHILD); c != nullptr;
                     c = GetWindow(c, GW_HWNDNEXT)) {
                    RECT cr{};
                    GetWindowRect(c, &cr);
                    layout.controls[GetDlgCtrlID(c)] = clickPoint(cr, outer);
                    layout.pageControls.back()[GetDlgCtrlID(c)] = clickPoint(cr, outer);
                }
                layout.pictures.emplace_back();
                sdui::drawWindowPicture(window, &layout.pictures.back());
            }
            RECT ok{};
            GetWindowRect(GetDlgItem(window, IDOK), &ok);
            layout.ok = clickPoint(ok, outer);
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        },
        "環境設定");
    sheet.DoModal();
    sdui::ScriptedUser::reset();
    return layout;
}

/// The page of the sheet the screen shows at g: the one whose picture (drawn by this process) is
/// nearest to the screen in the area under the tabs; -1 when no picture has the screen's size.
int sheetPageShown(const SheetLayout& sheet, const Geometry& g, const std::string& grabFile) {
    const RECT pages{4, sheet.tabs[0].y + 12, g.width - 4, sheet.ok.y - 12};
    const sdui::WindowPicture screen = grab(g.x, g.y, g.width, g.height, grabFile);
    int nearest = -1;
    size_t fewest = static_cast<size_t>(-1);
    for (size_t i = 0; i < sheet.pictures.size(); ++i) {
        const sdui::WindowPicture& picture = sheet.pictures[i];
        if (picture.width != screen.width || picture.height != screen.height)
            continue;
        size_t differ = 0;
        for (LONG y = pages.top; y < pages.bottom; ++y) {
            for (LONG x = pages.left; x < pages.right; ++x)
                differ += picture.at(x, y) != screen.at(x, y) ? 1 : 0;
        }
        if (differ < fewest) {
            fewest = differ;
            nearest = static_cast<int>(i);
        }
    }
    return nearest;
}

/// The [Settings] values of a profile file.
std::map<std::string, std::string> profileValues(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

/// Every key of `stored` is in the profile `file` with its value.
void expectProfileHolds(const std::string& file,
                        std::initializer_list<std::pair<const char*, const char*>> stored) {
    const std::map<std::string, std::string> profile = profileValues(file);
    for (const auto& [name, value] : stored) {
        const auto it = profile.find(name);
        EXPECT_TRUE(it != profile.end() && it->second == value)
            << name << " should be " << value << ", is " << (it == profile.end() ? "absent" : it->second);
    }
}

// A program asked to show its windows on a display it cannot reach, or with no display named,
// ends saying so rather than running on with its windows drawn nowhere: a person who started it
// from a console would see nothing at all.
TEST_F(DisplayTest, ScandeskEndsSayingSoWhenItHasNoDisplayToShowItsWindowsOn) {
    int number = 990;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
        ++number;
    const struct Row {
        const char* why;
        bool unnamed;    // DISPLAY and WAYLAND_DISPLAY taken out of the environment
        std::string env; // further words for the program's environment
        const char* said;
    } rows[] = {
        {"a display of no server", false, "DISPLAY=:" + std::to_string(number),
         "the display cannot be opened"},
        {"neither DISPLAY nor WAYLAND_DISPLAY set", true, "", "no display is named"},
        {"both set, to nothing", false, "DISPLAY= WAYLAND_DISPLAY=", "no display is named"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScandeskProcess app;
        std::vector<std::pair<const char*, std::string>> kept;
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            if (const char* value = std::getenv(name); row.unnamed && value != nullptr) {
                kept.emplace_back(name, value);
                unsetenv(name);
            }
        }
        const bool started = app.start(dir_ + "/" + std::to_string(++n), 1, row.env);
        for (const auto& [name, value] : kept)
            setenv(name, value.c_str(), 1);
        ASSERT_TRUE(started);
        ASSERT_TRUE(waitFor([&] { return app.ended(); }, 30)) << app.log();
        EXPECT_TRUE(WIFEXITED(app.status()) && WEXITSTATUS(app.status()) == 1) << app.status() << app.log();
        EXPECT_NE(app.log().find(row.said), std::string::npos) << app.log();
    }
}

// A desktop's close button on the main window (WM_DELETE_WINDOW) ends scandesk as File > Exit does:
// status 0, and the settings written, every key of them (the start left only one in the profile).
TEST_F(DisplayTest, ScandeskEndsWhenTheDesktopClosesItsMainWindow) {
    ScandeskProcess app;
    ASSERT_TRUE(app.start(dir_, 1, ""));
    std::string main;
    waitFor([&] { return !(main = xWindow("Scandesk")).empty() || app.ended(); }, 60);
    ASSERT_FALSE(main.empty()) << app.log() << screenAndProgram(app.pid());
    ASSERT_TRUE(askWindowToClose(std::stoul(main)));
    ASSERT_TRUE(waitFor([&] { return app.ended(); }, 30))
        << "scandesk runs on with its main window closed" << screenAndProgram(app.pid());
    EXPECT_TRUE(WIFEXITED(app.status()) && WEXITSTATUS(app.status()) == 0) << app.status() << app.log();
    expectProfileHolds(dir_ + "/data/Lumora Grand/scandesk.INI",
                       {{"Startup", "0"}, {"Type", "0"}, {"Unit", "1"}});
}

TEST_F(DisplayTest, ScandeskScansAndSavesAPdfWithTheMouse) {
    // The Windows folder with the manager, the source and the library; the simulator on loopback.
    scanserver::ScanServer server;
    ASSERT_TRUE(server.start(0));
    server.addPlatenPage(magentaPage(170, 120));
    // Where things are, from the window system's own layout.
    const DWORD dialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const std::map<int, POINT> save = saveDialogLayout();
    ASSERT_EQ(save.size(), 5u);
    const SheetLayout sheet = settingsSheetLayout();
    ASSERT_EQ(sheet.tabs.size(), 4u);
    const std::string out = dir_ + "/out";
    ScandeskProcess app;
    ASSERT_TRUE(
        app.start(dir_, server.port(), "",
                  {"libcompactpdf.so", "compactpdf.ini", "nlay200.cfg", "nlay300.cfg", "nlay400.cfg"}));
    auto ended = [&] { return app.ended(); };
    auto log = [&] { return app.log(); };
    auto find = [&](const std::string& name, int seconds = 60, bool popup = false) {
        std::string id;
        waitFor([&] { return !(id = xWindow(name, popup)).empty() || ended(); }, seconds);
        return id;
    };
    // A click that opens the window `opens`: answers that window, or empty.
    auto clickOpens = [&](POINT p, const std::string& opens, bool popup) {
        click(p);
        return find(opens, 20, popup);
    };
    // A combo box's list, opened by a click on the box: the entry `index` is clicked in it.
    auto chooseInList = [&](POINT box, const std::string& shown, int index) {
        const std::string list = clickOpens(box, shown, true);
        if (list.empty())
            return false;
        const Geometry l = geometry(list);
        click(l.x + 20, l.y + 2 + index * 20 + 10);
        return waitFor([&] { return xWindow(shown, true).empty(); }, 10);
    };
    auto at = [](const Geometry& window, POINT p) { return POINT{window.x + p.x, window.y + p.y}; };

    // The File menu of the main window, opened with the mouse.
    const std::string main = find("Scandesk");
    ASSERT_FALSE(main.empty()) << log() << screenAndProgram(app.pid());
    const Geometry m = geometry(main);
    const POINT title = menuTitle(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    auto openFileMenu = [&] { return clickOpens(at(m, title), "ファイル(F)", true); };

    // The settings sheet from the menu's Preferences (its letter E): it opens centred over the
    // main window as far as the screen lets it. The PDF page by its tab: ASCII encoding and JPEG
    // for multi-level images; the high-compression page by Ctrl+Tab: the level correction; the
    // JPEG page by its tab: high quality; then OK.
    ASSERT_FALSE(openFileMenu().empty()) << "the File menu did not open at " << title.x << "," << title.y;
    key("e");
    const std::string settings = find("環境設定", 20);
    ASSERT_FALSE(settings.empty()) << log();
    const Geometry g = geometry(settings);
    EXPECT_EQ(g.width, sheet.size.cx);
    EXPECT_EQ(g.height, sheet.size.cy);
    EXPECT_EQ(g.x, std::clamp(centre(m).x - g.width / 2, 0, 1280 - g.width))
        << "centred over the main window";
    EXPECT_EQ(g.y, std::clamp(centre(m).y - g.height / 2, 0, 1024 - g.height));
    // A person works a page once it shows.
    auto pageShown = [&] { return sheetPageShown(sheet, g, dir_ + "/sheet.ppm"); };
    auto turnPage = [&](const std::function<void()>& turn, int page) {
        turn();
        return waitFor([&] { return pageShown() == page; }, 10);
    };
    ASSERT_EQ(pageShown(), 0) << "the sheet opens on its first page";
    ASSERT_TRUE(turnPage([&] { click(at(g, sheet.tabs[2])); }, 2)) << "the PDF tab did not turn the page";
    click(at(g, sheet.controls.at(IDC_ASCII)));
    ASSERT_TRUE(chooseInList(at(g, sheet.controls.at(IDC_GRAY_COMPRESSION)), "なし", 1))
        << "the PDF page's list did not open";
    ASSERT_TRUE(turnPage([] { key("ctrl+Tab"); }, 3)) << "Ctrl+Tab did not turn the page";
    click(at(g, sheet.controls.at(IDC_CORRECTION)));
    ASSERT_TRUE(turnPage([&] { click(at(g, sheet.tabs[1])); }, 1)) << "the JPEG tab did not turn the page";
    ASSERT_TRUE(chooseInList(at(g, sheet.controls.at(IDC_JPEG_QUALITY)), "標準", 2))
        << "the JPEG page's list did not open";
    click(at(g, sheet.ok));
    ASSERT_TRUE(waitFor([&] { return xWindow("環境設定").empty(); }, 10)) << "OK did not close the sheet";

    // Scan from the File menu, with the mouse.
    const std::string menu = openFileMenu();
    ASSERT_FALSE(menu.empty()) << "the File menu did not open again";
    const Geometry f = geometry(menu);
    click(f.x + 30, f.y + 12);

    // The source's dialog: the server is chosen in its own dialog.
    const std::string source = find("Lumora スキャン");
    ASSERT_FALSE(source.empty()) << log();
    const Geometry s = geometry(source);
    auto clickUnits = [&](const Geometry& at, int x, int y, int cx, int cy) {
        const POINT p = dialogPoint(dialogStyle, x + cx / 2, y + cy / 2);
        click(at.x + p.x, at.y + p.y);
    };
    const POINT serverButton = dialogPoint(dialogStyle, 16 + 110, 262 + 7);
    const std::string host = clickOpens(at(s, serverButton), "ホスト選択", false);
    ASSERT_FALSE(host.empty());
    const Geometry h = geometry(host);
    clickUnits(h, 8, 20, 204, 12); // the address
    key("ctrl+a Delete");
    type("127.0.0.1");
    clickUnits(h, 108, 180, 50, 14); // OK
    ASSERT_TRUE(waitFor([&] { return xWindow("ホスト選択").empty(); }, 20));

    // Prescan: the page shows in the preview on the screen.
    clickUnits(s, 256, 278, 56, 16);
    bool previewed = false;
    waitFor(
        [&] {
            const sdui::WindowPicture shot = grab(s.x, s.y, s.width, s.height, dir_ + "/source.ppm");
            size_t magenta = 0;
            for (uint32_t v : shot.pixels)
                magenta += v == 0xFF00FF ? 1 : 0;
            previewed = magenta > 1000;
            return previewed || ended();
        },
        120);
    ASSERT_TRUE(previewed) << "the prescanned page never showed on the screen\n" << log();
    ASSERT_TRUE(waitFor([&] { return xWindow("処理中").empty() || ended(); }, 60)) << "the progress stays";

    // Scan, then save as PDF through the save dialog: the type from its list, the name replaced
    // by Ctrl+A and typing, the save options asked for by its box. The PDF options open over the
    // save dialog, in its middle, and Enter takes them.
    clickUnits(s, 316, 278, 56, 16);
    std::string saveAs = find("Save As", 120);
    ASSERT_FALSE(saveAs.empty()) << log();
    Geometry d = geometry(saveAs);
    EXPECT_TRUE(onScreen(d)) << d.x << "," << d.y << " " << d.width << "x" << d.height;
    ASSERT_TRUE(chooseInList(at(d, save.at(cmb1)), "TIFF", 3)) << "the list of types did not open";
    click(at(d, save.at(edt1)));
    key("ctrl+a");
    type("scan.pdf");
    click(at(d, save.at(IDC_SAVE_OPTIONS)));
    click(at(d, save.at(IDOK)));
    const std::string options = find("PDFオプション", 30);
    ASSERT_FALSE(options.empty()) << "no PDF options after OK with the options box ticked\n" << log();
    const Geometry o = geometry(options);
    EXPECT_TRUE(onScreen(o)) << o.x << "," << o.y << " " << o.width << "x" << o.height;
    ASSERT_GT(std::abs(centre(m).x - centre(d).x) + std::abs(centre(m).y - centre(d).y), 20)
        << "the main window and the save dialog share their middle: the place tells nothing";
    EXPECT_NEAR(centre(o).x, centre(d).x, 1) << "the PDF options are not over the save dialog";
    EXPECT_NEAR(centre(o).y, centre(d).y, 1) << "the PDF options are not over the save dialog";
    key("Return");
    ASSERT_TRUE(waitFor([&] { return xWindow("PDFオプション").empty() || ended(); }, 20))
        << "Enter did not take the PDF options";
    // The file is whole once its writer closed it, after the last transfer ended: the source's
    // dialog then takes the mouse again.
    auto whole = [](const std::string& pdf) {
        std::ifstream in(pdf, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        return bytes.size() > 6 && bytes.find("%%EOF", bytes.size() - 7) != std::string::npos;
    };
    ASSERT_TRUE(waitFor([&] { return whole(out + "/scan.pdf") || ended(); }, 120))
        << log() << shell("ls -lR '" + dir_ + "'");
    // The real windows of the save dialog and the progress dialog stay on the screen until the
    // program is idle again; a click on the source's dialog waits until they went, as a person
    // clicks what is there to see.
    auto settled = [&] {
        return waitFor(
            [&] {
                return ended() || (xWindow("Save As").empty() && xWindow("データ転送中").empty() &&
                                   !xWindow("Lumora スキャン").empty());
            },
            60);
    };

    // Scan again and save with the type kept: a click into the name's first characters, End, and
    // typing behind the name.
    ASSERT_TRUE(settled()) << "the save or progress dialog stays on the screen";
    clickUnits(s, 316, 278, 56, 16);
    saveAs = find("Save As", 120);
    ASSERT_FALSE(saveAs.empty()) << log();
    d = geometry(saveAs);
    click(at(d, save.at(-edt1)));
    key("End");
    type("_v2");
    click(at(d, save.at(IDOK)));
    auto renamed = [&] {
        std::error_code ignored;
        for (const fs::directory_entry& e : fs::directory_iterator(out, ignored)) {
            const std::string name = e.path().filename().string();
            if (name.size() == 22 && name.compare(8, 1, "_") == 0 && name.compare(15, 7, "_v2.pdf") == 0 &&
                std::all_of(name.begin(), name.begin() + 8, ::isdigit) &&
                std::all_of(name.begin() + 9, name.begin() + 15, ::isdigit))
                return e.path().string();
        }
        return std::string();
    };
    ASSERT_TRUE(waitFor([&] { return (!renamed().empty() && whole(renamed())) || ended(); }, 120))
        << "no <date>_<time>_v2.pdf\n"
        << log() << shell("ls -lR '" + out + "'");

    // Close the source's dialog: the main window has the keyboard again at once, and its
    // accelerator Ctrl+Q ends the program, with no click on it first.
    ASSERT_TRUE(settled()) << "the save or progress dialog stays on the screen";
    clickUnits(geometry(xWindow("Lumora スキャン")), 376, 278, 56, 16);
    ASSERT_TRUE(waitFor([&] { return xWindow("Lumora スキャン").empty() || ended(); }, 30)) << log();
    EXPECT_TRUE(waitFor([&] { return hasKeyboard(main); }, 10))
        << "the main window did not get the keyboard back";
    key("ctrl+q");
    ASSERT_TRUE(waitFor(ended, 30)) << "scandesk did not end on Ctrl+Q\n" << log();
    EXPECT_TRUE(WIFEXITED(app.status()) && WEXITSTATUS(app.status()) == 0) << log();

    // The sheet's choices are in the program's profile.
    expectProfileHolds(dir_ + "/data/Lumora Grand/scandesk.INI", {{"Encode", "1"},
                                                                  {"Gray Image Compression", "1"},
                                                                  {"Correction", "1"},
                                                                  {"JPEG Quality", "2"},
                                                                  {"Type", "4"}});

    // Each PDF holds the one page at the scanned size, JPEG-coded and in ASCII as the sheet chose.
    for (const std::string& pdf : {out + "/scan.pdf", renamed()}) {
        SCOPED_TRACE(pdf);
        int check = 0;
        const std::string qpdf = shell("qpdf --check '" + pdf + "'", &check);
        EXPECT_EQ(check, 0) << qpdf;
        EXPECT_NE(shell("pdfinfo '" + pdf + "'").find("Pages:           1"), std::string::npos);
        const std::string images = shell("pdfimages -list '" + pdf + "'");
        std::istringstream rows(images);
        std::string row;
        std::getline(rows, row);
        std::getline(rows, row);
        int page = 0, number = 0, width = 0, height = 0;
        std::string type;
        rows >> page >> number >> type >> width >> height;
        EXPECT_EQ(width, 170) << images;
        EXPECT_EQ(height, 120) << images;
        std::ifstream in(pdf, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(bytes.find("/ASCII85Decode"), std::string::npos) << "ASCII encoding";
        EXPECT_NE(bytes.find("/DCTDecode"), std::string::npos) << "JPEG coding";
    }
}

// What a person changes on the settings sheet is kept: values on two pages changed by the mouse
// and by the keyboard (a list worked with the arrows while it is open), confirmed once by a click
// on OK with the keyboard still on a page's list and pages never shown, once by Enter; each time
// the sheet opens again showing them, and the profile holds them after the program ends.
TEST_F(DisplayTest, TheSettingsSheetKeepsWhatThePersonChoseOnTwoPages) {
    const SheetLayout sheet = settingsSheetLayout();
    ASSERT_EQ(sheet.tabs.size(), 4u);
    ScandeskProcess app;
    ASSERT_TRUE(app.start(dir_, 1, ""));
    auto ended = [&] { return app.ended(); };
    auto log = [&] { return app.log(); };
    auto find = [&](const std::string& name, int seconds = 60, bool popup = false) {
        std::string id;
        waitFor([&] { return !(id = xWindow(name, popup)).empty() || ended(); }, seconds);
        return id;
    };
    auto at = [](const Geometry& window, POINT p) { return POINT{window.x + p.x, window.y + p.y}; };
    const std::string main = find("Scandesk");
    ASSERT_FALSE(main.empty()) << log() << screenAndProgram(app.pid());
    const Geometry m = geometry(main);
    const POINT title = menuTitle(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);

    // The sheet, from the File menu opened by a click, and its letter E.
    Geometry g{};
    auto openSheet = [&] {
        click(at(m, title));
        if (find("ファイル(F)", 20, true).empty())
            return false;
        key("e");
        const std::string settings = find("環境設定", 20);
        if (settings.empty())
            return false;
        g = geometry(settings);
        return true;
    };
    auto pageShown = [&] { return sheetPageShown(sheet, g, dir_ + "/sheet.ppm"); };
    auto turnPage = [&](const std::function<void()>& turn, int page) {
        turn();
        return waitFor([&] { return pageShown() == page; }, 20);
    };
    // The row of a page's control across the sheet, as the screen shows it.
    auto control = [&](int page, int id) { return sheet.pageControls.at(static_cast<size_t>(page)).at(id); };
    auto row = [&](int page, int id) {
        const POINT p = control(page, id);
        return grab(g.x + 4, g.y + p.y - 6, g.width - 8, 12, dir_ + "/row.ppm").pixels;
    };
    // A list opened by a click on its box, an entry chosen in it with keys, the list closed by
    // Enter.
    auto chooseByKeys = [&](int page, int id, const std::string& shown, const std::string& keys) {
        click(at(g, control(page, id)));
        if (find(shown, 20, true).empty())
            return false;
        key(keys + " Return");
        return waitFor([&] { return xWindow(shown, true).empty(); }, 20);
    };

    // First: the box on the general page ticked with the mouse; on the PDF page (its tab
    // clicked), the list of grey-level compression opened by a click and JPEG chosen with the
    // arrow; OK clicked with the keyboard still on that list. The JPEG and high-compression pages
    // are never shown.
    ASSERT_TRUE(openSheet()) << log();
    ASSERT_TRUE(waitFor([&] { return pageShown() == 0; }, 20)) << "the sheet opens on its first page";
    const std::vector<uint32_t> askBefore = row(0, IDC_ASK_OPTIONS);
    click(at(g, control(0, IDC_ASK_OPTIONS)));
    ASSERT_TRUE(waitFor([&] { return row(0, IDC_ASK_OPTIONS) != askBefore; }, 20)) << "the box did not tick";
    ASSERT_TRUE(turnPage([&] { click(at(g, sheet.tabs[2])); }, 2)) << "the PDF tab did not turn the page";
    const std::vector<uint32_t> greyBefore = row(2, IDC_GRAY_COMPRESSION);
    ASSERT_TRUE(chooseByKeys(2, IDC_GRAY_COMPRESSION, "なし", "Down")) << "the grey-level list did not open";
    click(at(g, sheet.ok));
    ASSERT_TRUE(waitFor([&] { return xWindow("環境設定").empty(); }, 20)) << "OK did not close the sheet";

    // Again: the sheet shows both values. On the general page the start-up box
    // ticked by a click and twice by Space; on the JPEG page the quality's list opened by a click,
    // the last entry chosen with End; Enter confirms.
    ASSERT_TRUE(openSheet()) << "the sheet did not open again\n" << log();
    ASSERT_TRUE(waitFor([&] { return pageShown() == 0; }, 20));
    EXPECT_NE(row(0, IDC_ASK_OPTIONS), askBefore) << "the box shows unticked again";
    const std::vector<uint32_t> startupBefore = row(0, IDC_STARTUP);
    click(at(g, control(0, IDC_STARTUP)));
    key("space space");
    ASSERT_TRUE(turnPage([] { key("ctrl+Tab ctrl+Tab"); }, 2)) << "Ctrl+Tab did not turn to the PDF page";
    EXPECT_NE(row(2, IDC_GRAY_COMPRESSION), greyBefore) << "the grey-level list shows its first entry again";
    // A click on OK while a list is open, its entry moved by the arrow, only closes the list: the
    // box goes back to the entry it had, and the sheet stays for the person to see that.
    const std::vector<uint32_t> bwBefore = row(2, IDC_BW_COMPRESSION);
    click(at(g, control(2, IDC_BW_COMPRESSION)));
    ASSERT_FALSE(find("なし", 20, true).empty()) << "the two-level list did not open";
    key("Down");
    click(at(g, sheet.ok));
    ASSERT_TRUE(waitFor([&] { return xWindow("なし", true).empty(); }, 20)) << "the list stayed open";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_FALSE(xWindow("環境設定").empty()) << "the click that closed the list pressed OK too";
    ASSERT_TRUE(turnPage([] { key("ctrl+shift+Tab"); }, 1)) << "Ctrl+Shift+Tab did not turn to the JPEG page";
    const std::vector<uint32_t> qualityBefore = row(1, IDC_JPEG_QUALITY);
    ASSERT_TRUE(chooseByKeys(1, IDC_JPEG_QUALITY, "標準", "End")) << "the quality list did not open";
    key("Return");
    ASSERT_TRUE(waitFor([&] { return xWindow("環境設定").empty(); }, 20)) << "Enter did not close the sheet";

    // Once more: every value shows; Escape leaves the sheet.
    ASSERT_TRUE(openSheet()) << log();
    ASSERT_TRUE(waitFor([&] { return pageShown() == 0; }, 20));
    EXPECT_NE(row(0, IDC_ASK_OPTIONS), askBefore) << "the box shows unticked again";
    EXPECT_NE(row(0, IDC_STARTUP), startupBefore) << "the start-up box shows unticked again";
    ASSERT_TRUE(turnPage([] { key("ctrl+Tab"); }, 1));
    EXPECT_NE(row(1, IDC_JPEG_QUALITY), qualityBefore) << "the quality shows its old entry again";
    ASSERT_TRUE(turnPage([] { key("ctrl+Tab"); }, 2));
    EXPECT_NE(row(2, IDC_GRAY_COMPRESSION), greyBefore) << "the grey-level list shows its first entry again";
    // The pages were turned from the tab strip, which keeps the keyboard; Tab goes on to the page's first
    // control, the two-level list, which then shows as it did when it had the keyboard before.
    key("Tab");
    EXPECT_TRUE(waitFor([&] { return row(2, IDC_BW_COMPRESSION) == bwBefore; }, 20))
        << "the two-level list did not keep the entry it went back from, or Tab from the tabs did not reach "
           "it";
    key("Escape");
    ASSERT_TRUE(waitFor([&] { return xWindow("環境設定").empty(); }, 20)) << "Escape did not close the sheet";

    // The program ends from its File menu (the fourth line, under the separator); its profile
    // holds every value.
    click(at(m, title));
    const std::string menu = find("ファイル(F)", 20, true);
    ASSERT_FALSE(menu.empty()) << "the File menu did not open";
    const Geometry f = geometry(menu);
    click(f.x + 30, f.y + 2 + 2 * 20 + 8 + 10);
    ASSERT_TRUE(waitFor(ended, 30)) << "scandesk did not end from its menu\n" << log();
    EXPECT_TRUE(WIFEXITED(app.status()) && WEXITSTATUS(app.status()) == 0) << log();
    expectProfileHolds(dir_ + "/data/Lumora Grand/scandesk.INI", {{"Ask Compression Mode", "1"},
                                                                  {"Gray Image Compression", "1"},
                                                                  {"Startup", "1"},
                                                                  {"JPEG Quality", "3"},
                                                                  {"BW Image Compression", "0"}});
}

} // namespace
