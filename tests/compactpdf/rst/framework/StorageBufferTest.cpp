// The input and output storage buffers: how often they call the storage, where they leave it, and
// long random runs that must give exactly what the bare storages give.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/FileOutputStorage.h"
#include "compactpdf/rst/framework/InputStorageBuffer.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/OutputStorageBuffer.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstThrowObserver.h"
#include "tests/compactpdf/rst/framework/StorageTestSupport.h"

using storage_test::pattern;
using storage_test::read_file;
using storage_test::ScratchDir;

namespace {

/// Counts the reads that reach the storage beneath a buffer.
class CountingInput : public StreamDecorator<InputStorage> {
public:
    using StreamDecorator<InputStorage>::StreamDecorator;
    int get() override {
        // The count goes up before the call is passed down, so a read that answers nothing still
        // counts.
        ++calls;
        return StreamDecorator<InputStorage>::get();
    }
    int32_t read(void* buf, int32_t n) override {
        ++calls;
        sizes.push_back(n);
        return StreamDecorator<InputStorage>::read(buf, n);
    }
    // Covers get and read together, while sizes holds the block reads alone. A buffer that filled
    // itself byte by byte would raise calls and leave sizes empty.
    int calls = 0;
    std::vector<int32_t> sizes;
};

/// Counts the writes that reach the storage beneath a buffer; can be told to fail them.
class CountingOutput : public StreamDecorator<OutputStorage> {
public:
    // ShortWrite makes put answer -1 and write answer 0, with nothing passed down. Raise does the
    // same, but first reports IO_ERROR to the environment, so whether an exception leaves the call
    // depends on the observer installed at that moment.
    enum class Failure { None, ShortWrite, Raise };
    using StreamDecorator<OutputStorage>::StreamDecorator;
    int put(int byte) override {
        ++calls;
        return fail() ? -1 : StreamDecorator<OutputStorage>::put(byte);
    }
    int32_t write(const void* buf, int32_t n) override {
        // Counted and recorded before the failure check, so refused writes show up in calls and
        // sizes too.
        ++calls;
        sizes.push_back(n);
        return fail() ? 0 : StreamDecorator<OutputStorage>::write(buf, n);
    }
    int calls = 0;
    std::vector<int32_t> sizes;
    Failure failure = Failure::None;

private:
    // Under a throwing observer the report does not return. Under one that does not throw, control
    // reaches the last line and the write still fails through its answer.
    bool fail() {
        if (failure == Failure::Raise)
            RstEnvironment::instance()->report(this, IO_ERROR, "CountingOutput::write()");
        return failure != Failure::None;
    }
};

TEST(InputStorageBuffer, ServesSmallReadsFromOneBlock) {
    const std::vector<uint8_t> bytes = pattern(20, 30);
    ByteArrayInputStorage storage(bytes.data(), 20);
    CountingInput counting(&storage);
    // The buffer reads through the counter, so counting sees just the calls that the 8-byte block
    // could not answer itself.
    InputStorageBuffer<> buffer(&counting, 8);

    EXPECT_EQ(buffer.get(), bytes[0]);
    EXPECT_EQ(counting.sizes, (std::vector<int32_t>{8})) << "the first get fills the block with one read";
    EXPECT_TRUE(buffer.rewind());
    EXPECT_EQ(buffer.get(), bytes[0]);
    EXPECT_EQ(counting.calls, 1) << "the block starts at 0, so rewind keeps it";

    // After the rewind and one get the position is 1, with bytes 1 to 7 left in the block. The
    // remaining 5 of the 12 are fewer than a block, so they come through a refill holding bytes 8
    // to 15, which leaves the position at 13.
    uint8_t buf[12] = {};
    EXPECT_EQ(buffer.read(buf, 12), 12) << "7 from the block, 5 through one refill of 8";
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 12),
              std::vector<uint8_t>(bytes.begin() + 1, bytes.begin() + 13));
    EXPECT_EQ(counting.sizes, (std::vector<int32_t>{8, 8}));

    uint8_t big[20] = {};
    // The block now holds bytes 8 to 15, so position 0 lies outside it and none of the next read
    // can come from the buffer. That makes the request of 20 reach the storage whole.
    buffer.seek(0);
    EXPECT_EQ(buffer.read(big, 20), 20) << "a whole block or more goes straight to the storage";
    EXPECT_EQ(counting.sizes.back(), 20);
    EXPECT_EQ(std::vector<uint8_t>(big, big + 20), bytes);
    EXPECT_EQ(buffer.buffer_size(), 8);
}

TEST(InputStorageBuffer, CloseAndDestructionLeaveTheStorageAtTheBufferedPosition) {
    const std::vector<uint8_t> bytes = pattern(20);
    ByteArrayInputStorage storage(bytes.data(), 20);
    {
        InputStorageBuffer<> buffer(&storage, 8);
        uint8_t three[3];
        buffer.read(three, 3);
        // Asking for 3 bytes loaded a block of 8, so the storage runs 5 bytes ahead of the reader.
        // Code that used the storage directly at this point would miss bytes 3 to 7.
        EXPECT_EQ(storage.tell(), 8) << "the storage stands after the block";
        buffer.close();
        EXPECT_EQ(storage.tell(), 3);
        EXPECT_FALSE(buffer.bad()) << "the storage stays attached";
        // The get after close refills the block from position 3 and moves the storage ahead again,
        // which gives the destructor something to put right.
        EXPECT_EQ(buffer.get(), bytes[3]);
    }
    // Bytes 0 to 3 have been consumed, so destruction must step the storage back from the end of
    // the refilled block to 4.
    EXPECT_EQ(storage.tell(), 4);
}

TEST(InputStorageBuffer, StartsAtTheStoragePosition) {
    const std::vector<uint8_t> bytes = pattern(30);
    ByteArrayInputStorage storage(bytes.data(), 30);
    // The seek has to come before the buffer is built, since the test is about the position the
    // buffer takes over at construction.
    storage.seek(10);
    InputStorageBuffer<> buffer(&storage, 4);
    EXPECT_EQ(buffer.tell(), 10);
    EXPECT_EQ(buffer.move(-3), -3) << "before anything is buffered";
    EXPECT_EQ(buffer.get(), bytes[7]);
    // Rewind goes to byte 0 of the storage, not to position 10 where the buffer began. The block
    // filled from position 7 does not hold byte 0, so it has to be replaced.
    EXPECT_TRUE(buffer.rewind());
    EXPECT_EQ(buffer.get(), bytes[0]);
}

// Unread bytes that no longer fit have already been taken from the storage. If they were dropped
// without moving the storage back, the following gets would skip them, so each row reads on to the
// end and compares all 64 bytes.
TEST(InputStorageBuffer, ShrinkingBelowTheBufferedBytesKeepsEveryByte) {
    const std::vector<uint8_t> bytes = pattern(64, 2);
    struct Row {
        const char* why;
        // Also the position expected after the size change, because resizing must not move the
        // reader.
        int32_t consumed; // bytes read before the size changes
        int32_t newSize;
    };
    const Row rows[] = {
        {"15 bytes buffered ahead, new size 4", 1, 4},
        {"nothing consumed, new size 1", 0, 1},
        {"block fully consumed", 16, 2},
        {"growing", 3, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ByteArrayInputStorage storage(bytes.data(), 64);
        InputStorageBuffer<> buffer(&storage, 16);
        std::vector<uint8_t> got(64);
        // With nothing to consume, flush fills the block instead, so that row also shrinks a
        // buffer with bytes waiting in it.
        if (row.consumed > 0)
            ASSERT_EQ(buffer.read(got.data(), row.consumed), row.consumed);
        else
            ASSERT_TRUE(buffer.flush());
        EXPECT_EQ(buffer.set_buffer_size(row.newSize), row.newSize);
        EXPECT_EQ(buffer.tell(), row.consumed);
        // Reading byte by byte across the old block's end shows both lost and repeated bytes:
        // either would shift what follows and break the comparison with the source.
        for (int32_t i = row.consumed; i < 64; ++i)
            got[static_cast<size_t>(i)] = static_cast<uint8_t>(buffer.get());
        EXPECT_EQ(got, bytes);
        // A byte delivered twice would still be waiting here instead of the end.
        EXPECT_EQ(buffer.get(), -1);
    }
    ByteArrayInputStorage storage(bytes.data(), 64);
    InputStorageBuffer<> buffer(&storage, 16);
    // The answer is the size in force afterwards, so a refusal is seen by getting the old 16 back.
    EXPECT_EQ(buffer.set_buffer_size(0), 16) << "a size below 1 is refused";
}

TEST(InputStorageBuffer, FlushCompactsAndFillsAhead) {
    const std::vector<uint8_t> bytes = pattern(40);
    ByteArrayInputStorage storage(bytes.data(), 40);
    CountingInput counting(&storage);
    InputStorageBuffer<> buffer(&counting, 8);
    // Three gets leave bytes 3 to 7 unread in a block of 8, with free room for exactly 3 more once
    // they are moved to the front.
    buffer.get();
    buffer.get();
    buffer.get();
    EXPECT_TRUE(buffer.flush()) << "5 bytes kept, 3 read into the free room";
    EXPECT_EQ(counting.sizes, (std::vector<int32_t>{8, 3}));
    // Filling ahead moves the storage to 11, but the position seen by the reader must stay at 3.
    EXPECT_EQ(buffer.tell(), 3);
    EXPECT_TRUE(buffer.flush()) << "no room: nothing to do";
    EXPECT_EQ(counting.calls, 2);
    uint8_t buf[8];
    // The request is as long as the block, yet it need not go to the storage because bytes 3 to 10
    // are all buffered. The last of them is byte 10.
    EXPECT_EQ(buffer.read(buf, 8), 8);
    EXPECT_EQ(counting.calls, 2) << "served from the filled block";
    EXPECT_EQ(buf[7], bytes[10]);
}

/// Random operations on a buffered storage and on the bare storage must answer alike and read alike.
TEST(InputStorageBuffer, RandomOperationsAnswerLikeTheBareStorage) {
    const std::vector<uint8_t> bytes = pattern(3000, 17);
    // Sizes 1, 7 and 64 are smaller than many of the requests, while 5000 can hold the whole
    // 3000-byte storage in one block. Each is a starting size, replaced once operation 11 resizes
    // the buffer.
    for (int32_t bufferSize : {1, 7, 64, 5000}) {
        SCOPED_TRACE(bufferSize);
        ByteArrayInputStorage bare(bytes.data(), 3000);
        ByteArrayInputStorage beneath(bytes.data(), 3000);
        InputStorageBuffer<> buffered(&beneath, bufferSize);
        // A seed fixed by the buffer size repeats the same run, so the traced step number can be
        // reached again when a comparison fails.
        std::mt19937 rng(static_cast<unsigned>(bufferSize));
        std::uniform_int_distribution<int> op(0, 11);
        std::uniform_int_distribution<int32_t> len(0, 200);
        // The range runs 50 past either end, so seeks outside the storage are compared too: both
        // sides must answer with the same resulting position.
        std::uniform_int_distribution<int32_t> pos(-50, 3050);
        for (int step = 0; step < 5000; ++step) {
            SCOPED_TRACE(step);
            const int which = op(rng);
            switch (which) {
            case 0:
                ASSERT_EQ(buffered.get(), bare.get());
                break;
            case 1: {
                const int32_t n = len(rng);
                // The extra byte gives the vectors an address even when n is 0. Both start as
                // zeros and are compared whole, so a read that touches bytes beyond its answer is
                // noticed unless the bare storage does the same.
                std::vector<uint8_t> a(static_cast<size_t>(n) + 1), b(static_cast<size_t>(n) + 1);
                ASSERT_EQ(buffered.read(a.data(), n), bare.read(b.data(), n));
                ASSERT_EQ(a, b);
                break;
            }
            case 2: {
                const int32_t n = len(rng);
                ASSERT_EQ(buffered.skip(n), bare.skip(n));
                break;
            }
            case 3: {
                // Distances run from -120 to 80. The lean backward offsets the reads and skips,
                // which move forward, and so keeps the run from settling at the end.
                const int32_t d = len(rng) - 120;
                ASSERT_EQ(buffered.move(d), bare.move(d));
                break;
            }
            case 4: {
                const int32_t p = pos(rng);
                ASSERT_EQ(buffered.seek(p), bare.seek(p));
                break;
            }
            case 5: {
                const int32_t d = -len(rng);
                ASSERT_EQ(buffered.seek_from_end(d), bare.seek_from_end(d));
                break;
            }
            case 6:
                ASSERT_EQ(buffered.rewind(), bare.rewind());
                break;
            case 7:
                ASSERT_EQ(buffered.to_end(), bare.to_end());
                break;
            case 8:
                ASSERT_EQ(buffered.unget(), bare.unget());
                break;
            case 9:
                ASSERT_EQ(buffered.at_end(), bare.at_end());
                break;
            case 10:
                // The bare storage has no matching call. What is checked is that the position
                // after the switch still agrees, since filling ahead must be invisible to the
                // reader.
                buffered.flush();
                break;
            case 11:
                // Resizing is limited to steps divisible by 7, so each new size from 1 to 201
                // usually stays in force for a good many operations.
                if (step % 7 == 0)
                    buffered.set_buffer_size(1 + len(rng));
                break;
            }
            // Comparing the position after every step catches a drift at the operation that caused
            // it, not at some later read.
            ASSERT_EQ(buffered.tell(), bare.tell());
        }
        // During the run the storage beneath may stand ahead of the reader. Close must bring it
        // back, which is why its own position is compared only afterwards.
        buffered.close();
        ASSERT_EQ(beneath.tell(), bare.tell()) << "close hands the position on";
    }
}

TEST(OutputStorageBuffer, SmallWritesWaitAndBigWritesGoStraight) {
    ScratchDir dir;
    FileOutputStorage file(dir.file("out.bin"));
    CountingOutput counting(&file);
    OutputStorageBuffer<> buffer(&counting, 8);
    EXPECT_EQ(buffer.put('a'), 'a');
    EXPECT_EQ(buffer.put('b'), 'b');
    EXPECT_EQ(buffer.put('c'), 'c');
    EXPECT_EQ(counting.calls, 0);
    // The file is opened anew by its path, so the check sees what has actually left the buffer.
    EXPECT_TRUE(read_file(dir.file("out.bin")).empty()) << "three puts write nothing to the file";
    EXPECT_EQ(buffer.size(), 3) << "the size counts the pending bytes";

    // Moving to the start has to write the 3 pending bytes first, because they belong at the old
    // position.
    EXPECT_TRUE(buffer.rewind());
    EXPECT_EQ(read_file(dir.file("out.bin")), (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(counting.sizes, (std::vector<int32_t>{3}));

    // Without this the 100 bytes would start at 0, over the 3 already written, and the file would
    // end at 100 bytes instead of 103.
    buffer.to_end();
    const std::vector<uint8_t> hundred = pattern(100);
    EXPECT_EQ(buffer.write(hundred.data(), 100), 100);
    EXPECT_EQ(counting.sizes, (std::vector<int32_t>{3, 100}))
        << "a write of a whole block or more goes straight";
    EXPECT_EQ(read_file(dir.file("out.bin")).size(), 103u);
}

TEST(OutputStorageBuffer, UnputOfThePendingByteLeavesTheFileEmpty) {
    ScratchDir dir;
    FileOutputStorage file(dir.file("out.bin"));
    {
        OutputStorageBuffer<> buffer(&file, 8);
        EXPECT_EQ(buffer.put('A'), 'A');
        // The byte is still in the block, so taking it back needs no call to the file. The second
        // unput finds the position at 0 and has nothing to take back.
        EXPECT_TRUE(buffer.unput());
        EXPECT_EQ(buffer.tell(), 0);
        EXPECT_FALSE(buffer.unput());
    }
    // Checked after the inner scope, so a destructor that still wrote the withdrawn byte would be
    // caught.
    EXPECT_EQ(file.size(), 0);
}

TEST(OutputStorageBuffer, PatchInsidePendingBytesThenContinue) {
    // A writer puts a placeholder length, writes a body, goes back to fill the length in and writes on
    // from there: every byte must land where the bare storage puts it, whenever the block is flushed.
    struct Row {
        const char* why;
        // The script builds 12 bytes and returns to position 8 before writing 10 more. With a
        // block of 16 that reaches 18, so it overflows while 4 pending bytes still lie past the
        // position.
        int32_t bufferSize;
    };
    const Row rows[] = {
        {"everything pending until the end", 64},
        {"the write after the patch overflows the block while bytes lie beyond the position", 16},
        {"the body already overflows the block", 8},
        {"block of one byte", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        MemoryOutputStorage bare(8192);
        MemoryOutputStorage beneath(8192);
        {
            OutputStorageBuffer<> buffered(&beneath, row.bufferSize);
            // Both storages run the same script through the base class, so a difference in the
            // result can only come from the buffering.
            for (OutputStorage* s :
                 {static_cast<OutputStorage*>(&bare), static_cast<OutputStorage*>(&buffered)}) {
                s->write("HDR:", 4);
                s->write("LLLL", 4);
                s->write("body", 4);
                // The position goes from 12 back to 4, the start of the placeholder.
                s->move(-8);
                s->write("\x00\x00\x00\x04", 4);
                // Begins at 8, so its first 4 bytes replace the body and the other 6 extend the
                // data to 18. A flush must not put the old body bytes back over them.
                s->write("tail-bytes", 10);
                s->seek(1);
                s->put('d');
                // The patch at position 1 left the position at 2. The end is 18, a length that
                // must count pending bytes as well as stored ones.
                s->to_end();
                // Skipping past the end stores zeros: two of them bring the length to 20, and the
                // mark makes it 21.
                s->skip(2);
                s->put('!');
            }
            EXPECT_TRUE(buffered.flush());
        }
        auto a = bare.to_input_storage();
        auto b = beneath.to_input_storage();
        std::vector<uint8_t> bytesA(static_cast<size_t>(a->size())), bytesB(static_cast<size_t>(b->size()));
        a->read(bytesA.data(), a->size());
        b->read(bytesB.data(), b->size());
        // The length is given because the text holds zero bytes. Without it the string would stop
        // after the first 4 characters.
        const std::string expected("HdR:\0\0\0\4tail-bytes\0\0!", 21);
        EXPECT_EQ(std::string(bytesA.begin(), bytesA.end()), expected);
        EXPECT_EQ(std::string(bytesB.begin(), bytesB.end()), expected);
    }
}

TEST(OutputStorageBuffer, FailedFlushIsAnsweredAndTheDestructorDoesNotThrow) {
    MemoryOutputStorage memory(8192);
    CountingOutput failing(&memory);
    {
        OutputStorageBuffer<> buffer(&failing, 16);
        buffer.write("abcd", 4);
        failing.failure = CountingOutput::Failure::ShortWrite;
        EXPECT_FALSE(buffer.flush()) << "the explicit flush tells of the failure";
        // None of the 4 bytes was stored, so the position falls back from 4 to 0. The next write
        // therefore starts again at 0.
        EXPECT_EQ(buffer.tell(), 0) << "the position stops after the last byte stored";
        // Leaves bytes pending while writes still fail, so the destructor meets a failed write of
        // its own when the scope ends.
        buffer.write("efgh", 4);
    }
    EXPECT_EQ(memory.size(), 0);

    // From here a reported failure is thrown as RstStatus, so the Raise mode tests exceptions
    // where the part above tested answers.
    RstEnvironment::instance()->set_observer(new RstThrowObserver());
    failing.failure = CountingOutput::Failure::Raise;
    // The buffer is destroyed as the lambda returns, which puts the destructor's attempt to write
    // inside the EXPECT_NO_THROW.
    auto destroyWithPending = [&] {
        OutputStorageBuffer<> buffer(&failing, 16);
        buffer.write("ijkl", 4);
    };
    EXPECT_NO_THROW(destroyWithPending()) << "a destructor only releases";
    {
        OutputStorageBuffer<> buffer(&failing, 16);
        buffer.write("mnop", 4);
        // The exception leaves flush before the bytes are given up, unlike the short write above,
        // so close tries them again and the destructor still meets them after both throws.
        EXPECT_THROW(buffer.flush(), RstStatus) << "the explicit flush lets the raised status through";
        EXPECT_THROW(buffer.close(), RstStatus) << "close reports it again: the bytes are still pending";
    }
    // The environment is shared by the whole process. Without this line the throwing observer
    // would stay in force for tests that run later.
    RstEnvironment::instance()->set_observer(new RstObserver());
}

TEST(OutputStorageBuffer, SetBufferSizeWritesWhatDoesNotFit) {
    MemoryOutputStorage memory(8192);
    OutputStorageBuffer<> buffer(&memory, 16);
    buffer.write("0123456789", 10);
    EXPECT_EQ(buffer.set_buffer_size(32), 32);
    EXPECT_EQ(memory.size(), 0) << "growing keeps the bytes pending";
    // A block of 4 cannot hold the 10 pending bytes, and the write takes all of them, not just the
    // 6 that are too many.
    EXPECT_EQ(buffer.set_buffer_size(4), 4);
    EXPECT_EQ(memory.size(), 10) << "shrinking below the pending bytes writes them first";
    EXPECT_EQ(buffer.set_buffer_size(0), 4);
    buffer.write("ab", 2);
    // Ten bytes stored and two pending: the position counts both, though the memory grows to 12
    // only at close.
    EXPECT_EQ(buffer.tell(), 12);
    buffer.close();
    EXPECT_EQ(memory.size(), 12);
}

/// One run of random writer operations on a buffered file storage and a bare memory storage; the
/// bytes and every answer must agree.
void run_differential(int32_t bufferSize, unsigned seed, int steps) {
    ScratchDir dir;
    MemoryOutputStorage bare(8192);
    FileOutputStorage file(dir.file("diff.bin"));
    OutputStorageBuffer<> buffered(&file, bufferSize);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> op(0, 10);
    std::uniform_int_distribution<int32_t> small(1, 40);
    // Reaches past three blocks, so large writes cover both the path through the block and the one
    // straight to the file. For a block of 16 the longest is 53 bytes.
    std::uniform_int_distribution<int32_t> large(1, 3 * bufferSize + 5);
    // Writes start at 0 to 2047 and run for at most 40 or 3 * bufferSize + 5 bytes, whichever is
    // larger, so they stay inside the data. With 8192 the furthest end is 2047 + 24581 = 26628,
    // within 26688.
    std::vector<uint8_t> data(2048 + 3 * static_cast<size_t>(bufferSize) + 64);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(rng());

    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE(step);
        switch (op(rng)) {
        case 0: {
            // Values run to 511, so about half lie above one byte. Both storages must cut them
            // down alike, in the answer and in what is stored.
            const int byte = static_cast<int>(rng() & 0x1FF);
            ASSERT_EQ(buffered.put(byte), bare.put(byte));
            break;
        }
        case 1:
        case 2: {
            const int32_t n = (step % 3 == 0) ? large(rng) : small(rng);
            const int32_t from = static_cast<int32_t>(rng() % 2048);
            ASSERT_EQ(buffered.write(data.data() + from, n), bare.write(data.data() + from, n));
            break;
        }
        case 3: {
            // Counts run from -4 to 35, so zero and negative skips are compared too.
            const int32_t n = small(rng) - 5;
            ASSERT_EQ(buffered.skip(n), bare.skip(n));
            break;
        }
        case 4: {
            const int32_t d = -small(rng);
            ASSERT_EQ(buffered.move(d), bare.move(d)) << "backward";
            break;
        }
        case 5: {
            const int32_t d = small(rng);
            ASSERT_EQ(buffered.move(d), bare.move(d)) << "forward";
            break;
        }
        case 6: {
            // The added 20 keeps the divisor above zero while the storage is empty, and lets some
            // seeks aim past the end.
            const int32_t p = static_cast<int32_t>(rng() % static_cast<unsigned>(bare.size() + 20));
            ASSERT_EQ(buffered.seek(p), bare.seek(p));
            break;
        }
        case 7: {
            const int32_t d = -static_cast<int32_t>(rng() % 30);
            ASSERT_EQ(buffered.seek_from_end(d), bare.seek_from_end(d));
            break;
        }
        case 8: {
            // Patch: go back over a 4-byte field written earlier, fill it in, return to the end.
            if (bare.size() >= 4) {
                // The check on the size keeps the divisor at 1 or more, and the whole field lies
                // inside the written bytes: with a size of 10, at runs from 0 to 6 and the field
                // ends at 10 at the latest.
                const int32_t at = static_cast<int32_t>(rng() % static_cast<unsigned>(bare.size() - 3));
                const int32_t back = at - bare.tell();
                ASSERT_EQ(buffered.move(back), bare.move(back));
                // The last two bytes carry the step number. The 12000 steps used here fit in 16
                // bits, so each patch differs and a stale one cannot pass for a later one.
                const uint8_t field[4] = {0xDE, 0xAD, static_cast<uint8_t>(step),
                                          static_cast<uint8_t>(step >> 8)};
                ASSERT_EQ(buffered.write(field, 4), bare.write(field, 4));
                ASSERT_EQ(buffered.to_end(), bare.to_end());
            }
            break;
        }
        case 9:
            // Flushing at random moments changes where the block begins, which must not alter
            // later answers or the final bytes.
            ASSERT_TRUE(buffered.flush());
            break;
        case 10:
            ASSERT_EQ(buffered.size(), bare.size());
            break;
        }
        ASSERT_EQ(buffered.tell(), bare.tell());
    }
    // The flush comes before close so that a failed last write is told by its answer. The file is
    // compared only after both, as pending bytes would otherwise be missing from it.
    ASSERT_TRUE(buffered.flush());
    buffered.close();
    std::unique_ptr<InputStorage> expected = bare.to_input_storage();
    std::vector<uint8_t> want(static_cast<size_t>(expected->size()));
    expected->read(want.data(), expected->size());
    const std::vector<uint8_t> got = read_file(dir.file("diff.bin"));
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "the buffered file differs from the bare storage";
}

TEST(OutputStorageBuffer, RandomWriterOperationsGiveTheBareStorageBytes) {
    struct Row {
        const char* why;
        int32_t bufferSize;
        unsigned seed;
    };
    const Row rows[] = {
        {"the readers' 8192-byte block", 8192, 1},
        {"small block: many flushes inside patches", 16, 2},
        {"block of one byte", 1, 3},
        {"odd block size", 37, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // A fatal check inside the call returns from that call alone, so the remaining rows still
        // run.
        run_differential(row.bufferSize, row.seed, 12000);
    }
}

} // namespace
