// Input storages: one positioning scenario run over every kind of input storage and window,
// then the behaviour that is particular to each storage.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "compactpdf/rst/framework/BufferedFileInputStorage.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/ConsecutiveInputStorage.h"
#include "compactpdf/rst/framework/EmptyInputStorage.h"
#include "compactpdf/rst/framework/FileInputStorage.h"
#include "compactpdf/rst/framework/FileOutputStorage.h"
#include "compactpdf/rst/framework/InputStorageBuffer.h"
#include "compactpdf/rst/framework/MemoryInputStorage.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/MovableInputStreamBound.h"
#include "compactpdf/rst/framework/MoveInMoveOutInputStorage.h"
#include "compactpdf/rst/framework/NestedInputStorage.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "tests/compactpdf/rst/framework/StorageTestSupport.h"

using storage_test::pattern;
using storage_test::ScratchDir;
using storage_test::write_file;

namespace {

/// An input storage under test together with everything it reads from.
struct Fixture {
    // The declared move constructor suppresses the default one and the declared destructor
    // suppresses the implicit move, so both are spelled out. Makers return a Fixture by value;
    // storage stays valid after a move because the objects live on the heap, and the emptied
    // source has nothing left to release.
    Fixture() = default;
    Fixture(Fixture&&) = default;
    /// Decorators go before what they decorate: release in the reverse order of making.
    ~Fixture() {
        while (!keep.empty())
            keep.pop_back();
    }

    // A shared_ptr<void> made from a typed one still destroys the object by its real type, so
    // vectors and storages can share one list. The list is in the order of making, which the
    // destructor depends on.
    std::vector<std::shared_ptr<void>> keep;
    InputStorage* storage = nullptr;

    // Call it for the thing read from before the thing that reads it. The plain pointer it returns
    // is valid as long as the fixture lives.
    template <class T> T* hold(std::shared_ptr<T> object) {
        keep.push_back(object);
        return object.get();
    }
};

using Maker = std::function<Fixture(const ScratchDir&, const std::vector<uint8_t>&)>;

// A maker must give a storage that stands at position 0 and has exactly the size of the bytes
// passed in, because the contract tests check both.
struct StorageKind {
    const char* name;
    Maker make;
};

/// Every input storage and window of the framework, each made to show exactly the given bytes.
std::vector<StorageKind> storage_kinds() {
    return {
        {"file through a descriptor",
         [](const ScratchDir& dir, const std::vector<uint8_t>& bytes) {
             Fixture f;
             write_file(dir.file("in.bin"), bytes);
             f.storage = f.hold(std::make_shared<FileInputStorage>(dir.file("in.bin")));
             return f;
         }},
        {"file through stdio",
         [](const ScratchDir& dir, const std::vector<uint8_t>& bytes) {
             Fixture f;
             write_file(dir.file("in.bin"), bytes);
             f.storage = f.hold(
                 std::make_shared<BufferedFileInputStorage>(std::fopen(dir.file("in.bin").c_str(), "rb")));
             return f;
         }},
        {"caller bytes in place",
         [](const ScratchDir&, const std::vector<uint8_t>& bytes) {
             Fixture f;
             // The storage reads in place, so the vector is held too, and held first so that it
             // goes last.
             auto copy = f.hold(std::make_shared<std::vector<uint8_t>>(bytes));
             f.storage = f.hold(
                 std::make_shared<ByteArrayInputStorage>(copy->data(), static_cast<int32_t>(copy->size())));
             return f;
         }},
        {"owned copy of caller bytes",
         [](const ScratchDir&, const std::vector<uint8_t>& bytes) {
             Fixture f;
             f.storage = f.hold(std::make_shared<ByteArrayInputStorage>(
                 ByteArrayInputStorage::Copy{bytes.data(), static_cast<int32_t>(bytes.size())}));
             return f;
         }},
        {"memory blocks of 4 bytes (reads cross blocks)",
         [](const ScratchDir&, const std::vector<uint8_t>& bytes) {
             Fixture f;
             // The output is a local that ends with this lambda, so the returned storage has to
             // keep the blocks alive by itself.
             MemoryOutputStorage out(4);
             out.write(bytes.data(), static_cast<int32_t>(bytes.size()));
             f.storage = f.hold(std::shared_ptr<InputStorage>(out.to_input_storage()));
             return f;
         }},
        {"consecutive members of 3, 0, 4 and the rest",
         [](const ScratchDir&, const std::vector<uint8_t>& bytes) {
             Fixture f;
             auto copy = f.hold(std::make_shared<std::vector<uint8_t>>(bytes));
             const int32_t n = static_cast<int32_t>(copy->size());
             // Needs at least 7 bytes, or the last member would get a negative length. Ten bytes
             // split into 3, 0, 4 and 3.
             auto* a = f.hold(std::make_shared<ByteArrayInputStorage>(copy->data(), 3));
             auto* b = f.hold(std::make_shared<EmptyInputStorage>());
             auto* c = f.hold(std::make_shared<ByteArrayInputStorage>(copy->data() + 3, 4));
             auto* d = f.hold(std::make_shared<ByteArrayInputStorage>(copy->data() + 7, n - 7));
             f.storage =
                 f.hold(std::make_shared<ConsecutiveInputStorage>(std::vector<InputStorage*>{a, b, c, d}));
             return f;
         }},
        {"window in the middle of a larger storage",
         [](const ScratchDir&, const std::vector<uint8_t>& bytes) {
             Fixture f;
             // Five bytes of 0xEE lie on each side of the shown ones, so a window that starts
             // early or ends late gives a wrong size or wrong bytes.
             auto outer = f.hold(std::make_shared<std::vector<uint8_t>>(5, uint8_t{0xEE}));
             outer->insert(outer->end(), bytes.begin(), bytes.end());
             outer->insert(outer->end(), 5, uint8_t{0xEE});
             // data() is taken after the inserts, which may move the vector's memory.
             auto* base = f.hold(
                 std::make_shared<ByteArrayInputStorage>(outer->data(), static_cast<int32_t>(outer->size())));
             // The window is given a length but no start, so it begins where the base stands.
             // Without this seek it would show the five 0xEE bytes first.
             base->seek(5);
             f.storage =
                 f.hold(std::make_shared<NestedInputStorage>(base, static_cast<int32_t>(bytes.size())));
             return f;
         }},
        {"window over a private position on a shared storage",
         [](const ScratchDir&, const std::vector<uint8_t>& bytes) {
             Fixture f;
             auto outer = f.hold(std::make_shared<std::vector<uint8_t>>(5, uint8_t{0xEE}));
             outer->insert(outer->end(), bytes.begin(), bytes.end());
             outer->insert(outer->end(), 5, uint8_t{0xEE});
             auto* base = f.hold(
                 std::make_shared<ByteArrayInputStorage>(outer->data(), static_cast<int32_t>(outer->size())));
             using Window = MovableInputStreamBound<InputStorage, MoveInMoveOutInputStorage<InputStorage>>;
             // This window takes absolute start and end positions, 5 and 15 for ten bytes, so the
             // base needs no seek beforehand.
             f.storage = f.hold(std::make_shared<Window>(base, 5, 5 + static_cast<int32_t>(bytes.size())));
             return f;
         }},
        {"4-byte buffer over a file",
         [](const ScratchDir& dir, const std::vector<uint8_t>& bytes) {
             Fixture f;
             write_file(dir.file("in.bin"), bytes);
             auto* file = f.hold(std::make_shared<FileInputStorage>(dir.file("in.bin")));
             // Four bytes is less than most reads of the tests ask for, so refilling the buffer
             // happens in the middle of a read.
             f.storage = f.hold(std::make_shared<InputStorageBuffer<>>(file, 4));
             return f;
         }},
    };
}

// The calls build on each other's position, so their order matters. They also fix what each call
// answers: move() and skip() the distance really covered, seek() the position reached,
// seek_from_end() the offset from the end.
TEST(InputStorageContract, PositioningOverTenBytesAgreesForEveryStorage) {
    const std::vector<uint8_t> bytes = pattern(10, 100);
    for (const StorageKind& kind : storage_kinds()) {
        SCOPED_TRACE(kind.name);
        ScratchDir dir;
        Fixture f = kind.make(dir, bytes);
        InputStorage& s = *f.storage;
        ASSERT_FALSE(s.bad());
        EXPECT_EQ(s.size(), 10);
        EXPECT_EQ(s.tell(), 0);

        EXPECT_EQ(s.seek(4), 4);
        // From position 4 there are 6 bytes left, so 6 is answered and not the 20 asked for.
        EXPECT_EQ(s.move(20), 6) << "a forward move stops at the end";
        EXPECT_EQ(s.tell(), 10);
        EXPECT_TRUE(s.at_end());
        EXPECT_EQ(s.move(-30), -10) << "a backward move stops at the start";
        EXPECT_EQ(s.tell(), 0);
        EXPECT_FALSE(s.at_end());
        EXPECT_EQ(s.seek(50), 10) << "seek past the end lands on the end";
        // The answer is the offset, while tell() gives the position: 10 - 3 = 7.
        EXPECT_EQ(s.seek_from_end(-3), -3);
        EXPECT_EQ(s.tell(), 7);
        EXPECT_FALSE(s.at_end());
        EXPECT_EQ(s.get(), bytes[7]);

        uint8_t buf[8] = {};
        // get() has moved on to 8, so two of the eight bytes asked for are left.
        EXPECT_EQ(s.read(buf, 8), 2) << "a read stops at the end";
        EXPECT_EQ(buf[0], bytes[8]);
        EXPECT_EQ(buf[1], bytes[9]);
        EXPECT_TRUE(s.at_end());
        EXPECT_EQ(s.get(), -1);
        EXPECT_EQ(s.read(buf, 8), 0);
        EXPECT_EQ(s.skip(5), 0);
        // The get(), read() and skip() that failed at the end must not have moved the position, so
        // one step back leads from 10 to the last byte.
        EXPECT_TRUE(s.unget());
        EXPECT_EQ(s.get(), bytes[9]);

        EXPECT_TRUE(s.rewind());
        EXPECT_EQ(s.get(), bytes[0]);
        EXPECT_EQ(s.skip(3), 3);
        EXPECT_EQ(s.get(), bytes[4]);
        EXPECT_FALSE(s.rewind() && s.unget()) << "no byte before the start";
        EXPECT_EQ(s.tell(), 0);
        EXPECT_TRUE(s.to_end());
        EXPECT_EQ(s.tell(), 10);
        EXPECT_EQ(s.seek(-5), 0) << "a negative position is taken as the start";
        EXPECT_EQ(s.seek_from_end(3), 0) << "a positive offset from the end stays at the end";
        EXPECT_EQ(s.tell(), 10);
        // Counts of zero or less are answered with 0, not treated as errors.
        EXPECT_EQ(s.read(buf, 0), 0);
        EXPECT_EQ(s.read(buf, -4), 0);
    }
}

TEST(InputStorageContract, WholeReadAcrossEveryStorageGivesTheBytes) {
    // Long enough to cross the memory blocks, the consecutive members and the 4-byte buffer many times.
    const std::vector<uint8_t> bytes = pattern(1000, 7);
    for (const StorageKind& kind : storage_kinds()) {
        SCOPED_TRACE(kind.name);
        ScratchDir dir;
        Fixture f = kind.make(dir, bytes);
        std::vector<uint8_t> got(1000);
        EXPECT_EQ(f.storage->read(got.data(), 1000), 1000);
        EXPECT_EQ(got, bytes);
        // The read has ended at 1000, so this goes backwards, across blocks, members and buffer
        // fills already passed.
        EXPECT_EQ(f.storage->seek(777), 777);
        EXPECT_EQ(f.storage->get(), bytes[777]);
    }
}

TEST(InputStorageContract, RandomOperationsAnswerLikeABareByteArray) {
    // Composite storages (members, windows, blocks, buffers) keep their own bookkeeping of where they
    // are; a long random run must agree with the plain byte array at every step.
    const std::vector<uint8_t> bytes = pattern(600, 23);
    for (const StorageKind& kind : storage_kinds()) {
        SCOPED_TRACE(kind.name);
        ScratchDir dir;
        Fixture f = kind.make(dir, bytes);
        InputStorage& s = *f.storage;
        // The plain array is the reference and gets the same calls with the same arguments. The
        // storages are compared by answers, position and bytes read.
        ByteArrayInputStorage bare(bytes.data(), 600);
        // A fixed seed repeats the same run with the same standard library, so the step number in
        // the trace leads back to the failing operation.
        std::mt19937 rng(600);
        std::uniform_int_distribution<int> op(0, 9);
        std::uniform_int_distribution<int32_t> len(0, 90);
        for (int step = 0; step < 3000; ++step) {
            SCOPED_TRACE(step);
            switch (op(rng)) {
            case 0:
                ASSERT_EQ(s.get(), bare.get());
                break;
            case 1: {
                const int32_t n = len(rng);
                // The spare byte gives a buffer even for n = 0. Both vectors start as zeros and
                // are compared whole, so a nonzero byte written just past n by one storage shows
                // up.
                std::vector<uint8_t> a(static_cast<size_t>(n) + 1), b(static_cast<size_t>(n) + 1);
                ASSERT_EQ(s.read(a.data(), n), bare.read(b.data(), n));
                ASSERT_EQ(a, b);
                break;
            }
            case 2: {
                const int32_t n = len(rng);
                ASSERT_EQ(s.skip(n), bare.skip(n));
                break;
            }
            case 3: {
                // Gives -140 to 130 in steps of three, so moves go both ways and often run into
                // one of the ends.
                const int32_t d = len(rng) * 3 - 140;
                ASSERT_EQ(s.move(d), bare.move(d));
                break;
            }
            case 4: {
                // Positions up to 699 go past the 600 bytes, so clamping at the end is exercised
                // as well.
                const int32_t p = static_cast<int32_t>(rng() % 700);
                ASSERT_EQ(s.seek(p), bare.seek(p));
                break;
            }
            case 5: {
                const int32_t d = -len(rng) * 2;
                ASSERT_EQ(s.seek_from_end(d), bare.seek_from_end(d));
                break;
            }
            case 6:
                ASSERT_EQ(s.rewind(), bare.rewind());
                break;
            case 7:
                ASSERT_EQ(s.to_end(), bare.to_end());
                break;
            case 8:
                ASSERT_EQ(s.unget(), bare.unget());
                break;
            case 9:
                ASSERT_EQ(s.at_end(), bare.at_end());
                break;
            }
            // Checked after every operation, so a storage that loses its place is caught at that
            // step and not at some later read.
            ASSERT_EQ(s.tell(), bare.tell());
        }
    }
}

// Having no bytes is not a failure: bad() stays false and the calls answer as at the end of any
// storage.
TEST(InputStorageContract, EmptyStoragesAnswerTheEnd) {
    ScratchDir dir;
    write_file(dir.file("empty.bin"), {});
    MemoryOutputStorage nothingWritten(8192);
    struct Row {
        const char* why;
        std::shared_ptr<InputStorage> storage;
    };
    // Supplies a valid address for the rows of length 0; its value is not looked at.
    const uint8_t unused = 0;
    const std::vector<Row> rows = {
        {"byte array of length 0", std::make_shared<ByteArrayInputStorage>(&unused, 0)},
        {"copy of 0 bytes", std::make_shared<ByteArrayInputStorage>(ByteArrayInputStorage::Copy{&unused, 0})},
        {"the empty storage", std::make_shared<EmptyInputStorage>()},
        {"consecutive storage without members",
         std::make_shared<ConsecutiveInputStorage>(std::vector<InputStorage*>{})},
        {"memory storage with nothing written",
         std::shared_ptr<InputStorage>(nothingWritten.to_input_storage())},
        {"empty file", std::make_shared<FileInputStorage>(dir.file("empty.bin"))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        InputStorage& s = *row.storage;
        uint8_t buf[4];
        EXPECT_FALSE(s.bad());
        EXPECT_EQ(s.get(), -1);
        EXPECT_EQ(s.read(buf, 4), 0);
        EXPECT_EQ(s.size(), 0);
        EXPECT_TRUE(s.at_end());
        EXPECT_EQ(s.move(5), 0);
        EXPECT_FALSE(s.unget());
    }
}

TEST(InputStorageContract, CloseMakesTheStorageBad) {
    ScratchDir dir;
    write_file(dir.file("in.bin"), pattern(4));
    const std::vector<uint8_t> bytes = pattern(4);
    MemoryOutputStorage out(8192);
    out.write(bytes.data(), 4);
    // Declared before the rows, so it outlives the consecutive storage that points to it.
    EmptyInputStorage empty;
    struct Row {
        const char* why;
        std::shared_ptr<InputStorage> storage;
    };
    const std::vector<Row> rows = {
        {"file through a descriptor", std::make_shared<FileInputStorage>(dir.file("in.bin"))},
        {"file through stdio",
         std::make_shared<BufferedFileInputStorage>(std::fopen(dir.file("in.bin").c_str(), "rb"))},
        {"byte array", std::make_shared<ByteArrayInputStorage>(bytes.data(), 4)},
        {"memory", std::make_shared<MemoryInputStorage>(out)},
        {"consecutive", std::make_shared<ConsecutiveInputStorage>(std::vector<InputStorage*>{&empty})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_FALSE(row.storage->bad());
        row.storage->close();
        EXPECT_TRUE(row.storage->bad());
    }
}

// The constructor and open() report the same failure differently: the constructor throws, open()
// answers false and leaves the object bad.
TEST(FileInputStorage, MissingFileThrowsOpenError) {
    ScratchDir dir;
    try {
        FileInputStorage storage(dir.file("no such file"));
        FAIL() << "the constructor must throw";
    } catch (const FileBase::file_open_error& e) {
        EXPECT_STREQ(e.what(), "FileInputStorage::FileInputStorage()");
    }
    // A storage made without a name is bad until an open() succeeds.
    FileInputStorage reopened;
    EXPECT_TRUE(reopened.bad());
    EXPECT_FALSE(reopened.open(dir.file("no such file")));
    EXPECT_TRUE(reopened.bad());
    // The name is taken over even when the file can't be opened.
    EXPECT_EQ(reopened.name(), dir.file("no such file"));
}

TEST(FileInputStorage, OpenSwitchesToAnotherFile) {
    ScratchDir dir;
    write_file(dir.file("a"), {0x0A});
    write_file(dir.file("b"), {0x0B, 0x0C});
    FileInputStorage storage(dir.file("a"));
    EXPECT_EQ(storage.name(), dir.file("a"));
    // Opening while a file is open replaces it. Name, size and position then belong to the second
    // file, whose first byte is read next.
    ASSERT_TRUE(storage.open(dir.file("b")));
    EXPECT_EQ(storage.name(), dir.file("b"));
    EXPECT_EQ(storage.size(), 2);
    EXPECT_EQ(storage.get(), 0x0B);
}

/// Records failed reports; throws only when asked to, so that the storage's answer after a
/// returning report can be checked too.
class RecordingObserver : public RstObserver {
public:
    RecordingObserver(bool raise, std::vector<std::pair<int32_t, std::string>>* log)
        : m_raise(raise), m_log(log) {}
    void notify(const void*, int32_t& status, const std::string& message) override {
        // Logged before the throw, so a report that raises is recorded as well.
        m_log->emplace_back(status, message);
        if (m_raise)
            throw RstStatus(status);
    }

private:
    bool m_raise;
    std::vector<std::pair<int32_t, std::string>>* m_log;
};

class ReadErrorTest : public ::testing::Test {
protected:
    // The environment outlives the test, and a RecordingObserver left in it would point to
    // m_reports, which goes away with the fixture.
    void TearDown() override { RstEnvironment::instance()->set_observer(new RstObserver()); }
    std::vector<std::pair<int32_t, std::string>> m_reports;
};

TEST_F(ReadErrorTest, FileReadErrorsAreReportedAsIoError) {
    // A folder opens for reading but every read of it fails (EISDIR): a dependable read error.
    ScratchDir dir;
    struct Row {
        const char* why;
        // A maker instead of a finished storage, so the folder is opened when the row's turn
        // comes.
        std::function<std::unique_ptr<InputStorage>()> make;
        const char* text;
    };
    const std::vector<Row> rows = {
        {"descriptor read", [&] { return std::make_unique<FileInputStorage>(dir.path()); },
         "PosixLowLevelIO::read()"},
        {"stdio read",
         [&] { return std::make_unique<BufferedFileInputStorage>(std::fopen(dir.path().c_str(), "rb")); },
         "PosixFile::read()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        m_reports.clear();
        std::unique_ptr<InputStorage> storage = row.make();
        ASSERT_FALSE(storage->bad());
        uint8_t buf[16];

        // The first read has an observer that raises and the second one that returns, so both ways
        // out of a failed read are covered on one storage.
        RstEnvironment::instance()->set_observer(new RecordingObserver(true, &m_reports));
        try {
            storage->read(buf, 16);
            // ADD_FAILURE lets the row go on to its second half, where FAIL would leave the test
            // function.
            ADD_FAILURE() << "a read error must raise the status";
        } catch (const RstStatus& status) {
            EXPECT_EQ(status.status(), IO_ERROR);
        }

        RstEnvironment::instance()->set_observer(new RecordingObserver(false, &m_reports));
        EXPECT_EQ(storage->read(buf, 16), 0) << "when the report returns, the count read so far";
        // One report for each of the two failed reads; a second report for the same failure would
        // break this.
        ASSERT_EQ(m_reports.size(), 2u);
        EXPECT_EQ(m_reports[0], std::make_pair(int32_t{IO_ERROR}, std::string(row.text)));
        EXPECT_EQ(m_reports[1], m_reports[0]);
    }
}

TEST_F(ReadErrorTest, EndOfFileIsNotAnError) {
    ScratchDir dir;
    write_file(dir.file("in.bin"), pattern(3));
    // The observer raises, so a report made at the end of the file would throw and fail the test
    // at that read.
    RstEnvironment::instance()->set_observer(new RecordingObserver(true, &m_reports));
    FileInputStorage plain(dir.file("in.bin"));
    BufferedFileInputStorage buffered(std::fopen(dir.file("in.bin").c_str(), "rb"));
    uint8_t buf[8];
    EXPECT_EQ(plain.read(buf, 8), 3);
    EXPECT_EQ(plain.read(buf, 8), 0);
    EXPECT_EQ(buffered.read(buf, 8), 3);
    EXPECT_EQ(buffered.read(buf, 8), 0);
    EXPECT_TRUE(m_reports.empty());
}

TEST(BufferedFileInputStorage, BufferSizeChangesKeepThePosition) {
    ScratchDir dir;
    const std::vector<uint8_t> bytes = pattern(300);
    write_file(dir.file("in.bin"), bytes);
    BufferedFileInputStorage s(std::fopen(dir.file("in.bin").c_str(), "rb"));
    EXPECT_EQ(s.buffer_size(), 0);
    // True here means there was nothing to do, while the false further down comes from a buffer
    // that finds no byte at the end.
    EXPECT_TRUE(s.flush()) << "nothing to fill without a buffer size";
    EXPECT_EQ(s.name(), "");

    EXPECT_EQ(s.set_buffer_size(64), 64);
    uint8_t buf[10];
    ASSERT_EQ(s.read(buf, 10), 10);
    EXPECT_EQ(s.set_buffer_size(64), 64) << "the size in force is answered without touching the stream";
    EXPECT_EQ(s.tell(), 10);

    // A second size reopens the stream on a duplicate descriptor: the position must survive it.
    EXPECT_EQ(s.set_buffer_size(128), 128);
    EXPECT_EQ(s.buffer_size(), 128);
    EXPECT_EQ(s.tell(), 10);
    EXPECT_EQ(s.get(), bytes[10]);

    EXPECT_TRUE(s.flush()) << "fills ahead";
    EXPECT_EQ(s.tell(), 11) << "and does not move";
    EXPECT_EQ(s.get(), bytes[11]);

    // A refusal answers the size still in force, 128, and changes nothing.
    EXPECT_EQ(s.set_buffer_size(-1), 128) << "a negative size is refused";
    // Size 0 turns buffering off. The gets at 10 and 11 have led to 12, and bytes read ahead must
    // not be lost from the sequence.
    EXPECT_EQ(s.set_buffer_size(0), 0);
    EXPECT_EQ(s.tell(), 12);
    EXPECT_EQ(s.get(), bytes[12]);

    s.to_end();
    EXPECT_EQ(s.set_buffer_size(16), 16);
    EXPECT_FALSE(s.flush()) << "at the end no byte comes";
    s.close();
    EXPECT_TRUE(s.bad());
    EXPECT_EQ(s.buffer_size(), 0);
}

TEST(ByteArrayInputStorage, ShortReadThenUngetGivesTheLastByte) {
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    ByteArrayInputStorage s(bytes, 5);
    uint8_t buf[8] = {};
    EXPECT_EQ(s.read(buf, 8), 5);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 5), std::vector<uint8_t>(bytes, bytes + 5));
    EXPECT_EQ(s.read(buf, 8), 0);
    // The read that answered 0 leaves the position at 5, so unget() steps back onto the last byte.
    EXPECT_TRUE(s.unget());
    EXPECT_EQ(s.tell(), 4);
    EXPECT_EQ(s.get(), 5);
}

TEST(ByteArrayInputStorage, RangeAndCopyConstructors) {
    std::vector<uint8_t> bytes = {9, 8, 7, 6};
    // The end pointer is exclusive: offsets 1 to 3 cover the two bytes 8 and 7.
    ByteArrayInputStorage range(bytes.data() + 1, bytes.data() + 3);
    EXPECT_EQ(range.size(), 2);
    EXPECT_EQ(range.get(), 8);

    ByteArrayInputStorage inPlace(bytes.data(), 4);
    ByteArrayInputStorage copy(ByteArrayInputStorage::Copy{bytes.data(), 4});
    // Changed after both storages are made, so the answers below show which of them still looks at
    // the vector.
    bytes[0] = 0x55;
    EXPECT_EQ(inPlace.get(), 0x55) << "in place: the caller's bytes";
    EXPECT_EQ(copy.get(), 9) << "copy: independent of the caller";
}

TEST(ConsecutiveInputStorage, MembersOfThreeNoneAndFour) {
    const std::vector<uint8_t> first = {1, 2, 3};
    const std::vector<uint8_t> last = {4, 5, 6, 7};
    ByteArrayInputStorage a(first.data(), 3);
    EmptyInputStorage empty;
    ByteArrayInputStorage c(last.data(), 4);
    ConsecutiveInputStorage s({&a, &empty, &c});
    EXPECT_EQ(s.size(), 7);

    uint8_t buf[7] = {};
    // Takes 3 bytes from the first member, none from the empty one and 2 from the last. The 0 of
    // the empty member must not be taken for the end of the whole.
    EXPECT_EQ(s.read(buf, 5), 5);
    EXPECT_EQ(s.tell(), 5);
    EXPECT_EQ(s.read(buf + 5, 2), 2);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 7), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
    // From 7, four steps use up the last member and the fifth leads to position 2 in the first.
    EXPECT_EQ(s.move(-5), -5) << "crosses the empty member back into the first";
    EXPECT_EQ(s.tell(), 2);
    EXPECT_EQ(s.get(), 3);

    EXPECT_TRUE(s.rewind());
    EXPECT_EQ(s.read(buf, 7), 7) << "one read over all members";
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 7), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(ConsecutiveInputStorage, FirstMemberIsReadFromItsPosition) {
    const std::vector<uint8_t> first = {1, 2, 3};
    const std::vector<uint8_t> second = {4, 5};
    ByteArrayInputStorage a(first.data(), 3);
    ByteArrayInputStorage b(second.data(), 2);
    // One byte of the first member is left, so the read below yields 1 + 2 = 3 of the four bytes
    // asked for.
    a.seek(2);
    b.seek(2); // entered later: rewound then
    ConsecutiveInputStorage s({&a, &b});
    uint8_t buf[4] = {};
    EXPECT_EQ(s.read(buf, 4), 3);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 3), (std::vector<uint8_t>{3, 4, 5}));
    // Closing ends the consecutive storage alone; its members stay open and usable.
    s.close();
    EXPECT_TRUE(s.bad());
    EXPECT_EQ(s.get(), -1);
    EXPECT_FALSE(a.bad()) << "the members belong to the caller";
}

TEST(MemoryInputStorage, TenThousandBytesAcrossTheBlockBoundary) {
    const std::vector<uint8_t> bytes = pattern(10000, 3);
    MemoryOutputStorage out(8192);
    ASSERT_EQ(out.write(bytes.data(), 10000), 10000);
    MemoryInputStorage in(out);
    std::vector<uint8_t> got(10000);
    EXPECT_EQ(in.read(got.data(), 10000), 10000);
    EXPECT_EQ(got, bytes);
    // Position 9000 is offset 808 of the second block, since 9000 - 8192 = 808.
    EXPECT_EQ(in.seek(9000), 9000);
    EXPECT_EQ(in.get(), bytes[9000]);
    // The last byte of the first block, so the two-byte read takes one byte from each block.
    EXPECT_EQ(in.seek(8191), 8191);
    uint8_t pair[2];
    EXPECT_EQ(in.read(pair, 2), 2);
    EXPECT_EQ(pair[0], bytes[8191]);
    EXPECT_EQ(pair[1], bytes[8192]);
}

TEST(MemoryInputStorage, OutlivesTheOutputAndCloseKeepsDataShared) {
    const std::vector<uint8_t> bytes = pattern(9000, 11);
    // Both are declared outside the inner scope, so they go on after the output is destroyed.
    std::unique_ptr<InputStorage> first;
    std::unique_ptr<MemoryInputStorage> second;
    {
        MemoryOutputStorage out(8192);
        out.write(bytes.data(), 9000);
        // Made from the blocks while the output is still open, so that two inputs share the same
        // data.
        second = std::make_unique<MemoryInputStorage>(out.blocks());
        first = out.to_input_storage();
        EXPECT_TRUE(out.bad()) << "to_input_storage ends the writing phase";
        EXPECT_EQ(out.put(1), -1);
    }
    // Closing one input must give up its own share only, because the other one reads all 9000
    // bytes afterwards.
    second->close();
    EXPECT_TRUE(second->bad());
    std::vector<uint8_t> got(9000);
    EXPECT_EQ(first->read(got.data(), 9000), 9000);
    EXPECT_EQ(got, bytes);
    // From here on first is the last storage that holds the blocks, and position 8500 lies in the
    // second of them.
    second.reset();
    EXPECT_EQ(first->seek(8500), 8500);
    EXPECT_EQ(first->get(), bytes[8500]) << "the last holder keeps the blocks";
}

} // namespace
