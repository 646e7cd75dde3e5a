/*
 * Reads strings and embedded data out of loaded modules through the Windows resource calls and
 * checks the texts, bytes, sizes and error codes they give. The fixture keeps the probe module
 * loaded during a test, and the tests address its table, the program's own and a language
 * library's by handle. The class library's resource handle is shared by the whole process, so it
 * is set back to its default after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/modules/modules.h"
#include "tests/platform/modules/ModulesTestSupport.h"
#include "tests/platform/modules/probe_ids.h"

namespace {

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        probe_ = LoadLibraryA("sd_modprobe.dll");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // probe_ without checking it.
        ASSERT_NE(probe_, nullptr);
    }
    void TearDown() override {
        // Needed when a test stops early on a failed ASSERT: otherwise the next one would start
        // with the language library still selected.
        AfxSetResourceHandle(nullptr);
        FreeLibrary(probe_);
    }
    HMODULE probe_ = nullptr;
};

TEST_F(ResourcesTest, LoadStringCopiesAndCutsOnCharacterBoundaries) {
    struct Case {
        const char* reason;
        UINT id;
        int bufferMax;
        std::string expected;
    };
    const std::string japanese = "日本語テキスト"; // 7 characters of 3 bytes
    // The limit counts the terminator. With 8, there is room for 7 bytes of text; two characters
    // take 6 and the third would need 9, so 6 bytes are kept. The limits must stay below the 80
    // bytes of buf, since the byte at bufferMax is inspected as well.
    const Case cases[] = {
        {"plain text", IDS_PROBE_NAME, 64, "probe"},
        {"escapes of the script arrive as bytes", IDS_PROBE_ESCAPES, 64,
         "tab\there \"quoted\" back\\slash\nline 2"},
        {"UTF-8 text whole", IDS_PROBE_JAPANESE, 64, japanese},
        {"exact fit: size - 1 bytes", IDS_PROBE_NAME, 6, "probe"},
        {"one byte short cuts the last character", IDS_PROBE_NAME, 5, "prob"},
        {"a cut inside a character drops the whole character", IDS_PROBE_JAPANESE, 8, japanese.substr(0, 6)},
        {"room for the terminator only", IDS_PROBE_NAME, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        char buf[80];
        std::memset(buf, 'x', sizeof buf);
        // The result counts bytes without the terminator, so the uncut Japanese text gives 21, not
        // 7.
        EXPECT_EQ(LoadStringA(probe_, c.id, buf, c.bufferMax), static_cast<int>(c.expected.size()));
        EXPECT_EQ(std::string(buf), c.expected);
        EXPECT_EQ(buf[c.bufferMax], 'x'); // nothing past the buffer
    }
}

TEST_F(ResourcesTest, LoadStringReportsWhatIsMissing) {
    // Old text in the buffer shows that a failed load empties it.
    char buf[16] = "stale";
    SetLastError(0);
    EXPECT_EQ(LoadStringA(probe_, 999, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);

    HMODULE plain = LoadLibraryA((sdtest::kLibFolder + "/libsd_modplain.so").c_str());
    ASSERT_NE(plain, nullptr);
    // Filled again, because the failed call above has already cleared it.
    std::strcpy(buf, "stale");
    SetLastError(0);
    EXPECT_EQ(LoadStringA(plain, 1, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    // Two kinds of absence have their own codes: here the module has no resources at all, while
    // above the table exists but lacks id 999.
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
    FreeLibrary(plain);
}

// Id 10 exists in both the program and the language library, so the text that comes back shows
// which table the handle selected.
TEST_F(ResourcesTest, LanguageLibraryOverridesTheProgramsStrings) {
    char buf[64];
    // The program's own table (null instance), the probe's, and a language library's.
    ASSERT_GT(LoadStringA(nullptr, 10, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "host program");
    HMODULE lang = LoadLibraryA((sdtest::kLibFolder + "/libsd_modlang.so").c_str());
    ASSERT_NE(lang, nullptr);
    ASSERT_GT(LoadStringA(lang, 10, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "Scandesk (English)");
    ASSERT_GT(LoadStringA(probe_, IDS_PROBE_TITLE, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "Scandesk");

    // Through the class library's resource handle, as the programs read their texts.
    EXPECT_EQ(AfxGetResourceHandle(), GetModuleHandleA(nullptr));
    AfxSetResourceHandle(lang);
    ASSERT_GT(LoadStringA(AfxGetResourceHandle(), 10, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "Scandesk (English)");
    // Null brings back the program as the default. It is done before the library is freed, so the
    // resource handle does not go on naming an unloaded module.
    AfxSetResourceHandle(nullptr);
    ASSERT_GT(LoadStringA(AfxGetResourceHandle(), 10, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "host program");

    // Unloading the library withdraws its table.
    EXPECT_TRUE(FreeLibrary(lang));
    EXPECT_EQ(GetModuleHandleA("sd_modlang.dll"), nullptr);
    // The old handle value is used on purpose: once its module is gone, it must find no strings.
    EXPECT_EQ(LoadStringA(lang, 10, buf, sizeof buf), 0);
}

TEST_F(ResourcesTest, FindResourceGivesTheEmbeddedBytes) {
    std::ifstream in(std::string(SD_TEST_DATA_DIR) + "/platform/modules/payload.png", std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(expected.empty());
    // The text "#131" spells an integer id, and it must reach the same resource as the number
    // itself.
    for (LPCSTR name :
         {static_cast<LPCSTR>(MAKEINTRESOURCEA(IDB_PROBE_PAYLOAD)), static_cast<LPCSTR>("#131")}) {
        // A numeric name is a small integer in a pointer's place and must not be printed as a
        // string, so a label is chosen instead.
        SCOPED_TRACE(IS_INTRESOURCE(name) ? "by number" : "by \"#131\"");
        HRSRC found = FindResourceA(probe_, name, "png"); // type names compare without case
        ASSERT_NE(found, nullptr);
        // The sizes must agree before memcmp runs, or it could read past the resource.
        ASSERT_EQ(SizeofResource(probe_, found), expected.size());
        const void* data = LockResource(LoadResource(probe_, found));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::memcmp(data, expected.data(), expected.size()), 0);
    }
    HRSRC version = FindResourceA(probe_, MAKEINTRESOURCEA(VS_VERSION_INFO), RT_VERSION);
    EXPECT_NE(version, nullptr);

    struct Case {
        const char* reason;
        LPCSTR name;
        LPCSTR type;
        DWORD error;
    };
    // The code tells which step of the lookup failed. Id 131 exists under PNG but is asked for as
    // a bitmap, so the type is reported; 132 is asked for under a type that exists, so the name
    // is.
    const Case cases[] = {
        {"type present, id absent", MAKEINTRESOURCEA(132), "PNG", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"type absent", MAKEINTRESOURCEA(131), RT_BITMAP, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"name that is no number", "#13x", "PNG", ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        SetLastError(0);
        EXPECT_EQ(FindResourceA(probe_, c.name, c.type), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

} // namespace
