/*
 * Drives a ScanServer over real loopback sockets and checks the bytes that come back. Most cases
 * queue pages or scripted replies, post form-encoded commands and compare the Y_ lines of the
 * answer. A job runs in the order BEGIN_JOB, READY_SCANPAGE, GET_IMAGE, END_JOB, and the image
 * bytes are the tail of the GET_IMAGE body. Other cases call the page, PNM and script code
 * directly, and one starts the server as a process of its own. Timing is checked by lower bounds
 * on the clock and by the server's own count of the time it waited.
 */
#include "tools/scanserver/ScanServer.h"
#include "tests/common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace scanserver {
namespace {

// A plain socket client, so these tests do not depend on the client under test elsewhere.
struct Response {
    // Set once connect succeeds, so an accepted connection that is dropped without an answer can
    // be told from one that was refused.
    bool connected = false;
    std::string raw; // everything received
    // Stays 0 when the answer has no complete head, and also when the status line holds no number
    // where the code belongs.
    int status = 0;
    // Everything after the blank line, neither cut to the announced length nor freed of chunk
    // framing, so that cases can compare what was announced with what arrived.
    std::string body;
    // Stays 0 when the answer carries no such header, as with chunked answers and answers without
    // a head.
    std::size_t contentLength = 0;
};

// Sends one request on a connection of its own and reads until the server closes it or the read
// fails. The end of the answer is thus the end of the connection, not the announced length, which
// lets the cases see answers that are cut short or announce too much. If connect fails, the
// untouched Response is returned.
Response sendRequest(uint16_t port, const std::string& request) {
    Response r;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return r;
    }
    r.connected = true;
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        r.raw.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const std::size_t end = r.raw.find("\r\n\r\n");
    // "HTTP/1.1 200" is 12 characters long and the code starts at offset 9, after "HTTP/1.1 ".
    // Without a blank line nothing is parsed and only raw is filled, which is what an answer
    // without a head looks like.
    if (r.raw.size() > 12 && end != std::string::npos) {
        r.status = std::atoi(r.raw.c_str() + 9);
        r.body = r.raw.substr(end + 4);
        // The header name with its colon and space is 16 characters, the offset skipped to reach
        // the number.
        const std::size_t cl = r.raw.find("Content-Length: ");
        if (cl != std::string::npos)
            r.contentLength = std::strtoul(r.raw.c_str() + cl + 16, nullptr, 10);
    }
    return r;
}

// Posts a form body to the server's command path and returns the whole answer. The X-Probe header
// serves no command; the log cases look for it.
Response post(uint16_t port, const std::string& body,
              const std::string& path = "/cgi-bin/VurNetScanCGI.exe") {
    return sendRequest(port, "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nX-Probe: yes\r\n\r\n" + body);
}

// Builds the fields that the commands share. The default session 1 is for cases that do not read
// the number from the BEGIN_JOB answer; more fields are appended with a leading &.
std::string command(const std::string& word, int session = 1) {
    return "X_PROTOCOL=140&X_COMMAND=" + word + "&X_SESSION=" + std::to_string(session);
}

// A 3 x 2 page: red, green, blue / white, black, mid grey.
Page smallPage() {
    // Six pixels of three bytes, 18 in all, with colours chosen so that each colour mode gives a
    // different and easily computed result. The resolution is left at its default.
    Page p;
    p.width = 3;
    p.height = 2;
    p.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128};
    return p;
}

// Writes a file into this process's scratch folder (gone when the process ends); answers its path.
std::string writeTemp(const std::string& name, const std::string& content) {
    // Made on the first call and shared by all later ones, so a script written here can name a
    // page file written by an earlier call. A name used again replaces the earlier file.
    static const sdtest::ScratchFolder folder("scanserver_test");
    const std::string path = folder.file(name);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Gives each case a fresh, running server, with an empty request log and no scripted answers left
// over. Port 0 lets the system choose a free port, which the cases read from server.port(), so
// programs running side by side do not collide.
class ScanServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start(0)); }
    ScanServer server;
};

TEST_F(ScanServerTest, ServesAPlatenPageInEachColourMode) {
    server.addPlatenPage(smallPage());
    struct Row {
        const char* why;
        int mode;
        std::string bytes;
        // Counts the bytes of the whole page, not of one row: 3 x 2 pixels are 18 bytes in colour,
        // 6 in grey and, with each row padded to a full byte, 2 in black and white. Y_ROWBYTES is
        // expected to report this number, and GET_IMAGE is asked for as much.
        int rowBytes;
    };
    // In grey, red gives (19595 x 255 + 32768) >> 16 = 76 (0x4c), green 150 (0x96) and blue 29
    // (0x1d). The weights add up to 65536, so white stays 255 and equal channels keep their value.
    // The strings carry explicit lengths because they contain zero bytes.
    const Row rows[] = {
        {"colour is raw RGB rows top down", 0,
         std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff\x00\x00\x00\x80\x80\x80", 18), 18},
        // grey = (19595 R + 38470 G + 7471 B + 32768) >> 16
        {"grey is one weighted byte a pixel", 1, std::string("\x4c\x96\x1d\xff\x00\x80", 6), 6},
        // 1 bit: grey 128 and above is white (1), MSB leftmost: row 0 dark, light, dark -> 010,
        // row 1 white, black, grey -> 101
        {"black and white is one bit a pixel, 1 white", 2, std::string("\x40\xa0", 2), 2},
    };
    // The platen page was added once and serves every row's job: unlike a feeder page, it is not
    // used up.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Response r = post(server.port(), "X_PROTOCOL=140&X_COMMAND=BEGIN_JOB&X_PAPER_PLACE=0&X_COLOR_MODE=" +
                                             std::to_string(row.mode) + "&");
        ASSERT_EQ(200, r.status);
        const std::size_t at = r.body.find("Y_SESSION=");
        ASSERT_NE(std::string::npos, at);
        // Skips the 10 characters of "Y_SESSION="; the following commands must name the job they
        // belong to.
        const int session = std::atoi(r.body.c_str() + at + 10);
        EXPECT_EQ(0u, r.body.find("Y_RESULT=0\nY_STATUS=0\nY_RECOVER=0\n"));

        r = post(server.port(), command("READY_SCANPAGE", session));
        EXPECT_NE(std::string::npos, r.body.find("Y_READY=0\n"));
        EXPECT_NE(std::string::npos, r.body.find("Y_PIXEL_WIDTH=3\nY_PIXEL_HEIGHT=2\n"));
        r = post(server.port(), command("BEGIN_GET_IMAGE", session));
        EXPECT_NE(std::string::npos, r.body.find("Y_ROWBYTES=" + std::to_string(row.rowBytes) + "\n"));
        r = post(server.port(), command("GET_IMAGE", session) + "&X_PLANE=0&X_START_BYTE=0&X_REQUIRE_BYTE=" +
                                    std::to_string(row.rowBytes));
        // Compares the entire body, so this also proves that nothing follows the image bytes and
        // that Y_DATA_BYTE agrees with their number.
        EXPECT_EQ("Y_RESULT=0\nY_STATUS=0\nY_RECOVER=0\nY_DATA_BYTE=" + std::to_string(row.bytes.size()) +
                      "\nY_IMAGE_DATA=" + row.bytes,
                  r.body);
        post(server.port(), command("END_JOB", session));
    }
}

// Two pages of different sizes make the order of serving visible. Each READY_SCANPAGE announces
// the next sheet, and a GET_IMAGE that is answered completely finishes it.
TEST_F(ScanServerTest, FeederServesEachPageOnceThenReportsTheEmptyStack) {
    server.addFeederPage(smallPage());
    Page second = smallPage();
    second.width = 1;
    second.height = 1;
    second.rgb = {9, 9, 9};
    server.addFeederPage(second);
    post(server.port(), "X_PROTOCOL=140&X_COMMAND=BEGIN_JOB&X_PAPER_PLACE=1&X_COLOR_MODE=0&");
    const char* sizes[] = {"Y_PIXEL_WIDTH=3\nY_PIXEL_HEIGHT=2", "Y_PIXEL_WIDTH=1\nY_PIXEL_HEIGHT=1"};
    for (const char* size : sizes) {
        SCOPED_TRACE(size);
        Response r = post(server.port(), command("READY_SCANPAGE"));
        EXPECT_NE(std::string::npos, r.body.find(size)) << r.body;
        // Asks for 100 bytes, more than either page holds (18 and 3), so one request is enough to
        // finish each page.
        r = post(server.port(), command("GET_IMAGE") + "&X_PLANE=0&X_START_BYTE=0&X_REQUIRE_BYTE=100");
        EXPECT_NE(std::string::npos, r.body.find("Y_IMAGE_DATA="));
    }
    // Both sheets are gone by now, so this answer carries a result other than 0 and sets Y_RECOVER
    // to 1 instead of giving a page size.
    const Response r = post(server.port(), command("READY_SCANPAGE"));
    EXPECT_EQ(0u, r.body.find("Y_RESULT=16409\nY_STATUS=0\nY_RECOVER=1\n")) << r.body;
}

// Scripted replies wait in a queue for their own command. Two are queued for READY_BEGIN_JOB, so
// its first two requests get them in that order and the third falls back to the server's own
// answer; the one for BEGIN_JOB is not touched by these.
TEST_F(ScanServerTest, ScriptedAnswersAreUsedInOrderThenTheDefault) {
    Reply busy;
    busy.result = -1;
    busy.status = -195;
    busy.recover = 1;
    server.script("READY_BEGIN_JOB", busy);
    Reply refused;
    refused.httpStatus = 503;
    server.script("READY_BEGIN_JOB", refused);
    Reply noSession;
    // A reply can also edit the usual answer: omit removes lines by their key and extra adds whole
    // lines. With these a client can be shown an answer without a session or with a key it does
    // not know.
    noSession.omit = {"Y_SESSION"};
    noSession.extra = {"Y_UNKNOWN=7"};
    server.script("BEGIN_JOB", noSession);

    Response r = post(server.port(), command("READY_BEGIN_JOB"));
    EXPECT_EQ(200, r.status);
    EXPECT_EQ(0u, r.body.find("Y_RESULT=-1\nY_STATUS=-195\nY_RECOVER=1\n"));
    r = post(server.port(), command("READY_BEGIN_JOB"));
    EXPECT_EQ(503, r.status);
    r = post(server.port(), command("READY_BEGIN_JOB"));
    EXPECT_EQ(200, r.status);
    EXPECT_EQ(0u, r.body.find("Y_RESULT=0\n"));
    r = post(server.port(), "X_PROTOCOL=140&X_COMMAND=BEGIN_JOB&");
    EXPECT_EQ(std::string::npos, r.body.find("Y_SESSION"));
    EXPECT_NE(std::string::npos, r.body.find("Y_UNKNOWN=7\n"));
}

TEST_F(ScanServerTest, CutAnswersTable) {
    server.addPlatenPage(smallPage());
    post(server.port(), "X_PROTOCOL=140&X_COMMAND=BEGIN_JOB&X_PAPER_PLACE=0&X_COLOR_MODE=0&");
    post(server.port(), command("READY_SCANPAGE"));
    // The text before the image bytes is the same in both rows. Y_DATA_BYTE goes on claiming 18
    // although fewer bytes follow, and that mismatch is what a client has to notice.
    const std::string header = "Y_RESULT=0\nY_STATUS=0\nY_RECOVER=0\nY_DATA_BYTE=18\nY_IMAGE_DATA=";
    struct Row {
        const char* why;
        Cut cut;
        // Counts image bytes behind this text, not bytes of the body, which is why the expected
        // sizes add header.size().
        std::size_t after;
        std::size_t expectReceived; // body bytes
        std::size_t expectAnnounced;
    };
    const Row rows[] = {
        {"short body: honest length, fewer image bytes than Y_DATA_BYTE", Cut::ShortBody, 5,
         header.size() + 5, header.size() + 5},
        {"dropped mid-body: the length announces more than arrives", Cut::DropMidBody, 7, header.size() + 7,
         header.size() + 18},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Reply reply;
        reply.cut = row.cut;
        reply.cutAfter = row.after;
        server.script("GET_IMAGE", reply);
        // The page stays current because its answer never completes in full.
        const Response r =
            post(server.port(), command("GET_IMAGE") + "&X_PLANE=0&X_START_BYTE=0&X_REQUIRE_BYTE=18");
        EXPECT_EQ(row.expectReceived, r.body.size());
        EXPECT_EQ(row.expectAnnounced, r.contentLength);
        EXPECT_EQ(0u, r.body.find(header));
    }
    // The connection is accepted and then closed without a byte, so connected is true while raw
    // stays empty.
    Reply drop;
    drop.cut = Cut::DropBeforeAnswer;
    server.script("END_JOB", drop);
    const Response r = post(server.port(), command("END_JOB"));
    EXPECT_TRUE(r.connected);
    EXPECT_EQ("", r.raw);
}

/// The body of a chunked answer decoded; *chunks receives the sizes of its chunks, *ended whether
/// the last (empty) chunk came.
std::string unchunk(const std::string& body, std::vector<std::size_t>* chunks, bool* ended) {
    // Each round reads a hexadecimal size line, then that many bytes, then skips the line end
    // behind them. The sizes recorded are those announced, even where the data was cut. Sizes are
    // appended to *chunks, so a caller that uses the vector again clears it first.
    std::string out;
    std::size_t at = 0;
    *ended = false;
    while (at < body.size()) {
        const std::size_t eol = body.find("\r\n", at);
        if (eol == std::string::npos)
            break;
        const std::size_t n = std::strtoul(body.c_str() + at, nullptr, 16);
        // Size 0 is the last chunk. Only when its own line end is followed by the closing empty
        // line does the answer count as ended; a body that just stops leaves *ended false.
        if (n == 0) {
            *ended = body.compare(eol, 4, "\r\n\r\n") == 0;
            break;
        }
        chunks->push_back(n);
        out += body.substr(eol + 2, n);
        // Moves past the size line's end (2), the data (n) and the data's line end (2). If the
        // body was cut inside this chunk, the position lands beyond the end and the loop stops.
        at = eol + 2 + n + 2;
    }
    return out;
}

TEST_F(ScanServerTest, AChunkedAnswerCarriesTheSameBytesInChunks) {
    // The image answer in chunks of 7 bytes, with a pause between two: decoded it is the answer
    // sent whole; cut in the middle, it lacks its last chunk. The script's keys make it too.
    const std::string script = writeTemp("c.txt", "READY_BEGIN_JOB chunked=5 chunkgap=1\n");
    std::string error;
    // The fixture has already started the server, so this also shows that a script can be loaded
    // while it runs.
    ASSERT_TRUE(server.loadScript(script, &error)) << error;
    server.addPlatenPage(smallPage());
    post(server.port(), "X_PROTOCOL=140&X_COMMAND=BEGIN_JOB&X_PAPER_PLACE=0&X_COLOR_MODE=0&");
    const Response job = post(server.port(), command("READY_BEGIN_JOB"));
    std::vector<std::size_t> chunks;
    bool ended = false;
    // A chunked answer marks its end with the empty chunk, so it must not announce a length as
    // well.
    EXPECT_EQ(job.raw.find("Content-Length"), std::string::npos);
    EXPECT_NE(job.raw.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    EXPECT_EQ(unchunk(job.body, &chunks, &ended), "Y_RESULT=0\nY_STATUS=0\nY_RECOVER=0\nY_READY=0\n");
    EXPECT_TRUE(ended);
    post(server.port(), command("READY_SCANPAGE"));
    const std::string getImage = command("GET_IMAGE") + "&X_PLANE=0&X_START_BYTE=0&X_REQUIRE_BYTE=18";
    // Taken before any GET_IMAGE reply is scripted, so this is the plain answer that the chunked
    // ones are measured against.
    const std::string whole = post(server.port(), getImage).body;
    ASSERT_NE(whole.find("Y_IMAGE_DATA="), std::string::npos);
    Reply chunked;
    chunked.chunkBytes = 7;
    chunked.chunkGapMs = 2;
    server.script("GET_IMAGE", chunked);
    // A complete answer ends the page: each answer below is of a new job's page.
    const auto nextPage = [&] {
        post(server.port(), "X_PROTOCOL=140&X_COMMAND=BEGIN_JOB&X_PAPER_PLACE=0&X_COLOR_MODE=0&");
        post(server.port(), command("READY_SCANPAGE"));
    };
    nextPage();
    const Response r = post(server.port(), getImage);
    chunks.clear();
    EXPECT_EQ(unchunk(r.body, &chunks, &ended), whole);
    EXPECT_TRUE(ended);
    ASSERT_GE(chunks.size(), 2u);
    // The first chunk must have the full size asked for. No such demand is made of the others, as
    // the last one holds whatever remains.
    EXPECT_EQ(chunks.front(), 7u);
    chunked.cut = Cut::DropMidBody;
    chunked.cutAfter = 10;
    // Queued before the new job starts. Nothing in nextPage sends GET_IMAGE, so the reply is still
    // waiting when the request below comes.
    server.script("GET_IMAGE", chunked);
    nextPage();
    chunks.clear();
    const std::string cut = unchunk(post(server.port(), getImage).body, &chunks, &ended);
    EXPECT_FALSE(ended);
    // The cut answer must be a true prefix of the whole: shorter, and with no byte changed or out
    // of place.
    EXPECT_LT(cut.size(), whole.size());
    EXPECT_EQ(cut, whole.substr(0, cut.size()));
}

TEST_F(ScanServerTest, HeaderLinesOfAReplyGoIntoTheHeadWholeOrChunked) {
    server.addPlatenPage(smallPage());
    const std::string getImage = command("GET_IMAGE") + "&X_PLANE=0&X_START_BYTE=0&X_REQUIRE_BYTE=18";
    for (const std::size_t chunkBytes : {std::size_t{0}, std::size_t{7}}) {
        SCOPED_TRACE(chunkBytes);
        Reply coded;
        coded.chunkBytes = chunkBytes;
        // The coding header is only text for the head here: the body stays uncompressed, as the
        // last check of the loop shows. That lets a case see how a client treats an encoding it
        // did not ask for.
        coded.headers = {"Content-Encoding: gzip", "X-Note: two"};
        server.script("GET_IMAGE", coded);
        post(server.port(), "X_PROTOCOL=140&X_COMMAND=BEGIN_JOB&X_PAPER_PLACE=0&X_COLOR_MODE=0&");
        post(server.port(), command("READY_SCANPAGE"));
        const Response r = post(server.port(), getImage);
        // Keeps the line end of the last header, so the search below matches even when the two
        // scripted lines close the head.
        const std::string head = r.raw.substr(0, r.raw.find("\r\n\r\n") + 2);
        EXPECT_NE(head.find("\r\nContent-Encoding: gzip\r\nX-Note: two\r\n"), std::string::npos) << head;
        std::vector<std::size_t> chunks;
        bool ended = false;
        const std::string body = chunkBytes == 0 ? r.body : unchunk(r.body, &chunks, &ended);
        EXPECT_NE(body.find("Y_IMAGE_DATA="), std::string::npos) << "the body is the answer as before";
    }
}

TEST(ScanServerScriptTest, AnswersThatMisbehaveAsScripted) {
    // The answers a misbehaving server gives: each byte alone, no status line, another status line,
    // a length that announces more than is sent. The script keys make them too.
    const std::string script = writeTemp("m.txt", "BEGIN_SCANPAGE trickle=5\n"
                                                  "CANCEL_SCANPAGE trickle=5 tricklebody\n"
                                                  "HEART_BEAT_JOB trickle=5 tricklebody trickleafter=20\n"
                                                  "END_JOB nohead\n"
                                                  "CANCEL_BEGIN_JOB overannounce=100 hold=200\n");
    // Not the fixture's server: here the script and one more reply are in place before the start.
    ScanServer server;
    std::string error;
    ASSERT_TRUE(server.loadScript(script, &error)) << error;
    Reply status;
    status.statusLine = "HTTP/1.1 abc OK";
    server.script("CANCEL_GET_IMAGE", status);
    ASSERT_TRUE(server.start(0));
    // These are 34 bytes, from which the times below follow. A trickling body waits 34 x 5 = 170
    // ms and must take at least 165; with its first 20 bytes sent at once, 14 remain, which wait
    // 70 ms and must take at least 65.
    const std::string plain = "Y_RESULT=0\nY_STATUS=0\nY_RECOVER=0\n";
    enum class Trickled { Nothing, Whole, Body, BodyAfter20 };
    struct Row {
        const char* why;
        const char* command;
        std::chrono::milliseconds atLeast; ///< the answer takes at least this long
        std::string startsWith;            ///< the first bytes received
        // The length announced, not the one received: 34 + 100 = 134 in the row that promises more
        // than it sends, and 0 for the answer without a head.
        std::size_t contentLength;
        Trickled trickled; ///< the bytes whose waits the server's clock counts
    };
    const Row rows[] = {
        {"the whole answer trickles", "BEGIN_SCANPAGE", std::chrono::milliseconds(5 * 90),
         "HTTP/1.1 200 OK\r\n", plain.size(), Trickled::Whole},
        {"the body trickles", "CANCEL_SCANPAGE", std::chrono::milliseconds(5 * (plain.size() - 1)),
         "HTTP/1.1 200 OK\r\n", plain.size(), Trickled::Body},
        {"the body's first 20 bytes at once, then the rest trickles", "HEART_BEAT_JOB",
         std::chrono::milliseconds(5 * (plain.size() - 21)), "HTTP/1.1 200 OK\r\n", plain.size(),
         Trickled::BodyAfter20},
        {"no status line and no headers", "END_JOB", std::chrono::milliseconds(0), plain, 0,
         Trickled::Nothing},
        {"more announced than sent, then silence", "CANCEL_BEGIN_JOB", std::chrono::milliseconds(200),
         "HTTP/1.1 200 OK\r\n", plain.size() + 100, Trickled::Nothing},
        {"a status line of the script's own", "CANCEL_GET_IMAGE", std::chrono::milliseconds(0),
         "HTTP/1.1 abc OK\r\n", plain.size(), Trickled::Nothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto t0 = std::chrono::steady_clock::now();
        // The counter runs on for the life of the server, so each row uses the difference.
        const long long waited0 = server.answerWaitedMs();
        const Response r = post(server.port(), command(row.command));
        EXPECT_GE(std::chrono::steady_clock::now() - t0, row.atLeast);
        EXPECT_EQ(0u, r.raw.find(row.startsWith));
        EXPECT_EQ(row.contentLength, r.contentLength);
        // Without a head the parser leaves body empty and the answer's lines stand in raw; a
        // content length of 0 tells that row from the others.
        EXPECT_EQ(plain, r.contentLength == 0 ? r.raw : r.body);
        // Each trickled byte waited 5 ms first; holding the connection open is no wait of the answer.
        const std::size_t trickledBytes = row.trickled == Trickled::Whole         ? r.raw.size()
                                          : row.trickled == Trickled::Body        ? plain.size()
                                          : row.trickled == Trickled::BodyAfter20 ? plain.size() - 20
                                                                                  : 0;
        // An exact comparison is possible because this counts the waits the server was told to
        // make, not the time that passed on a busy machine.
        EXPECT_EQ(server.answerWaitedMs() - waited0, static_cast<long long>(5 * trickledBytes));
    }
}

TEST_F(ScanServerTest, LogsEveryRequestAndDecodesFormFields) {
    // The user name escapes the characters with a meaning in a form: &, =, % and +. A field must
    // be split off before it is decoded, or the decoded & would end it early. A space arrives both
    // as %20 and as +, and the hex digits come in both cases.
    const std::string body =
        "X_PROTOCOL=140&X_COMMAND=BEGIN_JOB&X_USERNAME=a%26b%3Dc%25d%2Be%20f+g&X_EMPTY=&";
    post(server.port(), body);
    sendRequest(server.port(), "GET /KQ_WebPath.txt HTTP/1.0\r\nUser-Agent: probe\r\n\r\n");
    const auto log = server.requests();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("POST", log[0].method);
    EXPECT_EQ("/cgi-bin/VurNetScanCGI.exe", log[0].path);
    EXPECT_EQ("HTTP/1.1", log[0].version);
    EXPECT_EQ(body, log[0].body);
    // Sent as X-Probe and asked for in lower case: header names are looked up without regard to
    // case.
    EXPECT_EQ("yes", log[0].header("x-probe"));
    EXPECT_EQ("BEGIN_JOB", log[0].command());
    std::string value;
    ASSERT_TRUE(log[0].field("X_USERNAME", &value));
    EXPECT_EQ("a&b=c%d+e f g", value);
    // A field that is present but empty is found and gives an empty string; only a field that was
    // not sent answers false.
    ASSERT_TRUE(log[0].field("X_EMPTY", &value));
    EXPECT_EQ("", value);
    EXPECT_FALSE(log[0].field("X_MISSING", &value));
    EXPECT_EQ("GET", log[1].method);
    EXPECT_EQ("HTTP/1.0", log[1].version);
    EXPECT_EQ("probe", log[1].header("User-Agent"));
    EXPECT_EQ(1u, server.requests("BEGIN_JOB").size());
}

TEST_F(ScanServerTest, LogFileHoldsEachRequestAsText) {
    // Writes an empty file mainly to obtain a path in the scratch folder.
    const std::string path = writeTemp("requests.log", "");
    server.setLogFile(path);
    post(server.port(), "X_PROTOCOL=140&X_COMMAND=END_JOB&X_SESSION=4");
    // The file is read as soon as the answer is in, while the server still runs, so a request must
    // have reached the file by the time its answer ends.
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(0u, text.find("POST /cgi-bin/VurNetScanCGI.exe HTTP/1.1\n")) << text;
    EXPECT_NE(std::string::npos, text.find("X-Probe: yes\n"));
    // An entry is the request line, the headers, an empty line, the body and a line of four
    // dashes, with plain newlines where the request had CR LF.
    EXPECT_NE(std::string::npos, text.find("\n\nX_PROTOCOL=140&X_COMMAND=END_JOB&X_SESSION=4\n----\n"));
}

TEST_F(ScanServerTest, WebPathFileAndUnknownPaths) {
    Response r = sendRequest(server.port(), "GET /KQ_WebPath.txt HTTP/1.1\r\n\r\n");
    EXPECT_EQ(200, r.status);
    EXPECT_EQ("CGI_PATH=/cgi-bin/VurNetScanCGI.exe\n", r.body);
    // The text was given without a line end and is served with one.
    server.setWebPath("OTHER=1");
    r = sendRequest(server.port(), "GET /KQ_WebPath.txt HTTP/1.1\r\n\r\n");
    EXPECT_EQ("OTHER=1\n", r.body);
    r = post(server.port(), command("HEART_BEAT_JOB"), "/");
    EXPECT_EQ(404, r.status);
    EXPECT_EQ(1u, server.requests("HEART_BEAT_JOB").size()) << "requests to unknown paths are still logged";
}

TEST_F(ScanServerTest, DelayedAndHangingAnswersEndWhenTheServerStops) {
    Reply slow;
    slow.delayMs = 300;
    server.script("END_JOB", slow);
    auto t0 = std::chrono::steady_clock::now();
    Response r = post(server.port(), command("END_JOB"));
    EXPECT_EQ(200, r.status);
    // Checks against 280 ms rather than the scripted 300, which leaves a little room for timer
    // granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(280));

    Reply hang;
    hang.hang = true;
    server.script("END_JOB", hang);
    // The request blocks until the server lets go of it, so it needs a thread of its own. That
    // thread writes r, which must not be read here before the join.
    std::thread client([&] { r = post(server.port(), command("END_JOB")); });
    // The first END_JOB above counts too, so the hanging request is the second. Waiting for it
    // makes sure the server is stopped while it holds the request, not before the request arrives.
    ASSERT_TRUE(server.waitFor("END_JOB", 2, 30000));
    // Must come before the join: the client returns only when its connection is closed, and a
    // hanging answer is closed by the stop.
    server.stop();
    client.join();
    EXPECT_EQ("", r.raw);
}

// One platen page of a job begun with `fields` (after the paper place and the colour mode):
// its size as READY_SCANPAGE tells it and its bytes in grey.
struct Served {
    // Left at 0, with no bytes, when READY_SCANPAGE does not give a size.
    unsigned width = 0, height = 0;
    std::string grey;
};

// Runs one complete job in grey, where a pixel is one byte, so width x height is the number of
// bytes to ask for. It ends the job again, so a case can call it repeatedly on one server. The
// offsets 10, 14, 15 and 13 are the lengths of the keys in front of the values.
Served servePlatenPage(uint16_t port, const std::string& fields) {
    Served out;
    Response r =
        post(port, "X_PROTOCOL=140&X_COMMAND=BEGIN_JOB&X_PAPER_PLACE=0&X_COLOR_MODE=1&" + fields + "&");
    const std::size_t at = r.body.find("Y_SESSION=");
    const int session = at == std::string::npos ? 0 : std::atoi(r.body.c_str() + at + 10);
    r = post(port, command("READY_SCANPAGE", session));
    const std::size_t w = r.body.find("Y_PIXEL_WIDTH="), h = r.body.find("Y_PIXEL_HEIGHT=");
    if (w == std::string::npos || h == std::string::npos)
        return out;
    out.width = static_cast<unsigned>(std::atoi(r.body.c_str() + w + 14));
    out.height = static_cast<unsigned>(std::atoi(r.body.c_str() + h + 15));
    r = post(port, command("GET_IMAGE", session) +
                       "&X_PLANE=0&X_START_BYTE=0&X_REQUIRE_BYTE=" + std::to_string(out.width * out.height));
    const std::size_t data = r.body.find("Y_IMAGE_DATA=");
    if (data != std::string::npos)
        out.grey = r.body.substr(data + 13);
    post(port, command("END_JOB", session));
    return out;
}

// A grey page of the resolution: each pixel the value of its column.
Page columnPage(unsigned width, unsigned height, unsigned dpi, const std::vector<uint8_t>& columns) {
    Page p;
    p.width = width;
    p.height = height;
    p.dpi = dpi;
    // Each column value is stored in all three channels, and since the grey weights add up to
    // 65536 it comes back unchanged. The values repeat when the page is wider than the list.
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x)
            p.rgb.insert(p.rgb.end(), 3, columns[x % columns.size()]);
    }
    return p;
}

// A page made at 300 dpi comes at the resolution the job asks for, its size in inches kept.
TEST_F(ScanServerTest, APageComesAtTheResolutionTheJobAsks) {
    server.addPlatenPage(columnPage(30, 60, 300, {0, 90, 180}));
    struct Row {
        const char* why;
        std::string fields;
        unsigned width, height;
        std::string firstColumns; // the first pixels of the first row
    } const rows[] = {
        // Three columns become two: (2 x 0 + 1 x 90) / 3 and (1 x 90 + 2 x 180) / 3.
        {"code 0 is 200 dpi: two thirds", "X_RESOLUTION=0", 20, 40, std::string("\x1e\x96\x1e\x96", 4)},
        {"code 1 is 300 dpi: the page as it is", "X_RESOLUTION=1", 30, 60, std::string("\x00\x5a\xb4", 3)},
        // Four pixels over three columns: 0, (1 x 0 + 2 x 90) / 3, (2 x 90 + 1 x 180) / 3, 180.
        {"code 2 is 400 dpi", "X_RESOLUTION=2", 40, 80, std::string("\x00\x3c\x78\xb4", 4)},
        {"code 3 is 600 dpi: each pixel twice", "X_RESOLUTION=3", 60, 120,
         std::string("\x00\x00\x5a\x5a", 4)},
        {"other codes are 400 dpi", "X_RESOLUTION=7", 40, 80, std::string("\x00\x3c\x78\xb4", 4)},
        {"no resolution asked: the page as it is", "X_INPUTMEDIUMSIZE=0", 30, 60,
         std::string("\x00\x5a\xb4", 3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const Served page = servePlatenPage(server.port(), row.fields);
        EXPECT_EQ(page.width, row.width);
        EXPECT_EQ(page.height, row.height);
        // Has to hold before the next lines cut rows out of the bytes: with too few of them,
        // substr would throw.
        ASSERT_EQ(page.grey.size(), static_cast<std::size_t>(row.width) * row.height);
        EXPECT_EQ(page.grey.substr(0, row.firstColumns.size()), row.firstColumns);
        // Every row alike.
        EXPECT_EQ(page.grey.substr((row.height - 1) * row.width, row.width), page.grey.substr(0, row.width));
    }
}

// A custom size (input size 2, tenths of a millimetre) is cut from the page's top-left corner, at
// the page's resolution, before the page goes to the job's resolution.
TEST_F(ScanServerTest, ACustomSizeIsCutFromTheTopLeftCorner) {
    // 1 x 2 inches at 100 dpi, columns 0, 1, 2, ... 99.
    std::vector<uint8_t> columns(100);
    for (unsigned i = 0; i < 100; ++i)
        columns[i] = static_cast<uint8_t>(i);
    // Each pixel carries its column number, so the last pixel of a served row tells where the cut
    // ended.
    server.addPlatenPage(columnPage(100, 200, 100, columns));
    // 127 tenths of a millimetre are half an inch, 50 pixels at the page's 100 dpi, and then 100
    // at 200 dpi or 150 at 300. In both the last column is 49. A width of 1270 would be 500
    // pixels, so the page's 100 are the limit and 200 are served.
    struct Row {
        const char* why;
        std::string fields;
        unsigned width, height;
        uint8_t lastColumn;
    } const rows[] = {
        {"half an inch by one inch at 100 dpi",
         "X_RESOLUTION=0&X_INPUTMEDIUMSIZE=2&X_IMAGE_WIDTH=127&X_IMAGE_HEIGHT=254", 100, 200, 49},
        {"the same cut at 300 dpi", "X_RESOLUTION=1&X_INPUTMEDIUMSIZE=2&X_IMAGE_WIDTH=127&X_IMAGE_HEIGHT=254",
         150, 300, 49},
        {"a size beyond the page ends at its edges",
         "X_RESOLUTION=0&X_INPUTMEDIUMSIZE=2&X_IMAGE_WIDTH=1270&X_IMAGE_HEIGHT=127", 200, 100, 99},
        {"sizes are cut only for input size 2",
         "X_RESOLUTION=0&X_INPUTMEDIUMSIZE=0&X_IMAGE_WIDTH=127&X_IMAGE_HEIGHT=254", 200, 400, 99},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const Served page = servePlatenPage(server.port(), row.fields);
        EXPECT_EQ(page.width, row.width);
        EXPECT_EQ(page.height, row.height);
        ASSERT_EQ(page.grey.size(), static_cast<std::size_t>(row.width) * row.height);
        EXPECT_EQ(static_cast<uint8_t>(page.grey[0]), 0);
        // At two or three times the size each new pixel lies within one source pixel, so the
        // column number arrives without any blending.
        EXPECT_EQ(static_cast<uint8_t>(page.grey[row.width - 1]), row.lastColumn);
    }

    // A page of unknown resolution is cut at the resolution asked for and served as it is.
    ScanServer other;
    ASSERT_TRUE(other.start(0));
    other.addPlatenPage(columnPage(100, 200, 0, columns));
    // The page gives no resolution, so the job's 200 dpi stands in for the cut: half an inch is
    // 100 pixels each way. No scaling follows, or the sides would differ from 100.
    const Served page = servePlatenPage(
        other.port(), "X_RESOLUTION=0&X_INPUTMEDIUMSIZE=2&X_IMAGE_WIDTH=127&X_IMAGE_HEIGHT=127");
    EXPECT_EQ(page.width, 100u);
    EXPECT_EQ(page.height, 100u);
}

// A standard paper size (input sizes 3 to 28) is cut as a scanner delivers such a sheet: from the
// page's top-left corner at the page's resolution, then brought to the job's resolution. The
// automatic size, and a size the simulator does not know, leave it to the scanner: the whole page.
TEST_F(ScanServerTest, AStandardPaperSizeIsCutFromTheTopLeftCorner) {
    // 4.5 x 6.5 inches (114.3 x 165.1 mm) at 50 dpi, each pixel the number of its column.
    std::vector<uint8_t> columns(225);
    for (unsigned i = 0; i < 225; ++i)
        columns[i] = static_cast<uint8_t>(i);
    // The page is 225 pixels wide so that every column number fits a byte.
    server.addPlatenPage(columnPage(225, 325, 50, columns));
    // The cut is rounded to whole pixels before it is scaled, and the order shows in the result:
    // 105 mm at 50 dpi is 206.7, so 207 pixels, and 4 x 207 = 828, while going straight to 200 dpi
    // would give 827. Photo L is 89 mm, 175 pixels, which makes 700 at 200 dpi and 1050 at 300.
    struct Row {
        const char* why;
        int size;
        int resolution;         // code: 0 200 dpi (4 times the page), 1 300 dpi (6 times)
        unsigned width, height; // served, at the job's resolution
        unsigned cutColumns;    // the page's columns the sheet covers
    } const rows[] = {
        // 105 x 148 mm at 50 dpi: 207 x 291 pixels.
        {"A6 portrait", 9, 0, 828, 1164, 207},
        {"A6 landscape (148 x 105 mm): wider than the page, cut at its right edge", 8, 0, 900, 828, 225},
        {"postcard portrait (100 x 148 mm)", 16, 0, 788, 1164, 197},
        {"photo L portrait (89 x 127 mm)", 21, 0, 700, 1000, 175},
        {"photo L portrait at 300 dpi", 21, 1, 1050, 1500, 175},
        {"photo L landscape (127 x 89 mm)", 20, 0, 900, 700, 225},
        {"A4 portrait: larger than the page, cut at its edges", 5, 0, 900, 1300, 225},
        {"automatic size: the whole page", 0, 0, 900, 1300, 225},
        {"no such size (29): the whole page", 29, 0, 900, 1300, 225},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const Served page =
            servePlatenPage(server.port(), "X_RESOLUTION=" + std::to_string(row.resolution) +
                                               "&X_INPUTMEDIUMSIZE=" + std::to_string(row.size));
        EXPECT_EQ(page.width, row.width);
        EXPECT_EQ(page.height, row.height);
        ASSERT_EQ(page.grey.size(), static_cast<std::size_t>(row.width) * row.height);
        EXPECT_EQ(static_cast<uint8_t>(page.grey[0]), 0);
        EXPECT_EQ(static_cast<uint8_t>(page.grey[row.width - 1]), row.cutColumns - 1);
    }
}

// A large page's rows are made as its answer goes out: READY_SCANPAGE only works out its size,
// and GET_IMAGE's first bytes leave while most of the page is still unmade. The client here reads
// the answer's head and first row and then stops, with a small receive window, so at most the
// bytes the sockets hold can have been made.
TEST_F(ScanServerTest, ALargePagesFirstBytesLeaveBeforeItsLastRowIsMade) {
    // 1000 x 1500 pixels at 300 dpi served at 600: 2000 x 3000 colour pixels, 18 MB.
    Page page;
    page.width = 1000;
    page.height = 1500;
    page.dpi = 300;
    page.rgb.resize(std::size_t{3} * page.width * page.height);
    for (std::size_t i = 0; i < page.rgb.size(); ++i)
        page.rgb[i] = static_cast<uint8_t>(i * 7 / 3);
    server.addFeederPage(page);
    post(server.port(), "X_PROTOCOL=140&X_COMMAND=BEGIN_JOB&X_PAPER_PLACE=1&X_COLOR_MODE=0&X_RESOLUTION=3&");
    // The counter belongs to the class and not to one page, so the case works with differences
    // from this value.
    const std::size_t before = JobPage::RowsMade();
    const Response ready = post(server.port(), command("READY_SCANPAGE"));
    EXPECT_NE(ready.body.find("Y_PIXEL_HEIGHT=3000\n"), std::string::npos) << ready.body;
    EXPECT_EQ(JobPage::RowsMade(), before) << "no row is made before the page's bytes are asked for";

    // A socket of its own, since sendRequest reads to the end and would drain the whole page.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Set before connecting, because the window offered to the other side depends on the buffer
    // size at that moment.
    const int window = 64 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server.port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // A required count of 0 asks for everything from the start byte on; the length checked below
    // is that of the whole page.
    const std::string body = command("GET_IMAGE") + "&X_PLANE=0&X_START_BYTE=0&X_REQUIRE_BYTE=0";
    const std::string request =
        "POST /cgi-bin/VurNetScanCGI.exe HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    const std::size_t rowBytes = 2000 * 3;
    std::string received;
    char buffer[4096];
    std::size_t data = std::string::npos;
    // Reads until the data key and one full row behind it are in. The key is searched again in all
    // that was received, as it may be split between two reads; 13 is its length.
    while (data == std::string::npos || received.size() < data + 13 + rowBytes) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0) << "the answer ended after " << received.size() << " bytes";
        received.append(buffer, static_cast<std::size_t>(n));
        data = received.find("Y_IMAGE_DATA=");
    }
    // The announced length is the text lines between the head and the key, the 13 characters of
    // the key, and 3000 rows of 6000 bytes, 18,000,000 in all.
    EXPECT_NE(received.find("Content-Length: " + std::to_string(data - received.find("\r\n\r\n") - 4 + 13 +
                                                                std::size_t{3000} * rowBytes)),
              std::string::npos)
        << "the whole page is announced";
    // The first row is the page's first row at 600 dpi: each pixel twice.
    const std::string first = received.substr(data + 13, rowBytes);
    for (unsigned x = 0; x < 4; ++x)
        EXPECT_EQ(static_cast<uint8_t>(first[3 * x]), page.rgb[3 * (x / 2)]) << "pixel " << x;
    const std::size_t made = JobPage::RowsMade() - before;
    // Half the page, 1500 rows or 9 MB, leaves ample room for what both sockets buffer, and would
    // still be exceeded if the page were made before it is sent.
    EXPECT_LT(made, 3000u / 2) << "rows made while the client holds the first one";
    ::close(fd);
}

// A paced server sends a page's bytes no faster than its pace: the same bytes as unpaced, all of them.
TEST_F(ScanServerTest, APacedPageTakesItsBytesOverThePacesTime) {
    Page page;
    page.width = 1000;
    page.height = 400;
    page.rgb.resize(std::size_t{3} * page.width * page.height);
    for (std::size_t i = 0; i < page.rgb.size(); ++i)
        page.rgb[i] = static_cast<uint8_t>(i * 5 / 3);
    std::string unpaced;
    // The pass without a pace must come first, since it records the bytes that the paced pass is
    // compared with.
    for (const std::size_t pace : {std::size_t{0}, std::size_t{1000 * 1000}}) {
        SCOPED_TRACE("pace " + std::to_string(pace));
        server.setImagePace(pace);
        // A feeder page is used up by its job, so each pass lays a new copy in.
        server.addFeederPage(page);
        post(server.port(), "X_PROTOCOL=140&X_COMMAND=BEGIN_JOB&X_PAPER_PLACE=1&X_COLOR_MODE=0&");
        const Response ready = post(server.port(), command("READY_SCANPAGE"));
        ASSERT_NE(ready.body.find("Y_PIXEL_HEIGHT=400\n"), std::string::npos) << ready.body;
        const auto start = std::chrono::steady_clock::now();
        const long long waited0 = server.answerWaitedMs();
        const Response image =
            post(server.port(), command("GET_IMAGE") + "&X_PLANE=0&X_START_BYTE=0&X_REQUIRE_BYTE=0");
        const auto took = std::chrono::steady_clock::now() - start;
        const std::chrono::milliseconds waited(server.answerWaitedMs() - waited0);
        const std::size_t data = image.body.find("Y_IMAGE_DATA=");
        ASSERT_NE(data, std::string::npos) << image.body.substr(0, 200);
        const std::string bytes = image.body.substr(data + 13);
        EXPECT_EQ(bytes.size(), page.rgb.size()) << "every byte of the page came";
        if (pace == 0) {
            unpaced = bytes;
            EXPECT_EQ(waited.count(), 0);
        } else {
            // 1.2 MB at 1 MB a second: a lower bound only, which holds however busy the machine is.
            EXPECT_GE(took, std::chrono::milliseconds(1000));
            // The server's clock counts the waits between the pieces (none when making them is
            // slower than the pace), never more time than passed.
            EXPECT_LE(waited, took);
            // Compared through a bool so that a difference does not print more than a megabyte
            // into the test log.
            EXPECT_TRUE(bytes == unpaced) << "the paced page's bytes differ from the unpaced page's";
        }
        post(server.port(), command("END_JOB"));
    }
}

// A job page's bytes, whole or a range at a time, are the page cut and resampled as a direct sum
// over every source pixel gives them: each new pixel the mean of the source pixels it covers,
// weighted by the part it covers, rounded half up.
TEST(JobPageTest, BytesAreTheCutPageAtTheNewResolution) {
    Page source;
    source.width = 7;
    source.height = 5;
    source.dpi = 300;
    // Stepping by 97 gives neighbouring samples, and the three channels of one pixel, clearly
    // different values, so a wrong weight or a swapped channel shows.
    for (unsigned i = 0; i < source.width * source.height * 3; ++i)
        source.rgb.push_back(static_cast<uint8_t>((i * 97 + 13) % 256));
    const auto shared = std::make_shared<const Page>(source);

    auto direct = [&](unsigned cropW, unsigned cropH, unsigned dpi) {
        // Sizes are rounded to the nearest pixel and never fall below one: 7 pixels from 300 to
        // 200 dpi give (1400 + 150) / 300 = 5, and 5 give (1000 + 150) / 300 = 3.
        const unsigned w = std::max(1u, (cropW * dpi + 150) / 300),
                       h = std::max(1u, (cropH * dpi + 150) / 300);
        Page out;
        out.width = w;
        out.height = h;
        // Length shared by two intervals. They are compared before subtracting because the values
        // are unsigned and disjoint intervals would wrap around.
        auto overlap = [](uint64_t a0, uint64_t a1, uint64_t b0, uint64_t b1) {
            return std::max(a0, b0) < std::min(a1, b1) ? std::min(a1, b1) - std::max(a0, b0) : 0;
        };
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    uint64_t sum = 0;
                    // Both grids are laid on one axis of cropW x w units, which keeps every
                    // overlap a whole number. With 7 pixels going to 5, new pixel 0 covers 0 to 7;
                    // source pixel 0 covers 0 to 5 and pixel 1 covers 5 to 10, so their weights
                    // are 5 and 2.
                    for (unsigned j = 0; j < cropH; ++j)
                        for (unsigned i = 0; i < cropW; ++i)
                            sum += overlap(uint64_t{x} * cropW, uint64_t{x + 1} * cropW, uint64_t{i} * w,
                                           uint64_t{i + 1} * w) *
                                   overlap(uint64_t{y} * cropH, uint64_t{y + 1} * cropH, uint64_t{j} * h,
                                           uint64_t{j + 1} * h) *
                                   source.rgb[(j * source.width + i) * 3 + c];
                    // The weights of one new pixel always add up to this product, 7 x 5 = 35 for
                    // the whole page; adding half of it before dividing rounds half up.
                    const uint64_t total = uint64_t{cropW} * cropH;
                    out.rgb.push_back(static_cast<uint8_t>((sum + total / 2) / total));
                }
        return out;
    };
    struct Row {
        const char* why;
        unsigned cropW, cropH, dpi;
    } const rows[] = {
        {"the whole page at its own resolution", 7, 5, 300},
        {"doubled", 7, 5, 600},
        {"two thirds", 7, 5, 200},
        {"four thirds, cut", 4, 3, 400},
        {"a cut larger than the page ends at its edges", 9, 9, 600},
        {"one pixel", 1, 1, 200},
    };
    for (const Row& row : rows) {
        for (int mode : {0, 1, 2}) {
            SCOPED_TRACE(std::string(row.why) + ", colour mode " + std::to_string(mode));
            const JobPage made(shared, row.cropW, row.cropH, row.dpi, mode);
            // The direct sum would read outside the source for a cut of 9 x 9, so the size is
            // limited here, while JobPage is given the cut as it stands and has to limit it
            // itself.
            const std::vector<uint8_t> expected =
                pageBytes(direct(std::min(row.cropW, 7u), std::min(row.cropH, 5u), row.dpi), mode);
            ASSERT_EQ(made.size(), expected.size());
            EXPECT_EQ(made.size(), made.rowBytes() * made.height());
            std::vector<uint8_t> whole(made.size());
            made.bytes(0, whole.size(), whole.data());
            EXPECT_EQ(whole, expected);
            // Ranges that start and end inside rows, and one that runs past the end.
            for (std::size_t offset : {std::size_t{1}, made.rowBytes() / 2 + 1, made.size() - 1}) {
                // Filled with a marker value and longer than the page, so a byte written beyond
                // the range can be seen.
                std::vector<uint8_t> part(made.size() + 5, 0xA5);
                made.bytes(offset, made.rowBytes() + 3, part.data());
                // The request is for one row and 3 bytes, but only what lies behind the offset can
                // come. At the last byte that is 1; for a page of a single grey byte the offset 1
                // is already the end, and nothing may be written.
                const std::size_t n = std::min(made.rowBytes() + 3, made.size() - offset);
                EXPECT_TRUE(std::equal(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(n),
                                       expected.begin() + static_cast<std::ptrdiff_t>(offset)))
                    << "from " << offset;
                EXPECT_EQ(part[n], 0xA5) << "nothing past the page";
            }
        }
        // resamplePage and cropPage give the same page, whole.
        EXPECT_EQ(resamplePage(cropPage(source, row.cropW, row.cropH), row.dpi).rgb,
                  direct(std::min(row.cropW, 7u), std::min(row.cropH, 5u), row.dpi).rgb);
    }
}

TEST(ReadPnmTest, FormatsAndMalformedFiles) {
    struct Row {
        const char* why;
        std::string content;
        bool ok;
        std::vector<uint8_t> rgb;
    };
    // Strings with zero or high bytes carry explicit lengths. A maximum of 15 stretches 15 to 255.
    // The header of 65535 x 65535 promises about 4.3 billion samples that the file does not hold,
    // so the reader must answer with an error.
    const Row rows[] = {
        {"PBM: 1 bit is black", std::string("P4\n2 1\n\x80", 8), true, {0, 0, 0, 255, 255, 255}},
        {"PGM with a comment and maximum 15 scaled to 255",
         std::string("P5\n# c\n2 1\n15\n\x0f\x00", 16),
         true,
         {255, 255, 255, 0, 0, 0}},
        {"PPM", std::string("P6 1 1 255\n\x01\x02\x03", 14), true, {1, 2, 3}},
        {"wrong magic", "P3\n1 1\n255\n1 2 3\n", false, {}},
        {"raster truncated", std::string("P6 2 1 255\n\x01\x02\x03", 14), false, {}},
        {"huge size declared by a tiny file", "P5 65535 65535 255\n", false, {}},
        {"maximum value zero", "P5 1 1 0\n\x01", false, {}},
        {"header cut short", "P6 1", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Page page;
        std::string error;
        EXPECT_EQ(row.ok, readPnm(writeTemp("page.pnm", row.content), &page, &error)) << error;
        if (row.ok)
            EXPECT_EQ(row.rgb, page.rgb);
        else
            EXPECT_FALSE(error.empty());
    }
    Page page;
    std::string error;
    // No case writes a file of this name, so this is a file that cannot be opened, as opposed to
    // one with bad contents.
    EXPECT_FALSE(readPnm(writeTemp("", "") + "missing.pnm", &page, &error));
}

TEST(ScanServerScriptTest, LoadsPagesAndAnswersAndRejectsBadLines) {
    // Written into the same scratch folder as the scripts, which name it without a folder: page
    // names are resolved beside the script.
    writeTemp("p.pgm", std::string("P5 2 1 255\n\x10\x20", 13));
    const std::string script = writeTemp("s.txt", "# demo\nfeeder p.pgm\nscanner First\nscanner Second\n"
                                                  "READY_SCANPAGE result=7 status=8 recover=1 delay=0\n");
    ScanServer server;
    std::string error;
    ASSERT_TRUE(server.loadScript(script, &error)) << error;
    ASSERT_TRUE(server.start(0));
    Response r = post(server.port(), "X_PROTOCOL=140&X_COMMAND=GET_IIT_LIST");
    EXPECT_NE(std::string::npos, r.body.find("Y_IIT_NUMBER=2\nY_IIT_NAME_1=First\nY_IIT_NAME_2=Second\n"));
    post(server.port(), "X_PROTOCOL=140&X_COMMAND=BEGIN_JOB&X_PAPER_PLACE=1&X_COLOR_MODE=1&");
    r = post(server.port(), command("READY_SCANPAGE"));
    // The scripted failure comes first and does not use up the sheet: the same command sent again
    // gets the page with its 2 x 1 pixels.
    EXPECT_EQ(0u, r.body.find("Y_RESULT=7\nY_STATUS=8\nY_RECOVER=1\n"));
    r = post(server.port(), command("READY_SCANPAGE"));
    EXPECT_NE(std::string::npos, r.body.find("Y_PIXEL_WIDTH=2\nY_PIXEL_HEIGHT=1"));

    // "dpi" names the resolution of the pages after it: a 100 dpi page comes twice as large at 200.
    ScanServer resampling;
    ASSERT_TRUE(resampling.loadScript(writeTemp("d.txt", "dpi 100\nplaten p.pgm\n"), &error)) << error;
    ASSERT_TRUE(resampling.start(0));
    const Served doubled = servePlatenPage(resampling.port(), "X_RESOLUTION=0");
    EXPECT_EQ(doubled.width, 4u);
    EXPECT_EQ(doubled.height, 2u);
    // Two columns of one row at twice the size: each pixel appears twice across, and the row twice
    // down.
    EXPECT_EQ(doubled.grey, std::string("\x10\x10\x20\x20\x10\x10\x20\x20", 8));

    // One line has a key the reader does not know, the other names a page that does not exist.
    // Both must be refused with the file's name and the line number, here 1, in the message.
    for (const char* bad : {"GET_IMAGE colour=1\n", "feeder missing.pgm\n"}) {
        SCOPED_TRACE(bad);
        ScanServer other;
        EXPECT_FALSE(other.loadScript(writeTemp("bad.txt", bad), &error));
        EXPECT_NE(std::string::npos, error.find("bad.txt:1:"));
    }
}

TEST(ScanServerProgramTest, PrintsItsPortAndServesUntilTerminated) {
    // Carries the program's standard output to the test, which learns the port from it; out[0] is
    // the reading end, out[1] the writing end.
    int out[2];
    ASSERT_EQ(0, ::pipe(out));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child turns its standard output into the pipe and becomes the server program. If that
    // fails, it leaves through _exit, which runs no destructors, so it cannot remove the scratch
    // folder it shares with the test.
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        const std::string program = std::string(SD_BIN_DIR) + "/scanserver";
        ::execl(program.c_str(), "scanserver", "--port", "0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    // Read byte by byte up to the first newline. The parent has closed its copy of the writing
    // end, so if the program dies early the read reports the end and the loop does not hang.
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    const std::string prefix = "scanserver listening on 127.0.0.1:";
    ASSERT_EQ(0u, line.find(prefix)) << line;
    const int port = std::atoi(line.c_str() + prefix.size());
    ASSERT_GT(port, 0);
    // Sent with no pause or retry: once the line with the port is out, the server must already
    // accept connections.
    const Response r = sendRequest(static_cast<uint16_t>(port), "GET /KQ_WebPath.txt HTTP/1.1\r\n\r\n");
    EXPECT_EQ(200, r.status);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The signal has to lead to an orderly exit with code 0; a process simply killed by SIGTERM
    // would not count as exited.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

} // namespace
} // namespace scanserver
