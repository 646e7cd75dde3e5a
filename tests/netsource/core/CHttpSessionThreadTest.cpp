#include "netsource/core/CHttpSessionThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "netsource/core/CScanJob.h"
#include "platform/base/WinError.h"
#include "platform/mfc/CHttpConnection.h"
#include "platform/mfc/CInternetSession.h"
#include "platform/sync/sync.h"
#include "tests/platform/inet/FullBacklogPort.h"
#include "tests/platform/inet/RefusingPort.h"
#include "tools/scanserver/ScanServer.h"

namespace {

using scanserver::Cut;
using scanserver::Reply;
using scanserver::ScanServer;
using Clock = std::chrono::steady_clock;

constexpr const char* kCgi = "/cgi-bin/VurNetScanCGI.exe";
constexpr int kPost = CHttpConnection::HTTP_VERB_POST;

struct Outcome {
    bool ok = false;
    DWORD status = 0;
    int polls = 0;
};

// Polls a request as the scan job does, with a short pause standing for message dispatch.
Outcome runRequest(CHttpSessionThread& engine, const std::string& body) {
    Outcome o;
    o.ok = engine.Request(kPost, kCgi, &o.status, body.c_str(), "Content-Type: text/plain\r\n");
    EXPECT_TRUE(o.ok) << "a start always answers true";
    EXPECT_EQ(0u, o.status) << "a start has no status yet";
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        ++o.polls;
        o.ok = engine.Request(kPost, kCgi, &o.status, body.c_str(), "Content-Type: text/plain\r\n");
        if (!o.ok || o.status != 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return o;
}

TEST(CHttpSessionThreadTest, RequestOutcomesTable) {
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    Reply hang;
    hang.hang = true;
    server.script("END_JOB", hang);
    Reply refused;
    refused.httpStatus = 503;
    server.script("BEGIN_SCANPAGE", refused);
    Reply slow;
    slow.delayMs = 1000; // long against a busy machine's pauses between two polls
    server.script("CANCEL_SCANPAGE", slow);
    const inettest::RefusingPort refusing;
    struct Row {
        const char* why;
        const char* host;
        INTERNET_PORT port;
        const char* command;
        bool ok;
        DWORD status;
        DWORD error;
        int minPolls;
    };
    const Row rows[] = {
        {"an answer gives its status", "127.0.0.1", server.port(), "GET_IIT_LIST", true, 200, 0, 0},
        {"a status other than 200 is not an error here", "127.0.0.1", server.port(), "BEGIN_SCANPAGE", true,
         503, 0, 0},
        {"the caller keeps polling while a slow answer comes", "127.0.0.1", server.port(), "CANCEL_SCANPAGE",
         true, 200, 0, 2},
        {"nothing listens on the port", "127.0.0.1", refusing.port(), "END_JOB", false, 0,
         ERROR_INTERNET_CANNOT_CONNECT, 0},
        {"the host name does not resolve", "no-such-host.invalid", 80, "END_JOB", false, 0,
         ERROR_INTERNET_NAME_NOT_RESOLVED, 0},
        {"the server never answers", "127.0.0.1", server.port(), "END_JOB", false, 0, ERROR_INTERNET_TIMEOUT,
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        CHttpSessionThread engine("Engine/1", nullptr);
        // Twice the slow answer, so that only the server that never answers runs into it.
        engine.GetInternetSession()->SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 2000);
        ASSERT_TRUE(engine.Connect(row.host, row.port, nullptr, nullptr));
        const Outcome o =
            runRequest(engine, std::string("X_PROTOCOL=140&X_COMMAND=") + row.command + "&X_SESSION=1");
        EXPECT_EQ(row.ok, o.ok);
        EXPECT_EQ(row.status, o.status);
        EXPECT_EQ(row.error, engine.LastError());
        EXPECT_GE(o.polls, row.minPolls);
        EXPECT_FALSE(engine.IsBusy());
    }
    const auto bodies = server.requests("GET_IIT_LIST");
    ASSERT_EQ(1u, bodies.size());
    EXPECT_EQ("Engine/1", bodies[0].header("User-Agent"));
    EXPECT_EQ("text/plain", bodies[0].header("Content-Type"));
}

TEST(CHttpSessionThreadTest, ConnectFailsOnABadServerName) {
    CHttpSessionThread engine("E", nullptr);
    EXPECT_FALSE(engine.Connect("bad host", 80, nullptr, nullptr));
    const Outcome o = runRequest(engine, "x");
    EXPECT_FALSE(o.ok) << "a request without a connection fails instead of crashing";
    EXPECT_EQ(ERROR_INVALID_HANDLE, engine.LastError());
}

TEST(CHttpSessionThreadTest, AnAddressThatDropsConnectionsFailsWithinTheSourcesConnectLimit) {
    // A scanner on the local network answers a connection at once: an address that drops the
    // attempts fails the request after seconds, not after the platform's minute.
    inettest::FullBacklogPort dropping;
    ASSERT_TRUE(dropping.full()) << "the backlog could not be filled";
    CHttpSessionThread engine("E", nullptr);
    ASSERT_TRUE(engine.Connect("127.0.0.1", dropping.port(), nullptr, nullptr));
    const auto t0 = Clock::now();
    const Outcome o = runRequest(engine, "X_PROTOCOL=140&X_COMMAND=GET_IIT_LIST");
    const auto took = Clock::now() - t0;
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(static_cast<DWORD>(ERROR_INTERNET_TIMEOUT), engine.LastError());
    // Seconds: long enough for a connection attempt lost on the way, short against the platform's 60 s.
    EXPECT_GE(took, std::chrono::seconds(2)) << "a limit too short for a network";
    EXPECT_LT(took, std::chrono::seconds(15)) << "not the platform's 60 s";
}

struct ReadResult {
    std::vector<unsigned> sizes;
    std::string data;
    bool failed = false;
    DWORD error = 0;
    int idlePolls = 0;
};

// An answer of the raw bytes as its whole body, cut after `cutAfter` body bytes when `cut` says so.
Reply rawReply(const std::string& raw, Cut cut = Cut::None, std::size_t cutAfter = 0) {
    Reply reply;
    reply.useRaw = true;
    reply.raw = raw;
    reply.cut = cut;
    reply.cutAfter = cutAfter;
    return reply;
}

// Scripts the server's answer to GET_IMAGE and sends the engine's request: its headers are read,
// its body is the read's to take.
void requestImage(ScanServer& server, const Reply& reply, CHttpSessionThread& engine) {
    server.script("GET_IMAGE", reply);
    ASSERT_TRUE(engine.Connect("127.0.0.1", server.port(), nullptr, nullptr));
    const Outcome o = runRequest(engine, "X_PROTOCOL=140&X_COMMAND=GET_IMAGE&X_SESSION=1");
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(200u, o.status);
}

// Starts a read in chunks of `chunk` bytes and polls it to its end; with a `pause`, the first poll
// waits that long, as a caller busy with its windows would.
ReadResult readAll(CHttpSessionThread& engine, unsigned chunk,
                   std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    ReadResult r;
    std::string buffer(chunk, '\0');
    unsigned copied = 0;
    DWORD status = 0;
    EXPECT_TRUE(engine.ReadData(buffer.data(), chunk, &copied, &status));
    EXPECT_EQ(0u, status);
    std::this_thread::sleep_for(pause);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        const bool ok = engine.ReadData(buffer.data(), chunk, &copied, &status);
        if (status == 200) {
            r.sizes.push_back(copied);
            r.data.append(buffer.data(), copied);
        } else {
            ++r.idlePolls;
        }
        if (!ok) {
            r.failed = true;
            r.error = engine.LastError();
            break;
        }
        if (!engine.IsBusy())
            break;
    }
    return r;
}

TEST(CHttpSessionThreadTest, AnswerBytesComeInChunksOfTheRequestedSize) {
    const std::string payload = [] {
        std::string s;
        for (int i = 0; i < 40; ++i)
            s += static_cast<char>('A' + i % 26);
        return s;
    }();
    struct Row {
        const char* why;
        unsigned chunk;
        Cut cut;
        std::size_t after;
        std::vector<unsigned> sizes;
        bool failed;
        DWORD error;
    };
    const Row rows[] = {
        {"a partial last chunk ends the read", 16, Cut::None, 0, {16, 16, 8}, false, 0},
        {"an exact multiple ends with one more poll that copies 0 bytes",
         20,
         Cut::None,
         0,
         {20, 20, 0},
         false,
         0},
        {"a dropped connection fails the read with its error",
         16,
         Cut::DropMidBody,
         20,
         {16, 0},
         true,
         ERROR_INTERNET_CONNECTION_ABORTED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScanServer server;
        ASSERT_TRUE(server.start(0));
        const Reply reply = rawReply(payload, row.cut, row.after);
        CHttpSessionThread engine("E", nullptr);
        ASSERT_NO_FATAL_FAILURE(requestImage(server, reply, engine));
        const ReadResult r = readAll(engine, row.chunk);
        EXPECT_EQ(row.sizes, r.sizes);
        EXPECT_EQ(row.failed, r.failed);
        EXPECT_EQ(row.error, r.error);
        EXPECT_EQ(payload.substr(0, r.data.size()), r.data);
        EXPECT_FALSE(engine.IsBusy());
    }
}

TEST(CHttpSessionThreadTest, APageTakenInSmallChunksIsReadFromTheNetworkInLargePieces) {
    // Pages of megabytes taken in the scan job's small chunks: the reader asks the network for many
    // chunks at once, and a reader that found the read-ahead full waits for room for a large piece
    // rather than reading a chunk's worth each time the caller takes one.
    constexpr unsigned kJobChunk = CScanJob::kProgressReadBytes;
    constexpr std::size_t kMiB = 1 << 20;
    const auto pageOf = [](std::size_t bytes) {
        std::string page(bytes, '\0');
        for (std::size_t i = 0; i < bytes; ++i)
            page[i] = static_cast<char>(i * 7 + i / 251); // no period a misplaced piece could hide in
        return page;
    };
    struct Row {
        const char* why;
        std::size_t bytes;
        unsigned chunk;
        std::size_t chunkCoding; // the answer in chunks of the HTTP chunked coding, 0 with Content-Length
        unsigned limit;          // LimitNextRead, 0 none
        Cut cut;                 // with DropMidBody: the server holds the answer open after `limit` bytes
        std::chrono::milliseconds pause;
    };
    const Row rows[] = {
        {"the caller keeps up with the network", 4 * kMiB, kJobChunk, 0, 0, Cut::None,
         std::chrono::milliseconds(0)},
        {"the caller is behind: the read-ahead is full before it takes a chunk", 4 * kMiB, kJobChunk, 0, 0,
         Cut::None, std::chrono::milliseconds(400)},
        {"an answer in the chunked coding", 3 * kMiB + 5, kJobChunk, 3000, 0, Cut::None,
         std::chrono::milliseconds(0)},
        {"a limit ends the read at the page's bytes on an answer held open past them", 3 * kMiB + 100,
         kJobChunk, 0, static_cast<unsigned>(3 * kMiB + 100), Cut::DropMidBody, std::chrono::milliseconds(0)},
        {"a chunk larger than the read-ahead", 3 * kMiB + 100, static_cast<unsigned>(kMiB + kMiB / 2), 0, 0,
         Cut::None, std::chrono::milliseconds(0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const std::string page = pageOf(row.bytes);
        ScanServer server;
        ASSERT_TRUE(server.start(0));
        Reply reply;
        reply.useRaw = true;
        reply.raw = page;
        reply.chunkBytes = row.chunkCoding;
        if (row.cut == Cut::DropMidBody) {
            // Announced longer than sent, and kept open: only the limit ends the read in time.
            reply.raw += std::string(1000, 'x');
            reply.cut = Cut::DropMidBody;
            reply.cutAfter = row.bytes;
            reply.holdOpenMs = 30000;
        }
        CHttpSessionThread engine("E", nullptr);
        ASSERT_NO_FATAL_FAILURE(requestImage(server, reply, engine));
        engine.LimitNextRead(row.limit);
        const ReadResult r = readAll(engine, row.chunk, row.pause);
        EXPECT_FALSE(r.failed) << r.error;
        EXPECT_FALSE(engine.IsBusy()) << "the read did not end";
        ASSERT_EQ(row.bytes, r.data.size());
        EXPECT_TRUE(r.data == page) << "the bytes differ from the page's";
        // Every chunk whole but the last (0 bytes when the page is whole chunks).
        ASSERT_FALSE(r.sizes.empty());
        for (std::size_t i = 0; i + 1 < r.sizes.size(); ++i)
            ASSERT_EQ(row.chunk, r.sizes[i]) << "chunk " << i;
        EXPECT_EQ(row.bytes % row.chunk, r.sizes.back());
        // A read of a chunk at a time costs a read per chunk at least, and so does a reader woken
        // for each chunk taken once the read-ahead is full. A read takes what has come, up to a
        // piece of 64 KiB: as a rule many chunks' worth, fewer where the reader outruns a server
        // that a busy machine slows down, never a chunk's worth each time.
        const std::size_t jobChunks = (row.bytes + kJobChunk - 1) / kJobChunk;
        EXPECT_LE(engine.NetworkReads() * std::size_t{8}, jobChunks)
            << engine.NetworkReads() << " network reads for " << jobChunks << " chunks of the job's size";
        EXPECT_GT(engine.NetworkReads(), 0u);
    }
}

TEST(CHttpSessionThreadTest, TheBytesOfAnAnswerThatSlowsDownAreThereAsTheyCome) {
    // An answer that comes at once and then a byte every 2 ms (a network that slows down): its
    // bytes are in the read-ahead, and counted, as they come, whatever the reader took at once
    // while they were fast; none is held back until a large piece is full.
    constexpr unsigned kChunk = CScanJob::kProgressReadBytes;
    constexpr std::size_t kSlowBytes = 800; // some 2 s
    struct Row {
        const char* why;
        std::size_t fastBytes;
    };
    const Row rows[] = {
        {"slow from the start", 0},
        {"slow after 256 KiB at once", 256 * 1024},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        std::string body(row.fastBytes + kSlowBytes, '\0');
        for (std::size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<char>(i * 13 + i / 509);
        ScanServer server;
        ASSERT_TRUE(server.start(0));
        Reply reply;
        reply.useRaw = true;
        reply.raw = body;
        reply.trickleMs = 2;
        reply.trickleBodyOnly = true;
        reply.trickleAfter = row.fastBytes;
        CHttpSessionThread engine("E", nullptr);
        ASSERT_NO_FATAL_FAILURE(requestImage(server, reply, engine));
        std::string data, buffer(kChunk, '\0');
        unsigned copied = 0;
        DWORD status = 0;
        ASSERT_TRUE(engine.ReadData(buffer.data(), kChunk, &copied, &status));
        // What the caller can know has come, sampled as a caller that shows it would.
        std::vector<std::size_t> slowSeen;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (engine.IsBusy() && Clock::now() < deadline) {
            ASSERT_TRUE(engine.ReadData(buffer.data(), kChunk, &copied, &status)) << engine.LastError();
            data.append(buffer.data(), copied);
            const std::size_t seen = data.size() + engine.ArrivingBytes();
            if (seen > row.fastBytes && seen < body.size() && (slowSeen.empty() || seen != slowSeen.back()))
                slowSeen.push_back(seen);
            if (status == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(engine.IsBusy()) << "the read did not end";
        EXPECT_TRUE(data == body) << data.size() << " bytes of " << body.size();
        // A byte every 2 ms looked at every 10 ms: hundreds of counts; a reader that waited for
        // a whole piece shows the slow bytes only once the answer has ended, a chunk or two.
        EXPECT_GE(slowSeen.size(), 10u) << "the slow bytes were held back";
    }
}

TEST(CHttpSessionThreadTest, AChunkIsToldAsSoonAsItsLastByteHasCome) {
    // The answer's bytes fill whole chunks and then stop, the connection held open: the done event
    // tells each chunk as soon as it is whole, not when a later byte or the answer's end comes.
    constexpr unsigned kChunk = 16;
    struct Row {
        const char* why;
        std::size_t bytes;
    };
    const Row rows[] = {
        {"one chunk exactly", kChunk},
        {"two chunks exactly", 2 * kChunk},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScanServer server;
        ASSERT_TRUE(server.start(0));
        Reply reply = rawReply(std::string(row.bytes + 100, 'x'), Cut::DropMidBody, row.bytes);
        reply.holdOpenMs = 20000;
        CHttpSessionThread engine("E", nullptr);
        ASSERT_NO_FATAL_FAILURE(requestImage(server, reply, engine));
        char buffer[kChunk];
        unsigned copied = 0;
        DWORD status = 0;
        ASSERT_TRUE(engine.ReadData(buffer, kChunk, &copied, &status));
        for (std::size_t taken = 0; taken < row.bytes; taken += kChunk) {
            SCOPED_TRACE(taken);
            // Long against a busy machine, short against the 20 s the server holds the answer.
            ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(engine.DoneEvent(), 10000))
                << "the chunk was not told";
            ASSERT_TRUE(engine.ReadData(buffer, kChunk, &copied, &status));
            EXPECT_EQ(200u, status);
            EXPECT_EQ(kChunk, copied);
        }
        // No further byte has come: nothing is told.
        EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(engine.DoneEvent(), 200));
        engine.StopRead();
    }
}

TEST(CHttpSessionThreadTest, AChunkLargerThanTheRoomOfferedLaterIsHandedOutOverSeveralPolls) {
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    const Reply reply = rawReply("0123456789abcdefghij"); // 20 bytes: chunks of 16 and 4
    CHttpSessionThread engine("E", nullptr);
    ASSERT_NO_FATAL_FAILURE(requestImage(server, reply, engine));
    char buffer[16];
    unsigned copied = 0;
    DWORD status = 0;
    ASSERT_TRUE(engine.ReadData(buffer, 16, &copied, &status));
    std::string data;
    // Polls until the request ends; bounded by time, not by a count of polls, which an optimised build can
    // spend before the network thread has handed over the second chunk.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (engine.IsBusy() && Clock::now() < deadline) {
        ASSERT_TRUE(engine.ReadData(buffer, 5, &copied, &status));
        ASSERT_LE(copied, 5u) << "never more than the room offered";
        data.append(buffer, copied);
    }
    EXPECT_EQ(reply.raw, data);
    EXPECT_FALSE(engine.ReadData(buffer, 0, &copied, &status)) << "a chunk size of 0 could never end";
    EXPECT_EQ(ERROR_INVALID_PARAMETER, engine.LastError());
}

TEST(CHttpSessionThreadTest, ReadWithoutAnOpenRequestFailsWithInvalidHandle) {
    CHttpSessionThread engine("E", nullptr);
    char buffer[8];
    unsigned copied = 0;
    DWORD status = 0;
    ASSERT_TRUE(engine.ReadData(buffer, sizeof buffer, &copied, &status));
    bool ok = true;
    for (int i = 0; i < 2000 && ok && status == 0; ++i) {
        ok = engine.ReadData(buffer, sizeof buffer, &copied, &status);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(ERROR_INVALID_HANDLE, engine.LastError());
    EXPECT_EQ(0u, copied);
}

TEST(CHttpSessionThreadTest, StopReadEndsAStalledReadAtOnce) {
    struct Row {
        const char* why;
        std::size_t bytes;     // the answer's body
        std::size_t cutAfter;  // with a cut: the bytes sent before the server holds the answer open
        DWORD statusAtTheStop; // what a poll just before the stop answers
    };
    const Row rows[] = {
        {"the reader is blocked on the network waiting for bytes", 100, 10, 0},
        {"the reader sleeps for room: the caller left the read-ahead full", 4 << 20, 0, 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScanServer server;
        ASSERT_TRUE(server.start(0));
        Reply stall;
        stall.useRaw = true;
        stall.raw = std::string(row.bytes, 'x');
        if (row.cutAfter != 0) {
            stall.cut = Cut::DropMidBody;
            stall.cutAfter = row.cutAfter;
            stall.holdOpenMs = 20000;
        }
        CHttpSessionThread engine("E", nullptr);
        ASSERT_NO_FATAL_FAILURE(requestImage(server, stall, engine));
        char buffer[64];
        unsigned copied = 0;
        DWORD status = 0;
        ASSERT_TRUE(engine.ReadData(buffer, sizeof buffer, &copied, &status));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(engine.ReadData(buffer, sizeof buffer, &copied, &status));
        EXPECT_EQ(row.statusAtTheStop, status);
        const auto t0 = Clock::now();
        engine.StopRead();
        const auto took = Clock::now() - t0;
        // Closing the request and ending the reader take milliseconds; a stop that first waits for
        // the stalled reader takes a second or more.
        EXPECT_LT(took, std::chrono::milliseconds(750)) << "the stop waited for the stalled reader";
        EXPECT_FALSE(engine.IsBusy());
        engine.CloseRequest();
        EXPECT_EQ(nullptr, engine.GetRequest());
    }
}

TEST(CHttpSessionThreadTest, DestructionDuringAHangingRequestReturnsPromptly) {
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    Reply hang;
    hang.hang = true;
    server.script("END_JOB", hang);
    auto engine = std::make_unique<CHttpSessionThread>("E", nullptr);
    ASSERT_TRUE(engine->Connect("127.0.0.1", server.port(), nullptr, nullptr));
    DWORD status = 0;
    ASSERT_TRUE(
        engine->Request(kPost, kCgi, &status, "X_PROTOCOL=140&X_COMMAND=END_JOB&X_SESSION=1", nullptr));
    ASSERT_TRUE(server.waitFor("END_JOB", 1, 30000));
    const auto t0 = Clock::now();
    engine.reset();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(20)) << "not the 60 s receive timeout";
}

} // namespace
