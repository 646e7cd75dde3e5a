// The answer parsers over answers fed from memory: lengths, cut-off answers and the stop at the image data.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/netsource/core/ScannerAnswerHook.h"

namespace {

using Hook = CScannerHttpSessionTestHook;

// Each row gives the header lines of an image answer and where reading has to stop. The image
// bytes follow "Y_IMAGE_DATA=" directly, so one byte read too many would be lost to the image. The
// first row counts 12 bytes for the result line, 14 for the data count and 13 for the last key,
// which makes 39.
TEST(ScannerAnswerParseTest, ImageHeaderTable) {
    struct Row {
        const char* why;
        std::string answer;
        bool imageReached;
        bool dataBytesSeen;
        unsigned dataBytes;
        std::size_t consumed;   ///< where the parser stops: at the first image byte when it reached the data
        bool malformed = false; ///< a data count no answer can hold
    };
    // With 300 bytes before its "=", this key makes the parser give up after 257 bytes, so the
    // image key on the next line is never reached.
    const std::string longKey(300, 'K');
    const Row rows[] = {
        {"stops at the first image byte", "Y_RESULT=0\r\nY_DATA_BYTE=5\nY_IMAGE_DATA=ABCDE", true, true, 5,
         39},
        {"a line without a key is skipped", "junk line\nY_IMAGE_DATA=\x01\x02", true, false, 0, 23},
        {"an overlong key ends the answer", longKey + "=1\nY_IMAGE_DATA=x", false, false, 0, 257},
        {"the data count on a cut-off last line", "Y_DATA_BYTE=7", false, true, 7, 13},
        {"a key cut off before its value", "Y_DATA_BYTE=", false, false, 0, 12},
        {"a negative data count is malformed", "Y_DATA_BYTE=-9\nY_IMAGE_DATA=", true, true, 0, 28, true},
        {"a data count beyond the int range is malformed", "Y_DATA_BYTE=2147483648\nY_IMAGE_DATA=", true,
         true, 0, 36, true},
        {"the largest int is a count", "Y_DATA_BYTE=2147483647\nY_IMAGE_DATA=", true, true, 2147483647u, 36},
        {"a minus zero is no data", "Y_DATA_BYTE=-0\nY_IMAGE_DATA=", true, true, 0, 28},
        {"an empty answer", "", false, false, 0, 0},
    };
    // No server is needed, because the hook feeds the bytes from memory. One session serves all
    // rows, as Hook::Parse sets the read offset and the Y codes back for each answer.
    CScannerHttpSession session(nullptr, CScannerHttpSession::kUserAgent, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const Hook::Result r = Hook::Parse(session, Hook::GetImage, row.answer);
        // The parser answers true in every row, even for an empty or malformed answer. Whether the
        // image can be read shows only in imageReached, dataBytesSeen and malformed.
        EXPECT_TRUE(r.parsed);
        EXPECT_EQ(row.imageReached, r.imageReached);
        EXPECT_EQ(row.dataBytesSeen, r.dataBytesSeen);
        // A refused count stays 0 with dataBytesSeen set, so "-9" and "-0" give the same count and
        // only malformed tells them apart.
        EXPECT_EQ(row.dataBytes, r.dataBytes);
        EXPECT_EQ(row.consumed, r.consumed);
        EXPECT_EQ(row.malformed, r.malformed);
    }
}

// A refused count of page bytes is left at 0, so -3072 never shows up as a huge unsigned number;
// malformed separates it from a real 0.
TEST(ScannerAnswerParseTest, PageBytesNoAnswerCanHoldAreMalformed) {
    struct Row {
        const char* why;
        std::string answer;
        unsigned rowBytes;
        bool malformed;
    } rows[] = {
        {"whole page bytes", "Y_RESULT=0\nY_ROWBYTES=3072\n", 3072, false},
        {"page bytes below 0", "Y_RESULT=0\nY_ROWBYTES=-3072\n", 0, true},
        {"page bytes beyond the int range", "Y_RESULT=0\nY_ROWBYTES=99999999999\n", 0, true},
    };
    CScannerHttpSession session(nullptr, CScannerHttpSession::kUserAgent, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const Hook::Result r = Hook::Parse(session, Hook::BeginGetImage, row.answer);
        EXPECT_EQ(row.rowBytes, r.rowBytes);
        EXPECT_EQ(row.malformed, r.malformed);
    }
}

TEST(ScannerAnswerParseTest, LinesAreCutAndValuesRead) {
    CScannerHttpSession session(nullptr, CScannerHttpSession::kUserAgent, nullptr);

    // One line ends in "\r\n" and the other in "\n": the carriage return must not become part of
    // the name, and the names keep the order of their lines.
    Hook::Result r = Hook::Parse(session, Hook::IitList, "Y_IIT_NAME_1=A\r\nY_IIT_NAME_2=B\n");
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), r.names);
    EXPECT_FALSE(r.malformed);

    // The length of 92 is given because the text holds a zero byte, at which a string made from
    // the bare literal would end. It has to be counted again whenever the text changes.
    r = Hook::Parse(session, Hook::ReadyScanPage,
                    std::string("Y_READY=2\nY_PIXEL_WIDTH=-5\nY_PIXEL_HEIGHT=4294967296\nY_RESULT=16409\n"
                                "Y_STATUS=3\0x\nY_RECOVER=1",
                                92));
    EXPECT_EQ(2, r.ready);
    // Pixel sizes are brought into range instead: a width of -5 becomes 0, and a height of
    // 4294967296, which would wrap to 0 in 32 bits, becomes the largest int.
    EXPECT_EQ(0u, r.width);
    EXPECT_EQ(2147483647u, r.height);
    EXPECT_EQ(16409, r.yResult);
    // The value ends at the zero byte, so the "x" after it has no effect and the next line is
    // still read.
    EXPECT_EQ(3, r.yStatus);
    // The last line has no line feed, and its value counts all the same.
    EXPECT_EQ(1, r.yRecover);

    r = Hook::Parse(session, Hook::BeginGetImage, "Y_ROWBYTES=100\n");
    EXPECT_EQ(100u, r.rowBytes);
    // Hook::Parse sets the three Y codes to 0 before it parses, so the 16409 of the answer before
    // is gone.
    EXPECT_EQ(0, r.yResult) << "the codes of an earlier answer are not kept";
}

TEST(ScannerAnswerParseTest, AnOverlongLineMakesTheAnswerMalformed) {
    // A line is at most 4096 bytes (and the "\r" of its end): one longer is no line of an answer,
    // and is not read on; the answer fails as malformed, whatever the command.
    struct Row {
        const char* why;
        Hook::Kind kind;
        std::string answer;
        bool malformed;
        std::size_t consumedAtMost;
    };
    // The key with its "=" takes 13 bytes, so 4083 letters fill the line to exactly 4096; the
    // second row adds one more "n" to pass the bound.
    const std::string name4096 = "Y_IIT_NAME_1=" + std::string(4096 - 13, 'n');
    // The text commands may read 4098 bytes at most, two more than the bound. For the image header
    // the 12 bytes of "Y_DATA_BYTE=" come on top, which gives 4110. The accepted answer is 4113
    // bytes long, so its 5000 sets no real limit.
    const Row rows[] = {
        {"a name line at the bound", Hook::IitList, name4096 + "\r\nY_IIT_NAME_2=B\n", false, 5000},
        {"a name line one byte past it", Hook::IitList, name4096 + "n\nY_IIT_NAME_2=B\n", true, 4098},
        {"a long last line without its line feed", Hook::ReadyScanPage, "Y_PAD=" + std::string(9000, 'p'),
         true, 4098},
        {"an image header value past it", Hook::GetImage,
         "Y_DATA_BYTE=" + std::string(5000, '1') + "\nY_IMAGE_DATA=", true, 4110},
    };
    CScannerHttpSession session(nullptr, CScannerHttpSession::kUserAgent, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const Hook::Result r = Hook::Parse(session, row.kind, row.answer);
        EXPECT_EQ(row.malformed, r.malformed);
        EXPECT_LE(r.consumed, row.consumedAtMost) << "an overlong line is not read to its end";
        // Both names must be there: a line at the bound is taken whole, and the line after it is
        // still found.
        if (!row.malformed && row.kind == Hook::IitList) {
            EXPECT_EQ(2u, r.names.size());
        }
    }
}

// Only 0, 1 and 2 are states. Each other value has to fail as malformed and not pass for one of
// them, as the empty value or "0x" would if they were read as 0.
TEST(ScannerAnswerParseTest, AReadyStateThatIsNotOneOfTheProtocolsIsMalformed) {
    struct Row {
        const char* why;
        std::string value;
        bool malformed;
        int ready;
    } rows[] = {
        {"ready", "0", false, 0},
        {"not ready", "1", false, 1},
        {"stopping", "2", false, 2},
        {"a negative state is none the protocol has", "-1", true, -1},
        {"one past stopping", "3", true, -1},
        {"the largest int", "2147483647", true, -1},
        {"beyond the int range", "99999999999999999999", true, -1},
        {"one past the largest int", "2147483648", true, -1},
        {"no digits", "", true, -1},
        {"text after the digits", "0x", true, -1},
        {"a sign alone", "-", true, -1},
    };
    CScannerHttpSession session(nullptr, CScannerHttpSession::kUserAgent, nullptr);
    for (const Row& row : rows) {
        // Both readiness questions run through the same rows, since a state has to mean the same
        // for the job and for the page.
        for (Hook::Kind kind : {Hook::ReadyBeginJob, Hook::ReadyScanPage}) {
            SCOPED_TRACE(std::string(row.why) + (kind == Hook::ReadyBeginJob ? " (job)" : " (page)"));
            const Hook::Result r = Hook::Parse(session, kind, "Y_RESULT=0\nY_READY=" + row.value + "\n");
            EXPECT_EQ(row.malformed, r.malformed);
            // The -1 in the malformed rows only fills the column and is not compared.
            if (!row.malformed) {
                EXPECT_EQ(row.ready, r.ready);
            }
        }
    }
}

// "Y_ROWBYTES=33" may be the start of 3300 and is a valid number by itself, so only the missing
// line feed gives it away. A carriage return alone does not end a line, and an empty answer has no
// line that could be cut.
TEST(ScannerAnswerParseTest, ALastLineWithoutItsLineFeedWasCutOff) {
    // An answer whose length ends inside a line may have lost digits of a number: it is told apart
    // from one that ends with its last line feed.
    struct Row {
        const char* why;
        const char* answer;
        bool cutOff;
    };
    const Row rows[] = {
        {"ends inside a number", "Y_RESULT=0\nY_ROWBYTES=33", true},
        {"ends with its line feed", "Y_RESULT=0\nY_ROWBYTES=3300\n", false},
        {"ends with a carriage return only", "Y_RESULT=0\nY_ROWBYTES=3300\r", true},
        {"a line feed of an empty last line", "Y_RESULT=0\n\n", false},
        {"an empty answer", "", false},
        {"ends inside a key", "Y_RESULT=0\nY_ROW", true},
    };
    CScannerHttpSession session(nullptr, CScannerHttpSession::kUserAgent, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const Hook::Result r = Hook::Parse(session, Hook::BeginGetImage, row.answer);
        EXPECT_EQ(row.cutOff, r.cutOff);
    }
}

} // namespace
