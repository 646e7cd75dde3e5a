/*
 * Checks the buffered interface common to all file classes, then the memory, unified, disk and
 * stream files built on it. The buffer tests use CountingFile, which exposes its bytes and its
 * counts of raw reads and seeks, so they can tell what was served from the buffer. Tests of disk
 * and stream files work in a temporary folder and compare what ReadAll finds there. Seek origins
 * are 1 for the start, 2 for the end and 3 for the current position. Errors are thrown as plain
 * numbers of several types, so each check names the type as well as the value.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/CodePage.h"

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/CStdFile.h"
#include "scandesk/Common/CUnifiedFile.h"
#include "scandesk/Common/CWinFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "tests/scandesk/Common/FileTestSupport.h"

namespace {

// Runs f and returns the number it throws. The catch matches the exact type: an int thrown where
// long is expected is not converted but leaves this function and fails the test. If nothing is
// thrown, a failure is recorded and 0 is returned.
template <typename Code, typename F> Code ThrownCode(F&& f) {
    try {
        f();
    } catch (Code code) {
        return code;
    }
    ADD_FAILURE() << "nothing thrown";
    return Code{};
}

// ---- buffered interface -------------------------------------------------------------------

TEST(CComFileBufferTest, SmallReadsShareOneRawReadAndSeeksInsideTheBuffer) {
    CountingFile file(Ramp(100));
    file.SetBufferSize(64);
    uint8_t first[10], again[5];
    // Ten bytes are asked for, but the one raw read fills the 64-byte buffer, which also serves
    // the second read below.
    ASSERT_EQ(file.Read(first, 10), 10u);
    EXPECT_EQ(file.reads, 1);
    EXPECT_EQ(file.GetPosition(), 10);
    const int seeksBefore = file.seeks;
    // Five back from position 10 is 5, inside the bytes 0 to 63 already buffered.
    file.SetPosition(-5, 3);
    EXPECT_EQ(file.seeks, seeksBefore) << "the bytes are in the buffer: no raw seek";
    ASSERT_EQ(file.Read(again, 5), 5u);
    EXPECT_EQ(std::memcmp(again, first + 5, 5), 0);
    EXPECT_EQ(file.reads, 1);
}

TEST(CComFileBufferTest, LargeReadBypassesBufferAndShortFileEndsRead) {
    CountingFile file(Ramp(300));
    file.SetBufferSize(64);
    std::vector<uint8_t> out(400);
    // The request is larger than both the buffer and the file. Running out of bytes is no error:
    // the count says how many arrived, and at the end of the file it is 0.
    EXPECT_EQ(file.Read(out.data(), 400), 300u);
    out.resize(300);
    EXPECT_EQ(out, Ramp(300));
    EXPECT_EQ(file.Read(out.data(), 1), 0u);
}

TEST(CComFileBufferTest, WritingAfterReadingWritesAtTheLogicalPosition) {
    CountingFile file(Ramp(100));
    file.SetBufferSize(32);
    uint8_t skip[4];
    file.Read(skip, 4); // the buffer has read ahead 32 bytes
    const uint8_t patch[2] = {0xAA, 0xBB};
    // The raw position is 32 while the caller is at 4. The write has to go back to 4 and drop the
    // read-ahead, or the patch would land at 32.
    file.Write(patch, 2);
    file.Flush();
    EXPECT_EQ(file.bytes[4], 0xAA);
    EXPECT_EQ(file.bytes[5], 0xBB);
    EXPECT_EQ(file.bytes[32], Ramp(100)[32]) << "nothing written at the read-ahead position";
    EXPECT_EQ(file.GetPosition(), 6);
}

TEST(CComFileBufferTest, WritesStayPendingUntilFlushOrBufferRemoval) {
    CountingFile file({});
    file.SetBufferSize(16);
    const std::vector<uint8_t> data = Ramp(10);
    file.Write(data.data(), 10);
    EXPECT_TRUE(file.bytes.empty());
    // The logical position counts the ten pending bytes although the file itself is still empty.
    EXPECT_EQ(file.GetPosition(), 10);
    file.SetBufferSize(0);
    EXPECT_EQ(file.bytes, data) << "removing the buffer writes the pending bytes";
    EXPECT_EQ(file.IsBuffered(), 0);
    file.SetBufferSize(16);
    const std::vector<uint8_t> big = Ramp(40);
    file.SetPosition(0, 1);
    file.Write(big.data(), 40);
    EXPECT_EQ(file.bytes, big) << "a write larger than the buffer goes straight through";
}

TEST(CComFileBufferTest, SizeFromFileIsAtLeast16384) {
    CountingFile small(Ramp(100));
    // A size of -1 means the length of the file, but at least 16384: 100 bytes give 16384 and
    // 20000 bytes give 20000.
    small.SetBufferSize(-1);
    EXPECT_EQ(small.BufferSize(), 16384u);
    CountingFile large(Ramp(20000));
    large.SetBufferSize(-1);
    EXPECT_EQ(large.BufferSize(), 20000u);
    large.SetBufferSize(0);
    EXPECT_EQ(large.IsBuffered(), 0);
}

TEST(CComFileBufferTest, ForeignByteOrderSwapsValuesAndKeepsCallersArray) {
    struct Case {
        const char* why;
        int keep;
        uint16_t afterwards;
    };
    const Case cases[] = {
        {"caller's values restored", 0, 0x1234},
        {"keep leaves them swapped", 1, 0x3412},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CountingFile file({});
        file.SetByteOrder(CComFile::kByteOrderBig);
        uint16_t values[2] = {0x1234, 0xABCD};
        // The values are swapped in the caller's array before writing, then swapped back unless
        // the last argument is nonzero. The result counts bytes: two values of two bytes.
        EXPECT_EQ(file.WriteShorts(values, 2, c.keep), 4u);
        EXPECT_EQ(file.bytes, (std::vector<uint8_t>{0x12, 0x34, 0xAB, 0xCD}));
        EXPECT_EQ(values[0], c.afterwards);
    }
    CountingFile file({0x01, 0x02, 0x03, 0x04});
    file.SetByteOrder(CComFile::kByteOrderBig);
    uint32_t value = 0;
    EXPECT_EQ(file.ReadLongs(&value, 1), 4u);
    // The first byte of the file is the most significant, so 01 02 03 04 reads as 0x01020304.
    EXPECT_EQ(value, 0x01020304u);
    uint32_t longs[1] = {0x01020304};
    CountingFile out({});
    out.SetByteOrder(CComFile::kByteOrderBig);
    out.WriteLongs(longs, 1, 0);
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
}

// ---- memory files -------------------------------------------------------------------------

TEST(CMemoryFileTest, WritingGrowsTheContents) {
    CMemoryFile file;
    const std::vector<uint8_t> data = Ramp(10);
    EXPECT_EQ(file.Write(data.data(), 10), 10u);
    EXPECT_EQ(file.Length(), 10u);
    EXPECT_EQ(std::memcmp(file.DataPtr(), data.data(), 10), 0);
    // Four bytes written at 8 overwrite the last two and add two: 8 + 4 = 12.
    file.SetPosition(8, 1);
    file.Write(data.data(), 4);
    EXPECT_EQ(file.Length(), 12u) << "grows to exactly position + count";
}

TEST(CMemoryFileTest, EmptyWriteBeforeAnyBlockThrowsNotOpen) {
    CMemoryFile file;
    uint8_t byte = 0;
    // Even a write of no bytes needs a block to exist, so it fails like the read and the length
    // query do.
    EXPECT_EQ(ThrownCode<long>([&] { file.Write(&byte, 0); }), 2);
    EXPECT_EQ(ThrownCode<long>([&] { file.Read(&byte, 1); }), 2);
    EXPECT_EQ(ThrownCode<long>([&] { file.Length(); }), 2);
}

TEST(CMemoryFileTest, InitialLengthIsKeptWhenLessIsWritten) {
    CMemoryFile file(32);
    file.OpenAlways(2);
    file.Write("abc", 3);
    // Writing three bytes into an initial length of 32 neither cuts nor extends the contents; only
    // the position moves.
    EXPECT_EQ(file.Length(), 32u);
    EXPECT_EQ(file.GetPosition(), 3);
}

TEST(CMemoryFileTest, SeeksOutsideTheContentsAreRefused) {
    CMemoryFile file;
    file.Write("abcd", 4);
    file.SetPosition(2, 1);
    struct Case {
        const char* why;
        int32_t offset;
        int origin;
        long thrown; // 0: accepted
        int32_t position;
    };
    // The cases share one file and run in order, each starting where the last one ended. With
    // length 4: from 2, offset 5 and 2 - 3 = -1 are refused and the position stays 2; then 4 is
    // accepted, and one before the end gives 3. The bad origin leaves it at 3.
    const Case cases[] = {
        {"beyond the length", 5, 1, 38, 2},           {"before the start", -3, 3, 38, 2},
        {"the length itself is allowed", 4, 1, 0, 4}, {"from the end", -1, 2, 0, 3},
        {"origin outside 1..3", 0, 4, 87, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        long code = 0;
        try {
            file.RawSeek(c.offset, c.origin);
        } catch (long thrown) {
            code = thrown;
        }
        EXPECT_EQ(code, c.thrown);
        EXPECT_EQ(file.RawTell(), c.position);
    }
}

TEST(CMemoryFileTest, CloseRewindsAndKeepsContents) {
    CMemoryFile file;
    file.OpenAlways(3);
    file.Write("xyz", 3);
    // A memory file has no handle to give up, so closing only rewinds it. It still counts as open
    // and can be read again without another open call.
    file.Close();
    EXPECT_EQ(file.IsOpen(), 1);
    EXPECT_EQ(file.GetPosition(), 0);
    char back[3];
    EXPECT_EQ(file.Read(back, 3), 3u);
    EXPECT_EQ(std::memcmp(back, "xyz", 3), 0);
    // Deleting is what drops the contents; afterwards the file does not exist and its size is 0.
    file.Delete();
    EXPECT_EQ(file.Exists(), 0);
    EXPECT_EQ(file.SizeByName(), 0u);
}

TEST(CMemoryFileTest, AttachedBlockStaysWithTheCaller) {
    void* block = ComMem_Alloc(4, 0);
    std::memcpy(block, "1234", 4);
    {
        // The file works directly on the caller's block. Reading four bytes puts the position at
        // the end, so the write that follows has to grow the contents.
        CMemoryFile file(block, 4);
        char four[4];
        file.Read(four, 4);
        EXPECT_EQ(std::memcmp(four, "1234", 4), 0);
        // Growing copies the contents into a block of the file's own; the caller's block survives.
        file.Write("56", 2);
        EXPECT_EQ(file.Length(), 6u);
        EXPECT_EQ(file.IsAttached(), 0);
        EXPECT_EQ(std::memcmp(file.DataPtr(), "123456", 6), 0);
    }
    EXPECT_EQ(std::memcmp(block, "1234", 4), 0);
    // The block is still the caller's to free, because the file neither took it over nor resized
    // it.
    ComMem_Free(block);
}

TEST(CMemoryFileTest, SetLengthPullsThePositionBack) {
    CMemoryFile file;
    file.Write("abcdefgh", 8);
    // The position was 8, beyond the new end, and is moved to 3 so that it stays within the
    // contents.
    file.SetLength(3);
    EXPECT_EQ(file.Length(), 3u);
    EXPECT_EQ(file.GetPosition(), 3);
    EXPECT_STREQ(file.NameA(), "CMemoryFile");
    EXPECT_EQ(file.FileType(), 4);
}

TEST(CUnifiedFileTest, MembersFollowAndOwnContentsCannotBeReplaced) {
    CMemoryFile a(4), b(8);
    // The list of members ends with a null pointer.
    CComFile* members[] = {&a, &b, nullptr};
    CUnifiedFile unified(members);
    EXPECT_EQ(unified.MemberCount(), 2);
    // Members are numbered from 1, and a number past the last one gives null.
    EXPECT_EQ(unified.Member(2), &b);
    EXPECT_EQ(unified.Member(3), nullptr);
    EXPECT_EQ(unified.SizeByName(), 1u) << "a new unified file has length 1";
    unified.OpenExisting(1);
    EXPECT_EQ(a.Exists(), 1);
    EXPECT_EQ(b.Length(), 8u);
    CMemoryFile c;
    // Inserting at 1 puts the new member in front of the others.
    unified.InsertMember(&c, 1);
    EXPECT_EQ(unified.Member(1), &c);
    TempFolder folder;
    WriteAll(folder.File("m.bin"), Ramp(10));
    CWinFile disk(folder.File("m.bin").c_str());
    unified.AddMember(&disk);
    // Opened again after the disk file was added, so that the new member is opened along with the
    // rest.
    unified.OpenExisting(1);
    unified.SetBufferSize(4096);
    EXPECT_EQ(disk.IsOpen(), 1);
    EXPECT_EQ(disk.BufferSize(), 4096u) << "buffering reaches the members";
    unified.Close();
    EXPECT_EQ(disk.IsOpen(), 0);
    // The contents of a unified file are its own, so both ways of replacing them throw, here an
    // int rather than a long.
    EXPECT_EQ(ThrownCode<int>([&] { unified.Attach(nullptr, 0); }), -100);
    EXPECT_EQ(ThrownCode<int>([&] { unified.Reset(0); }), -100);
    EXPECT_EQ(unified.FileType(), 5);
}

// ---- disk files ---------------------------------------------------------------------------

TEST(CWinFileTest, WritesReadsAndReportsLengths) {
    TempFolder folder;
    const std::string path = folder.File("page.bin");
    CWinFile file(path.c_str());
    EXPECT_EQ(file.Exists(), 0);
    // The file does not exist yet; OpenAlways creates it, and mode 3 allows reading as well as
    // writing.
    file.OpenAlways(3);
    const std::vector<uint8_t> data = Ramp(100);
    file.Write(data.data(), 100);
    EXPECT_EQ(file.Length(), 100u);
    file.Close();
    EXPECT_EQ(ReadAll(path), data);
    // Works on the closed file, since the size is looked up by name.
    EXPECT_EQ(file.SizeByName(), 100u);

    file.OpenExisting(1);
    file.SetBufferSize(-1);
    EXPECT_EQ(file.BufferSize(), 16384u);
    std::vector<uint8_t> back(100);
    EXPECT_EQ(file.Read(back.data(), 100), 100u);
    EXPECT_EQ(back, data);
    file.Close();
    EXPECT_EQ(file.IsOpen(), 0);
}

TEST(CWinFileTest, LengthOfABufferedFileCountsThePendingBytes) {
    // The writers' output files are buffered; a length asked for in the middle of a save must
    // count what waits in the buffer, and the bytes must reach the file where they belong.
    TempFolder folder;
    const std::string path = folder.File("pending.bin");
    CWinFile file(path.c_str());
    file.OpenAlways(3);
    file.SetBufferSize(0x4000);
    const std::vector<uint8_t> data = Ramp(300);
    // The 200 bytes fit into the 0x4000-byte buffer, so at the next line they may still be waiting
    // there.
    file.Write(data.data(), 200);
    EXPECT_EQ(file.Length(), 200u);
    EXPECT_EQ(file.GetPosition(), 200);
    // Asking for the length must not have moved the position: this part belongs at 200, directly
    // after the first.
    file.Write(data.data() + 200, 100);
    file.Flush();
    file.Close();
    EXPECT_EQ(ReadAll(path), data);
}

TEST(CWinFileTest, ModeOutsideOneToThreeAndClosedHandle) {
    TempFolder folder;
    const std::string path = folder.File("x.bin");
    WriteAll(path, {1, 2, 3});
    CWinFile file(path.c_str());
    // The mode is refused and the file stays closed, which is why the raw read below reports 2.
    EXPECT_EQ(ThrownCode<long>([&] { file.OpenExisting(4); }), 87);
    uint8_t byte;
    EXPECT_EQ(ThrownCode<long>([&] { file.RawRead(&byte, 1); }), 2);
    CWinFile missing(folder.File("missing.bin").c_str());
    // The same number 2 comes here as an unsigned long, while reading a closed file throws it as a
    // long. The type tells the two failures apart.
    EXPECT_EQ(ThrownCode<unsigned long>([&] { missing.OpenExisting(1); }), 2u) << "ERROR_FILE_NOT_FOUND";
}

TEST(CWinFileTest, SetLengthCutsAndRenameNeverReplaces) {
    TempFolder folder;
    const std::string path = folder.File("a.bin");
    WriteAll(path, Ramp(50));
    WriteAll(folder.File("taken.bin"), {9});
    CWinFile file(path.c_str());
    file.OpenExisting(3);
    file.SetLength(20);
    EXPECT_EQ(file.Length(), 20u);
    file.Close();
    EXPECT_EQ(ReadAll(path).size(), 20u);
    // Which error is thrown is left open; what matters is that it is not 0 and that the existing
    // file keeps its byte.
    EXPECT_NE(ThrownCode<unsigned long>([&] { file.RenameA(folder.File("taken.bin").c_str()); }), 0u);
    EXPECT_EQ(ReadAll(folder.File("taken.bin")), std::vector<uint8_t>{9});
    file.RenameA(folder.File("b.bin").c_str());
    // The object takes on the new name, so the later Delete and Exists act on b.bin.
    EXPECT_EQ(std::string(file.NameA()), folder.File("b.bin"));
    EXPECT_EQ(ReadAll(folder.File("b.bin")).size(), 20u);
    file.Delete();
    EXPECT_EQ(file.Exists(), 0);
}

// A file is reached by the bytes of its name as the file system has them, whatever they are: in a
// folder named in other bytes (Latin-1, Shift-JIS, from another system) the file of a save is
// written, found, renamed and, when the save fails, removed, and nothing else is left there.
TEST(CWinFileTest, AFileInAFolderNamedInOtherBytesIsWrittenFoundAndRemoved) {
    const struct {
        const char* why;
        const char* folder;
    } cases[] = {
        {"UTF-8", "scans \xE3\x82\xB9\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3"}, // スキャン
        {"Latin-1", "dir\xE9"},
        {"Shift-JIS", "\x83\x58\x83\x4C\x83\x83\x83\x93"}, // スキャン
        {"a lone continuation byte", "a\x80z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TempFolder root;
        const std::string folder = root.File(c.folder);
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        const std::string path = folder + "/broken.tif";
        CWinFile file(path.c_str());
        file.OpenAlways(2);
        file.Write(Ramp(40).data(), 40);
        file.Close();
        EXPECT_EQ(ReadAll(path), Ramp(40));
        EXPECT_EQ(file.Exists(), 1);
        EXPECT_EQ(file.SizeByName(), 40u);
        const std::string renamed = folder + "/kept.tif";
        file.RenameA(renamed.c_str());
        EXPECT_TRUE(std::filesystem::exists(renamed));
        // The object already follows the new name, so this opens kept.tif, and the file is deleted
        // while it is still open.
        file.OpenExisting(3);
        file.Delete(); // as a writer lets go of what a failed save left
        EXPECT_EQ(file.Exists(), 0);
        // An empty folder proves more than a missing kept.tif: nothing is left under the first
        // name either.
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << "no broken file is left";
    }
}

TEST(CWinFileTest, CreateEmptyTruncatesAndLeavesClosed) {
    TempFolder folder;
    const std::string path = folder.File("t.bin");
    WriteAll(path, Ramp(10));
    CWinFile file(path.c_str());
    // The ten old bytes are cut away, and no Close is needed because the file is left closed.
    file.CreateEmpty();
    EXPECT_EQ(file.IsOpen(), 0);
    EXPECT_TRUE(ReadAll(path).empty());
}

TEST(CStdFileTest, StreamFileReadsWritesAndRefusesBadArguments) {
    TempFolder folder;
    const std::string path = folder.File("s.bin");
    CStdFile file(path.c_str());
    file.OpenAlways(2);
    // The buffer of 8 is smaller than the 30 bytes written, so the data cannot simply wait in it;
    // the flush makes the length complete.
    file.SetBufferSize(8);
    const std::vector<uint8_t> data = Ramp(30);
    file.Write(data.data(), 30);
    file.Flush();
    EXPECT_EQ(file.Length(), 30u);
    file.Close();
    EXPECT_EQ(ReadAll(path), data);
    // A bad mode throws an unsigned long here, unlike CWinFile, which throws the long 87. A file
    // without a name is refused with the same code.
    EXPECT_EQ(ThrownCode<unsigned long>([&] { file.OpenExisting(4); }), kComErrPixelType);
    CStdFile nameless;
    EXPECT_EQ(ThrownCode<unsigned long>([&] { nameless.OpenExisting(1); }), kComErrPixelType);
    EXPECT_EQ(file.FileType(), 1);
    EXPECT_EQ(std::u16string(file.NameW()), SdUtf8ToUtf16(path));
}

TEST(CStdFileTest, SetLengthGrowsButNeverChangesExistingBytes) {
    TempFolder folder;
    const std::string path = folder.File("g.bin");
    WriteAll(path, Ramp(10));
    CStdFile file(path.c_str());
    file.OpenExisting(3);
    // Asking for less than the current length changes nothing: the stream file does not cut, where
    // CWinFile does.
    file.SetLength(4);
    EXPECT_EQ(ReadAll(path), Ramp(10)) << "a longer file keeps its bytes";
    file.SetPosition(2, 1);
    // Growing from 10 to 16 fills bytes 10 to 15 with zeros. The work is done at the end of the
    // file, so the position must be put back to 2 afterwards.
    file.SetLength(16);
    EXPECT_EQ(file.GetPosition(), 2) << "back at the logical position";
    file.Close();
    std::vector<uint8_t> expected = Ramp(10);
    expected.resize(16, 0);
    EXPECT_EQ(ReadAll(path), expected);
}

TEST(CStdFileTest, UnbufferedUpdateSwitchesBetweenReadingAndWriting) {
    TempFolder folder;
    const std::string path = folder.File("u.bin");
    WriteAll(path, Ramp(8));
    CStdFile file(path.c_str());
    file.OpenExisting(3);
    uint8_t two[2];
    ASSERT_EQ(file.Read(two, 2), 2u);
    // A C stream opened for update needs a seek or flush between reading and writing, and this
    // file has no buffer to hide that. The read takes bytes 0 and 1, the write replaces 2 and 3,
    // and the next read must deliver 4 and 5, ending at 6.
    file.Write("\xAA\xBB", 2);
    ASSERT_EQ(file.Read(two, 2), 2u);
    EXPECT_EQ(two[0], Ramp(8)[4]);
    EXPECT_EQ(file.GetPosition(), 6);
    file.Close();
    std::vector<uint8_t> expected = Ramp(8);
    expected[2] = 0xAA;
    expected[3] = 0xBB;
    EXPECT_EQ(ReadAll(path), expected);
}

TEST(CStdFileTest, ExistenceReadOnlyAndRename) {
    TempFolder folder;
    CStdFile file(folder.File("r.bin").c_str());
    EXPECT_EQ(file.Exists(), 0);
    file.OpenAlways(2);
    file.Close();
    EXPECT_EQ(file.Exists(), 1);
    EXPECT_EQ(file.IsReadOnly(), 0);
    // With only the owner's read permission left, the file must report itself as read-only.
    std::filesystem::permissions(folder.File("r.bin"), std::filesystem::perms::owner_read);
    EXPECT_EQ(file.IsReadOnly(), 1);
    // Write permission is given back before the file is renamed and deleted.
    std::filesystem::permissions(folder.File("r.bin"), std::filesystem::perms::owner_all);
    file.RenameA(folder.File("s.bin").c_str());
    EXPECT_STREQ(file.NameA(), folder.File("s.bin").c_str());
    EXPECT_TRUE(std::filesystem::exists(folder.File("s.bin")));
    file.Delete();
    EXPECT_EQ(file.Exists(), 0);
}

} // namespace
