/*
 * Checks whole-file copies, shifts inside one file, progress reporting and the scope objects that
 * open, buffer, create or replace files. Disk files live in a temporary folder, and results are
 * mostly read back from there rather than taken from the file object. Progress goes to
 * LogProgress, which records each report in a ProgressLog and can answer 0 to cancel. The scope
 * objects do their final work when their block ends, so the checks after the closing brace are the
 * ones that prove it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/CWinFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/CopyBuffer.h"
#include "scandesk/Common/CreateFilePolicy.h"
#include "scandesk/Common/FileCopy.h"
#include "scandesk/Common/StCreateFileByMemoryOrDisk.h"
#include "scandesk/Common/StFileBuffering.h"
#include "scandesk/Common/StFileCopyA.h"
#include "scandesk/Common/StFileCreateOpen.h"
#include "scandesk/Common/StFileOpen.h"
#include "scandesk/Common/StFileReplaceA.h"
#include "scandesk/Common/StepProgress.h"
#include "tests/scandesk/Common/FileTestSupport.h"

namespace {

// Passed to LogProgress as its user pointer. With cancelAtCall left at -1 no call matches, so the
// operation is never cancelled.
struct ProgressLog {
    std::vector<std::pair<int32_t, int32_t>> calls;
    int cancelAtCall = -1; // answer 0 on this call (0-based)
};

// Logs the pair before deciding, so the index of the current call is calls.size() - 1. With
// cancelAtCall 1 the first report is answered 1 and the second 0.
int LogProgress(int32_t done, int32_t total, void* user) {
    auto* log = static_cast<ProgressLog*>(user);
    log->calls.emplace_back(done, total);
    return static_cast<int>(log->calls.size()) - 1 == log->cancelAtCall ? 0 : 1;
}

// DataPtr points at the start of the contents, so the result does not depend on the current
// position.
std::vector<uint8_t> Contents(CMemoryFile& file) {
    const auto* p = static_cast<const uint8_t*>(file.DataPtr());
    return std::vector<uint8_t>(p, p + file.Length());
}

TEST(CopyFileTest, CopiesBetweenDiskAndMemoryFiles) {
    TempFolder folder;
    const std::vector<uint8_t> data = Ramp(70000);
    WriteAll(folder.File("in.bin"), data);
    CWinFile source(folder.File("in.bin").c_str());
    CWinFile diskCopy(folder.File("out.bin").c_str());
    ProgressLog log;
    CopyFile(&source, &diskCopy, &LogProgress, &log);
    EXPECT_EQ(ReadAll(folder.File("out.bin")), data);
    EXPECT_EQ(source.IsOpen(), 0) << "the source is closed again";
    // Only a lower bound is set because the number of reports in between depends on the piece
    // size. The first must say nothing is done and the last that everything is.
    ASSERT_GE(log.calls.size(), 2u);
    EXPECT_EQ(log.calls.front(), std::make_pair(0, 70000));
    EXPECT_EQ(log.calls.back(), std::make_pair(70000, 70000));

    CMemoryFile memory;
    CopyFile(&source, &memory, nullptr, nullptr);
    EXPECT_EQ(Contents(memory), data);

    CWinFile fromMemory(folder.File("back.bin").c_str());
    memory.SetBufferSize(0);
    CopyFile(&memory, &fromMemory, nullptr, nullptr);
    EXPECT_EQ(ReadAll(folder.File("back.bin")), data);
}

TEST(CopyFileTest, MemoryToMemoryAndOpenForWritingCreates) {
    CMemoryFile source;
    source.Write("page data", 9);
    source.Close();
    CMemoryFile destination;
    // The old contents are longer than the source on purpose: without a reset, 16 stale bytes
    // would remain after the nine copied ones.
    destination.Write("older and longer contents", 25);
    CopyFile(&source, &destination, nullptr, nullptr);
    EXPECT_EQ(destination.Length(), 9u) << "the destination is reset to the source length";
    EXPECT_EQ(std::memcmp(destination.GetData(), "page data", 9), 0);
    EXPECT_EQ(destination.GetType(), 4);

    TempFolder folder;
    CWinFile created(folder.File("made.bin").c_str());
    // Mode 2 opens for writing and creates the file if it is absent; mode 1, used further down,
    // opens for reading and throws instead.
    created.Open(2);
    EXPECT_EQ(created.IsOpen(), 1);
    created.Close();
    EXPECT_TRUE(std::filesystem::exists(folder.File("made.bin")));
    CWinFile missing(folder.File("missing.bin").c_str());
    EXPECT_THROW(missing.Open(1), unsigned long) << "reading needs an existing file";
}

TEST(CopyFileTest, BufferedDestinationIsCompleteAfterTheCopy) {
    TempFolder folder;
    WriteAll(folder.File("in.bin"), Ramp(1000));
    CWinFile source(folder.File("in.bin").c_str());
    CWinFile destination(folder.File("out.bin").c_str());
    // All 1000 bytes fit into the 4096-byte buffer, so they reach the disk only if the copy itself
    // flushes or closes the destination.
    destination.SetBufferSize(4096);
    CopyFile(&source, &destination, nullptr, nullptr);
    EXPECT_EQ(ReadAll(folder.File("out.bin")), Ramp(1000));
}

TEST(CopyFileTest, CancelRemovesOnlyADestinationTheCopyCreated) {
    struct Case {
        const char* why;
        bool existed;
        bool existsAfter;
    };
    const Case cases[] = {
        {"new destination is deleted", false, false},
        {"existing destination is kept", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TempFolder folder;
        WriteAll(folder.File("in.bin"), Ramp(5000));
        if (c.existed)
            WriteAll(folder.File("out.bin"), {1});
        CWinFile source(folder.File("in.bin").c_str());
        CWinFile destination(folder.File("out.bin").c_str());
        ProgressLog log;
        // The report at index 0 is still answered 1 and the one at index 1 gets 0, so the cancel
        // comes once the copy is under way.
        log.cancelAtCall = 1;
        unsigned long code = 0;
        try {
            CopyFile(&source, &destination, &LogProgress, &log);
        } catch (unsigned long thrown) {
            code = thrown;
        }
        EXPECT_EQ(code, kComErrCancelled);
        EXPECT_EQ(destination.IsOpen(), 0);
        // For an existing destination the rule checked is that the file is still there; its
        // contents are not compared.
        EXPECT_EQ(std::filesystem::exists(folder.File("out.bin")), c.existsAfter);
        EXPECT_EQ(source.IsOpen(), 0);
    }
}

TEST(ShiftBytesTest, MovesInsideDiskAndMemoryFilesBothWays) {
    struct Case {
        const char* why;
        bool memory;
        int32_t start;
        int32_t shift;
        uint32_t count;
    };
    // Ranges moved: 10..109 to 17..116, 40..139 to 15..114, 100..159 to 130..189 and 20..69 to
    // 0..49. The third ends past the 160 original bytes, so the memory file has to grow to 190.
    const Case cases[] = {
        {"disk, later, overlapping pieces", false, 10, 7, 100},
        {"disk, earlier, overlapping pieces", false, 40, -25, 100},
        {"memory, later past the end", true, 100, 30, 60},
        {"memory, earlier", true, 20, -20, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<uint8_t> original = Ramp(160);
        std::vector<uint8_t> expected = original;
        if (expected.size() < c.start + c.shift + c.count)
            expected.resize(c.start + c.shift + c.count);
        // Reading from the untouched original gives the result a move must have when source and
        // target overlap.
        std::copy(original.begin() + c.start, original.begin() + c.start + c.count,
                  expected.begin() + c.start + c.shift);
        TempFolder folder;
        std::unique_ptr<CComFile> file;
        if (c.memory) {
            auto* memory = new CMemoryFile;
            memory->Write(original.data(), static_cast<uint32_t>(original.size()));
            file.reset(memory);
        } else {
            WriteAll(folder.File("f.bin"), original);
            file.reset(new CWinFile(folder.File("f.bin").c_str()));
            file->OpenExisting(3);
        }
        // With 16-byte pieces and a shift of 7, working front to back would write 17..32 before
        // the second piece, 26..41, had been read. A later shift therefore cannot simply go
        // forwards.
        CopyBuffer buffer(16); // smaller than the shift distance and the count
        // The shift takes its range from the current position, so the start must be set before the
        // call.
        file->SetPosition(c.start, 1);
        EXPECT_EQ(ShiftBytes(&buffer, file.get(), c.shift, c.count, nullptr, nullptr), c.count);
        if (c.memory) {
            EXPECT_EQ(Contents(*static_cast<CMemoryFile*>(file.get())), expected);
        } else {
            // Closed first, so that everything written is in the file when ReadAll opens it
            // separately.
            file->Close();
            EXPECT_EQ(ReadAll(folder.File("f.bin")), expected);
        }
    }
}

TEST(ShiftBytesTest, CancelThrowsOne) {
    CMemoryFile file;
    file.Write("abcdef", 6);
    file.SetPosition(0, 1);
    CopyBuffer buffer(4);
    ProgressLog log;
    // The very first report is answered 0, so the shift must end in an exception; only the type of
    // the thrown value is checked.
    log.cancelAtCall = 0;
    EXPECT_THROW(ShiftBytes(&buffer, &file, 2, 4, &LogProgress, &log), unsigned long);
    EXPECT_EQ(ShiftBytes(&buffer, &file, 0, 4, &LogProgress, &log), 4u) << "no shift, nothing asked";
}

TEST(StepProgressTest, StepsAddUpAcrossOperations) {
    ProgressLog log;
    // Each step counts 10000, so two steps make a total of 20000. Half of the first step is 5000;
    // 10 of 100 in the second is 10000 + 1000 = 11000.
    EXPECT_EQ(SetProgressSteps(&LogProgress, 2), 20000);
    EXPECT_EQ(ReportStepProgress(50, 100, &log), 1);
    EXPECT_EQ(ReportStepProgress(10, 100, &log), 1) << "a smaller done value starts the next step";
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0], std::make_pair(5000, 20000));
    EXPECT_EQ(log.calls[1], std::make_pair(11000, 20000));
    // Without a callback a report still answers 1, so the operation goes on, and nothing more is
    // logged.
    SetProgressSteps(nullptr, 3);
    EXPECT_EQ(ReportStepProgress(1, 2, &log), 1);
    EXPECT_EQ(log.calls.size(), 2u);
}

TEST(FileScopeTest, OpenAndBufferingRestoreWhatTheyFound) {
    CMemoryFile memory(8);
    TempFolder folder;
    WriteAll(folder.File("f.bin"), Ramp(8));
    CWinFile file(folder.File("f.bin").c_str());
    {
        StFileOpen open(&file, 1);
        // Declared after the open scope and so destroyed before it: buffering is undone while the
        // file is still open. The size 0 given here results in a buffer of 0x4000 bytes.
        StFileBuffering buffering(&file, 0);
        EXPECT_EQ(file.IsOpen(), 1);
        EXPECT_EQ(file.BufferSize(), 0x4000u);
    }
    EXPECT_EQ(file.IsOpen(), 0);
    EXPECT_EQ(file.IsBuffered(), 0);
    file.OpenExisting(1);
    { StFileOpen open(&file, 1); }
    EXPECT_EQ(file.IsOpen(), 1) << "a file open before stays open";
    file.Close();
}

TEST(FileScopeTest, CreateOpenDiscardDeletesOnlyWhatItCreated) {
    TempFolder folder;
    CWinFile fresh(folder.File("new.bin").c_str());
    {
        StFileCreateOpen scope(&fresh, 2);
        EXPECT_EQ(fresh.IsOpen(), 1);
        // The file exists at this point because the scope opened it for writing. Since the scope
        // made it, discarding has to remove it; old.bin below was there before and must only be
        // closed.
        scope.Discard();
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("new.bin")));
    WriteAll(folder.File("old.bin"), {1, 2});
    CWinFile old(folder.File("old.bin").c_str());
    {
        StFileCreateOpen scope(&old, 2);
        scope.Discard();
    }
    EXPECT_TRUE(std::filesystem::exists(folder.File("old.bin")));
    EXPECT_EQ(old.IsOpen(), 0);
}

TEST(FileScopeTest, ReplaceScopePutsTheNewFileInPlaceOfTheOld) {
    TempFolder folder;
    const std::string target = folder.File("scan.tif");
    WriteAll(target, {1, 1, 1});
    {
        StFileReplaceA replace;
        // Sets up a work file named after the target plus the suffix. The target keeps its old
        // contents until the scope ends.
        replace.Prepare(target.c_str(), ".tmp");
        CWinFile* work = replace.WorkFile();
        EXPECT_EQ(std::string(work->NameA()), target + ".tmp");
        work->OpenAlways(2);
        // No explicit Close follows: leaving the block has to close the work file and move it over
        // the target.
        work->Write("new", 3);
    }
    EXPECT_EQ(ReadAll(target), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));
    {
        StFileReplaceA replace;
        replace.Prepare(target.c_str(), ".tmp");
        replace.WorkFile()->OpenAlways(2);
        // After this the work file is gone, so a pointer obtained earlier from WorkFile must no
        // longer be used.
        replace.Abandon();
        EXPECT_EQ(replace.WorkFile(), nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));
    EXPECT_EQ(ReadAll(target).size(), 3u) << "an abandoned replacement leaves the old file";
}

TEST(FileScopeTest, CopyScopeStartsFromTheSourceAndRefusesTwoArguments) {
    TempFolder folder;
    WriteAll(folder.File("src.bin"), Ramp(300));
    {
        StFileCopyA copy;
        int code = 0;
        try {
            // A copy needs a source as well, so the form with only target and suffix is refused.
            // It throws an int, hence the separate catch type, and the object can still be
            // prepared properly afterwards.
            copy.Prepare(folder.File("dst.bin").c_str(), ".part");
        } catch (int thrown) {
            code = thrown;
        }
        EXPECT_EQ(code, -200);
        copy.Prepare(folder.File("src.bin").c_str(), folder.File("dst.bin").c_str(), ".part");
        copy.CopySource();
        // Inside the scope the copy exists only under the suffixed name; dst.bin appears when the
        // block ends.
        EXPECT_EQ(ReadAll(folder.File("dst.bin.part")), Ramp(300));
    }
    EXPECT_EQ(ReadAll(folder.File("dst.bin")), Ramp(300));
    EXPECT_TRUE(std::filesystem::exists(folder.File("src.bin")));
}

TEST(FileScopeTest, ReplacePathTooLongIsRefused) {
    StFileReplaceA replace;
    const std::string longPath(300, 'a');
    EXPECT_THROW(replace.Prepare(longPath.c_str(), ".tmp"), unsigned long);
    // After a refusal there must be no work file left for the destructor to move into place.
    EXPECT_EQ(replace.WorkFile(), nullptr);
}

TEST(CreateFilePolicyTest, ScopesRestoreThePolicyAndImageFilesAreDiskFiles) {
    EXPECT_EQ(CreateFilePolicy_Current(), &CreateFilePolicy_Memory);
    {
        StCreateFileByDisk disk;
        EXPECT_EQ(CreateFilePolicy_Current(), &CreateFilePolicy_Disk);
        {
            // Nested inside the disk scope, so its end must bring back the disk policy it found
            // and not the memory policy that was in force at the start.
            StCreateFileByMemory memory;
            EXPECT_EQ(CreateFilePolicy_Current(), &CreateFilePolicy_Memory);
        }
        EXPECT_EQ(CreateFilePolicy_Current(), &CreateFilePolicy_Disk);
    }
    EXPECT_EQ(CreateFilePolicy_Current(), &CreateFilePolicy_Memory);
    std::unique_ptr<CComFile> file(CreateImageFile("page1.tif", GetCreateFilePolicy(), 0));
    // The memory policy is current again here, yet the file is not of type 4, the type of a memory
    // file.
    EXPECT_EQ(file->FileType(), 3);
    EXPECT_STREQ(file->NameA(), "page1.tif");
    EXPECT_EQ(file->IsOpen(), 0);
}

} // namespace
