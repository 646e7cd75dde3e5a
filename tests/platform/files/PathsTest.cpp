// Windows-form paths: either separator reaches the same file, and the runtime's split and
// join give the names the application builds from its program path.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/CodePage.h"
#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/files/CrtFiles.h"
#include "platform/files/PathMapping.h"
#include "platform/files/Profile.h"
#include "platform/files/SplitPath.h"
#include "platform/files/WinFiles.h"
#include "tests/platform/files/FilesTestSupport.h"

namespace {

// Turns every slash into a backslash: "/tmp/a" becomes "\tmp\a". The argument is a copy, so the
// caller's native path stays usable for the checks beside it.
std::string backslashed(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Turns every second slash into a backslash, starting with the second, so that both kinds stand in
// one path: "/a/b/c" becomes "/a\b/c". A path with a single slash comes back unchanged.
std::string mixed(std::string path) {
    bool flip = false;
    for (char& c : path) {
        if (c == '/') {
            if (flip)
                c = '\\';
            flip = !flip;
        }
    }
    return path;
}

TEST(PathsTest, EverySeparatorFormReachesTheSameFile) {
    sdtest::Scratch dir;
    // The folder is made through the backslash form but used through the native one by writeAll,
    // which neither creates folders nor reports a failed open.
    ASSERT_TRUE(CreateDirectoryA(backslashed(dir.file("sub")).c_str(), nullptr));
    std::string native = dir.file("sub/data.bin");
    sdtest::writeAll(native, "payload");
    const std::string forms[] = {native, backslashed(native), mixed(native)};
    for (const std::string& form : forms) {
        SCOPED_TRACE(form);
        HANDLE h =
            CreateFileA(form.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        char buffer[16] = {};
        DWORD read = 0;
        EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr));
        EXPECT_EQ(std::string(buffer, read), "payload");
        CloseHandle(h);
        // A failed call would be caught here too: INVALID_FILE_ATTRIBUTES has all bits set, the
        // directory bit among them.
        EXPECT_EQ(GetFileAttributesA(form.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
        struct _stat st;
        EXPECT_EQ(_stat(form.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 7);
        FILE* f = _fsopen(form.c_str(), "rb", _SH_DENYNO);
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    // The profile functions take the same forms.
    ASSERT_TRUE(
        WritePrivateProfileStringA("Settings", "Type", "5", backslashed(dir.file("sub/app.ini")).c_str()));
    // The value is written through one form and read through another, so getting 5 instead of the
    // default 0 shows that both names reached the same file.
    EXPECT_EQ(GetPrivateProfileIntA("Settings", "Type", 0, mixed(dir.file("sub/app.ini")).c_str()), 5u);
    EXPECT_EQ(sdtest::readAll(dir.file("sub/app.ini")), "[Settings]\nType=5\n");

    // Created through a backslash path, the file is where the native path says.
    std::string created = backslashed(dir.file("sub/new.txt"));
    // CREATE_NEW fails on an existing file, so a valid handle proves that this call made it.
    HANDLE h =
        CreateFileA(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(std::filesystem::exists(dir.file("sub/new.txt")));
}

// The folder of a path, one answer for the module loader and the file dialogs alike.
TEST(PathsTest, FolderOfAPath) {
    // The answer is what stands before the last separator of either kind. A separator that is the
    // root itself is kept, as "/a.so" gives "/", and a path without one gives "." for the current
    // folder.
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/usr/lib/a.so", "/usr/lib"},
        {"/a.so", "/"},
        {"C:\\scans\\a.tif", "C:\\scans"},
        {"\\a.tif", "\\"},
        {"dir/a", "dir"},
        {"a.tif", "."},
        {"", "."},
        {"/out/dir/", "/out/dir"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SdFolderOf(c.path), c.folder) << c.path;
}

TEST(PathsTest, SplitPathParts) {
    struct Row {
        const char* why;
        const char* path;
        const char* drive;
        const char* dir;
        const char* fname;
        const char* ext;
    };
    // In each row drive, dir, fname and ext put together give the path back, because dir keeps its
    // trailing separator and ext its dot. New rows should keep to that.
    const Row rows[] = {
        {"Linux program path", "/opt/scandesk/bin/scandesk.exe", "", "/opt/scandesk/bin/", "scandesk",
         ".exe"},
        {"Windows program path", "C:\\Program Files\\Korvalis\\scandesk.exe",
         "C:", "\\Program Files\\Korvalis\\", "scandesk", ".exe"},
        {"mixed separators", "/opt\\app/x.dll", "", "/opt\\app/", "x", ".dll"},
        {"only the last dot starts the extension", "/a/b/archive.tar.gz", "", "/a/b/", "archive.tar", ".gz"},
        {"a dot in a folder is no extension", "/a.b/file", "", "/a.b/", "file", ""},
        {"no folder", "name.ini", "", "", "name", ".ini"},
        {"folder only", "/a/b/", "", "/a/b/", "", ""},
        {"leading dot name is all extension", "/home/.profile", "", "/home/", "", ".profile"},
        {"empty path", "", "", "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // _splitpath is given no sizes, so the buffers need the runtime's maximum lengths.
        char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
        _splitpath(row.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, row.drive);
        EXPECT_STREQ(dir, row.dir);
        EXPECT_STREQ(fname, row.fname);
        EXPECT_STREQ(ext, row.ext);
        ASSERT_EQ(_splitpath_s(row.path, drive, sizeof drive, dir, sizeof dir, fname, sizeof fname, ext,
                               sizeof ext),
                  0);
        EXPECT_STREQ(dir, row.dir);
        EXPECT_STREQ(ext, row.ext);
    }
}

TEST(PathsTest, SplitPathSkipsSecondBytesOfDoubleByteCharacters) {
    ASSERT_TRUE(SdSetAnsiCodePage(932));
    // 0x95 0x5C is one Shift-JIS character whose second byte has the value of a backslash.
    const char path[] = "C:\\\x95\x5C\\\x95\x5C.txt";
    char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    // A byte-wise search for the last backslash would stop at the 0x5C just before ".txt", leaving
    // an empty name and moving the character into the folder.
    _splitpath(path, drive, dir, fname, ext);
    // No ASSERT stands between the two code page calls, since a failing one would return from the
    // test with 932 still set.
    SdSetAnsiCodePage(0);
    EXPECT_STREQ(drive, "C:");
    EXPECT_STREQ(dir, "\\\x95\x5C\\");
    EXPECT_STREQ(fname, "\x95\x5C");
    EXPECT_STREQ(ext, ".txt");
}

TEST(PathsTest, ProgramStyleNamesFromTheProgramPath) {
    const char* program = "/opt/korvalis/bin\\scandesk.exe";
    char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(program, drive, dir, fname, ext);
    // The 16 covers "_Defaults.ini", which is 13 characters, and the terminator.
    char defaults[_MAX_DRIVE + _MAX_DIR + _MAX_FNAME + 16];
    std::snprintf(defaults, sizeof defaults, "%s%s%s_Defaults.ini", drive, dir, fname);
    EXPECT_STREQ(defaults, "/opt/korvalis/bin\\scandesk_Defaults.ini");

    std::string profile = program;
    // Swaps the last three characters and leaves the dot, so it relies on a three-letter
    // extension.
    profile.replace(profile.size() - 3, 3, "INI");
    EXPECT_EQ(profile, "/opt/korvalis/bin\\scandesk.INI");

    // Without the extension, with the language pattern appended.
    char pattern[_MAX_PATH];
    ASSERT_EQ(_makepath_s(pattern, sizeof pattern, drive, dir, fname, nullptr), 0);
    EXPECT_STREQ(pattern, "/opt/korvalis/bin\\scandesk");
}

TEST(PathsTest, BoundedSplitRefusesWhatDoesNotFit) {
    // dir can hold 3 characters, while "/long/folder/" has 13. The buffers start as "x", so
    // finding them empty afterwards shows that the failing call cleared them.
    char drive[_MAX_DRIVE] = "x", dir[4] = "x", fname[_MAX_FNAME] = "x", ext[_MAX_EXT] = "x";
    EXPECT_EQ(_splitpath_s("/long/folder/name.txt", drive, sizeof drive, dir, sizeof dir, fname, sizeof fname,
                           ext, sizeof ext),
              ERANGE);
    EXPECT_STREQ(dir, "");
    EXPECT_STREQ(fname, "") << "every part is emptied, not only the one that overflowed";
    EXPECT_EQ(
        _splitpath_s(nullptr, drive, sizeof drive, dir, sizeof dir, fname, sizeof fname, ext, sizeof ext),
        EINVAL);
    EXPECT_EQ(_splitpath_s("/a/b.c", nullptr, 0, nullptr, 0, fname, sizeof fname, ext, sizeof ext), 0)
        << "parts not asked for are skipped";
    EXPECT_STREQ(fname, "b");
    // A null buffer means "not wanted" when its size is 0 as well; with a size of 3 the pair
    // contradicts itself.
    EXPECT_EQ(_splitpath_s("/a/b.c", nullptr, 3, nullptr, 0, fname, sizeof fname, ext, sizeof ext), EINVAL)
        << "a size without a buffer";
}

TEST(PathsTest, MakePathJoinsParts) {
    struct Row {
        const char* why;
        const char* drive;
        const char* dir;
        const char* fname;
        const char* ext;
        const char* expected;
    };
    // Missing punctuation is added and present punctuation is not doubled: "C" gains a colon,
    // "txt" a dot and "\dir" a separator. The separator added is a backslash even behind "/x".
    const Row rows[] = {
        {"all parts", "C", "\\dir", "name", "txt", "C:\\dir\\name.txt"},
        {"folder keeps its separator, extension its dot", nullptr, "/opt/app/", "app", ".ini",
         "/opt/app/app.ini"},
        {"no folder", "", "", "file", "", "file"},
        {"only a folder", nullptr, "/x", nullptr, nullptr, "/x\\"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        char path[_MAX_PATH];
        _makepath(path, row.drive, row.dir, row.fname, row.ext);
        EXPECT_STREQ(path, row.expected);
    }
    char small[8];
    // The joined path would be "/abc/defgh.ijk", 14 characters and a terminator, against 8 bytes.
    EXPECT_EQ(_makepath_s(small, sizeof small, nullptr, "/abc/", "defgh", "ijk"), ERANGE);
    EXPECT_STREQ(small, "");
}

} // namespace
