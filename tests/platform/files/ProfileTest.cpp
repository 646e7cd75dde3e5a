// Profile (ini) functions: reads, writes and the exact text they leave in the file.
#include "platform/files/Profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "tests/platform/files/FilesTestSupport.h"

namespace {

using sdtest::readAll;
using sdtest::writeAll;

// Shared by the string and the integer reading tests, so a changed line can affect the rows of
// both. Type stands in two sections with different values, 3 and 9, to show that a lookup stays
// inside its own section.
constexpr char kSample[] = "; settings of the application\n"
                           "[Settings]\n"
                           "Path=/home/user/scans/\n"
                           "Type = 3\n"
                           "Quoted=\"  spaced value  \"\n"
                           "Single='x'\n"
                           "Empty=\n"
                           "Negative=-12\n"
                           "Plus=+7\n"
                           "Trailing=42abc\n"
                           "Letters=abc\n"
                           "Hex=0x1F\n"
                           "Spaces=   15   \n"
                           "EmptyQuotes=\"\"\n"
                           "Tabbed=\tvalue\t\n"
                           "QuotedTab=\"q\"\t\n"
                           "\n"
                           "[Other]\n"
                           "Type=9\n";

// Reads one value and checks on the way that the returned count equals the length up to the
// terminator. The size must be at least 1, because the length is taken from the buffer and needs a
// terminator there. Lists, which hold zero bytes between their items, have to be read directly.
std::string readString(const std::string& file, const char* section, const char* key, const char* def,
                       DWORD size = 260) {
    // The '#' fill keeps a missing terminator from being hidden by a buffer that was zero to begin
    // with.
    std::vector<char> buffer(size, '#');
    DWORD n = GetPrivateProfileStringA(section, key, def, buffer.data(), size, file.c_str());
    EXPECT_EQ(n, std::char_traits<char>::length(buffer.data()));
    return std::string(buffer.data(), n);
}

TEST(ProfileTest, ReadsValuesAndDefaults) {
    sdtest::Scratch dir;
    std::string file = dir.file("app.ini");
    writeAll(file, kSample);
    struct Row {
        const char* why;
        // The file is part of the row so that one row can name a file that does not exist.
        std::string file;
        const char* section;
        const char* key;
        const char* def;
        const char* expected;
    };
    // The default "d" differs from the expected values of the rows that find their key, so a
    // lookup that wrongly falls back to it is noticed. The last row expects "d" itself, because a
    // comment line must not be found as a key.
    const Row rows[] = {
        {"plain value", file, "Settings", "Path", "d", "/home/user/scans/"},
        {"section and key ignore case", file, "sETTINGS", "pATH", "d", "/home/user/scans/"},
        {"blanks around key and value trimmed", file, "Settings", "type", "d", "3"},
        {"first matching section wins", file, "other", "Type", "d", "9"},
        {"double quotes removed, inner blanks kept", file, "Settings", "Quoted", "d", "  spaced value  "},
        {"single quotes removed", file, "Settings", "Single", "d", "x"},
        {"present but empty is empty, not the default", file, "Settings", "Empty", "d", ""},
        {"empty double quotes give an empty value", file, "Settings", "EmptyQuotes", "d", ""},
        {"tabs around the value trimmed", file, "Settings", "Tabbed", "d", "value"},
        {"a tab after the closing quote is trimmed before the quotes go", file, "Settings", "QuotedTab", "d",
         "q"},
        {"absent key gives default", file, "Settings", "Missing", "fallback", "fallback"},
        {"absent section gives default", file, "Nowhere", "Path", "fallback", "fallback"},
        {"absent file gives default", dir.file("none.ini"), "Settings", "Path", "fallback", "fallback"},
        {"null default gives empty", file, "Settings", "Missing", nullptr, ""},
        {"trailing blanks of the default dropped", file, "Settings", "Missing", "dflt   ", "dflt"},
        {"trailing tab of the default dropped", file, "Settings", "Missing", "dflt\t", "dflt"},
        {"comment line is no key", file, "Settings", "; settings of the application", "d", "d"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(readString(row.file, row.section, row.key, row.def), row.expected);
    }
}

TEST(ProfileTest, ReadsLeadingIntegers) {
    sdtest::Scratch dir;
    std::string file = dir.file("app.ini");
    writeAll(file, kSample);
    struct Row {
        const char* why;
        const char* key;
        INT def;
        int expected;
    };
    // Two cases are easily confused: a value with text but no digits gives 0, while an empty value
    // counts as absent and gives the default. The default 5 is not the number stored under any key
    // read here, so the two outcomes can be told apart.
    const Row rows[] = {
        {"blanks around the number", "Type", 5, 3},
        {"negative number", "Negative", 5, -12},
        {"explicit plus", "Plus", 5, 7},
        {"trailing text ignored", "Trailing", 5, 42},
        {"no digits at all gives 0", "Letters", 5, 0},
        {"empty value gives the default", "Empty", 5, 5},
        {"absent key gives the default", "Missing", -3, -3},
        {"hexadecimal after 0x", "Hex", 5, 31},
        {"leading and trailing blanks", "Spaces", 5, 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The function returns an unsigned number, so -12 arrives as 4294967284; the cast turns it
        // back for the comparison.
        EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("Settings", row.key, row.def, file.c_str())),
                  row.expected);
    }
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("Settings", "Type", 11, dir.file("none.ini").c_str())),
              11);
}

TEST(ProfileTest, AnIntegerBeyond32BitsGivesTheDefaultNeverAWrappedNumber) {
    sdtest::Scratch dir;
    std::string file = dir.file("wide.ini");
    struct Row {
        const char* why;
        const char* value;
        UINT expected;
        bool refused; ///< the default came in place of a number too wide to hold
    };
    // The accepted range runs from -2147483648 to 4294967295, the signed and unsigned 32-bit
    // ranges joined. INT_MIN and 2^31 therefore give the same bits, 0x80000000. Width is judged by
    // value and not by digit count, which the rows with leading zeros check.
    const Row rows[] = {
        {"2^32 + 18950 would wrap to 18950", "4294986246", 77, true},
        {"twenty digits", "99999999999999999999", 77, true},
        {"too wide, with trailing text", "99999999999999999999abc", 77, true},
        {"below INT_MIN", "-2147483649", 77, true},
        {"nine hexadecimal digits", "0x100000000", 77, true},
        {"the widest unsigned number", "4294967295", 0xFFFFFFFFu, false},
        {"2^31, read as unsigned", "2147483648", 0x80000000u, false},
        {"INT_MIN", "-2147483648", 0x80000000u, false},
        {"the widest hexadecimal number", "0xFFFFFFFF", 0xFFFFFFFFu, false},
        {"leading zeros do not count", "000000000000000000042", 42, false},
        {"leading hexadecimal zeros do not count", "0x0000000001F", 31, false},
        {"trailing text after a number that fits", "12ab", 12, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(WritePrivateProfileStringA("Debug", "value", row.value, file.c_str()));
        // The last error is cleared after the write and before the read, so that what is found
        // below was set by the read alone. 77 is not the expected number of any row that fits, so
        // it always stands for a refusal.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetPrivateProfileIntA("Debug", "value", 77, file.c_str()), row.expected);
        EXPECT_EQ(GetLastError(), row.refused ? ERROR_INVALID_DATA : ERROR_SUCCESS);
    }
}

TEST(ProfileTest, CutsStringsToTheBuffer) {
    sdtest::Scratch dir;
    std::string file = dir.file("long.ini");
    std::string value300(300, 'v');
    // 258 ASCII bytes then "é" (2 bytes): a cut at 259 would split the character.
    std::string splitting = std::string(258, 'a') + "\xC3\xA9" + "zz";
    writeAll(file, "[S]\nLong=" + value300 + "\nUtf8=" + splitting + "\n");

    std::string got = readString(file, "S", "Long", "", 260);
    EXPECT_EQ(got, std::string(259, 'v')) << "259 characters come back from a 260-byte buffer";
    // This has to follow the read directly, since a later profile call may set the last error
    // anew.
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);

    EXPECT_EQ(readString(file, "S", "Utf8", "", 260), std::string(258, 'a'))
        << "a UTF-8 character is never split";
    // A buffer of 1 holds the terminator and nothing else.
    EXPECT_EQ(readString(file, "S", "Long", "", 1), "");
    EXPECT_EQ(readString(file, "S", "Missing", "defaultvalue", 5), "defa") << "defaults are cut too";
    char untouched = '#';
    // Size 0 is called directly because readString needs a terminator to measure. With no room
    // even for that, the function must leave the byte alone and answer 0.
    EXPECT_EQ(GetPrivateProfileStringA("S", "Long", "", &untouched, 0, file.c_str()), 0u);
    EXPECT_EQ(untouched, '#');
}

TEST(ProfileTest, ReadsCrLfFilesAndByteOrderMark) {
    sdtest::Scratch dir;
    std::string file = dir.file("crlf.ini");
    // The byte-order mark stands right before the first header and must not hide that section. The
    // path ends in a backslash followed by CR LF, so the reader has to drop the CR and keep the
    // backslash.
    writeAll(file, "\xEF\xBB\xBF[Settings]\r\nPath=C:\\scans\\\r\nUnit=2\r\n\r\n[Next]\r\nA=b\r\n");
    EXPECT_EQ(readString(file, "Settings", "Path", "d"), "C:\\scans\\");
    EXPECT_EQ(GetPrivateProfileIntA("Settings", "Unit", 0, file.c_str()), 2u);
    EXPECT_EQ(readString(file, "Next", "A", "d"), "b");
    // A write keeps the file's CR LF line ends and its byte-order mark.
    ASSERT_TRUE(WritePrivateProfileStringA("Settings", "Unit", "3", file.c_str()));
    EXPECT_EQ(readAll(file), "\xEF\xBB\xBF[Settings]\r\nPath=C:\\scans\\\r\nUnit=3\r\n\r\n[Next]\r\nA=b\r\n");
}

TEST(ProfileTest, WritesKeepTheRestOfTheFile) {
    sdtest::Scratch dir;
    std::string file = dir.file("w.ini");
    writeAll(file, "; comment stays\n"
                   "[Settings]\n"
                   "Path=/a/\n"
                   "JPEG Quality=1\n"
                   "\n"
                   "[Other]\n"
                   "K=v\n");
    // expected is the whole file after the step, so a change anywhere else in the text is noticed
    // too.
    struct Step {
        const char* why;
        const char* section;
        const char* key;
        const char* value;
        const char* expected;
    };
    // The steps run on one file and each starts from the text the one before it left, so their
    // order is fixed and a new step changes the expected text of those after it. Removing [Other]
    // also takes the blank line behind its last entry; the one before its header belongs to
    // [Settings] and stays.
    const Step steps[] = {
        {"a key present is replaced in its line, keeping its spelling", "settings", "jpeg quality", "2",
         "; comment stays\n[Settings]\nPath=/a/\nJPEG Quality=2\n\n[Other]\nK=v\n"},
        {"a new key goes after the last entry of its section", "Settings", "Unit", "1",
         "; comment stays\n[Settings]\nPath=/a/\nJPEG Quality=2\nUnit=1\n\n[Other]\nK=v\n"},
        {"a new section is appended after a blank line", "New", "Startup", "1",
         "; comment stays\n[Settings]\nPath=/a/\nJPEG "
         "Quality=2\nUnit=1\n\n[Other]\nK=v\n\n[New]\nStartup=1\n"},
        {"a null value removes the key", "Settings", "Path", nullptr,
         "; comment stays\n[Settings]\nJPEG Quality=2\nUnit=1\n\n[Other]\nK=v\n\n[New]\nStartup=1\n"},
        {"a null key removes the section", "Other", nullptr, nullptr,
         "; comment stays\n[Settings]\nJPEG Quality=2\nUnit=1\n\n[New]\nStartup=1\n"},
        {"an empty value is written as such", "New", "Empty", "",
         "; comment stays\n[Settings]\nJPEG Quality=2\nUnit=1\n\n[New]\nStartup=1\nEmpty=\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        // ASSERT rather than EXPECT, because the later steps would compare against a text that was
        // never reached.
        ASSERT_TRUE(WritePrivateProfileStringA(step.section, step.key, step.value, file.c_str()));
        EXPECT_EQ(readAll(file), step.expected);
    }
    // The key was replaced under another spelling, and it must still be found under a third.
    EXPECT_EQ(readString(file, "SETTINGS", "JPEG QUALITY", "d"), "2");
}

TEST(ProfileTest, WritesThroughASymbolicLink) {
    sdtest::Scratch dir;
    writeAll(dir.file("real.ini"), "[S]\nA=1\n");
    std::filesystem::create_symlink(dir.file("real.ini"), dir.file("link.ini"));
    // Writing a new file and renaming it over the given name would turn the link into a plain file
    // and leave real.ini at its old value. The two checks below look for each half of that.
    ASSERT_TRUE(WritePrivateProfileStringA("S", "A", "2", dir.file("link.ini").c_str()));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ini"))) << "the link stays a link";
    EXPECT_EQ(readAll(dir.file("real.ini")), "[S]\nA=2\n");
}

TEST(ProfileTest, CreatesAMissingFileButNotItsFolder) {
    sdtest::Scratch dir;
    std::string file = dir.file("fresh.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("Settings", "Type", "4", file.c_str()));
    // The new file starts with the header itself, without the blank line that sets off a section
    // appended to existing text.
    EXPECT_EQ(readAll(file), "[Settings]\nType=4\n");

    // Two folder levels are missing here. The write must fail and say so through the last error
    // instead of making them.
    std::string deep = dir.file("missing/sub/x.ini");
    EXPECT_FALSE(WritePrivateProfileStringA("Settings", "Type", "4", deep.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(ProfileTest, RefusesTextThatWouldBreakTheFile) {
    sdtest::Scratch dir;
    std::string file = dir.file("safe.ini");
    writeAll(file, "[S]\nA=1\n");
    struct Row {
        const char* why;
        const char* section;
        const char* key;
        const char* value;
    };
    // Each row holds text that could not be read back as it was given. Key "A=B" with value "1",
    // for example, would make the line "A=B=1", which reads as key A.
    const Row rows[] = {
        {"carriage return in a key", "S", "A\r", "1"},
        {"'=' in a key would change the key", "S", "A=B", "1"},
        {"key starting with ';' would read as a comment", "S", ";A", "1"},
        {"']' in a section would end the header early", "S]x", "A", "1"},
        {"null section", nullptr, "A", "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_FALSE(WritePrivateProfileStringA(row.section, row.key, row.value, file.c_str()));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        // A refusal must come before anything reaches the file, so the text is compared after each
        // row.
        EXPECT_EQ(readAll(file), "[S]\nA=1\n");
    }
}

// A value with line breaks (a comment typed over several lines) is kept on its key's one line and
// read back as it was given; a one-line value is written exactly as before.
TEST(ProfileTest, ValuesWithLineBreaksStayOnTheirKeysLineAndReadBackTheSame) {
    sdtest::Scratch dir;
    std::string file = dir.file("comment.ini");
    struct Row {
        const char* why;
        std::string value;
        std::string line; // the key's line in the file
    };
    // A value with CR or LF is put in double quotes, with a break written as \r or \n and a
    // backslash doubled. A value without a break is written raw, so its backslashes stay single. A
    // value that has quotes of its own gets a second pair, because the reader takes one pair off.
    const Row rows[] = {
        {"a one-line value as it is", "first line", "K=first line"},
        {"a one-line value's backslashes as they are", "C:\\scans\\new", "K=C:\\scans\\new"},
        {"Enter in an edit gives CR LF", "first line\r\nsecond line\r\nthird",
         "K=\"first line\\r\\nsecond line\\r\\nthird\""},
        {"a lone line feed, and one at the end", "a\nb\n", "K=\"a\\nb\\n\""},
        {"a backslash beside a break is told from an escape", "C:\\new\r\nx\\", "K=\"C:\\\\new\\r\\nx\\\\\""},
        {"a line that would be taken for a section stays inside the value", "1\n[T]\nB=2",
         "K=\"1\\n[T]\\nB=2\""},
        {"a value in quotes keeps them", "\"quoted\"", "K=\"\"quoted\"\""},
        {"blanks round a broken value are kept", "  indented\n", "K=\"  indented\\n\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Each row starts from the same text, so K is a new key every time and its line lands
        // right after A.
        writeAll(file, "[S]\nA=1\n");
        ASSERT_TRUE(WritePrivateProfileStringA("S", "K", row.value.c_str(), file.c_str()));
        EXPECT_EQ(readAll(file), "[S]\nA=1\n" + row.line + "\n");
        EXPECT_EQ(readString(file, "S", "K", "dflt"), row.value);
        EXPECT_EQ(readString(file, "S", "A", "dflt"), "1") << "the key before it is untouched";
    }

    // The reader's buffer bounds the text given back, not the escaped line: 255 bytes with line
    // breaks take more than 260 in the file and come back whole; a longer text is cut.
    std::string comment;
    // A CR LF goes in whenever the length is 48 past a multiple of 50, that is at 48, 98, 148, 198
    // and 248, and single characters fill up to exactly 255. That makes five breaks.
    while (comment.size() < 255)
        comment += comment.size() % 50 == 48 ? "\r\n" : "x";
    comment.resize(255);
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", comment.c_str(), file.c_str()));
    // Each break takes 4 bytes in the file instead of 2, so the 255 bytes grow to 265, and to 267
    // with the quotes. With "K=", the line end and the 8 bytes of "[S]" and "A=1" the file has
    // 278.
    EXPECT_GT(readAll(file).size(), 270u);
    EXPECT_EQ(readString(file, "S", "K", "dflt", 260), comment);
    // The cut counts decoded bytes: the 259 kept are the first 255, the CR LF and two more
    // characters.
    const std::string longer = comment + "\r\n" + comment;
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", longer.c_str(), file.c_str()));
    EXPECT_EQ(readString(file, "S", "K", "dflt", 260), longer.substr(0, 259));
}

TEST(ProfileTest, ListsSectionsKeysAndEntries) {
    sdtest::Scratch dir;
    std::string file = dir.file("list.ini");
    // [one] repeats [One] in another case. Lookups below must treat the two as one name and take
    // the first, so D=4 never appears in a list.
    writeAll(file, "[One]\nA=1\nB = 2\n[Two]\nC=3\n[one]\nD=4\n");
    char buffer[64];
    DWORD n = GetPrivateProfileSectionNamesA(buffer, sizeof buffer, file.c_str());
    // A list ends each item with a zero byte and the whole with one more. The count takes in the
    // items' zeros but not the last one, so n is 8 here and n + 1 bytes are compared. The explicit
    // 9 is needed because a plain literal would end at its first zero.
    EXPECT_EQ(std::string(buffer, n + 1), std::string("One\0Two\0\0", 9))
        << "a repeated section is listed once";
    n = GetPrivateProfileStringA("one", nullptr, "", buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(std::string(buffer, n + 1), std::string("A\0B\0\0", 5));
    // Entries come back as written, blanks included, so "B = 2" keeps them, whereas the key list
    // above gives the bare "B".
    n = GetPrivateProfileSectionA("One", buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(std::string(buffer, n + 1), std::string("A=1\0B = 2\0\0", 11));
    // A list cut to a 6-byte buffer ends with two zero bytes and answers size - 2.
    n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, 6, file.c_str());
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buffer, 6), std::string("One\0\0\0", 6));

    // The literal's own terminator supplies the second zero that ends the list.
    const char entries[] = "X=9\0Y=8\0";
    // The entries given replace all those of the section: C=3 goes, while the header and the
    // sections around it stay as they were.
    ASSERT_TRUE(WritePrivateProfileSectionA("Two", entries, file.c_str()));
    EXPECT_EQ(readAll(file), "[One]\nA=1\nB = 2\n[Two]\nX=9\nY=8\n[one]\nD=4\n");
}

// Every list form, at every buffer size up to the whole list: nothing is written past the
// buffer, a cut list ends with two zero bytes and answers size - 2, and what it keeps is the
// start of the whole list.
TEST(ProfileTest, ListsCutToEveryBufferSize) {
    sdtest::Scratch dir;
    std::string file = dir.file("cut.ini");
    writeAll(file, "[Settings]\nAb=1\nCde=22\n[Other]\n[X]\nk=\xE6\x97\xA5\n");
    // Widening byte by byte is correct for ASCII paths alone, so the scratch path has to be ASCII.
    std::u16string wfile(file.begin(), file.end());
    // This many '#' bytes are placed behind the size passed to the function, and any of them
    // changed means it wrote too far.
    constexpr DWORD kGuard = 8;

    struct ListForm {
        const char* name;
        std::string whole; // the list with its items' terminators, without the list's own
        // A plain function pointer is enough because the lambdas capture nothing; the file comes
        // in as an argument.
        DWORD (*read)(const std::string& file, char* buffer, DWORD size);
    };
    const ListForm forms[] = {
        {"section names", std::string("Settings\0Other\0X\0", 17),
         [](const std::string& f, char* b, DWORD n) {
             return GetPrivateProfileSectionNamesA(b, n, f.c_str());
         }},
        {"keys of a section", std::string("Ab\0Cde\0", 7),
         [](const std::string& f, char* b, DWORD n) {
             return GetPrivateProfileStringA("Settings", nullptr, "", b, n, f.c_str());
         }},
        {"entries of a section", std::string("Ab=1\0Cde=22\0", 12),
         [](const std::string& f, char* b, DWORD n) {
             return GetPrivateProfileSectionA("Settings", b, n, f.c_str());
         }},
        {"entries with a multibyte value", std::string("k=\xE6\x97\xA5\0", 6),
         [](const std::string& f, char* b, DWORD n) {
             return GetPrivateProfileSectionA("X", b, n, f.c_str());
         }},
    };
    for (const ListForm& form : forms) {
        // The whole list needs one unit more than whole.size() for its closing zero. Going up to +
        // 2 covers the exact fit and a buffer with one byte to spare.
        for (DWORD size = 1; size <= form.whole.size() + 2; ++size) {
            SCOPED_TRACE(std::string(form.name) + ", size " + std::to_string(size));
            std::vector<char> buffer(size + kGuard, '#');
            DWORD n = form.read(file, buffer.data(), size);
            EXPECT_EQ(std::string(buffer.data() + size, kGuard), std::string(kGuard, '#'))
                << "written past the buffer";
            if (form.whole.size() + 1 <= size) {
                EXPECT_EQ(n, form.whole.size());
                EXPECT_EQ(std::string(buffer.data(), n + 1), form.whole + '\0');
                continue;
            }
            // Size 1 is handled apart because size - 2 would wrap around in an unsigned DWORD. The
            // single byte must be the terminator and the count 0.
            if (size == 1) {
                EXPECT_EQ(n, 0u);
                EXPECT_EQ(buffer[0], 0);
                continue;
            }
            EXPECT_EQ(n, size - 2);
            EXPECT_EQ(buffer[size - 2], 0);
            EXPECT_EQ(buffer[size - 1], 0);
            // The kept bytes are the list's own, except where a cut item lost a UTF-8 tail.
            for (DWORD i = 0; i < size - 2; ++i) {
                if (buffer[i] != form.whole[i]) {
                    EXPECT_EQ(buffer[i], 0) << "byte " << i;
                    EXPECT_NE(static_cast<unsigned char>(form.whole[i]) & 0x80, 0) << "byte " << i;
                }
            }
        }
    }

    // The 19-byte file of two sections in a 10-byte buffer: "Settings" keeps its terminator,
    // and the list's second 0 takes the last byte.
    writeAll(file, "[Settings]\n[Other]\n");
    char small[10 + kGuard];
    std::memset(small, '#', sizeof small);
    // The guard bytes are compared in the same string as the list, so an overrun by one would show
    // here.
    EXPECT_EQ(GetPrivateProfileSectionNamesA(small, 10, file.c_str()), 8u);
    EXPECT_EQ(std::string(small, sizeof small), std::string("Settings\0\0", 10) + std::string(kGuard, '#'));

    // UTF-16 lists, counted in UTF-16 units: "Settings\0Other\0\xD83D\xDE00\0" (a surrogate pair).
    WritePrivateProfileStringA("\xF0\x9F\x98\x80", "k", "v", file.c_str());
    // The length counts units: 9 for "Settings" with its zero, 6 for "Other" with its zero, 2 for
    // the pair and 1 for its zero, 18 in all.
    const std::u16string wholeW(u"Settings\0Other\0\U0001F600\0", 18);
    for (DWORD size = 1; size <= wholeW.size() + 2; ++size) {
        SCOPED_TRACE("UTF-16 section names, size " + std::to_string(size));
        std::vector<WCHAR> buffer(size + kGuard, u'#');
        // A null section asks for the section names, so this is the wide counterpart of the first
        // list form.
        DWORD n = GetPrivateProfileStringW(nullptr, nullptr, u"", buffer.data(), size, wfile.c_str());
        EXPECT_EQ(std::u16string(buffer.data() + size, kGuard), std::u16string(kGuard, u'#'));
        if (wholeW.size() + 1 <= size) {
            EXPECT_EQ(n, wholeW.size());
            EXPECT_EQ(std::u16string(buffer.data(), n + 1), wholeW + u'\0');
        } else if (size >= 2) {
            EXPECT_EQ(n, size - 2);
            EXPECT_EQ(buffer[size - 2], 0);
            EXPECT_EQ(buffer[size - 1], 0);
            for (DWORD i = 0; i < size - 2; ++i) {
                if (buffer[i] != wholeW[i]) {
                    // At size 18 the kept part is 16 units, and the last of them, unit 15, is the
                    // first half of the pair. Half a pair is no character, so 0 must stand there
                    // instead.
                    EXPECT_TRUE(buffer[i] == 0 && wholeW[i] == 0xD83D) << "unit " << i;
                }
            }
        }
    }
}

TEST(ProfileTest, MalformedFilesReadSafely) {
    sdtest::Scratch dir;
    struct Row {
        const char* why;
        // A std::string, because one row holds a zero byte inside its text and gives the length,
        // 12, explicitly.
        std::string text;
        const char* section;
        const char* key;
        const char* expected;
    };
    // Escapes are decoded inside double quotes alone, and there a backslash that starts no known
    // escape is kept as it is. The rows with single quotes and with no quotes guard paths such as
    // c:\new, where decoding would put a line break into the name.
    const Row rows[] = {
        {"section header without ']'", "[Open\nK=v\n", "Open", "K", "v"},
        {"no line end at the end of the file", "[S]\nK=last", "S", "K", "last"},
        {"entries before any section belong to none", "K=orphan\n[S]\n", "S", "K", "dflt"},
        {"a 0 byte ends the value", std::string("[S]\nK=ab\0cd\n", 12), "S", "K", "ab"},
        {"a lone quote is kept", "[S]\nK=\"half\n", "S", "K", "\"half"},
        {"a backslash ending a quoted value stays", "[S]\nK=\"ab\\\"\n", "S", "K", "ab\\"},
        {"an unknown escape stays as written", "[S]\nK=\"a\\tb\"\n", "S", "K", "a\\tb"},
        {"a backslash-n outside quotes stays", "[S]\nK=c:\\new\n", "S", "K", "c:\\new"},
        {"single quotes keep a backslash-n", "[S]\nK='a\\nb'\n", "S", "K", "a\\nb"},
        {"line without '=' is a key with an empty value", "[S]\nFlag\n", "S", "Flag", ""},
        {"binary garbage", std::string("\xFF\xFE[\x01\x02]\n=\n\n[S]\nK=ok\n"), "S", "K", "ok"},
        {"empty file", "", "S", "K", "dflt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        std::string file = dir.file("bad.ini");
        // writeAll truncates, so nothing of the previous row's text is left behind in the shared
        // file.
        writeAll(file, row.text);
        EXPECT_EQ(readString(file, row.section, row.key, "dflt"), row.expected);
    }
}

TEST(ProfileTest, UnreadableOrHugeFilesAreNeverReplaced) {
    sdtest::Scratch dir;
    // Larger than any profile we hold in memory (a sparse file, so the test stays small on disk).
    std::string huge = dir.file("huge.ini");
    writeAll(huge, "[S]\nK=v\n");
    // This is one byte over 16 MiB, 16777217. The section and key still stand at the start, so
    // getting the default below shows that the file was refused as a whole and not read in part.
    std::filesystem::resize_file(huge, (16u << 20) + 1);
    EXPECT_EQ(readString(huge, "S", "K", "dflt"), "dflt");
    // A write has to rebuild the text around the changed key. If it took the unread file for an
    // empty one, it would replace the contents with this single entry, hence the check that the
    // size is unchanged.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "w", huge.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(std::filesystem::file_size(huge), (16u << 20) + 1) << "the file is left as it was";

    // A folder bearing the profile's name can be neither read nor replaced: the read falls back to
    // the default, and the write reports a different error than for the oversized file.
    std::string folder = dir.file("folder.ini");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(readString(folder, "S", "K", "dflt"), "dflt");
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "w", folder.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(ProfileTest, BareFileNameLivesInTheWindowsFolder) {
    sdtest::Scratch dir;
    // A name without a folder is resolved against the Windows folder and not the working
    // directory. The scope points that folder at the scratch one, so the test's file is removed
    // with it.
    sdtest::EnvScope windows("SD_WINDOWS_DIR", dir.path().c_str());
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "v", "bare_name_test.ini"));
    EXPECT_EQ(readAll(dir.file("bare_name_test.ini")), "[S]\nK=v\n");
}

TEST(ProfileTest, WideFormsConvertUtf16) {
    sdtest::Scratch dir;
    std::string file = dir.file("wide.ini");
    std::u16string wfile(file.begin(), file.end());
    // The text is stored as UTF-8 whichever form wrote it: the two UTF-16 units become six bytes
    // in the file.
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"Name", u"\u65E5\u672C", wfile.c_str()));
    EXPECT_EQ(readAll(file), "[S]\nName=\xE6\x97\xA5\xE6\x9C\xAC\n");
    WCHAR buffer[8];
    EXPECT_EQ(GetPrivateProfileStringW(u"s", u"NAME", u"", buffer, 8, wfile.c_str()), 2u);
    EXPECT_EQ(std::u16string(buffer), u"\u65E5\u672C");
    // Sizes and counts of the wide form are in WCHARs, so a buffer of 2 holds one character and
    // the terminator, and the answer is 1.
    EXPECT_EQ(GetPrivateProfileStringW(u"s", u"NAME", u"", buffer, 2, wfile.c_str()), 1u);
    EXPECT_EQ(std::u16string(buffer), u"\u65E5");
}

} // namespace
