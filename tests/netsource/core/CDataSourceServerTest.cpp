// The source against a slow, silent or self-contradicting server, and what is asked of it meanwhile.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "netsource/core/CDataSource.h"
#include "netsource/core/CScanJob.h"
#include "netsource/core/CScanWaitPolicy.h"
#include "netsource/core/CScannerHttpSession.h"
#include "netsource/core/CTwainSrcApp.h"
#include "platform/twain/twain.h"
#include "platform/ui/ui.h"
#include "tests/netsource/core/DataSourceTestSupport.h"
#include "tools/scanserver/ScanServer.h"

namespace datasource_test {
namespace {

// ---- a server that misbehaves ---------------------------------------------------------------------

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
        {"a job number no request can carry", "BEGIN_JOB", replacing("Y_SESSION", "99999999999")},
        {"a job number below 0", "BEGIN_JOB", replacing("Y_SESSION", "-7")},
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
    // No request named a job the server did not give, and only the commands that end a job named
    // one under a number no int carries.
    for (const auto& request : server_.requests()) {
        std::string session;
        if (request.field("X_SESSION", &session)) {
            EXPECT_NE(session, "2147483647") << request.command();
            if (request.command() != "CANCEL_BEGIN_JOB" && request.command() != "END_JOB") {
                EXPECT_NE(session, "-7") << request.command();
            }
        }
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
        if (row.quit) {
            EXPECT_EQ(quit.wParam, 7u);
        }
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
    // A count no answer can hold, or page bytes that cannot hold the page made ready (none at all:
    // the image of a server restarted in the middle of a job): a data error at once, the image
    // cancelled where the server began it.
    const std::vector<std::string> cancelImage = {"CANCEL_GET_IMAGE", "END_JOB"};
    struct Row {
        const char* why;
        const char* command;
        const char* key;
        const char* value;
        std::vector<std::string> ending; ///< after the command
    } rows[] = {
        {"a data count below 0", "GET_IMAGE", "Y_DATA_BYTE", "-1", cancelImage},
        {"a data count beyond the int range", "GET_IMAGE", "Y_DATA_BYTE", "4294967296", cancelImage},
        {"page bytes below 0", "BEGIN_GET_IMAGE", "Y_ROWBYTES", "-3072", {"END_JOB"}},
        {"page bytes of none", "BEGIN_GET_IMAGE", "Y_ROWBYTES", "0", cancelImage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        int offered = 0;
        std::size_t sentAtMessage = 0;
        record_.onMessage = [&] { sentAtMessage = commands().size(); };
        const std::size_t sentBefore = commands().size();
        const std::vector<std::string> sent =
            scanTwoPagesTheSecondFailing(row.command, replacing(row.key, row.value), &offered);
        record_.onMessage = nullptr;
        EXPECT_EQ(record_.messages, std::vector<std::string>{kDataMismatch});
        EXPECT_EQ(record_.progressUpAtMessage, std::vector<int>{0})
            << "the transfer window was up behind the box";
        EXPECT_EQ(sentAtMessage, sentBefore + sent.size()) << "the box came before the job's end";
        // Not asked again, and the server job ended at once (the image cancelled once it was begun).
        std::vector<std::string> ending = {row.command};
        ending.insert(ending.end(), row.ending.begin(), row.ending.end());
        EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("GET_IMAGE")),
                  std::string(row.command) == "GET_IMAGE" ? 2 : 1)
            << "the image was asked for";
        ASSERT_GE(sent.size(), ending.size());
        EXPECT_EQ(
            std::vector<std::string>(sent.end() - static_cast<std::ptrdiff_t>(ending.size()), sent.end()),
            ending);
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
        {"a page state below those the protocol has", "READY_SCANPAGE", replacing("Y_READY", "-1")},
        {"a job state beyond those the protocol has", "READY_BEGIN_JOB", replacing("Y_READY", "3")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        server_.addPlatenPage(makePage(64, 16));
        // Asked again, the server would answer as it does by default: the page would be scanned.
        server_.script(row.command, row.reply);
        const std::size_t askedBefore = server_.requests(row.command).size();
        const std::size_t sentBefore = commands().size();
        record_.messages.clear();
        ScanWatchdog watchdog(&record_, nullptr, 5000, "the job asked again and again");
        EXPECT_EQ(scan(0), CDataSource::STATE5);
        watchdog.stop();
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
        record_.progressUpAtMessage.clear();
        app_.DataSource()->StartScan();
        EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
        EXPECT_EQ(record_.messages, std::vector<std::string>{message});
        EXPECT_EQ(record_.progressUpAtMessage, std::vector<int>{0})
            << "the transfer window was up behind the box";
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

TEST_F(DataSourceTest, TheProfilesPortIsReadAsAWholeNumberAndAnyOtherTextIsRefusedByName) {
    // The port written in the profile is a whole decimal number. Read by its leading digits, or
    // cut to 32 bits, a text would become another number: 2^32 + the server's port would reach
    // the server, "<port>ab" too. Anything else is refused with its own text, and nothing is sent.
    const std::string port = std::to_string(server_.port());
    char hexPort[16];
    std::snprintf(hexPort, sizeof hexPort, "0x%x", unsigned{server_.port()});
    struct Row {
        const char* why;
        std::string written;
        bool connects;
    } rows[] = {
        {"the server's port", port, true},
        {"leading zeros", "000" + port, true},
        {"2^32 + the server's port", std::to_string((uint64_t{1} << 32) + server_.port()), false},
        {"twenty digits", "99999999999999999999", false},
        {"the port with trailing letters", port + "ab", false},
        {"the port in hexadecimal", hexPort, false},
        {"an explicit plus", "+" + port, false},
        {"a blank inside", port.substr(0, 1) + " " + port.substr(1), false},
        {"no digits", "http", false},
        {"65536", "65536", false},
    };
    const std::string profile = CTwainSrcApp::ProfileName();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(WritePrivateProfileStringA("Debug", "http port", row.written.c_str(), profile.c_str()));
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &srcId_), TWRC_SUCCESS);
        app_.DataSource()->Settings().server = "127.0.0.1";
        record_.area.resolution = 300;
        enable();
        record_.messages.clear();
        const std::size_t askedBefore = server_.requests().size();
        {
            CScanJob lister(app_.DataSource(), false);
            std::vector<std::string> names;
            const int result = lister.GetIitList(&names);
            if (row.connects) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(names, std::vector<std::string>{"Scanner-1"});
                EXPECT_TRUE(record_.messages.empty());
            } else {
                EXPECT_EQ(result, CScanJob::kConnection);
                EXPECT_EQ(record_.messages, std::vector<std::string>{
                                                "サーバーのポート番号(" + row.written +
                                                ")が正しくありません。1～65535の範囲で指定してください。"});
                EXPECT_EQ(server_.requests().size(), askedBefore) << "a request reached the server";
            }
        }
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    }
    ASSERT_TRUE(WritePrivateProfileStringA("Debug", "http port", nullptr, profile.c_str()));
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
    ScanWatchdog watchdog(&record_, &lister, 8000, "the list was asked for ever");
    std::vector<std::string> names;
    const int result = lister.GetIitList(&names);
    watchdog.stop();
    EXPECT_EQ(result, CScanJob::kRefused);
    EXPECT_EQ(server_.requests("GET_IIT_LIST").size(), CScanWaitPolicy::kListAskedAtMost);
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
        gTicks.clear();
        gTickRecord = &record_;
        enableWithASilentCommand(row.command);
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

// How often a thread of this process has gone to sleep so far, as the kernel counts it (the
// voluntary context switches in its status file); -1 when the kernel does not say.
long long sleepsOf(const std::string& statusPath) {
    std::ifstream status(statusPath);
    std::string line;
    const std::string key = "voluntary_ctxt_switches:";
    while (std::getline(status, line)) {
        if (line.compare(0, key.size(), key) == 0)
            return std::stoll(line.substr(key.size()));
    }
    return -1;
}

long long threadSleeps() {
    return sleepsOf("/proc/thread-self/status");
}

/// A thread that sleeps until it is let go, woken by nothing of the program: every sleep the kernel
/// counts for it while it waits is one that a stop of the process gave it. A stop (a busy machine,
/// scripts/stall.py) takes each thread of the process out of its sleep into the stop, and once
/// continued a thread that slept goes back to its sleep: two sleeps counted, as for any other
/// thread that slept through it, one for a thread that was running.
class StopWitness {
public:
    StopWitness()
        : thread_([this] {
              std::unique_lock<std::mutex> lock(mutex_);
              statusPath_ = "/proc/self/task/" + std::to_string(gettid()) + "/status";
              started_.notify_all();
              letGo_.wait(lock, [this] { return done_; });
          }) {
        std::unique_lock<std::mutex> lock(mutex_);
        started_.wait(lock, [this] { return !statusPath_.empty(); });
    }
    ~StopWitness() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        letGo_.notify_all();
        thread_.join();
    }
    StopWitness(const StopWitness&) = delete;
    StopWitness& operator=(const StopWitness&) = delete;

    /// The witness's sleeps so far: its first sleep, then two for each stop of the process.
    long long sleeps() const { return sleepsOf(statusPath_); }

private:
    std::mutex mutex_;
    std::condition_variable started_;
    std::condition_variable letGo_;
    std::string statusPath_;
    bool done_ = false;
    std::thread thread_;
};

// The sleeps of the job's thread between two timers, the second of which presses Cancel, and those
// of a witness that nothing of the program wakes meanwhile.
struct SleepCount {
    long long atStart = -1;
    long long atEnd = -1;
    long long witnessAtStart = -1;
    long long witnessAtEnd = -1;
    const StopWitness* witness = nullptr;
    DialogRecord* record = nullptr;

    /// The job thread's sleeps between the timers less those the stops of the process gave it:
    /// each stop counted for the witness counts at least as much for the job's thread.
    long long ownSleeps() const { return (atEnd - atStart) - (witnessAtEnd - witnessAtStart); }
} gSleeps;
// Each pair is read in the order that leaves a stop between its two reads out of the job's count:
// the witness before the job at the start, after it at the end.
void CALLBACK noteSleepsAtStart(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    gSleeps.witnessAtStart = gSleeps.witness->sleeps();
    gSleeps.atStart = threadSleeps();
}
void CALLBACK noteSleepsThenCancel(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    gSleeps.atEnd = threadSleeps();
    gSleeps.witnessAtEnd = gSleeps.witness->sleeps();
    if (gSleeps.record->job != nullptr)
        gSleeps.record->job->Cancel();
}

TEST_F(DataSourceTest, ASilentServerLetsTheWaitingThreadSleepUntilSomethingComes) {
    // While a command waits on a server that says nothing and no message comes, the job's thread
    // sleeps through: it wakes for the answer or a message (here the second timer), not every so
    // often to look at a command that cannot have changed. Counted over 3 s between two timers; the
    // sleeps that stops of the whole process give it (a busy machine) are not the program's and are
    // taken off, as a witness thread that nothing wakes counts them.
    ASSERT_GE(threadSleeps(), 0) << "the kernel does not count the thread's sleeps";
    const StopWitness witness;
    ASSERT_GE(witness.sleeps(), 0) << "the kernel does not count the witness's sleeps";
    struct Row {
        const char* why;
        const char* command;
    } rows[] = {{"a silent job start", "BEGIN_JOB"}, {"a silent page", "READY_SCANPAGE"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        gSleeps = SleepCount{};
        gSleeps.witness = &witness;
        gSleeps.record = &record_;
        enableWithASilentCommand(row.command);
        SetTimer(nullptr, 0, 1000, &noteSleepsAtStart);
        SetTimer(nullptr, 0, 4000, &noteSleepsThenCancel);
        app_.DataSource()->StartScan();
        ASSERT_GE(gSleeps.atStart, 0);
        ASSERT_GE(gSleeps.atEnd, 0) << "the job ended before its Cancel";
        // The second timer's own wake, and one to spare.
        EXPECT_LE(gSleeps.ownSleeps(), 2)
            << "the thread woke while nothing came: " << gSleeps.atEnd - gSleeps.atStart << " sleeps, "
            << gSleeps.witnessAtEnd - gSleeps.witnessAtStart << " of them given by stops of the process";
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

TEST_F(DataSourceTest, TheSessionsRetryWaitsThePauseTheSessionAsksFor) {
    // The session asks the job whether to ask again after its own pause; the job waits that pause,
    // whatever its settings say.
    open();
    enable();
    app_.DataSource()->Settings().retryPauseMs = 10;
    CScanJob job(app_.DataSource(), false);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(job.AskAgain(CScanSessionOwner::AskReason::Refused, 400, 1));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(400));
}

// ---- requests of the application and the dialog while the job waits ------------------------------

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
    // A handler of the dialog waits in a loop of its own (a message box), from which the
    // application handles the source's close request. The handler got its message through the
    // application's event hand-over (Return), or from the window system directly (a click on
    // the dialog, which the application never sees). The disable or close asked from the loop
    // must leave the window and the source to the handler, which goes on with them once its loop
    // ends; asked again afterwards, both succeed.
    enum class Way { Event, Window };
    struct Row {
        const char* why;
        Way way;
        TW_UINT16 dat, msg;
    } rows[] = {
        {"disable, under an event handed over", Way::Event, DAT_USERINTERFACE, MSG_DISABLEDS},
        {"close, under an event handed over", Way::Event, DAT_IDENTITY, MSG_CLOSEDS},
        {"disable, under a click", Way::Window, DAT_USERINTERFACE, MSG_DISABLEDS},
        {"close, under a click", Way::Window, DAT_IDENTITY, MSG_CLOSEDS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        open();
        enable();
        TW_UINT16 rc = 0, cond = 0;
        bool windowStayed = false;
        const auto askFromTheLoop = [&] {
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
        if (row.way == Way::Event) {
            record_.takesMessages = true;
            record_.onDialogMessage = [&] {
                record_.onDialogMessage = nullptr; // once: the calls below must not come back here
                askFromTheLoop();
            };
            EXPECT_EQ(call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
        } else {
            record_.handling = true; // the window system's click is being worked by the dialog
            askFromTheLoop();
            record_.handling = false;
        }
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
        record_.takesMessages = true;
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

} // namespace
} // namespace datasource_test
