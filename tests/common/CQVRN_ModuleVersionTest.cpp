/*
 * Reads the version resource of loadable modules and checks the fixed numbers, the language and
 * code page, and the named texts that come out. A case first loads from a file path or from a
 * module already in the process, then queries the same object, which answers from its latest load.
 * A failed load or query must leave emptiness behind rather than old data.
 */
#include "common/CQVRN_ModuleVersion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const std::string kVersionModule = std::string(SD_LIB_DIR) + "/libsd_scanver.so";

TEST(CQVRN_ModuleVersion, ReadsTextsOfTheTranslation) {
    CQVRN_ModuleVersion version;
    ASSERT_TRUE(version.LoadFromFile(kVersionModule.c_str()));
    // A translation entry pairs a language with a code page: 0x0411 is Japanese, 1200 is UTF-16.
    EXPECT_EQ(version.Language(), 0x0411);
    EXPECT_EQ(version.CodePage(), 1200);
    EXPECT_EQ(version.FixedInfo().dwFileVersionMS, 0x00020000u);
    EXPECT_EQ(version.FixedInfo().dwFileVersionLS, 0x00010005u);

    struct Case {
        const char* reason;
        const char* name;
        size_t bufferSize;
        bool ok;
        std::string expected;
    };
    const Case cases[] = {
        {"file version", "FileVersion", 64, true, "2.0.1.5"},
        {"copyright", "LegalCopyright", 64, true, "Copyright (C) 2026 Korvalis"},
        {"exact fit with the terminator", "FileVersion", 8, true, "2.0.1.5"},
        {"one byte short: refused, never overrun", "FileVersion", 7, false, ""},
        {"a value the block does not hold", "ProductName", 64, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Larger than the biggest size passed (64), so the byte just past the claimed size can be
        // inspected: it has to stay '#'.
        char buffer[80];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(version.GetString(c.name, buffer, c.bufferSize), c.ok);
        EXPECT_EQ(std::string(buffer), c.expected);
        EXPECT_EQ(buffer[c.bufferSize], '#');
    }
}

TEST(CQVRN_ModuleVersion, WithoutTranslationUsesEnglish1252) {
    CQVRN_ModuleVersion version;
    ASSERT_TRUE(version.LoadFromFile((std::string(SD_LIB_DIR) + "/libsd_scanver_notrans.so").c_str()));
    EXPECT_EQ(version.Language(), 0x0409);
    EXPECT_EQ(version.CodePage(), 1252);
    char buffer[16];
    EXPECT_TRUE(version.GetString("FileVersion", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "3.1");
}

TEST(CQVRN_ModuleVersion, FromModuleByNameOrTheProgram) {
    char buffer[32];
    CQVRN_ModuleVersion program;
    ASSERT_TRUE(program.LoadFromModule(nullptr));
    EXPECT_TRUE(program.GetString("FileVersion", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "7.0.0.1");

    CQVRN_ModuleVersion module;
    EXPECT_FALSE(module.LoadFromModule("sd_scanver.dll")); // not loaded yet
    // The name with .dll stands for libsd_scanver.so and is found once that library is in the
    // process, so this load must come between the two attempts.
    HMODULE loaded = LoadLibraryA(kVersionModule.c_str());
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(module.LoadFromModule("sd_scanver.dll"));
    EXPECT_TRUE(module.GetString("LegalCopyright", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "Copyright (C) 2026 Korvalis");
    FreeLibrary(loaded);
}

TEST(CQVRN_ModuleVersion, NothingLoadedGivesFalseAndEmptyText) {
    char buffer[16];
    std::strcpy(buffer, "stale");
    CQVRN_ModuleVersion version;
    EXPECT_FALSE(version.GetString("FileVersion", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");

    // A failed load drops what an earlier one read.
    ASSERT_TRUE(version.LoadFromFile(kVersionModule.c_str()));
    EXPECT_FALSE(
        version.LoadFromFile((std::string(SD_LIB_DIR) + "/libsd_scanlang.so").c_str())); // no version block
    std::strcpy(buffer, "stale");
    EXPECT_FALSE(version.GetString("FileVersion", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(version.LoadFromFile("/no/such/module.dll"));
    // A valid fixed block carries a nonzero signature, so 0 shows that it was cleared.
    EXPECT_EQ(version.FixedInfo().dwSignature, 0u);
}

} // namespace
