#include "platform/rc/RcCodeWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/rc/RcError.h"
#include "platform/rc/RcParser.h"

namespace sdrc {
namespace {

class RcCodeWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("sd_rc_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(RcCodeWriterTest, EmbedsFileBytesAndListsDependencies) {
    {
        std::ofstream out(folder_ / "pic.png", std::ios::binary);
        out.write("\x89PNG\0\x01", 6);
    }
    RcScript s = RcParser::parse("7 PNG \"pic.png\"\nSTRINGTABLE BEGIN 3 \"a\\\"b\\\\c?1\\0012\" END\n");
    std::vector<std::string> deps;
    std::string code = RcCodeWriter::write(s, folder_.string(), "x.rc", deps);
    ASSERT_EQ(deps.size(), 1u);
    EXPECT_EQ(std::filesystem::path(deps[0]).filename(), "pic.png");
    EXPECT_NE(code.find("0x89,0x50,0x4e,0x47,0x00,0x01,"), std::string::npos) << code;
    EXPECT_NE(code.find("{0, \"PNG\", 7, nullptr, kResource0, 6}"), std::string::npos) << code;
    // Quote and backslash escaped, '?' and control bytes as three-digit octal so a following
    // digit cannot join the escape.
    // In the script that is \0 then "012": the NUL must come out as \000 so the digits stay digits.
    EXPECT_NE(code.find("{3, 11, \"a\\\"b\\\\c\\0771\\000012\"}"), std::string::npos) << code;
    EXPECT_NE(code.find("SdRegisterResourceTable(&kTable)"), std::string::npos);
}

TEST_F(RcCodeWriterTest, MissingFileNamesTheLine) {
    RcScript s = RcParser::parse("\n\n9 RCDATA \"absent.bin\"\n");
    std::vector<std::string> deps;
    try {
        RcCodeWriter::write(s, folder_.string(), "x.rc", deps);
        FAIL() << "accepted a missing file";
    } catch (const RcError& e) {
        EXPECT_EQ(e.line(), 3);
        EXPECT_NE(std::string(e.what()).find("absent.bin"), std::string::npos);
    }
}

TEST_F(RcCodeWriterTest, EmptyScriptGivesEmptyTable) {
    std::vector<std::string> deps;
    std::string code = RcCodeWriter::write(RcScript{}, folder_.string(), "x.rc", deps);
    EXPECT_NE(code.find("nullptr, 0,\n  nullptr, 0,\n  nullptr, 0,"), std::string::npos) << code;
}

} // namespace
} // namespace sdrc
