/*
 * Exercises a log that is opened once for the process and then written line by line, with a stamp
 * before the text and a line end after it. Cases open a file in a scratch folder, write through
 * the logger and read the bytes back while the log may still be open. Sizes are checked to the
 * byte, since the cut of long lines and the move to a .bak file both hang on exact limits.
 */
#include "common/LogWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/common/ScratchFolder.h"

namespace {

// Binary mode keeps \r\n as two bytes, which the size checks count on. A file that cannot be
// opened reads as empty text.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// "(yyyy.mm.dd hh:mm:ss)" is 21 bytes.
constexpr size_t kStampBytes = 21;

class LogWriterTest : public ::testing::Test {
protected:
    // Closes the process-wide log before folder_ is destroyed, as gtest runs TearDown ahead of the
    // fixture's destructor.
    void TearDown() override { CloseLogFile(); }
    sdtest::ScratchFolder folder_{"sd_log"};
    // Initialised from folder_, so it has to stay declared after it.
    std::string log_ = folder_.file("scan.log");
};

TEST_F(LogWriterTest, NothingIsWrittenWithoutAnOpenLog) {
    EXPECT_FALSE(IsLogEnabled());
    WriteLog("dropped %d", 1);
    WriteLogLine(log_.c_str(), "dropped too\r\n");
    EXPECT_FALSE(std::filesystem::exists(log_));
}

TEST_F(LogWriterTest, LineCarriesLocalTimeStampAndLineEnd) {
    writeAll(log_, "earlier\r\n");
    ASSERT_TRUE(OpenLogFile(log_.c_str()));
    const std::time_t before = std::time(nullptr);
    WriteLog("page %d of %s", 3, "five");
    const std::time_t after = std::time(nullptr);

    // "earlier\r\n" then "(yyyy.mm.dd hh:mm:ss)page 3 of five\r\n".
    const std::string text = readAll(log_);
    const std::string head = "earlier\r\n", tail = "page 3 of five\r\n";
    ASSERT_EQ(text.size(), head.size() + kStampBytes + tail.size()) << text;
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(head.size() + kStampBytes), tail);
    const std::string stampText = text.substr(head.size(), kStampBytes);
    std::tm stamp{};
    char open = 0, dot1 = 0, dot2 = 0, colon1 = 0, colon2 = 0, close = 0;
    // The separators are read with %c and checked afterwards. The blank in the format matches any
    // run of white space, even none, so position 11 is checked on its own.
    ASSERT_EQ(std::sscanf(stampText.c_str(), "%c%4d%c%2d%c%2d %2d%c%2d%c%2d%c", &open, &stamp.tm_year, &dot1,
                          &stamp.tm_mon, &dot2, &stamp.tm_mday, &stamp.tm_hour, &colon1, &stamp.tm_min,
                          &colon2, &stamp.tm_sec, &close),
              12)
        << stampText;
    EXPECT_EQ(std::string({open, dot1, dot2, colon1, colon2, close}), "(..::)") << stampText;
    EXPECT_EQ(stampText[5], '.'); // two-digit fields are zero-padded: fixed positions
    EXPECT_EQ(stampText[11], ' ');
    EXPECT_EQ(stampText[14], ':');
    // struct tm counts years from 1900 and months from 0; a tm_isdst of -1 lets mktime work out
    // daylight saving.
    stamp.tm_year -= 1900;
    stamp.tm_mon -= 1;
    stamp.tm_isdst = -1;
    const std::time_t written = std::mktime(&stamp); // local time, as the stamp is
    EXPECT_GE(written, before - 1);
    EXPECT_LE(written, after + 1);
}

TEST_F(LogWriterTest, EmptyLinesAreDroppedAndLongOnesCut) {
    ASSERT_TRUE(OpenLogFile(log_.c_str()));
    WriteLog("%s", "");
    EXPECT_EQ(readAll(log_), "");

    struct Case {
        const char* reason;
        std::string text;
        std::string expectedBody;
    };
    const std::string a1021(1021, 'a');
    // 1021 bytes and the line end make 1023. In the last case 1019 bytes leave room for two more,
    // but the first Japanese character takes three in UTF-8, so it is dropped whole.
    const Case cases[] = {
        {"1021 bytes fit with the line end in 1024", a1021, a1021},
        {"longer text is cut to 1021 bytes", std::string(3000, 'b'), std::string(1021, 'b')},
        {"a character across the cut is left out whole", std::string(1019, 'c') + "日本",
         std::string(1019, 'c')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Empties the file while the logger holds it open. The next line must land at offset 0, so
        // the logger has to append and not keep an old position.
        writeAll(log_, "");
        WriteLog("%s", c.text.c_str());
        const std::string text = readAll(log_);
        ASSERT_GE(text.size(), kStampBytes);
        EXPECT_EQ(text.substr(kStampBytes), c.expectedBody + "\r\n");
    }
}

TEST_F(LogWriterTest, RollsOverAboveOneMebibyte) {
    const std::string line = "x"; // written as stamp + "x\r\n": 24 bytes
    const size_t lineBytes = kStampBytes + 3;
    struct Case {
        const char* reason;
        size_t sizeAfterWrite;
        bool rolled;
    };
    const Case cases[] = {
        {"exactly 1 MiB stays", kLogRolloverBytes, false},
        {"one byte more rolls over", kLogRolloverBytes + 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Filled so that the 24-byte line brings the file to the wanted size: 1048576 - 24 =
        // 1048552 bytes for the first case. The limit is judged after the write, as the backup
        // holding the new line shows.
        const std::string earlier(c.sizeAfterWrite - lineBytes, 'e');
        writeAll(log_, earlier);
        writeAll(log_ + ".bak", "an older backup");
        ASSERT_TRUE(OpenLogFile(log_.c_str()));
        WriteLog("%s", line.c_str());
        if (c.rolled) {
            const std::string backup = readAll(log_ + ".bak");
            ASSERT_EQ(backup.size(), c.sizeAfterWrite); // the older backup was replaced
            EXPECT_EQ(backup.compare(0, earlier.size(), earlier), 0);
            EXPECT_EQ(backup.substr(backup.size() - 3), "x\r\n");
            EXPECT_EQ(std::filesystem::file_size(log_), 0u);
            // Logging goes on into the new file.
            EXPECT_TRUE(IsLogEnabled());
            WriteLog("after");
            EXPECT_EQ(readAll(log_).substr(kStampBytes), "after\r\n");
        } else {
            EXPECT_EQ(std::filesystem::file_size(log_), c.sizeAfterWrite);
            EXPECT_EQ(readAll(log_ + ".bak"), "an older backup");
        }
        CloseLogFile();
    }
}

TEST_F(LogWriterTest, LoggingStopsWhenTheNewFileCannotBeCreated) {
    sdtest::ScratchFolder doomed{"sd_log_gone"};
    const std::string log = doomed.file("scan.log");
    // Already at the limit, so one more line of whatever length calls for a rollover.
    writeAll(log, std::string(kLogRolloverBytes, 'e'));
    ASSERT_TRUE(OpenLogFile(log.c_str()));
    // The folder disappears while the file is open: the line still goes to the open file, but
    // neither the move nor the new file can be made.
    std::filesystem::remove_all(doomed.path());
    WriteLog("last line");
    EXPECT_FALSE(IsLogEnabled());
    WriteLog("dropped"); // must not fail or recreate anything
    EXPECT_FALSE(std::filesystem::exists(doomed.path()));
}

TEST_F(LogWriterTest, OpenRefusesBadPaths) {
    EXPECT_FALSE(OpenLogFile(nullptr));
    EXPECT_FALSE(OpenLogFile(folder_.file("no/such/folder/x.log").c_str()));
    // This folder exists, so it is the 300-character name that has to be refused.
    EXPECT_FALSE(OpenLogFile((folder_.path() + "/" + std::string(300, 'n')).c_str()));
    EXPECT_FALSE(IsLogEnabled());
}

} // namespace
