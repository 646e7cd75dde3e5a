/*
 * Checks a path test and a folder maker against real entries in a scratch folder, with Windows and
 * Unix separators mixed. The folder maker's answer says little about success, so its cases look at
 * the file system afterwards for what was made or left alone.
 */
#include "common/PathFunctions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(PathExists, FindsFilesAndFoldersWithEitherSeparator) {
    sdtest::ScratchFolder folder;
    fs::create_directory(folder.file("sub"));
    { std::ofstream(folder.file("sub/file.ini")) << "x"; }
    struct Case {
        const char* reason;
        std::string path;
        BOOL exists;
    };
    const Case cases[] = {
        {"a file", folder.file("sub/file.ini"), TRUE},
        {"a file, Windows separators", folder.path() + "\\sub\\file.ini", TRUE},
        {"a folder", folder.file("sub"), TRUE},
        {"nothing by that name", folder.file("sub/absent.ini"), FALSE},
        {"below a missing folder", folder.file("absent/file.ini"), FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // BOOL is an integer, so an existing path must answer exactly TRUE (1), not merely
        // something nonzero.
        EXPECT_EQ(PathExists(c.path.c_str()), c.exists);
    }
}

TEST(MakeDirectories, CreatesEveryMissingFolder) {
    sdtest::ScratchFolder folder;
    struct Case {
        const char* reason;
        std::string path;
        std::string expectedFolder;
    };
    // Seven parts of 40 characters with their separators add 7 x 41 = 287 characters, past 255 in
    // total while each single name stays short.
    const std::string deep(40, 'd');
    const Case cases[] = {
        {"Windows separators", folder.path() + "\\Lumora Grand\\a\\b", folder.file("Lumora Grand/a/b")},
        {"mixed separators, trailing one", folder.path() + "/m\\n/o\\", folder.file("m/n/o")},
        {"the last part of the path is a folder too", folder.file("x/y/scandesk"),
         folder.file("x/y/scandesk")},
        {"a path longer than 255 characters",
         folder.path() + "/" + deep + "/" + deep + "/" + deep + "/" + deep + "/" + deep + "/" + deep + "/" +
             deep,
         folder.path() + "/" + deep + "/" + deep + "/" + deep + "/" + deep + "/" + deep + "/" + deep + "/" +
             deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(MakeDirectories(c.path.c_str()), 1);
        EXPECT_TRUE(fs::is_directory(c.expectedFolder));
    }
}

TEST(MakeDirectories, ExistingFoldersAndFailuresStillAnswerOne) {
    sdtest::ScratchFolder folder;
    fs::create_directories(folder.file("a/b"));
    { std::ofstream(folder.file("a/b/keep.txt")) << "kept"; }
    // A folder made again would carry a new modification time, so an equal one shows that b was
    // left alone.
    const auto before = fs::last_write_time(folder.file("a/b"));
    EXPECT_EQ(MakeDirectories(folder.file("a/b").c_str()), 1);
    EXPECT_EQ(fs::last_write_time(folder.file("a/b")), before);
    EXPECT_TRUE(fs::exists(folder.file("a/b/keep.txt")));

    // A file in the way: the folder cannot be made, which is not reported.
    { std::ofstream(folder.file("blocker")) << "file"; }
    EXPECT_EQ(MakeDirectories(folder.file("blocker/sub").c_str()), 1);
    EXPECT_FALSE(fs::exists(folder.file("blocker/sub")));
    EXPECT_TRUE(fs::is_regular_file(folder.file("blocker")));

    // Null is the one input in these cases that answers 0.
    EXPECT_EQ(MakeDirectories(nullptr), 0);
}

} // namespace
