// Output storages: one writing scenario over every kind, then what is particular to each.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compactpdf/rst/framework/ByteArrayOutputStorage.h"
#include "compactpdf/rst/framework/FileInputStorage.h"
#include "compactpdf/rst/framework/FileOutputStorage.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/OutputStorageBuffer.h"
#include "tests/compactpdf/rst/framework/StorageTestSupport.h"

#include <sys/resource.h>

using storage_test::pattern;
using storage_test::read_file;
using storage_test::ScratchDir;

namespace {

/// The process's soft file size limit set to 0 (writes fail with EFBIG, SIGXFSZ ignored), and back.
class NoFileGrowth {
public:
    // The signal is ignored before the limit drops, because the default action of SIGXFSZ ends the
    // process; once it is ignored, a write over the limit just fails with EFBIG. The handler that
    // was in place is kept for the destructor.
    NoFileGrowth() : m_handler(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // Only the soft limit becomes 0. The hard limit stays as it was, since an unprivileged
        // process could not raise it again and the destructor could then not restore the saved
        // values.
        const rlimit none{0, m_saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoFileGrowth() {
        // Undone in reverse order: the limit goes back up first, so that there is no moment with a
        // limit of 0 and the old signal handler in force.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    NoFileGrowth(const NoFileGrowth&) = delete;
    NoFileGrowth& operator=(const NoFileGrowth&) = delete;

private:
    void (*m_handler)(int);
    rlimit m_saved{};
};

std::vector<uint8_t> read_all(InputStorage& in) {
    std::vector<uint8_t> bytes(static_cast<size_t>(in.size()));
    // The storage may stand anywhere, so reading starts from the front. A short read fails the
    // expectation but still returns the full-size vector, its unread tail zero, and the caller's
    // comparison then shows the difference.
    in.rewind();
    EXPECT_EQ(in.read(bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
    return bytes;
}

/// An output storage under test; contents() reads back what it holds (and ends writing).
struct Subject {
    std::shared_ptr<OutputStorage> storage;
    // Shared ownership of the file under the buffered kind, whose buffer is given only a raw
    // pointer to it. The other kinds leave it null. As a void pointer it still deletes the object
    // by its real type.
    std::shared_ptr<void> keep;
    std::function<std::vector<uint8_t>()> contents;
};

struct OutputKind {
    const char* name;
    // Called with a fresh folder for each kind, so two kinds can both write "out.bin" without
    // meeting.
    std::function<Subject(const ScratchDir&)> make;
};

/// The growable storages (a byte array has a fixed size and is tested on its own).
std::vector<OutputKind> growable_kinds() {
    return {
        {"file",
         [](const ScratchDir& dir) {
             auto s = std::make_shared<FileOutputStorage>(dir.file("out.bin"));
             return Subject{s, nullptr, [s] {
                                auto in = s->to_input_storage();
                                return read_all(*in);
                            }};
         }},
        {"memory of 8192-byte blocks",
         [](const ScratchDir&) {
             auto s = std::make_shared<MemoryOutputStorage>(8192);
             return Subject{s, nullptr, [s] {
                                auto in = s->to_input_storage();
                                return read_all(*in);
                            }};
         }},
        {"memory of 3-byte blocks",
         [](const ScratchDir&) {
             // Blocks this small make the scenario cross block borders: its first ten bytes need
             // four blocks (3 + 3 + 3 + 1), and the final 13 need five.
             auto s = std::make_shared<MemoryOutputStorage>(3);
             return Subject{s, nullptr, [s] {
                                auto in = s->to_input_storage();
                                return read_all(*in);
                            }};
         }},
        {"4-byte buffer over a file",
         [](const ScratchDir& dir) {
             auto file = std::make_shared<FileOutputStorage>(dir.file("out.bin"));
             // Four bytes cannot hold the ten-byte write, so the scenario works partly on bytes
             // that have left the buffer. Reading back goes through the buffer, not the file, so
             // bytes still held in it must show up as well.
             auto s = std::make_shared<OutputStorageBuffer<>>(file.get(), 4);
             return Subject{s, file, [s] {
                                auto in = s->to_input_storage();
                                return read_all(*in);
                            }};
         }},
    };
}

TEST(OutputStorageContract, WritePatchAndPositionAgreeForEveryStorage) {
    for (const OutputKind& kind : growable_kinds()) {
        SCOPED_TRACE(kind.name);
        ScratchDir dir;
        Subject subject = kind.make(dir);
        OutputStorage& s = *subject.storage;
        ASSERT_FALSE(s.bad());
        const std::vector<uint8_t> ten = pattern(10, 40);
        EXPECT_EQ(s.write(ten.data(), 10), 10);
        EXPECT_EQ(s.size(), 10);
        EXPECT_EQ(s.seek(20), 10) << "seek cannot pass the end";
        EXPECT_EQ(s.tell(), 10);
        // The answer is the offset from the end that was reached: 6 - 10 = -4.
        EXPECT_EQ(s.seek_from_end(-4), -4);
        EXPECT_EQ(s.tell(), 6);
        // This overwrites the byte at 6 and leaves the position at 7, which the next two moves
        // rely on.
        EXPECT_EQ(s.put(0x1AB), 0xAB) << "the low 8 bits are stored";
        // A move is cut at both ends and answers the distance really covered: from 7 back to 0 is
        // -7, then from 0 up to the end is 10.
        EXPECT_EQ(s.move(-100), -7);
        EXPECT_EQ(s.move(100), 10);
        EXPECT_EQ(s.skip(0), 0);
        EXPECT_EQ(s.skip(3), 3) << "a gap past the end";
        EXPECT_EQ(s.size(), 13);
        EXPECT_TRUE(s.rewind());
        EXPECT_EQ(s.put(0x11), 0x11);
        EXPECT_TRUE(s.to_end());
        EXPECT_EQ(s.tell(), 13);
        EXPECT_EQ(s.write(ten.data(), 0), 0);

        std::vector<uint8_t> expected = ten;
        expected[0] = 0x11;
        expected[6] = 0xAB;
        expected.insert(expected.end(), 3, 0);
        // This has to come last, since fetching the contents closes the storage and no later write
        // would count.
        EXPECT_EQ(subject.contents(), expected);
        EXPECT_TRUE(subject.storage->bad()) << "to_input_storage closes the storage";
    }
}

TEST(OutputStorageContract, UnputStepsBackOverTheLastByte) {
    ScratchDir dir;
    uint8_t area[4];
    struct Row {
        const char* why;
        std::shared_ptr<OutputStorage> storage;
    };
    const std::vector<Row> rows = {
        {"file", std::make_shared<FileOutputStorage>(dir.file("u.bin"))},
        {"memory", std::make_shared<MemoryOutputStorage>(8192)},
        {"byte array", std::make_shared<ByteArrayOutputStorage>(area, 4)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        OutputStorage& s = *row.storage;
        EXPECT_FALSE(s.unput()) << "nothing to take back at position 0";
        EXPECT_EQ(s.put('x'), 'x');
        // Only the position is checked here, going from 1 back to 0.
        EXPECT_TRUE(s.unput());
        EXPECT_EQ(s.tell(), 0);
    }
}

TEST(FileOutputStorage, SkipLeavesZeroBytesAndWriteOverwrites) {
    ScratchDir dir;
    FileOutputStorage s(dir.file("out.bin"));
    EXPECT_EQ(s.name(), dir.file("out.bin"));
    EXPECT_EQ(s.skip(100), 100);
    EXPECT_EQ(s.size(), 100);
    // The file is read while the storage is still open, so the skipped bytes must already be in it
    // and not wait for a close.
    EXPECT_EQ(read_file(dir.file("out.bin")), std::vector<uint8_t>(100, 0));

    const std::vector<uint8_t> ten = pattern(10, 1);
    EXPECT_EQ(s.seek(20), 20);
    EXPECT_EQ(s.write(ten.data(), 10), 10);
    std::vector<uint8_t> expected(100, 0);
    std::copy(ten.begin(), ten.end(), expected.begin() + 20);
    EXPECT_EQ(read_file(dir.file("out.bin")), expected);
}

TEST(FileOutputStorage, SkipOverWrittenBytesKeepsThem) {
    // A writer that reserves room, fills it, and later skips over it again must not lose a byte.
    ScratchDir dir;
    FileOutputStorage s(dir.file("out.bin"));
    const std::vector<uint8_t> bytes = pattern(8, 50);
    s.write(bytes.data(), 8);
    s.rewind();
    // From 0 this lands exactly on the end and writes nothing new. The next skip adds zeros at 8
    // and 9, so the last byte goes to index 10 and the file ends up 11 bytes long.
    EXPECT_EQ(s.skip(8), 8);
    EXPECT_EQ(s.skip(2), 2);
    EXPECT_EQ(s.put(0x77), 0x77);
    std::vector<uint8_t> expected = bytes;
    expected.insert(expected.end(), {0, 0, 0x77});
    EXPECT_EQ(read_file(dir.file("out.bin")), expected);
}

TEST(FileOutputStorage, OpenFailureThrows) {
    ScratchDir dir;
    // A plain try block is used because the message is checked as well as the type.
    try {
        FileOutputStorage s(dir.file("missing folder/out.bin"));
        FAIL() << "the constructor must throw";
    } catch (const FileBase::file_open_error& e) {
        EXPECT_STREQ(e.what(), "FileOutputStorage::FileOutputStorage()");
    }
}

TEST(FileOutputStorage, ToInputStorageReopensTheFile) {
    ScratchDir dir;
    FileOutputStorage s(dir.file("out.bin"));
    s.write("abc", 3);
    std::unique_ptr<InputStorage> in = s.to_input_storage();
    EXPECT_TRUE(s.bad());
    EXPECT_EQ(s.put('d'), -1);
    ASSERT_FALSE(in->bad());
    EXPECT_EQ(read_all(*in), (std::vector<uint8_t>{'a', 'b', 'c'}));
    // The cast to a reference throws when the input has no name to give, which fails the test.
    EXPECT_EQ(dynamic_cast<Namable&>(*in).name(), dir.file("out.bin"));

    // The file is gone before the reopening: the answer is a bad storage, not an exception.
    FileOutputStorage gone(dir.file("gone.bin"));
    // POSIX lets an open file be removed: the storage keeps its handle, but the name no longer
    // leads anywhere when the input side opens it again.
    std::remove(dir.file("gone.bin").c_str());
    EXPECT_TRUE(gone.to_input_storage()->bad());
}

// A write that does not reach the file is remembered, whatever the caller makes of the short count, and a
// buffer in front of the storage tells it too: the owner of a document learns that its output failed,
// which an input's failure (a status of the same code) is not.
TEST(FileOutputStorage, AFailedWriteIsRemembered) {
    ScratchDir dir;
    FileOutputStorage good(dir.file("out.bin"));
    const std::vector<uint8_t> bytes = pattern(64, 3);
    EXPECT_EQ(good.write(bytes.data(), 64), 64);
    EXPECT_EQ(good.skip(10), 10);
    EXPECT_TRUE(good.truncate());
    EXPECT_FALSE(good.failed());

    // Under a file size limit of 0 bytes no byte can be written (EFBIG); the output must be a regular
    // file, so a full device cannot stand in.
    NoFileGrowth noGrowth;
    struct Step {
        const char* why;
        std::function<void(OutputStorage&)> run;
    };
    const Step steps[] = {
        {"write", [&](OutputStorage& s) { EXPECT_EQ(s.write(bytes.data(), 64), 0); }},
        {"put", [](OutputStorage& s) { EXPECT_EQ(s.put(7), -1); }},
        {"skip past the end", [](OutputStorage& s) { EXPECT_LT(s.skip(100), 100); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        // Each step gets its own storage and file, so a failure remembered from one step cannot
        // make the next one pass.
        FileOutputStorage full(dir.file(std::string("full-") + step.why));
        ASSERT_FALSE(full.bad());
        EXPECT_FALSE(full.failed());
        step.run(full);
        EXPECT_TRUE(full.failed());
    }
    FileOutputStorage full(dir.file("full-buffered"));
    {
        // Eight bytes fit into the 16, so the write reports success although the file can take
        // nothing; the failure shows only at the flush. The inner scope ends the buffer before the
        // storage it points to is asked on its own.
        OutputStorageBuffer<> buffer(&full, 16);
        EXPECT_EQ(buffer.write(bytes.data(), 8), 8); // held in the buffer
        EXPECT_FALSE(buffer.failed());
        buffer.flush();
        EXPECT_TRUE(buffer.failed());
    }
    EXPECT_TRUE(full.failed());
}

TEST(ByteArrayOutputStorage, FullStorageCutsWrites) {
    uint8_t area[4] = {};
    ByteArrayOutputStorage s(area, 4);
    const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(s.write(six, 6), 4);
    EXPECT_EQ(s.put(7), -1);
    EXPECT_EQ(s.skip(3), 0);
    EXPECT_EQ(s.size(), 4);
    EXPECT_EQ(std::vector<uint8_t>(area, area + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(s.seek(2), 2);
    // Two bytes remain between position 2 and the capacity of 4, so a skip of 5 covers 2.
    EXPECT_EQ(s.skip(5), 2);
    EXPECT_EQ(s.seek_from_end(-9), -4);
    EXPECT_EQ(s.tell(), 0);
}

TEST(ByteArrayOutputStorage, ToInputStorageCoversTheCapacity) {
    // The last byte is a marker that is never written through the storage; finding it in the input
    // proves that the whole array is handed over, not just the three bytes written.
    uint8_t area[8] = {0, 0, 0, 0, 0, 0, 0, 0x5A};
    ByteArrayOutputStorage s(area, 8);
    s.write("xyz", 3);
    EXPECT_EQ(s.size(), 8);
    std::unique_ptr<InputStorage> in = s.to_input_storage();
    EXPECT_TRUE(s.bad());
    EXPECT_EQ(in->size(), 8);
    EXPECT_EQ(read_all(*in), (std::vector<uint8_t>{'x', 'y', 'z', 0, 0, 0, 0, 0x5A}));
}

TEST(MemoryOutputStorage, TwoBlocksThenGapThenOverwrite) {
    MemoryOutputStorage s(8192);
    // 10000 bytes fill one block of 8192 and put 1808 into a second.
    const std::vector<uint8_t> bytes = pattern(10000, 9);
    EXPECT_EQ(s.write(bytes.data(), 10000), 10000);
    EXPECT_NE(s.blocks()->block(1), nullptr);
    EXPECT_EQ(s.blocks()->block(2), nullptr) << "exactly two blocks";
    EXPECT_EQ(s.skip(5), 5);
    EXPECT_EQ(s.size(), 10005);
    EXPECT_TRUE(s.rewind());
    EXPECT_EQ(s.write("abc", 3), 3);
    EXPECT_EQ(s.size(), 10005);

    std::vector<uint8_t> expected = bytes;
    expected[0] = 'a';
    expected[1] = 'b';
    expected[2] = 'c';
    expected.insert(expected.end(), 5, 0);
    std::unique_ptr<InputStorage> in = s.to_input_storage();
    EXPECT_EQ(read_all(*in), expected);
}

TEST(MemoryOutputStorage, SkipOverWrittenBytesKeepsThemAndZeroesTheRest) {
    MemoryOutputStorage s(4);
    s.write("abcdef", 6);
    s.seek(2);
    // From 2 the skip passes over "cdef", which must survive, and adds zeros at 6, 7 and 8. With
    // 4-byte blocks the last of these opens a third block.
    EXPECT_EQ(s.skip(7), 7);
    EXPECT_EQ(s.size(), 9);
    std::unique_ptr<InputStorage> in = s.to_input_storage();
    EXPECT_EQ(read_all(*in), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f', 0, 0, 0}));
}

TEST(MemoryBlockList, InitialBytesFillOneBlock) {
    const uint8_t segment[5] = {0xFF, 0xD8, 0xFF, 0xE0, 0x10};
    MemoryBlockList list(5, segment);
    EXPECT_EQ(list.length(), 5);
    // Asserted, not just expected, because the next line reads through the pointer.
    ASSERT_NE(list.block(0), nullptr);
    EXPECT_EQ(list.block(0)[4], 0x10);
    list.clear();
    EXPECT_EQ(list.block(0), nullptr);

    MemoryBlockList unusable(0, nullptr);
    EXPECT_EQ(unusable.add_block(), nullptr) << "a block size of 0 holds nothing";
}

} // namespace
