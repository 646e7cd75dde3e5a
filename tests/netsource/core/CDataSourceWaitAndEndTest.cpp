// The source while the server keeps it waiting (a bound of asks, what the windows show meanwhile,
// a slow image's progress) and how a job that fails, is cancelled or ends well ends on the server.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "netsource/core/CDataSource.h"
#include "netsource/core/CScanJob.h"
#include "netsource/core/CTwainSrcApp.h"
#include "platform/twain/twain.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"
#include "tests/netsource/core/DataSourceTestSupport.h"
#include "tools/scanserver/ScanServer.h"

namespace datasource_test {
namespace {

using scanserver::Cut;
using Clock = std::chrono::steady_clock;

const char* const kAwaitingScanner = "スキャナーの準備ができるのを待っています。";
const char* const kAwaitingImage = "サーバーから画像データが届くのを待っています。";
const char* const kScannerNotReady =
    "スキャナーの準備ができませんでした。しばらくしてからもう一度スキャンしてください。";
const char* const kNoImageData = "サーバーから画像データが届きませんでした。もう一度スキャンしてください。";
const char* const kStopping = "スキャンを停止中です。\n本体の操作パネルを確認してください。";
const char* const kDataMismatchMessage = "CGIとの通信エラー(データ過不足)";

/// `text` gzip-coded, as a server that compresses its answers sends them.
std::string gzipped(const std::string& text) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::string();
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

std::vector<std::string> tail(const std::vector<std::string>& all, std::size_t n) {
    return std::vector<std::string>(all.end() - static_cast<std::ptrdiff_t>(std::min(n, all.size())),
                                    all.end());
}

TEST_F(DataSourceTest, AWaitThatNeverEndsFailsAfterItsAsksAndTheWindowSaysWhatItWaitsFor) {
    // "Not yet" for ever: the job asks the bound's number of times, showing what it waits for,
    // then fails with the wait's own message (a refusal with recovery with the server's own text)
    // and ends the server job at once.
    constexpr unsigned kAsks = 4;
    const std::string refusal = "サーバーでエラーが発生しました。（16400、0)";
    struct Row {
        const char* why;
        const char* command;
        Reply reply;
        bool transfer; // the wait happens in the memory transfer
        std::string waiting;
        std::string message;
        std::vector<std::string> lastSent;
    } rows[] = {
        {"server job not ready",
         "READY_BEGIN_JOB",
         everyTime(-1, true),
         false,
         kAwaitingScanner,
         kScannerNotReady,
         {"READY_BEGIN_JOB", "CANCEL_BEGIN_JOB"}},
        {"device stopping while the server job is made ready",
         "READY_BEGIN_JOB",
         everyTime(2, false),
         false,
         "",
         kStopping,
         {"READY_BEGIN_JOB", "CANCEL_BEGIN_JOB"}},
        {"page not ready",
         "READY_SCANPAGE",
         everyTime(-1, true),
         false,
         kAwaitingScanner,
         kScannerNotReady,
         {"READY_SCANPAGE", "CANCEL_SCANPAGE", "END_JOB"}},
        {"device stopping",
         "READY_SCANPAGE",
         everyTime(2, false),
         false,
         "",
         kStopping,
         {"READY_SCANPAGE", "CANCEL_SCANPAGE", "END_JOB"}},
        {"image without data",
         "GET_IMAGE",
         everyTime(-1, true),
         true,
         kAwaitingImage,
         kNoImageData,
         {"GET_IMAGE", "CANCEL_GET_IMAGE", "END_JOB"}},
        {"refused with recovery",
         "READY_SCANPAGE",
         everyTime(-1, false, 16400, 1),
         false,
         refusal,
         refusal,
         {"READY_SCANPAGE", "CANCEL_SCANPAGE", "END_JOB"}},
        {"in use, with recovery",
         "READY_SCANPAGE",
         everyTime(-1, false, 16420, 1),
         false,
         "",
         "サーバーでエラーが発生しました。（16420、0)",
         {"READY_SCANPAGE", "CANCEL_SCANPAGE", "END_JOB"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScanServer server; // a fresh one: the repeated answer stays with the server
        ASSERT_TRUE(server.start(0));
        server.addPlatenPage(makePage(8, 2));
        server.script(row.command, row.reply);
        enableOn(server, 5);
        app_.DataSource()->Settings().waitAskedAtMost = kAsks;
        record_.statusLines.clear();
        record_.stoppingShown.clear();
        ScanWatchdog watchdog(&record_, nullptr, 10000, "the job asked for ever");
        app_.DataSource()->StartScan();
        if (row.transfer) {
            ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
            TW_UINT16 last = 0;
            EXPECT_TRUE(memoryTransfer(64, &last).empty());
            EXPECT_EQ(last, TWRC_FAILURE);
            EXPECT_EQ(condition(), TWCC_OPERATIONERROR);
        } else {
            EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
        }
        watchdog.stop();
        EXPECT_EQ(server.requests(row.command).size(), kAsks);
        EXPECT_EQ(record_.messages, std::vector<std::string>{row.message});
        EXPECT_EQ(record_.progressUpAtMessage, std::vector<int>{0})
            << "the transfer window was up behind the box";
        // A device that says it is stopping is told so in the window while the job waits, whichever
        // readiness it answers; no other wait shows the stopping texts.
        if (row.message == kStopping) {
            EXPECT_FALSE(record_.stoppingShown.empty()) << "the window never said the device is stopping";
            for (const std::string& shown : record_.stoppingShown)
                EXPECT_EQ(shown, kStopping);
        } else {
            EXPECT_TRUE(record_.stoppingShown.empty()) << record_.stoppingShown.front();
        }
        if (!row.waiting.empty()) {
            EXPECT_NE(std::find(record_.statusLines.begin(), record_.statusLines.end(), row.waiting),
                      record_.statusLines.end())
                << "the window did not say what the job waits for";
        }
        // Ended on the server before the source was closed.
        EXPECT_EQ(tail(commandsOf(server), row.lastSent.size()), row.lastSent);
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
        server.stop();
    }
}

TEST_F(DataSourceTest, AJobTheServerOpenedIsEndedBeforeThePersonIsToldWhateverItsAnswerSays) {
    // BEGIN_JOB answers with a session and says that the device wants authentication: the scan
    // stops with its message, and the job the server opened is cancelled before the box comes, on
    // the platen and in the feeder alike.
    const std::string authentication =
        "プリンタが認証設定されているため、クライアントからのスキャンは行えません。";
    for (int paperPlace : {0, 1}) {
        SCOPED_TRACE(paperPlace);
        ScanServer server;
        ASSERT_TRUE(server.start(0));
        server.addPlatenPage(makePage(8, 2));
        server.addFeederPage(makePage(8, 2));
        server.setScanAuthentic(1);
        enableOn(server);
        app_.DataSource()->Settings().paperPlace = paperPlace;
        record_.area.paperPlace = paperPlace;
        std::vector<std::string> sentAtMessage;
        record_.onMessage = [&] { sentAtMessage = commandsOf(server); };
        app_.DataSource()->StartScan();
        record_.onMessage = nullptr;
        EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
        EXPECT_EQ(record_.messages, std::vector<std::string>{authentication});
        EXPECT_EQ(record_.progressUpAtMessage, std::vector<int>{0})
            << "the transfer window was up behind the box";
        EXPECT_EQ(sentAtMessage, (std::vector<std::string>{"BEGIN_JOB", "CANCEL_BEGIN_JOB"}))
            << "the box came before the job's end";
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
        EXPECT_EQ(commandsOf(server), (std::vector<std::string>{"BEGIN_JOB", "CANCEL_BEGIN_JOB"}));
        // The cancel names the session the server gave.
        const auto cancels = server.requests("CANCEL_BEGIN_JOB");
        ASSERT_EQ(cancels.size(), 1u);
        std::string session;
        EXPECT_TRUE(cancels.front().field("X_SESSION", &session));
        EXPECT_EQ(session, "1");
        server.stop();
    }
}

TEST_F(DataSourceTest, AJobIsEndedUnderTheSessionTheServerWroteEvenOneNoRequestCanCarry) {
    // Whatever BEGIN_JOB's session says, the job the server opened is ended under it. A number no
    // request can carry is a data error at once: nothing more is asked of the job, and it is
    // cancelled under the number as written, before the box. A good number, and none at all (the
    // job is then named -1), carry the job through its page to END_JOB.
    struct Row {
        const char* why;
        const char* session; ///< Y_SESSION as written; null leaves the line out
        bool dataError;
        std::string named; ///< what the end commands name the job
    } rows[] = {
        {"a good number", "5", false, "5"},
        {"no session line", nullptr, false, "-1"},
        {"eleven digits", "99999999999", true, "99999999999"},
        {"one past the int range", "2147483648", true, "2147483648"},
        {"one below the int range", "-2147483649", true, "-2147483649"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScanServer server;
        ASSERT_TRUE(server.start(0));
        const Page page = makePage(8, 2);
        server.addPlatenPage(page);
        Reply begin;
        begin.omit = {"Y_SESSION"};
        if (row.session != nullptr)
            begin.extra = {std::string("Y_SESSION=") + row.session};
        server.script("BEGIN_JOB", begin);
        enableOn(server);
        std::vector<std::string> sentAtMessage;
        record_.onMessage = [&] { sentAtMessage = commandsOf(server); };
        app_.DataSource()->StartScan();
        record_.onMessage = nullptr;
        if (row.dataError) {
            EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
            EXPECT_EQ(record_.messages, std::vector<std::string>{kDataMismatchMessage});
            EXPECT_EQ(record_.progressUpAtMessage, std::vector<int>{0})
                << "the transfer window was up behind the box";
            EXPECT_EQ(sentAtMessage, (std::vector<std::string>{"BEGIN_JOB", "CANCEL_BEGIN_JOB"}))
                << "the job was not ended before the box";
        } else {
            ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
            TW_UINT16 last = 0;
            EXPECT_EQ(memoryTransfer(4096, &last), scanserver::pageBytes(page, 0));
            EXPECT_EQ(last, TWRC_XFERDONE);
            int count = 9;
            ASSERT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
            EXPECT_EQ(count, 0);
            EXPECT_TRUE(record_.messages.empty()) << record_.messages.front();
        }
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
        const std::vector<std::string> sent = commandsOf(server);
        if (row.dataError)
            EXPECT_EQ(sent, (std::vector<std::string>{"BEGIN_JOB", "CANCEL_BEGIN_JOB"}))
                << "asked more of a job it cannot name, or ended it again at close";
        else
            EXPECT_EQ(tail(sent, 1), std::vector<std::string>{"END_JOB"});
        // Every command that ends the job names it as the server wrote it.
        std::size_t ends = 0;
        for (const auto& request : server.requests()) {
            const std::string command = request.command();
            if (command != "CANCEL_BEGIN_JOB" && command != "END_JOB")
                continue;
            ++ends;
            std::string session;
            EXPECT_TRUE(request.field("X_SESSION", &session)) << command;
            EXPECT_EQ(session, row.named) << command;
        }
        EXPECT_EQ(ends, 1u) << "the job was not ended once";
        server.stop();
    }
}

TEST_F(DataSourceTest, APageTooBigToHoldEndsTheServerJobAndTakesTheTransferWindowDownBeforeItsBox) {
    // The server announces a colour page of 20,000 x 20,000 pixels (1.2 GB, more than a DIB in
    // memory may hold): the native transfer fails without asking for the image, and by the time the
    // box says so, the image the server began is cancelled, the job ended and the transfer window
    // gone.
    server_.addPlatenPage(makePage(8, 2));
    Reply huge;
    huge.omit = {"Y_PIXEL_WIDTH", "Y_PIXEL_HEIGHT"};
    huge.extra = {"Y_PIXEL_WIDTH=20000", "Y_PIXEL_HEIGHT=20000"};
    server_.script("READY_SCANPAGE", huge);
    Reply hugeBytes;
    hugeBytes.omit = {"Y_ROWBYTES"};
    hugeBytes.extra = {"Y_ROWBYTES=1200000000"};
    server_.script("BEGIN_GET_IMAGE", hugeBytes);
    record_.messages.clear();
    record_.progressUpAtMessage.clear();
    std::vector<std::string> sentAtMessage;
    record_.onMessage = [&] { sentAtMessage = commands(); };
    ASSERT_EQ(scan(0), CDataSource::STATE6);
    TW_HANDLE handle = nullptr;
    EXPECT_NE(call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    record_.onMessage = nullptr;
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(record_.messages, std::vector<std::string>{"メモリ不足のためスキャンを実行できませんでした。"});
    EXPECT_EQ(record_.progressUpAtMessage, std::vector<int>{0})
        << "the transfer window was up behind the box";
    EXPECT_EQ(tail(sentAtMessage, 2), (std::vector<std::string>{"CANCEL_GET_IMAGE", "END_JOB"}))
        << "the box came before the job's end";
    EXPECT_TRUE(server_.requests("GET_IMAGE").empty()) << "the image was asked for";
    ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    EXPECT_EQ(tail(commands(), 2), (std::vector<std::string>{"CANCEL_GET_IMAGE", "END_JOB"}))
        << "more was sent at close";
}

TEST_F(DataSourceTest, OneBoundCountsEveryAskOfAWaitWhateverTheServerAnswers) {
    // The page is "not ready" and "try again" by turns: both are asks of the one wait, so the job
    // gives up after the bound's number of asks in all, not after that many of each kind.
    constexpr unsigned kAsks = 4;
    const std::string refusal = "サーバーでエラーが発生しました。（16400、0)";
    Reply notReady;
    notReady.notReady = true;
    Reply tryAgain;
    tryAgain.result = 16400;
    tryAgain.recover = 1;
    server_.addPlatenPage(makePage(8, 2));
    for (unsigned i = 0; i < 2 * kAsks; ++i)
        server_.script("READY_SCANPAGE", i % 2 == 0 ? notReady : tryAgain);
    enableOn(server_);
    app_.DataSource()->Settings().waitAskedAtMost = kAsks;
    ScanWatchdog watchdog(&record_, nullptr, 10000);
    app_.DataSource()->StartScan();
    watchdog.stop();
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
    EXPECT_EQ(server_.requests("READY_SCANPAGE").size(), kAsks);
    EXPECT_EQ(record_.messages, std::vector<std::string>{refusal});
    EXPECT_EQ(tail(commands(), 3),
              (std::vector<std::string>{"READY_SCANPAGE", "CANCEL_SCANPAGE", "END_JOB"}));
}

TEST_F(DataSourceTest, EachWaitHasItsOwnBoundOfAsks) {
    // A slow server answers "not yet" or "try again" a few times to every command, one ask fewer
    // than a wait's bound: each wait is counted from its own first ask, so the page comes whole.
    constexpr unsigned kAsks = 4;
    Reply notYet;
    notYet.notReady = true; // READY_*: Y_READY=1; GET_IMAGE: no data yet
    Reply tryAgain;
    tryAgain.result = 16400;
    tryAgain.recover = 1;
    const Page page = makePage(64, 16);
    server_.addPlatenPage(page);
    const struct {
        const char* command;
        const Reply& reply;
    } slow[] = {{"BEGIN_JOB", tryAgain},    {"READY_BEGIN_JOB", notYet},   {"BEGIN_SCANPAGE", tryAgain},
                {"READY_SCANPAGE", notYet}, {"BEGIN_GET_IMAGE", tryAgain}, {"GET_IMAGE", notYet}};
    for (const auto& command : slow)
        for (unsigned i = 0; i + 1 < kAsks; ++i)
            server_.script(command.command, command.reply);
    enableOn(server_, 5);
    app_.DataSource()->Settings().waitAskedAtMost = kAsks;
    ScanWatchdog watchdog(&record_, nullptr, 20000);
    app_.DataSource()->StartScan();
    ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6) << record_.messages.size();
    TW_UINT16 last = 0;
    EXPECT_EQ(memoryTransfer(4096, &last), scanserver::pageBytes(page, 0));
    EXPECT_EQ(last, TWRC_XFERDONE);
    watchdog.stop();
    EXPECT_TRUE(record_.messages.empty());
    for (const auto& command : slow)
        EXPECT_EQ(server_.requests(command.command).size(), kAsks) << command.command;
}

TEST_F(DataSourceTest, AFailedWaitKeepsItsMessageWhateverTheEndOfTheJobIsAnswered) {
    // The page is never ready: the job fails with that wait's message, and the page's cancel is
    // answered "try again" until its own asks run out. The message is still the failed wait's.
    constexpr unsigned kAsks = 4;
    server_.addPlatenPage(makePage(8, 2));
    server_.script("READY_SCANPAGE", everyTime(-1, true));
    server_.script("CANCEL_SCANPAGE", everyTime(-1, false, 16400, 1));
    enableOn(server_, 5);
    app_.DataSource()->Settings().waitAskedAtMost = kAsks;
    ScanWatchdog watchdog(&record_, nullptr, 10000);
    app_.DataSource()->StartScan();
    watchdog.stop();
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
    EXPECT_EQ(record_.messages, std::vector<std::string>{kScannerNotReady});
    EXPECT_GE(server_.requests("CANCEL_SCANPAGE").size(), 2u) << "the cancel was not asked again";
    EXPECT_EQ(tail(commands(), 2), (std::vector<std::string>{"CANCEL_SCANPAGE", "END_JOB"}));
}

TEST_F(DataSourceTest, ACancelOfTheServerJobThatIsNotConfirmedIsFollowedByEndJob) {
    // Cancel while the server job is made ready: CANCEL_BEGIN_JOB is sent. Confirmed, the server
    // job is gone; refused, unanswered or failed, the server may still hold it, so END_JOB follows
    // before the call returns.
    Reply silent;
    silent.hang = true;
    Reply serverError;
    serverError.httpStatus = 500;
    Reply refused;
    refused.result = 16410;
    struct Row {
        const char* why;
        const Reply* cancelReply; ///< null: answered as the simulator answers it
        std::vector<std::string> lastSent;
    } rows[] = {
        {"confirmed", nullptr, {"READY_BEGIN_JOB", "CANCEL_BEGIN_JOB"}},
        {"unanswered", &silent, {"READY_BEGIN_JOB", "CANCEL_BEGIN_JOB", "END_JOB"}},
        {"answered 500", &serverError, {"READY_BEGIN_JOB", "CANCEL_BEGIN_JOB", "END_JOB"}},
        {"refused", &refused, {"READY_BEGIN_JOB", "CANCEL_BEGIN_JOB", "END_JOB"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScanServer server;
        ASSERT_TRUE(server.start(0));
        server.addPlatenPage(makePage(8, 2));
        server.script("READY_BEGIN_JOB", everyTime(-1, true));
        if (row.cancelReply != nullptr)
            server.script("CANCEL_BEGIN_JOB", *row.cancelReply);
        enableOn(server);
        gTimedCancel = TimedCancel{&record_, &server, "READY_BEGIN_JOB", 2,
                                   std::chrono::steady_clock::now() + std::chrono::seconds(10)};
        const UINT_PTR timer = SetTimer(nullptr, 0, 10, &pressCancelOnTimer);
        app_.DataSource()->StartScan();
        KillTimer(nullptr, timer);
        ASSERT_TRUE(gTimedCancel.pressed);
        expectEndedAsCancel(server, row.lastSent);
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
        EXPECT_EQ(tail(commandsOf(server), row.lastSent.size()), row.lastSent) << "more was sent at close";
        server.stop();
    }
}

TEST_F(DataSourceTest, TheTransferWindowFollowsTheBytesOfASlowImageAsTheyCome) {
    // A page taken in one strip while its bytes come slowly: the window is told of the bytes come
    // so far while the strip fills, not once it is whole, however small the page.
    struct Row {
        const char* why;
        Page page;
        std::size_t bytesPerSecond;
    } rows[] = {
        {"half a second for 6 KiB", makePage(128, 16), 12 * 1024},
        {"96 bytes, fewer than one piece, in a second and a half", makePage(16, 2), 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScanServer server;
        ASSERT_TRUE(server.start(0));
        server.addPlatenPage(row.page);
        server.setImagePace(row.bytesPerSecond);
        enableOn(server);
        const unsigned pageSize = row.page.width * row.page.height * 3;
        app_.DataSource()->StartScan();
        ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
        record_.progressDone.clear();
        TW_UINT16 last = 0;
        EXPECT_EQ(memoryTransfer(pageSize, &last), scanserver::pageBytes(row.page, 0));
        EXPECT_EQ(last, TWRC_XFERDONE);
        std::vector<unsigned> partial;
        for (unsigned done : record_.progressDone)
            if (done > 0 && done < pageSize)
                partial.push_back(done);
        EXPECT_GE(partial.size(), 3u) << "the bar stood still while the bytes came";
        EXPECT_TRUE(std::is_sorted(partial.begin(), partial.end()));
        ASSERT_FALSE(record_.progressDone.empty());
        EXPECT_EQ(record_.progressDone.back(), pageSize);
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
        server.stop();
    }
}

TEST_F(DataSourceTest, AnImageThatSlowsDownAfterAFastStartIsCountedAsItComesAndNotToldAsLate) {
    // Most of the page at once, then its last 3,000 bytes a byte a millisecond (a network that
    // slows down): the window's count goes on moving with them, and the window never says that
    // the image's bytes are awaited while they come without a gap.
    const Page page = makePage(200, 100);
    const unsigned pageSize = 200 * 100 * 3;
    constexpr unsigned kFastBytes = 57000; // of the answer's body, its lines before the page included
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    server.addPlatenPage(page);
    Reply slowing;
    slowing.trickleMs = 1;
    slowing.trickleBodyOnly = true;
    slowing.trickleAfter = kFastBytes;
    server.script("GET_IMAGE", slowing);
    enableOn(server);
    app_.DataSource()->StartScan();
    ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
    record_.progressDone.clear();
    record_.progressAt.clear();
    record_.statusLines.clear();
    ScanWatchdog watchdog(&record_, nullptr, 30000);
    TW_UINT16 last = 0;
    EXPECT_EQ(memoryTransfer(pageSize, &last), scanserver::pageBytes(page, 0));
    const Clock::time_point ended = Clock::now();
    watchdog.stop();
    EXPECT_EQ(last, TWRC_XFERDONE);
    EXPECT_EQ(std::find(record_.statusLines.begin(), record_.statusLines.end(), kAwaitingImage),
              record_.statusLines.end())
        << "the window said that the image was awaited while its bytes came";
    // The bytes after the fast start are shown over the seconds they take, not all at once when
    // the page has come.
    std::vector<unsigned> slow;
    Clock::time_point firstSlow{};
    ASSERT_EQ(record_.progressDone.size(), record_.progressAt.size());
    for (std::size_t i = 0; i < record_.progressDone.size(); ++i) {
        const unsigned done = record_.progressDone[i];
        if (done <= kFastBytes || done >= pageSize)
            continue;
        if (slow.empty())
            firstSlow = record_.progressAt[i];
        slow.push_back(done);
    }
    EXPECT_GE(slow.size(), 4u) << "the count stood still while the slow bytes came";
    EXPECT_TRUE(std::is_sorted(slow.begin(), slow.end()));
    ASSERT_FALSE(slow.empty());
    EXPECT_GE(ended - firstSlow, std::chrono::seconds(1)) << "the count stood still until the page had come";
    ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    server.stop();
}

// The looks at the windows (the message loops' idle point) between two timers, the second of
// which presses Cancel, and the server's clock at the press.
struct LookCount {
    unsigned looks = 0;
    unsigned atStart = 0, atEnd = 0;
    bool started = false, pressed = false;
    long long serverWaitedAtPress = 0;
    const ScanServer* server = nullptr;
    DialogRecord* record = nullptr;
} gLooks;
void countLook() {
    ++gLooks.looks;
}
void CALLBACK noteLooksAtStart(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    gLooks.started = true;
    gLooks.atStart = gLooks.looks;
}
void CALLBACK noteLooksThenCancel(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    gLooks.atEnd = gLooks.looks;
    gLooks.pressed = true;
    gLooks.serverWaitedAtPress = gLooks.server->answerWaitedMs();
    if (gLooks.record->job != nullptr)
        gLooks.record->job->Cancel();
}

TEST_F(DataSourceTest, ATricklingImageWakesTheJobAsSeldomAsAWaitAndItsCancelIsSeenAtOnce) {
    // 100 bytes a second: the count changes all the time, but the job looks at the windows only to
    // show it (at most every kProgressLookMs) or when a message comes, as seldom as a wait on the
    // server looks, not every 50 ms; the person's Cancel is still seen at once. Counted over 2 s
    // between two timers, the second of which presses Cancel.
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    const Page page = makePage(64, 16); // 3 KiB: some 30 s
    server.addPlatenPage(page);
    Reply trickle;
    trickle.trickleMs = 10;
    trickle.trickleBodyOnly = true;
    server.script("GET_IMAGE", trickle);
    enableOn(server);
    app_.DataSource()->StartScan();
    ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
    gLooks = LookCount{};
    gLooks.server = &server;
    gLooks.record = &record_;
    record_.progressDone.clear();
    sdui::setIdleHook(&countLook);
    SetTimer(nullptr, 0, 1000, &noteLooksAtStart);
    SetTimer(nullptr, 0, 3000, &noteLooksThenCancel);
    TW_UINT16 last = 0;
    const std::vector<uint8_t> got = memoryTransfer(64 * 16 * 3, &last);
    sdui::setIdleHook(nullptr);
    const long long waitedAfterCancel = server.answerWaitedMs() - gLooks.serverWaitedAtPress;
    ASSERT_TRUE(gLooks.started && gLooks.pressed) << "the transfer ended before its Cancel";
    EXPECT_EQ(last, TWRC_CANCEL);
    EXPECT_LT(got.size(), page.rgb.size());
    EXPECT_GE(record_.progressDone.size(), 3u) << "the count did not follow the bytes";
    // Two seconds: a show of the count every half second (a wait on the server looks as often),
    // the first timer's looks, and room for a few more; a look every 50 ms would be forty.
    EXPECT_LE(gLooks.atEnd - gLooks.atStart, 12u) << "the job looked at the windows while nothing changed";
    // On the server's clock, which a stalled machine does not run ahead: the trickle goes on for
    // tens of seconds, the cancel ends it within a few of its bytes.
    EXPECT_LT(waitedAfterCancel, 300) << "Cancel waited for the image";
    expectEndedAsCancel(server, {"CANCEL_GET_IMAGE", "END_JOB"});
    ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    server.stop();
}

TEST_F(DataSourceTest, ACancelIsSeenWhileAnImagesBytesKeepComing) {
    // The page comes faster than the application takes it (a row, then a millisecond of its own
    // work), so the job never waits for its bytes: a Cancel posted 100 ms in is still seen while
    // they come, and ends the image before its last byte, the server told.
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    const Page page = makePage(1024, 1024); // 3 MiB
    const unsigned rowBytes = 1024 * 3;
    server.addPlatenPage(page);
    server.setImagePace(4 << 20); // 4 MiB a second, the application some 2
    enableOn(server);
    app_.DataSource()->StartScan();
    ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
    gTimedCancel = TimedCancel{&record_, &server, "GET_IMAGE", 1, Clock::now() + std::chrono::seconds(30)};
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, &pressCancelOnTimer);
    std::vector<uint8_t> got, buffer(rowBytes);
    TW_UINT16 rc = TWRC_SUCCESS;
    while (rc == TWRC_SUCCESS && got.size() < page.rgb.size()) {
        TW_IMAGEMEMXFER xfer{};
        xfer.Memory.Length = rowBytes;
        xfer.Memory.TheMem = buffer.data();
        rc = call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
        if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE)
            got.insert(got.end(), buffer.begin(), buffer.begin() + xfer.BytesWritten);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    KillTimer(nullptr, timer);
    // The page takes the application a second at least (a millisecond a row): the Cancel is due long
    // before, however late a busy machine runs its timer.
    ASSERT_TRUE(gTimedCancel.pressed) << "the Cancel posted while the bytes came was not seen";
    EXPECT_EQ(rc, TWRC_CANCEL) << "the Cancel was seen only once the page had come";
    const std::vector<uint8_t> bytes = scanserver::pageBytes(page, 0);
    ASSERT_LT(got.size(), bytes.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin()));
    expectEndedAsCancel(server, {"CANCEL_GET_IMAGE", "END_JOB"});
    ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    server.stop();
}

TEST_F(DataSourceTest, TheWindowSaysWhatTheJobWaitsForWhileAnAnswerIsSlow) {
    // An answer that is late, whole or byte by byte, or an image whose bytes stop for a while: once
    // the wait is long, the transfer window (or, for the scanner list, the dialog) says what the job
    // waits for, and clears it when the answer has come.
    const std::string awaitingAnswer = "サーバーからの応答を待っています。";
    Reply late;
    late.delayMs = 1500;
    Reply trickled;
    trickled.trickleMs = 20; // the body, about 80 bytes, in 1.6 s
    trickled.trickleBodyOnly = true;
    Reply pausing;
    pausing.chunkBytes = 1024;
    pausing.chunkGapMs = 1500; // the page of 1,536 bytes in two chunks, with a pause between
    struct Row {
        const char* why;
        const char* command;
        Reply reply;
        std::string waiting;
    } rows[] = {
        {"the scanner list is late", "GET_IIT_LIST", late, awaitingAnswer},
        {"the server job's start is late", "BEGIN_JOB", late, awaitingAnswer},
        {"the page's readiness comes a byte at a time", "READY_SCANPAGE", trickled, awaitingAnswer},
        {"the image's bytes stop for a while", "GET_IMAGE", pausing, kAwaitingImage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScanServer server;
        ASSERT_TRUE(server.start(0));
        const Page page = makePage(64, 8);
        server.addPlatenPage(page);
        server.script(row.command, row.reply);
        enableOn(server);
        record_.statusLines.clear();
        record_.listStatuses.clear();
        ScanWatchdog watchdog(&record_, nullptr, 15000);
        std::vector<std::string> shown;
        if (std::string(row.command) == "GET_IIT_LIST") {
            CScanJob lister(app_.DataSource(), false);
            std::vector<std::string> names;
            EXPECT_EQ(lister.GetIitList(&names), CScanJob::kOk);
            EXPECT_EQ(names, std::vector<std::string>{"Scanner-1"});
            shown = record_.listStatuses;
        } else {
            app_.DataSource()->StartScan();
            ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
            TW_UINT16 last = 0;
            EXPECT_EQ(memoryTransfer(4096, &last), scanserver::pageBytes(page, 0));
            EXPECT_EQ(last, TWRC_XFERDONE);
            shown = record_.statusLines;
        }
        watchdog.stop();
        const auto at = std::find(shown.begin(), shown.end(), row.waiting);
        EXPECT_NE(at, shown.end()) << "the window did not say what the job waits for";
        EXPECT_NE(std::find(at, shown.end(), std::string()), shown.end()) << "the waiting text stayed";
        EXPECT_TRUE(record_.messages.empty());
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
        server.stop();
    }
}

TEST_F(DataSourceTest, AFailedFeederPageEndsTheServerJobAtOnceAndKeepsThePagesBefore) {
    // The second page fails; before the transfer returns its failure the server is told to drop the
    // image it began and to end the job, over requests of their own (the failed one's connection is
    // gone).
    Reply closed;
    closed.cut = Cut::DropMidBody;
    closed.cutAfter = 100;
    Reply reset;
    reset.cut = Cut::ResetBeforeAnswer;
    Reply chunkedClosed = closed;
    chunkedClosed.chunkBytes = 64;
    // The image answer coded with gzip, which the source does not take: an image answer's keys and
    // 1,024 bytes of image after them, compressed whole.
    Reply gzip;
    gzip.useRaw = true;
    gzip.raw = gzipped("Y_RESULT=0\nY_STATUS=0\nY_RECOVER=0\nY_DATA_BYTE=1024\nY_IMAGE_DATA=" +
                       std::string(1024, '\x80'));
    gzip.headers = {"Content-Encoding: gzip"};
    Reply refused;
    refused.result = 16420;
    refused.status = 0x10050E0F;
    // An image answer that says honestly that it holds less than the page (3,072 bytes).
    Reply shortImage;
    shortImage.useRaw = true;
    shortImage.raw =
        "Y_RESULT=0\nY_STATUS=0\nY_RECOVER=0\nY_DATA_BYTE=1000\nY_IMAGE_DATA=" + std::string(1000, '\x40');
    Reply outsideProtocol;
    outsideProtocol.ready = 7;
    Reply serverError;
    serverError.httpStatus = 500;
    Reply noJob; // refused without recovery: the server no longer knows the job
    noJob.result = 16410;
    Reply inUse; // refused without recovery with a status of its own: the scan service is in use
    inUse.result = 16420;
    inUse.status = 0x10050100;
    Reply redirected; // a redirect, which the source does not follow
    redirected.httpStatus = 308;
    redirected.headers = {"Location: http://127.0.0.1:1/elsewhere"};
    Reply noPaper;
    noPaper.result = 16409;
    Reply keyless; // some other program's page in place of the image's start
    keyless.useRaw = true;
    keyless.raw = "<html>busy</html>\n";
    const std::vector<std::string> cancelImage = {"GET_IMAGE", "CANCEL_GET_IMAGE", "END_JOB"};
    const std::vector<std::string> cancelPage = {"READY_SCANPAGE", "CANCEL_SCANPAGE", "END_JOB"};
    struct Row {
        const char* why;
        const char* command;
        Reply reply;
        int offered; // the count after the first page: the page's failure comes in its transfer or before
        std::vector<std::string> lastSent;
        const char* message = nullptr; // the message's text, where the row pins it
    } rows[] = {
        {"the image answer closes in the middle", "GET_IMAGE", closed, -1, cancelImage},
        {"the image answer is reset", "GET_IMAGE", reset, -1, cancelImage},
        {"a chunked image answer closes in the middle", "GET_IMAGE", chunkedClosed, -1, cancelImage},
        {"the image answer is gzip-coded", "GET_IMAGE", gzip, -1, cancelImage},
        {"the image answer stops short of the page", "GET_IMAGE", shortImage, -1, cancelImage,
         kDataMismatchMessage},
        {"the image is refused", "BEGIN_GET_IMAGE", refused, -1, {"BEGIN_GET_IMAGE", "END_JOB"}},
        {"the image's start has no key of the protocol",
         "BEGIN_GET_IMAGE",
         keyless,
         -1,
         {"BEGIN_GET_IMAGE", "END_JOB"},
         kDataMismatchMessage},
        {"the page's state is outside the protocol", "READY_SCANPAGE", outsideProtocol, 0, cancelPage},
        {"the page's readiness is reset", "READY_SCANPAGE", reset, 0, cancelPage},
        {"the page's readiness answers 500", "READY_SCANPAGE", serverError, 0, cancelPage},
        {"the page's readiness is refused", "READY_SCANPAGE", noJob, 0, cancelPage},
        {"the page's readiness is refused as in use", "READY_SCANPAGE", inUse, 0, cancelPage,
         "スキャンに失敗しました。\nプリンターのスキャンサービスは現在使用中です。"},
        {"the image answers a redirect", "GET_IMAGE", redirected, -1, cancelImage},
        // The feeder's "no paper" without recovery is a failed page, not the end of the stack: the
        // page is cancelled and the person told.
        {"the feeder is empty without recovery", "READY_SCANPAGE", noPaper, 0, cancelPage},
    };
    ASSERT_FALSE(gzip.raw.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        int offered = 0;
        // The server job is ended before the person is told: what was sent when the box went up.
        std::vector<std::string> sentAtMessage;
        record_.onMessage = [&] { sentAtMessage = commands(); };
        const std::vector<std::string> sent = scanTwoPagesTheSecondFailing(row.command, row.reply, &offered);
        record_.onMessage = nullptr;
        EXPECT_EQ(offered, row.offered);
        EXPECT_EQ(record_.messages.size(), 1u);
        if (row.message != nullptr && !record_.messages.empty()) {
            EXPECT_EQ(record_.messages.front(), row.message);
        }
        EXPECT_EQ(tail(sent, row.lastSent.size()), row.lastSent);
        EXPECT_EQ(tail(sentAtMessage, row.lastSent.size()), row.lastSent)
            << "the box came before the job's end";
        EXPECT_EQ(record_.progressUpAtMessage, std::vector<int>{0})
            << "the transfer window was still up behind the box";
        const auto endJobs = [this] {
            const std::vector<std::string> all = commands();
            return std::count(all.begin(), all.end(), std::string("END_JOB"));
        };
        const auto endedBeforeClose = endJobs();
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
        EXPECT_EQ(endJobs(), endedBeforeClose) << "the server job was ended twice";
    }
}

int gTicksWhileEnding = 0; // timer messages worked so far
void CALLBACK countTickWhileEnding(HWND, UINT, UINT_PTR, DWORD) {
    ++gTicksWhileEnding;
}

TEST_F(DataSourceTest, AJobEndsOnTheServerAtOnceWithinShortBoundsWhileTheWindowsAreWorked) {
    // The end of a job: after a good platen page, and after Cancel while the feeder's second page is
    // made ready. Each command that ends it is sent at once and given up soon when the server does
    // not answer; meanwhile window messages are worked (a timer stands for the repaints and the
    // clicks), and the cancel notice goes when the cancel is done or given up.
    Reply silent;
    silent.hang = true;
    struct Row {
        const char* why;
        bool cancelPageTwo; // else a one-page platen scan ends well
        const char* silentCommand;
        std::vector<std::string> lastSent;
    } rows[] = {
        {"END_JOB of a good page unanswered", false, "END_JOB", {"GET_IMAGE", "END_JOB"}},
        {"CANCEL_SCANPAGE answered", true, nullptr, {"READY_SCANPAGE", "CANCEL_SCANPAGE", "END_JOB"}},
        {"CANCEL_SCANPAGE unanswered",
         true,
         "CANCEL_SCANPAGE",
         {"READY_SCANPAGE", "CANCEL_SCANPAGE", "END_JOB"}},
        {"END_JOB unanswered after the cancel",
         true,
         "END_JOB",
         {"READY_SCANPAGE", "CANCEL_SCANPAGE", "END_JOB"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScanServer server;
        ASSERT_TRUE(server.start(0));
        if (row.cancelPageTwo) {
            server.addFeederPage(makePage(64, 16));
            server.addFeederPage(makePage(64, 16));
            server.script("READY_SCANPAGE", Reply{});
            server.script("READY_SCANPAGE", everyTime(-1, true)); // the second page is never ready
        } else {
            server.addPlatenPage(makePage(64, 16));
        }
        if (row.silentCommand != nullptr)
            server.script(row.silentCommand, silent);
        open();
        CSourceSettings& s = app_.DataSource()->Settings();
        s.httpPort = server.port();
        s.paperPlace = row.cancelPageTwo ? 1 : 0;
        s.receiveTimeoutMs = 6000; // well beyond the bounds: a command left to it shows
        record_ = DialogRecord{};
        record_.area.resolution = 300;
        record_.area.paperPlace = s.paperPlace;
        enable();
        ScanWatchdog watchdog(&record_, nullptr, 20000);
        app_.DataSource()->StartScan();
        ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
        TW_UINT16 last = 0;
        memoryTransfer(4096, &last);
        ASSERT_EQ(last, TWRC_XFERDONE);
        UINT_PTR cancelTimer = 0;
        if (row.cancelPageTwo) {
            gTimedCancel =
                TimedCancel{&record_, &server, "READY_SCANPAGE", 3, Clock::now() + std::chrono::seconds(5)};
            cancelTimer = SetTimer(nullptr, 0, 10, &pressCancelOnTimer);
        }
        gTicksWhileEnding = 0;
        const UINT_PTR ticker = SetTimer(nullptr, 0, 50, &countTickWhileEnding);
        const Clock::time_point started = Clock::now();
        int count = 9;
        EXPECT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
        const auto took = Clock::now() - started;
        const int ticks = gTicksWhileEnding;
        KillTimer(nullptr, ticker);
        if (cancelTimer != 0)
            KillTimer(nullptr, cancelTimer);
        watchdog.stop();
        EXPECT_EQ(count, 0);
        if (row.cancelPageTwo) {
            EXPECT_TRUE(gTimedCancel.pressed);
            EXPECT_EQ(record_.cancelNoticesShown, 1);
            EXPECT_FALSE(record_.cancelNoticeUp) << "the cancel notice stayed up";
        }
        EXPECT_TRUE(record_.messages.empty());
        // Ended on the server within the call, not when the source closes.
        EXPECT_EQ(tail(commandsOf(server), row.lastSent.size()), row.lastSent);
        EXPECT_LT(took, std::chrono::milliseconds(3500)) << "an end command waited for the receive limit";
        if (row.silentCommand != nullptr) {
            EXPECT_GE(ticks, 2) << "no window message was worked while the job ended";
        }
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
        EXPECT_EQ(server.requests("END_JOB").size(), 1u) << "the job was ended again at close";
        server.stop();
    }
}

TEST_F(DataSourceTest, APageWhoseConnectionBreaksEndsTheServerJobOnceInEveryTransfer) {
    // The connection closes in the middle of the image: whichever way the page is transferred, the
    // server is told to drop the image and to end the job, each once.
    enum class Transfer { Memory, Native, File };
    for (Transfer transfer : {Transfer::Memory, Transfer::Native, Transfer::File}) {
        SCOPED_TRACE(static_cast<int>(transfer));
        server_.addPlatenPage(makePage(64, 16));
        Reply closed;
        closed.cut = Cut::DropMidBody;
        closed.cutAfter = 500;
        server_.script("GET_IMAGE", closed);
        record_.messages.clear();
        const std::size_t sentBefore = commands().size();
        ASSERT_EQ(scan(0), CDataSource::STATE6);
        TW_UINT16 rc = 0;
        if (transfer == Transfer::Memory) {
            memoryTransfer(4096, &rc);
        } else if (transfer == Transfer::Native) {
            TW_HANDLE handle = nullptr;
            rc = call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
            EXPECT_EQ(handle, nullptr);
        } else {
            TW_SETUPFILEXFER setup{};
            std::strcpy(setup.FileName, (data_ / "page.bmp").string().c_str());
            ASSERT_EQ(call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
            rc = call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
        }
        EXPECT_NE(rc, TWRC_XFERDONE);
        EXPECT_EQ(record_.messages.size(), 1u);
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
        const std::vector<std::string> all = commands();
        const std::vector<std::string> sent(all.begin() + static_cast<std::ptrdiff_t>(sentBefore), all.end());
        EXPECT_EQ(tail(sent, 3), (std::vector<std::string>{"GET_IMAGE", "CANCEL_GET_IMAGE", "END_JOB"}));
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "CANCEL_GET_IMAGE"), 1);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "END_JOB"), 1);
    }
}

TEST_F(DataSourceTest, AServerThatGoesAwayWhileAPageStallsEndsTheTransferAtOnce) {
    // The second page's answer stops after a few bytes and the connection stays open; then the
    // server goes. Its closed connection ends the transfer at once, with a message.
    server_.addFeederPage(makePage(64, 16));
    server_.addFeederPage(makePage(64, 16));
    Reply stalls;
    stalls.cut = Cut::DropMidBody;
    stalls.cutAfter = 300;
    stalls.holdOpenMs = 60000;
    server_.script("GET_IMAGE", Reply{});
    server_.script("GET_IMAGE", stalls);
    ASSERT_EQ(scan(0, 1), CDataSource::STATE6);
    TW_UINT16 last = 0;
    memoryTransfer(4096, &last);
    ASSERT_EQ(last, TWRC_XFERDONE);
    int count = 0;
    ASSERT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
    ASSERT_EQ(count, -1);
    Clock::time_point gone{};
    std::thread killer([&] {
        if (server_.waitFor("GET_IMAGE", 2, 10000))
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        gone = Clock::now();
        server_.stop();
    });
    ScanWatchdog watchdog(&record_, nullptr, 20000);
    memoryTransfer(4096, &last);
    const Clock::time_point ended = Clock::now();
    killer.join();
    watchdog.stop();
    EXPECT_EQ(last, TWRC_FAILURE);
    EXPECT_LT(ended - gone, std::chrono::seconds(3)) << "the closed connection was noticed late";
    EXPECT_EQ(record_.messages.size(), 1u);
}

TEST_F(DataSourceTest, ChunkedImageAnswersNeverEndAFeederJobEarly) {
    // Three-page feeder scans whose image answers come in chunks of many sizes, some with pauses
    // between them (the last chunk late): every page arrives whole, and the job ends only at the
    // end of the stack, without a message.
    for (unsigned run = 0; run < 9; ++run) {
        SCOPED_TRACE(run);
        ScanServer server;
        ASSERT_TRUE(server.start(0));
        std::vector<Page> pages;
        for (unsigned i = 0; i < 3; ++i) {
            pages.push_back(makePage(64 + 8 * i, 16 + run));
            server.addFeederPage(pages.back());
        }
        Reply chunked;
        chunked.chunkBytes = 1 + (run * 397) % 1500;
        chunked.chunkGapMs = static_cast<int>(run % 3);
        chunked.repeat = true;
        server.script("GET_IMAGE", chunked);
        open();
        app_.DataSource()->Settings().httpPort = server.port();
        app_.DataSource()->Settings().paperPlace = 1;
        record_.area = CScanArea{};
        record_.area.resolution = 300;
        record_.area.paperPlace = 1;
        record_.messages.clear();
        enable();
        ScanWatchdog watchdog(&record_, nullptr, 20000);
        app_.DataSource()->StartScan();
        ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
        int count = -1;
        for (const Page& page : pages) {
            ASSERT_EQ(count, -1) << "the job ended early";
            TW_UINT16 last = 0;
            EXPECT_EQ(memoryTransfer(1000, &last), scanserver::pageBytes(page, 0));
            EXPECT_EQ(last, TWRC_XFERDONE);
            ASSERT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
        }
        watchdog.stop();
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(record_.messages.empty());
        EXPECT_EQ(server.requests("GET_IMAGE").size(), 3u);
        EXPECT_EQ(tail(commandsOf(server), 2), (std::vector<std::string>{"READY_SCANPAGE", "END_JOB"}));
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
        server.stop();
    }
}

} // namespace
} // namespace datasource_test
