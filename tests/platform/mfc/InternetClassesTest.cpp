#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/WinError.h"
#include "platform/mfc/CHttpConnection.h"
#include "platform/mfc/CHttpFile.h"
#include "platform/mfc/CInternetException.h"
#include "platform/mfc/CInternetSession.h"
#include "tests/platform/inet/RawAnswerServer.h"
#include "tests/platform/inet/RefusingPort.h"
#include "tools/scanserver/ScanServer.h"

namespace {

// Runs `step` and answers the error of the CInternetException* it throws, 0 when none.
template <class Step> DWORD thrownError(Step step) {
    try {
        step();
    } catch (CInternetException* e) {
        const DWORD error = e->m_dwError;
        e->Delete();
        return error;
    }
    return 0;
}

TEST(InternetClassesTest, PostAndReadTheAnswerLineByLine) {
    scanserver::ScanServer server;
    ASSERT_TRUE(server.start(0));
    server.setScanners({"First", "Second"});
    CInternetSession session("Agent/2", 1, INTERNET_OPEN_TYPE_DIRECT);
    std::unique_ptr<CHttpConnection> connection(
        session.GetHttpConnection("127.0.0.1", server.port(), "u", "p"));
    std::unique_ptr<CHttpFile> file(connection->OpenRequest(CHttpConnection::HTTP_VERB_POST,
                                                            "/cgi-bin/VurNetScanCGI.exe", nullptr, 1, nullptr,
                                                            "HTTP/1.0", INTERNET_FLAG_RELOAD));
    EXPECT_EQ("POST", file->GetVerb());
    ASSERT_TRUE(file->AddRequestHeaders("X-One: 1\r\n", HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
    const std::string body = "X_PROTOCOL=140&X_COMMAND=GET_IIT_LIST";
    file->SendRequestEx(static_cast<DWORD>(body.size()));
    file->Write(body.data(), static_cast<UINT>(body.size()));
    file->EndRequest();
    DWORD status = 0;
    ASSERT_TRUE(file->QueryInfoStatusCode(status));
    EXPECT_EQ(200u, status);

    std::string line;
    ASSERT_TRUE(file->ReadString(line));
    EXPECT_EQ("Y_RESULT=0", line);
    char buffer[8];
    ASSERT_NE(nullptr, file->ReadString(buffer, sizeof buffer));
    EXPECT_STREQ("Y_STATU", buffer) << "a line longer than the buffer is cut to its room";
    ASSERT_NE(nullptr, file->ReadString(buffer, sizeof buffer));
    EXPECT_STREQ("S=0\n", buffer) << "the buffer form keeps the line feed";
    std::vector<std::string> rest;
    while (file->ReadString(line))
        rest.push_back(line);
    EXPECT_EQ((std::vector<std::string>{"Y_RECOVER=0", "Y_IIT_NUMBER=2", "Y_IIT_NAME_1=First",
                                        "Y_IIT_NAME_2=Second"}),
              rest);
    EXPECT_EQ(nullptr, file->ReadString(buffer, sizeof buffer));

    const auto log = server.requests();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("HTTP/1.0", log[0].version);
    EXPECT_EQ("Agent/2", log[0].header("User-Agent"));
    EXPECT_EQ("1", log[0].header("X-One"));
    EXPECT_EQ(body, log[0].body);
}

TEST(InternetClassesTest, FailuresAreThrownWithTheirCode) {
    CInternetSession session("A", 1, INTERNET_OPEN_TYPE_DIRECT);
    const inettest::RefusingPort refusing;
    std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", refusing.port()));
    std::unique_ptr<CHttpFile> file(connection->OpenRequest(CHttpConnection::HTTP_VERB_POST, "/x"));
    file->SendRequestEx(1);
    file->Write("a", 1);
    EXPECT_EQ(ERROR_INTERNET_CANNOT_CONNECT, thrownError([&] { file->EndRequest(); }));
    DWORD status = 1;
    EXPECT_FALSE(file->QueryInfoStatusCode(status));
    EXPECT_EQ(0u, status);

    EXPECT_EQ(ERROR_INTERNET_INVALID_URL, thrownError([&] { delete session.GetHttpConnection("bad host"); }));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, thrownError([&] { delete connection->OpenRequest(7, "/x"); }));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, thrownError([] {
                  CInternetSession proxyWithoutName("A", 1, INTERNET_OPEN_TYPE_PROXY, nullptr);
              }));

    file->Close();
    EXPECT_EQ(ERROR_INTERNET_OPERATION_CANCELLED, thrownError([&] {
                  char c;
                  file->Read(&c, 1);
              }))
        << "reading a closed request";
}

TEST(InternetClassesTest, ALineLongerThanTheBoundIsRefusedAfterReadingLittleMore) {
    // The bound holds whatever the server sends: 64 MB without a line feed costs the reader a few
    // kilobytes of line and a bounded read-ahead, never the whole answer.
    constexpr std::size_t kHuge = 64u << 20;
    struct Row {
        const char* why;
        std::size_t lineBytes; ///< bytes of 'a' before the line feed (kHuge: no line feed at all)
        std::size_t maxChars;
        bool refused;
    };
    const Row rows[] = {
        {"a line at the bound is read", 16, 16, false},
        {"one byte past the bound is refused", 17, 16, true},
        {"the default bound takes a 4 KB line", 4096, CHttpFile::kMaxLineChars, false},
        {"64 MB without a line feed", kHuge, CHttpFile::kMaxLineChars, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const bool endless = row.lineBytes == kHuge;
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(row.lineBytes + (endless ? 0 : 3)) +
            "\r\nConnection: close\r\n\r\n";
        inettest::RawAnswerServer server(head + (endless ? "" : std::string(row.lineBytes, 'a') + "\r\nb"),
                                         endless ? kHuge : 0);
        CInternetSession session("A", 1, INTERNET_OPEN_TYPE_DIRECT);
        std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", server.port()));
        std::unique_ptr<CHttpFile> file(
            connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, "/KQ_WebPath.txt"));
        file->SendRequest();
        std::string line = "x";
        const DWORD error = thrownError([&] { file->ReadString(line, row.maxChars); });
        if (row.refused) {
            EXPECT_EQ(ERROR_HTTP_INVALID_SERVER_RESPONSE, error);
            EXPECT_TRUE(line.empty()) << line.size() << " bytes kept";
        } else {
            EXPECT_EQ(0u, error);
            EXPECT_TRUE(line == std::string(row.lineBytes, 'a')) << line.size() << " bytes read";
            ASSERT_TRUE(file->ReadString(line, row.maxChars)) << "the next line is read as before";
            EXPECT_EQ("b", line);
        }
        file->Close();
        if (endless) {
            // Once the reader has gone, the server's sending fails: what it got rid of before is
            // what the client and the sockets took, far below the answer.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!server.answered() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_TRUE(server.answered());
            EXPECT_LT(server.fillSent(), 16u << 20) << "the client read on past the bound";
        }
    }
}

TEST(InternetClassesTest, ErrorMessageIsCutToTheBuffer) {
    CInternetException e(ERROR_INTERNET_CANNOT_CONNECT);
    char text[256];
    UINT help = 7;
    ASSERT_TRUE(e.GetErrorMessage(text, sizeof text, &help));
    EXPECT_STREQ("A connection with the server could not be established", text);
    EXPECT_EQ(0u, help);
    char small[6];
    ASSERT_TRUE(e.GetErrorMessage(small, sizeof small));
    EXPECT_STREQ("A con", small);
    CInternetException unknown(5);
    EXPECT_FALSE(unknown.GetErrorMessage(text, sizeof text));
    EXPECT_STREQ("", text);
}

} // namespace
