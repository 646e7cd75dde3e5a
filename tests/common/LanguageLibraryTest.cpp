/*
 * Drives the choice of a language library for a program: from the ANSI code page and the user
 * interface language, the loader works out a three-letter abbreviation and looks beside the host
 * module for a file carrying it. The cases set both process-wide settings first, then build a
 * scratch folder holding a host and selected libraries, and at last call the loader. Which file
 * was picked is read back from the module's path. Further cases cover the resource handle, odd
 * paths, null outputs and the code-page lookup by itself.
 */
#include "common/LanguageLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/base/SystemInfo.h"
#include "platform/modules/modules.h"
#include "tests/common/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// This one library is copied under each name a case needs. The copies have the same content, so
// the file name alone tells which was chosen.
const std::string kLanguageLibrary = std::string(SD_LIB_DIR) + "/libsd_scanlang.so";

// GetModuleFileNameA answers 0 on failure and the full buffer size when the path was cut, so both
// give an empty name that matches no expected file.
std::string fileNameOf(HMODULE module) {
    char path[4096];
    DWORD n = GetModuleFileNameA(module, path, sizeof path);
    return n > 0 && n < sizeof path ? fs::path(std::string(path, n)).filename().string() : std::string();
}

// A program folder with a host module "host.so" and its language libraries "host<ABR>.so".
class LanguageFolder {
public:
    // Language libraries sit beside the host as "host" plus abbreviation, even when the host's own
    // file has no extension. The host is loaded last, once its neighbours are in place.
    LanguageFolder(const std::vector<std::string>& abbreviations, const std::string& subfolder = "",
                   const std::string& hostFile = "host.so") {
        folder_ = scratch_.path() + (subfolder.empty() ? "" : "/" + subfolder);
        fs::create_directories(folder_);
        fs::copy_file(kLanguageLibrary, folder_ + "/" + hostFile);
        for (const std::string& a : abbreviations)
            fs::copy_file(kLanguageLibrary, folder_ + "/host" + a + ".so");
        host_ = LoadLibraryA((folder_ + "/" + hostFile).c_str());
    }
    // The host is released here, before scratch_ is destroyed and deletes the folder with the file
    // in it.
    ~LanguageFolder() {
        if (host_)
            FreeLibrary(host_);
    }
    HMODULE host() const { return host_; }

private:
    sdtest::ScratchFolder scratch_{"sd_lang"};
    std::string folder_;
    HMODULE host_ = nullptr;
};

// Code page, interface language and resource module belong to the process, not to a case; each is
// reset here so that no case inherits another's choice, even after a failed assertion.
class LanguageLibraryTest : public ::testing::Test {
protected:
    void TearDown() override {
        SdSetAnsiCodePage(0);
        SdSetUILanguage(0);
        AfxSetResourceHandle(nullptr);
    }
};

// The low ten bits of a LANGID name the primary language: 0x0809 and 0x0409 share 0x09, which is
// how UK English can fall back to ENU.
constexpr LANGID kJapanese = 0x0411, kEnglishUs = 0x0409, kEnglishUk = 0x0809, kGerman = 0x0407,
                 kFrench = 0x040C;

TEST_F(LanguageLibraryTest, ChoosesByCodePageAndUserInterfaceLanguage) {
    struct Case {
        const char* reason;
        UINT codePage;
        LANGID ui;
        BOOL probeCodePage;
        std::vector<std::string> present;
        std::string expected; // abbreviation of the library loaded, "" for none
    };
    const Case cases[] = {
        {"Japanese code page and interface keep the program's own resources",
         932,
         kJapanese,
         FALSE,
         {"JPN", "ENU"},
         ""},
        {"Japanese code page skips the language probe; English falls back to ENU",
         932,
         kEnglishUs,
         FALSE,
         {"ENU", "JPN"},
         "ENU"},
        {"the interface language's own library", 65001, kGerman, FALSE, {"DEU", "ENU"}, "DEU"},
        {"no library of the interface language: ENU", 65001, kGerman, FALSE, {"ENU"}, "ENU"},
        {"no library at all: the program's resources", 65001, kGerman, FALSE, {}, ""},
        {"Japanese interface without JPN library ignores ENU", 65001, kJapanese, FALSE, {"ENU"}, ""},
        {"Japanese interface outside code page 932 takes JPN",
         65001,
         kJapanese,
         FALSE,
         {"JPN", "ENU"},
         "JPN"},
        {"the exact interface language before its primary form",
         1252,
         kEnglishUk,
         FALSE,
         {"ENG", "ENU"},
         "ENG"},
        {"the primary form of the interface language", 1252, kEnglishUk, FALSE, {"ENU"}, "ENU"},
        {"LOC when no language matches", 1252, kFrench, FALSE, {"LOC", "ENU"}, "LOC"},
        {"code-page probe: 936 gives CHS before the interface language",
         936,
         kEnglishUs,
         TRUE,
         {"CHS", "ENU"},
         "CHS"},
        {"code-page probe: 949 gives KOR", 949, kGerman, TRUE, {"KOR", "DEU"}, "KOR"},
        {"code-page probe: 950 gives CHT", 950, kEnglishUs, TRUE, {"CHT", "ENU"}, "CHT"},
        {"without the probe the code page's library is not used",
         936,
         kEnglishUs,
         FALSE,
         {"CHS", "ENU"},
         "ENU"},
        {"code page 1252 has no library of its own", 1252, kGerman, TRUE, {"DEU"}, "DEU"},
        {"probe finds no code-page library: interface language", 936, kGerman, TRUE, {"DEU"}, "DEU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ASSERT_TRUE(SdSetAnsiCodePage(c.codePage));
        SdSetUILanguage(c.ui);
        // Built anew in each round, so libraries present in an earlier case cannot be found in
        // this one.
        LanguageFolder folder(c.present);
        ASSERT_NE(folder.host(), nullptr);
        // Both outputs start with values opposite to the none-found result, so the call has to
        // write them itself.
        BOOL found = TRUE;
        HINSTANCE library = reinterpret_cast<HINSTANCE>(1);
        // The answer is true even where no library is expected; whether one was loaded is told by
        // found and library.
        EXPECT_TRUE(LoadLanguageLibrary(folder.host(), c.probeCodePage, &found, &library, FALSE));
        if (c.expected.empty()) {
            EXPECT_FALSE(found);
            EXPECT_EQ(library, nullptr);
        } else {
            EXPECT_TRUE(found);
            ASSERT_NE(library, nullptr);
            EXPECT_EQ(fileNameOf(library), "host" + c.expected + ".so");
            FreeLibrary(library);
        }
        // Without being asked, the resource module stays the program.
        EXPECT_EQ(AfxGetResourceHandle(), GetModuleHandleA(nullptr));
    }
}

TEST_F(LanguageLibraryTest, CanMakeTheLibraryTheResourceModule) {
    ASSERT_TRUE(SdSetAnsiCodePage(65001));
    SdSetUILanguage(kGerman);
    // A folder whose name holds printf conversions must be taken literally.
    LanguageFolder folder({"DEU"}, "odd %s %d %% name");
    ASSERT_NE(folder.host(), nullptr);
    BOOL found = FALSE;
    HINSTANCE library = nullptr;
    ASSERT_TRUE(LoadLanguageLibrary(folder.host(), FALSE, &found, &library, TRUE));
    ASSERT_TRUE(found);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(fileNameOf(library), "hostDEU.so");
    EXPECT_EQ(AfxGetResourceHandle(), library);
    EXPECT_EQ(GetLanguageLibrary(), library);
    char text[64];
    ASSERT_GT(LoadStringA(AfxGetResourceHandle(), 1, text, sizeof text), 0);
    EXPECT_STREQ(text, "language library");
    // The handle goes back before the library is freed, so it does not name an unloaded module.
    AfxSetResourceHandle(nullptr);
    FreeLibrary(library);
}

TEST_F(LanguageLibraryTest, ProgramFileWithoutExtension) {
    // Programs here have no extension: "host" gives the pattern "host%s.dll" all the same.
    ASSERT_TRUE(SdSetAnsiCodePage(65001));
    SdSetUILanguage(kGerman);
    LanguageFolder folder({"DEU"}, "", "host");
    ASSERT_NE(folder.host(), nullptr);
    BOOL found = FALSE;
    HINSTANCE library = nullptr;
    ASSERT_TRUE(LoadLanguageLibrary(folder.host(), FALSE, &found, &library, FALSE));
    ASSERT_TRUE(found);
    EXPECT_EQ(fileNameOf(library), "hostDEU.so");
    FreeLibrary(library);
}

TEST_F(LanguageLibraryTest, FailsOnlyWithoutTheModulesPath) {
    int notAModule = 0;
    BOOL found = TRUE;
    HINSTANCE library = reinterpret_cast<HINSTANCE>(1);
    EXPECT_FALSE(LoadLanguageLibrary(reinterpret_cast<HMODULE>(&notAModule), FALSE, &found, &library, FALSE));
    EXPECT_FALSE(found);
    EXPECT_EQ(library, nullptr);
    // Null outputs are allowed.
    ASSERT_TRUE(SdSetAnsiCodePage(65001));
    SdSetUILanguage(kGerman);
    LanguageFolder folder({"DEU"});
    EXPECT_TRUE(LoadLanguageLibrary(folder.host(), FALSE, nullptr, nullptr, FALSE));
}

TEST_F(LanguageLibraryTest, CodePageCandidateNames) {
    sdtest::ScratchFolder scratch{"sd_cp"};
    fs::copy_file(kLanguageLibrary, scratch.file("preKOR.so"));
    // The first %s takes the prefix and the second the abbreviation: "pre" and "KOR" give
    // preKOR.dll, which finds preKOR.so.
    const std::string format = scratch.path() + "/%s%s.dll";
    ASSERT_TRUE(SdSetAnsiCodePage(949));
    HINSTANCE library = LoadCodePageLanguageLibrary("pre", format.c_str());
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(fileNameOf(library), "preKOR.so");
    FreeLibrary(library);
    // The folder holds just preKOR.so, so null here shows that none of these code pages leads to
    // KOR.
    for (UINT codePage : {932u, 1252u, 65001u}) {
        SCOPED_TRACE(codePage);
        ASSERT_TRUE(SdSetAnsiCodePage(codePage));
        EXPECT_EQ(LoadCodePageLanguageLibrary("pre", format.c_str()), nullptr);
    }
}

} // namespace
