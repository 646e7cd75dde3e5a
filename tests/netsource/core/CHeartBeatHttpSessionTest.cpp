#include "netsource/core/CHeartBeatHttpSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "netsource/core/CScannerHttpSession.h"
#include "tools/scanserver/ScanServer.h"

namespace {

using scanserver::Reply;
using scanserver::ScanServer;
using Clock = std::chrono::steady_clock;

// The server must be running already, because its port is read here and stays fixed for the
// session. The language given to RequestHeaders is what the first test finds in X-QVRN-Language on
// the GET.
std::unique_ptr<CHeartBeatHttpSession> makeHeartbeat(const ScanServer& server) {
    return std::make_unique<CHeartBeatHttpSession>(CScannerHttpSession::kUserAgent, "", "127.0.0.1",
                                                   server.port(), "", "",
                                                   CScannerHttpSession::RequestHeaders("Japanese"));
}

TEST(CHeartBeatHttpSessionTest, ReadsTheWebPathThenPostsEveryInterval) {
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    auto heartbeat = makeHeartbeat(server);
    // The server notes when each request came: the gaps hold however slowly a busy machine runs the
    // thread. That the first goes out at once, not after an interval, the next test shows.
    constexpr DWORD kIntervalMs = 300;
    heartbeat->SetInterval(kIntervalMs);
    heartbeat->Start(42);
    EXPECT_TRUE(heartbeat->IsRunning());
    heartbeat->Start(43); // already running: nothing changes
    // Three heartbeats give two gaps to measure, each at least 300 ms.
    ASSERT_TRUE(server.waitFor("HEART_BEAT_JOB", 3, 30000));
    const auto beats = server.requests("HEART_BEAT_JOB");
    for (std::size_t i = 1; i < beats.size(); ++i)
        EXPECT_GE(beats[i].received - beats[i - 1].received, std::chrono::milliseconds(kIntervalMs))
            << "heartbeat " << i << " came before the interval was out";
    heartbeat->Stop();
    EXPECT_FALSE(heartbeat->IsRunning());
    EXPECT_EQ("/cgi-bin/VurNetScanCGI.exe", heartbeat->Path());

    const auto log = server.requests();
    // One GET and the three heartbeats waited for above make four. More may have come before Stop,
    // so this is a lower bound.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ("GET", log[0].method);
    EXPECT_EQ("/KQ_WebPath.txt", log[0].path);
    EXPECT_EQ("Japanese", log[0].header("X-QVRN-Language"));
    for (std::size_t i = 1; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ("POST", log[i].method);
        EXPECT_EQ("/cgi-bin/VurNetScanCGI.exe", log[i].path);
        EXPECT_EQ("HTTP/1.0", log[i].version);
        // The 42 also proves that Start(43) was ignored: a session taken over from it would show
        // as X_SESSION=43 in a later body.
        EXPECT_EQ("X_PROTOCOL=140&X_COMMAND=HEART_BEAT_JOB&X_SESSION=42", log[i].body);
        EXPECT_EQ("QVRN-TWAIN(Ver3.0)", log[i].header("User-Agent"));
        EXPECT_EQ("application/x-www-form-urlencoded", log[i].header("Content-Type"));
    }
    // Stop has waited for the thread: nothing more arrives.
    const std::size_t count = server.requests().size();
    // 400 ms is longer than the 300 ms interval, so a thread that had outlived Stop would post
    // once more within it.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(count, server.requests().size());
}

TEST(CHeartBeatHttpSessionTest, UsesTheIntervalOf55SecondsUnlessChanged) {
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    auto heartbeat = makeHeartbeat(server);
    // Bounds far inside the interval, so a busy machine cannot blur "at once" and "after 55 s".
    heartbeat->Start(1);
    ASSERT_TRUE(server.waitFor("HEART_BEAT_JOB", 1, 20000)) << "the first heartbeat goes out at once";
    // Here the wait is meant to run out: a second heartbeat within half a second would mean that
    // the default interval was not applied.
    EXPECT_FALSE(server.waitFor("HEART_BEAT_JOB", 2, 500));
    const auto t0 = Clock::now();
    heartbeat->Stop();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(20))
        << "stop wakes the thread waiting out the 55 s interval";
    EXPECT_EQ(55000u, CHeartBeatHttpSession::kIntervalMs);
}

TEST(CHeartBeatHttpSessionTest, AWebPathWithoutCgiPathPostsToTheEmptyPath) {
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    // The line has the key=value form but not the key CGI_PATH, so no path is taken from it.
    server.setWebPath("OTHER_PATH=/x");
    auto heartbeat = makeHeartbeat(server);
    heartbeat->Start(3);
    ASSERT_TRUE(server.waitFor("HEART_BEAT_JOB", 1, 30000));
    heartbeat->Stop();
    EXPECT_EQ("", heartbeat->Path());
    // An empty path still needs a valid request line, so the server sees "/" while Path() stays
    // empty.
    EXPECT_EQ("/", server.requests("HEART_BEAT_JOB")[0].path);
}

TEST(CHeartBeatHttpSessionTest, AWebPathLineLongerThanAnyPathIsRefusedAndTheHeartbeatGoesOn) {
    // The path becomes every heartbeat's request line: a line past the bound of 1,024 bytes is not
    // taken, and the heartbeat posts to the empty path as for any other first line. The lengths are
    // written out: a bound made smaller by mistake must lose a path here.
    const std::string path200 = "/" + std::string(199, 'p');
    // "CGI_PATH=/" is 10 bytes, and 10 + 1,014 = 1,024. Taking off the 9 bytes of "CGI_PATH="
    // leaves an expected path of 1,015 bytes.
    const std::string atBound = "CGI_PATH=/" + std::string(1014, 'p'); // 1,024 bytes
    ASSERT_EQ(atBound.size(), 1024u);
    struct Row {
        const char* why;
        std::string line;
        // What Path() must return; empty stands for a refused line, which the server then sees as
        // "/".
        std::string path;
    } rows[] = {
        {"a path of 200 bytes", "CGI_PATH=" + path200, path200},
        {"a line of 1,024 bytes is a path", atBound, atBound.substr(9)},
        {"a line of 1,025 bytes is refused", atBound + "p", ""},
        {"a megabyte is refused", "CGI_PATH=/" + std::string(1u << 20, 'p'), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // A new server for each row keeps its log to that row, so index 0 below is the row's own
        // heartbeat.
        ScanServer server;
        ASSERT_TRUE(server.start(0));
        server.setWebPath(row.line);
        auto heartbeat = makeHeartbeat(server);
        heartbeat->Start(5);
        ASSERT_TRUE(server.waitFor("HEART_BEAT_JOB", 1, 30000));
        heartbeat->Stop();
        EXPECT_EQ(row.path, heartbeat->Path());
        EXPECT_EQ(row.path.empty() ? "/" : row.path, server.requests("HEART_BEAT_JOB")[0].path);
    }
}

TEST(CHeartBeatHttpSessionTest, StopEndsARequestTheServerNeverAnswersAndTheObjectCanGo) {
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    Reply hang;
    hang.hang = true;
    // Only the heartbeat hangs. The web path is answered as usual, so the thread is blocked
    // waiting for an answer when Stop is called.
    server.script("HEART_BEAT_JOB", hang);
    auto heartbeat = makeHeartbeat(server);
    heartbeat->Start(9);
    ASSERT_TRUE(server.waitFor("HEART_BEAT_JOB", 1, 30000));
    const auto t0 = Clock::now();
    heartbeat->Stop();
    heartbeat.reset();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(20)) << "not the 60 s receive timeout";
}

TEST(CHeartBeatHttpSessionTest, ANetworkFailureEndsTheThreadAndStartWorksAgain) {
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    Reply drop;
    drop.cut = scanserver::Cut::DropBeforeAnswer;
    // The drop is scripted for one request: the first Start fails on it, and the second reads the
    // web path normally.
    server.script("KQ_WebPath.txt", drop);
    auto heartbeat = makeHeartbeat(server);
    heartbeat->Start(5);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // Stop is not called here, since the thread has to end by itself. The deadline keeps a thread
    // that goes on from hanging the test.
    while (heartbeat->IsRunning() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(heartbeat->IsRunning()) << "the thread ended on the failed web-path request";
    EXPECT_TRUE(server.requests("HEART_BEAT_JOB").empty());
    heartbeat->Start(6);
    ASSERT_TRUE(server.waitFor("HEART_BEAT_JOB", 1, 30000));
    heartbeat->Stop();
    std::string session;
    // The failed run sent no heartbeat, so the first one logged belongs to the second Start and
    // must carry its session, 6.
    ASSERT_TRUE(server.requests("HEART_BEAT_JOB")[0].field("X_SESSION", &session));
    EXPECT_EQ("6", session);
}

} // namespace
