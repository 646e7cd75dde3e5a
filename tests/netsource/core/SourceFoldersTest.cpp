// Creating the source's settings folders with their parents.

#include "netsource/core/SourceFolders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(SourceFoldersTest, CreatesMissingParentsAndReportsWhatExists) {
    std::string pattern = (fs::temp_directory_path() / "sd_folders_XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so `pattern` must be writable and names the
    // real folder only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    // The unnamed stream is closed at the end of the statement, so the file is on disk before the
    // rows use it.
    std::ofstream(root / "file") << "x";
    // The rows build on each other and must keep their order: "an existing folder" is the "a" that
    // the first row created.
    struct Row {
        const char* why;
        std::string path;
        DWORD expected;
        bool folderAfter;
    } rows[] = {
        {"three missing levels", (root / "a" / "b" / "c").string(), 0, true},
        {"with a trailing separator", (root / "d").string() + "\\", 0, true},
        {"an existing folder", (root / "a").string(), ERROR_ALREADY_EXISTS, true},
        {"an existing file", (root / "file").string(), ERROR_ALREADY_EXISTS, false},
        {"a file in the way of a parent", (root / "file" / "sub").string(), ERROR_ALREADY_EXISTS, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(CreateDirectoryRecursive(row.path, nullptr), row.expected);
        std::string native = row.path;
        // For the check the backslash is taken off, since std::filesystem on a POSIX system treats
        // it as part of the name.
        if (!native.empty() && native.back() == '\\')
            native.pop_back();
        EXPECT_EQ(fs::is_directory(native), row.folderAfter);
    }
    fs::remove_all(root);
}

} // namespace
