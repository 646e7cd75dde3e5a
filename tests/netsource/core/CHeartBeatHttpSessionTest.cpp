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

std::unique_ptr<CHeartBeatHttpSession> makeHeartbeat(const ScanServer& server) {
    return std::make_unique<CHeartBeatHttpSession>(CScannerHttpSession::kUserAgent, "", "127.0.0.1",
                                                   server.port(), "", "",
                                                   CScannerHttpSession::RequestHeaders("Japanese"));
}

TEST(CHeartBeatHttpSessionTest, ReadsTheWebPathPostsAtOnceThenEveryInterval) {
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    auto heartbeat = makeHeartbeat(server);
    // The interval is long against scheduling delays of a loaded sanitizer build, so "at once" stays
    // distinguishable from "after one interval".
    heartbeat->SetInterval(1000);
    const auto t0 = Clock::now();
    heartbeat->Start(42);
    EXPECT_TRUE(heartbeat->IsRunning());
    heartbeat->Start(43); // already running: nothing changes
    ASSERT_TRUE(server.waitFor("HEART_BEAT_JOB", 1, 3000));
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(900)) << "the first heartbeat goes out at once";
    ASSERT_TRUE(server.waitFor("HEART_BEAT_JOB", 3, 10000));
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(1990));
    heartbeat->Stop();
    EXPECT_FALSE(heartbeat->IsRunning());
    EXPECT_EQ("/cgi-bin/VurNetScanCGI.exe", heartbeat->Path());

    const auto log = server.requests();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ("GET", log[0].method);
    EXPECT_EQ("/KQ_WebPath.txt", log[0].path);
    EXPECT_EQ("Japanese", log[0].header("X-QVRN-Language"));
    for (std::size_t i = 1; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ("POST", log[i].method);
        EXPECT_EQ("/cgi-bin/VurNetScanCGI.exe", log[i].path);
        EXPECT_EQ("HTTP/1.0", log[i].version);
        EXPECT_EQ("X_PROTOCOL=140&X_COMMAND=HEART_BEAT_JOB&X_SESSION=42", log[i].body);
        EXPECT_EQ("QVRN-TWAIN(Ver3.0)", log[i].header("User-Agent"));
        EXPECT_EQ("application/x-www-form-urlencoded", log[i].header("Content-Type"));
    }
    // Stop has waited for the thread: nothing more arrives.
    const std::size_t count = server.requests().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(count, server.requests().size());
}

TEST(CHeartBeatHttpSessionTest, UsesTheIntervalOf55SecondsUnlessChanged) {
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    auto heartbeat = makeHeartbeat(server);
    heartbeat->Start(1);
    ASSERT_TRUE(server.waitFor("HEART_BEAT_JOB", 1, 3000));
    EXPECT_FALSE(server.waitFor("HEART_BEAT_JOB", 2, 500));
    const auto t0 = Clock::now();
    heartbeat->Stop();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5))
        << "stop wakes the thread waiting out the 55 s interval";
    EXPECT_EQ(55000u, CHeartBeatHttpSession::kIntervalMs);
}

TEST(CHeartBeatHttpSessionTest, AWebPathWithoutCgiPathPostsToTheEmptyPath) {
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    server.setWebPath("OTHER_PATH=/x");
    auto heartbeat = makeHeartbeat(server);
    heartbeat->Start(3);
    ASSERT_TRUE(server.waitFor("HEART_BEAT_JOB", 1, 3000));
    heartbeat->Stop();
    EXPECT_EQ("", heartbeat->Path());
    EXPECT_EQ("/", server.requests("HEART_BEAT_JOB")[0].path);
}

TEST(CHeartBeatHttpSessionTest, StopEndsARequestTheServerNeverAnswersAndTheObjectCanGo) {
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    Reply hang;
    hang.hang = true;
    server.script("HEART_BEAT_JOB", hang);
    auto heartbeat = makeHeartbeat(server);
    heartbeat->Start(9);
    ASSERT_TRUE(server.waitFor("HEART_BEAT_JOB", 1, 3000));
    const auto t0 = Clock::now();
    heartbeat->Stop();
    heartbeat.reset();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));
}

TEST(CHeartBeatHttpSessionTest, ANetworkFailureEndsTheThreadAndStartWorksAgain) {
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    Reply drop;
    drop.cut = scanserver::Cut::DropBeforeAnswer;
    server.script("KQ_WebPath.txt", drop);
    auto heartbeat = makeHeartbeat(server);
    heartbeat->Start(5);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (heartbeat->IsRunning() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(heartbeat->IsRunning()) << "the thread ended on the failed web-path request";
    EXPECT_TRUE(server.requests("HEART_BEAT_JOB").empty());
    heartbeat->Start(6);
    ASSERT_TRUE(server.waitFor("HEART_BEAT_JOB", 1, 3000));
    heartbeat->Stop();
    std::string session;
    ASSERT_TRUE(server.requests("HEART_BEAT_JOB")[0].field("X_SESSION", &session));
    EXPECT_EQ("6", session);
}

} // namespace
