/*
 * Drives the client's Internet* and Http* calls from outside, mostly against servers that the
 * tests start on the loopback address, and checks three things: the call's result, the last error
 * it leaves, and what the server recorded. Handles are made in the order session, connection,
 * request. Most tests go through `open` and `post`, with `Client` closing the handles, while
 * others make the calls themselves to reach single steps. Servers are told beforehand how to
 * answer a given command or file, so each kind of failure can be brought about on purpose. The
 * last error has to be read directly after the failing call.
 */
#include "platform/inet/inet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "tests/platform/inet/RawAnswerServer.h"
#include "tests/platform/inet/RefusingPort.h"
#include "tools/scanserver/ScanServer.h"

namespace {

using scanserver::Cut;
using scanserver::Reply;
using scanserver::ScanServer;

// Serves both as the default object of `open` and as the path the server is expected to log.
constexpr const char* kCgi = "/cgi-bin/VurNetScanCGI.exe";

// Handles of one session, connection and request, closed at the end of the test.
struct Client {
    // Null means not opened, so a setup that stops halfway still cleans up what it has. Helpers
    // take a Client by reference: a copy would close the same handles a second time.
    HINTERNET session = nullptr, connection = nullptr, request = nullptr;
    ~Client() {
        // Closed in the reverse of the order they were made. A test that closes a handle itself
        // must set the field to null, or it is closed again here.
        if (request)
            InternetCloseHandle(request);
        if (connection)
            InternetCloseHandle(connection);
        if (session)
            InternetCloseHandle(session);
    }
};

// Opens a POST request to the CGI path. The receive timeout is short where a test waits for it to
// expire, and otherwise long enough for a loaded sanitizer build to serve megabytes.
void open(Client& c, const char* server, INTERNET_PORT port, const char* version = nullptr,
          const char* object = kCgi, DWORD receiveTimeoutMs = 10000) {
    // The ASSERT macros need a function that returns void, and a failing one leaves only this
    // function: the calling test goes on with the handles left null.
    c.session = InternetOpenA("TestAgent/1", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(nullptr, c.session);
    // The limit is set on the session before the connection and the request are derived from it,
    // and it is the request's waiting that it bounds.
    DWORD timeout = receiveTimeoutMs;
    ASSERT_TRUE(InternetSetOptionA(c.session, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout));
    c.connection = InternetConnectA(c.session, server, port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 1);
    ASSERT_NE(nullptr, c.connection);
    c.request =
        HttpOpenRequestA(c.connection, "POST", object, version, nullptr, nullptr, INTERNET_FLAG_RELOAD, 1);
    ASSERT_NE(nullptr, c.request);
}

// Sends `body` announced by length; answers the last error, 0 on success.
DWORD post(Client& c, const std::string& body) {
    // The three calls must come in this order: announce the length, write exactly that many bytes,
    // end the request. The || chain stops at the first one that fails, so the last error read
    // below belongs to that call and no later call can overwrite it.
    INTERNET_BUFFERSA in{};
    in.dwStructSize = sizeof in;
    in.dwBufferTotal = static_cast<DWORD>(body.size());
    DWORD written = 0;
    if (!HttpSendRequestExA(c.request, &in, nullptr, HSR_INITIATE, 1) ||
        !InternetWriteFile(c.request, body.data(), static_cast<DWORD>(body.size()), &written) ||
        !HttpEndRequestA(c.request, nullptr, 0, 1))
        return GetLastError();
    return 0;
}

DWORD statusOf(HINTERNET request) {
    // The NUMBER flag makes the query fill a DWORD instead of text. A failed query gives 0 and
    // leaves its last error untouched for the caller to read.
    DWORD status = 0, length = sizeof status;
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr))
        return 0;
    return status;
}

TEST(InetTest, TransportFailuresGiveTheirErrorCodes) {
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    // Each kind of failure is tied to a command of its own, so one server can serve several rows
    // and the command in the posted body picks the failure.
    Reply hang;
    hang.hang = true;
    server.script("END_JOB", hang);
    Reply close;
    close.cut = Cut::DropBeforeAnswer;
    server.script("CANCEL_SCANPAGE", close);
    Reply reset;
    reset.cut = Cut::ResetBeforeAnswer;
    server.script("CANCEL_GET_IMAGE", reset);
    const inettest::RefusingPort refusing;
    struct Row {
        const char* why;
        const char* host;
        INTERNET_PORT port;
        const char* command;
        DWORD error;
    };
    // The top-level name .invalid is reserved and never resolves, so that row depends on no real
    // host. The two rows without a server use END_JOB merely as filler.
    const Row rows[] = {
        {"nothing listens on the port", "127.0.0.1", refusing.port(), "END_JOB",
         ERROR_INTERNET_CANNOT_CONNECT},
        {"the host name does not resolve", "no-such-host.invalid", 80, "END_JOB",
         ERROR_INTERNET_NAME_NOT_RESOLVED},
        {"the server never answers", "127.0.0.1", server.port(), "END_JOB", ERROR_INTERNET_TIMEOUT},
        {"the server closes without an answer", "127.0.0.1", server.port(), "CANCEL_SCANPAGE",
         ERROR_INTERNET_CONNECTION_ABORTED},
        {"the server resets the connection", "127.0.0.1", server.port(), "CANCEL_GET_IMAGE",
         ERROR_INTERNET_CONNECTION_RESET},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Client c;
        // The row whose server never answers has to wait this limit out, so it is kept at half a
        // second.
        open(c, row.host, row.port, nullptr, kCgi, /*receiveTimeoutMs=*/500);
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(row.error,
                  post(c, std::string("X_PROTOCOL=140&X_COMMAND=") + row.command + "&X_SESSION=1"));
        // A resolver without a reachable name server may take a while to say no.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(40));
        // The failed query inside statusOf sets the error that the next line checks, so no other
        // call may come between the two.
        EXPECT_EQ(0u, statusOf(c.request));
        EXPECT_EQ(ERROR_HTTP_HEADER_NOT_FOUND, GetLastError()) << "no status before an answer";
    }
}

TEST(InetTest, AnswersWithoutAValidStatusLineAreTheServersFault) {
    // curl refuses them; the refusal names the answer, never the address that reached the server.
    const char* const answers[] = {
        "Y_RESULT=0\nY_SESSION=1\n",                    // no status line at all
        "HTTP/1.1 abc OK\r\nContent-Length: 0\r\n\r\n", // a status that is no number
        "ICY 200 OK\r\nContent-Length: 0\r\n\r\n",      // not HTTP
    };
    // A fresh server for each answer. The usual 10 s limit applies, so an answer that was merely
    // waited on would show up as a timeout and not as the expected code.
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        inettest::RawAnswerServer server(answer, 0);
        Client c;
        open(c, "127.0.0.1", server.port());
        EXPECT_EQ(ERROR_HTTP_INVALID_SERVER_RESPONSE, post(c, "X_PROTOCOL=140&X_COMMAND=BEGIN_JOB"));
    }
}

TEST(InetTest, AnAnswerTooSlowToFinishTimesOutAsASilentOneDoes) {
    // A byte every 20 ms never leaves the receive timeout's silence, but is far below the fewest
    // bytes a receive-timeout period must bring; the answer (its status line included) trickles.
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    Reply trickle;
    // At 20 ms a byte, a period of 500 ms brings about 25 bytes. The padding of 400 bytes alone
    // takes 8 s, far longer than the test allows.
    trickle.trickleMs = 20;
    trickle.extra = {"Y_PAD=" + std::string(400, 'p')};
    server.script("BEGIN_SCANPAGE", trickle);
    // For END_JOB the head comes at once, so `post` can succeed and the timeout shows while the
    // body is read. BEGIN_SCANPAGE covers the other case, where the head is already too slow.
    trickle.trickleBodyOnly = true;
    server.script("END_JOB", trickle);
    for (const char* command : {"BEGIN_SCANPAGE", "END_JOB"}) {
        SCOPED_TRACE(command);
        Client c;
        open(c, "127.0.0.1", server.port(), nullptr, kCgi, /*receiveTimeoutMs=*/500);
        // Read before the request, so that the difference taken afterwards covers this request and
        // not the earlier round.
        const long long waited0 = server.answerWaitedMs();
        DWORD error = post(c, std::string("X_PROTOCOL=140&X_COMMAND=") + command + "&X_SESSION=1");
        if (error == 0) {
            // The headers came at once: the body is what trickles.
            char buffer[1024];
            DWORD got = 0;
            // The data is thrown away; only the way the loop ends matters. A failed read leaves
            // the code fetched below, while a read of 0 bytes would mean the answer ended normally
            // and the check would then fail.
            while (InternetReadFile(c.request, buffer, sizeof buffer, &got) && got != 0) {
            }
            error = GetLastError();
        }
        EXPECT_EQ(ERROR_INTERNET_TIMEOUT, error);
        // On the server's clock, which a stalled or busy machine does not run ahead: the whole
        // answer would take it 9 s or more, a period or two of 500 ms end it.
        EXPECT_LT(server.answerWaitedMs() - waited0, 2000) << "the request waited for the slow answer";
    }
}

TEST(InetTest, AHeadThatNeverEndsTimesOutAndAHeadTooLargeIsMalformed) {
    // The head has the receive timeout in all and a bound of 64 KiB, interim answers included: a
    // server that keeps the line busy with header lines or "102 Processing" is not silent, yet
    // never answers. The slow heads bring more than the fewest bytes a period must bring.
    using scanserver::slowHead;
    // The bound is 65,536 bytes, so a head of 60,000 passes and one of 70,000 does not. Interim
    // answers count together: three of 20,000 bytes still fit, the fourth makes 80,000 and crosses
    // the bound, so that row ends by size and not by time. Error 0 marks the rows that must
    // succeed.
    struct Row {
        const char* why;
        Reply reply;
        DWORD error;
    } rows[] = {
        {"interim answers for 20 s", slowHead(20, 0, 20000, 100), ERROR_INTERNET_TIMEOUT},
        {"a header line every 20 ms for 20 s", slowHead(0, 20, 20000, 100), ERROR_INTERNET_TIMEOUT},
        {"a head of 70,000 bytes", slowHead(0, 0, 0, 70000), ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"interim answers of 20,000 bytes each", slowHead(10, 0, 20000, 20000),
         ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"a head of 60,000 bytes", slowHead(0, 0, 0, 60000), 0},
        {"interim answers for 100 ms, then the answer", slowHead(20, 0, 100, 0), 0},
    };
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        server.script("END_JOB", row.reply);
        Client c;
        // One second lies between the two kinds of slow row: interim answers for 100 ms fit well
        // within it, those meant to last 20 s do not.
        open(c, "127.0.0.1", server.port(), nullptr, kCgi, /*receiveTimeoutMs=*/1000);
        const long long waited0 = server.answerWaitedMs();
        EXPECT_EQ(row.error, post(c, "X_PROTOCOL=140&X_COMMAND=END_JOB&X_SESSION=1"));
        // On the server's clock, which a stalled or busy machine does not run ahead.
        EXPECT_LT(server.answerWaitedMs() - waited0, 3000) << "the request waited for the head to end";
        // The status must be that of the final answer, not the 102 of the interim answers before
        // it.
        if (row.error == 0) {
            EXPECT_EQ(200u, statusOf(c.request));
        }
    }
}

TEST(InetTest, MalformedAddressesAndHandles) {
    HINTERNET session = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(nullptr, session);
    // Each name is refused when the connection handle is made, before a request exists: an empty
    // name, a space, a user part and a path are all no plain host.
    for (const char* bad : {"", "bad host", "user@host", "host/path"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(nullptr, InternetConnectA(session, bad, 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 1));
        EXPECT_EQ(ERROR_INTERNET_INVALID_URL, GetLastError());
    }
    EXPECT_EQ(nullptr, InternetOpenA("a", INTERNET_OPEN_TYPE_PROXY, nullptr, nullptr, 0))
        << "a proxy needs a name";
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    // The session is a valid handle of the wrong kind, which gives a different error from a handle
    // that is no longer known.
    EXPECT_EQ(nullptr, HttpOpenRequestA(session, "GET", "/", nullptr, nullptr, nullptr, 0, 1))
        << "a session is not a connection";
    EXPECT_EQ(ERROR_INTERNET_INCORRECT_HANDLE_TYPE, GetLastError());
    EXPECT_TRUE(InternetCloseHandle(session));
    // Closing twice must fail cleanly: the old value is looked up and refused with
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(InternetCloseHandle(session));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST(InetTest, PostCarriesHeadersBodyAgentAndVersion) {
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    struct Row {
        const char* why;
        const char* version;
        const char* expect;
    };
    const Row rows[] = {{"default version is 1.1", nullptr, "HTTP/1.1"},
                        {"1.0 on request", "HTTP/1.0", "HTTP/1.0"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Client c;
        open(c, "127.0.0.1", server.port(), row.version);
        // A length of -1 says the text ends at its null byte, and one call may carry several
        // header lines. ADD together with REPLACE adds a header that is not there yet and replaces
        // one that is.
        ASSERT_TRUE(
            HttpAddRequestHeadersA(c.request,
                                   "Content-Type: application/x-www-form-urlencoded\r\nPragma: no-cache\r\n"
                                   "X-QVRN-Language: Japanese\r\n",
                                   static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
        ASSERT_TRUE(HttpAddRequestHeadersA(c.request, "Pragma: again\r\n", static_cast<DWORD>(-1),
                                           HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
        const std::string body = "X_PROTOCOL=140&X_COMMAND=GET_IIT_LIST";
        ASSERT_EQ(0u, post(c, body));
        EXPECT_EQ(200u, statusOf(c.request));
        // Both rows use the same server, so the log still holds the first row's request in the
        // second round: the newest entry is the one to check. The assertion guards back() on an
        // empty log.
        const auto log = server.requests();
        ASSERT_FALSE(log.empty());
        const auto& r = log.back();
        EXPECT_EQ("POST", r.method);
        EXPECT_EQ(kCgi, r.path);
        EXPECT_EQ(row.expect, r.version);
        EXPECT_EQ(body, r.body);
        EXPECT_EQ("TestAgent/1", r.header("User-Agent"));
        EXPECT_EQ("application/x-www-form-urlencoded", r.header("Content-Type"));
        EXPECT_EQ("again", r.header("Pragma")) << "REPLACE replaces a header of the same name";
        EXPECT_EQ("Japanese", r.header("X-QVRN-Language"));
        // The length comes from the total announced in `post`, here 37 bytes.
        EXPECT_EQ(std::to_string(body.size()), r.header("Content-Length"));
        // libcurl can add Expect and Accept headers on its own; neither may reach the server with
        // a value.
        EXPECT_EQ("", r.header("Expect"));
        EXPECT_EQ("", r.header("Accept"));
    }
}

TEST(InetTest, BodyMustMatchItsAnnouncedLength) {
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    Client c;
    open(c, "127.0.0.1", server.port());
    INTERNET_BUFFERSA in{};
    in.dwStructSize = sizeof in;
    // Ten bytes are announced. The write of 12 is refused and must not count towards the total,
    // since the write of 5 after it is still accepted. The request then ends with 5 of 10 bytes
    // and fails.
    in.dwBufferTotal = 10;
    ASSERT_TRUE(HttpSendRequestExA(c.request, &in, nullptr, HSR_INITIATE, 1));
    DWORD written = 0;
    EXPECT_FALSE(InternetWriteFile(c.request, "0123456789AB", 12, &written)) << "more than announced";
    EXPECT_TRUE(InternetWriteFile(c.request, "01234", 5, &written));
    EXPECT_FALSE(HttpEndRequestA(c.request, nullptr, 0, 1)) << "less than announced";
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    // The server has logged no request, although the send was started and one write succeeded.
    EXPECT_TRUE(server.requests().empty());
}

TEST(InetTest, GetWithCredentialsAndStatusOtherThan200) {
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    Reply missing;
    missing.httpStatus = 503;
    server.script("KQ_WebPath.txt", missing);
    HINTERNET session = InternetOpenA("A", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connection =
        InternetConnectA(session, "127.0.0.1", server.port(), "alice", "s3cret", INTERNET_SERVICE_HTTP, 0, 1);
    HINTERNET request =
        HttpOpenRequestA(connection, "GET", "KQ_WebPath.txt", nullptr, nullptr, nullptr, 0, 1);
    // An HTTP error status is still an answer: the send succeeds with 503, and only the status
    // query tells it from 200.
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(503u, statusOf(request));
    char text[64];
    // The length goes in as the buffer's size and comes back as the text's length without the null
    // byte, 3 for "503".
    DWORD length = sizeof text;
    ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE, text, &length, nullptr));
    EXPECT_STREQ("503", text);
    EXPECT_EQ(3u, length);
    // With a buffer too small, the length comes back as the size needed, null byte included: 19
    // characters and 1 make 20. A caller can allocate that much and ask again.
    length = 2;
    EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_TEXT, text, &length, nullptr));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_EQ(std::string("Service Unavailable").size() + 1, length);
    const auto log = server.requests();
    // A single logged request that already carries the Authorization header shows that the
    // credentials go out at once, without a 401 to ask for them.
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("/KQ_WebPath.txt", log[0].path) << "the object gets its leading slash";
    EXPECT_EQ("GET", log[0].method);
    EXPECT_EQ("Basic YWxpY2U6czNjcmV0", log[0].header("Authorization")); // base64 of "alice:s3cret"
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    InternetCloseHandle(session);
}

TEST(InetTest, NamedProxyCarriesTheRequest) {
    ScanServer proxy;
    ASSERT_TRUE(proxy.start(0));
    const std::string name = "127.0.0.1:" + std::to_string(proxy.port());
    HINTERNET session = InternetOpenA("A", INTERNET_OPEN_TYPE_PROXY, name.c_str(), nullptr, 0);
    ASSERT_NE(nullptr, session);
    // This host never has to be resolved by the client: it connects to the proxy and passes the
    // target on.
    HINTERNET connection =
        InternetConnectA(session, "scanner.example", 8080, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 1);
    HINTERNET request =
        HttpOpenRequestA(connection, "GET", "/KQ_WebPath.txt", nullptr, nullptr, nullptr, 0, 1);
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0)) << GetLastError();
    EXPECT_EQ(200u, statusOf(request));
    const auto log = proxy.requests();
    ASSERT_EQ(1u, log.size());
    // A proxy gets the whole URL in the request line, not just the path, since it has to learn the
    // target host and port from it.
    EXPECT_EQ("http://scanner.example:8080/KQ_WebPath.txt", log[0].path);
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    InternetCloseHandle(session);

    // A proxy whose name does not resolve cannot carry the request.
    session = InternetOpenA("A", INTERNET_OPEN_TYPE_PROXY, "no-such-proxy.invalid:3128", nullptr, 0);
    connection =
        InternetConnectA(session, "127.0.0.1", proxy.port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 1);
    request = HttpOpenRequestA(connection, "GET", "/KQ_WebPath.txt", nullptr, nullptr, nullptr, 0, 1);
    EXPECT_FALSE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(ERROR_INTERNET_NOT_PROXY_REQUEST, GetLastError());
    // The target of the second request is the running server itself, so falling back to a direct
    // connection would have worked and raised the count to 2. It must stay at 1.
    EXPECT_EQ(1u, proxy.requests().size());
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    InternetCloseHandle(session);
}

// The body of a GET_IMAGE answer of `imageBytes` bytes read in chunks of `chunk`.
struct ChunkedRead {
    // One entry for each successful read, a last read of 0 bytes included. A failed read adds no
    // entry and sets `error` instead.
    std::vector<DWORD> sizes;
    std::string data;
    DWORD error = 0;
};

ChunkedRead readChunks(ScanServer& server, DWORD chunk) {
    ChunkedRead out;
    Client c;
    open(c, "127.0.0.1", server.port());
    // When the request itself fails the result has no sizes at all, which matches none of the
    // expected rows.
    if (post(c, "X_PROTOCOL=140&X_COMMAND=GET_IMAGE&X_SESSION=1&X_PLANE=0&X_START_BYTE=0&X_REQUIRE_BYTE=0") !=
        0)
        return out;
    std::string buffer(chunk, '\0');
    // The bound keeps the loop finite if reads never came up short.
    for (int i = 0; i < 100; ++i) {
        DWORD got = 0;
        if (!InternetReadFile(c.request, buffer.data(), chunk, &got)) {
            out.error = GetLastError();
            break;
        }
        out.sizes.push_back(got);
        out.data.append(buffer.data(), got);
        // A read fills the whole chunk as long as the answer has enough bytes, so a short one
        // marks the end. An answer that is an exact multiple of the chunk therefore takes one more
        // read, of 0 bytes.
        if (got < chunk)
            break;
    }
    return out;
}

TEST(InetTest, AnswersAreReadInChunksToTheirEnd) {
    // 4 by 4 pixels of 3 bytes make 48 bytes. Their values run from 0 to 235 in steps of 5, all
    // different, so a byte out of place shows.
    scanserver::Page page;
    page.width = 4;
    page.height = 4;
    for (int i = 0; i < 48; ++i)
        page.rgb.push_back(static_cast<uint8_t>(i * 5));
    // The header is 62 bytes long and the image 48, together the 110 from which the sizes in the
    // rows are worked out.
    const std::string header = "Y_RESULT=0\nY_STATUS=0\nY_RECOVER=0\nY_DATA_BYTE=48\nY_IMAGE_DATA=";
    const std::string full = header + std::string(page.rgb.begin(), page.rgb.end());
    ASSERT_EQ(110u, full.size());

    struct Row {
        const char* why;
        DWORD chunk;
        Reply reply;
        std::vector<DWORD> sizes;
        DWORD error;
    };
    // Chunks of 50 split 110 bytes into 50, 50 and 10; chunks of 55 give 55, 55 and 0. The short
    // body has the header and 10 image bytes, 72 in all, so 50 and 22. With the dropped connection
    // the second read cannot be filled and fails as a whole, so only the first 50 are listed.
    Reply plain;
    Reply shortBody;
    shortBody.cut = Cut::ShortBody;
    shortBody.cutAfter = 10;
    Reply dropped;
    dropped.cut = Cut::DropMidBody;
    dropped.cutAfter = 20;
    const Row rows[] = {
        {"a partial last chunk ends the answer", 50, plain, {50, 50, 10}, 0},
        {"an exact multiple ends with a read of 0 bytes", 55, plain, {55, 55, 0}, 0},
        {"an answer shorter than announced in Y_DATA_BYTE ends early", 50, shortBody, {50, 22}, 0},
        {"a dropped connection fails the read that meets the cut",
         50,
         dropped,
         {50},
         ERROR_INTERNET_CONNECTION_ABORTED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // A new server for each row keeps the page and job state of one row out of the next.
        ScanServer server;
        ASSERT_TRUE(server.start(0));
        server.addPlatenPage(page);
        server.script("GET_IMAGE", row.reply);
        // A job makes the page current.
        Client job;
        open(job, "127.0.0.1", server.port());
        ASSERT_EQ(0u, post(job, "X_PROTOCOL=140&X_COMMAND=BEGIN_JOB&X_PAPER_PLACE=0&X_COLOR_MODE=0&"));
        Client ready;
        open(ready, "127.0.0.1", server.port());
        ASSERT_EQ(0u, post(ready, "X_PROTOCOL=140&X_COMMAND=READY_SCANPAGE&X_SESSION=1"));

        const ChunkedRead r = readChunks(server, row.chunk);
        EXPECT_EQ(row.sizes, r.sizes);
        EXPECT_EQ(row.error, r.error);
        // Compares only as far as data arrived, because the cut answers are a prefix of the full
        // one. The sizes checked above already fix how long that prefix must be.
        EXPECT_EQ(full.substr(0, r.data.size()), r.data) << "bytes arrive unchanged and in order";
    }
}

TEST(InetTest, AnAnswerLargerThanTheReadWindowArrivesWhole) {
    // 3 MiB of image bytes: the transfer pauses while unread bytes pile up and resumes as they go.
    scanserver::Page page;
    page.width = 1024;
    page.height = 1024;
    page.rgb.resize(1024u * 1024u * 3u);
    // With i * 7 alone the bytes would repeat every 256, and two swapped blocks of 64 KiB would
    // look right. The second term shifts the pattern along: byte 0 is 0, while byte 65,536 is 16.
    for (std::size_t i = 0; i < page.rgb.size(); ++i)
        page.rgb[i] = static_cast<uint8_t>(i * 7 + i / 4093);
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    server.addPlatenPage(page);
    Client job;
    open(job, "127.0.0.1", server.port());
    ASSERT_EQ(0u, post(job, "X_PROTOCOL=140&X_COMMAND=BEGIN_JOB&X_PAPER_PLACE=0&X_COLOR_MODE=0&"));
    Client ready;
    open(ready, "127.0.0.1", server.port());
    ASSERT_EQ(0u, post(ready, "X_PROTOCOL=140&X_COMMAND=READY_SCANPAGE&X_SESSION=1"));
    Client c;
    open(c, "127.0.0.1", server.port());
    ASSERT_EQ(
        0u,
        post(c, "X_PROTOCOL=140&X_COMMAND=GET_IMAGE&X_SESSION=1&X_PLANE=0&X_START_BYTE=0&X_REQUIRE_BYTE=0"));
    std::string data;
    std::string buffer(65536, '\0');
    // The header is 67 bytes and the image 3,145,728, which is 48 times 65,536. So 48 full reads
    // are followed by one of 67 bytes, which ends the loop.
    for (;;) {
        DWORD got = 0;
        ASSERT_TRUE(InternetReadFile(c.request, buffer.data(), 65536, &got)) << GetLastError();
        data.append(buffer.data(), got);
        if (got < 65536)
            break;
    }
    const std::string header = "Y_RESULT=0\nY_STATUS=0\nY_RECOVER=0\nY_DATA_BYTE=3145728\nY_IMAGE_DATA=";
    ASSERT_EQ(header.size() + page.rgb.size(), data.size());
    EXPECT_EQ(header, data.substr(0, header.size()));
    // The cast matters where char is signed: image bytes above 127 would otherwise be negative and
    // never equal.
    EXPECT_TRUE(std::equal(page.rgb.begin(), page.rgb.end(), data.begin() + static_cast<long>(header.size()),
                           [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
}

TEST(InetTest, TheBytesAvailableAreThoseThatHaveComeNotAWholeRead) {
    // An answer in bursts with pauses between them: the bytes available are those of the bursts
    // come so far, told without waiting for the next; the end is 0, and a failure comes after the
    // bytes that came before it.
    const std::string body = std::string(100, 'a') + std::string(100, 'b') + std::string(100, 'c');
    struct Row {
        const char* why;
        Reply reply;
        std::size_t bytes; // the bytes that come before the end or the failure
        DWORD error;       // what the look after them answers
    };
    // The pause of 500 ms is what tells the two behaviours apart: a look that waited for the whole
    // answer would report 300 bytes at once.
    Reply bursts;
    bursts.useRaw = true;
    bursts.raw = body;
    bursts.chunkBytes = 100;
    bursts.chunkGapMs = 500;
    Reply dropped;
    dropped.useRaw = true;
    dropped.raw = body;
    dropped.cut = Cut::DropMidBody;
    dropped.cutAfter = 20;
    const Row rows[] = {
        {"three bursts of 100 bytes, 500 ms apart", bursts, 300, 0},
        {"a connection dropped after 20 bytes", dropped, 20, ERROR_INTERNET_CONNECTION_ABORTED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScanServer server;
        ASSERT_TRUE(server.start(0));
        server.script("GET_IMAGE", row.reply);
        Client c;
        open(c, "127.0.0.1", server.port());
        ASSERT_EQ(0u, post(c, "X_PROTOCOL=140&X_COMMAND=GET_IMAGE&X_SESSION=1"));
        std::string data;
        std::vector<DWORD> looks;
        DWORD available = 0;
        while (data.size() < body.size()) {
            // In the dropped row the look after the 20 bytes fails and leaves the loop here. In
            // the burst row the loop ends by its own condition, with all 300 bytes read.
            if (!InternetQueryDataAvailable(c.request, &available, 0, 0) || available == 0)
                break;
            looks.push_back(available);
            std::string buffer(available, '\0');
            DWORD got = 0;
            ASSERT_TRUE(InternetReadFile(c.request, buffer.data(), available, &got)) << GetLastError();
            ASSERT_EQ(available, got) << "a read of the bytes available takes them all";
            data.append(buffer, 0, got);
        }
        EXPECT_EQ(body.substr(0, row.bytes), data);
        ASSERT_FALSE(looks.empty());
        // The first look tells the bytes come so far, not those the answer will bring: a burst
        // or two (a stop of the machine may let a second one come first), never the whole body.
        EXPECT_LT(looks.front(), body.size()) << "the look waited for bytes that had not come";
        // One more look after the loop. For the dropped connection this is the second look to
        // fail, so the failure must persist and be reported again, not turn into a normal end.
        const BOOL ok = InternetQueryDataAvailable(c.request, &available, 0, 0);
        if (row.error == 0) {
            EXPECT_TRUE(ok) << GetLastError();
            EXPECT_EQ(0u, available) << "the answer's end";
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(row.error, GetLastError());
        }
    }
    // Starts at 7 so that the 0 checked below can only come from the call, which has to clear the
    // count even when it fails.
    DWORD available = 7;
    EXPECT_FALSE(InternetQueryDataAvailable(nullptr, &available, 0, 0));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_EQ(0u, available);
}

TEST(InetTest, CloseFromAnotherThreadEndsABlockedCall) {
    ScanServer server;
    ASSERT_TRUE(server.start(0));
    Reply stall; // headers and a few bytes, then silence with the connection open
    stall.useRaw = true;
    stall.raw = std::string(100, 'x');
    stall.cut = Cut::DropMidBody;
    stall.cutAfter = 10;
    stall.holdOpenMs = 20000;
    server.script("GET_IMAGE", stall);
    Client c;
    // The handles are made by hand because `open` would set a receive timeout of 10 s, shorter
    // than the server's 20 s of silence, and that too could end the blocked read.
    c.session = InternetOpenA("A", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    c.connection = InternetConnectA(c.session, "127.0.0.1", server.port(), nullptr, nullptr,
                                    INTERNET_SERVICE_HTTP, 0, 1);
    c.request = HttpOpenRequestA(c.connection, "POST", kCgi, nullptr, nullptr, nullptr, 0, 1);
    ASSERT_EQ(0u, post(c, "X_PROTOCOL=140&X_COMMAND=GET_IMAGE&X_SESSION=1"));
    char buffer[64];
    DWORD got = 0;
    // Takes exactly the 10 bytes the server sends, so the next read finds nothing and has to
    // block.
    ASSERT_TRUE(InternetReadFile(c.request, buffer, 10, &got));
    EXPECT_EQ(10u, got);

    // A copy of the handle value, used by the thread and by the reads below; it outlives the reset
    // of the field in `c`.
    HINTERNET request = c.request;
    std::thread closer([request] {
        // The delay lets the main thread get into the blocking read first. A handle closed before
        // the read begins would give ERROR_INVALID_HANDLE, as the last check shows, and not the
        // cancelled error.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        InternetCloseHandle(request);
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &got));
    EXPECT_EQ(ERROR_INTERNET_OPERATION_CANCELLED, GetLastError());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15))
        << "the close ends the read, not the server's 20 s of silence";
    // Between the thread's start and this join there are only EXPECT checks, which do not leave
    // the test: destroying a thread that was not joined would end the program.
    closer.join();
    // The thread has already closed this handle, so the destructor of `c` must not close it again.
    c.request = nullptr;
    EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &got)) << "the handle is gone";
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

} // namespace
