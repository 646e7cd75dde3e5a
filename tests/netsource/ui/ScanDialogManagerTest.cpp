// The source's own scan dialog as an application meets it: netsource.ds installed beside the real
// data source manager, enabled with its user interface over a host window that answers the unit
// request, driven by the scripted user against the scan-server simulator.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "platform/twain/twain.h"
#include "platform/ui/ScriptedUser.h"
#include "resources/netsource/resource.h"
#include "tests/platform/inet/RefusingPort.h"
#include "tools/scanserver/ScanServer.h"

namespace fs = std::filesystem;
using sdui::ScriptedUser;

namespace {

template <typename Proc> Proc procAs(HMODULE module, LPCSTR name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The host side of the unit handshake, as the application answers it.
struct Host {
    int unit = 3; // pt, as the application stores it (1 mm, 2 inch, 3 pt, 4 Q)
    bool answer = true;
    HWND dialog = nullptr;
    HGLOBAL block = nullptr;
    int requests = 0;
    // A message the window posts itself again each time it gets it, so that a loop run later
    // (a message box's) has a message to work at once.
    bool echo = false;
};
Host gHost;
const UINT kEcho = WM_APP + 40;

LRESULT hostWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    static const UINT request = RegisterWindowMessageA("KQ_GETPARAMREQUEST_FROMSCANUI");
    static const UINT response = RegisterWindowMessageA("KQ_GETPARAMRESPONSE_TOSCANUI");
    if (msg == kEcho) {
        if (gHost.echo)
            PostMessageA(hwnd, kEcho, 0, 0);
        return 0;
    }
    if (msg == request) {
        ++gHost.requests;
        gHost.block = reinterpret_cast<HGLOBAL>(wParam);
        auto* block = static_cast<unsigned char*>(GlobalLock(reinterpret_cast<HGLOBAL>(wParam)));
        if (block == nullptr)
            return 0;
        EXPECT_EQ(GlobalSize(reinterpret_cast<HGLOBAL>(wParam)), 520u);
        uint32_t window;
        std::memcpy(&window, block, 4);
        gHost.dialog = reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
        const int32_t unit = gHost.unit;
        std::memcpy(block + 516, &unit, 4);
        GlobalUnlock(reinterpret_cast<HGLOBAL>(wParam));
        if (gHost.answer)
            SendMessageA(gHost.dialog, response, wParam, 0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

scanserver::Page makePage(unsigned width, unsigned height, unsigned seed) {
    scanserver::Page page;
    page.width = width;
    page.height = height;
    for (unsigned i = 0; i < width * height * 3; ++i)
        page.rgb.push_back(static_cast<uint8_t>(i * 13 + seed * 71));
    return page;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ScanDialogManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedUser::reset();
        gHost = Host{};
        std::string pattern = (fs::temp_directory_path() / "sd_scandialog_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "windows/twain_32");
        fs::copy_file(std::string(SD_LIB_DIR) + "/libtwain_32.so", root_ / "windows/TWAIN_32.dll");
        fs::copy_file(std::string(SD_LIB_DIR) + "/netsource.ds", root_ / "windows/twain_32/netsource.ds");
        setenv("SD_WINDOWS_DIR", (root_ / "windows").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (root_ / "documents").c_str(), 1);
        // The source allows one open source a machine through a named mutex; each test process
        // gets a machine of its own.
        if (const char* runtime = getenv("XDG_RUNTIME_DIR"))
            savedRuntime_ = runtime;
        setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
        ASSERT_TRUE(server_.start(0));
        // The source's profile names the simulator's port; its settings file names the server.
        fs::create_directories(root_ / "data/Lumora Hub");
        std::ofstream(root_ / "data/Lumora Hub/netsource.INI")
            << "[Debug]\nhttp port=" << server_.port() << "\n";
        userFolder_ = root_ / "documents/Korvalis/Lumora Grand/N42K";
        fs::create_directories(userFolder_);
        std::ofstream(userFolder_ / "PrivteSettings.Ini") << "[Settings]\nServer=127.0.0.1\n";

        manager_ = LoadLibraryA((root_ / "windows/TWAIN_32.DLL").c_str());
        ASSERT_NE(manager_, nullptr);
        dsm_ = procAs<DSMENTRYPROC>(manager_, MAKEINTRESOURCEA(1));
        ASSERT_NE(dsm_, nullptr);
        WNDCLASSA wc{};
        wc.lpfnWndProc = hostWindowProc;
        wc.lpszClassName = "ScanDialogTestHost";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "ScanDialogTestHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                  nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        std::strcpy(app_.ProductName, "Test Host");
        app_.ProtocolMajor = 1;
        app_.ProtocolMinor = 8;
        app_.SupportedGroups = DG_CONTROL | DG_IMAGE;
        ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window_), TWRC_SUCCESS);
        std::strcpy(source_.ProductName, "Calder 60/160 Press");
        ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_), TWRC_SUCCESS);
    }
    void TearDown() override {
        if (dsm_) {
            TW_USERINTERFACE ui{TRUE, FALSE, window_};
            ds(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
            dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_);
            dsm_(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window_);
        }
        if (window_)
            DestroyWindow(window_);
        if (manager_)
            FreeLibrary(manager_);
        server_.stop();
        ScriptedUser::reset();
        for (const char* name : {"SD_WINDOWS_DIR", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_RUNTIME_DIR"})
            unsetenv(name);
        if (!savedRuntime_.empty())
            setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    TW_UINT16 ds(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return dsm_(&app_, &source_, dg, dat, msg, data);
    }
    TW_UINT16 condition() {
        TW_STATUS status{};
        ds(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        return status.ConditionCode;
    }
    void enable() {
        TW_USERINTERFACE ui{TRUE, FALSE, window_};
        ASSERT_EQ(ds(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
        ASSERT_NE(gHost.dialog, nullptr);
        ASSERT_TRUE(IsWindowVisible(gHost.dialog));
    }
    void disable() {
        TW_USERINTERFACE ui{TRUE, FALSE, window_};
        ASSERT_EQ(ds(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    }
    /// The notices the manager queued for the application, collected as the application does:
    /// each wake-up message is handed back through event processing.
    std::vector<TW_UINT16> collectNotices() {
        std::vector<TW_UINT16> notices;
        const UINT wakeMessage = RegisterWindowMessageA("SdTwainManagerWakeUp");
        MSG wake{};
        while (PeekMessageA(&wake, window_, wakeMessage, wakeMessage, PM_REMOVE)) {
            TW_EVENT event{&wake, MSG_NULL};
            EXPECT_EQ(ds(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
            if (event.TWMessage != MSG_NULL)
                notices.push_back(event.TWMessage);
        }
        return notices;
    }
    /// True when the manager has woken the application for a notice not yet collected.
    bool closeRequestWaits() {
        const UINT wakeMessage = RegisterWindowMessageA("SdTwainManagerWakeUp");
        MSG wake{};
        return PeekMessageA(&wake, window_, wakeMessage, wakeMessage, PM_NOREMOVE) != FALSE;
    }
    /// One page by memory transfer in strips; answers the bytes and the last return code.
    std::vector<uint8_t> transferPage(TW_UINT16* last) {
        TW_IMAGEINFO info{};
        EXPECT_EQ(ds(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        std::vector<uint8_t> got, buffer(300);
        for (int i = 0; i < 10000; ++i) {
            TW_IMAGEMEMXFER xfer{};
            xfer.Memory.Length = static_cast<TW_UINT32>(buffer.size());
            xfer.Memory.TheMem = buffer.data();
            *last = ds(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
            if (*last != TWRC_SUCCESS && *last != TWRC_XFERDONE)
                break;
            got.insert(got.end(), buffer.begin(), buffer.begin() + TW_UINT32{xfer.BytesWritten});
            if (*last == TWRC_XFERDONE)
                break;
        }
        return got;
    }
    /// Puts two pages in the feeder, scans them from the dialog and takes the first page whole by
    /// memory transfer, without ending its transfer.
    void scanTwoFeederPagesAndTakeTheFirst(const scanserver::Page& first, const scanserver::Page& second) {
        server_.addFeederPage(first);
        server_.addFeederPage(second);
        enable();
        if (IsDlgButtonChecked(gHost.dialog, IDC_FEEDER) != BST_CHECKED)
            ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, IDC_FEEDER));
        ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, IDOK));
        ASSERT_EQ(collectNotices(), std::vector<TW_UINT16>{MSG_XFERREADY});
        TW_UINT16 last = 0;
        EXPECT_EQ(transferPage(&last), scanserver::pageBytes(first, 0));
        EXPECT_EQ(last, TWRC_XFERDONE);
    }
    int endTransfer() {
        TW_PENDINGXFERS pending{};
        EXPECT_EQ(ds(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        return static_cast<TW_INT16>(pending.Count);
    }
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& r : server_.requests())
            if (!r.command().empty() && r.command() != "HEART_BEAT_JOB")
                out.push_back(r.command());
        return out;
    }
    long sentCount(const std::string& command) const {
        const std::vector<std::string> sent = commands();
        return std::count(sent.begin(), sent.end(), command);
    }
    int unitSelection() const {
        return static_cast<int>(SendMessageA(GetDlgItem(gHost.dialog, IDC_UNIT), CB_GETCURSEL, 0, 0));
    }

    fs::path root_, userFolder_;
    std::string savedRuntime_;
    scanserver::ScanServer server_;
    HMODULE manager_ = nullptr;
    DSMENTRYPROC dsm_ = nullptr;
    HWND window_ = nullptr;
    TW_IDENTITY app_{};
    TW_IDENTITY source_{};
};

TEST_F(ScanDialogManagerTest, ScanPressedInTheDialogScansAPlatenPageThenAFeederStack) {
    const scanserver::Page platen = makePage(37, 11, 1);
    server_.addPlatenPage(platen);
    enable();
    EXPECT_EQ(gHost.requests, 1);
    EXPECT_EQ(unitSelection(), 2);          // the host's 3 (pt) is the dialog's 2
    EXPECT_EQ(GlobalSize(gHost.block), 0u); // the response freed the block
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(gHost.dialog, IDOK)));

    // Scan on the platen glass: the transfer-ready notice comes back through the manager.
    ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, IDOK));
    EXPECT_EQ(collectNotices(), std::vector<TW_UINT16>{MSG_XFERREADY});
    TW_UINT16 last = 0;
    EXPECT_EQ(transferPage(&last), scanserver::pageBytes(platen, 0));
    EXPECT_EQ(last, TWRC_XFERDONE);
    EXPECT_FALSE(IsWindowEnabled(gHost.dialog)); // busy while the page is pending
    EXPECT_EQ(endTransfer(), 0);
    EXPECT_TRUE(IsWindowEnabled(gHost.dialog)); // the last page taken: usable for another scan
    disable();
    // The settings were written when Scan was pressed.
    EXPECT_NE(readFile(userFolder_ / "PrivteSettings.Ini").find("PaperPlace=0"), std::string::npos);

    // Again with the document feeder and a stack of three pages.
    std::vector<scanserver::Page> stack = {makePage(20, 6, 2), makePage(20, 6, 3), makePage(20, 6, 4)};
    for (const auto& page : stack)
        server_.addFeederPage(page);
    enable();
    ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, IDC_FEEDER));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(gHost.dialog, IDC_PRESCAN))); // no prescan from the feeder
    ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, IDOK));
    EXPECT_EQ(collectNotices(), std::vector<TW_UINT16>{MSG_XFERREADY});
    for (size_t i = 0; i < stack.size(); ++i) {
        SCOPED_TRACE("feeder page " + std::to_string(i + 1));
        EXPECT_EQ(transferPage(&last), scanserver::pageBytes(stack[i], 0));
        EXPECT_EQ(last, TWRC_XFERDONE);
        EXPECT_EQ(endTransfer(), i + 1 < stack.size() ? -1 : 0);
    }
    EXPECT_TRUE(IsWindowEnabled(gHost.dialog));
    disable();
    EXPECT_NE(readFile(userFolder_ / "PrivteSettings.Ini").find("PaperPlace=1"), std::string::npos);
    // No message box was needed on the way.
    for (const auto& entry : ScriptedUser::transcript())
        EXPECT_NE(entry.kind, sdui::TranscriptEntry::Kind::MessageBox) << entry.text;
}

// The titles the dialog showed, read each time the timer fires while the scanner list waits.
std::vector<std::string> gTitlesSeen;

void CALLBACK readDialogTitle(HWND, UINT, UINT_PTR, DWORD) {
    char title[256] = {};
    GetWindowTextA(gHost.dialog, title, sizeof title);
    if (gTitlesSeen.empty() || gTitlesSeen.back() != title)
        gTitlesSeen.push_back(title);
}

// While the server answers the scanner list with "in use, try again", the dialog's title says
// so after its own name; once the list has come, the title is the dialog's name alone.
TEST_F(ScanDialogManagerTest, TheTitleSaysWhyTheScannerListWaitsAndIsPlainOnceItCame) {
    scanserver::Reply inUse;
    inUse.result = 16420;
    inUse.status = 0x10050100;
    inUse.recover = 1;
    server_.script("GET_IIT_LIST", inUse);
    server_.script("GET_IIT_LIST", inUse);
    server_.addPlatenPage(makePage(8, 4, 1));
    enable();
    const std::string name = "Lumora スキャン";
    char title[256] = {};
    GetWindowTextA(gHost.dialog, title, sizeof title);
    ASSERT_EQ(std::string(title), name);
    gTitlesSeen.clear();
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, readDialogTitle);
    ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, IDOK));
    KillTimer(nullptr, timer);
    EXPECT_EQ(server_.requests("GET_IIT_LIST").size(), 3u);
    // While the server refuses the list: string 22 with the refusal's codes (0x10050100 in
    // decimal). The timer may or may not have read the title before the list and once it came.
    if (!gTitlesSeen.empty() && gTitlesSeen.front() == name)
        gTitlesSeen.erase(gTitlesSeen.begin());
    if (!gTitlesSeen.empty() && gTitlesSeen.back() == name)
        gTitlesSeen.pop_back();
    EXPECT_EQ(gTitlesSeen,
              std::vector<std::string>{name + " - " + "サーバーでエラーが発生しました。（16420、268763392)"});
    GetWindowTextA(gHost.dialog, title, sizeof title);
    EXPECT_EQ(std::string(title), name);
    EXPECT_EQ(collectNotices(), std::vector<TW_UINT16>{MSG_XFERREADY});
    for (const auto& entry : ScriptedUser::transcript())
        EXPECT_NE(entry.kind, sdui::TranscriptEntry::Kind::MessageBox) << entry.text;
}

// How Scan, Prescan and Close were drawn each time the timer looked while the scanner list waited.
struct ListWaitLook {
    const scanserver::ScanServer* server = nullptr;
    int looks = 0;
    bool scanDrawn = false, prescanDrawn = false, closeDrawn = true;
};
ListWaitLook gListWaitLook;

void CALLBACK lookWhileTheListWaits(HWND, UINT, UINT_PTR, DWORD) {
    ListWaitLook& l = gListWaitLook;
    // Only while the late answer (800 ms) is surely still on its way.
    const std::vector<scanserver::LoggedRequest> asked = l.server->requests("GET_IIT_LIST");
    if (asked.empty() ||
        std::chrono::steady_clock::now() - asked.front().received > std::chrono::milliseconds(500))
        return;
    ++l.looks;
    l.scanDrawn = l.scanDrawn || IsWindowEnabled(GetDlgItem(gHost.dialog, IDOK));
    l.prescanDrawn = l.prescanDrawn || IsWindowEnabled(GetDlgItem(gHost.dialog, IDC_PRESCAN));
    l.closeDrawn = l.closeDrawn && IsWindowEnabled(GetDlgItem(gHost.dialog, IDCANCEL));
}

TEST_F(ScanDialogManagerTest, ScanAndPrescanAreDrawnDisabledWhileTheScannerListOfAScanWaits) {
    // Scan asks for the scanner list first, and the server takes its time: Scan and Prescan take
    // no press meanwhile and are drawn so, while Close stays the person's. Once the scan is done
    // they are as they were.
    scanserver::Reply late;
    late.delayMs = 800;
    server_.script("GET_IIT_LIST", late);
    const scanserver::Page page = makePage(8, 4, 22);
    server_.addPlatenPage(page);
    enable();
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(gHost.dialog, IDOK)));
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(gHost.dialog, IDC_PRESCAN)));
    gListWaitLook = ListWaitLook{&server_};
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &lookWhileTheListWaits);
    ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, IDOK));
    KillTimer(nullptr, timer);
    EXPECT_GE(gListWaitLook.looks, 1) << "the windows were not worked while the list waited";
    EXPECT_FALSE(gListWaitLook.scanDrawn) << "Scan was drawn enabled while the list waited";
    EXPECT_FALSE(gListWaitLook.prescanDrawn) << "Prescan was drawn enabled while the list waited";
    EXPECT_TRUE(gListWaitLook.closeDrawn) << "Close was drawn disabled while the list waited";
    EXPECT_EQ(collectNotices(), std::vector<TW_UINT16>{MSG_XFERREADY});
    TW_UINT16 last = 0;
    EXPECT_EQ(transferPage(&last), scanserver::pageBytes(page, 0));
    EXPECT_EQ(endTransfer(), 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(gHost.dialog, IDOK)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(gHost.dialog, IDC_PRESCAN)));
    disable();
}

TEST_F(ScanDialogManagerTest, PrescanShowsThePageAndTheTypedAreaIsCutFromIt) {
    // A page of 120 × 80 pixels at 200 dpi (0.6 × 0.4 inch); the host works in inches.
    const scanserver::Page page = makePage(120, 80, 6);
    server_.addPlatenPage(page);
    gHost.unit = 2;
    enable();
    ASSERT_EQ(unitSelection(), 1);
    HWND dialog = gHost.dialog;
    HWND basic = GetDlgItem(dialog, 0); // the first setting page
    ASSERT_NE(basic, nullptr);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(basic, IDC_AREA_TOP))); // no image yet
    ASSERT_TRUE(ScriptedUser::clickItem(dialog, IDC_PRESCAN));
    EXPECT_TRUE(IsWindowEnabled(dialog));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(basic, IDC_AREA_TOP)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_ARROW)));
    EXPECT_EQ(sentCount("GET_IMAGE"), 1);

    // The preview shows the page at the largest zoom step (screen pixel = 8 / 2^step image
    // pixels) at which its limiting side fits the window.
    HWND preview = GetDlgItem(dialog, IDC_PREVIEW);
    ASSERT_NE(preview, nullptr);
    RECT client{};
    GetClientRect(preview, &client);
    int step = 0;
    while (step < 4 && (80 << (step + 1)) / 8 <= client.bottom && (120 << (step + 1)) / 8 <= client.right)
        ++step;
    UpdateWindow(preview);
    HDC dc = GetDC(preview);
    for (auto [x, y] : {std::pair{0, 0}, {37, 11}, {119, 79}, {60, 40}}) {
        SCOPED_TRACE("image pixel " + std::to_string(x) + "," + std::to_string(y));
        const size_t at = (static_cast<size_t>(y) * 120 + x) * 3;
        const int sx = (x << step) / 8, sy = (y << step) / 8;
        EXPECT_EQ(GetPixel(dc, sx, sy), RGB(page.rgb[at], page.rgb[at + 1], page.rgb[at + 2]));
    }
    ReleaseDC(preview, dc);
    // Nothing chosen yet: the size text is the whole page, 120 × 80 × 3 bytes = 28.1 K.
    char size[32] = {};
    GetDlgItemTextA(dialog, IDC_SIZE_TEXT, size, sizeof size);
    EXPECT_STREQ(size, "28.1 K");

    // The area typed in inches becomes pixels at 200 dpi: top 20, left 40, width 50, height 30.
    for (auto [id, text] : {std::pair{IDC_AREA_TOP, "0.1"},
                            {IDC_AREA_LEFT, "0.2"},
                            {IDC_AREA_WIDTH, "0.25"},
                            {IDC_AREA_HEIGHT, "0.15"}}) {
        HWND edit = GetDlgItem(basic, id);
        ASSERT_TRUE(ScriptedUser::selectAll(edit));
        ASSERT_TRUE(ScriptedUser::type(edit, text));
    }
    GetDlgItemTextA(dialog, IDC_SIZE_TEXT, size, sizeof size);
    EXPECT_STREQ(size, "4.3 K"); // 50 × 30 × 3 = 4500 bytes
    // A fifth decimal is refused in inches: the field keeps what it had.
    HWND top = GetDlgItem(basic, IDC_AREA_TOP);
    ASSERT_TRUE(ScriptedUser::selectAll(top));
    ASSERT_TRUE(ScriptedUser::type(top, "0.1005"));
    char topText[16] = {};
    GetWindowTextA(top, topText, sizeof topText);
    EXPECT_STREQ(topText, "0.100");

    // Scan on the platen glass cuts the area from the held image: no new server page.
    ASSERT_TRUE(ScriptedUser::clickItem(dialog, IDOK));
    EXPECT_EQ(collectNotices(), std::vector<TW_UINT16>{MSG_XFERREADY});
    TW_IMAGEINFO info{};
    ASSERT_EQ(ds(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(TW_INT32{info.ImageWidth}, 50);
    EXPECT_EQ(TW_INT32{info.ImageLength}, 30);
    std::vector<uint8_t> expected;
    for (size_t row = 20; row < 50; ++row)
        expected.insert(expected.end(), page.rgb.begin() + static_cast<long>((row * 120 + 40) * 3),
                        page.rgb.begin() + static_cast<long>((row * 120 + 90) * 3));
    TW_UINT16 last = 0;
    EXPECT_EQ(transferPage(&last), expected);
    EXPECT_EQ(sentCount("GET_IMAGE"), 1);
}

// The ways a person cancels the transfer window: its Cancel button, Escape where the window has
// the keyboard, and the caption's close box.
enum class CancelWay { Button, Escape, CloseBox };

class ProgressCancelTest : public ScanDialogManagerTest, public ::testing::WithParamInterface<CancelWay> {};

TEST_P(ProgressCancelTest, CancelInTheProgressDialogCancelsTheServerJob) {
    server_.addPlatenPage(makePage(16, 4, 5));
    scanserver::Reply notReady;
    notReady.notReady = true;
    for (int i = 0; i < 20; ++i)
        server_.script("READY_BEGIN_JOB", notReady);
    enable();
    // While the job waits for the page, the user cancels the progress dialog.
    bool pressed = false;
    const CancelWay way = GetParam();
    ScriptedUser::whenIdle(
        [&pressed, way](HWND progress) {
            switch (way) {
            case CancelWay::Button:
                pressed = ScriptedUser::clickItem(progress, IDCANCEL);
                break;
            case CancelWay::Escape: {
                HWND focus = GetFocus();
                pressed = (focus == progress || IsChild(progress, focus)) &&
                          ScriptedUser::pressKey(focus, VK_ESCAPE);
                break;
            }
            case CancelWay::CloseBox:
                pressed = ScriptedUser::closeWindow(progress);
                break;
            }
        },
        "データ転送中");
    ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, IDOK));
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(collectNotices().empty()); // nothing to transfer
    // The job stops at its next check with the server's cancel command for the phase it is in;
    // no page is started.
    const std::vector<std::string> sent = commands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "CANCEL_BEGIN_JOB");
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "BEGIN_SCANPAGE"), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "GET_IMAGE"), 0);
    TW_IMAGEINFO info{};
    EXPECT_EQ(ds(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE); // still state 5
    EXPECT_EQ(condition(), TWCC_SEQERROR);
    EXPECT_TRUE(IsWindowEnabled(gHost.dialog)); // the dialog is usable again
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgressCancelTest,
                         ::testing::Values(CancelWay::Button, CancelWay::Escape, CancelWay::CloseBox),
                         [](const ::testing::TestParamInfo<CancelWay>& info) {
                             switch (info.param) {
                             case CancelWay::Button:
                                 return std::string("Button");
                             case CancelWay::Escape:
                                 return std::string("Escape");
                             case CancelWay::CloseBox:
                                 return std::string("CloseBox");
                             }
                             return std::string("Unknown");
                         });

TEST_F(ScanDialogManagerTest, CloseScanAndPrescanAreDisabledWhileAProgressWindowHoldsTheDialog) {
    // While a prescan or scan runs its progress window, the dialog takes no click: its Close, Scan
    // and Prescan are drawn disabled then, not ready and doing nothing, and are usable again
    // afterwards.
    struct Row {
        const char* why;
        int button;
        const char* progress; ///< the progress window's caption
    } rows[] = {
        {"prescan", IDC_PRESCAN, "処理中"},
        {"scan", IDOK, "データ転送中"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        server_.addPlatenPage(makePage(16, 4, 11));
        scanserver::Reply notReady;
        notReady.notReady = true;
        for (int i = 0; i < 20; ++i)
            server_.script("READY_BEGIN_JOB", notReady);
        enable();
        HWND dialog = gHost.dialog;
        const int held[] = {IDCANCEL, IDOK, IDC_PRESCAN};
        for (int id : held) {
            ASSERT_NE(GetDlgItem(dialog, id), nullptr) << id;
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;
        }
        bool seen = false, dialogEnabled = true;
        std::vector<int> drawnReady; // the buttons that looked ready while the dialog was held
        ScriptedUser::whenIdle(
            [&](HWND progress) {
                seen = true;
                for (int id : held)
                    if (IsWindowEnabled(GetDlgItem(dialog, id)))
                        drawnReady.push_back(id);
                dialogEnabled = IsWindowEnabled(dialog) != FALSE;
                ScriptedUser::clickItem(progress, IDCANCEL);
            },
            row.progress);
        ASSERT_TRUE(ScriptedUser::clickItem(dialog, row.button));
        ASSERT_TRUE(seen) << "no progress window came";
        EXPECT_FALSE(dialogEnabled);
        EXPECT_EQ(drawnReady, std::vector<int>{}) << "a button looked ready while the dialog took no click";
        // Cancelled: the dialog and its buttons are usable again.
        EXPECT_TRUE(IsWindowEnabled(dialog));
        for (int id : held)
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;
        EXPECT_TRUE(collectNotices().empty());
        disable();
    }
}

TEST_F(ScanDialogManagerTest, CloseInTheDialogIsQueuedAndNeverDestroysTheDialogInsideItsHandler) {
    // The dialog's Close button, and the caption's close box (a desktop's close button), which
    // works as Close does.
    const struct {
        const char* why;
        bool (*close)(HWND dialog);
    } ways[] = {
        {"the Close button", [](HWND dialog) { return ScriptedUser::clickItem(dialog, IDCANCEL); }},
        {"the close box", [](HWND dialog) { return ScriptedUser::closeWindow(dialog); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.why);
        enable();
        HWND dialog = gHost.dialog;
        ASSERT_TRUE(way.close(dialog));
        // The close request waits in the manager's queue; the dialog is still there.
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_EQ(collectNotices(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
        EXPECT_TRUE(IsWindow(dialog));
        disable(); // the application's answer to the request
        EXPECT_FALSE(IsWindow(dialog));
    }
}

TEST_F(ScanDialogManagerTest, AScannerListThatFailedIsToldOnceByWhatFailedNeverAsNoScanner) {
    // Prescan and Scan ask the server for its scanners first. A list that could not be had gets
    // one message box, the one that says what failed; "no scanner was found" is only for a server
    // that answered the list without a scanner. Nothing more is asked of the server either way.
    // Each case has a server of its own, named by the source's profile.
    const inettest::RefusingPort closed;
    std::string utf16;
    for (char c : std::string("Y_RESULT=0\nY_IIT_NUMBER=1\nY_IIT_NAME_1=Scanner-1\n"))
        utf16 += std::string{c, '\0'};
    using Prepare = std::function<void(scanserver::ScanServer&)>;
    const auto listAnswer = [](scanserver::Reply reply) -> Prepare {
        return [reply](scanserver::ScanServer& server) { server.script("GET_IIT_LIST", reply); };
    };
    scanserver::Reply inUse;
    inUse.result = 16420;
    inUse.status = 0x10050100;
    inUse.recover = 1;
    inUse.repeat = true;
    scanserver::Reply dropped;
    dropped.cut = scanserver::Cut::DropBeforeAnswer;
    dropped.repeat = true;
    scanserver::Reply wide;
    wide.useRaw = true;
    wide.raw = "Y_RESULT=0\nY_IIT_NUMBER=1\nY_IIT_NAME_1=" + std::string(70000, 'n') + "\n";
    scanserver::Reply twoByte;
    twoByte.useRaw = true;
    twoByte.raw = utf16;
    scanserver::Reply noText;
    noText.result = 16407; // a transport failure by the server's word, with no error of the network:
                           // the job names the server's answer with its codes
    const Prepare noScanner = [](scanserver::ScanServer& server) { server.setScanners({}); };
    struct Row {
        const char* why;
        int button;
        Prepare prepare;
        std::string port; ///< written in the profile in place of the server's
        std::string message;
    } rows[] = {
        {"the scanner in use, asked ten times", IDC_PRESCAN, listAnswer(inUse), "",
         "スキャンに失敗しました。\nプリンターのスキャンサービスは現在使用中です。"},
        {"a port no TCP port has", IDOK, nullptr, "65536",
         "サーバーのポート番号(65536)が正しくありません。1～65535の範囲で指定してください。"},
        {"a port nothing listens on", IDC_PRESCAN, nullptr, std::to_string(closed.port()),
         "サーバーへの接続に失敗しました。 (12029)"},
        {"a server that closes every connection", IDOK, listAnswer(dropped), "",
         "サーバーへの接続が切断されました。 (12030)"},
        {"a list over 64 KB", IDC_PRESCAN, listAnswer(wide), "", "CGIとの通信エラー(データ過不足)"},
        {"a list in UTF-16", IDOK, listAnswer(twoByte), "", "CGIとの通信エラー(データ過不足)"},
        {"a failure without a text of its own", IDC_PRESCAN, listAnswer(noText), "",
         "サーバーでエラーが発生しました。（16407、0)"},
        {"a server without a scanner, by Prescan", IDC_PRESCAN, noScanner, "",
         "スキャナが見つかりませんでした。"},
        {"a server without a scanner, by Scan", IDOK, noScanner, "", "スキャナが見つかりませんでした。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        scanserver::ScanServer server;
        ASSERT_TRUE(server.start(0));
        if (row.prepare)
            row.prepare(server);
        // The profile is read when the source is opened.
        ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_), TWRC_SUCCESS);
        std::ofstream(root_ / "data/Lumora Hub/netsource.INI")
            << "[Debug]\nhttp port=" << (row.port.empty() ? std::to_string(server.port()) : row.port) << "\n";
        ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_), TWRC_SUCCESS);
        enable();
        ScriptedUser::reset();
        ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, row.button));
        std::vector<std::string> boxes;
        for (const sdui::TranscriptEntry& e : ScriptedUser::transcript())
            if (e.kind == sdui::TranscriptEntry::Kind::MessageBox)
                boxes.push_back(e.text);
        EXPECT_EQ(boxes, std::vector<std::string>{row.message});
        for (const scanserver::LoggedRequest& request : server.requests())
            EXPECT_EQ(request.command(), "GET_IIT_LIST");
        EXPECT_TRUE(IsWindowEnabled(gHost.dialog));
        disable();
    }
}

// What the application does from a message box's loop: the class library hands each message
// of a dialog's or a message box's loop to the application's message filter.
struct CloseFromTheFilter {
    std::function<void()> close;
    bool asked = false;
};
CloseFromTheFilter gCloseFromTheFilter;

LRESULT CALLBACK closeFromTheMessageBoxLoop(int code, WPARAM, LPARAM) {
    CloseFromTheFilter& c = gCloseFromTheFilter;
    if (code == MSGF_MESSAGEBOX && !c.asked && c.close) {
        c.asked = true;
        gHost.echo = false;
        c.close();
    }
    return 0;
}

TEST_F(ScanDialogManagerTest, TheApplicationsCloseFromAMessageBoxOfTheDialogsScanWaitsForTheScanToReturn) {
    // Scan finds no scanner and says so in a message box. The box's loop hands its messages to
    // the application, which may disable and close the source there (its close request came
    // meanwhile): the window and the source must stay for the Scan under the box, and go once it
    // has returned.
    server_.script("GET_IIT_LIST", scanserver::Reply{1, 0, 0});
    enable();
    HWND dialog = gHost.dialog;
    TW_UINT16 disabled = 0, closed = 0, disableCondition = 0;
    bool windowStayed = false;
    gCloseFromTheFilter = CloseFromTheFilter{};
    gCloseFromTheFilter.close = [&] {
        TW_USERINTERFACE ui{TRUE, FALSE, window_};
        disabled = ds(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        if (disabled == TWRC_FAILURE)
            disableCondition = condition();
        closed = dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_);
        windowStayed = IsWindow(dialog) != FALSE;
    };
    HHOOK hook = SetWindowsHookExA(WH_MSGFILTER, closeFromTheMessageBoxLoop, nullptr, 0);
    ASSERT_NE(hook, nullptr);
    gHost.echo = true;
    PostMessageA(window_, kEcho, 0, 0);
    const bool clicked = ScriptedUser::clickItem(dialog, IDOK);
    UnhookWindowsHookEx(hook);
    gHost.echo = false;
    gCloseFromTheFilter = CloseFromTheFilter{};
    ASSERT_TRUE(clicked);
    ASSERT_EQ(ScriptedUser::transcript().size(), 1u) << "the scanner list's message";
    EXPECT_EQ(disabled, TWRC_FAILURE);
    EXPECT_EQ(disableCondition, TWCC_SEQERROR);
    EXPECT_EQ(closed, TWRC_FAILURE);
    EXPECT_TRUE(windowStayed);
    EXPECT_TRUE(IsWindow(dialog));
    disable(); // asked again once the Scan has returned
    EXPECT_FALSE(IsWindow(dialog));
}

// The close box pressed once the server has a command that takes its time.
struct CloseDuringACommand {
    const scanserver::ScanServer* server = nullptr;
    std::string command;
    HWND dialog = nullptr;
    bool closed = false;
};
CloseDuringACommand gCloseDuring;

void CALLBACK closeOnceTheCommandIsAsked(HWND, UINT, UINT_PTR, DWORD) {
    CloseDuringACommand& c = gCloseDuring;
    if (c.closed || c.server->requests(c.command).empty())
        return;
    c.closed = true;
    ScriptedUser::closeWindow(c.dialog);
}

TEST_F(ScanDialogManagerTest, TheCloseBoxActsWhileScanWaitsForTheServer) {
    // The server answers with "102 Processing" for 10 s. The dialog's windows are worked meanwhile:
    // the close box cancels the work, and the close is done once the work has returned, never
    // inside it (the job that runs the command is on the stack); no message is shown.
    struct Row {
        const char* why;
        const char* command;
        std::vector<std::string> sent;
    } rows[] = {
        {"the scanner list", "GET_IIT_LIST", {"GET_IIT_LIST"}},
        {"the server job", "BEGIN_JOB", {"GET_IIT_LIST", "BEGIN_JOB"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        server_.script(row.command, scanserver::slowHead(100, 0, 10000));
        const std::size_t sentBefore = commands().size();
        enable();
        HWND dialog = gHost.dialog;
        gCloseDuring = CloseDuringACommand{&server_, row.command, dialog, false};
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, &closeOnceTheCommandIsAsked);
        const long long waited0 = server_.answerWaitedMs();
        ASSERT_TRUE(ScriptedUser::clickItem(dialog, IDOK));
        KillTimer(nullptr, timer);
        EXPECT_TRUE(gCloseDuring.closed) << "no message was worked while the server was asked";
        // On the server's clock: the interim answers would have gone on for 10 s of it.
        EXPECT_LT(server_.answerWaitedMs() - waited0, 5000) << "the close waited for the server";
        const std::vector<std::string> all = commands();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(sentBefore), all.end()),
                  row.sent);
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_EQ(collectNotices(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
        for (const sdui::TranscriptEntry& e : ScriptedUser::transcript())
            EXPECT_NE(e.kind, sdui::TranscriptEntry::Kind::MessageBox) << e.text;
        disable();
        EXPECT_FALSE(IsWindow(dialog));
    }
}

// The person closes the dialog, or the application disables the source, while the application
// reads a page that the server sends slowly.
struct GoDuringAPage {
    std::function<bool()> underWay; // the page is far enough along
    std::function<void()> go;
    bool done = false;
};
GoDuringAPage gGoDuring;

void CALLBACK goOnceThePageIsUnderWay(HWND, UINT, UINT_PTR, DWORD) {
    GoDuringAPage& g = gGoDuring;
    if (g.done || !g.underWay || !g.underWay())
        return;
    g.done = true;
    g.go();
}

TEST_F(ScanDialogManagerTest, GoingWhileAPageIsReadCancelsThePageAndActsOnceTheTransferHasReturned) {
    // The job works messages while it waits for the page's start or its bytes: a close or a
    // disable handled there must not free the job under the transfer. The page is cancelled
    // (nothing more of it is handed out), the close request reaches the application and the
    // disable is refused until the transfer has returned; the page taken before is whole.
    enum class Transfer { Memory, Native, File };
    enum class Way { CloseBox, Disable };
    const std::vector<std::string> cancelPage = {"CANCEL_GET_IMAGE", "END_JOB"},
                                   pageNotStarted = {"BEGIN_GET_IMAGE", "END_JOB"};
    struct Row {
        const char* why;
        Transfer transfer;
        Way way;
        const char* slow; ///< GET_IMAGE: the bytes come slowly; BEGIN_GET_IMAGE: the page's start does
        const std::vector<std::string>& tail; ///< the last commands the server gets
    } rows[] = {
        {"memory transfer, the close box", Transfer::Memory, Way::CloseBox, "GET_IMAGE", cancelPage},
        {"memory transfer, the application disables", Transfer::Memory, Way::Disable, "GET_IMAGE",
         cancelPage},
        {"native transfer, the close box", Transfer::Native, Way::CloseBox, "GET_IMAGE", cancelPage},
        {"native transfer, the application disables", Transfer::Native, Way::Disable, "GET_IMAGE",
         cancelPage},
        {"file transfer, the close box", Transfer::File, Way::CloseBox, "GET_IMAGE", cancelPage},
        {"file transfer, the application disables", Transfer::File, Way::Disable, "GET_IMAGE", cancelPage},
        {"memory transfer, the close box at the page's start", Transfer::Memory, Way::CloseBox,
         "BEGIN_GET_IMAGE", pageNotStarted},
        {"native transfer, the close box at the page's start", Transfer::Native, Way::CloseBox,
         "BEGIN_GET_IMAGE", pageNotStarted},
        {"file transfer, the close box at the page's start", Transfer::File, Way::CloseBox, "BEGIN_GET_IMAGE",
         pageNotStarted},
    };
    const fs::path file = root_ / "page.bmp";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        server_.setImagePace(0);
        const scanserver::Page second = makePage(40, 30, 8);
        ASSERT_NO_FATAL_FAILURE(scanTwoFeederPagesAndTakeTheFirst(makePage(40, 30, 7), second));
        HWND dialog = gHost.dialog;
        EXPECT_EQ(endTransfer(), -1);

        // The second page's bytes come at 1000 a second (3.6 s for its 3600), or its start takes
        // 10 s of interim answers.
        const std::string slow = row.slow;
        if (slow == "GET_IMAGE")
            server_.setImagePace(1000);
        else
            server_.script(slow, scanserver::slowHead(100, 0, 10000));
        const std::size_t slowBefore = server_.requests(slow).size();
        int strips = 0;
        TW_UINT16 refusedRc = 0, refusedCondition = 0;
        gGoDuring = GoDuringAPage{};
        gGoDuring.underWay = [&] {
            // A memory transfer of the bytes goes once the application has had a strip.
            return server_.requests(slow).size() > slowBefore &&
                   (row.transfer != Transfer::Memory || slow != "GET_IMAGE" || strips > 0);
        };
        bool closedInside = false;
        gGoDuring.go = [&] {
            if (row.way == Way::CloseBox) {
                ScriptedUser::closeWindow(dialog);
                closedInside = closeRequestWaits();
                return;
            }
            TW_USERINTERFACE ui{TRUE, FALSE, window_};
            refusedRc = ds(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
            refusedCondition = condition();
        };
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, &goOnceThePageIsUnderWay);
        TW_UINT16 rc = 0;
        std::vector<uint8_t> got;
        switch (row.transfer) {
        case Transfer::Memory: {
            TW_IMAGEINFO info{};
            EXPECT_EQ(ds(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
            std::vector<uint8_t> buffer(300);
            for (int i = 0; i < 1000; ++i) {
                TW_IMAGEMEMXFER xfer{};
                xfer.Memory.Length = static_cast<TW_UINT32>(buffer.size());
                xfer.Memory.TheMem = buffer.data();
                rc = ds(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
                if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE)
                    break;
                got.insert(got.end(), buffer.begin(), buffer.begin() + TW_UINT32{xfer.BytesWritten});
                ++strips;
                if (rc == TWRC_XFERDONE)
                    break;
            }
            break;
        }
        case Transfer::Native: {
            TW_HANDLE handle = nullptr;
            rc = ds(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
            if (handle != nullptr)
                GlobalFree(handle);
            break;
        }
        case Transfer::File: {
            TW_SETUPFILEXFER setup{};
            std::strncpy(setup.FileName, file.c_str(), sizeof setup.FileName - 1);
            setup.Format = TWFF_BMP;
            ASSERT_EQ(ds(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
            rc = ds(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
            break;
        }
        }
        KillTimer(nullptr, timer);
        ASSERT_TRUE(gGoDuring.done) << "no message was worked while the page was read";
        gGoDuring = GoDuringAPage{};
        EXPECT_EQ(rc, TWRC_CANCEL);
        // What was handed out of the cancelled page is its own bytes, from its start.
        const std::vector<uint8_t> secondBytes = scanserver::pageBytes(second, 0);
        ASSERT_LT(got.size(), secondBytes.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), secondBytes.begin()));
        if (row.transfer == Transfer::File)
            EXPECT_FALSE(fs::exists(file)) << "a cancelled page left its file";
        // The server's page is cancelled and its job ended.
        const std::vector<std::string> sent = commands();
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(sent.end() - 2, sent.end()), row.tail);
        if (row.way == Way::CloseBox) {
            EXPECT_FALSE(closedInside) << "the close was done inside the transfer";
            EXPECT_EQ(collectNotices(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
        } else {
            EXPECT_EQ(refusedRc, TWRC_FAILURE);
            EXPECT_EQ(refusedCondition, TWCC_SEQERROR);
            EXPECT_TRUE(collectNotices().empty());
        }
        EXPECT_TRUE(IsWindow(dialog));
        // The application ends the transfer and answers the close, or asks again.
        EXPECT_EQ(endTransfer(), 0);
        disable();
        EXPECT_FALSE(IsWindow(dialog));
        for (const sdui::TranscriptEntry& e : ScriptedUser::transcript())
            EXPECT_NE(e.kind, sdui::TranscriptEntry::Kind::MessageBox) << e.text;
    }
}

TEST_F(ScanDialogManagerTest, AGoodPageWhoseEndOfJobIsNeverAnsweredLeavesTheDialogUsableAtOnce) {
    // A one-page platen scan whose END_JOB the server never answers: the page is the application's,
    // the end of the job is given up after a second with the windows worked meanwhile, and the
    // dialog's Close acts at once afterwards.
    const scanserver::Page platen = makePage(24, 8, 13);
    server_.addPlatenPage(platen);
    scanserver::Reply silent;
    silent.hang = true;
    server_.script("END_JOB", silent);
    enable();
    ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, IDOK));
    ASSERT_EQ(collectNotices(), std::vector<TW_UINT16>{MSG_XFERREADY});
    TW_UINT16 last = 0;
    EXPECT_EQ(transferPage(&last), scanserver::pageBytes(platen, 0));
    EXPECT_EQ(last, TWRC_XFERDONE);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(endTransfer(), 0);
    // The server's receive limit is a minute: a call held by it, not by the short bound, takes that
    // long, so the bound here leaves a busy machine room.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15))
        << "the unanswered END_JOB held the call";
    EXPECT_EQ(sentCount("END_JOB"), 1);
    EXPECT_TRUE(IsWindowEnabled(gHost.dialog));
    const auto closing = std::chrono::steady_clock::now();
    ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, IDCANCEL));
    EXPECT_EQ(collectNotices(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(15)) << "Close was held";
    disable();
    EXPECT_EQ(sentCount("END_JOB"), 1) << "the job was ended again at close";
}

TEST_F(ScanDialogManagerTest, CancelWhileTheNextFeederPageIsMadeReadyEndsTheServerJobAtOnce) {
    // The transfer window's Cancel while the scanner makes the second page ready, with a server
    // that never answers CANCEL_SCANPAGE: the cancel is given up soon, its notice goes, and the
    // server job is ended before the application's call returns, not when the dialog closes. Close
    // afterwards sends nothing more.
    scanserver::Reply ready, notReady, silent;
    notReady.notReady = true;
    notReady.repeat = true;
    silent.hang = true;
    server_.script("READY_SCANPAGE", ready);
    server_.script("READY_SCANPAGE", notReady);
    server_.script("CANCEL_SCANPAGE", silent);
    ASSERT_NO_FATAL_FAILURE(scanTwoFeederPagesAndTakeTheFirst(makePage(40, 30, 11), makePage(40, 30, 12)));
    bool pressed = false;
    ScriptedUser::whenIdle(
        [&pressed](HWND progress) { pressed = ScriptedUser::clickItem(progress, IDCANCEL); }, "データ転送中");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(endTransfer(), 0);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(pressed) << "the transfer window was not up while the page was awaited";
    EXPECT_LT(took, std::chrono::seconds(3)) << "the unanswered cancel held the call";
    const std::vector<std::string> sent = commands();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(sent.end() - 2, sent.end()),
              (std::vector<std::string>{"CANCEL_SCANPAGE", "END_JOB"}));
    HWND notice = FindWindowA(nullptr, "キャンセル処理中");
    EXPECT_FALSE(notice != nullptr && IsWindowVisible(notice)) << "the cancel notice stayed up";
    EXPECT_TRUE(IsWindowEnabled(gHost.dialog));
    ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, IDCANCEL));
    EXPECT_EQ(collectNotices(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    disable();
    EXPECT_EQ(sentCount("CANCEL_SCANPAGE"), 1) << "the cancel was sent again at close";
    EXPECT_EQ(sentCount("END_JOB"), 1);
}

TEST_F(ScanDialogManagerTest, TheTransferWindowsCancelClickedBetweenTwoFeederPagesStopsTheJobBeforeTheNext) {
    // Three feeder pages at full speed. Between the second page's end and the third's transfer
    // (the application saving the page) the transfer window stays on the screen: its Cancel,
    // clicked then, stops the job before anything of the third page is asked for, whether the
    // click is worked at once or waits in the queue until the next transfer. The job ends once.
    for (const bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "the click waits in the queue" : "the click is worked at once");
        ScriptedUser::reset();
        const std::vector<scanserver::Page> stack = {makePage(20, 6, 31), makePage(20, 6, 32),
                                                     makePage(20, 6, 33)};
        for (const auto& page : stack)
            server_.addFeederPage(page);
        const std::size_t imagesBefore = server_.requests("GET_IMAGE").size();
        const long endsBefore = sentCount("END_JOB");
        enable();
        if (IsDlgButtonChecked(gHost.dialog, IDC_FEEDER) != BST_CHECKED) {
            ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, IDC_FEEDER));
        }
        ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, IDOK));
        ASSERT_EQ(collectNotices(), std::vector<TW_UINT16>{MSG_XFERREADY});
        TW_UINT16 last = 0;
        for (std::size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE("feeder page " + std::to_string(i + 1));
            EXPECT_EQ(transferPage(&last), scanserver::pageBytes(stack[i], 0));
            EXPECT_EQ(last, TWRC_XFERDONE);
            ASSERT_EQ(endTransfer(), -1);
        }
        HWND transfer = FindWindowA(nullptr, "データ転送中");
        ASSERT_TRUE(transfer != nullptr && IsWindowVisible(transfer))
            << "no transfer window between two pages: a click falls on nothing";
        const std::size_t sentBeforeClick = commands().size();
        if (queued) {
            HWND cancel = GetDlgItem(transfer, IDCANCEL);
            ASSERT_TRUE(cancel != nullptr && IsWindowEnabled(cancel));
            ASSERT_TRUE(PostMessageA(cancel, BM_CLICK, 0, 0));
        } else {
            ASSERT_TRUE(ScriptedUser::clickItem(transfer, IDCANCEL));
        }
        EXPECT_TRUE(transferPage(&last).empty());
        EXPECT_EQ(last, TWRC_CANCEL);
        EXPECT_EQ(endTransfer(), 0);
        EXPECT_EQ(server_.requests("GET_IMAGE").size(), imagesBefore + 2) << "the third page was read";
        const std::vector<std::string> sent = commands();
        for (std::size_t i = sentBeforeClick; i < sent.size(); ++i)
            EXPECT_TRUE(sent[i] == "CANCEL_SCANPAGE" || sent[i] == "END_JOB")
                << sent[i] << " sent after Cancel";
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), "END_JOB");
        EXPECT_FALSE(IsWindow(transfer) && IsWindowVisible(transfer)) << "the transfer window stayed up";
        EXPECT_TRUE(IsWindowEnabled(gHost.dialog)) << "the dialog is not the person's again";
        disable();
        EXPECT_EQ(sentCount("END_JOB"), endsBefore + 1) << "the job was not ended once";
        // No message box was needed for a cancel.
        for (const auto& entry : ScriptedUser::transcript())
            EXPECT_NE(entry.kind, sdui::TranscriptEntry::Kind::MessageBox) << entry.text;
    }
}

TEST_F(ScanDialogManagerTest, ScanPressedWhileTheJobIsEndedStartsNothingAndThePersonIsToldOnce) {
    // The second feeder page fails (its readiness answers 500), or the person cancels while it is
    // awaited, and the server answers neither the page's cancel nor END_JOB: each is given up after
    // its bound, with the windows worked meanwhile. The dialog is held all that time: Scan is drawn
    // disabled, and a press of Scan, clicked or posted, starts nothing, while Close stays the
    // person's once a failure has taken the transfer window down. The job is ended once and a
    // failure told in one box.
    struct Row {
        const char* why;
        bool failed;         ///< the page fails; else the person cancels the wait for it
        const char* pressAt; ///< the end command under way when Scan is pressed
        long boxes;
    } rows[] = {
        {"the page fails, pressed during its cancel", true, "CANCEL_SCANPAGE", 1},
        {"the page fails, pressed during END_JOB", true, "END_JOB", 1},
        {"the person cancels, pressed during END_JOB", false, "END_JOB", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScriptedUser::reset();
        const std::size_t jobsBefore = server_.requests("BEGIN_JOB").size(),
                          cancelsBefore = server_.requests("CANCEL_SCANPAGE").size(),
                          endsBefore = server_.requests("END_JOB").size();
        scanserver::Reply ready, second, silent;
        if (row.failed) {
            second.httpStatus = 500;
        } else {
            second.notReady = true;
            second.repeat = true;
        }
        silent.hang = true;
        server_.script("READY_SCANPAGE", ready);
        server_.script("READY_SCANPAGE", second);
        server_.script("CANCEL_SCANPAGE", silent);
        server_.script("END_JOB", silent);
        ASSERT_NO_FATAL_FAILURE(
            scanTwoFeederPagesAndTakeTheFirst(makePage(40, 30, 14), makePage(40, 30, 15)));
        HWND dialog = gHost.dialog;
        if (!row.failed)
            ScriptedUser::whenIdle([](HWND progress) { ScriptedUser::clickItem(progress, IDCANCEL); },
                                   "データ転送中");
        bool scanDrawn = true, closeDrawn = true, clicked = true;
        const std::string pressAt = row.pressAt;
        const std::size_t pressAfter = server_.requests(pressAt).size();
        gGoDuring = GoDuringAPage{};
        gGoDuring.underWay = [&] { return server_.requests(pressAt).size() > pressAfter; };
        gGoDuring.go = [&] {
            scanDrawn = IsWindowEnabled(GetDlgItem(dialog, IDOK));
            closeDrawn = IsWindowEnabled(GetDlgItem(dialog, IDCANCEL));
            clicked = ScriptedUser::clickItem(dialog, IDOK);
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        };
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, &goOnceThePageIsUnderWay);
        EXPECT_EQ(endTransfer(), 0);
        KillTimer(nullptr, timer);
        ASSERT_TRUE(gGoDuring.done) << "no message was worked while the job was ended";
        gGoDuring = GoDuringAPage{};
        EXPECT_FALSE(scanDrawn) << "Scan was drawn enabled while the job was ended";
        // After a failure the transfer window is gone and Close is the person's; after the person's
        // Cancel the transfer window holds the dialog until the cancelled job has ended.
        EXPECT_EQ(closeDrawn, row.failed) << "Close was drawn as it should not be while the job was ended";
        EXPECT_FALSE(clicked) << "Scan took a click while the job was ended";
        // Whatever the press left in the queue is worked before the count is taken.
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        const std::vector<std::string> sent = commands();
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(sent.end() - 2, sent.end()),
                  (std::vector<std::string>{"CANCEL_SCANPAGE", "END_JOB"}));
        EXPECT_EQ(server_.requests("BEGIN_JOB").size() - jobsBefore, 1u) << "the press started another scan";
        EXPECT_EQ(server_.requests("CANCEL_SCANPAGE").size() - cancelsBefore, 1u);
        EXPECT_EQ(server_.requests("END_JOB").size() - endsBefore, 1u);
        long boxes = 0;
        for (const sdui::TranscriptEntry& e : ScriptedUser::transcript())
            boxes += e.kind == sdui::TranscriptEntry::Kind::MessageBox;
        EXPECT_EQ(boxes, row.boxes);
        // The job ended, the dialog is the person's again, Scan as it was before.
        EXPECT_TRUE(IsWindowEnabled(dialog));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)));
        EXPECT_TRUE(collectNotices().empty());
        disable();
    }
}

TEST_F(ScanDialogManagerTest, CloseClickedWhileTheJobIsEndedIsDoneWhenTheEndIsDone) {
    // The server answers no END_JOB: after a good platen page, and after a feeder page that failed.
    // Close clicked while END_JOB waits takes the click, Scan and Prescan do not, and the dialog
    // is closed once the end has been given up, within the call that ended the job.
    struct Row {
        const char* why;
        bool feeder; ///< the second feeder page fails; else a good platen page
        long boxes;
    } rows[] = {
        {"a good platen page", false, 0},
        {"a failed feeder page", true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScriptedUser::reset();
        const std::size_t endsBefore = server_.requests("END_JOB").size(),
                          jobsBefore = server_.requests("BEGIN_JOB").size();
        scanserver::Reply silent;
        silent.hang = true;
        server_.script("END_JOB", silent);
        if (row.feeder) {
            scanserver::Reply second;
            second.httpStatus = 500;
            server_.script("READY_SCANPAGE", scanserver::Reply{});
            server_.script("READY_SCANPAGE", second);
            ASSERT_NO_FATAL_FAILURE(
                scanTwoFeederPagesAndTakeTheFirst(makePage(40, 30, 16), makePage(40, 30, 17)));
        } else {
            const scanserver::Page platen = makePage(24, 8, 18);
            server_.addPlatenPage(platen);
            enable();
            if (IsDlgButtonChecked(gHost.dialog, IDC_PLATEN) != BST_CHECKED)
                ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, IDC_PLATEN));
            ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, IDOK));
            ASSERT_EQ(collectNotices(), std::vector<TW_UINT16>{MSG_XFERREADY});
            TW_UINT16 last = 0;
            EXPECT_EQ(transferPage(&last), scanserver::pageBytes(platen, 0));
            ASSERT_EQ(last, TWRC_XFERDONE);
        }
        HWND dialog = gHost.dialog;
        bool closeTaken = false, scanTaken = true, prescanTaken = true;
        gGoDuring = GoDuringAPage{};
        gGoDuring.underWay = [&] { return server_.requests("END_JOB").size() > endsBefore; };
        gGoDuring.go = [&] {
            scanTaken = ScriptedUser::clickItem(dialog, IDOK);
            prescanTaken = ScriptedUser::clickItem(dialog, IDC_PRESCAN);
            closeTaken = ScriptedUser::clickItem(dialog, IDCANCEL);
        };
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, &goOnceThePageIsUnderWay);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(endTransfer(), 0);
        const auto took = std::chrono::steady_clock::now() - started;
        KillTimer(nullptr, timer);
        ASSERT_TRUE(gGoDuring.done) << "no message was worked while the job was ended";
        gGoDuring = GoDuringAPage{};
        EXPECT_TRUE(closeTaken) << "Close took no click while the job was ended";
        EXPECT_FALSE(scanTaken) << "Scan took a click while the job was ended";
        EXPECT_FALSE(prescanTaken) << "Prescan took a click while the job was ended";
        // The server's receive limit is a minute: a call held by it, not by the end's bound, takes
        // that long.
        EXPECT_LT(took, std::chrono::seconds(15));
        EXPECT_EQ(collectNotices(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ}) << "the Close was lost";
        EXPECT_EQ(server_.requests("END_JOB").size() - endsBefore, 1u);
        EXPECT_EQ(server_.requests("BEGIN_JOB").size() - jobsBefore, 1u) << "a press started a scan";
        long boxes = 0;
        for (const sdui::TranscriptEntry& e : ScriptedUser::transcript())
            boxes += e.kind == sdui::TranscriptEntry::Kind::MessageBox;
        EXPECT_EQ(boxes, row.boxes);
        disable();
    }
}

// What was on the screen when the source's message box was made.
struct BoxLook {
    bool boxSeen = false;
    bool windowAtBox = false;
};
BoxLook gBoxLook;

LRESULT CALLBACK lookBehindTheBox(int code, WPARAM wParam, LPARAM lParam) {
    const auto* create = reinterpret_cast<const CBT_CREATEWNDA*>(lParam);
    if (code == HCBT_CREATEWND && create != nullptr && create->lpcs != nullptr &&
        create->lpcs->lpszName != nullptr && std::string(create->lpcs->lpszName) == "Error") {
        gBoxLook.boxSeen = true;
        HWND transfer = FindWindowA(nullptr, "データ転送中");
        gBoxLook.windowAtBox = transfer != nullptr && IsWindowVisible(transfer);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(ScanDialogManagerTest, EveryFailureTakesTheTransferWindowDownBeforeItsBox) {
    // A platen page that fails as the scan starts or while its image is read: when the box comes,
    // the transfer window is gone, whatever the failure.
    scanserver::Reply refused; // "the printer's scan service is in use", without recovery
    refused.result = 16420;
    refused.status = 0x10050100;
    scanserver::Reply redirected;
    redirected.httpStatus = 308;
    redirected.headers = {"Location: http://127.0.0.1:1/elsewhere"};
    scanserver::Reply serverError;
    serverError.httpStatus = 500;
    struct Row {
        const char* why;
        const char* command;
        scanserver::Reply reply;
    } rows[] = {
        {"the page's readiness is refused", "READY_SCANPAGE", refused},
        {"the page's readiness answers 500", "READY_SCANPAGE", serverError},
        {"the image answers 308", "GET_IMAGE", redirected},
        {"the image answers 500", "GET_IMAGE", serverError},
    };
    server_.addPlatenPage(makePage(24, 8, 19));
    for (const Row& row : rows) {
        for (bool feeder : {false, true}) {
            SCOPED_TRACE(std::string(row.why) + (feeder ? ", the second feeder page" : ", the platen"));
            ScriptedUser::reset();
            const bool image = std::string(row.command) == "GET_IMAGE";
            gBoxLook = BoxLook{};
            HHOOK hook = SetWindowsHookExA(WH_CBT, &lookBehindTheBox, nullptr, GetCurrentThreadId());
            TW_UINT16 last = 0;
            if (feeder) {
                server_.script(row.command, scanserver::Reply{});
                server_.script(row.command, row.reply);
                ASSERT_NO_FATAL_FAILURE(
                    scanTwoFeederPagesAndTakeTheFirst(makePage(24, 8, 20), makePage(24, 8, 21)));
                EXPECT_EQ(endTransfer(), image ? -1 : 0);
                if (image) {
                    transferPage(&last);
                    EXPECT_EQ(last, TWRC_FAILURE);
                }
            } else {
                server_.script(row.command, row.reply);
                enable();
                if (IsDlgButtonChecked(gHost.dialog, IDC_PLATEN) != BST_CHECKED)
                    ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, IDC_PLATEN));
                ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, IDOK));
                if (image) {
                    ASSERT_EQ(collectNotices(), std::vector<TW_UINT16>{MSG_XFERREADY});
                    transferPage(&last);
                    EXPECT_EQ(last, TWRC_FAILURE);
                }
            }
            UnhookWindowsHookEx(hook);
            EXPECT_TRUE(gBoxLook.boxSeen);
            EXPECT_FALSE(gBoxLook.windowAtBox) << "the transfer window stayed up behind the box";
            if (image)
                endTransfer();
            disable();
        }
    }
}

TEST_F(ScanDialogManagerTest, TheCloseBoxWhileTheNextFeederPageIsAwaitedActsOnceTheCountHasReturned) {
    // Ending a feeder page asks the scanner for the next one; the scanner takes 10 s. The close
    // box pressed meanwhile cancels the wait: no more pages are pending, and the close is done
    // once the application's call has returned.
    ASSERT_NO_FATAL_FAILURE(scanTwoFeederPagesAndTakeTheFirst(makePage(40, 30, 9), makePage(40, 30, 10)));
    HWND dialog = gHost.dialog;

    server_.script("READY_SCANPAGE", scanserver::slowHead(100, 0, 10000));
    const std::size_t asked = server_.requests("READY_SCANPAGE").size();
    bool closedInside = false;
    gGoDuring = GoDuringAPage{};
    gGoDuring.underWay = [&] { return server_.requests("READY_SCANPAGE").size() > asked; };
    gGoDuring.go = [&] {
        ScriptedUser::closeWindow(dialog);
        closedInside = closeRequestWaits();
    };
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &goOnceThePageIsUnderWay);
    EXPECT_EQ(endTransfer(), 0);
    KillTimer(nullptr, timer);
    ASSERT_TRUE(gGoDuring.done) << "no message was worked while the next page was awaited";
    gGoDuring = GoDuringAPage{};
    EXPECT_FALSE(closedInside) << "the close was done inside the application's call";
    const std::vector<std::string> sent = commands();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(sent.end() - 2, sent.end()),
              (std::vector<std::string>{"CANCEL_SCANPAGE", "END_JOB"}));
    EXPECT_EQ(collectNotices(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    disable();
    EXPECT_FALSE(IsWindow(dialog));
}

// The source's dialog takes its pictures from the source's own resources, not from the program
// that loaded it: the image list view (control 1066) shows bitmap 1004.
TEST_F(ScanDialogManagerTest, TheImageListViewShowsTheSourcesOwnBitmap) {
    enable();
    HWND control = GetDlgItem(gHost.dialog, IDC_IMAGE_LIST);
    ASSERT_NE(control, nullptr);
    ShowWindow(control, SW_SHOW);
    SetWindowPos(control, nullptr, 0, 0, 41, 31, SWP_NOMOVE | SWP_NOZORDER);
    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
    HDC dc = GetDC(control);
    const int left = (41 - 21) / 2, top = (31 - 21) / 2;
    EXPECT_EQ(GetPixel(dc, left + 10, top + 10), RGB(255, 255, 255)) << "the bar across the disc";
    EXPECT_EQ(GetPixel(dc, left + 10, top + 4), RGB(0, 128, 64)) << "the disc";
    ReleaseDC(control, dc);
    disable();
}

TEST_F(ScanDialogManagerTest, SettingsAreWrittenOnCloseAndReadBackOnTheNextOpen) {
    enable();
    // The dialog's own options file gets its defaults at the first start.
    EXPECT_EQ(readFile(userFolder_ / "KQ_NetScanUI.ini"),
              "[SaveOption]\nCommon=1\n\n[ScanOption]\nUsePhoto=0\n");
    HWND basic = GetDlgItem(gHost.dialog, 0);
    ASSERT_TRUE(ScriptedUser::choose(GetDlgItem(basic, IDC_COLOR_MODE), 1)); // greyscale
    ASSERT_TRUE(ScriptedUser::choose(GetDlgItem(basic, IDC_RESOLUTION), 3)); // 600 dpi
    ASSERT_TRUE(ScriptedUser::choose(GetDlgItem(basic, IDC_SIZE), 3));       // A4 portrait
    ASSERT_TRUE(ScriptedUser::clickItem(gHost.dialog, IDCANCEL));
    EXPECT_EQ(collectNotices(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    disable();
    const std::string written = readFile(userFolder_ / "PrivteSettings.Ini");
    // The keys in the record's order, integers as decimals, lengths with their tenths.
    EXPECT_NE(
        written.find("[Settings]\nServer=127.0.0.1\nPaperPlace=0\nColorMode=1\nResolution=3\n"
                     "InputMediumSize=5\nInputMediumCustomWidth=100.0\nInputMediumCustomHeight=100.0\n"
                     "ScanFace=0\nInputMediumMix=0\nBrightness=0\nContrast=0\nSaturation=0\nSharpness=0\n"
                     "ImageMode=2\nEnableBackground=0\nBleedthroughRemoval=0\nPhotographs=-1\n"
                     "Magnification=0\nMagnificationFixed=1\nMagnificationZoom=100\nMagnificationAuto=3\n"
                     "EdgeErase=2.0\nFormat=0\nMonochrome=0\nColor=0\nEncode=0\nCorrection=0\n"
                     "Favorite=<現在の設定>\n"),
        std::string::npos)
        << written;
    enable();
    basic = GetDlgItem(gHost.dialog, 0);
    EXPECT_EQ(SendMessageA(GetDlgItem(basic, IDC_COLOR_MODE), CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageA(GetDlgItem(basic, IDC_RESOLUTION), CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(SendMessageA(GetDlgItem(basic, IDC_SIZE), CB_GETCURSEL, 0, 0), 3);
    // The last favourite, the current settings, is selected again.
    EXPECT_EQ(SendMessageA(GetDlgItem(gHost.dialog, IDC_FAVORITE_LIST), CB_GETCURSEL, 0, 0), 0);
}

TEST_F(ScanDialogManagerTest, AHostThatNeverAnswersLeavesTheProfilesUnitAndNoBlockBehind) {
    gHost.answer = false;
    std::ofstream(root_ / "data/Lumora Hub/netsource.INI", std::ios::app) << "[UiSettings]\nUnit=1\n";
    enable();
    EXPECT_EQ(gHost.requests, 1);
    EXPECT_EQ(unitSelection(), 1);          // inch, from the profile
    EXPECT_EQ(GlobalSize(gHost.block), 0u); // the unanswered request's block was freed
}

} // namespace
