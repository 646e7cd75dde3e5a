// The save flow's helpers outside a scan: file names, the writer handle and its failures, and
// the size check.

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scandesk/app/CImgLibFunc.h"
#include "scandesk/app/CreateFailure.h"
#include "scandesk/app/PageSpace.h"
#include "scandesk/app/SaveFileNames.h"
#include "scandesk/app/SaveReport.h"
#include "scandesk/app/ScanSave.h"
#include "scandesk/app/SessionActivity.h"
#include "scandesk/codecs/CImgParam.h"
#include "scandesk/codecs/CImgToFile.h"
#include "scandesk/codecs/CTiffOption.h"
#include "tests/scandesk/codecs/CodecTestSupport.h"

namespace {

// A folder deeper than the runtime's 256-byte folder buffer.
const std::string kDeep = "/out/" + std::string(300, 'd') + "/";

// A file that cannot be made is told by the system's reason, each in its own words: the name, the
// folder or the disk; any other reason in words too, with its code.
TEST(SaveFileNamesTest, AFailedCreateIsToldByItsReason) {
    const struct {
        DWORD error;
        const char* expected;
    } cases[] = {
        {ERROR_FILENAME_EXCED_RANGE, "ファイル名\"a.tif\"は長すぎます。短い名前を付けてください。"},
        {ERROR_INVALID_NAME, "ファイル名\"a.tif\"は長すぎます。短い名前を付けてください。"},
        {ERROR_ACCESS_DENIED, "フォルダー\"/out/f/\"には書き込めません。別のフォルダーを選んでください。"},
        {ERROR_WRITE_PROTECT, "フォルダー\"/out/f/\"には書き込めません。別のフォルダーを選んでください。"},
        {ERROR_PATH_NOT_FOUND, "フォルダー\"/out/f/\"が見つかりません。別のフォルダーを選んでください。"},
        {ERROR_FILE_NOT_FOUND, "フォルダー\"/out/f/\"が見つかりません。別のフォルダーを選んでください。"},
        {ERROR_DISK_FULL, "ディスクの空き容量が足りないため、\"a.tif\"を保存できません。"},
        {ERROR_FILE_TOO_LARGE, "a.tifがファイルサイズの上限を超えました。"},
        // A name something else holds already (every "~<n>" name of a high-compression save's TIFF).
        {ERROR_FILE_EXISTS,
         "\"a.tif\"という名前のものが既にあるため、作成できません。別の名前を付けてください。"},
        {ERROR_SHARING_VIOLATION, "\"a.tif\"は他のプログラムが使用中のため、作成できません。"},
        {ERROR_TOO_MANY_OPEN_FILES,
         "メモリーまたはシステムの資源が足りないため、\"a.tif\"を作成できません。"},
        // Any other reason is said in words too; its code follows for whoever looks further.
        {ERROR_WRITE_FAULT, "\"a.tif\"を作成できません。別の名前かフォルダーを選んでください(エラー 29)。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(CreateFailureText(c.error, "/out/f/a.tif"), c.expected);
    }
}

// What holds a name decides whether a save may write there: nothing, or a file (after the
// overwrite question); a folder or a link that leads nowhere no file can replace. Looking leaves the
// folder as it was. A control character in the name (not in its folder) is no part of a file name.
TEST(SaveFileNamesTest, WhatHoldsANameAndWhetherItHasAControlCharacter) {
    codec_test::TempDir dir;
    codec_test::WriteFile(dir.File("file.tif"), {'x'});
    std::filesystem::create_directories(dir.File("folder.tif"));
    std::filesystem::create_symlink(dir.File("nowhere"), dir.File("link.tif"));
    std::filesystem::create_symlink(dir.File("file.tif"), dir.File("tofile.tif"));
    ASSERT_EQ(mkfifo(dir.File("fifo.tif").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/null", dir.File("null.tif"));
    const struct {
        const char* name;
        NameHolder holder;
    } cases[] = {
        {"free.tif", NameHolder::Nothing}, {"file.tif", NameHolder::File},
        {"tofile.tif", NameHolder::File},  {"folder.tif", NameHolder::Folder},
        {"link.tif", NameHolder::Other},   {"gone/x.tif", NameHolder::Nothing},
        {"fifo.tif", NameHolder::Other}, // a named pipe takes no page
        {"null.tif", NameHolder::Other}, // nor a device, through a link
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HolderOfName(dir.File(c.name)), c.holder);
        EXPECT_EQ(NamesAFile(dir.File(c.name)), c.holder == NameHolder::File);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("free.tif"))) << "looking made no file";
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.tif")));
    EXPECT_TRUE(std::filesystem::is_fifo(dir.File("fifo.tif")));

    EXPECT_TRUE(HasControlCharacter("/out/line\nbrek.tif"));
    EXPECT_TRUE(HasControlCharacter("/out/tab\tname.tif"));
    EXPECT_TRUE(HasControlCharacter("C:\\out\\del\x7f.tif"));
    EXPECT_FALSE(HasControlCharacter("/out/\xE3\x81\x82 scan.tif")) << "letters of any script and spaces";
    EXPECT_FALSE(HasControlCharacter("/out\tfolder/scan.tif")) << "a folder that exists is the person's";
}

TEST(SaveFileNamesTest, LaterPagesAreNumberedBeforeTheExtension) {
    const std::string deepPage = kDeep + "c.tif", deepPage2 = kDeep + "c2.tif";
    struct Case {
        const char* path;
        int page;
        const char* expected;
    } cases[] = {
        {"/out/a.tif", 0, "/out/a.tif"},
        {"/out/a.tif", 1, "/out/a.tif"},
        {"/out/a.tif", 2, "/out/a2.tif"},
        {"/out/a.tif", 12, "/out/a12.tif"},
        {"C:\\scans\\b.jpg", 3, "C:\\scans\\b3.jpg"},
        {"/out/dir.v2/noext", 2, "/out/dir.v2/noext2"},
        {deepPage.c_str(), 2, deepPage2.c_str()}, // the folder is not cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PageFileName(c.path, c.page), c.expected);
    }
}

TEST(SaveFileNamesTest, FolderOfAPathKeepsItsSeparator) {
    const std::string deepFile = kDeep + "a.tif";
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/out/a.tif", "/out/"},
        {"C:\\scans\\a.tif", "C:\\scans\\"},
        {"/out/sub.d/", "/out/sub.d/"},
        {"a.tif", "."},
        {"", "."},
        {deepFile.c_str(), kDeep.c_str()}, // the folder is not cut
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderOf(c.path), c.expected) << c.path;
}

// The least a page takes on the disk, against each format's own coding: never more than a page
// that fits takes, never less than the rows of a page written as it comes.
TEST(PageSpaceTest, LeastBytesFollowTheCodingOfTheFormat) {
    struct Case {
        const char* why;
        int fileType;
        SaveOptionWord options;
        int colourKind;
        uint64_t expected; // for 100 rows of 30 bytes
    } cases[] = {
        {"TIFF as it comes", 1, {0, 0, 0, 0}, 2, 3000},
        {"TIFF compressed", 1, {0, 0, 0, 1}, 3, 1},
        {"bilevel TIFF compressed (G4)", 1, {0, 0, 0, 1}, 1, 1},
        {"JPEG", 2, {0, 2, 0, 0}, 3, 1},
        {"multipage TIFF as it comes", 3, {0, 0, 0, 0}, 3, 3000},
        {"multipage TIFF compressed", 3, {0, 0, 0, 1}, 2, 1},
        {"PDF grey as it comes", 4, {0, 0, 0, 0}, 2, 3000},
        {"PDF grey in ASCII85: four zero bytes may be one character", 4, {0, 0, 1, 0}, 2, 750},
        {"PDF grey in JPEG", 4, {0, 3, 0, 0}, 2, 1},
        {"PDF bilevel as it comes, with JPEG for grey pages", 4, {0, 3, 0, 0}, 1, 3000},
        {"PDF bilevel in G4", 4, {2, 0, 1, 0}, 1, 1},
        {"high-compression save's TIFF, never compressed", 5, {0, 0, 0, 0}, 3, 3000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LeastBytesOfPage(SaveFileTypeOf(c.fileType), c.options, c.colourKind, 30, 100), c.expected)
            << c.why;
    EXPECT_EQ(LeastBytesOfPage(SaveFileType::Jpeg, {0, 2, 0, 0}, 3, 30, 0), 0u)
        << "a page without rows takes nothing";
    EXPECT_EQ(LeastBytesOfPage(SaveFileType::Tiff, {0, 0, 0, 0}, 3, 3u << 30, 3), 9ull << 30)
        << "no 32-bit wrap";
}

// A stopped batch tells the pages it kept by number and file, or that it kept none, and the page it
// stopped at.
TEST(SaveReportTest, AStoppedBatchTellsThePagesItKept) {
    const struct {
        SaveReport report;
        const char* text;
    } cases[] = {
        {{0, "", "", 1}, "保存されたページはありません。\n残りの原稿はスキャンしていません。"},
        {{0, "a.pdf", "", 3}, "保存されたページはありません。\n残りの原稿はスキャンしていません。"},
        {{1, "a.tif", "a.tif", 2},
         "1ページ目は\"a."
         "tif\"に保存しました。\n2ページ目以降は保存されず、残りの原稿はスキャンしていません。"},
        {{3, "a.tif", "a3.tif", 4},
         "1～3ページ目は\"a.tif\"～\"a3.tif\"に保存しました。\n"
         "4ページ目以降は保存されず、残りの原稿はスキャンしていません。"},
        {{3, "a.pdf", "", 4},
         "1～3ページ目は\"a.pdf\"に保存しました。\n"
         "4ページ目以降は保存されず、残りの原稿はスキャンしていません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StoppedBatchText(c.report), c.text);
    }
}

TEST(SaveFileNamesTest, DefaultNameIsTheLocalTimeWhenItFits) {
    char name[32];
    ASSERT_EQ(MakeDefaultFileName(name, sizeof name), 1);
    ASSERT_EQ(std::strlen(name), 15u);
    EXPECT_EQ(name[8], '_');
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14})
        EXPECT_TRUE(name[i] >= '0' && name[i] <= '9') << name;
    char small[15];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(MakeDefaultFileName(small, sizeof small), 0) << "15 characters and a terminator need 16 bytes";
    EXPECT_EQ(small[0], 'x');
}

TEST(CImgLibFuncTest, FactoryTypesWithoutAWriterFailAtOpen) {
    codec_test::TempDir dir;
    struct Case {
        int type;
        int error;
    } cases[] = {{0, -1}, {5, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CImgLibFunc handle(static_cast<WriterKind>(c.type));
        CTiffOption option;
        EXPECT_FALSE(handle.Open(&option, dir.File("x").c_str()));
        EXPECT_EQ(handle.ErrorCode(), c.error);
        EXPECT_FALSE(std::filesystem::exists(dir.File("x")));
    }
    // The JPEG type has its writer without the application object installing one.
    CImgLibFunc jpeg(WriterKind::Jpeg);
    ASSERT_NE(jpeg.Writer(), nullptr);
    EXPECT_EQ(jpeg.Writer()->GetType(), CImgToFile::kTypeJpeg);
    EXPECT_EQ(jpeg.ErrorCode(), 0);
}

TEST(CImgLibFuncTest, FailingPageRemovesTheFileTheWriterOpened) {
    codec_test::TempDir dir;
    const std::string path = dir.File("page.tif");
    CImgLibFunc handle(WriterKind::Tiff);
    CTiffOption option;
    ASSERT_TRUE(handle.Open(&option, path.c_str()));
    ASSERT_TRUE(std::filesystem::exists(path));
    CImgParam page(4, 10, 10, 10, 300); // no such colour kind
    EXPECT_FALSE(handle.BeginPage(&page));
    EXPECT_EQ(handle.ErrorCode(), -1) << "the TIFF writer's colour failure is not an unsigned code";
    EXPECT_FALSE(std::filesystem::exists(path)) << "no half-written file stays";

    CImgLibFunc second(WriterKind::Tiff);
    ASSERT_TRUE(second.Open(&option, path.c_str()));
    CImgParam grey(2, 9000, 1, 9000, 300); // rows above 8192 bytes: one row a strip
    ASSERT_TRUE(second.BeginPage(&grey));
    const std::vector<uint8_t> rows(2 * 9000);
    EXPECT_FALSE(second.Write(rows.data(), static_cast<uint32_t>(rows.size())))
        << "more rows than the page holds";
    EXPECT_EQ(second.ErrorCode(), -1);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A write that fails for want of room says which room: the disk's or the file's size limit. Any
// other failure is a write that failed.
TEST(WriteFailureTextTest, AFullDiskAndTheSizeLimitAreSaidAsSuch) {
    const struct {
        int error;
        const char* text;
    } cases[] = {
        {static_cast<int>(ERROR_DISK_FULL), "ディスクの空き容量が足りないため、\"m.tif\"を保存できません。"},
        {static_cast<int>(ERROR_FILE_TOO_LARGE), "m.tifがファイルサイズの上限を超えました。"},
        {static_cast<int>(ERROR_WRITE_FAULT), "\"m.tif\"の書き込みに失敗しました。"},
        {8, "\"m.tif\"の書き込みに失敗しました。"},
        {-1, "\"m.tif\"の書き込みに失敗しました。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(ScanSave::WriteFailureText(c.error, "m.tif"), c.text);
    }
}

TEST(CheckFileSizeTest, WholeSizeIsCheckedAgainstTheLimit) {
    codec_test::TempDir dir;
    struct Case {
        const char* why;
        off_t size;
        bool tooBig;
    } cases[] = {
        {"small", 1000, false},
        {"at the limit", 2147483646, false},
        {"one byte above", 2147483647, true},
        {"4 GiB and 100 bytes: the low 32 bits alone look small", (off_t{1} << 32) + 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = dir.File("big");
        const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, c.size), 0); // sparse: takes no room
        close(fd);
        EXPECT_EQ(ScanSave::CheckFileSize(path), c.tooBig);
    }
    EXPECT_FALSE(ScanSave::CheckFileSize(dir.File("missing"))) << "a size that cannot be read is passed";
}

// A close sequence may run only with nothing under way: not while an event is handed to the source
// (nested hand-overs counted), nor while any modal window waits, also one opened over another.
TEST(SessionActivityTest, FreeOnlyOnceTheSaveEveryHandOverAndModalWindowHaveEnded) {
    using Q = SessionActivity::Question;
    SessionActivity activity;
    EXPECT_TRUE(activity.Says(Q::Free));
    {
        const SessionActivity::SourceCall outer(activity);
        {
            const SessionActivity::SourceCall nested(activity);
            EXPECT_TRUE(activity.Says(Q::InSource));
        }
        EXPECT_TRUE(activity.Says(Q::InSource)) << "the outer hand-over is still under way";
        EXPECT_FALSE(activity.Says(Q::Free));
    }
    {
        const SessionActivity::SaveUnderWay saving(activity);
        EXPECT_TRUE(activity.Says(Q::Saving));
        EXPECT_FALSE(activity.Says(Q::Free)) << "a save's message boxes run loops where a close could start";
        const SessionActivity::ModalWindowOpen saveAs(activity);
        {
            const SessionActivity::ModalWindowOpen question(activity);
            EXPECT_FALSE(activity.Says(Q::Free));
        }
        EXPECT_TRUE(activity.Says(Q::ModalWindowOpen)) << "the window below the closed one still waits";
        EXPECT_FALSE(activity.Says(Q::Free));
    }
    EXPECT_FALSE(activity.Says(Q::Saving));
    EXPECT_FALSE(activity.Says(Q::ModalWindowOpen));
    EXPECT_TRUE(activity.Says(Q::Free));
}

} // namespace
