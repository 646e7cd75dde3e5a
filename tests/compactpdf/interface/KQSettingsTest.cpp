// The ini settings of the library: the parameter-file table and its choice by resolution, the merge of
// the page-step records with the ini, and the mapping of raster statuses to result codes.

#include "compactpdf/interface/CompactpdfSettings.h"
#include "compactpdf/interface/KQJob.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string temp_ini(const std::string& text) {
    const std::string path = ::testing::TempDir() + "kqsettings_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(KQSettingsTest, SelectionByResolution) {
    struct Case {
        const char* what;
        std::vector<KqCfgEntry> table;
        int32_t resolution;
        const char* chosen;
    };
    const std::vector<KqCfgEntry> ordered = {{200, "a"}, {300, "b"}, {400, "c"}};
    const Case cases[] = {
        {"between entries", ordered, 250, "a"},
        {"exactly an entry", ordered, 300, "b"},
        {"above all", ordered, 600, "c"},
        {"below all: entry 0", ordered, 100, "a"},
        {"last match in table order wins", {{400, "c"}, {200, "a"}}, 500, "a"},
        {"negative resolution compares unsigned", ordered, -1, "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KqSettings s;
        s.cfg_number = static_cast<int>(c.table.size());
        for (size_t i = 0; i < c.table.size(); ++i)
            s.cfg[i] = c.table[i];
        EXPECT_EQ(s.select_cfg_name(c.resolution), c.chosen);
    }
}

TEST(KQSettingsTest, ReadingTheTable) {
    {
        SCOPED_TRACE("fifteen entries: ten are read and ten written back");
        std::string text = "[PARAM]\nCFG_NUMBER=15\n";
        for (int i = 0; i < 15; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "CFG_NAME%02d=n%d.cfg\nCFG_RES%02d=%d\n", i, i, i, 100 + i);
            text += line;
        }
        const std::string path = temp_ini(text);
        KqSettings s;
        EXPECT_EQ(s.read_ini(path), 0);
        EXPECT_EQ(s.cfg_number, 10);
        EXPECT_EQ(s.cfg[9].name, "n9.cfg");
        EXPECT_EQ(s.select_cfg_name(114), "n9.cfg");
        ASSERT_EQ(s.write_ini(path), 0);
        const std::string back = read_text(path);
        EXPECT_NE(back.find("CFG_NUMBER=10\n"), std::string::npos);
        EXPECT_NE(back.find("VER=1\n"), std::string::npos);
    }
    {
        SCOPED_TRACE("a missing name ends the table: the entry reads as 0 and empty");
        const std::string path = temp_ini("[PARAM]\nCFG_NUMBER=3\nCFG_NAME00=a\nCFG_RES00=200\nCFG_NAME01=b\n"
                                          "CFG_RES01=300\n");
        KqSettings s;
        EXPECT_EQ(s.read_ini(path), 0);
        EXPECT_EQ(s.cfg_number, 3);
        EXPECT_EQ(s.cfg[2].resolution, 0);
        EXPECT_EQ(s.select_cfg_name(600), "") << "every resolution matches the empty last entry";
    }
    {
        SCOPED_TRACE("no table at all");
        KqSettings s;
        EXPECT_EQ(s.read_ini(temp_ini("[DEBUG]\nKQ_LOG=2\n")), -1);
        EXPECT_EQ(s.log_level, 2);
        s.use_default_table();
        EXPECT_EQ(s.select_cfg_name(75), "nlay300.cfg");
    }
    {
        SCOPED_TRACE("paper width below height is exchanged");
        KqSettings s;
        s.read_ini(temp_ini("[ROTATE_DEFAULT]\nWIDTH=210\nHEIGHT=297\n"));
        EXPECT_EQ(s.rotate.width, 297);
        EXPECT_EQ(s.rotate.height, 210);
    }
}

TEST(KQSettingsTest, StepRecordsMergeWithTheIni) {
    struct Case {
        const char* what;
        KQDownSample given;
        int force;
        KQDownSample merged;
    };
    const Case cases[] = {
        {"absent record stays off", {0, -1, -1}, 0, {0, -1, -1}},
        {"-1 fields take the ini values", {1, -1, -1}, 0, {1, 300, 5}},
        {"resolution below 10 becomes 10", {1, 5, 0}, 0, {1, 10, 0}},
        {"resolution above 600 turns the step off", {1, 700, 0}, 0, {0, 700, 0}},
        {"FORCE 1 takes the ini record", {0, -1, -1}, 1, {1, 300, 5}},
        {"FORCE -1 turns the step off", {1, 200, 1}, -1, {0, 200, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KqSettings s;
        s.down_sample.force = c.force;
        KqStepRecords r;
        ASSERT_TRUE(r.take(&c.given));
        r.merge(s);
        EXPECT_EQ(r.down_sample.kind, c.merged.kind);
        EXPECT_EQ(r.down_sample.resolution, c.merged.resolution);
        EXPECT_EQ(r.down_sample.method, c.merged.method);
    }
    KqStepRecords r;
    const KQRotate rotate{4, 90, 1, 210, 297};
    ASSERT_TRUE(r.take(&rotate));
    EXPECT_EQ(r.rotate.width, 297) << "width below height is exchanged as the record is taken";
    const int32_t unknown[2] = {5, 0};
    EXPECT_FALSE(r.take(unknown));
}

TEST(KQSettingsTest, RasterStatusesToResults) {
    struct Case {
        int32_t status;
        int32_t result;
    };
    const Case cases[] = {
        {1, 0},       {0, -1},      {-1, -1},     {-5, -1},     {-51, -1},   {-20, 1},    {-10, -4},
        {-11, -4},    {-15, -4},    {-16, -4},    {-17, -4},    {-2, 8192},  {-3, 8192},  {-50, 8192},
        {-205, 8192}, {-303, 8192}, {-305, 8192}, {-4, 8193},   {-12, 8193}, {-14, 8193}, {-100, 8193},
        {-105, 8193}, {-200, 8193}, {-204, 8193}, {-206, 8193}, {3, 8193},   {4, 8193},   {13, 8193},
        {14, 8193},   {100, 8193},  {204, 8193},  {1000, 8193}, {-999, -1},  {205, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rst_status_to_result(c.status), c.result) << "status " << c.status;
    }
}

} // namespace
