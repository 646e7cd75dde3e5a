// The data source as an application drives it through DS_Entry, from open to transfer and back,
// against the scan-server simulator on a real socket. The scan dialog is a fake that holds the
// scan area, records messages and can press Cancel.

#include "netsource/core/CDataSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "netsource/core/CFix32.h"
#include "netsource/core/CScanJob.h"
#include "netsource/core/CScannerHttpSession.h"
#include "netsource/core/CTwainSrcApp.h"
#include "netsource/core/DibRoutines.h"
#include "common/LogWriter.h"
#include "platform/ui/ui.h"
#include "tools/scanserver/ScanServer.h"

namespace fs = std::filesystem;
using scanserver::Cut;
using scanserver::Page;
using scanserver::Reply;
using scanserver::ScanServer;

namespace {

struct DialogRecord {
    std::vector<std::string> messages;
    bool enabled = true;
    bool shown = false;
    bool created = false;
    std::string scanButton;
    int discarded = 0;
    int progressMade = 0;
    // Cancel is pressed when the progress dialog restores its text this many times (-1: never).
    int cancelOnRestore = -1;
    // Cancel is pressed once this many bytes were reported (0: never).
    unsigned cancelAtBytes = 0;
    bool failCreate = false;
    std::vector<std::string> statusLines;
    int cancelNoticesShown = 0;
    bool cancelNoticeUp = false;
    // Cancel is pressed as soon as the progress dialog appears.
    bool cancelAtStart = false;
    CScanArea area;
    HGLOBAL prescanDib = nullptr;
    CScanJob* job = nullptr; // the job of the last progress dialog
    int jobsReturned = 0;    // calls of the source that ran the job and returned
    // What a handler of the dialog does when an event reaches it (a loop of its own that the
    // application calls back from); the dialog reads its state again afterwards, as a handler
    // going on does.
    std::function<void()> onDialogMessage;
    bool takesMessages = false;
    std::vector<std::string> listStatuses; // what the dialog showed while the scanner list waited
};

class FakeProgress : public CScanProgress {
public:
    FakeProgress(DialogRecord& record, CScanJob* job) : record_(record), job_(job) {}
    void SetPage(int) override {}
    void SetProgress(unsigned done, unsigned) override {
        if (record_.cancelAtStart)
            job_->Cancel();
        if (record_.cancelAtBytes != 0 && done >= record_.cancelAtBytes)
            job_->Cancel();
    }
    bool RestoreText() override {
        if (record_.cancelOnRestore > 0 && --record_.cancelOnRestore == 0)
            job_->Cancel();
        return false;
    }
    bool ShowStopping(const std::string&, const std::string&) override { return true; }
    void Repaint() override {}
    void EnableWindow(bool) override {}
    void SetStatusLine(const std::string& text) override { record_.statusLines.push_back(text); }

private:
    DialogRecord& record_;
    CScanJob* job_;
};

class FakeDialog : public CScanDialogLink {
public:
    explicit FakeDialog(DialogRecord& record) : record_(record) {}
    bool Open(HWND) override { return record_.created = !record_.failCreate; }
    bool HasWindow() const override { return record_.created; }
    void Show() override { record_.shown = true; }
    void Destroy() override { record_.created = record_.shown = false; }
    void Enable(bool enable) override { record_.enabled = enable; }
    void SetScanButtonText(const std::string& text) override { record_.scanButton = text; }
    bool IsDialogMessage(MSG*) override {
        if (record_.onDialogMessage) {
            const std::function<void()> handler = record_.onDialogMessage; // it may replace itself
            handler();
        }
        return record_.created && record_.takesMessages;
    }
    void OnCtrlKeyDown() override {}
    void OnCtrlKeyUp() override {}
    bool HasPrescanImage() const override { return record_.prescanDib != nullptr; }
    HGLOBAL PrescanDib() const override { return record_.prescanDib; }
    bool IsPlatenGlass() const override { return record_.area.paperPlace == 0; }
    void DiscardPreview() override { ++record_.discarded; }
    CScanArea GetScanArea() const override { return record_.area; }
    CScanProgress* CreateProgress(bool, CScanJob* job) override {
        ++record_.progressMade;
        record_.job = job;
        return new FakeProgress(record_, job);
    }
    void ShowMessage(const std::string& text) override { record_.messages.push_back(text); }
    void ShowCancelNotice(bool show) override {
        record_.cancelNoticesShown += show ? 1 : 0;
        record_.cancelNoticeUp = show;
    }
    void OnJobReturned() override { ++record_.jobsReturned; }
    void ShowListStatus(const std::string& text) override { record_.listStatuses.push_back(text); }

private:
    DialogRecord& record_;
};

// Presses Cancel on the job of the last progress dialog (or on gWatchdogJob) once it fires: a
// job that would wait for ever ends in the test's time as a cancel, which the test then sees fail.
DialogRecord* gWatchdogRecord = nullptr;
CScanJob* gWatchdogJob = nullptr;
bool gWatchdogFired = false;
void CALLBACK cancelOnWatchdog(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    gWatchdogFired = true;
    if (gWatchdogJob != nullptr)
        gWatchdogJob->Cancel();
    else if (gWatchdogRecord != nullptr && gWatchdogRecord->job != nullptr)
        gWatchdogRecord->job->Cancel();
}
/// Arms the watchdog for `ms`; answers its timer for KillTimer.
UINT_PTR armWatchdog(DialogRecord* record, CScanJob* job, UINT ms) {
    gWatchdogRecord = record;
    gWatchdogJob = job;
    gWatchdogFired = false;
    return SetTimer(nullptr, 0, ms, &cancelOnWatchdog);
}

Page makePage(unsigned width, unsigned height) {
    Page page;
    page.width = width;
    page.height = height;
    page.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < page.rgb.size(); ++i)
        page.rgb[i] = static_cast<uint8_t>((i * 7 + i / 3) & 0xFF);
    return page;
}

class DataSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The profile goes to a scratch application-data folder.
        data_ = fs::temp_directory_path() / ("sd_ds_data_" + std::to_string(getpid()));
        fs::create_directories(data_);
        const char* old = getenv("XDG_DATA_HOME");
        hadData_ = old != nullptr;
        savedData_ = old ? old : "";
        setenv("XDG_DATA_HOME", data_.string().c_str(), 1);
        ASSERT_TRUE(server_.start(0));
        CDataSource::SetMutexName("sd-test-source-" + std::to_string(getpid()));
        CDataSource::SetDialogFactory([this](CDataSource*) { return std::make_unique<FakeDialog>(record_); });
        app_.InitInstance();
        appId_.Id = 7;
        std::strcpy(appId_.ProductName, "Test App");
        srcId_.Id = 9;
    }
    void TearDown() override {
        if (app_.DataSource())
            call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_);
        CDataSource::SetDialogFactory(nullptr);
        if (record_.prescanDib)
            GlobalFree(record_.prescanDib);
        server_.stop();
        if (hadData_)
            setenv("XDG_DATA_HOME", savedData_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        fs::remove_all(data_, ec);
    }

    TW_UINT16 call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return app_.DsEntry(&appId_, dg, dat, msg, data);
    }
    TW_UINT16 condition() {
        TW_STATUS status{};
        EXPECT_EQ(call(DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        return status.ConditionCode;
    }
    void open() {
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &srcId_), TWRC_SUCCESS);
        CSourceSettings& s = app_.DataSource()->Settings();
        s.server = "127.0.0.1";
        s.httpPort = server_.port();
        s.retryPauseMs = 20;
    }
    void enable() {
        TW_USERINTERFACE ui{};
        ui.ShowUI = TRUE;
        ASSERT_EQ(call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    }
    /// Opens, enables and presses Scan; answers the state reached.
    int scan(int colorMode, int paperPlace = 0) {
        open();
        record_.area.colorMode = colorMode;
        record_.area.paperPlace = paperPlace;
        record_.area.resolution = 300;
        app_.DataSource()->Settings().paperPlace = paperPlace;
        app_.DataSource()->Settings().colorMode = colorMode;
        enable();
        app_.DataSource()->StartScan();
        return app_.DataSource()->State();
    }
    /// Memory transfer of one page in strips of `room` bytes; answers the bytes. With `rowBytes`
    /// and `bits`, checks that every strip says where it starts.
    std::vector<uint8_t> memoryTransfer(unsigned room, TW_UINT16* last, unsigned rowBytes = 0,
                                        unsigned bits = 0) {
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> buffer(room);
        for (int strips = 0; strips < 100000; ++strips) {
            TW_IMAGEMEMXFER xfer{};
            xfer.Memory.Length = room;
            xfer.Memory.TheMem = buffer.data();
            *last = call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
            if (*last == TWRC_CANCEL) // whatever the cancelled strip claims to hold counts
                bytes.insert(bytes.end(), buffer.begin(),
                             buffer.begin() + std::min<size_t>(xfer.BytesWritten, room));
            if (*last != TWRC_SUCCESS && *last != TWRC_XFERDONE)
                break;
            TW_UINT32 written = xfer.BytesWritten, yOffset = xfer.YOffset, xOffset = xfer.XOffset;
            if (rowBytes != 0) {
                EXPECT_EQ(yOffset, bytes.size() / rowBytes) << "strip " << strips;
                EXPECT_EQ(xOffset, bytes.size() % rowBytes * 8 / bits) << "strip " << strips;
            }
            bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + written);
            if (*last == TWRC_XFERDONE)
                break;
        }
        return bytes;
    }
    TW_UINT16 pending(TW_UINT16 msg, int* count) {
        TW_PENDINGXFERS p{};
        TW_UINT16 rc = call(DG_CONTROL, DAT_PENDINGXFERS, msg, &p);
        *count = static_cast<TW_INT16>(p.Count);
        return rc;
    }
    std::vector<std::string> commands() const { return commandsOf(server_); }
    static std::vector<std::string> commandsOf(const ScanServer& server) {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            if (!r.command().empty() && r.command() != "HEART_BEAT_JOB")
                out.push_back(r.command());
        return out;
    }
    /// Opens and enables the source on `server`, asking again after `retryPauseMs`, with a fresh
    /// record of what the dialog was told.
    void enableOn(const ScanServer& server, DWORD retryPauseMs = 20) {
        open();
        app_.DataSource()->Settings().httpPort = server.port();
        app_.DataSource()->Settings().retryPauseMs = retryPauseMs;
        record_.area.colorMode = 0;
        record_.area.resolution = 300;
        record_.messages.clear();
        record_.job = nullptr;
        enable();
    }
    /// Checks that the job ended as a cancel: back in state 5 with no job and no message, and the
    /// last commands sent to `server` were `lastSent`.
    void expectEndedAsCancel(const ScanServer& server, const std::vector<std::string>& lastSent) {
        EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
        EXPECT_EQ(app_.DataSource()->Job(), nullptr);
        EXPECT_TRUE(record_.messages.empty()) << "a cancel shows nothing";
        const std::vector<std::string> sent = commandsOf(server);
        ASSERT_GE(sent.size(), lastSent.size());
        EXPECT_EQ(
            std::vector<std::string>(sent.end() - static_cast<std::ptrdiff_t>(lastSent.size()), sent.end()),
            lastSent);
    }

    /// Scans a feeder stack of two pages whose second page gets `reply` to `command`: the first
    /// page is transferred whole and, when a second is offered, its transfer is tried and fails.
    /// Answers the commands sent by the scan; *offered is the count MSG_ENDXFER gave.
    std::vector<std::string> scanTwoPagesTheSecondFailing(const std::string& command, const Reply& reply,
                                                          int* offered) {
        const Page first = makePage(64, 16);
        server_.addFeederPage(first);
        server_.addFeederPage(makePage(64, 16));
        server_.script(command, Reply{}); // the first page as it is
        server_.script(command, reply);
        record_.messages.clear();
        const std::size_t sentBefore = commands().size();
        // A job that waits for ever on the failing page is cancelled: the test fails, it never hangs.
        const UINT_PTR watchdog = armWatchdog(&record_, nullptr, 20000);
        EXPECT_EQ(scan(0, 1), CDataSource::STATE6);
        TW_UINT16 last = 0;
        EXPECT_EQ(memoryTransfer(4096, &last), scanserver::pageBytes(first, 0));
        EXPECT_EQ(last, TWRC_XFERDONE);
        *offered = 9;
        EXPECT_EQ(pending(MSG_ENDXFER, offered), TWRC_SUCCESS);
        if (*offered != 0) {
            memoryTransfer(4096, &last);
            EXPECT_EQ(last, TWRC_FAILURE);
        }
        KillTimer(nullptr, watchdog);
        EXPECT_FALSE(gWatchdogFired) << "the job waited for ever and was cancelled";
        const std::vector<std::string> all = commands();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(sentBefore), all.end());
    }

    fs::path data_;
    bool hadData_ = false;
    std::string savedData_;
    ScanServer server_;
    DialogRecord record_;
    CTwainSrcApp app_;
    TW_IDENTITY appId_{};
    TW_IDENTITY srcId_{};
};

// ---- entry, identity and states ----------------------------------------------------------------

TEST_F(DataSourceTest, StatusBeforeOpenAndAfterAFailedOpen) {
    EXPECT_EQ(condition(), TWCC_SUCCESS);
    TW_IDENTITY identity{};
    ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity), TWRC_SUCCESS);
    EXPECT_STREQ(identity.ProductName, "Calder 60/160 Press");
    EXPECT_STREQ(identity.ProductFamily, "Lumora Grand");
    EXPECT_STREQ(identity.Manufacturer, "Korvalis");
    EXPECT_EQ(TW_UINT32{identity.SupportedGroups}, DG_CONTROL | DG_IMAGE);
    EXPECT_EQ(TW_UINT16{identity.ProtocolMinor}, 8);

    open();
    TW_IDENTITY other = appId_;
    other.Id = 8;
    EXPECT_EQ(app_.DsEntry(&other, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &srcId_), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_MAXCONNECTIONS); // another application of this process
    EXPECT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &srcId_), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_SEQERROR); // the same application twice
    // The status request itself keeps the code; the next triplet resets it.
    EXPECT_EQ(condition(), TWCC_SEQERROR);
    ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity), TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT32{identity.Id}, 9u); // the identity the manager gave at open
    EXPECT_EQ(condition(), TWCC_SUCCESS);
}

TEST_F(DataSourceTest, AnotherHolderOfTheMachineWideMutexRefusesTheOpen) {
    const std::string name = "sd-test-source-" + std::to_string(getpid());
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Another owner (as another process would be) holds the mutex while the source opens.
    std::thread holder([&] {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
        WaitForSingleObject(mutex, INFINITE);
        SetEvent(held);
        WaitForSingleObject(release, INFINITE);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    WaitForSingleObject(held, INFINITE);
    EXPECT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &srcId_), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_MAXCONNECTIONS);
    EXPECT_EQ(app_.DataSource(), nullptr);
    SetEvent(release);
    holder.join();
    CloseHandle(held);
    CloseHandle(release);
    open(); // free again
}

TEST_F(DataSourceTest, TripletsAreCheckedForCallerAndState) {
    TW_UINT32 group = 0;
    EXPECT_EQ(call(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_BADPROTOCOL); // nothing open
    open();
    TW_IDENTITY stranger = appId_;
    stranger.Id = 99;
    EXPECT_EQ(app_.DsEntry(&stranger, DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_BADPROTOCOL);

    TW_IMAGEINFO info{};
    TW_USERINTERFACE ui{};
    TW_PENDINGXFERS pend{};
    struct Row {
        const char* why;
        TW_UINT32 dg;
        TW_UINT16 dat, msg;
        void* data;
        TW_UINT16 rc, code;
    } rows[] = {
        {"transfer group is the image group", DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group, TWRC_SUCCESS, 0},
        {"transfer group cannot be changed", DG_CONTROL, DAT_XFERGROUP, MSG_SET, &group, TWRC_FAILURE,
         TWCC_BADDEST},
        {"image information needs state 6", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info, TWRC_FAILURE,
         TWCC_SEQERROR},
        {"disable in state 4", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui, TWRC_FAILURE,
         TWCC_SEQERROR},
        {"end of transfer in state 4", DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pend, TWRC_SUCCESS, 0},
        {"palettes are not offered", DG_IMAGE, DAT_PALETTE8, MSG_GET, &info, TWRC_FAILURE, TWCC_BADPROTOCOL},
        {"grey response is not offered", DG_IMAGE, DAT_GRAYRESPONSE, MSG_SET, &info, TWRC_FAILURE,
         TWCC_BADPROTOCOL},
        {"parent is the manager's", DG_CONTROL, DAT_PARENT, MSG_GET, &ui, TWRC_FAILURE, TWCC_BADPROTOCOL},
        {"an audio group", DG_AUDIO, DAT_NULL, MSG_GET, &ui, TWRC_FAILURE, TWCC_BADPROTOCOL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(call(row.dg, row.dat, row.msg, row.data), row.rc);
        EXPECT_EQ(condition(), row.code);
    }
    EXPECT_EQ(group, DG_IMAGE);
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE4); // never enabled, so still state 4
}

TEST_F(DataSourceTest, EnableAndDisableMoveBetweenStates4And5) {
    open();
    enable();
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
    EXPECT_TRUE(record_.shown);
    TW_USERINTERFACE ui{};
    ui.ShowUI = TRUE;
    EXPECT_EQ(call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_SEQERROR);
    ASSERT_EQ(call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE4);
    EXPECT_FALSE(record_.created);

    // Without the dialog shown the source still cannot work: it shows it and says so.
    ui.ShowUI = FALSE;
    EXPECT_EQ(call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_CHECKSTATUS);
    EXPECT_EQ(TW_BOOL{ui.ShowUI}, TRUE);
    EXPECT_TRUE(record_.shown);
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
    ASSERT_EQ(call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);

    EXPECT_EQ(call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &ui), TWRC_SUCCESS);
    EXPECT_EQ(record_.scanButton, "OK");
    app_.DataSource()->StartScan(); // the OK button closes; no scan starts
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
    ASSERT_EQ(call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);

    record_.failCreate = true;
    ui.ShowUI = TRUE;
    EXPECT_EQ(call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_LOWMEMORY);
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE4);
}

TEST_F(DataSourceTest, ProcessEventAndShutdown) {
    MSG message{};
    message.message = WM_KEYDOWN;
    TW_EVENT event{};
    event.pEvent = &message;
    EXPECT_EQ(call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    open();
    message.message = WM_QUERYENDSESSION;
    EXPECT_EQ(call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    EXPECT_EQ(app_.DataSource(), nullptr);
    TW_UINT32 group = 0;
    EXPECT_EQ(call(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_BADPROTOCOL);
}

TEST_F(DataSourceTest, CapabilityFailuresReachTheStatus) {
    open();
    TW_CAPABILITY cap{};
    cap.Cap = ICAP_ROTATION;
    EXPECT_EQ(call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_BADCAP);
    cap.Cap = ICAP_PHYSICALWIDTH;
    EXPECT_EQ(call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_BADVALUE);
    TW_UINT32 five = 5;
    cap.Cap = ICAP_PIXELTYPE;
    cap.ConType = TWON_ONEVALUE;
    cap.hContainer = CreateOneValue(TWTY_UINT16, &five);
    EXPECT_EQ(call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_BADVALUE);
    GlobalFree(cap.hContainer);
    cap.hContainer = nullptr;
    ASSERT_EQ(call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap), TWRC_SUCCESS);
    EXPECT_EQ(ReadUInt16(cap.hContainer), TWPT_RGB);
    GlobalFree(cap.hContainer);
}

TEST_F(DataSourceTest, SetupTransfersBeforeAnyJob) {
    open();
    TW_SETUPMEMXFER mem{};
    ASSERT_EQ(call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &mem), TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT32{mem.MinBufSize}, 1024u);
    EXPECT_EQ(TW_UINT32{mem.MaxBufSize}, 0xFC00u);
    EXPECT_EQ(TW_UINT32{mem.Preferred}, 0xFC00u);

    TW_SETUPFILEXFER file{};
    ASSERT_EQ(call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETDEFAULT, &file), TWRC_SUCCESS);
    EXPECT_NE(std::string(file.FileName).find("KQ330.bmp"), std::string::npos);
    EXPECT_EQ(TW_UINT16{file.Format}, TWFF_BMP);

    fs::path dir = fs::temp_directory_path() / ("sd_ds_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string target = (dir / "page.bmp").string();
    std::string missing = (dir / "missing" / "page.bmp").string();
    std::strcpy(file.FileName, missing.c_str());
    EXPECT_EQ(call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &file), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_BADVALUE);
    std::strcpy(file.FileName, target.c_str());
    file.Format = TWFF_TIFF;
    ASSERT_EQ(call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &file), TWRC_SUCCESS);
    TW_SETUPFILEXFER got{};
    ASSERT_EQ(call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &got), TWRC_SUCCESS);
    EXPECT_EQ(std::string(got.FileName), target);
    EXPECT_EQ(TW_UINT16{got.Format}, TWFF_TIFF);
    ASSERT_EQ(call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_RESET, &got), TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT16{got.Format}, TWFF_BMP);
    fs::remove_all(dir);
}

TEST_F(DataSourceTest, ImageLayoutIsTheDialogsScanAreaInInches) {
    open();
    record_.area = CScanArea{600, 300, 1200, 2400, 300, 0, 0};
    enable();
    TW_IMAGELAYOUT layout{};
    ASSERT_EQ(call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    TW_FRAME f = layout.Frame;
    EXPECT_EQ(CFix32(f.Left).ToFloat(), 1.0f);
    EXPECT_EQ(CFix32(f.Top).ToFloat(), 2.0f);
    EXPECT_EQ(CFix32(f.Right).ToFloat(), 5.0f);
    EXPECT_EQ(CFix32(f.Bottom).ToFloat(), 10.0f);
    EXPECT_EQ(TW_UINT32{layout.PageNumber}, 1u);
    EXPECT_EQ(call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
    EXPECT_EQ(call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, &layout), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_BADPROTOCOL);
}

// ---- scans and transfers ------------------------------------------------------------------------

TEST_F(DataSourceTest, MemoryTransferDeliversTheServersPageInEachColourMode) {
    struct Row {
        const char* why;
        int colorMode;
        TW_UINT16 pixelType, bits;
        unsigned room;
    } rows[] = {
        {"colour, strips of several rows", 0, TWPT_RGB, 24, 4096},
        {"grey, a room smaller than one row", 1, TWPT_GRAY, 8, 100},
        {"black and white, one big strip", 2, TWPT_BW, 1, 65536},
    };
    const Page page = makePage(123, 37);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        server_.addPlatenPage(page);
        ASSERT_EQ(scan(row.colorMode), CDataSource::STATE6);
        TW_IMAGEINFO info{};
        ASSERT_EQ(call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        EXPECT_EQ(TW_INT32{info.ImageWidth}, 123);
        EXPECT_EQ(TW_INT32{info.ImageLength}, 37);
        EXPECT_EQ(TW_INT16{info.PixelType}, static_cast<TW_INT16>(row.pixelType));
        EXPECT_EQ(TW_INT16{info.BitsPerPixel}, static_cast<TW_INT16>(row.bits));
        EXPECT_EQ(TW_INT16{info.SamplesPerPixel}, row.bits == 24 ? 3 : 1);
        EXPECT_EQ(CFix32(info.XResolution).Whole(), 300);
        TW_SETUPMEMXFER mem{};
        ASSERT_EQ(call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &mem), TWRC_SUCCESS);
        unsigned rowBytes = static_cast<unsigned>(scanserver::rowBytes(123, row.colorMode));
        EXPECT_EQ(TW_UINT32{mem.MinBufSize}, rowBytes);
        EXPECT_EQ(TW_UINT32{mem.Preferred}, rowBytes * (65535 / rowBytes));

        TW_UINT16 last = 0;
        std::vector<uint8_t> got = memoryTransfer(row.room, &last, rowBytes, row.bits);
        EXPECT_EQ(last, TWRC_XFERDONE);
        EXPECT_EQ(got, scanserver::pageBytes(page, row.colorMode));
        EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE7);
        int count = 9;
        ASSERT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
        EXPECT_TRUE(record_.messages.empty()) << record_.messages.front();
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    }
    EXPECT_EQ(commands(), (std::vector<std::string>{"BEGIN_JOB",       "READY_BEGIN_JOB", "BEGIN_SCANPAGE",
                                                    "READY_SCANPAGE",  "BEGIN_GET_IMAGE", "GET_IMAGE",
                                                    "END_JOB",         "BEGIN_JOB",       "READY_BEGIN_JOB",
                                                    "BEGIN_SCANPAGE",  "READY_SCANPAGE",  "BEGIN_GET_IMAGE",
                                                    "GET_IMAGE",       "END_JOB",         "BEGIN_JOB",
                                                    "READY_BEGIN_JOB", "BEGIN_SCANPAGE",  "READY_SCANPAGE",
                                                    "BEGIN_GET_IMAGE", "GET_IMAGE",       "END_JOB"}));
}

TEST_F(DataSourceTest, NativeTransferHandsOverABottomUpDib) {
    const Page page = makePage(5, 3);
    server_.addPlatenPage(page);
    ASSERT_EQ(scan(0), CDataSource::STATE6);
    TW_HANDLE handle = nullptr;
    ASSERT_EQ(call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE7);
    {
        GlobalPtrGuard lock(handle);
        BITMAPINFOHEADER header;
        std::memcpy(&header, lock.Get(), sizeof header);
        EXPECT_EQ(header.biWidth, 5);
        EXPECT_EQ(header.biHeight, 3);
        EXPECT_EQ(header.biBitCount, 24);
        EXPECT_EQ(header.biXPelsPerMeter, 11811); // 300 dpi
        for (int y = 0; y < 3; ++y) {
            const uint8_t* row = DibRowAddress(lock.Get(), y);
            for (int x = 0; x < 5; ++x) {
                SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
                const uint8_t* rgb = &page.rgb[(static_cast<size_t>(y) * 5 + x) * 3];
                EXPECT_EQ(row[x * 3 + 0], rgb[2]); // blue first
                EXPECT_EQ(row[x * 3 + 1], rgb[1]);
                EXPECT_EQ(row[x * 3 + 2], rgb[0]);
            }
        }
    }
    GlobalFree(handle);
    int count = 9;
    ASSERT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
    EXPECT_EQ(count, 0);
}

TEST_F(DataSourceTest, FileTransferWritesABmpFile) {
    const Page page = makePage(7, 4);
    server_.addPlatenPage(page);
    ASSERT_EQ(scan(1), CDataSource::STATE6);
    int announced = 0;
    ASSERT_EQ(pending(MSG_GET, &announced), TWRC_SUCCESS);
    EXPECT_EQ(announced, 1); // asking does not give the page up
    fs::path path = fs::temp_directory_path() / ("sd_ds_file_" + std::to_string(getpid()) + ".bmp");
    TW_SETUPFILEXFER setup{};
    std::strcpy(setup.FileName, path.string().c_str());
    setup.Format = TWFF_BMP;
    ASSERT_EQ(call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
    ASSERT_EQ(call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(path);
    const unsigned rowBytes = 8; // 7 grey pixels, DWORD-aligned
    const unsigned bitsOffset = 54 + 256 * 4;
    ASSERT_EQ(file.size(), bitsOffset + rowBytes * 4);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    uint32_t size = 0, offset = 0;
    std::memcpy(&size, &file[2], 4);
    std::memcpy(&offset, &file[10], 4);
    EXPECT_EQ(size, file.size());
    EXPECT_EQ(offset, bitsOffset);
    EXPECT_EQ(file[54 + 255 * 4], 255); // the grey ramp ends in white
    const std::vector<uint8_t> grey = scanserver::pageBytes(page, 1);
    for (unsigned y = 0; y < 4; ++y) {
        SCOPED_TRACE(y);
        const uint8_t* fileRow = &file[bitsOffset + (3 - y) * rowBytes]; // bottom-up
        EXPECT_TRUE(std::equal(fileRow, fileRow + 7, grey.begin() + y * 7));
    }
}

TEST_F(DataSourceTest, FeederScanCountsPagesUntilTheStackIsEmpty) {
    server_.addFeederPage(makePage(16, 4));
    server_.addFeederPage(makePage(16, 4));
    ASSERT_EQ(scan(2, 1), CDataSource::STATE6);
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        TW_UINT16 last = 0;
        std::vector<uint8_t> got = memoryTransfer(4096, &last);
        EXPECT_EQ(last, TWRC_XFERDONE);
        EXPECT_EQ(got.size(), 2u * 4);
        int count = 9;
        ASSERT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
        EXPECT_EQ(count, page == 0 ? -1 : 0);
        EXPECT_EQ(app_.DataSource()->State(), page == 0 ? CDataSource::STATE6 : CDataSource::STATE5);
    }
    EXPECT_TRUE(record_.messages.empty()); // the empty stack is no failure
    EXPECT_EQ(commands().back(), "END_JOB");
}

TEST_F(DataSourceTest, FailedScansShowTheirMessageAndLeaveNoJob) {
    struct Row {
        const char* why;
        const char* command;
        Reply reply;
        int authentic;
        std::string message; // "" when none is shown
    };
    auto refused = [](int result, int status, int recover) {
        Reply r;
        r.result = result;
        r.status = status;
        r.recover = recover;
        return r;
    };
    Reply http500;
    http500.httpStatus = 500;
    Row rows[] = {
        {"server result with its own text", "BEGIN_JOB", refused(16409, 0, 0), 0,
         "原稿送り装置に原稿をセットしてください。"},
        {"service in use", "BEGIN_SCANPAGE", refused(16420, 0x10050100, 0), 0,
         "スキャンに失敗しました。\nプリンターのスキャンサービスは現在使用中です。"},
        {"server not running", "READY_BEGIN_JOB", refused(-1, -195, 0), 0,
         "サーバーが起動していない、もしくは起動中です。"},
        {"unknown result with its status", "BEGIN_GET_IMAGE", refused(77, 5, 0), 0,
         "サーバーでエラーが発生しました。（77、5)"},
        {"device needs authentication", nullptr, Reply{}, 1,
         "プリンタが認証設定されているため、クライアントからのスキャンは行えません。"},
        {"an HTTP failure is not silent", "BEGIN_JOB", http500, 0, "ネットワーク異常が発生しました。 (500)"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.why);
        record_.messages.clear();
        server_.addPlatenPage(makePage(8, 2));
        server_.setScanAuthentic(row.authentic);
        if (row.command)
            server_.script(row.command, row.reply);
        EXPECT_EQ(scan(0), CDataSource::STATE5);
        EXPECT_EQ(app_.DataSource()->Job(), nullptr);
        EXPECT_TRUE(record_.enabled);
        ASSERT_EQ(record_.messages.size(), 1u);
        EXPECT_EQ(record_.messages[0], row.message);
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    }
}

TEST_F(DataSourceTest, DroppedConnectionDuringTheImage) {
    const Page page = makePage(64, 16);
    server_.addPlatenPage(page);
    Reply drop;
    drop.cut = Cut::DropMidBody;
    drop.cutAfter = 100;
    server_.script("GET_IMAGE", drop);
    ASSERT_EQ(scan(0), CDataSource::STATE6);
    TW_UINT16 last = 0;
    memoryTransfer(64 * 3, &last);
    EXPECT_EQ(last, TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_OPERATIONERROR);
    ASSERT_EQ(record_.messages.size(), 1u);
    EXPECT_EQ(record_.discarded, 1);
}

TEST_F(DataSourceTest, ShortImageAnswerIsADataMismatch) {
    server_.addPlatenPage(makePage(64, 16));
    Reply shortBody;
    shortBody.cut = Cut::ShortBody;
    shortBody.cutAfter = 64 * 3 * 2; // two rows of sixteen
    server_.script("GET_IMAGE", shortBody);
    ASSERT_EQ(scan(0), CDataSource::STATE6);
    TW_UINT16 last = 0;
    std::vector<uint8_t> got = memoryTransfer(64 * 3, &last);
    EXPECT_EQ(last, TWRC_FAILURE);
    EXPECT_EQ(got.size(), 64u * 3 * 2);
    // An answer with fewer image bytes than its Y_DATA_BYTE contradicts itself: the protocol's
    // data-mismatch message, not a cancel at the server.
    ASSERT_EQ(record_.messages.size(), 1u);
    EXPECT_EQ(record_.messages[0], "CGIとの通信エラー(データ過不足)");
}

TEST_F(DataSourceTest, CancelWhileWaitingForThePage) {
    server_.addPlatenPage(makePage(8, 2));
    Reply notReady;
    notReady.notReady = true;
    server_.script("READY_SCANPAGE", notReady);
    server_.script("READY_SCANPAGE", notReady);
    record_.cancelOnRestore = 1;
    EXPECT_EQ(scan(0), CDataSource::STATE5);
    EXPECT_TRUE(record_.messages.empty()); // a cancel shows nothing
    EXPECT_EQ(commands(), (std::vector<std::string>{"BEGIN_JOB", "READY_BEGIN_JOB", "BEGIN_SCANPAGE",
                                                    "READY_SCANPAGE", "CANCEL_SCANPAGE", "END_JOB"}));
}

TEST_F(DataSourceTest, CancelWhileWaitingForTheServerJob) {
    server_.addPlatenPage(makePage(8, 2));
    Reply notReady;
    notReady.notReady = true;
    server_.script("READY_BEGIN_JOB", notReady);
    record_.cancelAtStart = true;
    EXPECT_EQ(scan(0), CDataSource::STATE5);
    EXPECT_TRUE(record_.messages.empty());
    // The server job is cancelled, not ended.
    EXPECT_EQ(commands(), (std::vector<std::string>{"BEGIN_JOB", "READY_BEGIN_JOB", "CANCEL_BEGIN_JOB"}));
    EXPECT_EQ(record_.cancelNoticesShown, 1); // shown while the cancel ran, and gone
    EXPECT_FALSE(record_.cancelNoticeUp);
}

// What the timer below saw when it pressed Cancel: the requests of one command so far. It presses
// once the server has been asked a few times, or at a deadline that a job which stops asking meets.
struct TimedCancel {
    DialogRecord* record = nullptr;
    const ScanServer* server = nullptr;
    std::string command;
    size_t askAtLeast = 0;
    std::chrono::steady_clock::time_point deadline;
    size_t askedBeforeCancel = 0;
    bool pressed = false;
    long long serverWaitedAtPress = 0; ///< the server's answerWaitedMs when Cancel was pressed
};
TimedCancel gTimedCancel;

void pressCancelOnTimer(HWND, UINT, UINT_PTR id, DWORD) {
    const size_t asked = gTimedCancel.server->requests(gTimedCancel.command).size();
    if (asked < gTimedCancel.askAtLeast && std::chrono::steady_clock::now() < gTimedCancel.deadline)
        return;
    KillTimer(nullptr, id);
    gTimedCancel.askedBeforeCancel = asked;
    gTimedCancel.pressed = true;
    gTimedCancel.serverWaitedAtPress = gTimedCancel.server->answerWaitedMs();
    if (gTimedCancel.record->job != nullptr)
        gTimedCancel.record->job->Cancel();
}

TEST_F(DataSourceTest, AServerThatIsNeverReadyIsAskedAfterEachPauseUntilCancel) {
    // The job decides when it asks again: never sooner than the pause after the last answer. The
    // server notes when each request came, so the check holds however slowly a busy machine runs
    // the job; Cancel is pressed after a few rounds, not after a fixed time.
    constexpr DWORD kPauseMs = 80;
    constexpr size_t kRounds = 3;
    auto answer = [](int ready, bool notReady, int result, int recover) {
        Reply r;
        r.ready = ready;
        r.notReady = notReady;
        r.result = result;
        r.recover = recover;
        r.repeat = true;
        return r;
    };
    struct Row {
        const char* why;
        const char* command;
        Reply reply;
        bool transfer;                     // the wait happens in the memory transfer
        std::vector<std::string> lastSent; // the commands that end the job after the cancel
    } rows[] = {
        {"server job not ready", "READY_BEGIN_JOB", answer(-1, true, 0, 0), false, {"CANCEL_BEGIN_JOB"}},
        {"page not ready", "READY_SCANPAGE", answer(-1, true, 0, 0), false, {"CANCEL_SCANPAGE", "END_JOB"}},
        {"device stopping", "READY_SCANPAGE", answer(2, false, 0, 0), false, {"CANCEL_SCANPAGE", "END_JOB"}},
        {"refused with recovery", "READY_BEGIN_JOB", answer(-1, false, 16400, 1), false, {}},
        {"image without data yet",
         "GET_IMAGE",
         answer(-1, true, 0, 0),
         true,
         {"CANCEL_GET_IMAGE", "END_JOB"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScanServer server; // a fresh one: the repeated answer stays with the server
        ASSERT_TRUE(server.start(0));
        server.addPlatenPage(makePage(8, 2));
        server.script(row.command, row.reply);
        enableOn(server, kPauseMs);
        gTimedCancel = TimedCancel{&record_, &server, row.command, kRounds,
                                   std::chrono::steady_clock::now() + std::chrono::seconds(60)};
        const UINT_PTR timer = SetTimer(nullptr, 0, 10, &pressCancelOnTimer);
        app_.DataSource()->StartScan();
        if (row.transfer) {
            ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
            TW_UINT16 last = 0;
            memoryTransfer(64, &last);
            EXPECT_EQ(last, TWRC_CANCEL);
        }
        KillTimer(nullptr, timer);
        ASSERT_TRUE(gTimedCancel.pressed) << "the job ended before Cancel was pressed";
        EXPECT_GE(gTimedCancel.askedBeforeCancel, kRounds) << "asked again while not ready";
        const auto asked = server.requests(row.command);
        EXPECT_LE(asked.size(), gTimedCancel.askedBeforeCancel + 1) << "Cancel ends the asking";
        for (size_t i = 1; i < asked.size(); ++i)
            EXPECT_GE(asked[i].received - asked[i - 1].received, std::chrono::milliseconds(kPauseMs))
                << "request " << i << " was asked without a pause";
        expectEndedAsCancel(server, row.lastSent);
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
        server.stop();
    }
}

TEST_F(DataSourceTest, RecoverableRefusalIsAskedAgain) {
    const Page page = makePage(8, 2);
    server_.addPlatenPage(page);
    Reply busy;
    busy.result = 16400;
    busy.recover = 1;
    server_.script("READY_BEGIN_JOB", busy);
    ASSERT_EQ(scan(0), CDataSource::STATE6);
    EXPECT_EQ(server_.requests("READY_BEGIN_JOB").size(), 2u);
    // The refusal's text stood in the progress dialog's status line while it was asked again.
    ASSERT_FALSE(record_.statusLines.empty());
    EXPECT_EQ(record_.statusLines.front(), "サーバーでエラーが発生しました。（16400、0)");
    EXPECT_EQ(record_.statusLines.back(), ""); // cleared once the server was ready
    TW_UINT16 last = 0;
    EXPECT_EQ(memoryTransfer(4096, &last), scanserver::pageBytes(page, 0));
    EXPECT_TRUE(record_.messages.empty());
}

TEST_F(DataSourceTest, ScannerListAndPrescan) {
    server_.setScanners({"Scanner-1", "Scanner 2"});
    const Page page = makePage(6, 3);
    server_.addPlatenPage(page);
    open();
    record_.area.colorMode = 1;
    record_.area.resolution = 150;
    enable();
    {
        CScanJob lister(app_.DataSource(), false);
        std::vector<std::string> names;
        EXPECT_EQ(lister.GetIitList(&names), 0);
        EXPECT_EQ(names, (std::vector<std::string>{"Scanner-1", "Scanner 2"}));
    }
    HGLOBAL dib = app_.DataSource()->Prescan();
    ASSERT_NE(dib, nullptr);
    EXPECT_NE(app_.DataSource()->Job(), nullptr); // kept for the scan that follows
    EXPECT_TRUE(record_.enabled);
    {
        GlobalPtrGuard lock(dib);
        BITMAPINFOHEADER header;
        std::memcpy(&header, lock.Get(), sizeof header);
        EXPECT_EQ(header.biWidth, 6);
        EXPECT_EQ(header.biHeight, 3);
        EXPECT_EQ(header.biBitCount, 8);
        const std::vector<uint8_t> grey = scanserver::pageBytes(page, 1);
        for (unsigned y = 0; y < 3; ++y) {
            SCOPED_TRACE(y);
            // A prescan image holds its first row at the start of the bits.
            const uint8_t* row = DibBits(lock.Get()) + y * 8;
            EXPECT_TRUE(std::equal(row, row + 6, grey.begin() + y * 6));
        }
    }
    GlobalFree(dib);
    CFix32 resolution = app_.DataSource()->Caps().XResolution();
    EXPECT_EQ(resolution.Whole(), 150);
}

TEST_F(DataSourceTest, UnreachableServer) {
    open();
    enable();
    const uint16_t port = server_.port();
    server_.stop(); // nothing listens on the port any more
    app_.DataSource()->Settings().httpPort = port;
    CScanJob lister(app_.DataSource(), false);
    std::vector<std::string> names;
    EXPECT_EQ(lister.GetIitList(&names), CScanJob::kConnection);
    EXPECT_TRUE(names.empty());
    lister.ShowError();
    ASSERT_EQ(record_.messages.size(), 1u);
    EXPECT_EQ(record_.messages[0], "サーバーへの接続に失敗しました。 (12029)");
}

TEST_F(DataSourceTest, CancelDuringTheTransfer) {
    server_.addPlatenPage(makePage(64, 16));
    ASSERT_EQ(scan(0), CDataSource::STATE6);
    record_.cancelAtBytes = 64 * 3 * 4;
    TW_UINT16 last = 0;
    std::vector<uint8_t> got = memoryTransfer(64 * 3, &last);
    EXPECT_EQ(last, TWRC_CANCEL);
    EXPECT_EQ(got.size(), 64u * 3 * 4); // the cancelled strip reports no bytes
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
    EXPECT_EQ(app_.DataSource()->Job(), nullptr);
    EXPECT_TRUE(record_.messages.empty());
    std::vector<std::string> sent = commands();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2], "CANCEL_GET_IMAGE");
    EXPECT_EQ(sent.back(), "END_JOB");
}

TEST_F(DataSourceTest, TransferCutFromAHeldPrescanImageSendsNothing) {
    // A 10 x 4 colour prescan image, rows top-down in memory; the scan area is 4 x 2 at (3, 1).
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = 10;
    header.biHeight = 4;
    header.biPlanes = 1;
    header.biBitCount = 24;
    const unsigned dibRow = 32;
    record_.prescanDib = GlobalAlloc(GHND, 40 + dibRow * 4);
    {
        GlobalPtrGuard lock(record_.prescanDib);
        std::memcpy(lock.Get(), &header, 40);
        auto* bits = lock.As<uint8_t>() + 40;
        for (unsigned i = 0; i < dibRow * 4; ++i)
            bits[i] = static_cast<uint8_t>(i);
    }
    record_.area = CScanArea{1, 3, 4, 2, 300, 0, 0};
    open();
    enable();
    app_.DataSource()->StartScan();
    ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
    TW_SETUPMEMXFER mem{};
    ASSERT_EQ(call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &mem), TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT32{mem.Preferred}, 12u); // one row of the area
    TW_UINT16 last = 0;
    std::vector<uint8_t> got = memoryTransfer(4096, &last);
    EXPECT_EQ(last, TWRC_XFERDONE);
    std::vector<uint8_t> expected;
    for (unsigned y = 1; y <= 2; ++y)
        for (unsigned b = 0; b < 12; ++b)
            expected.push_back(static_cast<uint8_t>(y * dibRow + 9 + b));
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(server_.requests().empty());
    int count = 9;
    ASSERT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_NE(app_.DataSource()->Job(), nullptr); // kept for further transfers from the image
}

TEST_F(DataSourceTest, ServerPortComesFromTheProfile) {
    const std::string profile = CTwainSrcApp::ProfileName();
    EXPECT_NE(profile.find("Lumora Hub"), std::string::npos);
    EXPECT_NE(profile.find("netsource.INI"), std::string::npos);
    ASSERT_TRUE(WritePrivateProfileStringA("Debug", "http port", std::to_string(server_.port()).c_str(),
                                           profile.c_str()));
    ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &srcId_), TWRC_SUCCESS);
    EXPECT_EQ(app_.DataSource()->Settings().httpPort, server_.port());
    ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    // Without the key the string table's port 80 is used.
    ASSERT_TRUE(WritePrivateProfileStringA("Debug", "http port", nullptr, profile.c_str()));
    ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &srcId_), TWRC_SUCCESS);
    EXPECT_EQ(app_.DataSource()->Settings().httpPort, 80);
}

TEST_F(DataSourceTest, MagnificationAndPaperSizeIndex) {
    open();
    CDataSource& ds = *app_.DataSource();
    struct Row {
        const char* why;
        int kind, step, zoom, automatic;
        int percent, outputSize;
    } rows[] = {
        {"same size", 0, 3, 250, 7, 100, 0},     {"first fixed step", 1, 0, 0, 0, 50, 0},
        {"last fixed step", 1, 6, 0, 0, 141, 0}, {"a step outside the list is same size", 1, 7, 0, 0, 100, 0},
        {"zoom", 2, 0, 173, 0, 173, 0},          {"automatic output size", 3, 0, 0, 12, 0, 12},
        {"unknown kind", 9, 0, 0, 12, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ds.SetMagnification(row.kind, row.step, row.zoom, row.automatic);
        EXPECT_EQ(ds.Settings().magnification, row.percent);
        EXPECT_EQ(ds.Settings().outputSize, row.outputSize);
    }
    for (auto [size, index] : {std::pair{2, -1}, {3, 0}, {28, 25}, {29, -1}}) {
        ds.Settings().inputMediumSize = size;
        EXPECT_EQ(ds.GetPaperSizeIndex(), index) << size;
    }
}

TEST_F(DataSourceTest, FailedFileTransferLeavesNoFile) {
    server_.addPlatenPage(makePage(16, 8));
    Reply shortBody;
    shortBody.cut = Cut::ShortBody;
    shortBody.cutAfter = 16 * 3;
    server_.script("GET_IMAGE", shortBody);
    ASSERT_EQ(scan(0), CDataSource::STATE6);
    fs::path path = data_ / "page.bmp";
    TW_SETUPFILEXFER setup{};
    std::strcpy(setup.FileName, path.string().c_str());
    ASSERT_EQ(call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
    EXPECT_EQ(call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_OPERATIONERROR);
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(record_.messages.size(), 1u);
    EXPECT_EQ(record_.discarded, 1);
    // The server job was given up and ended.
    std::vector<std::string> sent = commands();
    EXPECT_EQ(std::vector<std::string>(sent.end() - 2, sent.end()),
              (std::vector<std::string>{"CANCEL_GET_IMAGE", "END_JOB"}));
}

TEST_F(DataSourceTest, CancelledNativeTransferEndsTheJob) {
    server_.addPlatenPage(makePage(16, 8));
    ASSERT_EQ(scan(0), CDataSource::STATE6);
    record_.cancelAtBytes = 16 * 3 * 2;
    TW_HANDLE handle = nullptr;
    EXPECT_EQ(call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_CANCEL);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
    EXPECT_EQ(app_.DataSource()->Job(), nullptr);
    EXPECT_TRUE(record_.messages.empty());
}

TEST_F(DataSourceTest, ResetOfPendingTransfersReturnsToState5) {
    server_.addFeederPage(makePage(16, 4));
    server_.addFeederPage(makePage(16, 4));
    ASSERT_EQ(scan(0, 1), CDataSource::STATE6);
    record_.enabled = false;
    int count = 9;
    ASSERT_EQ(pending(MSG_RESET, &count), TWRC_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
    EXPECT_EQ(app_.DataSource()->Job(), nullptr);
    EXPECT_TRUE(record_.enabled);
    EXPECT_EQ(commands().back(), "END_JOB");
}

TEST_F(DataSourceTest, ResetOfPendingTransfersOutsideStates6And7IsASequenceError) {
    int count = 9;
    open(); // state 4
    EXPECT_EQ(pending(MSG_RESET, &count), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_SEQERROR);
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE4);
    enable(); // state 5
    EXPECT_EQ(pending(MSG_RESET, &count), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_SEQERROR);
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
}

TEST_F(DataSourceTest, StandardPaperSizesHaveTheirRealSize) {
    struct Row {
        const char* why;
        int index, dpi, width, height;
    } rows[] = {
        {"A4 portrait at 300 dpi", 2, 300, 2480, 3508},
        {"A3 at 200 dpi", 0, 200, 2339, 3307},
        {"A4 landscape swaps the sides", 1, 300, 3508, 2480},
        {"Letter portrait at 600 dpi", 22, 600, 5100, 6600},
        {"11x17 at 400 dpi", 25, 400, 4400, 6800},
        {"no standard size below the table", -1, 300, 0, 0},
        {"no standard size above the table", 26, 300, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(PaperWidthToPixel(row.index, row.dpi), row.width);
        EXPECT_EQ(PaperHeightToPixel(row.index, row.dpi), row.height);
    }
}

TEST_F(DataSourceTest, RangeCapabilitiesRefuseValuesOffTheirRangeOrStep) {
    open();
    struct Row {
        const char* why;
        TW_UINT16 cap;
        double value;
        bool accepted;
    } rows[] = {
        {"resolution inside its range", ICAP_XRESOLUTION, 300, true},
        {"resolution above 800", ICAP_XRESOLUTION, 801, false},
        {"resolution below 4", ICAP_XRESOLUTION, 3, false},
        {"resolution between two steps", ICAP_XRESOLUTION, 300.5, false},
        {"brightness at its lower bound", ICAP_BRIGHTNESS, -100, true},
        {"brightness past its upper bound", ICAP_BRIGHTNESS, 100.5, false},
        {"gamma on a tenth", ICAP_GAMMA, 2.2, true},
        {"gamma between tenths", ICAP_GAMMA, 2.25, false},
        {"gamma at its upper bound", ICAP_GAMMA, 10.0, true},
        {"threshold of 0 is below its range", ICAP_THRESHOLD, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        TW_CAPABILITY cap{};
        cap.Cap = row.cap;
        ASSERT_EQ(call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap), TWRC_SUCCESS);
        TW_ONEVALUE before;
        std::memcpy(&before, GlobalLock(cap.hContainer), sizeof before);
        GlobalUnlock(cap.hContainer);
        GlobalFree(cap.hContainer);

        TW_UINT32 raw = CFix32(row.value).Raw();
        TW_CAPABILITY set{};
        set.Cap = row.cap;
        set.ConType = TWON_ONEVALUE;
        set.hContainer = CreateOneValue(TWTY_FIX32, &raw);
        const TW_UINT16 rc = call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &set);
        GlobalFree(set.hContainer);
        EXPECT_EQ(rc, row.accepted ? TWRC_SUCCESS : TWRC_FAILURE);
        if (!row.accepted) {
            EXPECT_EQ(condition(), TWCC_BADVALUE);
        }

        TW_CAPABILITY after{};
        after.Cap = row.cap;
        ASSERT_EQ(call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &after), TWRC_SUCCESS);
        TW_ONEVALUE now;
        std::memcpy(&now, GlobalLock(after.hContainer), sizeof now);
        GlobalUnlock(after.hContainer);
        GlobalFree(after.hContainer);
        if (row.accepted) {
            EXPECT_EQ(TW_UINT32{now.Item}, raw);
        } else {
            EXPECT_EQ(TW_UINT32{now.Item}, TW_UINT32{before.Item}); // the old value stays
        }
    }
}

TEST_F(DataSourceTest, TheProxyLoginGoesToTheProxyOnly) {
    // The simulator stands in for the proxy: what the proxy receives is what it logs.
    server_.addPlatenPage(makePage(8, 2));
    open();
    CSourceSettings& s = app_.DataSource()->Settings();
    s.server = "scanner.invalid";
    s.enableProxy = 1;
    s.proxyName = "127.0.0.1";
    s.proxyPort = std::to_string(server_.port());
    s.enableAuth = 1;
    s.user = "proxyuser";
    s.password = "secret";
    std::vector<std::string> names;
    CScanJob lister(app_.DataSource(), false);
    lister.GetIitList(&names);
    ASSERT_FALSE(server_.requests().empty());
    for (const auto& request : server_.requests()) {
        // "proxyuser:secret" in base 64.
        EXPECT_EQ(request.header("Proxy-Authorization"), "Basic cHJveHl1c2VyOnNlY3JldA==");
        EXPECT_EQ(request.header("Authorization"), "");
    }
}

TEST_F(DataSourceTest, WithoutAProxyNoLoginLeavesTheSource) {
    server_.addPlatenPage(makePage(8, 2));
    open();
    CSourceSettings& s = app_.DataSource()->Settings();
    s.user = "proxyuser";
    s.password = "secret";
    s.enableAuth = 1; // a login kept from an earlier proxy, with the proxy now off
    std::vector<std::string> names;
    CScanJob lister(app_.DataSource(), false);
    EXPECT_EQ(lister.GetIitList(&names), 0);
    ASSERT_FALSE(server_.requests().empty());
    for (const auto& request : server_.requests()) {
        EXPECT_EQ(request.header("Authorization"), "");
        EXPECT_EQ(request.header("Proxy-Authorization"), "");
    }
}

TEST_F(DataSourceTest, NextFeederPageThatFailsToStart) {
    server_.addFeederPage(makePage(16, 4));
    server_.addFeederPage(makePage(16, 4));
    ASSERT_EQ(scan(2, 1), CDataSource::STATE6);
    TW_UINT16 last = 0;
    memoryTransfer(4096, &last);
    ASSERT_EQ(last, TWRC_XFERDONE);
    Reply refused;
    refused.result = 16420;
    refused.status = 0x10050E0F;
    server_.script("BEGIN_GET_IMAGE", refused);
    int count = 0;
    ASSERT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
    ASSERT_EQ(count, -1);
    TW_IMAGEMEMXFER xfer{};
    std::vector<uint8_t> buffer(64);
    xfer.Memory.Length = 64;
    xfer.Memory.TheMem = buffer.data();
    EXPECT_EQ(call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_OPERATIONERROR);
    ASSERT_EQ(record_.messages.size(), 1u);
    EXPECT_EQ(record_.messages[0], "スキャンに失敗しました。\n開いているカバーを閉じてください。");
}

TEST_F(DataSourceTest, TransferHandlersTraceTheirExits) {
    const std::string logPath = (data_ / "source.log").string();
    ASSERT_TRUE(OpenLogFile(logPath.c_str()));
    server_.addPlatenPage(makePage(10, 2));
    open();
    TW_IMAGEMEMXFER early{};
    EXPECT_EQ(call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &early), TWRC_FAILURE);
    EXPECT_EQ(call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_FAILURE);
    TW_IMAGELAYOUT layout{};
    EXPECT_EQ(call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
    ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    ASSERT_EQ(scan(0), CDataSource::STATE6);
    TW_SETUPMEMXFER mem{};
    ASSERT_EQ(call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &mem), TWRC_SUCCESS);
    TW_UINT16 last = 0;
    memoryTransfer(30, &last); // one row a strip
    CloseLogFile();
    std::ifstream in(logPath);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* line : {"CDataSource::OnImageMemXfer(), 1.", "CDataSource::OnImageFileXfer(), 1.",
                             "CDataSource::OnImageLayout(), pTWMsg->MSG=[6].",
                             "MinBufSize = 30, MaxBufSize = 65520, Preferred = 65520",
                             "CDataSource::OnImageMemXfer(), (m_State == STATE6) = \"TRUE\".",
                             "CDataSource::OnImageMemXfer(), (m_State == STATE6) = \"FALSE\"."}) {
        SCOPED_TRACE(line);
        EXPECT_NE(log.find(line), std::string::npos);
    }
}

TEST_F(DataSourceTest, OneBitCutStartsAtTheLeftEdge) {
    // A 24 x 2 one-bit prescan image; the area is 10 pixels wide starting at pixel 3.
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = 24;
    header.biHeight = 2;
    header.biPlanes = 1;
    header.biBitCount = 1;
    record_.prescanDib = GlobalAlloc(GHND, 40 + 8 + 2 * 4);
    {
        GlobalPtrGuard lock(record_.prescanDib);
        std::memcpy(lock.Get(), &header, 40);
        const uint8_t rows[8] = {
            0xB5, 0x3C, 0x0F, 0x00, // 10110101 00111100 00001111
            0x12, 0x34, 0x56, 0x00, // 00010010 00110100 01010110
        };
        std::memcpy(lock.As<uint8_t>() + 48, rows, sizeof rows);
    }
    record_.area = CScanArea{0, 3, 10, 2, 300, 0, 2};
    open();
    enable();
    app_.DataSource()->StartScan();
    ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
    TW_UINT16 last = 0;
    std::vector<uint8_t> got = memoryTransfer(64, &last);
    EXPECT_EQ(last, TWRC_XFERDONE);
    // Each row: bits 3.. of the image row, two bytes for ten pixels.
    EXPECT_EQ(got, (std::vector<uint8_t>{0xA9, 0xE0, 0x91, 0xA2}));
}

TEST_F(DataSourceTest, ErrorTextsOfTransportFailures) {
    open();
    CScanJob job(app_.DataSource(), false);
    struct Row {
        const char* why;
        DWORD error;
        int status, result, recover;
        std::string text;
    } rows[] = {
        {"connection failed", 12029, 0, 0, 0, "サーバーへの接続に失敗しました。 (12029)"},
        {"timeout", 12002, 0, 16407, 0, "要求がタイムアウトになりました。 (12002)"},
        {"another network error", 12345, 0, 0, 0, "ネットワーク異常が発生しました。 (12345)"},
        {"no error at all", 0, 0, 0, 0, ""},
        {"empty feeder that recovers", 0, 0, 16409, 1, ""},
        {"cancelled at the server", 0, -197, -1, 0, "サーバーにてスキャンをキャンセルされました。"},
        {"server text swallows the result and shows the status", 0, 42, 1, 0, "パラメータエラーです。(42)"},
        {"status outside the table", 0, 3, 16420, 0, "サーバーでエラーが発生しました。（16420、3)"},
        {"a result the source has no text for shows its number", 0, 7, 12345, 0,
         "サーバーでエラーが発生しました。（12345、7)"},
        {"a result below the source's own strings never borrows one", 0, 0, 31, 0,
         "サーバーでエラーが発生しました。（31、0)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(job.ErrorText(row.error, row.status, row.result, row.recover), row.text);
    }
}

} // namespace

// ---- a server that misbehaves ---------------------------------------------------------------------

namespace {

/// An answer sent a byte every `ms` (its status line and headers at once with `bodyOnly`), made
/// longer by a line the job does not know, so that the whole of it takes seconds.
Reply trickled(int ms, bool bodyOnly) {
    Reply r;
    r.trickleMs = ms;
    r.trickleBodyOnly = bodyOnly;
    r.extra = {"Y_PAD=" + std::string(200, 'p')};
    return r;
}

/// An answer that never comes (until the server stops).
Reply hanging() {
    Reply r;
    r.hang = true;
    return r;
}

/// The server's answer with `key` replaced by `key=value`.
Reply replacing(const std::string& key, const std::string& value) {
    Reply r;
    r.omit = {key};
    r.extra = {key + "=" + value};
    return r;
}

const char* const kDataMismatch = "CGIとの通信エラー(データ過不足)";

TEST_F(DataSourceTest, CancelActsWithinASecondWhateverTheServerIsDoing) {
    struct Row {
        const char* why;
        const char* command; ///< Cancel is pressed once the server has this request
        Reply reply;
        std::size_t imagePace; ///< bytes a second of the page image, 0 unpaced
        bool transfer;         ///< the cancel comes during the memory transfer
        std::vector<std::string> lastSent;
        const char* alsoSlow = nullptr; ///< a command sent after the cancel whose answer trickles too
        bool notice = false;            ///< the cancel notice is shown while the server is told
    } rows[] = {
        {"BEGIN_JOB trickles from its status line on",
         "BEGIN_JOB",
         trickled(20, false),
         0,
         false,
         {"BEGIN_JOB"}},
        {"BEGIN_JOB's lines trickle after its headers",
         "BEGIN_JOB",
         trickled(20, true),
         0,
         false,
         {"BEGIN_JOB"}},
        {"READY_SCANPAGE hangs past the grace: the page is still cancelled at the server",
         "READY_SCANPAGE",
         hanging(),
         0,
         false,
         {"READY_SCANPAGE", "CANCEL_SCANPAGE", "END_JOB"},
         nullptr,
         true},
        {"GET_IMAGE trickles", "GET_IMAGE", trickled(20, false), 0, true, {"CANCEL_GET_IMAGE", "END_JOB"}},
        {"the image bytes trickle", "GET_IMAGE", Reply{}, 20, true, {"CANCEL_GET_IMAGE", "END_JOB"}},
        {"the cancel command trickles too",
         "GET_IMAGE",
         trickled(20, false),
         0,
         true,
         {"CANCEL_GET_IMAGE", "END_JOB"},
         "CANCEL_GET_IMAGE"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScanServer server;
        ASSERT_TRUE(server.start(0));
        server.addPlatenPage(makePage(64, 16));
        server.script(row.command, row.reply);
        if (row.alsoSlow)
            server.script(row.alsoSlow, trickled(20, false));
        server.setImagePace(row.imagePace);
        enableOn(server);
        record_.cancelNoticesShown = 0;
        gTimedCancel = TimedCancel{&record_, &server, row.command, 1,
                                   std::chrono::steady_clock::now() + std::chrono::seconds(30)};
        const UINT_PTR timer = SetTimer(nullptr, 0, 10, &pressCancelOnTimer);
        app_.DataSource()->StartScan();
        if (row.transfer) {
            ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
            TW_UINT16 last = 0;
            memoryTransfer(64 * 3, &last);
            EXPECT_EQ(last, TWRC_CANCEL);
        }
        const long long waitedAfterCancel = server.answerWaitedMs() - gTimedCancel.serverWaitedAtPress;
        KillTimer(nullptr, timer);
        ASSERT_TRUE(gTimedCancel.pressed) << "the job ended before Cancel was pressed";
        EXPECT_GE(gTimedCancel.askedBeforeCancel, 1u)
            << "the job never asked what the server is slow to answer";
        // Timed on the server's clock, which a stalled or busy machine does not run ahead as it
        // does the wall clock: the slow answer alone would go on for seconds of it.
        EXPECT_LT(waitedAfterCancel, 1000) << "Cancel waited for the server";
        expectEndedAsCancel(server, row.lastSent);
        if (row.notice) {
            EXPECT_GE(record_.cancelNoticesShown, 1) << "the page was not cancelled as the job runs";
            EXPECT_FALSE(record_.cancelNoticeUp);
        }
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
        server.stop();
    }
}

TEST_F(DataSourceTest, AnAnswerTooSlowToFinishEndsWithTheTimeoutMessage) {
    // A byte every 20 ms is never 500 ms of silence, but no answer comes of it in time; a head that
    // never ends (interim answers or header lines, bringing bytes enough) times out as well, and a
    // head too large is the server's fault.
    const std::string timeout = "要求がタイムアウトになりました。 (12002)";
    struct Row {
        const char* why;
        const char* command;
        Reply reply;
        bool transfer; ///< the failure comes during the memory transfer
        std::string message;
    } rows[] = {
        {"BEGIN_JOB trickles", "BEGIN_JOB", trickled(20, false), false, timeout},
        {"BEGIN_JOB's lines trickle after its headers", "BEGIN_JOB", trickled(20, true), false, timeout},
        {"GET_IMAGE trickles", "GET_IMAGE", trickled(20, false), true, timeout},
        {"interim answers for ever", "BEGIN_JOB", scanserver::slowHead(20, 0, 20000, 100), false, timeout},
        {"header lines for ever", "READY_SCANPAGE", scanserver::slowHead(0, 20, 20000, 100), false, timeout},
        {"a head of 70,000 bytes", "BEGIN_GET_IMAGE", scanserver::slowHead(0, 0, 0, 70000), false,
         kDataMismatch},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        server_.addPlatenPage(makePage(64, 16));
        server_.script(row.command, row.reply);
        const size_t askedBefore = server_.requests(row.command).size();
        // A machine that stops the process for longer than the receive timeout times out a command
        // before the slow one: the job is then run again, the slow answer still waiting for it.
        for (int attempt = 1;; ++attempt) {
            open();
            app_.DataSource()->Settings().receiveTimeoutMs = 500;
            record_.area.resolution = 300;
            record_.messages.clear();
            enable();
            const long long waited0 = server_.answerWaitedMs();
            app_.DataSource()->StartScan();
            const bool reached = row.transfer ? app_.DataSource()->State() == CDataSource::STATE6
                                              : server_.requests(row.command).size() > askedBefore;
            if (!reached && attempt < 3) {
                ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
                continue;
            }
            if (row.transfer) {
                ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
                TW_UINT16 last = 0;
                memoryTransfer(64 * 3, &last);
                EXPECT_EQ(last, TWRC_FAILURE);
            }
            ASSERT_GT(server_.requests(row.command).size(), askedBefore)
                << "the slow command was never asked";
            // On the server's clock, which a stalled or busy machine does not run ahead: the whole
            // answer would take it over 5 s, a period or two of the receive timeout end the job.
            EXPECT_LT(server_.answerWaitedMs() - waited0, 2000) << "the job waited for the slow answer";
            EXPECT_EQ(record_.messages, std::vector<std::string>{row.message});
            ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
            break;
        }
    }
}

TEST_F(DataSourceTest, AnswersThatContradictThemselvesOrTheProtocolEndWithTheDataMismatchMessage) {
    // The page is 64 x 16 in colour: 3072 bytes in rows of 192.
    Reply noHead;
    noHead.noHead = true;
    Reply badStatus;
    badStatus.statusLine = "HTTP/1.1 abc OK";
    Reply cutSession;
    cutSession.useRaw = true;
    cutSession.raw = "Y_RESULT=0\nY_STATUS=0\nY_RECOVER=0\nY_SESSION=1"; // "Y_SESSION=12\n" cut
    Reply cutRowBytes;
    cutRowBytes.useRaw = true;
    cutRowBytes.raw = "Y_RESULT=0\nY_STATUS=0\nY_RECOVER=0\nY_ROWBYTES=30"; // 3072 cut
    Reply overlong;
    overlong.extra = {"Y_PAD=" + std::string(100 * 1024, 'p')};
    struct Row {
        const char* why;
        const char* command;
        Reply reply;
    } rows[] = {
        {"a page of negative width", "READY_SCANPAGE", replacing("Y_PIXEL_WIDTH", "-5")},
        {"a page of no height", "READY_SCANPAGE", replacing("Y_PIXEL_HEIGHT", "0")},
        {"a page two billion rows tall", "READY_SCANPAGE", replacing("Y_PIXEL_HEIGHT", "2000000000")},
        {"page bytes that are not whole rows", "BEGIN_GET_IMAGE", replacing("Y_ROWBYTES", "3073")},
        {"rows longer than the width makes them", "BEGIN_GET_IMAGE", replacing("Y_ROWBYTES", "3136")},
        {"a length that ends inside the job number", "BEGIN_JOB", cutSession},
        {"a length that ends inside the page bytes", "BEGIN_GET_IMAGE", cutRowBytes},
        {"no status line", "BEGIN_JOB", noHead},
        {"a status line without a status", "READY_BEGIN_JOB", badStatus},
        {"an answer longer than any answer", "READY_BEGIN_JOB", overlong},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        server_.addPlatenPage(makePage(64, 16));
        server_.script(row.command, row.reply);
        record_.messages.clear();
        EXPECT_EQ(scan(0), CDataSource::STATE5);
        EXPECT_EQ(app_.DataSource()->Job(), nullptr);
        EXPECT_EQ(record_.messages, std::vector<std::string>{kDataMismatch});
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    }
}

TEST_F(DataSourceTest, AFeederPageThatContradictsItselfEndsTheJobAndKeepsThePagesBefore) {
    int offered = 9;
    const std::vector<std::string> sent =
        scanTwoPagesTheSecondFailing("READY_SCANPAGE", replacing("Y_PIXEL_WIDTH", "-5"), &offered);
    EXPECT_EQ(offered, 0) << "no page of no width is offered";
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
    EXPECT_EQ(record_.messages, std::vector<std::string>{kDataMismatch});
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "END_JOB");
}

TEST_F(DataSourceTest, APageWhoseDataHasAllComeIsKeptWhateverLengthTheAnswerAnnounced) {
    // The answer announces 2 GB more than it holds and then goes silent: the page is complete with
    // the bytes Y_DATA_BYTE announced, and nothing waits for the rest.
    const Page page = makePage(64, 16);
    server_.addPlatenPage(page);
    Reply overAnnounced;
    overAnnounced.overAnnounce = 2000000000;
    overAnnounced.holdOpenMs = 5000;
    server_.script("GET_IMAGE", overAnnounced);
    ASSERT_EQ(scan(0), CDataSource::STATE6);
    const auto t0 = std::chrono::steady_clock::now();
    TW_UINT16 last = 0;
    for (unsigned room : {4096u, 64u * 3 * 5}) { // one strip, then strips that leave a short last one
        SCOPED_TRACE(room);
        EXPECT_EQ(memoryTransfer(room, &last), scanserver::pageBytes(page, 0));
        EXPECT_EQ(last, TWRC_XFERDONE);
        EXPECT_TRUE(record_.messages.empty()) << record_.messages.front();
        int count = 9;
        ASSERT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
        if (room == 4096u) {
            server_.addPlatenPage(page);
            server_.script("GET_IMAGE", overAnnounced);
            ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
            ASSERT_EQ(scan(0), CDataSource::STATE6);
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4))
        << "waited for the silent server";
}

CScanJob* gListJob = nullptr;
int gListTicks = 0;
bool gListQuits = false; // the fifth tick asks the program to end rather than press Cancel
void CALLBACK cancelTheListAfterTicks(HWND, UINT, UINT_PTR, DWORD) {
    if (++gListTicks != 5 || gListJob == nullptr)
        return;
    if (gListQuits)
        PostQuitMessage(7);
    else
        gListJob->Cancel();
}

TEST_F(DataSourceTest, TheScannerListWorksMessagesWhileTheServerTakesItsTime) {
    // The list has no progress dialog, yet the windows stay live while the server takes its time:
    // a timer of the thread ticks and its Cancel ends the list, long before the server is done.
    Reply refusal;
    refusal.result = 32769;
    refusal.recover = 1;
    struct Row {
        const char* why;
        std::vector<Reply> replies;
        DWORD retryPauseMs;
        bool quit; ///< the program is asked to end instead
    } rows[] = {
        {"\"102 Processing\" for 10 s", {scanserver::slowHead(100, 0, 10000)}, 20, false},
        {"refusals with recovery and a pause of 10 s before each retry", {refusal, refusal}, 10000, false},
        {"the program is asked to end", {scanserver::slowHead(100, 0, 10000)}, 20, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        for (const Reply& reply : row.replies)
            server_.script("GET_IIT_LIST", reply);
        open();
        app_.DataSource()->Settings().receiveTimeoutMs = 30000;
        app_.DataSource()->Settings().retryPauseMs = row.retryPauseMs;
        enable();
        app_.DataSource()->CreateScanJob();
        gListJob = app_.DataSource()->Job();
        gListTicks = 0;
        gListQuits = row.quit;
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, &cancelTheListAfterTicks);
        const long long waited0 = server_.answerWaitedMs();
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<std::string> names;
        const int result = gListJob->GetIitList(&names);
        const auto took = std::chrono::steady_clock::now() - t0;
        KillTimer(nullptr, timer);
        gListJob = nullptr;
        EXPECT_GE(gListTicks, 5) << "no message was worked while the list was asked for";
        EXPECT_EQ(result, CScanJob::kCancelled);
        // On the server's clock for its slow answer; the pauses are the source's own, 10 s each.
        EXPECT_LT(server_.answerWaitedMs() - waited0, 5000) << "the list waited for the server";
        EXPECT_LT(took, std::chrono::seconds(8)) << "the list waited out its pause";
        // The quit request is left, with its code, for the program's own loop.
        MSG quit{};
        EXPECT_EQ(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, row.quit);
        if (row.quit)
            EXPECT_EQ(quit.wParam, 7u);
        app_.DataSource()->DeleteScanJob();
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    }
}

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

TEST_F(DataSourceTest, WaitingForTheServerCostsUnderOnePercentOfACore) {
    // The thread that asks sleeps on the request and its message queue while the server takes
    // 3 s to answer the list; it does not look again and again. The wait is timed from the
    // request's start, so it lasts at least the server's 3 s (less a little of the clock's
    // granularity).
    constexpr int kServerDelayMs = 3000;
    Reply slow;
    slow.delayMs = kServerDelayMs;
    server_.script("GET_IIT_LIST", slow);
    open();
    enable();
    CScanJob lister(app_.DataSource(), false);
    std::vector<std::string> names;
    const double cpu0 = threadCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(lister.GetIitList(&names), 0);
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const double cpuMs = threadCpuMs() - cpu0;
    EXPECT_EQ(names, std::vector<std::string>{"Scanner-1"});
    EXPECT_GE(wallMs, kServerDelayMs - 100.0);
    EXPECT_LT(cpuMs, wallMs / 100.0) << "the wait used " << cpuMs << " ms of " << wallMs << " ms";
    std::printf("waiting for the list: %.2f ms of processor in %.0f ms (%.3f %%)\n", cpuMs, wallMs,
                100.0 * cpuMs / wallMs);
}

TEST_F(DataSourceTest, AByteCountNoAnswerCanHoldIsADataMismatchAndThePagesBeforeAreKept) {
    struct Row {
        const char* why;
        const char* command;
        const char* key;
        const char* value;
    } rows[] = {
        {"a data count below 0", "GET_IMAGE", "Y_DATA_BYTE", "-1"},
        {"a data count beyond the int range", "GET_IMAGE", "Y_DATA_BYTE", "4294967296"},
        {"page bytes below 0", "BEGIN_GET_IMAGE", "Y_ROWBYTES", "-3072"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        int offered = 0;
        const std::vector<std::string> sent =
            scanTwoPagesTheSecondFailing(row.command, replacing(row.key, row.value), &offered);
        EXPECT_EQ(record_.messages, std::vector<std::string>{kDataMismatch});
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), row.command) << "the count was asked for again, or the job went on";
        EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string(row.command)), 2);
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    }
}

TEST_F(DataSourceTest, AReadyAnswerWithoutAStateIsADataMismatchNotAWait) {
    // A readiness question answered without its state, or with a state no int holds, is not
    // "not ready": asked again it would be asked for ever. The job ends with the data-mismatch
    // message and the server job is ended.
    Reply empty;
    empty.useRaw = true;
    empty.raw = "";
    Reply noReady;
    noReady.omit = {"Y_READY"};
    struct Row {
        const char* why;
        const char* command;
        Reply reply;
    } rows[] = {
        {"a page answer with an empty body", "READY_SCANPAGE", empty},
        {"a page answer without Y_READY", "READY_SCANPAGE", noReady},
        {"a page state beyond the int range", "READY_SCANPAGE", replacing("Y_READY", "99999999999999999999")},
        {"a job answer with an empty body", "READY_BEGIN_JOB", empty},
        {"a job state that is no number", "READY_BEGIN_JOB", replacing("Y_READY", "soon")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        server_.addPlatenPage(makePage(64, 16));
        // Asked again, the server would answer as it does by default: the page would be scanned.
        server_.script(row.command, row.reply);
        const std::size_t askedBefore = server_.requests(row.command).size();
        const std::size_t sentBefore = commands().size();
        record_.messages.clear();
        const UINT_PTR watchdog = armWatchdog(&record_, nullptr, 5000);
        EXPECT_EQ(scan(0), CDataSource::STATE5);
        KillTimer(nullptr, watchdog);
        EXPECT_FALSE(gWatchdogFired) << "the job asked again and again";
        EXPECT_EQ(server_.requests(row.command).size() - askedBefore, 1u);
        EXPECT_EQ(record_.messages, std::vector<std::string>{kDataMismatch});
        const std::vector<std::string> sent = commands();
        ASSERT_GT(sent.size(), sentBefore);
        EXPECT_EQ(sent.back(), "END_JOB");
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    }
}

TEST_F(DataSourceTest, APortNoTcpPortHasIsRefusedWithItsNumberAndNothingIsSent) {
    // Cut to 16 bits, 114785 would be 49249 and -1 65535: other servers' ports.
    for (int port : {114785, 65536, -1, 0}) {
        SCOPED_TRACE(port);
        open();
        app_.DataSource()->Settings().httpPort = port;
        record_.area.resolution = 300;
        record_.messages.clear();
        enable();
        const std::string message = "サーバーのポート番号(" + std::to_string(port) +
                                    ")が正しくありません。1～65535の範囲で指定してください。";
        app_.DataSource()->StartScan();
        EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
        EXPECT_EQ(record_.messages, std::vector<std::string>{message});
        {
            record_.messages.clear();
            CScanJob lister(app_.DataSource(), false);
            std::vector<std::string> names;
            EXPECT_EQ(lister.GetIitList(&names), CScanJob::kConnection);
            EXPECT_EQ(record_.messages, std::vector<std::string>{message});
        }
        EXPECT_TRUE(server_.requests().empty()) << "a request reached the server";
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    }
}

TEST_F(DataSourceTest, AScannerListInUseIsAskedABoundedNumberOfTimesAndSaysWhy) {
    // "In use, try again" for ever: the list has no Cancel of its own, so its asking ends, and
    // the dialog shows the server's status while it lasts and the reason once it has ended.
    Reply inUse;
    inUse.result = 16420;
    inUse.status = 0x10050100;
    inUse.recover = 1;
    inUse.repeat = true;
    server_.script("GET_IIT_LIST", inUse);
    open();
    enable();
    record_.messages.clear();
    CScanJob lister(app_.DataSource(), false);
    const UINT_PTR watchdog = armWatchdog(&record_, &lister, 8000);
    std::vector<std::string> names;
    const int result = lister.GetIitList(&names);
    KillTimer(nullptr, watchdog);
    EXPECT_FALSE(gWatchdogFired) << "the list was asked for ever";
    EXPECT_EQ(result, CScanJob::kRefused);
    EXPECT_EQ(server_.requests("GET_IIT_LIST").size(), CScannerHttpSession::kListAskedAtMost);
    EXPECT_EQ(
        record_.messages,
        std::vector<std::string>{"スキャンに失敗しました。\nプリンターのスキャンサービスは現在使用中です。"});
    ASSERT_GE(record_.listStatuses.size(), 2u);
    EXPECT_FALSE(record_.listStatuses.front().empty()) << "the dialog did not show why the list waits";
    EXPECT_TRUE(record_.listStatuses.back().empty()) << "the status stayed after the list";
}

TEST_F(DataSourceTest, AJobMadeMeanwhileLeavesThePageSizeOfAnotherJobAlone) {
    // The page size a job learnt is its own: the scanner list's job, made while a scan job holds
    // a ready page, does not change how that page's rows are counted.
    const Page page = makePage(5, 4); // rows of 15 bytes, 16 when padded
    server_.addPlatenPage(page);
    open();
    record_.area.resolution = 300;
    enable();
    CScanJob scanJob(app_.DataSource(), false);
    ASSERT_EQ(scanJob.Run(), CScanJob::kOk);
    ASSERT_EQ(scanJob.RowBytes(), 15u);
    {
        CScanJob lister(app_.DataSource(), false);
        EXPECT_EQ(lister.LastPageWidth(), 0u);
    }
    EXPECT_EQ(scanJob.LastPageWidth(), 5u);
    EXPECT_EQ(scanJob.LastPageHeight(), 4u);
    EXPECT_EQ(scanJob.RowBytes(), 15u);
    std::vector<uint8_t> bytes(page.rgb.size());
    unsigned at = 0;
    for (int strips = 0; strips < 100 && at < bytes.size(); ++strips) {
        unsigned count = 15;
        const int rc = scanJob.ReadStrip(bytes.data() + at, &count);
        at += count;
        if (rc != 0)
            break;
    }
    EXPECT_EQ(scanJob.GetResult(), CScanJob::kOk);
    EXPECT_EQ(bytes, scanserver::pageBytes(page, 0));
}

std::vector<std::chrono::steady_clock::time_point> gTicks;
DialogRecord* gTickRecord = nullptr;
void CALLBACK noteTickThenCancel(HWND, UINT, UINT_PTR id, DWORD) {
    gTicks.push_back(std::chrono::steady_clock::now());
    if (gTicks.size() == 12) {
        KillTimer(nullptr, id);
        if (gTickRecord->job != nullptr)
            gTickRecord->job->Cancel();
    }
}

TEST_F(DataSourceTest, TheWindowsAreWorkedAsMessagesComeWhileACommandRuns) {
    // A timer of 40 ms ticks while the server is silent: each tick is worked when it is due, not
    // when the job next looks at its command. Judged on the middle gap, which a busy machine's
    // odd late tick does not move.
    struct Row {
        const char* why;
        const char* command;
    } rows[] = {{"a silent job start", "BEGIN_JOB"}, {"a silent page", "READY_SCANPAGE"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        server_.addPlatenPage(makePage(8, 2));
        Reply silent;
        silent.hang = true;
        server_.script(row.command, silent);
        gTicks.clear();
        gTickRecord = &record_;
        record_.job = nullptr;
        open();
        record_.area.resolution = 300;
        enable();
        const UINT_PTR timer = SetTimer(nullptr, 0, 40, &noteTickThenCancel);
        app_.DataSource()->StartScan();
        KillTimer(nullptr, timer);
        ASSERT_EQ(gTicks.size(), 12u);
        std::vector<double> gaps;
        for (size_t i = 1; i < gTicks.size(); ++i)
            gaps.push_back(std::chrono::duration<double, std::milli>(gTicks[i] - gTicks[i - 1]).count());
        std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2),
                         gaps.end());
        EXPECT_LT(gaps[gaps.size() / 2], 200.0) << "the ticks waited for the job's next look";
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    }
}

// How often the calling thread has gone to sleep so far, as the kernel counts it.
long long threadSleeps() {
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    const std::string key = "voluntary_ctxt_switches:";
    while (std::getline(status, line)) {
        if (line.compare(0, key.size(), key) == 0)
            return std::stoll(line.substr(key.size()));
    }
    return -1;
}

// The sleeps of the job's thread between two timers, the second of which presses Cancel.
struct SleepCount {
    long long atStart = -1;
    long long atEnd = -1;
    DialogRecord* record = nullptr;
} gSleeps;
void CALLBACK noteSleepsAtStart(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    gSleeps.atStart = threadSleeps();
}
void CALLBACK noteSleepsThenCancel(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    gSleeps.atEnd = threadSleeps();
    if (gSleeps.record->job != nullptr)
        gSleeps.record->job->Cancel();
}

TEST_F(DataSourceTest, ASilentServerLetsTheWaitingThreadSleepUntilSomethingComes) {
    // While a command waits on a server that says nothing and no message comes, the job's thread
    // sleeps through: it wakes for the answer or a message (here the second timer), not every so
    // often to look at a command that cannot have changed. Counted over 3 s between two timers.
    ASSERT_GE(threadSleeps(), 0) << "the kernel does not count the thread's sleeps";
    struct Row {
        const char* why;
        const char* command;
    } rows[] = {{"a silent job start", "BEGIN_JOB"}, {"a silent page", "READY_SCANPAGE"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        server_.addPlatenPage(makePage(8, 2));
        Reply silent;
        silent.hang = true;
        server_.script(row.command, silent);
        gSleeps = SleepCount{};
        gSleeps.record = &record_;
        record_.job = nullptr;
        open();
        record_.area.resolution = 300;
        enable();
        SetTimer(nullptr, 0, 1000, &noteSleepsAtStart);
        SetTimer(nullptr, 0, 4000, &noteSleepsThenCancel);
        app_.DataSource()->StartScan();
        ASSERT_GE(gSleeps.atStart, 0);
        ASSERT_GE(gSleeps.atEnd, 0) << "the job ended before its Cancel";
        // The second timer's own wake, and one to spare.
        EXPECT_LE(gSleeps.atEnd - gSleeps.atStart, 2) << "the thread woke while nothing came";
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    }
}

TEST_F(DataSourceTest, ThePauseBeforeAskingAgainIsNeverCutShort) {
    // The pause is waited whole, to the last fraction of a millisecond: each of many pauses that
    // start at odd moments lasts at least its length.
    open();
    enable();
    CScanJob job(app_.DataSource(), false);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const auto t0 = std::chrono::steady_clock::now();
        job.WaitRetryPause(7);
        const auto took = std::chrono::steady_clock::now() - t0;
        ASSERT_GE(took, std::chrono::milliseconds(7))
            << std::chrono::duration<double, std::micro>(took).count() << " us";
        std::this_thread::sleep_for(std::chrono::microseconds(137 * (i % 7))); // an odd start
    }
}

} // namespace

// A request of the application made from a timer while the scan job works messages.
std::function<void()> gWhileTheJobWaits;

void CALLBACK askWhileTheJobWaits(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (gWhileTheJobWaits)
        gWhileTheJobWaits();
    gWhileTheJobWaits = nullptr;
}

TEST_F(DataSourceTest, AskedToGoWhileItsJobWaitsForTheServerTheSourceCancelsTheJobAndStays) {
    // The job works messages while the server takes its time: a disable, a close or the end of
    // the session asked meanwhile must not free the job, the dialog or the source under it. The
    // job is cancelled; disable and close are refused as out of sequence and succeed once it
    // has returned.
    struct Row {
        const char* why;
        TW_UINT16 dat, msg;
        TW_UINT16 expectRc, expectCondition; ///< the condition of a failure
    } rows[] = {
        {"disable", DAT_USERINTERFACE, MSG_DISABLEDS, TWRC_FAILURE, TWCC_SEQERROR},
        {"close", DAT_IDENTITY, MSG_CLOSEDS, TWRC_FAILURE, TWCC_SEQERROR},
        {"the session ends", DAT_EVENT, MSG_PROCESSEVENT, TWRC_NOTDSEVENT, TWCC_SUCCESS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        server_.addPlatenPage(makePage(8, 2));
        Reply slow;
        slow.delayMs = 6000;
        server_.script("BEGIN_JOB", slow);
        TW_UINT16 rc = 0, cond = 0;
        bool asked = false, sourceStayed = false;
        gWhileTheJobWaits = [&] {
            asked = true;
            TW_USERINTERFACE ui{};
            MSG message{};
            message.message = WM_QUERYENDSESSION;
            TW_EVENT event{&message, MSG_NULL};
            void* data = row.dat == DAT_USERINTERFACE ? static_cast<void*>(&ui)
                         : row.dat == DAT_IDENTITY    ? static_cast<void*>(&srcId_)
                                                      : static_cast<void*>(&event);
            rc = call(DG_CONTROL, row.dat, row.msg, data);
            if (rc == TWRC_FAILURE)
                cond = condition();
            sourceStayed = app_.DataSource() != nullptr;
        };
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, &askWhileTheJobWaits);
        const auto t0 = std::chrono::steady_clock::now();
        const int state = scan(0);
        const auto took = std::chrono::steady_clock::now() - t0;
        KillTimer(nullptr, timer);
        gWhileTheJobWaits = nullptr;
        ASSERT_TRUE(asked) << "the job worked no message while the server took its time";
        EXPECT_EQ(rc, row.expectRc);
        EXPECT_EQ(cond, row.expectCondition);
        EXPECT_TRUE(sourceStayed);
        ASSERT_NE(app_.DataSource(), nullptr);
        EXPECT_EQ(state, CDataSource::STATE5) << "the job was not cancelled";
        EXPECT_EQ(app_.DataSource()->Job(), nullptr);
        EXPECT_LT(took, std::chrono::milliseconds(5500)) << "the job waited out the server";
        TW_USERINTERFACE ui{};
        EXPECT_EQ(call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
        EXPECT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
        EXPECT_EQ(app_.DataSource(), nullptr);
    }
}

TEST_F(DataSourceTest,
       AskedToGoFromALoopUnderTheDialogsHandlerTheSourceKeepsItsDialogUntilTheHandlerReturns) {
    // Return reaches the dialog through the application's event hand-over; its handler waits in a
    // loop of its own (a message box), from which the application handles the source's close
    // request. The disable or close asked there must leave the window and the source to the
    // handler, which goes on with them once its loop ends; asked again afterwards, both succeed.
    struct Row {
        const char* why;
        TW_UINT16 dat, msg;
    } rows[] = {
        {"disable", DAT_USERINTERFACE, MSG_DISABLEDS},
        {"close", DAT_IDENTITY, MSG_CLOSEDS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        open();
        enable();
        TW_UINT16 rc = 0, cond = 0;
        bool windowStayed = false;
        record_.takesMessages = true;
        record_.onDialogMessage = [&] {
            record_.onDialogMessage = nullptr; // once: the calls below must not come back here
            TW_USERINTERFACE ui{};
            void* data = row.dat == DAT_USERINTERFACE ? static_cast<void*>(&ui) : static_cast<void*>(&srcId_);
            rc = call(DG_CONTROL, row.dat, row.msg, data);
            if (rc == TWRC_FAILURE)
                cond = condition();
            windowStayed = app_.DataSource() != nullptr && record_.created;
        };
        MSG message{};
        message.message = WM_KEYDOWN;
        message.wParam = VK_RETURN;
        TW_EVENT event{&message, MSG_NULL};
        EXPECT_EQ(call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
        EXPECT_EQ(rc, TWRC_FAILURE);
        EXPECT_EQ(cond, TWCC_SEQERROR);
        EXPECT_TRUE(windowStayed);
        ASSERT_NE(app_.DataSource(), nullptr);
        EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);

        TW_USERINTERFACE ui{};
        EXPECT_EQ(call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
        EXPECT_FALSE(record_.created);
        // With the window gone an event is not the source's, and the dialog is not asked.
        bool asked = false;
        record_.onDialogMessage = [&] { asked = true; };
        EXPECT_EQ(call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
        EXPECT_FALSE(asked);
        record_.onDialogMessage = nullptr;
        EXPECT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
        EXPECT_EQ(app_.DataSource(), nullptr);
        record_.takesMessages = false;
    }
}

TEST_F(DataSourceTest, TheJobEndedByTheDialogWhileAPageIsReadGoesOnceTheTransferHasReturned) {
    // The dialog's handlers end or delete the job. Handled while the job works messages inside a
    // transfer (the page's bytes come slowly), that cancels the page; the job stays until the
    // transfer has returned, then goes, and the dialog learns that the job has returned.
    enum class Transfer { Memory, Native, File };
    struct Row {
        const char* why;
        Transfer transfer;
        bool end; ///< EndScanJob, else DeleteScanJob
    } rows[] = {
        {"memory transfer, the job ended", Transfer::Memory, true},
        {"memory transfer, the job deleted", Transfer::Memory, false},
        {"native transfer, the job ended", Transfer::Native, true},
        {"native transfer, the job deleted", Transfer::Native, false},
        {"file transfer, the job ended", Transfer::File, true},
        {"file transfer, the job deleted", Transfer::File, false},
    };
    const fs::path file = data_ / "page.bmp";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const Page page = makePage(40, 30);
        server_.setImagePace(0);
        server_.addPlatenPage(page);
        ASSERT_EQ(scan(0), CDataSource::STATE6);
        // 3600 bytes at 1000 a second.
        server_.setImagePace(1000);
        bool asked = false, jobStayed = false;
        gWhileTheJobWaits = [&] {
            asked = true;
            CDataSource* source = app_.DataSource();
            if (row.end)
                source->EndScanJob();
            else
                source->DeleteScanJob();
            jobStayed = source->Job() != nullptr;
        };
        record_.jobsReturned = 0;
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, &askWhileTheJobWaits);
        TW_UINT16 rc = 0;
        std::vector<uint8_t> got;
        switch (row.transfer) {
        case Transfer::Memory:
            got = memoryTransfer(4096, &rc);
            break;
        case Transfer::Native: {
            TW_HANDLE handle = nullptr;
            rc = call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
            EXPECT_EQ(handle, nullptr);
            break;
        }
        case Transfer::File: {
            TW_SETUPFILEXFER setup{};
            std::strncpy(setup.FileName, file.c_str(), sizeof setup.FileName - 1);
            setup.Format = TWFF_BMP;
            ASSERT_EQ(call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
            rc = call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
            EXPECT_FALSE(fs::exists(file));
            break;
        }
        }
        KillTimer(nullptr, timer);
        gWhileTheJobWaits = nullptr;
        ASSERT_TRUE(asked) << "the job worked no message while the page was read";
        EXPECT_TRUE(jobStayed) << "the job was freed under the transfer";
        EXPECT_EQ(rc, TWRC_CANCEL);
        const std::vector<uint8_t> bytes = scanserver::pageBytes(page, 0);
        ASSERT_LT(got.size(), bytes.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin()));
        expectEndedAsCancel(server_, {"CANCEL_GET_IMAGE", "END_JOB"});
        EXPECT_GE(record_.jobsReturned, 1);
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    }
    server_.setImagePace(0);
}
