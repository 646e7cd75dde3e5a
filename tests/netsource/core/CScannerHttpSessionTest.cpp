/*
 * Drives a scanner session's commands against a ScanServer and checks both sides: the request
 * bodies and headers the server logged, and the results, errors and status lines the session gives
 * back. A command is polled: the same call is repeated while it answers true with status 0, and it
 * ends with a status or with false. Most tests script the server's next answers by command name,
 * poll the command to its end and then compare. The fixture shares one server, owner and session
 * within a test, while tables that count requests or need another setup build their own. The text
 * tests at the end need no server, but they change process-wide settings and must put them back.
 */
#include "netsource/core/CScannerHttpSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "netsource/core/CScanSessionOwner.h"
#include "platform/base/CodePage.h"
#include "platform/base/SystemInfo.h"
#include "platform/base/WinError.h"
#include "tools/scanserver/ScanServer.h"

namespace {

using scanserver::Cut;
using scanserver::LoggedRequest;
using scanserver::Reply;
using scanserver::ScanServer;
using Clock = std::chrono::steady_clock;

// Plays the owner that the session asks for cancellation and strings and tells its status lines. A
// test steers it through the public fields and afterwards reads what was shown from them.
class FakeOwner : public CScanSessionOwner {
public:
    bool IsCancelled() const override { return cancelled; }
    void SetStatusLine(const std::string& text) override { lines.push_back(text); }
    // An unknown id answers false and leaves the text alone. The status-line test needs that:
    // result 77 has no string here, so the session has to fall back to the general text.
    bool LoadString(unsigned id, std::string* text) const override {
        auto it = strings.find(id);
        if (it == strings.end())
            return false;
        *text = it->second;
        return true;
    }
    // Tests set this between two polls, so a running command can notice it at the next poll at the
    // earliest.
    bool cancelled = false;
    // Lines are kept in the order they were shown: front() is the first message of a command,
    // back() what is left standing at its end.
    std::vector<std::string> lines;
    // A refusal's Y_RESULT is itself looked up as an id, as 16420 shows; its second line is there
    // to prove that only the first is displayed. Text 22 takes the result and the status, in that
    // order, for its two %d.
    std::map<unsigned, std::string> strings{
        {19, "Japanese"},
        {22, "サーバーでエラーが発生しました。（%d、%d)"},
        {24, "サーバーが起動していない、もしくは起動中です。"},
        {16420, "スキャンに失敗しました。\n詳細"},
    };
};

// Gives each test a running server and a session already connected to it. The server is started
// first because Connect needs its port.
class ScannerSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start(0));
        session = std::make_unique<CScannerHttpSession>(&owner, CScannerHttpSession::kUserAgent, nullptr);
        // With 100 ms a test can afford several retries, yet the pause is long enough to measure:
        // the image test expects two of them to take at least 180 ms.
        session->SetRetryPause(100);
        ASSERT_TRUE(session->Connect("127.0.0.1", server.port(), nullptr, nullptr));
    }

    // Polls a command until it is done, as the job does; `during` runs between polls.
    struct Outcome {
        // Read together with status. True with 200 is success; false with a status means that an
        // answer came but was refused or had an HTTP error; false with 0 means that no usable
        // answer came.
        bool ok = false;
        // Stays 0 while the command is under way, which is what keeps the polling loop going.
        DWORD status = 0;
        int polls = 0;
    };
    // The command has to be the same call each time, since the first call starts it and the later
    // ones only ask how far it is. A command still unfinished after 20 s leaves the loop with ok
    // true and status 0, and the check on IsCommandRunning then reports it.
    Outcome run(const std::function<bool(DWORD*)>& command, const std::function<void()>& during = {}) {
        Outcome o;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        do {
            ++o.polls;
            o.ok = command(&o.status);
            // Runs after the poll, so whatever it changes, such as a cancel, is seen by the next
            // poll and not by the one just made.
            if (during)
                during();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (o.ok && o.status == 0 && Clock::now() < deadline);
        EXPECT_FALSE(session->IsCommandRunning());
        return o;
    }

    // A complete set of job fields. The numbers from inputMediumMix to photographs run from 5 to
    // 12 and the last ones from 13 to 15, so two fields swapped in the body would show. Tests that
    // scan from the platen in colour set paperPlace and colorMode to 0.
    static CBeginJobFields fields() {
        CBeginJobFields f;
        f.client = "2-WinNTService Pack 1(6.1.7601)";
        f.userName = "taro";
        f.password = "pw";
        f.paperPlace = 1;
        f.iitName = "Scanner-1";
        f.authMode = true;
        f.authId = "id";
        f.scanFace = 2;
        f.colorMode = 1;
        f.resolution = 3;
        f.inputMediumSize = 4;
        f.imageWidth = 2100;
        f.imageHeight = 2970;
        f.inputMediumMix = 5;
        f.brightness = 6;
        f.contrast = 7;
        f.saturation = 8;
        f.sharpness = 9;
        f.enableBackground = 10;
        f.bleedthroughRemoval = 11;
        f.photographs = 12;
        f.imageMode = 13;
        f.isotropic = 100;
        f.edgeErase = 14;
        f.outputMediumSize = 15;
        return f;
    }

    // The order of these members matters. They are destroyed in reverse, so the session goes
    // first, while the owner it points to and the server it is connected to still exist.
    ScanServer server;
    FakeOwner owner;
    std::unique_ptr<CScannerHttpSession> session;
};

TEST_F(ScannerSessionTest, EveryCommandSendsItsExactBodyWithTheHeaderBlock) {
    // These outlive the table and are captured by reference: BEGIN_JOB fills jobNumber, and the
    // later rows read it when they are called, not when the table is built.
    int jobNumber = 0, authentic = 0, ready = 0;
    unsigned width = 0, height = 0, pageBytes = 0, dataBytes = 0;
    std::vector<std::string> names;
    // Two pixels of three bytes each. The job asks for colour mode 1, which gives one byte a
    // pixel, so the page has 2 bytes to fetch and not 6.
    server.addFeederPage(scanserver::Page{2, 1, {1, 2, 3, 4, 5, 6}});
    struct Row {
        const char* command;
        std::function<bool(DWORD*)> call;
        std::string body;
    };
    // Spaces become %20 while brackets and dots stay. This body ends with "&", unlike those of the
    // other commands, and the comparison below is exact.
    const std::string beginJob = "X_PROTOCOL=140&X_COMMAND=BEGIN_JOB&X_CLIENT=2-WinNTService%20Pack%201(6.1."
                                 "7601)&X_USERNAME=taro&X_PASSWORD=pw&"
                                 "X_PAPER_PLACE=1&X_IIT_NAME=Scanner-1&X_AUTH_MODE=true&X_AUTH_ID=id&X_SCAN_"
                                 "FACE=2&X_COLOR_MODE=1&X_RESOLUTION=3&"
                                 "X_INPUTMEDIUMSIZE=4&X_IMAGE_WIDTH=2100&X_IMAGE_HEIGHT=2970&X_"
                                 "INPUTMEDIUMMIX=5&X_BRIGHTNESS=6&X_CONTRAST=7&"
                                 "X_SATURATION=8&X_SHARPNESS=9&X_ENABLEBACKGROUNDELIMINATION=10&X_"
                                 "BLEEDTHROUGHREMOVAL=11&X_PHOTOGRAPHS=12&"
                                 "X_IMAGE_MODE=13&X_ISOTROPIC=100&X_EDGEERASE=14&X_OUTPUTMEDIUMSIZE=15&";
    // The order of the rows is part of the test: they walk one job from the scanner list to its
    // end, and each needs the state the server reached in the rows before. X_SESSION=1 is the
    // number the new server gives its first job.
    const Row rows[] = {
        {"GET_IIT_LIST", [&](DWORD* s) { return session->GetIitList(&names, s); },
         "X_PROTOCOL=140&X_COMMAND=GET_IIT_LIST"},
        {"BEGIN_JOB", [&](DWORD* s) { return session->BeginJob(fields(), &jobNumber, &authentic, s); },
         beginJob},
        {"READY_BEGIN_JOB", [&](DWORD* s) { return session->ReadyBeginJob(jobNumber, &ready, s); },
         "X_PROTOCOL=140&X_COMMAND=READY_BEGIN_JOB&X_SESSION=1"},
        {"BEGIN_SCANPAGE", [&](DWORD* s) { return session->BeginScanPage(jobNumber, s); },
         "X_PROTOCOL=140&X_COMMAND=BEGIN_SCANPAGE&X_SESSION=1"},
        {"READY_SCANPAGE",
         [&](DWORD* s) { return session->ReadyScanPage(jobNumber, &ready, &width, &height, s); },
         "X_PROTOCOL=140&X_COMMAND=READY_SCANPAGE&X_SESSION=1"},
        {"BEGIN_GET_IMAGE", [&](DWORD* s) { return session->BeginGetImage(jobNumber, &pageBytes, s); },
         "X_PROTOCOL=140&X_COMMAND=BEGIN_GET_IMAGE&X_SESSION=1"},
        {"GET_IMAGE",
         [&](DWORD* s) {
             const bool ok = session->GetImage(jobNumber, 0, 0, 2, &dataBytes, s);
             // A finished GET_IMAGE leaves its answer open for the image bytes. Nobody reads them
             // here, so the row closes the request before the next command runs.
             if (*s == 200)
                 session->CloseRequest();
             return ok;
         },
         "X_PROTOCOL=140&X_COMMAND=GET_IMAGE&X_SESSION=1&X_PLANE=0&X_START_BYTE=0&X_REQUIRE_BYTE=2"},
        {"CANCEL_GET_IMAGE", [&](DWORD* s) { return session->CancelGetImage(jobNumber, s); },
         "X_PROTOCOL=140&X_COMMAND=CANCEL_GET_IMAGE&X_SESSION=1"},
        {"CANCEL_SCANPAGE", [&](DWORD* s) { return session->CancelScanPage(jobNumber, s); },
         "X_PROTOCOL=140&X_COMMAND=CANCEL_SCANPAGE&X_SESSION=1"},
        {"CANCEL_BEGIN_JOB", [&](DWORD* s) { return session->CancelBeginJob(jobNumber, s); },
         "X_PROTOCOL=140&X_COMMAND=CANCEL_BEGIN_JOB&X_SESSION=1"},
        {"END_JOB", [&](DWORD* s) { return session->EndJob(jobNumber, s); },
         "X_PROTOCOL=140&X_COMMAND=END_JOB&X_SESSION=1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        const Outcome o = run(row.call);
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(200u, o.status);
        const auto log = server.requests(row.command);
        // Exactly one request also shows that polling a command does not send it again.
        ASSERT_EQ(1u, log.size());
        const LoggedRequest& r = log[0];
        EXPECT_EQ(row.body, r.body);
        EXPECT_EQ("POST", r.method);
        EXPECT_EQ("/cgi-bin/VurNetScanCGI.exe", r.path);
        EXPECT_EQ("HTTP/1.1", r.version);
        EXPECT_EQ("QVRN-TWAIN(Ver3.0)", r.header("User-Agent"));
        EXPECT_EQ("application/x-www-form-urlencoded", r.header("Content-Type"));
        EXPECT_EQ("no-cache", r.header("Pragma"));
        EXPECT_EQ("Japanese", r.header("X-QVRN-Language"));
        // The length counts the encoded body, the bytes that really travel.
        EXPECT_EQ(std::to_string(row.body.size()), r.header("Content-Length"));
    }
    EXPECT_EQ(std::vector<std::string>{"Scanner-1"}, names);
    EXPECT_EQ(1, jobNumber);
    EXPECT_EQ(0, authentic);
    // Width and height come from READY_SCANPAGE and must match the 2 by 1 page loaded at the
    // start.
    EXPECT_EQ(2u, width);
    EXPECT_EQ(1u, height);
    EXPECT_EQ(2u, pageBytes) << "grey: one byte a pixel";
    EXPECT_EQ(2u, dataBytes);
}

// A round trip: the session encodes the values and the server's log decodes them again, so each
// must come back byte for byte.
TEST_F(ScannerSessionTest, FormValuesArriveExactlyAsTyped) {
    // Reserved bytes, spaces and a Japanese name (UTF-8 in the ANSI code page) in every text field.
    CBeginJobFields f = fields();
    // Sent unencoded, this name would end at the "&" and "x=1" would arrive as a field of its own.
    f.userName = "山田 太郎&x=1";
    f.password = "p&s=w %+d";
    f.iitName = "Scan 1+2&3";
    f.authId = "a=b%c";
    f.client = "2-WinNT(6.1.7601)";
    int jobNumber = 0, authentic = 0;
    ASSERT_TRUE(run([&](DWORD* s) { return session->BeginJob(f, &jobNumber, &authentic, s); }).ok);
    const auto log = server.requests("BEGIN_JOB");
    ASSERT_EQ(1u, log.size());
    struct Row {
        const char* field;
        std::string expect;
    };
    const Row rows[] = {{"X_USERNAME", f.userName},  {"X_PASSWORD", f.password}, {"X_IIT_NAME", f.iitName},
                        {"X_AUTH_ID", f.authId},     {"X_CLIENT", f.client},     {"X_PAPER_PLACE", "1"},
                        {"X_OUTPUTMEDIUMSIZE", "15"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        std::string value;
        ASSERT_TRUE(log[0].field(row.field, &value));
        EXPECT_EQ(row.expect, value);
    }
    // The decoded fields would also match if another valid encoding were used, so one value is
    // checked in the raw body: "&" is %26, "=" is %3D, the space is %20 and not "+", "%" is %25
    // and "+" is %2B.
    EXPECT_NE(std::string::npos, log[0].body.find("X_PASSWORD=p%26s%3Dw%20%25%2Bd&")) << log[0].body;
}

// Whether a refusal is sent again depends on the answer's recover flag, on the command with its
// result, and on the owner's cancel. Each row fixes the number of requests the server must see.
TEST_F(ScannerSessionTest, RetryRuleTable) {
    struct Row {
        const char* why;
        const char* command;
        // Given out in order, one for each request. When they are used up the server answers
        // normally, so two refusals with recovery lead to three requests and a success.
        std::vector<Reply> replies;
        bool cancelDuringPause;
        bool ok;
        DWORD status;
        std::size_t requests;
        // Tells a command that the user ended from one that the server refused; ok and status are
        // the same for both.
        bool endedByCancel;
    };
    // The three numbers a refusal carries. The status matters to the text shown, while recover
    // decides whether the command may be sent again.
    auto reply = [](int result, int recover, int status = 0) {
        Reply r;
        r.result = result;
        r.recover = recover;
        r.status = status;
        return r;
    };
    const Row rows[] = {
        {"Y_RESULT 0 is done at once", "END_JOB", {}, false, true, 200, 1, false},
        {"a refusal without recovery fails",
         "END_JOB",
         {reply(16420, 0, 268697601)},
         false,
         false,
         200,
         1,
         false},
        {"a refusal with recovery is resent until it succeeds",
         "END_JOB",
         {reply(-1, 1, -195), reply(-1, 1, -195)},
         false,
         true,
         200,
         3,
         false},
        {"16409 on READY_SCANPAGE is never retried, even with recovery",
         "READY_SCANPAGE",
         {reply(16409, 1)},
         false,
         false,
         200,
         1,
         false},
        {"16409 on READY_SCANPAGE without recovery fails too",
         "READY_SCANPAGE",
         {reply(16409, 0)},
         false,
         false,
         200,
         1,
         false},
        // The cancel is seen between polls: the first refusal is resent, the second ends the command.
        {"a cancel during recovery ends the command as cancelled",
         "END_JOB",
         {reply(7, 1), reply(7, 1)},
         true,
         false,
         200,
         2,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // A server of its own starts each row with an empty log and no scripted answers left over,
        // so the request count is the row's alone.
        ScanServer peer;
        ASSERT_TRUE(peer.start(0));
        peer.addPlatenPage(scanserver::Page{1, 1, {0, 0, 0}});
        for (const Reply& r : row.replies)
            peer.script(row.command, r);
        FakeOwner localOwner;
        CScannerHttpSession s(&localOwner, CScannerHttpSession::kUserAgent, nullptr);
        s.SetRetryPause(100);
        ASSERT_TRUE(s.Connect("127.0.0.1", peer.port(), nullptr, nullptr));
        int ready = 0;
        unsigned w = 0, h = 0;
        auto call = [&](DWORD* status) {
            // The table names only these two commands; any name other than END_JOB polls
            // READY_SCANPAGE.
            return std::string(row.command) == "END_JOB" ? s.EndJob(1, status)
                                                         : s.ReadyScanPage(1, &ready, &w, &h, status);
        };
        Outcome o;
        // Measures the pauses: three requests have two pauses between them, so at least 2 x 90 =
        // 180 ms must pass. The 10 ms taken off each pause allow for timer inaccuracy.
        const auto t0 = Clock::now();
        do {
            o.ok = call(&o.status);
            // The user presses Cancel as soon as the first refusal shows in the status line.
            if (row.cancelDuringPause && !localOwner.lines.empty())
                localOwner.cancelled = true;
        } while (o.ok && o.status == 0 && Clock::now() - t0 < std::chrono::seconds(20));
        EXPECT_EQ(row.ok, o.ok);
        EXPECT_EQ(row.status, o.status);
        EXPECT_EQ(row.endedByCancel, s.EndedByCancel());
        const auto log = peer.requests(row.command);
        EXPECT_EQ(row.requests, log.size());
        for (const auto& r : log)
            EXPECT_EQ(log[0].body, r.body) << "a retry sends the same command";
        // Each retry waits the (shortened) pause after its refusal.
        EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(90) * (row.requests - 1));
    }
}

// Bounds the number of asks for both reasons a command is repeated: a refusal with recovery and an
// image that has no data yet. The session must apply the default bound itself, with or without an
// owner.
TEST_F(ScannerSessionTest, NoCommandIsAskedForEverWhenItsOwnerKeepsNoBound) {
    // "Try again" or "no data yet" for ever, to a session whose owner keeps no bound of asks of its
    // own, or that has no owner: the command fails after the default bound, as a refusal whose
    // retries ran out.
    Reply tryAgain;
    tryAgain.result = 16400;
    tryAgain.recover = 1;
    // The reply stays in force for every further request. Scripted once, it would be followed by a
    // normal answer, and the command would succeed long before the bound.
    tryAgain.repeat = true;
    Reply noData;
    noData.notReady = true;
    noData.repeat = true;
    struct Row {
        const char* why;
        const char* command;
        // Refers to the two replies above, which live until the end of the test.
        const Reply& reply;
        bool owned;
    } rows[] = {
        {"a refusal with recovery, an owner without a bound", "END_JOB", tryAgain, true},
        {"a refusal with recovery, no owner", "END_JOB", tryAgain, false},
        {"an image without data, an owner without a bound", "GET_IMAGE", noData, true},
        {"an image without data, no owner", "GET_IMAGE", noData, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScanServer peer;
        ASSERT_TRUE(peer.start(0));
        peer.addPlatenPage(scanserver::Page{1, 1, {0, 0, 0}});
        peer.script(row.command, row.reply);
        FakeOwner localOwner;
        // A null owner is a valid setup: the session then has nobody to ask for a cancel or to
        // tell a status line.
        CScannerHttpSession s(row.owned ? &localOwner : nullptr, CScannerHttpSession::kUserAgent, nullptr);
        // The pause comes between all the asks up to the bound, so it has to be very short for
        // them to fit into the 20 s of the loop.
        s.SetRetryPause(5);
        ASSERT_TRUE(s.Connect("127.0.0.1", peer.port(), nullptr, nullptr));
        unsigned dataBytes = 0;
        Outcome o;
        const auto t0 = Clock::now();
        do {
            o.ok = std::string(row.command) == "END_JOB" ? s.EndJob(1, &o.status)
                                                         : s.GetImage(1, 0, 0, 3, &dataBytes, &o.status);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (o.ok && o.status == 0 && Clock::now() - t0 < std::chrono::seconds(20));
        EXPECT_FALSE(o.ok) << "asked for ever";
        // The last answer did arrive, so the failure has status 200 like a refusal; RetriesRanOut
        // is what tells the two apart.
        EXPECT_EQ(o.status, 200u);
        EXPECT_TRUE(s.RetriesRanOut());
        // The bound counts requests, the first one included, and not only the repeats.
        EXPECT_EQ(peer.requests(row.command).size(), CScanSessionOwner::kAskedAtMost);
        peer.stop();
    }
}

TEST_F(ScannerSessionTest, ARefusalWithoutRecoveryFailsWithoutThePauseOfARetry) {
    // Nothing is asked again, so nothing waits the retry pause: the failure is told at once.
    Reply refused;
    // Recover is left at 0, which makes this refusal final.
    refused.result = 16420;
    refused.status = 268697601;
    server.script("END_JOB", refused);
    // Twice the limit checked below, so a pause taken by mistake cannot pass as a slow machine.
    session->SetRetryPause(5000);
    const auto t0 = Clock::now();
    const Outcome o = run([&](DWORD* s) { return session->EndJob(1, s); });
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.status, 200u);
    EXPECT_EQ(session->YResult(), 16420);
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(2500)) << "the refusal waited a retry pause";
}

// Covers how the line is chosen: a string found under the result's own number, the special text
// for -1 with -195, or else the general text filled with both numbers.
TEST_F(ScannerSessionTest, StatusLineShowsTheServerResult) {
    struct Row {
        const char* why;
        int result, status;
        std::string line;
    };
    const Row rows[] = {
        {"a result with a string of its own shows its first line", 16420, 5, "スキャンに失敗しました。"},
        {"-1 with -195: the server is not running", -1, -195,
         "サーバーが起動していない、もしくは起動中です。"},
        {"any other: the general text with result and status", 77, -3,
         "サーバーでエラーが発生しました。（77、-3)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Reply r;
        r.result = row.result;
        r.status = row.status;
        server.script("END_JOB", r);
        // The owner serves all rows, so the lines of the row before must go or front() would still
        // return them.
        owner.lines.clear();
        const Outcome o = run([&](DWORD* s) { return session->EndJob(1, s); });
        EXPECT_FALSE(o.ok);
        ASSERT_FALSE(owner.lines.empty());
        // The first line is the message. Later ones may replace it, as the image failure test
        // shows, where the last line is blank.
        EXPECT_EQ(row.line, owner.lines.front());
        // The three numbers of the last answer stay readable after the command has failed.
        EXPECT_EQ(row.result, session->YResult());
        EXPECT_EQ(row.status, session->YStatus());
        EXPECT_EQ(0, session->YRecover());
    }
    // GET_IIT_LIST shows nothing for a refusal without recovery.
    Reply r;
    r.result = 5;
    server.script("GET_IIT_LIST", r);
    owner.lines.clear();
    std::vector<std::string> names{"old"};
    EXPECT_FALSE(run([&](DWORD* s) { return session->GetIitList(&names, s); }).ok);
    EXPECT_TRUE(owner.lines.empty());
}

// The same raw answer is given to two commands, since the scanner list and the job start read
// different keys from the same line format. Unknown keys are ignored, so each row can test both
// readers at once.
TEST_F(ScannerSessionTest, AnswerParsingTable) {
    struct Row {
        const char* why;
        std::string answer;
        // Names count only in turn. In the second row NAME_2 comes while 1 is due and is dropped,
        // NAME_1 is taken, and NAME_3 is dropped because 2 is due, which leaves only A.
        std::vector<std::string> names;
        int jobNumber; ///< 5, the value before, when the answer is malformed
        // False for the two rows whose number cannot be a job number; BEGIN_JOB then fails
        // although the answer arrived whole.
        bool jobAnswered = true;
    };
    // The mixed row holds three rules: keys are case-sensitive, so y_session=9 does not replace 7;
    // a value starts after the first "=", so the name is "A=B"; and the CR before the line feed is
    // not part of the value.
    const Row rows[] = {
        {"names in key order",
         "Y_RESULT=0\nY_IIT_NUMBER=2\nY_IIT_NAME_1=A\nY_IIT_NAME_2=B\n",
         {"A", "B"},
         -1},
        {"a name before its turn is skipped",
         "Y_RESULT=0\nY_IIT_NAME_2=B\nY_IIT_NAME_1=A\nY_IIT_NAME_3=C\n",
         {"A"},
         -1},
        {"unknown and malformed lines are skipped, CR LF ends are taken",
         "junk\r\nY_SESSION=7\r\ny_session=9\r\nY_IIT_NAME_1=A=B\r\n",
         {"A=B"},
         7},
        {"text after the digits is ignored", "Y_SESSION=12abc\n", {}, 12},
        {"a missing number reads 0", "Y_SESSION=\n", {}, 0},
        // A job number no request can carry would name another job: the answer is malformed.
        {"a huge number is malformed", "Y_SESSION=99999999999999\n", {}, 5, false},
        {"a number below 0 is malformed", "Y_SESSION=-3\n", {}, 5, false},
        {"no Y_SESSION gives -1", "Y_RESULT=0\n", {}, -1},
        {"an empty answer", "", {}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Reply r;
        r.useRaw = true;
        r.raw = row.answer;
        server.script("GET_IIT_LIST", r);
        server.script("BEGIN_JOB", r);
        // A finished list replaces what the caller had, so "stale" must be gone even when the
        // answer holds no name.
        std::vector<std::string> names{"stale"};
        EXPECT_TRUE(run([&](DWORD* s) { return session->GetIitList(&names, s); }).ok);
        EXPECT_EQ(row.names, names);
        // Starting at 5 tells untouched from written: a malformed answer leaves both at 5, while a
        // good one without the authentication line sets authentic to 0.
        int jobNumber = 5, authentic = 5;
        EXPECT_EQ(run([&](DWORD* s) { return session->BeginJob(fields(), &jobNumber, &authentic, s); }).ok,
                  row.jobAnswered);
        EXPECT_EQ(row.jobNumber, jobNumber);
        EXPECT_EQ(row.jobAnswered ? 0 : 5, authentic);
    }
}

// A job can be open on the server although BEGIN_JOB failed here, for instance because its number
// does not fit an int. OpenedSession keeps the text so that the job can still be ended.
TEST_F(ScannerSessionTest, BeginJobTellsUnderWhichTextTheServerOpenedAJobWhateverElseTheAnswerSays) {
    // The job a BEGIN_JOB answer opened is ended under its Y_SESSION as written, even when the
    // answer as a whole cannot be taken; a refusal, or a session line cut off, opened none that the
    // source can name.
    struct Row {
        const char* why;
        std::string answer;
        bool answered;
        // The text as sent, not the number read from it: "12abc" counts as job 12 but is kept
        // whole. A session line without its line end is not used, because "12" could be the start
        // of a longer number.
        const char* opened; ///< null: no job opened
    } rows[] = {
        {"a good number", "Y_RESULT=0\nY_SESSION=42\n", true, "42"},
        {"a number no int carries", "Y_RESULT=0\nY_SESSION=99999999999\n", false, "99999999999"},
        {"a number below the int range", "Y_SESSION=-2147483649\n", false, "-2147483649"},
        {"text after the digits is kept", "Y_SESSION=12abc\r\n", true, "12abc"},
        {"a whole session line, then a line cut off", "Y_SESSION=12\nY_SCAN_AUTH", false, "12"},
        {"the session line cut off", "Y_RESULT=0\nY_SESSION=12", false, nullptr},
        {"no session line", "Y_RESULT=0\n", true, nullptr},
        {"a refusal naming a session", "Y_RESULT=32769\nY_SESSION=4\n", false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Reply r;
        r.useRaw = true;
        r.raw = row.answer;
        server.script("BEGIN_JOB", r);
        int jobNumber = 5, authentic = 5;
        EXPECT_EQ(run([&](DWORD* s) { return session->BeginJob(fields(), &jobNumber, &authentic, s); }).ok,
                  row.answered);
        // Set to a value that no row expects, so a session that answers true without writing the
        // text is noticed.
        std::string opened = "stale";
        EXPECT_EQ(session->OpenedSession(&opened), row.opened != nullptr);
        if (row.opened != nullptr) {
            EXPECT_EQ(opened, row.opened);
        }
    }
    // The commands that end a job name it by that text, encoded as every value of a body is.
    EXPECT_TRUE(run([&](DWORD* s) { return session->EndJob(std::string("99999999999"), s); }).ok);
    // The text comes from the server, so it is encoded too; otherwise "&X=2" would add a field of
    // its own to the body.
    EXPECT_TRUE(run([&](DWORD* s) { return session->CancelBeginJob(std::string("1&X=2"), s); }).ok);
    const auto ends = server.requests("END_JOB");
    const auto cancels = server.requests("CANCEL_BEGIN_JOB");
    ASSERT_FALSE(ends.empty());
    ASSERT_FALSE(cancels.empty());
    EXPECT_EQ(ends.back().body, "X_PROTOCOL=140&X_COMMAND=END_JOB&X_SESSION=99999999999");
    EXPECT_EQ(cancels.back().body, "X_PROTOCOL=140&X_COMMAND=CANCEL_BEGIN_JOB&X_SESSION=1%26X%3D2");
}

// Separates two kinds of failure. An HTTP error is an answer, so its code is the status and there
// is no error code; a lost connection leaves the status at 0 and tells its cause through
// LastError.
TEST_F(ScannerSessionTest, FailuresByTransportAndHttpStatus) {
    Reply unavailable;
    unavailable.httpStatus = 503;
    server.script("END_JOB", unavailable);
    Outcome o = run([&](DWORD* s) { return session->EndJob(1, s); });
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(503u, o.status);
    EXPECT_EQ(0u, session->LastError());

    Reply dropped;
    dropped.cut = Cut::DropBeforeAnswer;
    server.script("END_JOB", dropped);
    o = run([&](DWORD* s) { return session->EndJob(1, s); });
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(0u, o.status);
    EXPECT_EQ(ERROR_INTERNET_CONNECTION_ABORTED, session->LastError());
    // One request from each half of the test. A third would mean that the 503 or the drop had been
    // sent again.
    EXPECT_EQ(2u, server.requests("END_JOB").size()) << "transport failures are not retried";
}

TEST_F(ScannerSessionTest, GetImageWaitsForDataThenHandsTheBytesToTheReader) {
    // 5 x 4 pixels of 3 bytes make the 60 bytes asked for below.
    scanserver::Page page{5, 4, {}};
    // Values fall from 200 to 141 without a repeat, so a lost or misplaced byte changes the
    // comparison.
    for (int i = 0; i < 60; ++i)
        page.rgb.push_back(static_cast<uint8_t>(200 - i));
    server.addPlatenPage(page);
    Reply notYet;
    notYet.notReady = true;
    // Scripted twice, so two answers bring no data and the third is the server's own with the
    // image: three requests in all.
    server.script("GET_IMAGE", notYet);
    server.script("GET_IMAGE", notYet);
    int jobNumber = 0, authentic = 0, ready = 0;
    unsigned w = 0, h = 0;
    CBeginJobFields f = fields();
    // Choose the platen, where the page was loaded, and colour, which keeps all three bytes of a
    // pixel.
    f.paperPlace = 0;
    f.colorMode = 0;
    ASSERT_TRUE(run([&](DWORD* s) { return session->BeginJob(f, &jobNumber, &authentic, s); }).ok);
    ASSERT_TRUE(run([&](DWORD* s) { return session->ReadyScanPage(jobNumber, &ready, &w, &h, s); }).ok);
    unsigned dataBytes = 0;
    const auto t0 = Clock::now();
    const Outcome o = run([&](DWORD* s) { return session->GetImage(jobNumber, 0, 0, 60, &dataBytes, s); });
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(200u, o.status);
    EXPECT_EQ(3u, server.requests("GET_IMAGE").size()) << "Y_DATA_BYTE=0 is asked again";
    // Two empty answers cost two pauses of 100 ms; 180 leaves some room for the timer.
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(180));
    EXPECT_EQ(60u, dataBytes);
    ASSERT_NE(nullptr, session->GetRequest()) << "the answer stays open for the image bytes";

    std::string image;
    char buffer[32];
    unsigned copied = 0;
    DWORD status = 0;
    // The first call only starts the read. The buffer holds image bytes once a later call gives
    // status 200.
    bool ok = session->ReadData(buffer, sizeof buffer, &copied, &status);
    // The 60 bytes come as 32 and then 28. The session may stop being busy with the call that
    // hands over the last chunk, so the bytes are appended before the condition is tested again.
    while (ok && session->IsBusy()) {
        ok = session->ReadData(buffer, sizeof buffer, &copied, &status);
        if (status == 200)
            image.append(buffer, copied);
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::string(page.rgb.begin(), page.rgb.end()), image);
    // Reading to the end does not replace this call: the caller who took over the open answer also
    // closes it.
    session->CloseRequest();
}

// Y_DATA_BYTE announces 90 bytes in each row, while the connection may deliver fewer. The reader
// has to stop at the real end and tell a short answer from a broken one.
TEST_F(ScannerSessionTest, ImageAnswersOfEveryLengthAreReadToTheirEnd) {
    scanserver::Page page{10, 3, {}}; // 90 bytes in colour
    for (int i = 0; i < 90; ++i)
        page.rgb.push_back(static_cast<uint8_t>(i));
    struct Row {
        const char* why;
        Cut cut;
        std::size_t after;
        unsigned chunk;
        std::size_t bytes;
        bool failed;
        DWORD error;
    };
    // In the last row 50 bytes are sent but only 40 are handed out: one whole chunk, while the 10
    // bytes of the unfinished second are lost with the connection. The short answer ends in an
    // orderly way, so its partial chunk of 25 bytes is delivered.
    const Row rows[] = {
        {"an answer of whole chunks ends with an empty chunk", Cut::None, 0, 30, 90, false, 0},
        {"an answer with a partial last chunk", Cut::None, 0, 40, 90, false, 0},
        {"an answer shorter than Y_DATA_BYTE ends early without an error", Cut::ShortBody, 25, 40, 25, false,
         0},
        {"a connection dropped mid-body fails the read", Cut::DropMidBody, 50, 40, 40, true,
         ERROR_INTERNET_CONNECTION_ABORTED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScanServer peer;
        ASSERT_TRUE(peer.start(0));
        peer.addPlatenPage(page);
        Reply reply;
        reply.cut = row.cut;
        reply.cutAfter = row.after;
        peer.script("GET_IMAGE", reply);
        CScannerHttpSession s(&owner, CScannerHttpSession::kUserAgent, nullptr);
        ASSERT_TRUE(s.Connect("127.0.0.1", peer.port(), nullptr, nullptr));
        CBeginJobFields f = fields();
        f.paperPlace = 0;
        f.colorMode = 0;
        int jobNumber = 0, authentic = 0, ready = 0;
        unsigned w = 0, h = 0, dataBytes = 0;
        DWORD status = 0;
        // Polls one step through the shared status. That still holds 200 from the step before, so
        // the loop relies on a command's first call setting it back to 0; otherwise it would stop
        // before the new command had run.
        auto finish = [&](const std::function<bool()>& step) {
            bool ok = true;
            do
                ok = step();
            while (ok && status == 0);
            return ok;
        };
        ASSERT_TRUE(finish([&] { return s.BeginJob(f, &jobNumber, &authentic, &status); }));
        ASSERT_TRUE(finish([&] { return s.ReadyScanPage(jobNumber, &ready, &w, &h, &status); }));
        ASSERT_TRUE(finish([&] { return s.GetImage(jobNumber, 0, 0, 90, &dataBytes, &status); }));
        EXPECT_EQ(90u, dataBytes);

        std::string image;
        // Sized by the row, because the chunk size decides where the last, partial or empty, chunk
        // falls.
        std::string buffer(row.chunk, '\0');
        unsigned copied = 0;
        bool ok = s.ReadData(buffer.data(), row.chunk, &copied, &status);
        int idle = 0;
        while (ok && s.IsBusy()) {
            ok = s.ReadData(buffer.data(), row.chunk, &copied, &status);
            if (status == 200)
                image.append(buffer.data(), copied);
            else
                ++idle; // the caller would dispatch a window message here
        }
        EXPECT_EQ(!row.failed, ok);
        EXPECT_EQ(row.error, s.LastError());
        EXPECT_EQ(row.bytes, image.size());
        // A cut answer gives only the beginning of the page, so the comparison covers as many
        // bytes as arrived.
        EXPECT_EQ(std::string(page.rgb.begin(), page.rgb.begin() + static_cast<long>(image.size())), image);
        s.CloseRequest();
    }
}

// Two groups of failure. A malformed answer gives status 0 and an error code, as if no answer had
// come; a cancel or a refusal keeps status 200 and has no error code.
TEST_F(ScannerSessionTest, GetImageFailuresTable) {
    struct Row {
        const char* why;
        Reply reply;
        bool cancel;
        bool ok;
        DWORD status;
        DWORD error;
    };
    Reply noData;
    noData.useRaw = true;
    // Promises 10 bytes but ends before the Y_IMAGE_DATA marker, so the place where the image
    // begins is never found.
    noData.raw = "Y_RESULT=0\nY_DATA_BYTE=10\n";
    Reply notYet;
    notYet.notReady = true;
    Reply refusal;
    refusal.result = 32769;
    // Puts the given lines before a marker with ten image bytes, so a row fails because of its
    // lines and not for want of data.
    auto imageAnswer = [](const std::string& lines) {
        Reply r;
        r.useRaw = true;
        r.raw = lines + "Y_IMAGE_DATA=0123456789";
        return r;
    };
    // 4294967296 is 2 to the power of 32 and would become 0 if cut to 32 bits, which could pass
    // for "no data yet". The padded row has good values, but its lines run past the bound before
    // the marker.
    const Row rows[] = {
        {"an answer that never reaches Y_IMAGE_DATA", noData, false, false, 0,
         ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"a data count below 0", imageAnswer("Y_RESULT=0\nY_DATA_BYTE=-1\n"), false, false, 0,
         ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"a data count beyond the int range", imageAnswer("Y_RESULT=0\nY_DATA_BYTE=4294967296\n"), false,
         false, 0, ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"lines past the bound before the image data are malformed, not a refusal",
         imageAnswer("Y_RESULT=0\nY_PAD=" + std::string(70000, 'p') + "\nY_DATA_BYTE=10\n"), false, false, 0,
         ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"a cancel while waiting for data ends the command as cancelled", notYet, true, false, 200, 0},
        {"a refusal without recovery", refusal, false, false, 200, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        server.script("GET_IMAGE", row.reply);
        // The owner is shared, so a cancel left set by one row would end the next row's command
        // for the wrong reason.
        owner.cancelled = false;
        // 99 appears in no answer, so any write to the count on a failure shows up below.
        unsigned dataBytes = 99;
        const Outcome o = run([&](DWORD* s) { return session->GetImage(1, 0, 0, 10, &dataBytes, s); },
                              [&] { owner.cancelled = row.cancel && !server.requests("GET_IMAGE").empty(); });
        EXPECT_EQ(row.ok, o.ok);
        EXPECT_EQ(row.status, o.status);
        EXPECT_EQ(row.error, session->LastError());
        EXPECT_EQ(99u, dataBytes) << "no data count without image data";
        // Unlike a success, a failed GET_IMAGE leaves no answer open, so the caller has nothing to
        // close.
        EXPECT_EQ(nullptr, session->GetRequest());
        ASSERT_FALSE(owner.lines.empty());
        EXPECT_EQ("", owner.lines.back()) << "the status line is cleared at the end";
    }
}

// Checks the bound to the byte. A text answer may have 65,536 bytes but not go on after them, and
// for an image the lines together with the marker must fit; the image bytes behind the marker do
// not count.
TEST_F(ScannerSessionTest, AnswersPastTheBoundAreMalformedWhereverTheyEnd) {
    // Lines made to fill exactly `bytes` bytes, each padding line within a line's bound and the
    // last one ended by its line feed.
    auto filled = [](std::string lines, std::size_t bytes) {
        // 7 bytes, the shortest padding line there can be. The bytes still to fill at the start
        // must be 0 or at least this many.
        const std::size_t empty = std::string("Y_PAD=\n").size();
        while (lines.size() < bytes) {
            std::size_t line = std::min<std::size_t>(bytes - lines.size(), 4000);
            // Avoids a rest too small for a line. With 4,003 bytes left, a line of 4,000 would
            // leave 3; shortened to 3,993 it leaves 10, enough for a last line.
            if (bytes - lines.size() - line < empty && bytes - lines.size() != line)
                line -= empty; // room for a last line
            lines += "Y_PAD=" + std::string(line - empty, 'p') + "\n";
        }
        return lines;
    };
    struct Row {
        const char* why;
        bool image; ///< GET_IMAGE, else READY_BEGIN_JOB
        std::string raw;
        bool ok;
        DWORD status;
        DWORD error;
    } rows[] = {
        {"a text answer of 65,536 bytes", false, filled("Y_RESULT=0\nY_READY=0\n", 65536), true, 200, 0},
        {"a text answer whose byte 65,536 is a line feed and goes on", false,
         filled("Y_RESULT=0\nY_READY=0\n", 65536) + "Y_MORE=1\n", false, 0,
         ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"image lines of 65,536 bytes with the marker after", true,
         filled("Y_RESULT=0\nY_DATA_BYTE=10\n", 65536) + "Y_IMAGE_DATA=0123456789", false, 0,
         ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"image lines ending at byte 65,536 with the marker", true,
         filled("Y_RESULT=0\nY_DATA_BYTE=10\n", 65536 - 13) + "Y_IMAGE_DATA=0123456789", true, 200, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Reply reply;
        reply.useRaw = true;
        reply.raw = row.raw;
        server.script(row.image ? "GET_IMAGE" : "READY_BEGIN_JOB", reply);
        int ready = 5;
        unsigned dataBytes = 0;
        const Outcome o = run([&](DWORD* s) {
            return row.image ? session->GetImage(1, 0, 0, 10, &dataBytes, s)
                             : session->ReadyBeginJob(1, &ready, s);
        });
        EXPECT_EQ(row.ok, o.ok);
        EXPECT_EQ(row.status, o.status);
        EXPECT_EQ(row.error, session->LastError());
        // The image row that succeeds leaves its answer open. Closing here lets each row end the
        // same way, whichever command it ran.
        session->CloseRequest();
    }
}

// Encodes only what would break a form body: the four signs with a meaning there, the space,
// control bytes, and 0x7F and above. Other punctuation stays as typed, and the hex digits are
// upper case.
TEST(ScannerSessionTextTest, UrlEncodeTable) {
    struct Row {
        const char* why;
        std::string in, out;
    };
    const Row rows[] = {
        {"plain text is kept", "Abc-9_.~()*!'", "Abc-9_.~()*!'"},
        {"the four reserved signs", "%&=+", "%25%26%3D%2B"},
        {"space and control bytes", " \t\x1f", "%20%09%1F"},
        {"DEL and bytes above it", std::string("\x7f\xe5\xb1\xb1"), "%7F%E5%B1%B1"},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(row.out, CScannerHttpSession::UrlEncode(row.in));
    }
}

TEST(ScannerSessionTextTest, UrlEncodeKeepsADoubleByteCharacterWhole) {
    // The code page decides which bytes belong together. The input below is written as two
    // literals because a hex escape takes every hex digit that follows, and the "a" would become
    // part of \x5c.
    ASSERT_TRUE(SdSetAnsiCodePage(932));
    // Shift-JIS "ソ" is 0x83 0x5C: its trail byte is a backslash and must not stand alone.
    EXPECT_EQ("%83%5Ca", CScannerHttpSession::UrlEncode("\x83\x5c"
                                                        "a"));
    // The setting is process-wide; left at 932 it would change how later tests' UTF-8 text is
    // read.
    SdSetAnsiCodePage(0);
}

TEST(ScannerSessionTextTest, ToUtf8LeavesTheProcessLocaleAlone) {
    // Asking with a null pointer changes nothing. The result is copied into a string because a
    // later setlocale call may overwrite the buffer it points to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    struct Row {
        const char* why;
        UINT codePage;
        std::string in, out;
    };
    // Code page 0 selects the default, under which these tests treat text as UTF-8. The bytes FF
    // FE cannot occur in UTF-8, so that row must give an empty string and not a partial one.
    const Row rows[] = {
        {"UTF-8 stays as it is", 0, "山田", "山田"},
        {"Shift-JIS is converted", 932, "\x8e\x52\x93\x63", "山田"},
        {"Windows-1252 is converted", 1252, "Jos\xe9", "José"},
        {"invalid text gives an empty result", 0, "\xff\xfe", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(SdSetAnsiCodePage(row.codePage));
        EXPECT_EQ(row.out, CScannerHttpSession::ToUtf8(row.in));
        // Checked after each conversion, because a conversion done by switching the locale for a
        // moment might fail to put it back on one path only.
        EXPECT_EQ(before, std::setlocale(LC_ALL, nullptr));
    }
    SdSetAnsiCodePage(0);
}

// The id is "2-", a system name, the service pack text and the version in brackets. The leading 2
// is fixed: it is there for platforms 0, 1 and 9 as well.
TEST(ScannerSessionTextTest, ClientIdTable) {
    struct Row {
        const char* why;
        DWORD platform, major, minor, build;
        const char* servicePack;
        std::string id;
    };
    // Platform 1 needs the minor version to choose a name: 4.10 gives Win98 and 4.0 gives Win95.
    // An unknown platform leaves the name out but keeps the rest.
    const Row rows[] = {
        {"Windows 7 SP1", 2, 6, 1, 7601, "Service Pack 1", "2-WinNTService Pack 1(6.1.7601)"},
        {"Windows 98", 1, 4, 10, 2222, "A", "2-Win98A(4.10.2222)"},
        {"Windows 95", 1, 4, 0, 950, "", "2-Win95(4.0.950)"},
        {"Win32s", 0, 3, 1, 0, "", "2-Win32s(3.1.0)"},
        {"an unknown platform has no name", 9, 1, 2, 3, "x", "2-x(1.2.3)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        OSVERSIONINFOA info{};
        // By the Windows convention the structure states its own size, and the zeroing above
        // leaves that field at 0.
        info.dwOSVersionInfoSize = sizeof info;
        info.dwPlatformId = row.platform;
        info.dwMajorVersion = row.major;
        info.dwMinorVersion = row.minor;
        info.dwBuildNumber = row.build;
        std::snprintf(info.szCSDVersion, sizeof info.szCSDVersion, "%s", row.servicePack);
        SdSetVersionInfo(&info);
        EXPECT_EQ(row.id, CScannerHttpSession::GetClientId());
    }
    // Null ends the override, so later code in the same process no longer sees the last row's
    // made-up system.
    SdSetVersionInfo(nullptr);
}

} // namespace
