// The source as an application reaches it: installed in the Windows folder's "twain_32", found and
// opened by the data source manager, driven through states 4 to 7 and back against the scan-server
// simulator, with the transfer-ready notice coming back through the manager.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows.h"
#include "platform/twain/twain.h"
#include "tools/scanserver/ScanServer.h"

namespace fs = std::filesystem;

namespace {

template <typename Proc> Proc procAs(HMODULE module, LPCSTR name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

/// Threads of this process that the system still lists; an ended one may linger a moment, longer
/// on a busy machine.
size_t processThreads(size_t expected) {
    size_t n = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        n = static_cast<size_t>(
            std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
        if (n == expected)
            break;
        usleep(2000);
    }
    return n;
}

/// A 33 x 9 RGB page whose bytes differ with `seed`.
scanserver::Page seededPage(unsigned seed) {
    scanserver::Page page;
    page.width = 33;
    page.height = 9;
    for (unsigned i = 0; i < 33 * 9 * 3; ++i)
        page.rgb.push_back(static_cast<uint8_t>(i * 13 + seed * 71));
    return page;
}

LRESULT appWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class NetSourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sd_netsource_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        windows_ = pattern;
        fs::create_directories(windows_ + "/twain_32");
        fs::copy_file(std::string(SD_LIB_DIR) + "/libtwain_32.so", windows_ + "/TWAIN_32.dll");
        // The deliverable itself, or the same core with a scripted dialog.
        const char* module = deliverable_ ? "netsource.ds" : "netsource_test.ds";
        fs::copy_file(std::string(SD_LIB_DIR) + "/" + module, windows_ + "/twain_32/" + module);
        setenv("SD_WINDOWS_DIR", windows_.c_str(), 1);
        setenv("XDG_DATA_HOME", windows_.c_str(), 1); // the source's profile folder
        ASSERT_TRUE(server_.start(0));
        setenv("SD_TEST_SCAN_PORT", std::to_string(server_.port()).c_str(), 1);

        manager_ = LoadLibraryA((windows_ + "\\TWAIN_32.DLL").c_str());
        ASSERT_NE(manager_, nullptr);
        dsm_ = procAs<DSMENTRYPROC>(manager_, MAKEINTRESOURCEA(1));
        ASSERT_NE(dsm_, nullptr);
        WNDCLASSA wc{};
        wc.lpfnWndProc = appWindowProc;
        wc.lpszClassName = "NetSourceTestApp";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "NetSourceTestApp", "app", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        std::strcpy(app_.ProductName, "Test Application");
        app_.ProtocolMajor = 1;
        app_.ProtocolMinor = 8;
        app_.SupportedGroups = DG_CONTROL | DG_IMAGE;
        ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window_), TWRC_SUCCESS);
    }
    void TearDown() override {
        if (dsm_ && window_)
            dsm_(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window_);
        if (window_)
            DestroyWindow(window_);
        if (manager_)
            FreeLibrary(manager_);
        server_.stop();
        unsetenv("SD_WINDOWS_DIR");
        unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        fs::remove_all(windows_, ec);
    }

    TW_UINT16 ds(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return dsm_(&app_, &source_, dg, dat, msg, data);
    }
    TW_UINT16 sourceCondition() {
        TW_STATUS status{};
        EXPECT_EQ(ds(DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        return status.ConditionCode;
    }
    /// Hands one window message to the source; answers the return code and the notice it carried.
    TW_UINT16 processEvent(UINT message, TW_UINT16* notice) {
        MSG m{};
        m.hwnd = window_;
        m.message = message;
        return processEvent(m, notice);
    }
    TW_UINT16 processEvent(MSG m, TW_UINT16* notice) {
        TW_EVENT event{&m, 0xffff};
        TW_UINT16 rc = ds(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        *notice = event.TWMessage;
        return rc;
    }
    /// Scan pressed in the enabled source's dialog. The manager wakes the application, which hands
    /// the wake-up message back to collect the notice; answers the notice (0 when none came).
    TW_UINT16 pressScan() {
        TW_UINT16 notice = 0;
        EXPECT_EQ(processEvent(WM_APP + 1, &notice), TWRC_DSEVENT);
        MSG wake{};
        const UINT wakeMessage = RegisterWindowMessageA("SdTwainManagerWakeUp");
        if (!PeekMessageA(&wake, window_, wakeMessage, wakeMessage, PM_REMOVE)) {
            ADD_FAILURE() << "the manager did not wake the application";
            return 0;
        }
        EXPECT_EQ(processEvent(wake, &notice), TWRC_DSEVENT);
        return notice;
    }

    bool deliverable_ = false;
    std::string windows_;
    scanserver::ScanServer server_;
    HMODULE manager_ = nullptr;
    DSMENTRYPROC dsm_ = nullptr;
    HWND window_ = nullptr;
    TW_IDENTITY app_{};
    TW_IDENTITY source_{};
};

TEST_F(NetSourceManagerTest, ScansAPageFromState4To7AndBack) {
    const scanserver::Page page = seededPage(0);
    server_.addPlatenPage(page);

    std::strcpy(source_.ProductName, "Calder 60/160 Press");
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_), TWRC_SUCCESS);
    EXPECT_STREQ(source_.Manufacturer, "Korvalis");

    // State 4: negotiation.
    TW_CAPABILITY cap{};
    cap.Cap = ICAP_XFERMECH;
    ASSERT_EQ(ds(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap), TWRC_SUCCESS);
    {
        TW_ONEVALUE value;
        std::memcpy(&value, GlobalLock(cap.hContainer), sizeof value);
        GlobalUnlock(cap.hContainer);
        EXPECT_EQ(TW_UINT32{value.Item}, TWSX_MEMORY);
        GlobalFree(cap.hContainer);
    }
    TW_IMAGEINFO info{};
    EXPECT_EQ(ds(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_SEQERROR);

    // State 5, then Scan pressed in the dialog: state 6 and the notice through the manager.
    TW_USERINTERFACE ui{TRUE, FALSE, window_};
    ASSERT_EQ(ds(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    ASSERT_EQ(pressScan(), MSG_XFERREADY);
    TW_UINT16 rc = 0;

    // State 6 to 7: the page in strips, equal to what the server holds.
    ASSERT_EQ(ds(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(TW_INT32{info.ImageWidth}, 33);
    EXPECT_EQ(TW_INT32{info.ImageLength}, 9);
    std::vector<uint8_t> got, buffer(200);
    for (int i = 0; i < 1000; ++i) {
        TW_IMAGEMEMXFER xfer{};
        xfer.Memory.Length = static_cast<TW_UINT32>(buffer.size());
        xfer.Memory.TheMem = buffer.data();
        rc = ds(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
        ASSERT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) << rc;
        got.insert(got.end(), buffer.begin(), buffer.begin() + TW_UINT32{xfer.BytesWritten});
        if (rc == TWRC_XFERDONE)
            break;
    }
    EXPECT_EQ(got, scanserver::pageBytes(page, 0));
    // The job's heartbeat is a thread of its own: on a busy machine the page can be through before its
    // first request is out, so the test gives it time while the job is still open.
    const auto heartbeatDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (server_.requests("HEART_BEAT_JOB").empty() && std::chrono::steady_clock::now() < heartbeatDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // Back to 5 and 4, then closed.
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(ds(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT16{pending.Count}, 0);
    ASSERT_EQ(ds(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_EQ(ds(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_SEQERROR);
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_), TWRC_SUCCESS);
    EXPECT_EQ(server_.requests("END_JOB").size(), 1u);
    EXPECT_FALSE(server_.requests("HEART_BEAT_JOB").empty()) << "the job's heartbeat ran";

    // The closed source has ended its threads (heartbeat, HTTP requests): with the simulator's own
    // stopped and the application's window gone too (the window system's desktop listener ends
    // with a process's last top-level window), only the test's thread is left, as a program that
    // exits now needs.
    server_.stop();
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window_), TWRC_SUCCESS);
    DestroyWindow(window_);
    window_ = nullptr;
    EXPECT_EQ(processThreads(1), 1u);
}

// A feeder page the application ends without reading, or after reading part of it, is gone: the
// next transfer brings the next page of the stack, and the count says whether one follows.
TEST_F(NetSourceManagerTest, EndedFeederPageIsDiscardedAndTheNextOneFollows) {
    enum Action { kRead, kDropUnread, kDropAfterOneStrip };
    std::vector<scanserver::Page> stack;
    for (unsigned seed = 0; seed < 3; ++seed) {
        stack.push_back(seededPage(seed));
        server_.addFeederPage(stack.back());
    }
    setenv("SD_TEST_PAPER_PLACE", "1", 1);
    struct Case {
        const char* why;
        std::vector<Action> actions; // what the application does with each page of the stack
    } cases[] = {
        {"first page ended in state 6", {kDropUnread, kRead, kRead}},
        {"middle page ended in state 6", {kRead, kDropUnread, kRead}},
        {"middle page ended in state 7 after one strip", {kRead, kDropAfterOneStrip, kRead}},
        {"last page ended in state 6", {kRead, kRead, kDropUnread}},
        {"two pages in a row ended unread", {kDropUnread, kDropUnread, kRead}},
        {"last page ended in state 7 after one strip", {kDropAfterOneStrip, kRead, kDropAfterOneStrip}},
    };
    std::strcpy(source_.ProductName, "Calder 60/160 Press");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_), TWRC_SUCCESS);
        TW_USERINTERFACE ui{TRUE, FALSE, window_};
        ASSERT_EQ(ds(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
        ASSERT_EQ(pressScan(), MSG_XFERREADY);

        for (size_t i = 0; i < c.actions.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            TW_IMAGEINFO info{};
            ASSERT_EQ(ds(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
            std::vector<uint8_t> got, buffer(200);
            const int strips = c.actions[i] == kRead ? 1000 : c.actions[i] == kDropAfterOneStrip ? 1 : 0;
            TW_UINT16 rc = TWRC_SUCCESS;
            for (int s = 0; s < strips && rc != TWRC_XFERDONE; ++s) {
                TW_IMAGEMEMXFER xfer{};
                xfer.Memory.Length = static_cast<TW_UINT32>(buffer.size());
                xfer.Memory.TheMem = buffer.data();
                rc = ds(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
                ASSERT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) << rc;
                got.insert(got.end(), buffer.begin(), buffer.begin() + TW_UINT32{xfer.BytesWritten});
            }
            if (c.actions[i] == kRead) {
                EXPECT_EQ(rc, TWRC_XFERDONE);
                EXPECT_EQ(got, scanserver::pageBytes(stack[i], 0));
            } else if (c.actions[i] == kDropAfterOneStrip) {
                EXPECT_EQ(rc, TWRC_SUCCESS) << "the page is only partly read";
                const std::vector<uint8_t> whole = scanserver::pageBytes(stack[i], 0);
                ASSERT_LE(got.size(), whole.size());
                EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin()));
            }
            TW_PENDINGXFERS pending{};
            ASSERT_EQ(ds(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
            const bool last = i + 1 == c.actions.size();
            EXPECT_EQ(TW_UINT16{pending.Count}, last ? 0 : 0xFFFF);
        }
        // State 5 after the last page: the next transfer is out of sequence.
        TW_IMAGEINFO info{};
        EXPECT_EQ(ds(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
        EXPECT_EQ(sourceCondition(), TWCC_SEQERROR);
        ASSERT_EQ(ds(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
        ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_), TWRC_SUCCESS);
    }
    unsetenv("SD_TEST_PAPER_PLACE");
}

// Scan pressed again while pages of the earlier feeder scan are still pending (the application
// ended one page and asked for no more): the new scan is a job of its own on the server, its
// pages told at the resolution now chosen, and never hands out what is left of the earlier one.
TEST_F(NetSourceManagerTest, NewScanNeverDeliversPagesLeftFromTheEarlierJob) {
    for (unsigned seed = 0; seed < 4; ++seed)
        server_.addFeederPage(seededPage(seed));
    setenv("SD_TEST_PAPER_PLACE", "1", 1);
    setenv("SD_TEST_RESOLUTION", "200", 1);
    std::strcpy(source_.ProductName, "Calder 60/160 Press");
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_), TWRC_SUCCESS);
    TW_USERINTERFACE ui{TRUE, FALSE, window_};
    ASSERT_EQ(ds(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    ASSERT_EQ(pressScan(), MSG_XFERREADY);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(ds(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    ASSERT_EQ(TW_UINT16{pending.Count}, 0xFFFF) << "another page of the stack is pending";

    setenv("SD_TEST_RESOLUTION", "600", 1);
    ASSERT_EQ(pressScan(), MSG_XFERREADY);
    TW_IMAGEINFO info{};
    ASSERT_EQ(ds(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(TW_INT16{info.XResolution.Whole}, 600);
    const std::vector<scanserver::LoggedRequest> begun = server_.requests("BEGIN_JOB");
    ASSERT_EQ(begun.size(), 2u) << "the second Scan opens a job of its own";
    const std::vector<scanserver::LoggedRequest> ended = server_.requests("END_JOB");
    ASSERT_FALSE(ended.empty()) << "the earlier job is ended on the server";
    EXPECT_LE(ended[0].received, begun[1].received) << "before the new one begins";

    ASSERT_EQ(ds(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    ASSERT_EQ(ds(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_), TWRC_SUCCESS);
    unsetenv("SD_TEST_PAPER_PLACE");
    unsetenv("SD_TEST_RESOLUTION");
}

class DeliverableTest : public NetSourceManagerTest {
protected:
    void SetUp() override {
        deliverable_ = true;
        NetSourceManagerTest::SetUp();
    }
};

TEST_F(DeliverableTest, IsListedOpenedNegotiatedAndClosed) {
    TW_IDENTITY listed{};
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &listed), TWRC_SUCCESS);
    EXPECT_STREQ(listed.ProductName, "Calder 60/160 Press");
    EXPECT_STREQ(listed.ProductFamily, "Lumora Grand");
    EXPECT_EQ(TW_UINT16{listed.ProtocolMajor}, 1);
    source_ = listed;
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_), TWRC_SUCCESS);
    TW_CAPABILITY cap{};
    cap.Cap = CAP_SUPPORTEDCAPS;
    ASSERT_EQ(ds(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT16{cap.ConType}, TWON_ARRAY);
    GlobalFree(cap.hContainer);
    cap.Cap = 0x7777;
    EXPECT_EQ(ds(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_BADCAP);
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_), TWRC_SUCCESS);
}

} // namespace
