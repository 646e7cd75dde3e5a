#pragma once
// What the data source tests share: a fake scan dialog that holds the scan area, records what it is
// told and can press Cancel; Cancel pressed from timers; and the fixture, which opens the source as
// an application does through DS_Entry against the scan-server simulator on a real socket.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "netsource/core/CDataSource.h"
#include "netsource/core/CScanDialogLink.h"
#include "netsource/core/CScanJob.h"
#include "netsource/core/CTwainSrcApp.h"
#include "platform/memory/memory.h"
#include "platform/twain/twain.h"
#include "platform/ui/ui.h"
#include "tools/scanserver/ScanServer.h"

namespace datasource_test {

namespace fs = std::filesystem;
using scanserver::Page;
using scanserver::Reply;
using scanserver::ScanServer;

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
    // A handler of the dialog is working a message the window system gave it (not one the
    // application handed over), and may wait in a loop of its own.
    bool handling = false;
    std::vector<std::string> listStatuses; // what the dialog showed while the scanner list waited
    std::vector<unsigned> progressDone;    // the bytes done each time the progress dialog was told
    std::vector<std::chrono::steady_clock::time_point> progressAt; // when it was told each of them
    std::function<void()> onMessage;                               // runs as each message box goes up
    int progressUp = 0;                                            // progress dialogs made and not yet gone
    std::vector<int> progressUpAtMessage;   // how many were up as each message box went up
    std::vector<std::string> stoppingShown; // the stopping texts the progress dialog showed, joined by "\n"
};

class FakeProgress : public CScanProgress {
public:
    FakeProgress(DialogRecord& record, CScanJob* job) : record_(record), job_(job) { ++record_.progressUp; }
    ~FakeProgress() override { --record_.progressUp; }
    void SetPage(int) override {}
    void SetProgress(unsigned done, unsigned) override {
        record_.progressDone.push_back(done);
        record_.progressAt.push_back(std::chrono::steady_clock::now());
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
    bool ShowStopping(const std::string& stopping, const std::string& checkPanel) override {
        record_.stoppingShown.push_back(stopping + "\n" + checkPanel);
        return true;
    }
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
    bool IsHandling() const override { return record_.handling; }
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
    void ShowMessage(const std::string& text) override {
        record_.messages.push_back(text);
        record_.progressUpAtMessage.push_back(record_.progressUp);
        if (record_.onMessage)
            record_.onMessage();
    }
    void ShowCancelNotice(bool show) override {
        record_.cancelNoticesShown += show ? 1 : 0;
        record_.cancelNoticeUp = show;
    }
    void OnJobReturned() override { ++record_.jobsReturned; }
    void ShowListStatus(const std::string& text) override { record_.listStatuses.push_back(text); }

private:
    DialogRecord& record_;
};

// A watchdog over the stretch of a case that runs a scan: armed as it is made, it presses Cancel on
// `job` (else on the job of the last progress dialog) once `ms` passed, so that a job that would wait
// for ever ends in the test's time as a cancel. stop() ends the stretch and fails the case, saying
// `what`, when it fired; a case that returns early (an ASSERT) leaves it disarmed all the same.
class ScanWatchdog {
public:
    ScanWatchdog(DialogRecord* record, CScanJob* job, UINT ms,
                 std::string what = "the job waited for ever and was cancelled")
        : record_(record), job_(job), what_(std::move(what)) {
        s_armed = this;
        timer_ = SetTimer(nullptr, 0, ms, &onTimer);
    }
    ~ScanWatchdog() { stop(); }
    ScanWatchdog(const ScanWatchdog&) = delete;
    ScanWatchdog& operator=(const ScanWatchdog&) = delete;

    /// Disarms the watchdog; the case fails when it fired. Once only: later calls do nothing.
    void stop() {
        if (stopped_)
            return;
        stopped_ = true;
        KillTimer(nullptr, timer_);
        if (s_armed == this)
            s_armed = nullptr;
        EXPECT_FALSE(fired_) << what_;
    }

private:
    static void CALLBACK onTimer(HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        ScanWatchdog* dog = s_armed;
        if (dog == nullptr || dog->timer_ != id)
            return;
        dog->fired_ = true;
        if (dog->job_ != nullptr)
            dog->job_->Cancel();
        else if (dog->record_ != nullptr && dog->record_->job != nullptr)
            dog->record_->job->Cancel();
    }

    inline static ScanWatchdog* s_armed = nullptr;
    DialogRecord* record_;
    CScanJob* job_;
    std::string what_;
    UINT_PTR timer_ = 0;
    bool fired_ = false;
    bool stopped_ = false;
};

/// The same answer to every ask of a command: its ready state, "not ready", and the result and recovery
/// it is refused with.
inline Reply everyTime(int ready, bool notReady, int result = 0, int recover = 0) {
    Reply r;
    r.ready = ready;
    r.notReady = notReady;
    r.result = result;
    r.recover = recover;
    r.repeat = true;
    return r;
}

inline Page makePage(unsigned width, unsigned height) {
    Page page;
    page.width = width;
    page.height = height;
    page.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < page.rgb.size(); ++i)
        page.rgb[i] = static_cast<uint8_t>((i * 7 + i / 3) & 0xFF);
    return page;
}

// What pressCancelOnTimer saw when it pressed Cancel: the requests of one command so far. It presses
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
inline TimedCancel gTimedCancel;

inline void pressCancelOnTimer(HWND, UINT, UINT_PTR id, DWORD) {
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
        record_.progressUpAtMessage.clear();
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
        record_.progressUpAtMessage.clear();
        const std::size_t sentBefore = commands().size();
        // A job that waits for ever on the failing page is cancelled: the test fails, it never hangs.
        ScanWatchdog watchdog(&record_, nullptr, 20000);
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
        watchdog.stop();
        const std::vector<std::string> all = commands();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(sentBefore), all.end());
    }

    /// Opens and enables the source with a platen page whose `command` the server never answers,
    /// and no job of the dialog's yet.
    void enableWithASilentCommand(const char* command) {
        server_.addPlatenPage(makePage(8, 2));
        Reply silent;
        silent.hang = true;
        server_.script(command, silent);
        record_.job = nullptr;
        open();
        record_.area.resolution = 300;
        enable();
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

} // namespace datasource_test
