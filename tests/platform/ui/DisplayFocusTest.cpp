// The keyboard on a real display: an X server of the test's own (Xvfb), driven by xdotool as a
// person's keyboard and mouse. The save dialog's name is renamed by a click into it and End, by
// Ctrl+A, and by typing at once (the name opens selected, with the keyboard); the caret shows on the
// screen where the model has it. The scandesk program's About box opens on the screen, centred,
// showing its version and legal-notice lines and OK, and after it closes by its key the program
// takes Ctrl+S at once (no click), opening the source's dialog, which lies on the screen too. The
// source's About box opens from its button, centred over that dialog, and shows the same; after
// Escape closes the source's dialog, Ctrl+Q ends the program at once (no click).
//
// The caret is kept steady (SD_CARET_BLINK_MS=0) so that what the screen shows does not depend on
// the moment it is grabbed.
//
// With the keyboard alone: Alt lights the menu bar, Alt+F and Escape leave the accelerators working,
// Tab goes round every control of every page of the settings sheet and of the source's dialog with a
// mark on each, Enter presses the focused 閉じる, and Ctrl+Q ends the program.

#include <gtest/gtest.h>

#include "platform/ui/Presenter.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/ui.h"
#include "tests/platform/ui/DisplayHarness.h"
#include "tools/scanserver/Page.h"
#include "tools/scanserver/ScanServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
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
using namespace display;

/// One X server for the whole suite: the presenter of this process keeps its connection to the
/// display it first opened, so the server must outlive every test that shows windows here. The
/// program's test runs first; the save dialog of this process last.
class DisplayFocusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Windows of this process show on the display from the first one made (the dialogs that
        // measure the programs' layouts stay hidden).
        setenv("SD_SHOW", "1", 1);
        sdui::Presenter::handIn(); // as a program's start-up does
        server_ = new XServer();
        if (!server_->start()) {
            startFailure() = server_->failure();
            delete server_;
            server_ = nullptr;
        }
    }
    static std::string& startFailure() {
        static std::string failure;
        return failure;
    }
    static void TearDownTestSuite() {
        delete server_; // nothing of this process draws on the display after the last test
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(server_, nullptr) << startFailure();
        std::string pattern = (fs::temp_directory_path() / "sd-display-focus-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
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
    scanserver::ScanServer server;
    ASSERT_TRUE(server.start(0));
    ScandeskProcess app;
    ASSERT_TRUE(app.start(dir_, server.port(), "SD_CARET_BLINK_MS=0"));
    auto ended = [&] { return app.ended(); };
    auto log = [&] { return app.log(); };
    auto find = [&](const std::string& name, int seconds = 60, bool popup = false, bool part = false) {
        std::string id;
        waitFor([&] { return !(id = xWindow(name, popup, part)).empty() || ended(); }, seconds);
        return id;
    };

    // Keys are typed once the window a person sees active has the keyboard.
    auto focused = hasKeyboard;

    const std::string main = find("Scandesk");
    ASSERT_FALSE(main.empty()) << log() << screenAndProgram(app.pid());
    const Geometry m = geometry(main);
    EXPECT_TRUE(onScreen(m));
    EXPECT_EQ(m.x, 0) << "at the work area's top-left corner";
    EXPECT_EQ(m.y, 0);

    // The About box from the second menu: it opens in the middle of the screen, wholly on it.
    // The band of the menu bar lies between the caption and the client area.
    const int bandY = m.y + GetSystemMetrics(SM_CYCAPTION) + 3 + GetSystemMetrics(SM_CYMENU) / 2;
    std::vector<int> titles;
    waitFor([&] { return (titles = menuTitles(m, bandY, dir_ + "/band.ppm")).size() == 2; }, 20);
    ASSERT_EQ(titles.size(), 2u) << "the menu bar shows two titles";
    // The menu shows at once, however long the window's first picture took.
    click(titles[1], bandY);
    const std::string menu = find("バージョン情報(V)", 20, true);
    ASSERT_FALSE(menu.empty()) << "the menu did not open at " << titles[1] << "," << bandY;
    const Geometry f = geometry(menu);
    const POINT version{f.x + 30, f.y + 12};
    ASSERT_TRUE(pointAtEntry(version, f.x, dir_ + "/entry.ppm"))
        << "the item under the mouse did not light up";
    click(version);
    const std::string about = find("のバージョン情報", 20, false, true);
    ASSERT_FALSE(about.empty()) << log();
    const Geometry a = geometry(about);
    EXPECT_TRUE(onScreen(a)) << a.x << "," << a.y << " " << a.width << "x" << a.height;
    EXPECT_NEAR(a.x + a.width / 2, 640, 1) << "centred across the screen";
    EXPECT_NEAR(a.y + a.height / 2, (1024 - 23) / 2, 2) << "centred in its height";
    // Its picture with the version and legal-notice lines over it, and OK; the screen may lag.
    std::string lacks;
    waitFor([&] { return (lacks = aboutBoxLacks(a, 297, 423, dir_ + "/about.ppm")).empty(); }, 10);
    EXPECT_EQ(lacks, "") << "scandesk's About box";

    // Closed by its key; Ctrl+S then reaches the main window at once: the source's dialog opens.
    key("Return");
    ASSERT_TRUE(waitFor([&] { return xWindow("のバージョン情報", false, true).empty(); }, 10));
    ASSERT_TRUE(waitFor([&] { return focused(main); }, 10))
        << "the main window did not get the keyboard back";
    key("ctrl+s");
    const std::string source = find("Lumora スキャン", 30);
    ASSERT_FALSE(source.empty()) << "Ctrl+S did not reach the main window\n" << log();
    const Geometry s = geometry(source);
    EXPECT_TRUE(onScreen(s)) << s.x << "," << s.y << " " << s.width << "x" << s.height;

    // The source's About box from its button: centred over the source's dialog, with its picture,
    // lines and OK; Return closes it.
    const POINT aboutButton = dialogPoint(WS_POPUP | WS_CAPTION | WS_SYSMENU, 370 + 31, 4 + 7);
    click(s.x + aboutButton.x, s.y + aboutButton.y);
    const std::string sourceAbout = find("Scan Twain Driverのバージョン情報", 20, false, true);
    ASSERT_FALSE(sourceAbout.empty()) << "the source's About box did not open\n" << log();
    const Geometry b = geometry(sourceAbout);
    EXPECT_TRUE(onScreen(b)) << b.x << "," << b.y << " " << b.width << "x" << b.height;
    EXPECT_NEAR(centre(b).x, centre(s).x, 1) << "centred over the source's dialog";
    EXPECT_NEAR(centre(b).y, centre(s).y, 1);
    waitFor([&] { return (lacks = aboutBoxLacks(b, 350, 423, dir_ + "/source-about.ppm")).empty(); }, 10);
    EXPECT_EQ(lacks, "") << "the source's About box";
    ASSERT_TRUE(waitFor([&] { return focused(sourceAbout); }, 10)) << "the About box has no keyboard";
    key("Return");
    ASSERT_TRUE(
        waitFor([&] { return xWindow("Scan Twain Driverのバージョン情報", false, true).empty(); }, 10));

    // Escape closes the source's dialog, which has the keyboard again.
    ASSERT_TRUE(waitFor([&] { return focused(source); }, 10)) << "the source's dialog has no keyboard";
    key("Escape");
    ASSERT_TRUE(waitFor([&] { return xWindow("Lumora スキャン").empty() || ended(); }, 30)) << log();
    ASSERT_FALSE(ended()) << log();

    // The main window has the keyboard at once, with no click on it: Ctrl+Q ends the program.
    EXPECT_TRUE(waitFor([&] { return focused(main); }, 10))
        << "the main window did not get the keyboard back";
    key("ctrl+q");
    ASSERT_TRUE(waitFor(ended, 30)) << "Ctrl+Q did not reach the main window\n" << log();
    EXPECT_TRUE(WIFEXITED(app.status()) && WEXITSTATUS(app.status()) == 0) << log();
}

// ---- The keyboard alone ----

/// One round of Tab through a dialog as the screen shows it: the grabs of `area` after each press,
/// from the first press until the walk comes back to where that press left it. Each press must
/// change the screen (the mark moves); `fault` says what went wrong, else is empty.
struct TabRound {
    std::vector<sdui::WindowPicture> grabs;
    std::string fault;
};

TabRound tabRound(RECT area, const std::string& file, int most = 40) {
    TabRound r;
    sdui::WindowPicture last = grab(area, file);
    for (int press = 1; press <= most; ++press) {
        key("Tab");
        sdui::WindowPicture now;
        if (!waitFor([&] { return (now = grab(area, file)).pixels != last.pixels; }, 10)) {
            r.fault = "Tab " + std::to_string(press) + " changed nothing on the screen";
            return r;
        }
        if (!r.grabs.empty() && now.pixels == r.grabs.front().pixels)
            return r;
        r.grabs.push_back(now);
        last = now;
    }
    r.fault = "Tab did not come round in " + std::to_string(most) + " presses";
    return r;
}

/// Where each grab of a round shows its mark: the box of the pixels where it differs from how the
/// dialog looks with nothing focused there (what most grabs show at that pixel, as each control
/// has the focus in one grab only); an empty box where a stop shows no mark.
std::vector<RECT> marksOf(const TabRound& round) {
    std::vector<RECT> boxes(round.grabs.size(), RECT{INT_MAX, INT_MAX, INT_MIN, INT_MIN});
    if (round.grabs.size() < 3)
        return {};
    const sdui::WindowPicture& a = round.grabs[0];
    const sdui::WindowPicture& b = round.grabs[1];
    const sdui::WindowPicture& c = round.grabs[2];
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const uint32_t unmarked =
                a.at(x, y) == b.at(x, y) || a.at(x, y) == c.at(x, y) ? a.at(x, y) : b.at(x, y);
            for (size_t i = 0; i < round.grabs.size(); ++i) {
                if (round.grabs[i].at(x, y) == unmarked)
                    continue;
                RECT& box = boxes[i];
                box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y),
                           std::max<LONG>(box.right, x + 1), std::max<LONG>(box.bottom, y + 1)};
            }
        }
    }
    for (RECT& box : boxes) {
        if (box.left == INT_MAX)
            box = RECT{};
    }
    return boxes;
}

/// Answers what is wrong with a round: fewer than three stops (Tab trapped), or a stop that shows
/// no mark; empty when every stop shows one.
std::string unmarkedStops(const TabRound& round, const std::vector<RECT>& marks) {
    if (!round.fault.empty())
        return round.fault;
    if (round.grabs.size() < 3)
        return "Tab goes round " + std::to_string(round.grabs.size()) + " stops only";
    std::string out;
    for (size_t i = 0; i < marks.size(); ++i) {
        if (marks[i].right <= marks[i].left)
            out += "stop " + std::to_string(i + 1) + " shows no mark; ";
    }
    return out;
}

/// The marks' boxes, for a message.
std::string describe(const std::vector<RECT>& marks) {
    std::string out;
    for (const RECT& r : marks) {
        out += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
               std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + ") ";
    }
    return out;
}

bool inside(const RECT& box, const RECT& area) {
    return box.right > box.left && box.left >= area.left && box.top >= area.top && box.right <= area.right &&
           box.bottom <= area.bottom;
}

TEST_F(DisplayFocusTest, ScandeskAndTheSourcesDialogWorkFromTheKeyboardAlone) {
    scanserver::ScanServer server;
    ASSERT_TRUE(server.start(0));
    ScandeskProcess app;
    ASSERT_TRUE(app.start(dir_, server.port(), "SD_CARET_BLINK_MS=0"));
    auto ended = [&] { return app.ended(); };
    auto log = [&] { return app.log(); };
    auto find = [&](const std::string& name, int seconds = 60, bool popup = false, bool part = false) {
        std::string id;
        waitFor([&] { return !(id = xWindow(name, popup, part)).empty() || ended(); }, seconds);
        return id;
    };
    auto focused = hasKeyboard;
    const std::string main = find("Scandesk");
    ASSERT_FALSE(main.empty()) << log() << screenAndProgram(app.pid());
    ASSERT_TRUE(waitFor([&] { return focused(main); }, 20)) << "the main window has no keyboard";
    const Geometry m = geometry(main);

    // Alt alone lights the first title of the menu bar and opens no menu; Escape leaves the bar.
    const RECT band{m.x + 2, m.y + GetSystemMetrics(SM_CYCAPTION) + 3, m.x + m.width / 2,
                    m.y + GetSystemMetrics(SM_CYCAPTION) + 3 + GetSystemMetrics(SM_CYMENU)};
    auto barLit = [&] {
        const sdui::WindowPicture picture = grab(band, dir_ + "/band.ppm");
        return countPixels(picture, RECT{0, 0, picture.width, picture.height},
                           [](uint32_t v) { return v == 0x0078D7; }) > 20;
    };
    waitFor([&] { return !menuTitles(m, (band.top + band.bottom) / 2, dir_ + "/titles.ppm").empty(); }, 20);
    key("alt");
    EXPECT_TRUE(waitFor(barLit, 10)) << "Alt alone does not light the menu bar";
    EXPECT_TRUE(xWindow("ファイル(F)", true).empty()) << "Alt alone opened a menu";
    key("Escape");
    EXPECT_TRUE(waitFor([&] { return !barLit(); }, 10)) << "Escape does not leave the menu bar";

    // Alt+F opens the File menu and Escape closes it: the accelerators work after it. Alt+F, E
    // opens the settings sheet.
    key("alt+f");
    ASSERT_FALSE(find("ファイル(F)", 20, true).empty()) << "Alt+F does not open the File menu";
    key("Escape");
    ASSERT_TRUE(waitFor([] { return xWindow("ファイル(F)", true).empty(); }, 10));
    key("alt+f");
    ASSERT_FALSE(find("ファイル(F)", 20, true).empty());
    key("e");
    const std::string sheet = find("環境設定", 30);
    ASSERT_FALSE(sheet.empty()) << "Alt+F, E does not open the settings sheet\n" << log();
    ASSERT_TRUE(waitFor([&] { return focused(sheet); }, 10));

    // Tab goes round every control of each page of the sheet and the sheet's own, each showing its
    // mark, on the one-control pages too: the rounds differ by the pages' own stops (all four of the
    // General page, the one of JPEG, the three lists and the encoding of PDF, the one check box of
    // the high-compression page).
    const Geometry g = geometry(sheet);
    const RECT sheetArea{g.x, g.y, g.x + g.width, g.y + g.height};
    std::vector<size_t> sheetRounds;
    for (const char* page : {"全般", "JPEG", "PDF", "高圧縮PDF"}) {
        SCOPED_TRACE(page);
        if (!sheetRounds.empty()) {
            const sdui::WindowPicture before = grab(sheetArea, dir_ + "/sheet.ppm");
            key("ctrl+Tab");
            ASSERT_TRUE(
                waitFor([&] { return grab(sheetArea, dir_ + "/sheet.ppm").pixels != before.pixels; }, 10))
                << "Ctrl+Tab does not turn the page";
        }
        const TabRound round = tabRound(sheetArea, dir_ + "/sheet.ppm");
        EXPECT_EQ(unmarkedStops(round, marksOf(round)), "") << describe(marksOf(round));
        sheetRounds.push_back(round.grabs.size());
    }
    ASSERT_EQ(sheetRounds.size(), 4u);
    EXPECT_EQ(sheetRounds[0], sheetRounds[1] + 3) << "the General page's four stops";
    EXPECT_EQ(sheetRounds[2], sheetRounds[1] + 3) << "the PDF page's three lists and its chosen encoding";
    EXPECT_EQ(sheetRounds[3], sheetRounds[1]) << "the high-compression page's one check box";
    key("Escape");
    ASSERT_TRUE(waitFor([] { return xWindow("環境設定").empty(); }, 10)) << log();

    // Ctrl+S opens the source's dialog.
    ASSERT_TRUE(waitFor([&] { return focused(main); }, 10))
        << "the main window did not get the keyboard back";
    key("ctrl+s");
    const std::string source = find("Lumora スキャン", 30);
    ASSERT_FALSE(source.empty()) << "Ctrl+S did not open the source's dialog\n" << log();
    ASSERT_TRUE(waitFor([&] { return focused(source); }, 10));
    const Geometry s = geometry(source);
    const RECT sourceArea{s.x, s.y, s.x + s.width, s.y + s.height};

    // Tab goes round the dialog's own controls and the controls of the page shown, each with its
    // mark; Ctrl+Tab turns the pages. The marks inside the page's body count the page's stops as
    // the dialog opens them: colour, resolution and size on the first page (the custom size and
    // area fields are off), four lists and two check boxes on the second (the original's quality is
    // off and the photographic paper hidden in colour), and the 100% button and the edge field on
    // the third (the other scales are off).
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const POINT tabTop = dialogPoint(style, 246, 74), tabEnd = dialogPoint(style, 246 + 186, 74 + 194);
    const RECT body{tabTop.x + 1, tabTop.y + 22, tabEnd.x, tabEnd.y};
    const POINT closeTop = dialogPoint(style, 376, 278), closeEnd = dialogPoint(style, 376 + 56, 278 + 16);
    const RECT closeButton{closeTop.x - 1, closeTop.y - 1, closeEnd.x + 1, closeEnd.y + 1};
    const size_t pageStops[] = {3, 6, 2};
    size_t closeAt = 0;
    bool closeFound = false;
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        if (page > 0) {
            const sdui::WindowPicture before = grab(sourceArea, dir_ + "/source.ppm");
            key("ctrl+Tab");
            ASSERT_TRUE(
                waitFor([&] { return grab(sourceArea, dir_ + "/source.ppm").pixels != before.pixels; }, 10))
                << "Ctrl+Tab does not turn the page";
        }
        const TabRound round = tabRound(sourceArea, dir_ + "/source.ppm");
        const std::vector<RECT> marks = marksOf(round);
        EXPECT_EQ(unmarkedStops(round, marks), "") << describe(marks);
        EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [&](const RECT& r) { return inside(r, body); }),
                  static_cast<std::ptrdiff_t>(pageStops[page]))
            << "stops of the page";
        for (size_t i = 0; i < marks.size() && page == 2; ++i) {
            if (inside(marks[i], closeButton)) {
                closeAt = i;
                closeFound = true;
            }
        }
    }
    // The walk stands where its first press left it: Tab on to 閉じる, whose mark shows, and Enter
    // presses it.
    ASSERT_TRUE(closeFound) << "Tab never marked 閉じる";
    for (size_t i = 0; i < closeAt; ++i)
        key("Tab");
    key("Return");
    ASSERT_TRUE(waitFor([&] { return xWindow("Lumora スキャン").empty() || ended(); }, 30))
        << "Enter on the focused 閉じる did not close the dialog\n"
        << log();
    ASSERT_FALSE(ended()) << log();

    // The main window has the keyboard again: Alt+F, Escape, then Ctrl+Q ends the program.
    EXPECT_TRUE(waitFor([&] { return focused(main); }, 10))
        << "the main window did not get the keyboard back";
    key("alt+f");
    ASSERT_FALSE(find("ファイル(F)", 20, true).empty());
    key("Escape");
    ASSERT_TRUE(waitFor([] { return xWindow("ファイル(F)", true).empty(); }, 10));
    key("ctrl+q");
    ASSERT_TRUE(waitFor(ended, 30)) << "Ctrl+Q did not reach the main window\n" << log();
    EXPECT_TRUE(WIFEXITED(app.status()) && WEXITSTATUS(app.status()) == 0) << log();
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
    auto focused = [&] { return hasKeyboard(id); };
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
        type("_v2.pdf");
        break;
    }
    case Rename::SelectAllAndType:
        click(r.left + 8, (r.top + r.bottom) / 2);
        key("ctrl+a");
        type("mydoc.pdf");
        break;
    case Rename::TypeAtOnce:
        type("direct.pdf");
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
