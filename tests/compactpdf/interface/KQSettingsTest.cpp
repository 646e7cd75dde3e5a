// The ini settings of the library: the parameter-file table and its choice by resolution, the text the
// settings are written back as, the merge of the page-step records with the ini, and the mapping of raster
// statuses to result codes.

#include "compactpdf/interface/CompactpdfSettings.h"
#include "compactpdf/interface/KQResult.h"
#include "compactpdf/interface/KQStepRecords.h"
#include "platform/files/IniDocument.h"
#include "platform/files/Profile.h"
#include "tests/common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A file of this process's scratch folder: runs side by side never share one, and the folder goes
// when the process ends.
std::string scratch_file(const std::string& name) {
    // The folder is built on the first call and shared by every later one, so a name used twice in
    // this process means the same file. Its lifetime is static, so the paths handed out stay
    // usable until the process ends.
    static const sdtest::ScratchFolder folder("kqsettings");
    return folder.file(name);
}

// Writes the text to a file named after the running test and hands back its path. A second call in
// the same test overwrites the first file, so each block must finish with its ini before the next
// one is made.
std::string temp_ini(const std::string& text) {
    const std::string path =
        scratch_file(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".ini");
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before the path is returned. Binary mode keeps the line ends as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Reads the whole file without translating line ends. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The chosen entry is the last one in table order whose resolution does not exceed the one asked
// for, and entry 0 when none qualifies. With 200, 300 and 400 in the table, 250 reaches only 200
// and gives "a". With 400 placed before 200, 500 reaches both and the later entry, "a" at 200,
// wins. As an unsigned number -1 is 4294967295, above every entry, so it gives "c".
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
        // The count is set along with the entries, since the table is a fixed array and its size
        // alone does not tell how many entries are in use.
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
            // Entry i gets resolution 100 + i, so the table runs from n0.cfg at 100 to n14.cfg at
            // 114, and the last entry kept tells where reading stopped.
            std::snprintf(line, sizeof line, "CFG_NAME%02d=n%d.cfg\nCFG_RES%02d=%d\n", i, i, i, 100 + i);
            text += line;
        }
        const std::string path = temp_ini(text);
        KqSettings s;
        EXPECT_EQ(s.read_ini(path), 0);
        EXPECT_EQ(s.cfg_number, 10);
        EXPECT_EQ(s.cfg[9].name, "n9.cfg");
        // 114 is the resolution of the fifteenth entry. As only entries 0 to 9 are held, the last
        // match is n9.cfg at 109.
        EXPECT_EQ(s.select_cfg_name(114), "n9.cfg");
        // Saved over the file that was read, so the old count of 15 has to be replaced by 10, and
        // the VER key, which the input lacks, has to be added.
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
        // The count stays at 3 although only two entries were found, so the blank third one takes
        // part in the selection. Its resolution 0 is not above 600 and it comes last, so its empty
        // name is chosen.
        EXPECT_EQ(s.cfg_number, 3);
        EXPECT_EQ(s.cfg[2].resolution, 0);
        EXPECT_EQ(s.select_cfg_name(600), "") << "every resolution matches the empty last entry";
    }
    {
        SCOPED_TRACE("no table at all");
        KqSettings s;
        // The -1 reports the missing table only: the other sections are still read, as the log
        // level shows. The caller is then expected to fill the table with use_default_table.
        EXPECT_EQ(s.read_ini(temp_ini("[DEBUG]\nKQ_LOG=2\n")), -1);
        EXPECT_EQ(s.log_level, 2);
        s.use_default_table();
        EXPECT_EQ(s.select_cfg_name(75), "nlay300.cfg");
    }
    {
        SCOPED_TRACE("paper width below height is exchanged");
        KqSettings s;
        // The answer is not checked here, because a file without a table gives -1 even though its
        // paper size is read.
        s.read_ini(temp_ini("[ROTATE_DEFAULT]\nWIDTH=210\nHEIGHT=297\n"));
        EXPECT_EQ(s.rotate.width, 297);
        EXPECT_EQ(s.rotate.height, 210);
    }
}

// The fields are kind, resolution and method, where kind 1 means the step is on and 0 off. No ini
// is read, so the 300 and 5 that replace -1 are the values a new KqSettings starts with. Turning a
// step off clears only the kind: the 700 and the 200 stay in the merged record.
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
        // With 0 the caller's record decides, 1 replaces it by the settings' record and -1
        // switches the step off whatever the caller gave.
        s.down_sample.force = c.force;
        KqStepRecords r;
        ASSERT_TRUE(r.take(&c.given));
        r.merge(s);
        EXPECT_EQ(r.down_sample.kind, c.merged.kind);
        EXPECT_EQ(r.down_sample.resolution, c.merged.resolution);
        EXPECT_EQ(r.down_sample.method, c.merged.method);
    }
    KqStepRecords r;
    // There is no merge between taking this record and the check, so the exchange of 210 and 297
    // must already have happened in take.
    const KQRotate rotate{4, 90, 1, 210, 297};
    ASSERT_TRUE(r.take(&rotate));
    EXPECT_EQ(r.rotate.width, 297) << "width below height is exchanged as the record is taken";
    // A record that starts with 5 is not one take knows, and it says so by answering false.
    const int32_t unknown[2] = {5, 0};
    EXPECT_FALSE(r.take(unknown));
}

// The mapping goes by single values, not by sign or range: -204 gives 8193 but -205 gives 8192,
// and 204 gives 8193 but 205 gives -1. In this table only status 1 becomes 0, and status 0 is a
// failure.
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
        EXPECT_EQ(kqresult::rst_status_to_result(c.status), c.result) << "status " << c.status;
    }
}

// The key-by-key writes the settings stand for, each through the profile functions (each reads and
// replaces the file): VER, KQ_LOG, CFG_NUMBER and the table stop at the first failure, the other keys are
// each attempted. Answers 0 or -1 as write_ini does.
int write_key_by_key(const KqSettings& s, const std::string& path) {
    // Turns the profile function's answer into a bool, so that the calls below can be chained.
    auto put = [&path](const char* section, const std::string& key, const std::string& value) {
        return WritePrivateProfileStringA(section, key.c_str(), value.c_str(), path.c_str()) != FALSE;
    };
    auto num = [](int v) { return std::to_string(v); };
    // The && chain stops at the first write that fails, and ok then keeps the table loop and the
    // remaining keys from running.
    bool ok = put("VERSION", "VER", "1") && put("DEBUG", "KQ_LOG", num(s.log_level)) &&
              put("PARAM", "CFG_NUMBER", num(s.cfg_number));
    // The second bound keeps the index inside the fixed array whatever the count says. Entry 3,
    // for example, is written as CFG_RES03 and then CFG_NAME03. The order of the writes matters,
    // since the result is compared as whole text.
    for (int i = 0; ok && i < s.cfg_number && i < KqSettings::kMaxCfgEntries; ++i) {
        char res[16], name[16];
        std::snprintf(res, sizeof res, "CFG_RES%02d", i);
        std::snprintf(name, sizeof name, "CFG_NAME%02d", i);
        ok = put("PARAM", res, num(s.cfg[i].resolution)) && put("PARAM", name, s.cfg[i].name);
    }
    if (ok) {
        const std::vector<std::pair<std::string, std::string>> rest = {
            {"DATADIVIDE_CONTROL/DESKEW_PAGE", num(s.deskew_page)},
            {"DATADIVIDE_CONTROL/DESKEW_FILE", num(s.deskew_file)},
            {"DATADIVIDE_CONTROL/AUTOLEVEL_PAGE", num(s.autolevel_page)},
            {"DATADIVIDE_CONTROL/AUTOLEVEL_FILE", num(s.autolevel_file)},
            {"FILEFORMAT/FORCE", num(s.format_force)},
            {"FILEFORMAT/FORMAT", num(s.format)},
            {"PDFHEADER/FORCE", num(s.pdf_header.force)},
            {"PDFHEADER/FIT_WINDOW", num(s.pdf_header.fit_window)},
            {"PDFHEADER/THUMBNAIL", num(s.pdf_header.thumbnail)},
            {"PDFJPEGPARAM/FORCE", num(s.jpeg_param.force)},
            {"PDFJPEGPARAM/ENCODE_TYPE", num(s.jpeg_param.encode_type)},
            {"PDFJPEGPARAM/JPEG_Q_LEVEL", num(s.jpeg_param.jpeg_quality)},
            {"PDFJPEGPARAM/BYTESERVING", num(s.jpeg_param.byteserving)},
            {"DOWNSAMPLE_DEFAULT/FORCE", num(s.down_sample.force)},
            {"DOWNSAMPLE_DEFAULT/RESOLUTION", num(s.down_sample.resolution)},
            {"DOWNSAMPLE_DEFAULT/METHOD", num(s.down_sample.method)},
            {"AUTOLEVEL_DEFAULT/FORCE", num(s.auto_level.force)},
            {"AUTOLEVEL_DEFAULT/BLEVEL", num(s.auto_level.blevel)},
            {"AUTOLEVEL_DEFAULT/WLEVEL", num(s.auto_level.wlevel)},
            {"AUTOLEVEL_DEFAULT/BLSTAR", num(s.auto_level.blstar)},
            {"AUTOLEVEL_DEFAULT/WLSTAR", num(s.auto_level.wlstar)},
            {"AUTOLEVEL_DEFAULT/METHOD", num(s.auto_level.method)},
            {"DESKEW_DEFAULT/FORCE", num(s.deskew.force)},
            {"DESKEW_DEFAULT/DETECTANGLE", num(s.deskew.detectangle)},
            {"DESKEW_DEFAULT/AVAILABILITY", num(s.deskew.availability)},
            {"DESKEW_DEFAULT/INTERPOLATE", num(s.deskew.interpolate)},
            {"DESKEW_DEFAULT/DOCUMENTTYPE", num(s.deskew.documenttype)},
            {"ROTATE_DEFAULT/FORCE", num(s.rotate.force)},
            {"ROTATE_DEFAULT/ROTATE", num(s.rotate.rotate)},
            {"ROTATE_DEFAULT/AUTOMODE", num(s.rotate.automode)},
            {"ROTATE_DEFAULT/WIDTH", num(s.rotate.width)},
            {"ROTATE_DEFAULT/HEIGHT", num(s.rotate.height)},
            {"PDFHEADER/AUTHOR", s.pdf_header.author},
            {"PDFHEADER/KEYWORDS", s.pdf_header.keywords},
            {"PDFHEADER/TITLE", s.pdf_header.title},
            {"PDFHEADER/CREATOR", s.pdf_header.creator},
        };
        for (const auto& [where, value] : rest) {
            // The part before the slash is the section and the part after it the key, so
            // PDFHEADER/TITLE writes TITLE under [PDFHEADER].
            const size_t slash = where.find('/');
            // The write stands to the left of && ok so that it runs even after an earlier key
            // failed. The other way round, the first failure would skip all later keys.
            ok = put(where.substr(0, slash).c_str(), where.substr(slash + 1), value) && ok;
        }
    }
    return ok ? 0 : -1;
}

// Writing the settings back saves the file once with the very text that writing key by key through the
// profile functions gives: from no file, from files of odd shape (byte-order mark, CR LF line ends, a last
// line without its end, keys in other cases and places, quotes, a section twice, foreign sections), and
// with values that hold a line break (a table name, a header string), which are stored escaped on their
// key's line and read back as they were.
TEST(KQSettingsTest, WritingBackGivesTheTextOfKeyByKeyWrites) {
    struct Case {
        const char* what;
        const char* text; // null: no file
        int result;
    };
    const Case cases[] = {
        {"no file", nullptr, 0},
        {"an empty file", "", 0},
        {"odd shape",
         "\xEF\xBB\xBF; settings\r\n[version]\r\nver = 7\r\n[PARAM]\r\nCFG_NUMBER=2\r\ncfg_name00 = "
         "\"a.cfg\"\r\n"
         "CFG_RES00=  300\r\nCFG_NAME01=b.cfg\r\nCFG_RES01=200\r\n[EXTRA]\r\nFOO=bar\r\n\r\n[PDFHEADER]\r\n"
         "AUTHOR=  'A. Writer'  \r\nTITLE=t\r\n[ROTATE_DEFAULT]\r\nWIDTH=210\r\nHEIGHT=297\r\n[PARAM]\r\n"
         "CFG_NAME00=second\r\nNOEOL=1",
         0},
        {"a table name with a line break",
         "[PARAM]\nCFG_NUMBER=3\nCFG_NAME00=x\rb\nCFG_RES00=300\nCFG_NAME01=c\nCFG_RES01=400\nCFG_NAME02=d\n"
         "CFG_RES02=600\n[DEBUG]\nKQ_LOG=1\n",
         0},
        {"a header string with a line break", "[PDFHEADER]\nTITLE=one\rtwo\nCREATOR=c\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string ours = scratch_file("once.ini");
        const std::string reference = scratch_file("key_by_key.ini");
        // The names are the same for every case, so what the previous case left is removed first.
        // Without this the null text would not start from a missing file.
        std::remove(ours.c_str());
        std::remove(reference.c_str());
        if (c.text != nullptr) {
            std::ofstream(ours, std::ios::binary) << c.text;
            std::ofstream(reference, std::ios::binary) << c.text;
        }
        KqSettings s;
        // Cases without a table, such as the missing file, take the default one. Both writes below
        // use this same object, so a difference in text can come only from the way of writing.
        if (s.read_ini(ours) != 0) {
            s.use_default_table();
        }
        EXPECT_EQ(s.write_ini(ours), c.result);
        EXPECT_EQ(write_key_by_key(s, reference), c.result);
        const std::string text = read_text(ours);
        EXPECT_EQ(text, read_text(reference));
        // Equal texts alone would also be reported if neither way had written anything.
        EXPECT_NE(text.find("CFG_NUMBER="), std::string::npos) << text;
        // What was written reads back as it was, line breaks included.
        KqSettings again;
        again.read_ini(ours);
        // An assertion that ends the test, since the loop below compares entry by entry up to this
        // count.
        ASSERT_EQ(again.cfg_number, s.cfg_number);
        for (int i = 0; i < s.cfg_number; ++i) {
            EXPECT_EQ(again.cfg[i].name, s.cfg[i].name) << i;
        }
        EXPECT_EQ(again.pdf_header.title, s.pdf_header.title);
    }
}

// The file is written under the profile functions' lock, as each key written by them would be: another
// thread's profile write to the same file waits rather than being lost between the load and the save.
TEST(KQSettingsTest, WritingBackHoldsTheProfileLock) {
    const std::string path = scratch_file("locked.ini");
    std::remove(path.c_str());
    KqSettings s;
    s.use_default_table();
    // The lock is a plain std::mutex, which its holder must not lock again, so write_ini has to
    // run on a second thread.
    std::unique_lock<std::mutex> held(SdProfileFileLock());
    std::atomic<bool> done{false};
    // Neither of the answers 0 and -1, so it shows if write_ini never delivered one. It needs no
    // atomic, unlike done, because it is read only after the join.
    int result = -2;
    std::thread writer([&] {
        result = s.write_ini(path);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Only a non-fatal check fits here: leaving the test while the thread is still joinable would
    // end the whole process through std::terminate.
    EXPECT_FALSE(done) << "written while another holder had the lock";
    // The file was removed at the start, and a missing file reads as an empty string, so this
    // shows that nothing has been written yet.
    EXPECT_EQ(read_text(path), "");
    // The release must come before the join, or this thread would wait for a writer that is itself
    // waiting for the lock.
    held.unlock();
    writer.join();
    EXPECT_EQ(result, 0);
    EXPECT_NE(read_text(path).find("CFG_NUMBER="), std::string::npos);
}

} // namespace
