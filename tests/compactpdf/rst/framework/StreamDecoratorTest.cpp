// Typed reads and writes, bit reversal, bounded windows and private positions.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compactpdf/rst/framework/BitReverseInput.h"
#include "compactpdf/rst/framework/BitReverseOutput.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/ByteArrayOutputStorage.h"
#include "compactpdf/rst/framework/DataInput.h"
#include "compactpdf/rst/framework/DataOutput.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/MovableInputStreamBound.h"
#include "compactpdf/rst/framework/MoveInMoveOutInputStorage.h"
#include "compactpdf/rst/framework/NestedInputStorage.h"
#include "tests/compactpdf/rst/framework/StorageTestSupport.h"

using storage_test::pattern;

namespace {

TEST(DataInput, ByteOrderOfTwoAndFourByteValues) {
    const uint8_t bytes[4] = {0x12, 0x34, 0x56, 0x78};
    struct Row {
        const char* why;
        int flag;
        uint32_t value16;
        uint32_t value32;
    };
    const Row rows[] = {
        {"flag 0: big-endian file", 0, 0x1234, 0x12345678},
        {"flag 1: little-endian file", 1, 0x3412, 0x78563412},
        {"any flag but 1 is big-endian", 2, 0x1234, 0x12345678},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ByteArrayInputStorage storage(bytes, 4);
        DataInput<InputStorage> data(&storage, row.flag);
        uint16_t v16 = 0;
        ASSERT_TRUE(data.read_exact(&v16, 2));
        EXPECT_EQ(v16, row.value16);
        // The decorator reads from wherever the storage stands, so rewinding the storage makes the
        // next typed read start at byte 0 again.
        storage.rewind();
        uint32_t v32 = 0;
        ASSERT_TRUE(data.read_exact(&v32, 4));
        EXPECT_EQ(v32, row.value32);
        // The previous read used up all 4 bytes, so an exact read of 4 more must be refused.
        EXPECT_FALSE(data.read_exact(&v32, 4)) << "no bytes left";
    }
}

TEST(DataInput, SwitchingOrderBetweenReadsAndShortReads) {
    const uint8_t bytes[5] = {0x00, 0x01, 0x01, 0x00, 0xAA};
    ByteArrayInputStorage storage(bytes, 5);
    // Built over the plain stream type, which shows that typed reads need no storage operations
    // such as seek.
    DataInput<InputStream> data(&storage, 0);
    uint16_t v = 0;
    ASSERT_TRUE(data.read_exact(&v, 2));
    EXPECT_EQ(v, 1);
    // Applies to the reads that follow. The bytes 01 00 would give 256 under the old order and
    // give 1 under the new one.
    data.set_byte_order(1);
    ASSERT_TRUE(data.read_exact(&v, 2));
    EXPECT_EQ(v, 1) << "the same value stored little-endian";
    uint16_t partial = 0;
    // An exact read is all or nothing in its answer: the single byte AA does not make a two-byte
    // value.
    EXPECT_FALSE(data.read_exact(&partial, 2)) << "one byte left";
    data.close();
    // Close detaches this decorator, so it turns bad while the storage beneath can still be used.
    EXPECT_TRUE(data.bad());
    EXPECT_FALSE(storage.bad()) << "closing a decorator leaves the storage open";
}

TEST(EndianConversion, SetByteOrderAnswersWhetherNoConversionWasInForce) {
    // On a little-endian machine flag 1 needs no conversion, any other flag reverses.
    EndianConversion c;
    // The answer describes the state before the call, so the sequence none, reversing, none gives
    // true, false, true.
    EXPECT_TRUE(c.set_byte_order(0)) << "a new conversion converts nothing";
    EXPECT_FALSE(c.set_byte_order(1)) << "big-endian was in force";
    EXPECT_TRUE(c.set_byte_order(1));
    uint8_t v[3] = {1, 2, 3};
    // Puts the reversing order back in force, since the call before left no conversion and convert
    // would change nothing.
    c.set_byte_order(0);
    // An odd length leaves the middle byte in place: 1 and 3 trade places and 2 stays.
    c.convert(v, 3);
    EXPECT_EQ(std::vector<uint8_t>(v, v + 3), (std::vector<uint8_t>{3, 2, 1})) << "bytes i and n-1-i swap";
}

TEST(DataOutput, WritesValuesInTheFileOrder) {
    struct Row {
        const char* why;
        int flag;
        std::vector<uint8_t> bytes;
    };
    const Row rows[] = {
        {"big-endian", 0, {0x12, 0x34, 0x01, 0x02, 0x03, 0x04}},
        {"little-endian", 1, {0x34, 0x12, 0x04, 0x03, 0x02, 0x01}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        uint8_t area[6] = {};
        // Six bytes are exactly the 2 + 4 written below, so the next value has no room left.
        ByteArrayOutputStorage storage(area, 6);
        DataOutput<OutputStorage> data(&storage, row.flag);
        uint16_t v16 = 0x1234;
        uint32_t v32 = 0x01020304;
        EXPECT_TRUE(data.write_exact(&v16, 2));
        EXPECT_TRUE(data.write_exact(&v32, 4));
        EXPECT_EQ(std::vector<uint8_t>(area, area + 6), row.bytes);
        // The storage is already full, yet a count of 0 succeeds because no byte is asked of it.
        EXPECT_TRUE(data.write_exact(&v16, 0)) << "nothing to write";
        EXPECT_FALSE(data.write_exact(&v16, 2)) << "the storage is full";
    }
}

TEST(BitReversal, OutputAndInputReverseEachByte) {
    MemoryOutputStorage out(8192);
    BitReverseOutput<> reversing(&out);
    // The answer is the byte as stored, after the reversal, and not the one passed in.
    EXPECT_EQ(reversing.put(0x01), 0x80);
    const uint8_t two[2] = {0x03, 0xF0}; // 00000011, 11110000
    EXPECT_EQ(reversing.write(two, 2), 2);
    // Reversing in place would alter the caller's array, so the stored bytes must be made
    // elsewhere.
    EXPECT_EQ(two[0], 0x03) << "the caller's bytes are left alone";
    std::unique_ptr<InputStorage> in = out.to_input_storage();
    uint8_t stored[3] = {};
    ASSERT_EQ(in->read(stored, 3), 3);
    EXPECT_EQ(std::vector<uint8_t>(stored, stored + 3), (std::vector<uint8_t>{0x80, 0xC0, 0x0F}));

    in->rewind();
    BitReverseInput<> back(in.get());
    // Reversing twice gives the original back: the stored 0x80 reads as 0x01.
    EXPECT_EQ(back.get(), 0x01);
    uint8_t restored[3] = {};
    // One of the three stored bytes is already consumed, so a request for 3 answers 2.
    EXPECT_EQ(back.read(restored, 3), 2);
    EXPECT_EQ(restored[0], 0x03);
    EXPECT_EQ(restored[1], 0xF0);
    // The end mark must pass through untouched. Were its bits reversed as a byte, the caller would
    // take the end for data.
    EXPECT_EQ(back.get(), -1) << "the end is not mapped";

    const uint8_t b6 = 0xB1; // 10110001 -> 10001101
    ByteArrayInputStorage one(&b6, 1);
    BitReverseInput<> r(&one);
    EXPECT_EQ(r.get(), 0x8D);
}

TEST(BitReversal, WriteStopsAtTheFirstByteNotStored) {
    uint8_t area[2] = {};
    ByteArrayOutputStorage storage(area, 2);
    BitReverseOutput<> reversing(&storage);
    const uint8_t three[3] = {0x01, 0x02, 0x04};
    // The third byte finds no room, so the answer counts the two stored: 0x01 as 0x80 and 0x02 as
    // 0x40.
    EXPECT_EQ(reversing.write(three, 3), 2);
    EXPECT_EQ(area[1], 0x40);
}

TEST(NestedInputStorage, WindowOfFourAtTen) {
    const std::vector<uint8_t> bytes = pattern(20);
    ByteArrayInputStorage storage(bytes.data(), 20);
    // The window takes its start from where the storage stands, so this seek must come first.
    // Offsets 0 to 3 in the window are bytes 10 to 13 of the storage.
    storage.seek(10);
    NestedInputStorage window(&storage, 4);
    EXPECT_EQ(window.tell(), 0);
    EXPECT_EQ(window.size(), 4);
    uint8_t buf[10] = {};
    EXPECT_EQ(window.read(buf, 10), 4);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4),
              std::vector<uint8_t>(bytes.begin() + 10, bytes.begin() + 14));
    EXPECT_TRUE(window.at_end());
    EXPECT_EQ(window.get(), -1);
    EXPECT_EQ(storage.tell(), 14) << "the window moves the storage itself";
    // Moves stop at the window's edges and answer the distance really covered: from offset 4 it
    // can go back 4, not 9.
    EXPECT_EQ(window.move(-9), -4);
    // Answers count from the window's end, so 0 means the end itself. A position beyond it is
    // pulled back to it, and going back 10 further down stops at -4, the start.
    EXPECT_EQ(window.seek_from_end(1), 0);
    EXPECT_TRUE(window.at_end());
    EXPECT_EQ(window.seek(2), 2);
    EXPECT_EQ(window.get(), bytes[12]);
    EXPECT_TRUE(window.unget());
    // The unget returned the position to 2, so 2 bytes remain to be skipped.
    EXPECT_EQ(window.skip(10), 2);
    EXPECT_EQ(window.seek_from_end(-10), -4);
    EXPECT_EQ(storage.tell(), 10);

    window.close();
    EXPECT_TRUE(window.bad());
    EXPECT_EQ(window.get(), -1);
    EXPECT_FALSE(storage.bad());
}

TEST(NestedInputStorage, WindowToTheEndOfAShorterStorage) {
    const std::vector<uint8_t> bytes = pattern(6);
    ByteArrayInputStorage storage(bytes.data(), 6);
    storage.seek(2);
    // With no length given, the window runs to the storage's end: 6 bytes less the 2 before it.
    NestedInputStorage rest(&storage);
    EXPECT_EQ(rest.size(), 4);

    // A window declared longer than the storage: reads stop where the storage ends.
    storage.seek(4);
    NestedInputStorage tooLong(&storage, 100);
    uint8_t buf[8];
    EXPECT_EQ(tooLong.read(buf, 8), 2);
    // The position advances by the 2 bytes delivered, not by the 8 asked for or the 100 declared.
    EXPECT_EQ(tooLong.tell(), 2);
}

TEST(MoveInMoveOutInputStorage, TwoReadersInterleaveOnOneStorage) {
    const std::vector<uint8_t> bytes = pattern(200, 5);
    ByteArrayInputStorage shared(bytes.data(), 200);
    // A position that neither reader uses, so any call that failed to put the shared storage back
    // would show.
    shared.seek(50);
    MoveInMoveOutInputStorage<> a(&shared, 0);
    MoveInMoveOutInputStorage<> b(&shared, 100);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.get(), bytes[static_cast<size_t>(i)]);
        EXPECT_EQ(shared.tell(), 50);
        EXPECT_EQ(b.get(), bytes[static_cast<size_t>(100 + i)]);
        EXPECT_EQ(shared.tell(), 50);
    }
    uint8_t buf[3];
    // Ten gets have brought this reader to 10, so the three bytes are 10 to 12, whatever the other
    // reader did in between.
    EXPECT_EQ(a.read(buf, 3), 3);
    EXPECT_EQ(buf[2], bytes[12]);
    EXPECT_EQ(shared.tell(), 50);

    MoveInMoveOutInputStorage<> copy = b; // same storage, same private position
    EXPECT_EQ(copy.get(), bytes[110]);
    EXPECT_EQ(b.get(), bytes[110]) << "a copy has its own position";

    MoveInMoveOutInputStorage<> fromPosition(&shared);
    EXPECT_EQ(fromPosition.tell(), 50);
    // The move takes the private position to 1050, past the 200 bytes. The following get must
    // answer the end and still return the shared storage to 50.
    fromPosition.move(1000);
    EXPECT_EQ(fromPosition.get(), -1) << "the private position lies past the end";
    EXPECT_EQ(shared.tell(), 50);
}

TEST(MovableInputStreamBound, WindowsOverPrivatePositionsShareOneStorage) {
    const std::vector<uint8_t> bytes = pattern(64, 1);
    ByteArrayInputStorage shared(bytes.data(), 64);
    using Window = MovableInputStreamBound<InputStorage, MoveInMoveOutInputStorage<InputStorage>>;
    // The two numbers are a start and an end, the end not included: 8 to 16 holds 8 bytes and 40
    // to 44 holds 4.
    Window background(&shared, 8, 16);
    Window foreground(&shared, 40, 44);
    EXPECT_EQ(background.size(), 8);
    EXPECT_EQ(foreground.size(), 4);
    uint8_t buf[8] = {};
    EXPECT_EQ(foreground.read(buf, 8), 4);
    EXPECT_EQ(buf[0], bytes[40]);
    EXPECT_EQ(background.get(), bytes[8]);
    // One byte is consumed, so 7 of the 8 remain and the move stops there. The other window's
    // reads in between have not disturbed this position.
    EXPECT_EQ(background.move(100), 7);
    EXPECT_TRUE(background.at_end());
    EXPECT_TRUE(foreground.rewind());
    EXPECT_EQ(foreground.get(), bytes[40]);
    // Both windows work through private positions, so after all these calls the storage still
    // stands where it began.
    EXPECT_EQ(shared.tell(), 0);
}

} // namespace
