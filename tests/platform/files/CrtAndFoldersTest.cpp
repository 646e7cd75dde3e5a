// Runtime file calls with the runtime's flag values, and the known folders.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/files/CrtFiles.h"
#include "platform/files/KnownFolders.h"
#include "platform/files/WinFiles.h"
#include "tests/platform/files/FilesTestSupport.h"

namespace {

// The literal flags are the Microsoft runtime's values, so the test checks that _open gives the
// bits that meaning whatever the platform's own open uses. 0x8301 is _O_BINARY (0x8000), _O_TRUNC
// (0x0200), _O_CREAT (0x0100) and _O_WRONLY (0x0001) added together.
TEST(CrtFilesTest, OpenWithRuntimeFlagValues) {
    sdtest::Scratch dir;
    std::string path = dir.file("out.bin");
    // Write-only, create, truncate, binary: 0x8301 as the library's output storage passes it.
    int fd = _open(path.c_str(), 0x8301, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(_write(fd, "abcdef", 6), 6);
    EXPECT_EQ(_tell(fd), 6);
    EXPECT_EQ(_lseek(fd, 2, SEEK_SET), 2);
    EXPECT_EQ(_lseek(fd, -1, 7), -1) << "unknown origin";
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(_close(fd), 0);
    EXPECT_EQ(sdtest::readAll(path), "abcdef");

    // Read-only binary: 0x8000.
    fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(_lseek(fd, 0, SEEK_END), 6);
    EXPECT_EQ(_lseek(fd, 3, SEEK_SET), 3);
    // The zero fill makes the buffer a string after the read: from offset 3 of a 6-byte file, 3 of
    // the 8 bytes asked for arrive, and the bytes behind them stay 0 for EXPECT_STREQ.
    char buffer[8] = {};
    EXPECT_EQ(_read(fd, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "def");
    EXPECT_EQ(_write(fd, "x", 1), -1) << "opened for reading only";
    EXPECT_EQ(_filelength(fd), 6);

    // A stream on a duplicate, as the input storage re-opens its file.
    int copy = _dup(fd);
    ASSERT_GE(copy, 0);
    FILE* stream = _fdopen(copy, "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(_fileno(stream), copy);
    // fclose closes the stream together with copy, so fd still has to be closed by itself.
    fclose(stream);
    _close(fd);

    // 0x8301 truncates an existing file.
    fd = _open(path.c_str(), 0x8301, 0644);
    ASSERT_GE(fd, 0);
    _close(fd);
    EXPECT_EQ(sdtest::readAll(path), "");

    EXPECT_EQ(_open(dir.file("missing/x").c_str(), _O_RDONLY | _O_BINARY), -1);
    EXPECT_EQ(errno, ENOENT);
    // The file exists, emptied by the truncating open above, so _O_CREAT with _O_EXCL must fail
    // rather than open it.
    EXPECT_EQ(_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL, _S_IWRITE), -1);
    EXPECT_EQ(errno, EEXIST);
}

TEST(CrtFilesTest, StatusRenameAndTemporaryNames) {
    sdtest::Scratch dir;
    std::string path = dir.file("s.txt");
    sdtest::writeAll(path, "12345");
    struct _stat st;
    ASSERT_EQ(_stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_EQ(st.st_mode & _S_IFREG, _S_IFREG);
    EXPECT_NE(st.st_mode & _S_IWRITE, 0);
    EXPECT_GT(st.st_mtime, 0);
    ASSERT_EQ(_stat(dir.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & _S_IFDIR, _S_IFDIR);
    EXPECT_EQ(_stat(dir.file("none").c_str(), &st), -1);
    EXPECT_EQ(errno, ENOENT);

    std::string other = dir.file("o.txt");
    sdtest::writeAll(other, "other");
    // Both files exist here. A plain POSIX rename would replace o.txt silently, so this check and
    // the content check below guard the runtime's different rule.
    EXPECT_EQ(_rename(path.c_str(), other.c_str()), -1) << "the runtime's rename never replaces";
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(sdtest::readAll(other), "other");
    std::u16string from = u"";
    // Widening char by char is correct for ASCII paths alone, so the scratch path has to be ASCII.
    for (char c : path)
        from += static_cast<char16_t>(c);
    std::u16string to = from + u".moved";
    EXPECT_EQ(_wrename(from.c_str(), to.c_str()), 0);
    EXPECT_EQ(sdtest::readAll(path + ".moved"), "12345");

    // _tempnam prefers the folder named by TMP to its argument, so TMP has to be unset for the
    // prefix check below to hold whatever the machine's environment.
    sdtest::EnvScope noTmp("TMP", nullptr);
    char* name1 = _tempnam(dir.path().c_str(), "tmprstpdf");
    char* name2 = _tempnam(dir.path().c_str(), "tmprstpdf");
    ASSERT_NE(name1, nullptr);
    ASSERT_NE(name2, nullptr);
    EXPECT_EQ(std::string(name1).rfind(dir.path() + "/tmprstpdf", 0), 0u);
    EXPECT_STRNE(name1, name2);
    EXPECT_FALSE(std::filesystem::exists(name1)) << "_tempnam only names a file";
    std::free(name1);
    std::free(name2);

    char* cwd = _getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    EXPECT_EQ(std::string(cwd), std::filesystem::current_path().string());
    std::free(cwd);
    // Two bytes hold one character and the terminator, so "/" is the longest folder that fits; the
    // check counts on a longer working directory.
    char small[2];
    EXPECT_EQ(_getcwd(small, sizeof small), nullptr);
    EXPECT_EQ(errno, ERANGE);
}

TEST(KnownFoldersTest, FoldersFollowTheEnvironment) {
    sdtest::Scratch dir;
    std::string data = dir.file("data"), docs = dir.file("docs/deeper"), windows = dir.file("windows"),
                temp = dir.file("temp");
    sdtest::EnvScope e1("XDG_DATA_HOME", data.c_str());
    sdtest::EnvScope e2("XDG_DOCUMENTS_DIR", docs.c_str());
    sdtest::EnvScope e3("SD_WINDOWS_DIR", (windows + "/").c_str());
    // dir has to be built before this scope: Scratch asks temp_directory_path() for its place, and
    // that reads TMPDIR. The scopes are undone in reverse order, before dir removes its folder.
    sdtest::EnvScope e4("TMPDIR", temp.c_str());
    struct Row {
        const char* why;
        int csidl;
        std::string expected;
    };
    const Row rows[] = {
        {"common application data", CSIDL_COMMON_APPDATA, data},
        {"user's documents", CSIDL_PERSONAL, docs},
        {"Windows folder without its trailing separator", CSIDL_WINDOWS, windows},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The junk shows that a failed call empties the buffer. Each row then goes through three
        // states in order: refused while absent, created on request, found without asking for
        // creation.
        char path[MAX_PATH] = "junk";
        EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, row.csidl, FALSE))
            << "absent and not asked to create";
        EXPECT_STREQ(path, "");
        ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, row.csidl, TRUE));
        EXPECT_EQ(std::string(path), row.expected);
        EXPECT_TRUE(std::filesystem::is_directory(row.expected)) << "created with its missing parents";
        ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, row.csidl, FALSE));
    }
    char path[MAX_PATH];
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, 0x7777, TRUE));
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);

    EXPECT_EQ(GetWindowsDirectoryA(path, MAX_PATH), windows.size());
    EXPECT_EQ(std::string(path), windows);
    // On success the answer is the length without the terminator; when the buffer is too small it
    // is the size needed, terminator included, hence the + 1.
    EXPECT_EQ(GetWindowsDirectoryA(path, 3), windows.size() + 1);
    // The + 1 here counts the trailing separator, not a terminator.
    EXPECT_EQ(GetTempPathA(MAX_PATH, path), temp.size() + 1);
    EXPECT_EQ(std::string(path), temp + "/");
}

TEST(KnownFoldersTest, DefaultsWithoutTheVariables) {
    sdtest::Scratch dir;
    sdtest::EnvScope home("HOME", dir.path().c_str());
    sdtest::EnvScope e1("XDG_DATA_HOME", nullptr);
    // An empty variable must act like an unset one, so this scope sets "" where the one above
    // unsets.
    sdtest::EnvScope e2("XDG_DOCUMENTS_DIR", "");
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_COMMON_APPDATA, TRUE));
    EXPECT_EQ(std::string(path), dir.path() + "/.local/share");
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, TRUE));
    EXPECT_EQ(std::string(path), dir.path() + "/Documents");
}

TEST(KnownFoldersTest, TemporaryFileNames) {
    sdtest::Scratch dir;
    std::string folder = dir.path() + "\\";
    char name[MAX_PATH];
    UINT number = GetTempFileNameA(folder.c_str(), "scanner", 0, name);
    ASSERT_NE(number, 0u);
    std::string made(name);
    EXPECT_EQ(made.rfind(folder + "sca", 0), 0u) << "three prefix characters after the folder";
    EXPECT_EQ(made.substr(made.size() - 4), ".TMP");
    std::string native = made;
    // std::filesystem takes a backslash for an ordinary character on POSIX, so the name needs
    // slashes before it can be looked up.
    for (char& c : native)
        if (c == '\\')
            c = '/';
    EXPECT_TRUE(std::filesystem::exists(native)) << "unique 0 creates the file";
    char second[MAX_PATH];
    ASSERT_NE(GetTempFileNameA(folder.c_str(), "scanner", 0, second), 0u);
    EXPECT_STRNE(name, second);

    // A number other than 0 is used as given and returned: 0x1F2 becomes the hexadecimal digits
    // 1F2 without padding. The folder has no trailing separator here, so the function adds a
    // backslash.
    EXPECT_EQ(GetTempFileNameA(dir.path().c_str(), "ab", 0x1F2, name), 0x1F2u);
    EXPECT_EQ(std::string(name), dir.path() + "\\ab1F2.TMP");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/ab1F2.TMP")) << "a given number creates nothing";
    EXPECT_EQ(GetTempFileNameA(dir.file("missing").c_str(), "x", 0, name), 0u);
}

} // namespace
