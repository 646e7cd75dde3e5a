// The source's scan dialog on a real display, worked by a person from start to end: an X server
// of the test's own (Xvfb), xdotool as the person's mouse and keyboard, the scandesk program with
// netsource.ds and the scan-server simulator.
//
// The person opens Scan from scandesk's File menu, enters the server in its dialog, walks the
// three setting pages (tab clicks and Ctrl+Tab), picks list entries with the mouse and with the
// keyboard, types a value, prescans, drags a frame on the preview and types the frame's width,
// scans the frame from the platen and saves it as a TIFF, then ticks a radio button for the
// feeder, scans three pages from it and saves them as one PDF. What the person chose is read where
// it ends: in the jobs the simulator received and in the files' pages (their number, size,
// resolution, colour and which part of the sheet they hold). Each dialog is checked to lie on the
// screen, the server's dialog centred over the source's and the save dialog across the screen.
//
// A second person sets the zoom on the input page with its spin's arrows, and the prescan asks
// the server for it.
//
// Where the dialog's controls lie comes from the dialog's own templates, linked into this test
// and laid out here by the same window system.

#include <chrono>
#include <gtest/gtest.h>

#include "platform/ui/ui.h"
#include "resources/netsource/resource.h"
#include "tests/platform/ui/DisplayHarness.h"
#include "tools/scanserver/Page.h"
#include "tools/scanserver/ScanServer.h"

#include <iterator>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// SDL's display libraries (D-Bus, Xlib) keep some memory to the end of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n";
}

namespace {

namespace fs = std::filesystem;
using namespace display;

constexpr int kScreenWidth = 1280, kScreenHeight = 1024;

std::string describe(const Geometry& g) {
    return std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.width) + "x" +
           std::to_string(g.height);
}

/// Where the windows found by `namedWindow` lay when they were found, by id.
std::map<std::string, Geometry> gPlaces;

/// The X window named exactly `name` that shows on the screen, or empty: the screen's windows are
/// listed with their names (in UTF-8) by one xwininfo, and the one found is asked for its state and
/// place (kept in `gPlaces`).
std::string namedWindow(const std::string& name) {
    std::istringstream lines(shell("xwininfo -root -children"));
    const std::string quoted = " \"" + name + "\": (";
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find(quoted);
        if (at == std::string::npos)
            continue;
        std::istringstream id(line.substr(0, at));
        std::string hex;
        id >> hex;
        std::istringstream state(shell("xwininfo -id " + hex));
        Geometry g;
        bool viewable = false;
        std::string row;
        while (std::getline(state, row)) {
            const size_t colon = row.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string key = row.substr(0, colon), value = row.substr(colon + 1);
            auto number = [&] { return std::atoi(value.c_str()); };
            if (key.find("Absolute upper-left X") != std::string::npos)
                g.x = number();
            else if (key.find("Absolute upper-left Y") != std::string::npos)
                g.y = number();
            else if (key.find("Width") != std::string::npos)
                g.width = number();
            else if (key.find("Height") != std::string::npos)
                g.height = number();
            else if (key.find("Map State") != std::string::npos)
                viewable = value.find("IsViewable") != std::string::npos;
        }
        if (!viewable)
            continue;
        const std::string decimal = std::to_string(std::stoul(hex, nullptr, 16));
        gPlaces[decimal] = g;
        return decimal;
    }
    return {};
}

INT_PTR CALLBACK quietDialog(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

/// Where the source's dialog has its controls, in pixels from its window's top-left corner: its
/// templates laid out by this process's window system, the pages placed in the tab control as the
/// dialog places them (one pixel in, 22 down), the tabs named as the dialog names them.
class SourceDialogLayout {
public:
    enum Page { kMain = -1, kBasic = 0, kQuality = 1, kInput = 2 };

    SourceDialogLayout() {
        main_ = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_MAIN), nullptr, quietDialog, 0);
        if (main_ == nullptr)
            return;
        GetWindowRect(main_, &outer_);
        tab_ = GetDlgItem(main_, IDC_TAB);
        for (const char* name : {"基本スキャン", "画質調整", "読み取り方法"}) {
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<char*>(name);
            SendMessageA(tab_, TCM_INSERTITEMA, SendMessageA(tab_, TCM_GETITEMCOUNT, 0, 0),
                         reinterpret_cast<LPARAM>(&item));
        }
        RECT tab{};
        GetWindowRect(tab_, &tab);
        POINT corner{tab.left, tab.top};
        ScreenToClient(main_, &corner);
        for (int id : {IDD_PAGE_BASIC, IDD_PAGE_QUALITY, IDD_PAGE_INPUT}) {
            HWND page = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(id), main_, quietDialog, 0);
            SetWindowPos(page, nullptr, corner.x + 1, corner.y + 22, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            pages_.push_back(page);
        }
        // The preview as the dialog makes it in the place-holder's rectangle (an even size).
        HWND holder = GetDlgItem(main_, IDC_PREVIEW);
        RECT place{};
        GetWindowRect(holder, &place);
        POINT at{place.left, place.top};
        ScreenToClient(main_, &at);
        preview_ = CreateWindowExA(0, "Static", "", WS_CHILD | WS_BORDER | WS_HSCROLL | WS_VSCROLL, at.x,
                                   at.y, (place.right - place.left) & ~1, (place.bottom - place.top) & ~1,
                                   main_, nullptr, nullptr, nullptr);
    }
    ~SourceDialogLayout() {
        if (main_ != nullptr)
            DestroyWindow(main_);
    }
    SourceDialogLayout(const SourceDialogLayout&) = delete;
    SourceDialogLayout& operator=(const SourceDialogLayout&) = delete;

    bool valid() const {
        return main_ != nullptr && pages_.size() == 3 &&
               std::all_of(pages_.begin(), pages_.end(), [](HWND p) { return p != nullptr; });
    }
    /// The middle of control `id` of the main dialog or of a page.
    POINT control(Page page, int id) const {
        HWND parent = page == kMain ? main_ : pages_[static_cast<size_t>(page)];
        return middle(GetDlgItem(parent, id));
    }
    /// Where control `id` of the main dialog or of a page lies.
    RECT area(Page page, int id) const {
        HWND parent = page == kMain ? main_ : pages_[static_cast<size_t>(page)];
        RECT r{};
        GetWindowRect(GetDlgItem(parent, id), &r);
        return RECT{r.left - outer_.left, r.top - outer_.top, r.right - outer_.left, r.bottom - outer_.top};
    }
    /// The middle of the tab of page `index`.
    POINT tab(int index) const {
        RECT r{};
        SendMessageA(tab_, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(tab_, &p);
        return POINT{p.x - outer_.left, p.y - outer_.top};
    }
    /// Control `id` of the main dialog or of a page, as this process lays it out.
    HWND item(Page page, int id) const {
        return GetDlgItem(page == kMain ? main_ : pages_[static_cast<size_t>(page)], id);
    }
    /// The part `r` of the main dialog (its window's coordinates) as this process draws it, with
    /// page `page` shown.
    sdui::WindowPicture picture(Page page, RECT r) const {
        for (size_t i = 0; i < pages_.size(); ++i)
            ShowWindow(pages_[i], static_cast<int>(i) == page ? SW_SHOWNA : SW_HIDE);
        sdui::WindowPicture all, part;
        ShowWindow(main_, SW_SHOWNA);
        sdui::drawWindowPicture(main_, &all);
        ShowWindow(main_, SW_HIDE);
        part.width = r.right - r.left;
        part.height = r.bottom - r.top;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                part.pixels.push_back(all.at(static_cast<int>(x), static_cast<int>(y)));
        return part;
    }
    /// The top-left corner of the preview's client area, where the prescanned image begins.
    POINT previewOrigin() const {
        POINT p{0, 0};
        ClientToScreen(preview_, &p);
        return POINT{p.x - outer_.left, p.y - outer_.top};
    }
    SIZE previewClient() const {
        RECT r{};
        GetClientRect(preview_, &r);
        return SIZE{r.right, r.bottom};
    }

private:
    POINT middle(HWND control) const {
        RECT r{};
        GetWindowRect(control, &r);
        // A combo box's window holds its dropped list's room: its box is its top 21 pixels or less.
        const LONG bottom = std::min<LONG>(r.bottom, r.top + 20);
        return POINT{(r.left + r.right) / 2 - outer_.left, (r.top + bottom) / 2 - outer_.top};
    }

    HWND main_ = nullptr;
    HWND tab_ = nullptr;
    HWND preview_ = nullptr;
    std::vector<HWND> pages_;
    RECT outer_{};
};

/// The middle of control `id` of dialog template `dialog`, from the dialog window's corner.
POINT templateControl(int dialog, int id) {
    HWND window = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(dialog), nullptr, quietDialog, 0);
    RECT outer{}, r{};
    GetWindowRect(window, &outer);
    GetWindowRect(GetDlgItem(window, id), &r);
    DestroyWindow(window);
    return POINT{(r.left + r.right) / 2 - outer.left, (r.top + r.bottom) / 2 - outer.top};
}

/// Where control `id` of dialog template `dialog` lies, from the dialog window's corner.
RECT templateArea(int dialog, int id) {
    HWND window = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(dialog), nullptr, quietDialog, 0);
    RECT outer{}, r{};
    GetWindowRect(window, &outer);
    GetWindowRect(GetDlgItem(window, id), &r);
    DestroyWindow(window);
    return RECT{r.left - outer.left, r.top - outer.top, r.right - outer.left, r.bottom - outer.top};
}

/// The middle of the first title of a menu bar in a window of this style, from the window's corner.
POINT firstMenuTitle(DWORD style) {
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "ファイル(&F)");
    HWND window = CreateWindowExA(0, "Static", "", style, 0, 0, 300, 100, nullptr, bar, nullptr, nullptr);
    RECT title{}, outer{};
    GetMenuItemRect(window, bar, 0, &title);
    GetWindowRect(window, &outer);
    DestroyWindow(window);
    return POINT{(title.left + title.right) / 2 - outer.left, (title.top + title.bottom) / 2 - outer.top};
}

/// A sheet of 1300 x 1800 pixels (more than an A6 sheet at 300 dpi) whose grey value at (x, y)
/// is `value(x, y)`; of no resolution of its own, so the simulator serves it at the job's.
scanserver::Page sheet(const std::function<uint8_t(unsigned, unsigned)>& value) {
    scanserver::Page page;
    page.width = 1300;
    page.height = 1800;
    page.rgb.reserve(static_cast<size_t>(page.width) * page.height * 3);
    for (unsigned y = 0; y < page.height; ++y)
        for (unsigned x = 0; x < page.width; ++x)
            page.rgb.insert(page.rgb.end(), 3, value(x, y));
    return page;
}

/// A binary PGM file's pixels; empty when it is not one.
struct Grey {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    int at(int x, int y) const {
        return x < 0 || y < 0 || x >= width || y >= height
                   ? -1
                   : pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

/// A PGM file (or a PPM file, its red taken), or another file read through a netpbm converter
/// (`tifftopnm`).
Grey readPgm(const std::string& path, const std::string& converter = {}) {
    Grey g;
    std::string file = path;
    if (!converter.empty()) {
        file = path + ".pnm";
        shell(converter + " '" + path + "' > '" + file + "'");
    }
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> g.width >> g.height >> max;
    in.get();
    const size_t samples = magic == "P5" ? 1 : magic == "P6" ? 3 : 0;
    if (samples == 0 || max != 255 || g.width < 1 || g.height < 1)
        return Grey{};
    std::vector<uint8_t> bytes(static_cast<size_t>(g.width) * static_cast<size_t>(g.height) * samples);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in)
        return Grey{};
    for (size_t i = 0; i < bytes.size(); i += samples)
        g.pixels.push_back(bytes[i]);
    return g;
}

/// One row of `pdfimages -list`.
struct ListedImage {
    int page = 0, width = 0, height = 0, bpc = 0, xppi = 0, yppi = 0;
    std::string color;
};

std::vector<ListedImage> listImages(const std::string& text) {
    std::vector<ListedImage> images;
    std::istringstream rows(text);
    std::string row;
    std::getline(rows, row); // the heading
    std::getline(rows, row); // the rule under it
    while (std::getline(rows, row)) {
        std::istringstream fields(row);
        ListedImage image;
        std::string num, type, comp, enc, interp, object, id, size, ratio;
        fields >> image.page >> num >> type >> image.width >> image.height >> image.color >> comp >>
            image.bpc >> enc >> interp >> object >> id >> image.xppi >> image.yppi;
        if (fields)
            images.push_back(image);
    }
    return images;
}

class DisplayScanDialogTest : public ScreenTest {
protected:
    DisplayScanDialogTest()
        : ScreenTest((std::filesystem::temp_directory_path() / "sd-display-scan-XXXXXX").string()) {}
};

/// The screen point `offset` from a window's top-left corner.
POINT at(const Geometry& window, POINT offset) {
    return POINT{window.x + offset.x, window.y + offset.y};
}

/// The window of scandesk named `name` once it shows, or empty when it does not within `seconds`
/// or the program ends.
std::string findWindow(ScandeskProcess& app, const std::string& name, int seconds = 30) {
    std::string id;
    waitFor([&] { return !(id = namedWindow(name)).empty() || app.ended(); }, seconds);
    return id;
}

/// Opens the File menu of scandesk's main window `m` with the mouse; the menu's window, or empty.
/// A click the program took before it handled its input is lost: a person clicks again.
std::string openFileMenu(ScandeskProcess& app, const Geometry& m) {
    const POINT title = firstMenuTitle(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    std::string menu;
    for (int attempt = 0; attempt < 3 && menu.empty(); ++attempt) {
        click(m.x + title.x, m.y + title.y);
        menu = findWindow(app, "ファイル(F)", 10);
    }
    return menu;
}

/// Opens the server's dialog by the source's dialog's button at `button`; its window, or empty. A
/// click the dialog took before it handled its input is lost (and a click while the server's
/// dialog is up goes nowhere): a person clicks again.
std::string openServerDialog(ScandeskProcess& app, POINT button) {
    std::string host;
    for (int attempt = 0; attempt < 3 && host.empty(); ++attempt) {
        click(button);
        host = findWindow(app, "ホスト選択", 10);
    }
    return host;
}

/// Types the simulator's address into the server's dialog at `host` and confirms it; true once the
/// dialog has gone.
bool chooseTheSimulator(const Geometry& host) {
    click(at(host, templateControl(IDD_SELECT_SERVER, IDC_SERVER_ADDRESS)));
    key("ctrl+a Delete");
    type("127.0.0.1");
    key("Return");
    return waitFor([] { return namedWindow("ホスト選択").empty(); }, 20);
}

/// Opens the source's dialog from scandesk's File menu and chooses the simulator and the feeder in
/// it; the dialog's window, or empty (the step that failed added as a failure).
std::string openSourceOnTheFeeder(ScandeskProcess& app, const SourceDialogLayout& layout) {
    const std::string main = findWindow(app, "Scandesk", 60);
    if (main.empty()) {
        ADD_FAILURE() << "no main window: " << app.log() << screenAndProgram(app.pid());
        return "";
    }
    const std::string menu = openFileMenu(app, gPlaces[main]);
    if (menu.empty()) {
        ADD_FAILURE() << "the File menu did not open";
        return "";
    }
    click(gPlaces[menu].x + 30, gPlaces[menu].y + 12);
    const std::string source = findWindow(app, "Lumora スキャン");
    if (source.empty()) {
        ADD_FAILURE() << "no source dialog: " << app.log();
        return "";
    }
    const Geometry s = gPlaces[source];
    const std::string host =
        openServerDialog(app, at(s, layout.control(SourceDialogLayout::kMain, IDC_SERVER)));
    if (host.empty() || !chooseTheSimulator(gPlaces[host])) {
        ADD_FAILURE() << "the simulator was not chosen: " << app.log();
        return "";
    }
    click(at(s, layout.control(SourceDialogLayout::kMain, IDC_FEEDER)));
    return source;
}

TEST_F(DisplayScanDialogTest, APersonSetsUpTheSourcesDialogScansThreePagesAndSavesThem) {
    const SourceDialogLayout layout;
    ASSERT_TRUE(layout.valid()) << "the source's dialog templates cannot be laid out";

    // The Windows folder with the manager and the source; the simulator on loopback with a page on
    // its platen for the prescan and three in its feeder, each telling which part of it was cut
    // (its pixels count its columns or rows in eighths): the first by its columns, the second by its
    // rows, the third by its columns counted back from white.
    scanserver::ScanServer server;
    ASSERT_TRUE(server.start(0));
    // The platen's sheet is striped across in bands of eight rows: the even bands count its columns
    // in eighths, the odd ones its rows.
    server.addPlatenPage(
        sheet([](unsigned x, unsigned y) { return static_cast<uint8_t>((y / 8) % 2 == 0 ? x / 8 : y / 8); }));
    server.addFeederPage(sheet([](unsigned x, unsigned) { return static_cast<uint8_t>(x / 8); }));
    server.addFeederPage(sheet([](unsigned, unsigned y) { return static_cast<uint8_t>(y / 8); }));
    server.addFeederPage(sheet([](unsigned x, unsigned) { return static_cast<uint8_t>(255 - x / 8); }));
    const std::string out = dir_ + "/out";
    ScandeskProcess app;
    ASSERT_TRUE(app.start(dir_, server.port(), "LANG=C.UTF-8 SD_CARET_BLINK_MS=0"));
    auto ended = [&] { return app.ended(); };
    auto log = [&] { return app.log(); };
    auto find = [&](const std::string& name, int seconds = 30) { return findWindow(app, name, seconds); };
    auto gone = [&](const std::string& name) {
        return waitFor([&] { return namedWindow(name).empty(); }, 20);
    };
    // Where a window found on the screen lay then.
    auto placed = [](const std::string& window) { return gPlaces[window]; };

    // Scan from the File menu. A click the program took before it handled its input is lost; a
    // person clicks again.
    const std::string main = find("Scandesk", 60);
    ASSERT_FALSE(main.empty()) << log() << screenAndProgram(app.pid());
    const Geometry m = placed(main);
    std::string menu = openFileMenu(app, m);
    ASSERT_FALSE(menu.empty()) << "the File menu did not open on " << describe(m);
    const Geometry f = placed(menu);
    click(f.x + 30, f.y + 12);
    const std::string source = find("Lumora スキャン");
    ASSERT_FALSE(source.empty()) << log();
    const Geometry s = placed(source);
    EXPECT_TRUE(onScreen(s)) << "the source's dialog lies at " << describe(s);
    auto sourceAt = [&](SourceDialogLayout::Page page, int id) { return at(s, layout.control(page, id)); };
    // What the person does shows on the screen: the part of the source's dialog at `where` is
    // grabbed before `act` and until it looks different.
    auto changes = [&](RECT where, const std::function<void()>& act) {
        const RECT r{s.x + where.left, s.y + where.top, s.x + where.right, s.y + where.bottom};
        const sdui::WindowPicture before = grab(r, dir_ + "/before.ppm");
        act();
        return waitFor([&] { return grab(r, dir_ + "/after.ppm").pixels != before.pixels; }, 10);
    };
    const RECT pages = layout.area(SourceDialogLayout::kMain, IDC_TAB);

    // The server in its own dialog, which opens centred over the source's dialog.
    const std::string host = openServerDialog(app, sourceAt(SourceDialogLayout::kMain, IDC_SERVER));
    ASSERT_FALSE(host.empty()) << log();
    const Geometry h = placed(host);
    EXPECT_TRUE(onScreen(h)) << describe(h);
    EXPECT_NEAR(h.x + h.width / 2, s.x + s.width / 2, 1) << describe(h) << " over " << describe(s);
    EXPECT_NEAR(h.y + h.height / 2, s.y + s.height / 2, 1) << describe(h) << " over " << describe(s);
    ASSERT_TRUE(chooseTheSimulator(h));

    // The quality page by its tab: the density from its list with the mouse, a box ticked.
    ASSERT_TRUE(changes(pages, [&] { click(at(s, layout.tab(SourceDialogLayout::kQuality))); }));
    click(sourceAt(SourceDialogLayout::kQuality, IDC_BRIGHTNESS));
    std::string list = find("ふつう", 10);
    ASSERT_FALSE(list.empty()) << "the density list did not drop";
    Geometry l = placed(list);
    const POINT denser{l.x + 20, l.y + 2 + 4 * 20 + 10}; // こく(+1), the fifth entry
    ASSERT_TRUE(pointAtEntry(denser, l.x, dir_ + "/entry.ppm"))
        << "the entry under the mouse did not light up";
    click(denser);
    ASSERT_TRUE(gone("ふつう"));
    click(sourceAt(SourceDialogLayout::kQuality, IDC_BACKGROUND));

    // Ctrl+Tab to the input page: the edge to erase typed into its field.
    ASSERT_TRUE(changes(pages, [&] { key("ctrl+Tab"); })) << "Ctrl+Tab did not turn the page";
    click(sourceAt(SourceDialogLayout::kInput, IDC_EDGE_ERASE));
    key("ctrl+a");
    ASSERT_TRUE(changes(layout.area(SourceDialogLayout::kInput, IDC_EDGE_ERASE), [&] { type("3"); }));

    // Back to the basic page by its tab. The colour mode with the mouse; then with the keyboard:
    // Tab to the resolution, its list dropped with Alt+Down, an arrow and Enter; Tab to the size,
    // its list dropped with F4.
    ASSERT_TRUE(changes(pages, [&] { click(at(s, layout.tab(SourceDialogLayout::kBasic))); }));
    click(sourceAt(SourceDialogLayout::kBasic, IDC_COLOR_MODE));
    list = find("フルカラー", 10);
    ASSERT_FALSE(list.empty()) << "the colour list did not drop";
    l = placed(list);
    const POINT grey{l.x + 20, l.y + 2 + 1 * 20 + 10}; // グレースケール
    ASSERT_TRUE(pointAtEntry(grey, l.x, dir_ + "/entry.ppm")) << "the entry under the mouse did not light up";
    click(grey);
    ASSERT_TRUE(gone("フルカラー"));
    key("Tab alt+Down");
    ASSERT_FALSE(find("200dpi", 10).empty()) << "Alt+Down did not drop the resolution list" << log();
    key("Down Return");
    ASSERT_TRUE(gone("200dpi"));
    key("Tab F4");
    ASSERT_FALSE(find("自動検知", 10).empty()) << "F4 did not drop the size list";
    key("Down Down Down Down Down Down Down Return"); // A6たて
    ASSERT_TRUE(gone("自動検知"));

    // Prescan: the platen's sheet, cut to A6 at 300 dpi, shows in the preview at an eighth
    // (155 x 218 screen pixels).
    const POINT preview = at(s, layout.previewOrigin());
    // The screen's pixel 100, 4 of the preview shows the sheet's pixels from 800, 32: the even band
    // of columns 800 to 807, grey 100.
    click(sourceAt(SourceDialogLayout::kMain, IDC_PRESCAN));
    uint32_t shown = 0;
    waitFor(
        [&] {
            const sdui::WindowPicture p = grab(preview.x + 100, preview.y + 4, 1, 1, dir_ + "/preview.ppm");
            shown = p.pixels.empty() ? 0 : p.pixels[0];
            return shown == 0x646464u || ended();
        },
        60);
    ASSERT_EQ(shown, 0x646464u) << "the prescanned sheet never showed in the preview at an eighth\n" << log();

    // A frame dragged on the preview: 20, 30 to 90, 120 screen pixels into it, which at an eighth
    // is 160, 240 to 720, 960 of the sheet's pixels.
    const POINT from{preview.x + 20, preview.y + 30}, to{preview.x + 90, preview.y + 120};
    shell("xdotool mousemove " + std::to_string(from.x) + " " + std::to_string(from.y) + " mousedown 1" +
          " mousemove " + std::to_string(from.x + 30) + " " + std::to_string(from.y + 40) + " mousemove " +
          std::to_string(to.x) + " " + std::to_string(to.y) + " mouseup 1");

    // The frame's width typed into its field: 40 mm.
    click(sourceAt(SourceDialogLayout::kBasic, IDC_AREA_WIDTH));
    key("ctrl+a");
    type("40");
    key("Tab");

    // Scan from the platen: the frame is cut from the prescanned sheet; saved as a TIFF, the
    // save dialog's first type, under the name typed.
    click(sourceAt(SourceDialogLayout::kMain, IDOK));
    std::string saveAs = find("Save As", 120);
    ASSERT_FALSE(saveAs.empty()) << log();
    Geometry d = placed(saveAs);
    EXPECT_TRUE(onScreen(d)) << describe(d);
    // Over the source's dialog the person works in (its transfer window, centred over it, active
    // last), not over the small main window in the corner, as far as the screen lets it be.
    EXPECT_NEAR(d.x, std::clamp(s.x + s.width / 2 - d.width / 2, 0, kScreenWidth - d.width), 2)
        << "centred over the source's dialog " << describe(s) << ": " << describe(d);
    EXPECT_NEAR(d.y, std::clamp(s.y + s.height / 2 - d.height / 2, 0, kScreenHeight - d.height), 2)
        << "centred over the source's dialog " << describe(s) << ": " << describe(d);
    key("alt+n ctrl+a");
    type("frame.tif");
    key("Return");
    const std::string tiff = out + "/frame.tif";
    int check = -1;
    std::string info;
    waitFor(
        [&] {
            // A file whose header points at no directory yet reads as empty, and without error.
            info = shell("tiffinfo '" + tiff + "'", &check);
            return (check == 0 && info.find("Image Width") != std::string::npos) || ended();
        },
        60);
    ASSERT_EQ(check, 0) << info << log() << shell("ls -lR '" + dir_ + "'");
    ASSERT_TRUE(gone("Save As"));

    // The feeder: the preview goes, which the person confirms; then both sides (left and right)
    // on the basic page.
    click(sourceAt(SourceDialogLayout::kMain, IDC_FEEDER));
    const std::string question = find("Error", 10);
    ASSERT_FALSE(question.empty()) << "no question before the preview goes\n" << log();
    const Geometry q = placed(question);
    EXPECT_TRUE(onScreen(q)) << "the question lies at " << describe(q);
    key("Return"); // Yes
    ASSERT_TRUE(gone("Error"));
    click(sourceAt(SourceDialogLayout::kBasic, IDC_FACE_LEFT_RIGHT));

    // Scan; the three pages are saved as one PDF through the save dialog, with the keyboard: the
    // type by its mnemonic and the arrows, the name by its mnemonic.
    click(sourceAt(SourceDialogLayout::kMain, IDOK));
    saveAs = find("Save As", 120);
    ASSERT_FALSE(saveAs.empty()) << log();
    d = placed(saveAs);
    EXPECT_TRUE(onScreen(d)) << describe(d);
    key("alt+t Down Down Down alt+n ctrl+a");
    type("scan.pdf");
    key("Return");
    // The file reads from its first page on: it is whole once qpdf finds nothing wrong in it and it
    // holds the three pages.
    const std::string pdf = out + "/scan.pdf";
    std::string qpdf;
    check = -1;
    waitFor(
        [&] {
            qpdf = shell("qpdf --check '" + pdf + "'", &check);
            return (check == 0 &&
                    shell("pdfinfo '" + pdf + "'").find("Pages:           3") != std::string::npos) ||
                   ended();
        },
        120);
    ASSERT_EQ(check, 0) << qpdf << log() << shell("ls -lR '" + dir_ + "'");
    ASSERT_TRUE(gone("Save As"));

    // The jobs the simulator received: the prescan from the platen and the scan from the feeder,
    // with every choice the person made (the platen's scan is cut from the prescan).
    const std::vector<scanserver::LoggedRequest> jobs = server.requests("BEGIN_JOB");
    ASSERT_EQ(jobs.size(), 2u) << "a prescan and a scan from the feeder";
    struct Field {
        const char* name;
        const char* prescan;
        const char* scan;
    } const fields[] = {
        {"X_PAPER_PLACE", "0", "1"},
        {"X_COLOR_MODE", "1", "1"},      // grey
        {"X_RESOLUTION", "1", "1"},      // 300 dpi
        {"X_INPUTMEDIUMSIZE", "9", "9"}, // A6 portrait
        {"X_SCAN_FACE", "0", "1"},       // both sides, left and right: only with the feeder
        {"X_INPUTMEDIUMMIX", "0", "0"},
        {"X_BRIGHTNESS", "1", "1"}, // こく(+1)
        {"X_ENABLEBACKGROUNDELIMINATION", "1", "1"},
        {"X_EDGEERASE", "3", "3"},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        std::string prescan, scan;
        EXPECT_TRUE(jobs[0].field(field.name, &prescan));
        EXPECT_TRUE(jobs[1].field(field.name, &scan));
        EXPECT_EQ(prescan, field.prescan);
        EXPECT_EQ(scan, field.scan);
    }

    // The TIFF: the frame, 40 mm wide by the dragged 90 screen pixels high, in grey at 300 dpi,
    // cut where it lies on the sheet: its first row tells its left edge, its ninth its top edge.
    const int width40mm = static_cast<int>(40 / 25.4 * 300);
    const Grey frame = readPgm(tiff, "tifftopnm");
    ASSERT_FALSE(frame.pixels.empty()) << info;
    EXPECT_NEAR(frame.width, width40mm, 1) << info << log();
    EXPECT_EQ(frame.height, (to.y - from.y) * 8) << info;
    EXPECT_NE(info.find("Resolution: 300, 300"), std::string::npos) << info;
    const int left = (from.x - preview.x) * 8, top = (from.y - preview.y) * 8;
    EXPECT_EQ(frame.at(0, 0), left / 8) << "the frame's left edge (an even band)";
    EXPECT_EQ(frame.at(frame.width - 1, 0), (left + frame.width - 1) / 8) << "its right edge";
    EXPECT_EQ(frame.at(0, 8), top / 8 + 1) << "the frame's top edge (the odd band after it)";

    // The PDF: three A6 sheets at 300 dpi (1240 x 1748 pixels) in grey, in the feeder's order,
    // each cut from the top-left corner of its page.
    const std::string listing = shell("pdfimages -list '" + pdf + "'");
    const std::vector<ListedImage> images = listImages(listing);
    ASSERT_EQ(images.size(), 3u) << listing;
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_EQ(images[i].page, static_cast<int>(i + 1));
        EXPECT_EQ(images[i].width, 1240) << listing;
        EXPECT_EQ(images[i].height, 1748) << listing;
        EXPECT_EQ(images[i].color, "gray") << listing;
        EXPECT_EQ(images[i].bpc, 8) << listing;
        EXPECT_EQ(images[i].xppi, 300) << listing;
        EXPECT_EQ(images[i].yppi, 300) << listing;
    }
    shell("pdfimages '" + pdf + "' '" + dir_ + "/page'");
    auto extracted = [&](int i) {
        const std::string stem = dir_ + "/page-00" + std::to_string(i);
        return readPgm(fs::exists(stem + ".pgm") ? stem + ".pgm" : stem + ".ppm");
    };
    const Grey first = extracted(0), second = extracted(1), third = extracted(2);
    ASSERT_FALSE(first.pixels.empty() || second.pixels.empty() || third.pixels.empty())
        << shell("ls -l '" + dir_ + "'");
    EXPECT_EQ(first.at(0, 0), 0);
    EXPECT_EQ(first.at(1239, 1747), 1239 / 8) << "the first sheet's columns";
    EXPECT_EQ(second.at(1239, 1747), 1747 / 8) << "the second sheet's rows";
    EXPECT_EQ(third.at(0, 0), 255) << "the third sheet";

    // Close the source's dialog, then the program from its File menu (the fourth line, under the
    // separator).
    ASSERT_FALSE(find("Lumora スキャン", 60).empty()) << log();
    click(sourceAt(SourceDialogLayout::kMain, IDCANCEL));
    ASSERT_TRUE(gone("Lumora スキャン")) << log();
    menu = openFileMenu(app, m);
    ASSERT_FALSE(menu.empty()) << "the File menu did not open again";
    const Geometry again = placed(menu);
    click(again.x + 30, again.y + 2 + 2 * 20 + 8 + 10);
    const bool finished = waitFor(ended, 30);
    ASSERT_TRUE(finished) << "scandesk did not end from its menu\n" << log();
    EXPECT_TRUE(WIFEXITED(app.status()) && WEXITSTATUS(app.status()) == 0) << log();
}

TEST_F(DisplayScanDialogTest, TheZoomArrowsStepTheZoomThePrescanUses) {
    // On the input page a person chooses the zoom and clicks its spin's arrows: up three times,
    // down once. Each click shows in the field beside the arrows, the field ends at 102 (as the
    // field of this process's layout shows 102), and the prescan asks the server for 102 %.
    const SourceDialogLayout layout;
    ASSERT_TRUE(layout.valid()) << "the source's dialog templates cannot be laid out";
    scanserver::ScanServer server;
    ASSERT_TRUE(server.start(0));
    server.addPlatenPage(sheet([](unsigned, unsigned) { return uint8_t{200}; }));
    ScandeskProcess app;
    ASSERT_TRUE(app.start(dir_, server.port(), "LANG=C.UTF-8 SD_CARET_BLINK_MS=0"));
    auto ended = [&] { return app.ended(); };
    auto log = [&] { return app.log(); };
    auto find = [&](const std::string& name, int seconds = 30) { return findWindow(app, name, seconds); };

    // The source's dialog from the File menu, its server typed in its own dialog.
    const std::string main = find("Scandesk", 60);
    ASSERT_FALSE(main.empty()) << log() << screenAndProgram(app.pid());
    const Geometry m = gPlaces[main];
    const std::string menu = openFileMenu(app, m);
    ASSERT_FALSE(menu.empty()) << "the File menu did not open";
    const POINT title = firstMenuTitle(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    // While its menu is open, the title shows pressed (a darker face than the bar's).
    EXPECT_TRUE(waitFor(
        [&] {
            const sdui::WindowPicture t =
                grab(m.x + title.x - 10, m.y + title.y - 4, 20, 8, dir_ + "/title.ppm");
            return countPixels(t, RECT{0, 0, 20, 8}, [](uint32_t v) { return v == 0xD6D6D6u; }) >= 20;
        },
        10))
        << "the open menu's title does not show pressed";
    const Geometry f = gPlaces[menu];
    click(f.x + 30, f.y + 12);
    const std::string source = find("Lumora スキャン");
    ASSERT_FALSE(source.empty()) << log();
    const Geometry s = gPlaces[source];
    auto sourceAt = [&](SourceDialogLayout::Page page, int id) { return at(s, layout.control(page, id)); };
    const std::string host = openServerDialog(app, sourceAt(SourceDialogLayout::kMain, IDC_SERVER));
    ASSERT_FALSE(host.empty()) << log();
    ASSERT_TRUE(chooseTheSimulator(gPlaces[host]));

    // What a part of the source's dialog shows on the screen.
    auto screen = [&](RECT r, const std::string& name) {
        return grab(RECT{s.x + r.left, s.y + r.top, s.x + r.right, s.y + r.bottom},
                    dir_ + "/" + name + ".ppm");
    };
    auto changes = [&](RECT where, const std::function<void()>& act) {
        const sdui::WindowPicture before = screen(where, "before");
        act();
        return waitFor([&] { return screen(where, "after").pixels != before.pixels; }, 10);
    };
    const RECT pages = layout.area(SourceDialogLayout::kMain, IDC_TAB);
    ASSERT_TRUE(changes(pages, [&] { click(at(s, layout.tab(SourceDialogLayout::kInput))); }))
        << "the input page's tab did not turn the page";
    const RECT field = layout.area(SourceDialogLayout::kInput, IDC_ZOOM);
    const RECT arrows = layout.area(SourceDialogLayout::kInput, IDC_ZOOM_SPIN);
    ASSERT_TRUE(changes(field, [&] { click(sourceAt(SourceDialogLayout::kInput, IDC_MAG_ZOOM)); }))
        << "choosing the zoom did not enable its field";

    // The arrows show: dark heads in the spin's upper and lower halves, once the spin enabled with
    // its field is drawn again (a picture of its own, which may come a moment after the field's).
    auto dark = [](uint32_t v) {
        return ((v >> 16) & 0xFF) < 64 && ((v >> 8) & 0xFF) < 64 && (v & 0xFF) < 64;
    };
    int upHeads = 0, downHeads = 0;
    waitFor(
        [&] {
            const sdui::WindowPicture spin = screen(arrows, "spin");
            const int half = spin.height / 2;
            upHeads = countPixels(spin, RECT{1, 1, spin.width - 1, half}, dark);
            downHeads = countPixels(spin, RECT{1, half, spin.width - 1, spin.height - 1}, dark);
            return upHeads >= 4 && downHeads >= 4;
        },
        10);
    EXPECT_GE(upHeads, 4) << "no up arrow on the screen";
    EXPECT_GE(downHeads, 4) << "no down arrow on the screen";

    const POINT up{s.x + (arrows.left + arrows.right) / 2, s.y + arrows.top + 3};
    const POINT down{s.x + (arrows.left + arrows.right) / 2, s.y + arrows.bottom - 4};
    for (const POINT& arrow : {up, up, up, down})
        ASSERT_TRUE(changes(field, [&] { click(arrow); })) << "a click on an arrow did not change the field";

    // The number the field shows: the one whose field, drawn by this process, the screen matches.
    HWND zoom = layout.item(SourceDialogLayout::kInput, IDC_ZOOM);
    std::string shown;
    waitFor(
        [&] {
            const sdui::WindowPicture now = screen(field, "field");
            size_t fewest = static_cast<size_t>(-1);
            for (const char* number : {"100", "101", "102", "103", "104"}) {
                SetWindowTextA(zoom, number);
                const sdui::WindowPicture drawn = layout.picture(SourceDialogLayout::kInput, field);
                size_t differ = drawn.pixels.size() == now.pixels.size() ? 0 : static_cast<size_t>(-2);
                for (size_t i = 0; differ != static_cast<size_t>(-2) && i < now.pixels.size(); ++i)
                    differ += drawn.pixels[i] != now.pixels[i] ? 1 : 0;
                if (differ < fewest) {
                    fewest = differ;
                    shown = number;
                }
            }
            return shown == "102";
        },
        10);
    EXPECT_EQ(shown, "102") << "the zoom field after three steps up and one down";

    // The prescan asks for the zoom the arrows set.
    click(sourceAt(SourceDialogLayout::kMain, IDC_PRESCAN));
    ASSERT_TRUE(waitFor([&] { return !server.requests("BEGIN_JOB").empty() || ended(); }, 60)) << log();
    std::string isotropic;
    EXPECT_TRUE(server.requests("BEGIN_JOB").front().field("X_ISOTROPIC", &isotropic));
    EXPECT_EQ(isotropic, "102");
}

// A feeder scan of three pages: while each page is read, its progress dialog shows on the screen
// the bar filling and the size read growing beside 容量, page after page, also on a loaded machine
// where the program is never idle while it reads. The dialog is grabbed every 100 ms; a grab
// counts where the dialog shows (its bar holds only its white and its green).
TEST_F(DisplayScanDialogTest, AFeederScanShowsItsProgressPageByPage) {
    const SourceDialogLayout layout;
    ASSERT_TRUE(layout.valid()) << "the source's dialog templates cannot be laid out";
    scanserver::ScanServer server;
    ASSERT_TRUE(server.start(0));
    // A4 sheets at 300 dpi, of 26 MB each.
    for (int i = 0; i < 3; ++i) {
        scanserver::Page page;
        page.width = 2480;
        page.height = 3508;
        page.rgb.resize(static_cast<size_t>(page.width) * page.height * 3);
        for (size_t k = 0; k < page.rgb.size(); ++k)
            page.rgb[k] = static_cast<uint8_t>((k / 3 % page.width + k / 3 / page.width + 80 * i) / 8);
        server.addFeederPage(std::move(page));
    }
    // At the pace of a network scanner, 8 MiB a second: a page takes about three seconds to come, also
    // where a busy machine would read it in one, so that the grabs (themselves slowed there) catch it
    // midway.
    server.setImagePace(8u << 20);
    ScandeskProcess app;
    ASSERT_TRUE(
        app.start(dir_, server.port(), "LANG=C.UTF-8 SD_CARET_BLINK_MS=0",
                  {"libcompactpdf.so", "compactpdf.ini", "nlay200.cfg", "nlay300.cfg", "nlay400.cfg"}));
    auto ended = [&] { return app.ended(); };
    auto log = [&] { return app.log(); };
    auto find = [&](const std::string& name, int seconds = 30) { return findWindow(app, name, seconds); };

    // Scan from the File menu; the server in its dialog; the feeder.
    const std::string source = openSourceOnTheFeeder(app, layout);
    ASSERT_FALSE(source.empty());
    const Geometry s = gPlaces[source];

    // Scan: the progress dialog comes, and is grabbed from then on while the pages are saved
    // as one PDF.
    click(at(s, layout.control(SourceDialogLayout::kMain, IDOK)));
    const std::string progress = find("データ転送中", 60);
    ASSERT_FALSE(progress.empty()) << log();
    const Geometry p = gPlaces[progress];
    Grabber grabber(RECT{p.x, p.y, p.x + p.width, p.y + p.height}, 100);
    grabber.start();
    const std::string saveAs = find("Save As", 120);
    ASSERT_FALSE(saveAs.empty()) << log();
    key("alt+t Down Down Down alt+n ctrl+a");
    type("scan.pdf");
    key("Return");
    const Clock::time_point saved = Clock::now();
    const std::string pdf = dir_ + "/out/scan.pdf";
    int check = -1;
    std::string qpdf;
    // The file reads from its first page on: the save is done once it holds the three pages.
    waitFor(
        [&] {
            qpdf = shell("qpdf --check '" + pdf + "'", &check);
            return (check == 0 &&
                    shell("pdfinfo '" + pdf + "'").find("Pages:           3") != std::string::npos) ||
                   ended();
        },
        180);
    const std::vector<sdui::WindowPicture> shots = grabber.stop();
    // Times are told in milliseconds from the Return that closed the save dialog: each grab's, and
    // when each page's request reached the server.
    auto since = [&](Clock::time_point t) {
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(t - saved).count());
    };
    std::string requested;
    const std::vector<scanserver::LoggedRequest> images = server.requests("GET_IMAGE");
    for (const auto& request : images)
        requested += " " + since(request.received);
    ASSERT_EQ(check, 0) << qpdf << log();
    EXPECT_NE(shell("pdfinfo '" + pdf + "'").find("Pages:           3"), std::string::npos) << "three pages";

    // Each grab where the dialog shows: which page it tells (the picture of its page text), how
    // much of its bar is filled, whether a size shows beside 容量.
    const RECT bar = templateArea(IDD_SCAN_PROGRESS, IDC_PROGRESS);
    const RECT size = templateArea(IDD_SCAN_PROGRESS, IDC_TRANSFERRED);
    const RECT page = templateArea(IDD_SCAN_PROGRESS, IDC_PAGE_TEXT);
    const LONG row = (bar.top + bar.bottom) / 2;
    const int inside = bar.right - bar.left - 2;
    auto dark = [](uint32_t v) {
        return ((v >> 16) & 0xFF) < 100 && ((v >> 8) & 0xFF) < 100 && (v & 0xFF) < 100;
    };
    auto green = [](uint32_t v) { return v == 0x06B025u; };
    struct Seen {
        std::vector<uint32_t> page;
        int filled = 0;
        bool sized = false;
        std::string at;
    };
    std::vector<Seen> seen;
    std::string unseen; // grabs after the save dialog closed that do not show the dialog
    // Grabs from the first page's image (once the save dialog is gone) to the last one's that do not
    // show the dialog: between two pages the dialog stays, so that its Cancel is there to click
    // whenever the person clicks it.
    std::string unseenBetweenPages;
    for (size_t k = 0; k < shots.size(); ++k) {
        const sdui::WindowPicture& shot = shots[k];
        if (shot.width != p.width || shot.height != p.height)
            continue;
        const RECT line{bar.left + 1, row, bar.right - 1, row + 1};
        const int filled = display::countPixels(shot, line, green);
        const int white = display::countPixels(shot, line, [](uint32_t v) { return v == 0xFFFFFFu; });
        if (filled + white != inside || display::countPixels(shot, page, dark) == 0) {
            // the dialog is not there, or tells no page
            if (grabber.times()[k] > saved)
                unseen += " " + since(grabber.times()[k]);
            if (!images.empty() && grabber.times()[k] > std::max(saved, images.front().received) &&
                grabber.times()[k] < images.back().received)
                unseenBetweenPages += " " + since(grabber.times()[k]);
            continue;
        }
        Seen one;
        for (LONG y = page.top; y < page.bottom; ++y)
            for (LONG x = page.left; x < page.right; ++x)
                one.page.push_back(shot.at(static_cast<int>(x), static_cast<int>(y)));
        one.filled = filled;
        one.sized = display::countPixels(shot, size, dark) > 0;
        one.at = since(grabber.times()[k]);
        seen.push_back(std::move(one));
    }
    EXPECT_TRUE(unseenBetweenPages.empty()) << "the progress dialog left the screen between two pages at ms"
                                            << unseenBetweenPages << "; pages asked for at ms" << requested;
    // The pages in the order the grabs tell them.
    std::vector<std::vector<uint32_t>> pages;
    for (const Seen& one : seen) {
        if (std::find(pages.begin(), pages.end(), one.page) == pages.end())
            pages.push_back(one.page);
    }
    ASSERT_EQ(pages.size(), 3u) << seen.size() << " grabs of " << shots.size() << " showed the dialog";
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        std::string fills;
        int partial = 0, sized = 0, last = 0;
        bool back = false;
        // The page's text and its bar's reset are two changes: a grab may fall between them, showing the
        // new page's text over the previous page's full bar. Those leading grabs are left out; a bar that
        // goes back once the page's own filling has shown still fails.
        bool leading = i > 0;
        for (const Seen& one : seen) {
            if (one.page != pages[i])
                continue;
            if (leading && one.filled == inside)
                continue;
            leading = false;
            fills += " " + std::to_string(one.filled) + (one.sized ? "+" : "") + "@" + one.at;
            partial += one.filled > 0 && one.filled < inside ? 1 : 0;
            sized += one.sized ? 1 : 0;
            back = back || one.filled < last;
            last = one.filled;
        }
        SCOPED_TRACE("grabs as filled pixels[+ a size shown]@ms; pages asked for at ms" + requested +
                     "; grabs without the dialog at ms" + unseen);
        EXPECT_GE(partial, 1) << "the bar never showed partly filled (of " << inside << "):" << fills;
        EXPECT_GE(sized, 1) << "no size showed beside 容量:" << fills;
        EXPECT_FALSE(back) << "the bar went back within the page:" << fills;
    }
}

// Keys sent to a window (as on-screen keyboards and automation tools send them, rather than typed
// on the keyboard) are each handled once, by the window that has the keyboard, and a key held down
// answers the window it was pressed in once: the Return that answers the save dialog of a feeder
// scan saves the pages, its repeats press nothing in the windows that follow (the transfer
// window's Cancel, the source's Scan), and the scan goes on to its last page.
TEST_F(DisplayScanDialogTest, KeysSentOrHeldOnTheSaveDialogOfAFeederScanAnswerItOnceAndEveryPageIsSaved) {
    const SourceDialogLayout layout;
    ASSERT_TRUE(layout.valid()) << "the source's dialog templates cannot be laid out";
    scanserver::ScanServer server;
    ASSERT_TRUE(server.start(0));
    for (int i = 0; i < 3; ++i)
        server.addFeederPage(
            sheet([i](unsigned x, unsigned y) { return static_cast<uint8_t>((x + y) / 16 + 60 * i); }));
    // A page takes a while to come, so that the transfer window is up behind the save dialog.
    server.setImagePace(1u << 20);
    ScandeskProcess app;
    ASSERT_TRUE(
        app.start(dir_, server.port(), "LANG=C.UTF-8 SD_CARET_BLINK_MS=0",
                  {"libcompactpdf.so", "compactpdf.ini", "nlay200.cfg", "nlay300.cfg", "nlay400.cfg"}));
    auto ended = [&] { return app.ended(); };
    auto log = [&] { return app.log(); };
    auto find = [&](const std::string& name, int seconds = 30) { return findWindow(app, name, seconds); };

    const std::string source = openSourceOnTheFeeder(app, layout);
    ASSERT_FALSE(source.empty());
    const Geometry s = gPlaces[source];
    click(at(s, layout.control(SourceDialogLayout::kMain, IDOK)));

    // The save dialog, answered by keys sent to its window alone: the type (PDF), the name, Return.
    const std::string saveAs = find("Save As", 120);
    const Clock::time_point shown = Clock::now(); // the server's requests are told in ms from here
    ASSERT_FALSE(saveAs.empty()) << log();
    sendKeys(saveAs, "alt+t Down Down Down alt+n ctrl+a");
    for (const char* key : {"s", "c", "a", "n", "period", "p", "d", "f"}) {
        ASSERT_TRUE(sendKeyEvent(std::stoul(saveAs), key)) << key;
        shell("sleep " + personsGap());
    }
    // Return pressed on the dialog and held through the scan, the display repeating it. xdotool
    // leaves a key so when the window it sends the key to has the keyboard: it presses the key on
    // the display, and the release it then sends to the window is lost once the answered dialog has
    // gone. The display repeats a held key as a desktop's does (after 660 ms, 25 times a second).
    // The key is held until the scan has ended and a second more, while the source's dialog has the
    // keyboard again, then let go.
    ASSERT_TRUE(waitFor([&] { return hasKeyboard(saveAs); }, 10)) << "the save dialog has no keyboard";
    const display::HeldKeysRepeat repeat("Return");
    ASSERT_TRUE(repeat.on());
    shell("xdotool keydown --window " + saveAs + " Return");
    const std::string pdf = dir_ + "/out/scan.pdf";
    int check = -1;
    std::string qpdf;
    waitFor(
        [&] {
            qpdf = shell("qpdf --check '" + pdf + "'", &check);
            // The file reads from its first page on: the save is done once it holds the three pages.
            return (check == 0 && server.requests("END_JOB").size() > 0 &&
                    shell("pdfinfo '" + pdf + "'").find("Pages:           3") != std::string::npos) ||
                   ended();
        },
        180);
    shell("sleep 1 && xdotool keyup Return && sleep 1");
    std::string asked;
    for (const auto& request : server.requests())
        asked += " " + request.command() + "@" +
                 std::to_string(
                     std::chrono::duration_cast<std::chrono::milliseconds>(request.received - shown).count());
    ASSERT_EQ(check, 0) << qpdf << log() << "\nthe server was asked:" << asked;
    EXPECT_NE(shell("pdfinfo '" + pdf + "'").find("Pages:           3"), std::string::npos)
        << "not three pages; the server was asked:" << asked;
    EXPECT_TRUE(server.requests("CANCEL_GET_IMAGE").empty())
        << "a page was cancelled; the server was asked:" << asked;
    EXPECT_EQ(server.requests("GET_IMAGE").size(), 3u) << "the server was asked:" << asked;
    EXPECT_EQ(server.requests("BEGIN_JOB").size(), 1u)
        << "a scan nobody asked for; the server was asked:" << asked;
    EXPECT_EQ(shell("ls '" + dir_ + "/out'"), "scan.pdf\n") << "files nobody asked for";
    EXPECT_FALSE(ended()) << "scandesk ended: " << log();
}

/// Processor time (user and system) of the process `pid` and of each of its threads, in clock
/// ticks, from /proc; the threads by their names.
struct ProcessorTimes {
    long long total = 0;
    std::map<std::string, long long> threads; ///< "name (tid)" -> ticks
};
long long ticksOf(const std::string& statFile, std::string* name = nullptr) {
    std::ifstream in(statFile);
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return 0;
    if (name != nullptr)
        *name = stat.substr(open + 1, close - open - 1);
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // After the name: state is field 3, utime field 14, stime field 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15)
            stime = std::stoll(field);
    }
    return utime + stime;
}
ProcessorTimes processorTimes(pid_t pid) {
    ProcessorTimes t;
    t.total = ticksOf("/proc/" + std::to_string(pid) + "/stat");
    std::error_code ec;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::string name;
        const long long ticks = ticksOf(task.path().string() + "/stat", &name);
        t.threads[name + " (" + task.path().filename().string() + ")"] = ticks;
    }
    return t;
}

TEST_F(DisplayScanDialogTest, WaitingOnASilentServerWithTheTransferWindowUpCostsUnderOnePercentOfACore) {
    // A person scans from the feeder and the server never says whether the page is ready: the
    // program waits with its windows and the transfer window up. Its processor time over the wait
    // (all its threads, user and system, as the kernel counts it) stays under 1 % of the wait.
    const SourceDialogLayout layout;
    ASSERT_TRUE(layout.valid()) << "the source's dialog templates cannot be laid out";
    scanserver::ScanServer server;
    ASSERT_TRUE(server.start(0));
    scanserver::Page page;
    page.width = 64;
    page.height = 64;
    page.rgb.assign(static_cast<size_t>(page.width) * page.height * 3, 200);
    server.addFeederPage(page);
    scanserver::Reply silent;
    silent.hang = true;
    silent.repeat = true;
    server.script("READY_SCANPAGE", silent);
    ScandeskProcess app;
    ASSERT_TRUE(app.start(dir_, server.port(), "LANG=C.UTF-8"));
    auto log = [&] { return app.log(); };
    auto find = [&](const std::string& name, int seconds = 30) { return findWindow(app, name, seconds); };

    const std::string source = openSourceOnTheFeeder(app, layout);
    ASSERT_FALSE(source.empty());
    const Geometry s = gPlaces[source];
    click(at(s, layout.control(SourceDialogLayout::kMain, IDOK)));
    ASSERT_FALSE(find("データ転送中", 60).empty()) << log();
    ASSERT_TRUE(server.waitFor("READY_SCANPAGE", 1, 60000)) << log();
    // The windows settle after the last click and the transfer window's first pictures.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const ProcessorTimes before = processorTimes(app.pid());
    const Clock::time_point t0 = Clock::now();
    // 20 s: the kernel counts in ticks of 10 ms, and the bound is 200 ms of them.
    std::this_thread::sleep_for(std::chrono::seconds(20));
    const ProcessorTimes after = processorTimes(app.pid());
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    const double tickMs = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    const double usedMs = static_cast<double>(after.total - before.total) * tickMs;
    std::string threads;
    for (const auto& [name, ticks] : after.threads) {
        const auto was = before.threads.find(name);
        const long long used = ticks - (was != before.threads.end() ? was->second : 0);
        if (used != 0)
            threads += "\n  " + name + ": " + std::to_string(static_cast<double>(used) * tickMs) + " ms";
    }
    std::printf("waiting with the transfer window up: %.0f ms of processor in %.0f ms (%.2f %%)%s\n", usedMs,
                wallMs, 100.0 * usedMs / wallMs, threads.c_str());
    EXPECT_FALSE(app.ended()) << log();
    EXPECT_EQ(server.requests("GET_IMAGE").size(), 0u) << "the page was not meant to come";
    EXPECT_LT(usedMs, wallMs / 100.0)
        << "the wait used " << usedMs << " ms of " << wallMs << " ms:" << threads;
}

} // namespace
