// Base calls: code pages, version and language answers, time, MulDiv, the handle table.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/base/KernelObject.h"
#include "platform/base/LastError.h"
#include "platform/base/SystemInfo.h"
#include "platform/base/WinError.h"
#include "tests/platform/files/FilesTestSupport.h"

namespace {

// Restores the UTF-8 code page and the language from LANG at the end of a test.
class ConfigGuard {
public:
    // These settings belong to the whole process, so a test that changes one would affect the
    // tests after it. A destructor also runs when a failed ASSERT returns from the test early.
    ~ConfigGuard() {
        SdSetAnsiCodePage(0);
        SdSetUILanguage(0);
        SdSetVersionInfo(nullptr);
    }
};

TEST(CodePageTest, Utf8IsTheAnsiCodePage) {
    EXPECT_EQ(GetACP(), CP_UTF8);
    // One character of each UTF-8 length, ten bytes in all. In UTF-16 they take 1 + 1 + 1 + 2
    // units, and the terminator makes 6.
    const char text[] = "A\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"; // A, é, 日, 😀
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0), 6)
        << "4 characters, 1 surrogate pair, terminator";
    // Exactly the size reported above, so the conversion has to succeed without a spare unit.
    WCHAR wide[6];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 6), 6);
    EXPECT_EQ(std::u16string(wide), u"A\u00E9\u65E5\U0001F600");
    WCHAR small[3];
    // Three units are too few for six. The call returns 0 with an error instead of a count for a
    // shortened text.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, small, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    char back[16];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr), 11);
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, back, sizeof back, nullptr, nullptr), 11);
    EXPECT_STREQ(back, text);
    // An explicit length of 2 takes "A" and "é", which are 1 + 2 bytes. A terminator is counted
    // only when the length is given as -1.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, 2, back, sizeof back, nullptr, nullptr), 3)
        << "no terminator counted";

    // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
    // the escape.
    const char invalid[] = "a\xFF"
                           "b";
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, invalid, -1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // The strict flag is gone, so the wrong byte becomes one replacement character: a, U+FFFD, b
    // and the terminator make 4.
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, invalid, -1, wide, 6), 4);
    EXPECT_EQ(wide[1], 0xFFFD) << "replaced without the strict flag";
    // A source length of 0 is an invalid argument, not an empty text, so callers have to handle
    // empty input before the call.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, invalid, 0, wide, 6), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CodePageTest, ConfiguredCodePages) {
    ConfigGuard guard;
    struct Row {
        const char* why;
        UINT codePage;
        std::string bytes;
        std::u16string text;
        // A byte that starts a double-byte character in the row's code page and one that does not.
        // Code page 1252 has no lead bytes, so its first value is a filler that is expected to be
        // refused as well.
        BYTE lead, notLead;
    };
    const Row rows[] = {
        {"Shift-JIS hiragana a", 932, "\x82\xA0", u"\u3042", 0x82, 0xA0},
        {"GBK zhong", 936, "\xD6\xD0", u"\u4E2D", 0xD6, 0x41},
        {"Korean ga", 949, "\xB0\xA1", u"\uAC00", 0xB0, 0x7A},
        {"Big5 zhong", 950, "\xA4\xA4", u"\u4E2D", 0xA4, 0x40},
        {"Windows Latin euro sign", 1252, "\x80", u"\u20AC", 0x00, 0x80},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(SdSetAnsiCodePage(row.codePage));
        EXPECT_EQ(GetACP(), row.codePage);
        WCHAR wide[8] = {};
        // Lengths are passed explicitly, so no terminator is counted or written and the strings
        // compared are built from the returned count.
        int n = MultiByteToWideChar(CP_ACP, 0, row.bytes.data(), static_cast<int>(row.bytes.size()), wide, 8);
        EXPECT_EQ(std::u16string(wide, n), row.text);
        char back[8] = {};
        n = WideCharToMultiByte(CP_ACP, 0, row.text.c_str(), static_cast<int>(row.text.size()), back, 8,
                                nullptr, nullptr);
        EXPECT_EQ(std::string(back, n), row.bytes);
        EXPECT_EQ(IsDBCSLeadByte(row.lead), row.codePage != 1252);
        EXPECT_FALSE(IsDBCSLeadByte(row.notLead));
    }
    // The loop ended on code page 1252, so Shift-JIS has to be chosen again for the checks below.
    ASSERT_TRUE(SdSetAnsiCodePage(932));
    BOOL usedDefault = FALSE;
    char out[4];
    int n = WideCharToMultiByte(CP_ACP, 0, u"\u00E9", 1, out, sizeof out, nullptr, &usedDefault);
    EXPECT_EQ(std::string(out, n), "?") << "a character the code page lacks";
    EXPECT_TRUE(usedDefault);
    EXPECT_FALSE(SdSetAnsiCodePage(12345));
    EXPECT_EQ(GetACP(), 932u) << "an unknown code page leaves the configured one";
    // Walking double-byte text one character at a time.
    const char sjis[] = "a\x82\xA0"
                        "b";
    // The second character covers bytes 1 and 2, so one step forward from 1 lands on 3, and the
    // step back from 3 returns to 1.
    EXPECT_EQ(CharNextA(sjis + 1), sjis + 3);
    EXPECT_EQ(CharPrevA(sjis, sjis + 3), sjis + 1);
    char cut[3];
    // Three bytes hold two of text and the terminator. The second would be the lead byte 0x82
    // without its partner, so it is dropped and "a" remains.
    lstrcpynA(cut, sjis, 3);
    EXPECT_STREQ(cut, "a") << "a double-byte character is never split";
}

// The characters of each length of UTF-8, the code points at the ends of each length among them.
struct Utf8Sample {
    const char* why;
    char32_t codePoint;
    const char* utf8;
};
// Two tests run over this table, so a new row is checked for stepping, cutting, encoding and
// decoding together. Surrogates do not belong here, as the decoder reads them as single invalid
// bytes.
constexpr Utf8Sample kUtf8Samples[] = {
    {"ASCII is one byte", U'A', "A"},
    {"the last one-byte code point", 0x7F, "\x7F"},
    {"the first two-byte code point", 0x80, "\xC2\x80"},
    {"a Latin letter with an accent", 0xE9, "\xC3\xA9"},
    {"the last two-byte code point", 0x7FF, "\xDF\xBF"},
    {"the first three-byte code point", 0x800, "\xE0\xA0\x80"},
    {"a kanji", 0x65E5, "\xE6\x97\xA5"},
    {"the last three-byte code point", 0xFFFF, "\xEF\xBF\xBF"},
    {"beyond the basic plane: four bytes", 0x1F600, "\xF0\x9F\x98\x80"},
    {"the last code point", 0x10FFFF, "\xF4\x8F\xBF\xBF"},
};

TEST(CodePageTest, Utf8CharactersAreNeverSplit) {
    // "ab", the character, "c": the steps go over the whole character, and a cut one byte short
    // of its end leaves it out.
    for (const Utf8Sample& c : kUtf8Samples) {
        SCOPED_TRACE(c.why);
        const std::string text = std::string("ab") + c.utf8 + "c";
        const size_t length = std::strlen(c.utf8);
        const char* at = text.c_str() + 2;
        EXPECT_EQ(CharNextA(at), at + length);
        EXPECT_EQ(CharPrevA(text.c_str(), at + length), at);
        // One byte goes to the terminator. For the kanji the buffer has 5 bytes, which leaves 4
        // for text: "ab" and two of the character's three bytes.
        std::vector<char> cut(2 + length); // room for "ab" and all but the character's last byte
        lstrcpynA(cut.data(), text.c_str(), static_cast<int>(cut.size()));
        EXPECT_STREQ(cut.data(), "ab");
        // This limit counts text bytes only, without a terminator. A limit inside the character
        // falls back to its start at 2, while a limit right at its end keeps it whole.
        EXPECT_EQ(SdUtf8CutLength(text, 2 + length - 1), 2u);
        EXPECT_EQ(SdUtf8CutLength(text, 2 + length), 2 + length);
    }
    EXPECT_EQ(lstrcmpiA("Settings", "sETTINGS"), 0);
    EXPECT_LT(lstrcmpA("A", "B"), 0);
}

TEST(CodePageTest, CodePointsEncodeAsUtf8AndDecodeBack) {
    for (const Utf8Sample& c : kUtf8Samples) {
        SCOPED_TRACE(c.why);
        // The x in front shows that the function appends, and it makes the decoding below start in
        // the middle of a text.
        std::string out = "x";
        SdAppendUtf8(out, c.codePoint);
        EXPECT_EQ(out, std::string("x") + c.utf8) << "appended after what was there";
        const std::string text = out + "y";
        const SdUtf8Char back = SdDecodeUtf8(text, 1);
        EXPECT_TRUE(back.valid);
        EXPECT_EQ(back.codePoint, c.codePoint);
        EXPECT_EQ(back.length, std::strlen(c.utf8));
        EXPECT_EQ(SdUtf8PreviousStart(text, text.size() - 1), 1u) << "back from the y";
        // Counts characters and not bytes: x, the sample and y are 3, however long the sample is.
        EXPECT_EQ(SdUtf8Count(text), 3u);
    }
}

// Reads damaged text forwards and backwards and expects the same division into characters both
// ways. Each byte that belongs to no valid sequence stands alone, so stepping through text always
// gets past it.
TEST(CodePageTest, BytesThatStartNoValidSequenceAreCharactersOfTheirOwn) {
    struct Case {
        const char* why;
        std::string bytes;
        std::vector<size_t> lengths; // of the characters read, in turn
    } const cases[] = {
        {"a stray continuation byte",
         "\x97"
         "a",
         {1, 1}},
        {"a sequence cut short by the end", "\xE6\x97", {1, 1}},
        {"a sequence cut short by a letter",
         "\xE6\x97"
         "a",
         {1, 1, 1}},
        {"an overlong form", "\xC0\xAF", {1, 1}},
        {"an overlong three-byte form", "\xE0\x80\xAF", {1, 1, 1}},
        {"a surrogate", "\xED\xA0\x80", {1, 1, 1}},
        {"beyond the last code point", "\xF4\x90\x80\x80", {1, 1, 1, 1}},
        {"a kanji, then a stray continuation byte", "\xE6\x97\xA5\xA5", {3, 1}},
        {"four continuation bytes after a letter", "a\x80\x80\x80\x80", {1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<size_t> forward, backward;
        // The loop moves on by the reported length, so that length has to be at least 1 before the
        // end of the text. An invalid byte therefore counts as 1 and not as 0.
        for (size_t at = 0; at < c.bytes.size();) {
            const SdUtf8Char ch = SdDecodeUtf8(c.bytes, at);
            if (!ch.valid) {
                EXPECT_EQ(ch.codePoint, static_cast<unsigned char>(c.bytes[at])) << "the byte as it is";
            }
            forward.push_back(ch.length);
            at += ch.length;
        }
        EXPECT_EQ(forward, c.lengths);
        for (size_t at = c.bytes.size(); at > 0;) {
            const size_t start = SdUtf8PreviousStart(c.bytes, at);
            // Walking back meets the last character first, so each length is inserted at the front
            // to give the order of reading.
            backward.insert(backward.begin(), at - start);
            at = start;
        }
        EXPECT_EQ(backward, c.lengths) << "the same characters read backwards";
        EXPECT_EQ(SdUtf8Count(c.bytes), c.lengths.size());
        // The sizes agree because no valid character in these cases lies beyond the basic plane.
        // Such a character would take two units.
        EXPECT_EQ(SdUtf8ToUtf16(c.bytes).size(), c.lengths.size()) << "each a character of UTF-16 too";
    }
    // Length 0 marks the end, so a loop that steps by this length has to test for the end itself.
    EXPECT_EQ(SdDecodeUtf8("ab", 2).length, 0u) << "past the end";
}

TEST(SystemInfoTest, VersionAnswers) {
    ConfigGuard guard;
    OSVERSIONINFOA v{};
    // The caller states the structure's size before the call, and the function tells the plain and
    // the extended form apart by it.
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExA(&v));
    EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(v.dwMajorVersion, 6u);
    EXPECT_EQ(v.dwMinorVersion, 1u);
    EXPECT_EQ(v.dwBuildNumber, 7601u);
    EXPECT_STREQ(v.szCSDVersion, "Service Pack 1");
    // The low byte is the major version and the next byte the minor one, so 6.1 reads as 0x0106.
    EXPECT_EQ(GetVersion() & 0xFFFF, 0x0106u);

    OSVERSIONINFOEXA ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex)));
    EXPECT_EQ(ex.wServicePackMajor, 1);

    OSVERSIONINFOA bad{};
    // 100 is the size of neither structure, so the call is refused.
    bad.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExA(&bad));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    OSVERSIONINFOA old{};
    old.dwMajorVersion = 5;
    old.dwMinorVersion = 1;
    old.dwBuildNumber = 2600;
    old.dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::strcpy(old.szCSDVersion, "Service Pack 3");
    SdSetVersionInfo(&old);
    ASSERT_TRUE(GetVersionExA(&v));
    EXPECT_EQ(v.dwMajorVersion, 5u);
    EXPECT_EQ(v.dwBuildNumber, 2600u);
    // The configured record was left with size 0. The caller's own size has to survive the answer,
    // or v could not be used for another call.
    EXPECT_EQ(v.dwOSVersionInfoSize, sizeof v);
}

TEST(SystemInfoTest, UiLanguageFromLang) {
    ConfigGuard guard;
    struct Row {
        const char* why;
        const char* lang;
        LANGID id;
        const char* abbreviation;
    };
    const Row rows[] = {
        {"Japanese", "ja_JP.UTF-8", 0x0411, "JPN"},
        {"English US", "en_US.UTF-8", 0x0409, "ENU"},
        {"Simplified Chinese", "zh_CN.UTF-8", 0x0804, "CHS"},
        {"Traditional Chinese", "zh_TW.UTF-8", 0x0404, "CHT"},
        {"Korean", "ko_KR.UTF-8", 0x0412, "KOR"},
        {"German", "de_DE.UTF-8", 0x0407, "DEU"},
        {"C locale falls back to English", "C.UTF-8", 0x0409, "ENU"},
        {"unset LANG falls back to English", nullptr, 0x0409, "ENU"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The language has to be worked out from LANG on each call, since a value remembered from
        // the first row would fail the second.
        sdtest::EnvScope lang("LANG", row.lang);
        EXPECT_EQ(GetUserDefaultUILanguage(), row.id);
        char abbreviation[8];
        // The result counts the terminator, so three letters give 4.
        EXPECT_EQ(
            GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME, abbreviation, sizeof abbreviation),
            4);
        EXPECT_STREQ(abbreviation, row.abbreviation);
    }
    sdtest::EnvScope lang("LANG", "ja_JP.UTF-8");
    EXPECT_EQ(PRIMARYLANGID(GetUserDefaultUILanguage()), LANG_JAPANESE);
    SdSetUILanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409) << "a configured language wins over LANG";
    // Two bytes cannot hold the three letters and the terminator, so the call fails with nothing
    // counted.
    char tiny[2];
    EXPECT_EQ(GetLocaleInfoA(0x0411, LOCALE_SABBREVLANGNAME, tiny, sizeof tiny), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetLocaleInfoA(0x0411, LOCALE_SABBREVLANGNAME, nullptr, 0), 4) << "size needed";
}

TEST(SystemInfoTest, UserNameBuffer) {
    DWORD size = 0;
    // A size of 0 asks how much room is needed. The call fails but stores that size for the second
    // attempt.
    EXPECT_FALSE(GetUserNameA(nullptr, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_GT(size, 1u);
    // Filled with a visible character, so the terminator measured below must have been written by
    // the call.
    std::string name(size, '#');
    DWORD given = size;
    ASSERT_TRUE(GetUserNameA(name.data(), &given));
    EXPECT_EQ(given, size) << "the length with its terminator";
    EXPECT_EQ(std::strlen(name.c_str()), size - 1);
}

// The product is formed in 64 bits and then rounded: 10 * 96 / 72 is 13.33 and gives 13. A zero
// denominator and a result beyond 32 bits both give -1, which a proper division can also give, so
// -1 alone does not prove an error.
TEST(SystemInfoTest, MulDivRounding) {
    struct Row {
        const char* why;
        int a, b, c, expected;
    };
    const Row rows[] = {
        {"exact", 10, 96, 72, 13},
        {"half rounds away from zero", 3, 1, 2, 2},
        {"negative half rounds away from zero", -3, 1, 2, -2},
        {"negative denominator", 3, 1, -2, -2},
        {"below half rounds down", 10, 1, 3, 3},
        {"font height: 9 points at 96 dpi", -9, 96, 72, -12},
        {"64-bit intermediate", 2000000000, 3, 4, 1500000000},
        {"zero denominator", 5, 5, 0, -1},
        {"result beyond 32 bits", 2000000000, 4, 1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(MulDiv(row.a, row.b, row.c), row.expected);
    }
}

TEST(SystemInfoTest, TimesAgree) {
    // The third value is the day of the week. It is given wrongly as 0 on purpose, because the
    // conversion ignores it and works it out again from the date on the way back.
    SYSTEMTIME st{2026, 12, 0, 31, 23, 59, 58, 250};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, 2026);
    EXPECT_EQ(back.wMonth, 12);
    EXPECT_EQ(back.wDay, 31);
    EXPECT_EQ(back.wDayOfWeek, 4) << "a Thursday";
    EXPECT_EQ(back.wSecond, 58);
    EXPECT_EQ(back.wMilliseconds, 250);
    SYSTEMTIME epoch{1970, 1, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(SystemTimeToFileTime(&epoch, &ft));
    // File times count steps of 100 ns from the start of 1601, and this is the distance from there
    // to 1970.
    EXPECT_EQ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, 116444736000000000ull);
    st.wMonth = 13;
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));

    sdtest::EnvScope tz("TZ", "UTC");
    // The C library takes over a changed TZ for certain only after this call.
    tzset();
    SYSTEMTIME local, utc;
    GetLocalTime(&local);
    GetSystemTime(&utc);
    EXPECT_EQ(local.wYear, utc.wYear);
    EXPECT_GE(local.wYear, 2024);
    EXPECT_LE(local.wMonth, 12);
}

// The least that can be put into the handle table. Its kind is Other, which lets the test ask for
// it as a File and be refused.
class Dummy : public KernelObject {
public:
    Dummy() : KernelObject(Kind::Other) {}
};

TEST(KernelHandlesTest, HandlesAreSmallAndCloseOnce) {
    HANDLE h = KernelHandles::add(std::make_shared<Dummy>());
    // Handles have to fit into 32 bits even where a pointer is wider.
    EXPECT_LE(reinterpret_cast<uintptr_t>(h), 0xFFFFFFFFu);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_NE(KernelHandles::find(h), nullptr);
    EXPECT_EQ(KernelHandles::find(h, KernelObject::Kind::File), nullptr) << "wrong kind";
    EXPECT_TRUE(CloseHandle(h));
    // The first close takes the handle out of the table, so the second finds nothing and reports
    // an invalid handle.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

} // namespace

// A write that fails for want of room is told as such, whatever limit it met: the disk, the user's
// quota, or the file-size limit of the process.
TEST(LastErrorTest, WriteFailuresForWantOfRoomKeepTheirMeaning) {
    // A full disk and a used-up quota share one error, while the file-size limit has its own. EIO
    // is the contrast: a write that failed for another reason must not be reported as a lack of
    // room.
    const struct {
        int errnoValue;
        DWORD error;
    } cases[] = {
        {ENOSPC, ERROR_DISK_FULL},
        {EDQUOT, ERROR_DISK_FULL},
        {EFBIG, ERROR_FILE_TOO_LARGE},
        {EIO, ERROR_WRITE_FAULT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.errnoValue));
        EXPECT_EQ(SdErrorFromErrno(c.errnoValue), c.error);
    }
}
