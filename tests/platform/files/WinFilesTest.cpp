// Win32 file calls: dispositions, share modes, pointer moves, moves, copies, folders, find.
#include "platform/files/WinFiles.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "tests/platform/files/FilesTestSupport.h"

namespace {

using sdtest::readAll;
using sdtest::writeAll;

// Checks Win32-style file calls against real files on a POSIX host, looking at the result and
// often at the last-error code. Each test works in its own sdtest::Scratch folder, usually sets
// files up with the standard library or helpers, acts through the Win32 call and confirms the
// effect by reading the disk another way. The last error is shared state, so it has to be read
// before another call can replace it. Open handles are state too: they restrict later opens and
// deletes of the same path until closed.
HANDLE openFile(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Table of open dispositions, each run against an absent or an existing file. A row fixes whether
// the open succeeds, the error it leaves and what the file holds afterwards, so a refused open is
// also shown to leave "old" intact.
TEST(WinFilesTest, Dispositions) {
    struct Row {
        const char* why;
        bool exists;
        DWORD disposition;
        DWORD access;
        bool opens;
        DWORD error;              // last error after the call
        const char* contentAfter; // nullptr: no file afterwards
    };
    // Two successful rows still leave ERROR_ALREADY_EXISTS: CREATE_ALWAYS and OPEN_ALWAYS on an
    // existing file. That is how a caller learns the file was there before. CREATE_NEW instead
    // fails, with the different code ERROR_FILE_EXISTS.
    const Row rows[] = {
        {"create new on absent file", false, CREATE_NEW, GENERIC_WRITE, true, ERROR_SUCCESS, ""},
        {"create new on existing file", true, CREATE_NEW, GENERIC_WRITE, false, ERROR_FILE_EXISTS, "old"},
        {"create always on absent file", false, CREATE_ALWAYS, GENERIC_WRITE, true, ERROR_SUCCESS, ""},
        {"create always truncates and says it existed", true, CREATE_ALWAYS, GENERIC_WRITE, true,
         ERROR_ALREADY_EXISTS, ""},
        {"open existing on absent file", false, OPEN_EXISTING, GENERIC_READ, false, ERROR_FILE_NOT_FOUND,
         nullptr},
        {"open existing keeps contents", true, OPEN_EXISTING, GENERIC_READ, true, ERROR_SUCCESS, "old"},
        {"open always creates", false, OPEN_ALWAYS, GENERIC_READ | GENERIC_WRITE, true, ERROR_SUCCESS, ""},
        {"open always keeps contents and says it existed", true, OPEN_ALWAYS, GENERIC_READ, true,
         ERROR_ALREADY_EXISTS, "old"},
        {"truncate existing", true, TRUNCATE_EXISTING, GENERIC_WRITE, true, ERROR_SUCCESS, ""},
        {"truncate existing needs write access", true, TRUNCATE_EXISTING, GENERIC_READ, false,
         ERROR_INVALID_PARAMETER, "old"},
        {"create always with no data access still creates", false, CREATE_ALWAYS, 0, true, ERROR_SUCCESS, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // A fresh folder per row keeps a file made by one row from turning the next row's absent
        // file into an existing one.
        sdtest::Scratch dir;
        std::string path = dir.file("f.dat");
        if (row.exists)
            writeAll(path, "old");
        // An unrelated value is planted first, so rows expecting ERROR_SUCCESS prove that the open
        // itself resets the last error. Without it, a zero left from earlier would pass.
        SetLastError(12345);
        HANDLE h = openFile(path, row.access, FILE_SHARE_READ, row.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, row.opens);
        // Read before CloseHandle, which may set an error of its own.
        EXPECT_EQ(GetLastError(), row.error);
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        // Contents are checked once the handle is closed. Only opening an absent file with
        // OPEN_EXISTING expects no file at all; an empty string means the file exists with no
        // bytes.
        if (row.contentAfter == nullptr)
            EXPECT_FALSE(std::filesystem::exists(path));
        else
            EXPECT_EQ(readAll(path), row.contentAfter);
    }
}

TEST(WinFilesTest, MissingFolderIsPathNotFound) {
    sdtest::Scratch dir;
    // The missing part here is the parent folder, hence ERROR_PATH_NOT_FOUND. A missing file
    // inside an existing folder gives ERROR_FILE_NOT_FOUND, as the disposition table shows.
    HANDLE h = openFile(dir.file("nofolder/f.dat"), GENERIC_WRITE, 0, CREATE_ALWAYS);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    h = openFile(dir.path(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "a folder opens only with backup semantics";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// The disk's space as the C++ library reads it, within what other programs write meanwhile; a
// file or a backslashed path answers for its disk, a missing folder for nothing.
TEST(WinFilesTest, DiskFreeSpaceOfAFolderItsFilesAndNothingElse) {
    sdtest::Scratch dir;
    writeAll(dir.file("f.dat"), "data");
    // Sampled once, before the loop. Capacity is then compared exactly, while the free figures may
    // drift as other programs write.
    const std::filesystem::space_info library = std::filesystem::space(dir.path());
    // 64 shifted left by 20 is 67,108,864 bytes, or 64 MiB.
    const uint64_t slack = 64ull << 20;
    std::string backslashed = dir.path();
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    for (const std::string& place : {dir.path(), dir.file("f.dat"), backslashed}) {
        SCOPED_TRACE(place);
        ULARGE_INTEGER free{}, total{}, totalFree{};
        ASSERT_TRUE(GetDiskFreeSpaceExA(place.c_str(), &free, &total, &totalFree));
        EXPECT_EQ(total.QuadPart, library.capacity);
        // Space available to the caller can be less than all free space, since a file system may
        // reserve blocks, so the order is free, then totalFree, then total.
        EXPECT_LE(free.QuadPart, totalFree.QuadPart);
        EXPECT_LE(totalFree.QuadPart, total.QuadPart);
        // The values are unsigned, so the smaller is taken from the larger. A plain 5 - 7 would
        // wrap to nearly 2^64 and fail the slack check although the gap is only 2.
        EXPECT_LT(free.QuadPart > library.available ? free.QuadPart - library.available
                                                    : library.available - free.QuadPart,
                  slack);
        EXPECT_LT(totalFree.QuadPart > library.free ? totalFree.QuadPart - library.free
                                                    : library.free - totalFree.QuadPart,
                  slack);
    }
    ULARGE_INTEGER onlyFree{};
    EXPECT_TRUE(GetDiskFreeSpaceExA(dir.path().c_str(), &onlyFree, nullptr, nullptr))
        << "null parts are skipped";
    EXPECT_GT(onlyFree.QuadPart, 0u);
    // Cleared so that the code checked below must come from the failing call.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(GetDiskFreeSpaceExA(dir.file("missing/folder").c_str(), &onlyFree, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// A second open succeeds only when each side's share mode covers the access the other side holds.
// The check runs both ways, so the newcomer's share mode matters as much as that of the first
// handle.
TEST(WinFilesTest, ShareModesBetweenHandles) {
    struct Row {
        const char* why;
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    };
    // Trace of the fourth row: the first handle writes and shares reads, so the second's read
    // access is acceptable. The second shares only reads, though, and a writer is already there,
    // so it is refused. The third row differs only by adding FILE_SHARE_WRITE to the second
    // handle, and it opens.
    const Row rows[] = {
        {"two readers sharing reads", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {"reader not sharing: second reader refused", GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
        {"writer sharing reads: reader allowed", GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ,
         FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {"reader must share writes with the writer already there", GENERIC_WRITE, FILE_SHARE_READ,
         GENERIC_READ, FILE_SHARE_READ, false},
        {"writer sharing reads: second writer refused", GENERIC_WRITE, FILE_SHARE_READ, GENERIC_WRITE,
         FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"no-access handle conflicts with nobody", 0, 0, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        sdtest::Scratch dir;
        std::string path = dir.file("shared.dat");
        // Both opens use OPEN_EXISTING, so the file has to be there first.
        writeAll(path, "x");
        HANDLE first = openFile(path, row.firstAccess, row.firstShare, OPEN_EXISTING);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = openFile(path, row.secondAccess, row.secondShare, OPEN_EXISTING);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, row.secondOpens);
        if (second == INVALID_HANDLE_VALUE)
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        else
            CloseHandle(second);
        CloseHandle(first);
        // Repeats the second request exactly. Its success shows that an earlier refusal came from
        // the first handle's hold and not from the file or its permissions.
        HANDLE again = openFile(path, row.secondAccess, row.secondShare, OPEN_EXISTING);
        EXPECT_NE(again, INVALID_HANDLE_VALUE) << "closing the first handle lifts its restriction";
        CloseHandle(again);
    }
}

// The share check has to come before truncation. If CREATE_ALWAYS emptied the file and only then
// found the conflict, the caller would get a failure and the data would be gone.
TEST(WinFilesTest, CreateAlwaysRefusedByShareLeavesContents) {
    sdtest::Scratch dir;
    std::string path = dir.file("keep.dat");
    writeAll(path, "precious");
    HANDLE reader = openFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // The reader shares only reads, so write access conflicts with it. The handle isn't kept
    // because the open is expected to fail.
    EXPECT_EQ(openFile(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(readAll(path), "precious") << "a refused open must not truncate";
    // Deleting also respects open handles: the reader did not grant FILE_SHARE_DELETE. The same
    // call succeeds below once the reader is closed.
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(reader);
    EXPECT_TRUE(DeleteFileA(path.c_str()));
}

// Reads, writes and SetEndOfFile share the handle's single file pointer, so each step depends on
// where the previous one left it. Reordering the steps changes the expected numbers.
TEST(WinFilesTest, ReadWriteAndFilePointer) {
    sdtest::Scratch dir;
    std::string path = dir.file("rw.dat");
    HANDLE h = openFile(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    // A move of 0 from the current position changes nothing and reports the pointer, here 10 after
    // writing ten bytes.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);
    // Counted from the end: 10 - 4 = 6, so the next read starts at the digit 6.
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
    char buffer[8] = {};
    // Eight bytes are asked for but only four remain, so n becomes 4. The string is built from n
    // because ReadFile adds no terminator.
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "6789");
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(n, 0u) << "end of file reads succeed with 0 bytes";

    // The pointer is at 10, so moving by -20 would land at -10. The return value alone is
    // ambiguous in Win32, as it can also be the low half of a valid large offset; the last error
    // settles it.
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u) << "a refused move leaves the pointer";

    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    ASSERT_TRUE(SetEndOfFile(h));
    // Starts at 99 to prove that GetFileSize really writes the high half, even when it is 0.
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(h, &high), 4u);
    EXPECT_EQ(high, 0u);
    // Moving past the end doesn't grow the file by itself; SetEndOfFile then sets the size to the
    // pointer. The file goes from 4 to 8 bytes, and the check after closing expects the added
    // bytes to be zero.
    EXPECT_EQ(SetFilePointer(h, 8, nullptr, FILE_BEGIN), 8u);
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 8u);
    EXPECT_EQ(GetFileType(h), FILE_TYPE_DISK);
    CloseHandle(h);
    // The length 8 is given explicitly, since a string built from the literal alone would stop at
    // the first zero byte and hold only "0123".
    EXPECT_EQ(readAll(path), std::string("0123\0\0\0\0", 8));

    HANDLE readOnly = openFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_FALSE(WriteFile(readOnly, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(readOnly);
    // Uses the stale handle on purpose. Nothing may be opened between the close and these calls,
    // because a handle value can be handed out again and would then be valid.
    EXPECT_FALSE(ReadFile(readOnly, buffer, 1, &n, nullptr)) << "a closed handle";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(readOnly));
}

// The file exists under its name while the handle is open and disappears when that handle is
// closed, with no DeleteFileA call.
TEST(WinFilesTest, DeleteOnCloseRemovesTheFile) {
    sdtest::Scratch dir;
    std::string path = dir.file("temp.dat");
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(std::filesystem::exists(path));
    CloseHandle(h);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// One running sequence over a, b and c: each step relies on the files the previous step left, so
// steps can't be moved or dropped on their own.
TEST(WinFilesTest, MoveCopyAndDelete) {
    sdtest::Scratch dir;
    std::string a = dir.file("a.txt"), b = dir.file("b.txt"), c = dir.file("c.txt");
    writeAll(a, "AAA");
    writeAll(b, "BBB");
    EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str())) << "MoveFile never replaces";
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(readAll(b), "BBB");
    EXPECT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(readAll(b), "AAA");
    EXPECT_FALSE(std::filesystem::exists(a));
    // The replacing move took a away, so the source is now what is missing.
    EXPECT_FALSE(MoveFileA(a.c_str(), c.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // The last argument, TRUE, means fail if the target exists. It succeeds here because c is
    // still absent, and is refused below once c is there.
    EXPECT_TRUE(CopyFileA(b.c_str(), c.c_str(), TRUE));
    EXPECT_EQ(readAll(c), "AAA");
    // Gives the source different contents, so the checks on c can tell a kept copy ("AAA") from a
    // replaced one ("NEW").
    writeAll(b, "NEW");
    EXPECT_FALSE(CopyFileA(b.c_str(), c.c_str(), TRUE));
    // A refused copy reports ERROR_FILE_EXISTS, while the refused move above reports
    // ERROR_ALREADY_EXISTS. Callers may test for either, so the two must stay distinct.
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(readAll(c), "AAA");
    EXPECT_TRUE(CopyFileA(b.c_str(), c.c_str(), FALSE));
    EXPECT_EQ(readAll(c), "NEW");
    EXPECT_FALSE(CopyFileA(c.c_str(), c.c_str(), FALSE)) << "copying onto itself would empty the file";
    EXPECT_EQ(readAll(c), "NEW");

    EXPECT_TRUE(DeleteFileA(c.c_str()));
    EXPECT_FALSE(DeleteFileA(c.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // DeleteFileA is for files only; a folder is refused with ERROR_ACCESS_DENIED and goes through
    // RemoveDirectoryA instead.
    EXPECT_FALSE(DeleteFileA(dir.path().c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // The log rollover: move with replace onto an existing ".bak".
    writeAll(dir.file("x.log"), "current");
    writeAll(dir.file("x.log.bak"), "older");
    EXPECT_TRUE(
        MoveFileExA(dir.file("x.log").c_str(), dir.file("x.log.bak").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(readAll(dir.file("x.log.bak")), "current");
}

TEST(WinFilesTest, FoldersAndAttributes) {
    sdtest::Scratch dir;
    std::string sub = dir.file("sub");
    EXPECT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only one level is created per call, so a missing parent "x" is an error and is not made
    // along the way.
    EXPECT_FALSE(CreateDirectoryA(dir.file("x/y").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesA(sub.c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    // INVALID_FILE_ATTRIBUTES has every bit set, so a caller must compare against it before
    // testing single bits, or a missing path would look like a folder.
    EXPECT_EQ(GetFileAttributesA(dir.file("none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    std::string file = dir.file("sub/f.txt");
    writeAll(file, std::string(1234, 'z'));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 1234u);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // A FILETIME counts 100-nanosecond steps from 1601, and its high half turns nonzero after
    // about seven minutes, so any present-day time passes.
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    EXPECT_FALSE(GetFileAttributesExA(dir.file("sub/none").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_NE(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    // Setting FILE_ATTRIBUTE_NORMAL is the way to clear the read-only bit.
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);

    // Removal needs an empty folder, so the file has to be deleted before the second attempt can
    // succeed.
    EXPECT_FALSE(RemoveDirectoryA(sub.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    ASSERT_TRUE(DeleteFileA(file.c_str()));
    EXPECT_TRUE(RemoveDirectoryA(sub.c_str()));
}

// What is neither a file nor a folder (a named pipe, a socket, a device, a link to one) is told
// apart by FILE_ATTRIBUTE_DEVICE, by every call that reads attributes: a caller that writes a file
// under a name must not take such a thing for a file it may replace.
TEST(WinFilesTest, PipesSocketsAndDevicesAreNoFiles) {
    sdtest::Scratch dir;
    writeAll(dir.file("file"), "x");
    std::filesystem::create_symlink(dir.file("file"), dir.file("tofile"));
    // Nothing ever opens the other end of this pipe. Reading its attributes must therefore not do
    // a blocking open, which would hang the test.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/null", dir.file("null"));
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir.file("sock");
    // sun_path is a fixed array. The strict comparison leaves room for the terminating zero that
    // the copy below includes, so a long scratch path fails here without overrunning the array.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // Binding is what creates the socket's entry in the folder; no listening or connecting is
    // needed.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const struct {
        const char* name;
        bool device;
    } cases[] = {
        {"file", false},   // a file
        {"tofile", false}, // a link to a file reads as the file
        {"fifo", true},    // a named pipe
        {"sock", true},    // a socket
        {"null", true},    // a device, through a link
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD attributes = GetFileAttributesA(dir.file(c.name).c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ((attributes & FILE_ATTRIBUTE_DEVICE) != 0, c.device);
        // Device and archive exclude each other here: each case has exactly one of the two bits.
        EXPECT_EQ((attributes & FILE_ATTRIBUTE_ARCHIVE) != 0, !c.device) << "a file keeps its attribute";
        EXPECT_EQ(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(GetFileAttributesExA(dir.file(c.name).c_str(), GetFileExInfoStandard, &data));
        // The plain and the extended call have to agree on the whole attribute value; the find
        // call below is compared on the device bit only.
        EXPECT_EQ(data.dwFileAttributes, attributes);
        WIN32_FIND_DATAA found{};
        HANDLE h = FindFirstFileA(dir.file(c.name).c_str(), &found);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ((found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0, c.device);
        FindClose(h);
    }
    close(s);
}

// Collects the names a pattern yields, in the order the search returns them. The error is what
// ended the search: the code from FindFirstFileA if nothing was found, otherwise the code from the
// last FindNextFileA, normally ERROR_NO_MORE_FILES.
std::vector<std::string> findAll(const std::string& pattern, DWORD* error) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return names;
    }
    // FindFirstFileA has already filled in the first entry, so it is stored before asking for the
    // next. A plain while loop would lose it.
    do
        names.push_back(data.cFileName);
    while (FindNextFileA(h, &data));
    *error = GetLastError();
    EXPECT_TRUE(FindClose(h));
    return names;
}

TEST(WinFilesTest, FindFirstFilePatterns) {
    sdtest::Scratch dir;
    std::filesystem::create_directory(dir.file("favorite"));
    for (const char* name :
         {"favorite/Alpha.sfj", "favorite/beta.SFJ", "favorite/gamma.txt", "favorite/noext"})
        sdtest::writeAll(dir.file(name), "12345");
    // A folder whose name fits the pattern shows that matching looks at names only and doesn't
    // leave folders out.
    std::filesystem::create_directory(dir.file("favorite/folder.sfj"));
    struct Row {
        const char* why;
        std::string pattern;
        std::vector<std::string> names;
        DWORD error;
    };
    const std::string fav = dir.file("favorite");
    // Vectors compare in order, so the search must return names sorted as listed, not in raw
    // directory order. In "?eta.*" the ? takes the "b" of beta.SFJ and the * takes "SFJ". An
    // existing folder without a match gives ERROR_FILE_NOT_FOUND; a missing folder gives
    // ERROR_PATH_NOT_FOUND.
    const Row rows[] = {
        {"extension matched without regard to case",
         fav + "\\*.sfj",
         {"Alpha.sfj", "beta.SFJ", "folder.sfj"},
         ERROR_NO_MORE_FILES},
        {"*.* matches names without a dot too",
         fav + "/*.*",
         {".", "..", "Alpha.sfj", "beta.SFJ", "folder.sfj", "gamma.txt", "noext"},
         ERROR_NO_MORE_FILES},
        {"? matches one character", fav + "/?eta.*", {"beta.SFJ"}, ERROR_NO_MORE_FILES},
        {"a name without wildcards finds that entry", fav + "/gamma.txt", {"gamma.txt"}, ERROR_NO_MORE_FILES},
        {"a folder by name", fav, {"favorite"}, ERROR_NO_MORE_FILES},
        {"no match", fav + "/*.bmp", {}, ERROR_FILE_NOT_FOUND},
        {"missing file", fav + "/none.sfj", {}, ERROR_FILE_NOT_FOUND},
        {"missing folder", dir.file("nothere/*.sfj"), {}, ERROR_PATH_NOT_FOUND},
        {"trailing separator finds nothing", fav + "\\", {}, ERROR_FILE_NOT_FOUND},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        DWORD error = 0;
        EXPECT_EQ(findAll(row.pattern, &error), row.names);
        EXPECT_EQ(error, row.error);
    }
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((fav + "/gamma.txt").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Every file above was written with "12345", hence five bytes.
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    FindClose(h);
    WIN32_FIND_DATAW wdata;
    std::string widePattern = fav + "/folder.*";
    // Widens byte by byte, which is right only while the scratch path is plain ASCII.
    std::u16string wpattern(widePattern.begin(), widePattern.end());
    h = FindFirstFileW(wpattern.c_str(), &wdata);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(wdata.cFileName), u"folder.sfj");
    EXPECT_NE(wdata.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    FindClose(h);
}

// Turns each byte into one UTF-16 unit, so it is correct for ASCII only. Names beyond ASCII are
// written below as u"" escapes; passing their UTF-8 bytes here would give one wrong unit per byte.
std::u16string utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

TEST(WinFilesTest, WideNamesAreUtf16OfUtf8Files) {
    sdtest::Scratch dir;
    // "日本.tif" in UTF-16; on disk the name is its UTF-8 form.
    std::u16string name = utf16(dir.path()) + u"\\\u65E5\u672C.tif";
    // Each of the two characters takes three bytes in UTF-8: U+65E5 is E6 97 A5 and U+672C is E6
    // 9C AC. Reading through this path proves the wide call converted the name.
    std::string native = dir.file("\xE6\x97\xA5\xE6\x9C\xAC.tif");
    HANDLE h =
        CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(h, "II*", 3, &n, nullptr);
    CloseHandle(h);
    EXPECT_EQ(readAll(native), "II*");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 3u);

    // Uses a forward slash where the first name used a backslash, so both separators are covered
    // in wide paths.
    std::u16string moved = utf16(dir.path()) + u"/\u4E2D.tif";
    ASSERT_TRUE(MoveFileW(name.c_str(), moved.c_str()));
    EXPECT_EQ(readAll(dir.file("\xE4\xB8\xAD.tif")), "II*");
    EXPECT_EQ(GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(DeleteFileW(moved.c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir.file("\xE4\xB8\xAD.tif")));
}

// The current directory belongs to the whole process, so the old one is saved first and put back
// before the test ends; otherwise later tests would run from inside a scratch folder.
TEST(WinFilesTest, CurrentAndFullPaths) {
    sdtest::Scratch dir;
    char old[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, old), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    char buffer[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(MAX_PATH, buffer);
    // Compared with the canonical path because the system reports the current directory with links
    // resolved, and the temporary folder may be reached through one.
    EXPECT_EQ(std::string(buffer, n), std::filesystem::canonical(dir.path()).string());
    // On success the count leaves out the terminating zero; on a short buffer it includes it. A
    // seven-character path gives 7 in the first case and 8 in the second.
    EXPECT_EQ(GetCurrentDirectoryA(2, buffer), n + 1) << "a short buffer answers the size needed";
    LPSTR filePart = nullptr;
    // The path is worked out as text: "sub\.." cancels out and neither sub nor x exists. The
    // result is joined to the current directory with forward slashes.
    n = GetFullPathNameA("sub\\..\\x\\file.txt", MAX_PATH, buffer, &filePart);
    EXPECT_EQ(std::string(buffer, n), std::filesystem::canonical(dir.path()).string() + "/x/file.txt");
    ASSERT_NE(filePart, nullptr);
    // filePart points at the last component inside buffer, so it has to be read before buffer is
    // filled again below.
    EXPECT_STREQ(filePart, "file.txt");
    ASSERT_TRUE(SetCurrentDirectoryA(old));

    sdtest::writeAll(dir.file("long.txt"), "");
    std::string given = dir.file("long.txt");
    // A name that is already long comes back unchanged, with its length returned. Unlike
    // GetFullPathNameA, this call needs the file to exist, as the absent case below shows.
    EXPECT_EQ(GetLongPathNameA(given.c_str(), buffer, MAX_PATH), given.size());
    EXPECT_EQ(std::string(buffer), given);
    EXPECT_EQ(GetLongPathNameA(dir.file("absent").c_str(), buffer, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

} // namespace
