// The function-pointer stream over input and output storages.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/ByteArrayOutputStorage.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/RillowStream.h"
#include "tests/compactpdf/rst/framework/StorageTestSupport.h"

using storage_test::pattern;

namespace {

/// Frees a stream record through its own close.
struct StreamCloser {
    // close takes the stream itself, unlike the read, write and seek entries, which take the
    // stream's handle.
    void operator()(RillowStream* s) const {
        if (s != nullptr)
            s->close(s);
    }
};
using StreamPtr = std::unique_ptr<RillowStream, StreamCloser>;

// Turns the output storage into an input storage and reads it to the end, so that a test can
// compare the whole byte sequence. A short read would leave trailing zeros in the vector for the
// comparison to catch.
std::vector<uint8_t> contents(MemoryOutputStorage& out) {
    std::unique_ptr<InputStorage> in = out.to_input_storage();
    std::vector<uint8_t> bytes(static_cast<size_t>(in->size()));
    in->read(bytes.data(), in->size());
    return bytes;
}

TEST(RillowStream, InputByteOrderOfTheTypedReads) {
    const uint8_t bytes[4] = {0x12, 0x34, 0x56, 0x78};
    ByteArrayInputStorage storage(bytes, 4);
    StreamPtr s(rstCreateStreamByRillowInputStorage(&storage));
    ASSERT_NE(s, nullptr);
    void* h = s->handle;
    // The handle is the caller's storage itself and not a copy, so the storage must outlive the
    // stream's use of it.
    EXPECT_EQ(h, static_cast<void*>(&storage));
    EXPECT_EQ(s->is_little_endian(s.get()), 0) << "a new stream is big-endian";
    EXPECT_EQ(s->get16(h), 0x1234);
    EXPECT_EQ(s->seek(h, 0, 0), 0);
    // set_byte_order answers the previous order and not a success code: 0 here because the stream
    // was big-endian, 1 at the switch back below.
    EXPECT_EQ(s->set_byte_order(s.get(), 1), 0);
    EXPECT_EQ(s->is_little_endian(s.get()), 1);
    EXPECT_EQ(s->get16(h), 0x3412);
    EXPECT_EQ(s->seek(h, 0, 0), 0);
    EXPECT_EQ(static_cast<uint32_t>(s->get32(h)), 0x78563412u);
    EXPECT_EQ(s->set_byte_order(s.get(), 0), 1);
    EXPECT_EQ(s->is_little_endian(s.get()), 0);
    EXPECT_EQ(s->seek(h, 0, 0), 0);
    EXPECT_EQ(static_cast<uint32_t>(s->get32(h)), 0x12345678u);
}

TEST(RillowStream, ShortTypedAndBlockReads) {
    const std::vector<uint8_t> bytes = pattern(10, 1);
    ByteArrayInputStorage storage(bytes.data(), 10);
    StreamPtr s(rstCreateStreamByRillowInputStorage(&storage));
    void* h = s->handle;

    EXPECT_EQ(s->seek(h, 9, 0), 0);
    EXPECT_EQ(s->get16(h), -1) << "one byte left";
    // From offset 7 there are 3 of the 4 bytes a 32-bit read needs.
    EXPECT_EQ(s->seek(h, 7, 0), 0);
    EXPECT_EQ(s->get32(h), -1);

    EXPECT_EQ(s->seek(h, 0, 0), 0);
    uint8_t buf[12];
    // The answer counts items. Two whole items of 4 would fit in the 10 bytes, yet the answer is 0
    // and not 2.
    EXPECT_EQ(s->read(buf, 4, 3, h), 0) << "12 asked, 10 there: all or nothing";
    EXPECT_EQ(s->tell(h), 10) << "the 10 bytes are consumed";
    EXPECT_EQ(s->seek(h, 0, 0), 0);
    // Three items of 2 bytes use up bytes 0 to 5, so the next single byte is number 6.
    EXPECT_EQ(s->read(buf, 2, 3, h), 3);
    EXPECT_EQ(buf[5], bytes[5]);
    EXPECT_EQ(s->get_byte(h), bytes[6]);
    EXPECT_EQ(s->read(buf, -1, 3, h), 0) << "a negative size moves nothing";
}

TEST(RillowStream, SeekAnswers) {
    const std::vector<uint8_t> bytes = pattern(50);
    ByteArrayInputStorage storage(bytes.data(), 50);
    StreamPtr s(rstCreateStreamByRillowInputStorage(&storage));
    void* h = s->handle;
    struct Row {
        const char* why;
        int offset;
        int whence;
        int answer;
        int position;
    };
    // The rows share one stream and depend on their order, since each starts where the row before
    // it stopped: 20, then 20 + 5 = 25, then 25 - 10 = 15. The end-relative row gives 50 - 8 = 42.
    // A seek out of range fails but still moves to the nearer end, while an unknown whence leaves
    // the position alone.
    const Row rows[] = {
        {"from the start", 20, 0, 0, 20},
        {"forward from the position", 5, 1, 0, 25},
        {"backward from the position", -10, 1, 0, 15},
        {"from the end", -8, 2, 0, 42},
        {"past the end stops at 50", 100, 0, -1, 50},
        {"before the start stops at 0", -100, 1, -1, 0},
        {"unknown whence", 3, 3, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(s->seek(h, row.offset, row.whence), row.answer);
        EXPECT_EQ(s->tell(h), row.position);
    }
}

TEST(RillowStream, OutputByteOrderOfTheTypedWrites) {
    MemoryOutputStorage out(8192);
    StreamPtr s(rstCreateStreamByRillowOutputStorage(&out));
    ASSERT_NE(s, nullptr);
    void* h = s->handle;
    EXPECT_EQ(s->put16(0x1234, h), 0x1234);
    EXPECT_EQ(s->set_byte_order(s.get(), 1), 0);
    EXPECT_EQ(s->put32(0x01020304, h), 0x01020304);
    EXPECT_EQ(s->put16(0xABCD, h), 0xABCD);
    // Only the low 8 bits are written and answered: 0x1FF gives 0xFF.
    EXPECT_EQ(s->put_byte(0x1FF, h), 0xFF);
    const uint8_t block[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(s->write(block, 3, 2, h), 2);
    // 2 + 4 + 2 + 1 + 6 bytes have been written.
    EXPECT_EQ(s->tell(h), 15);
    // Going back overwrites in place: the two first bytes change order from 12 34 to 66 55, and
    // the 13 bytes after them stay part of the contents.
    EXPECT_EQ(s->seek(h, 0, 0), 0);
    EXPECT_EQ(s->put16(0x5566, h), 0x5566) << "patched little-endian";
    EXPECT_EQ(contents(out),
              (std::vector<uint8_t>{0x66, 0x55, 0x04, 0x03, 0x02, 0x01, 0xCD, 0xAB, 0xFF, 1, 2, 3, 4, 5, 6}));
}

TEST(RillowStream, FullOutputAnswersFailure) {
    uint8_t area[3] = {};
    ByteArrayOutputStorage storage(area, 3);
    StreamPtr s(rstCreateStreamByRillowOutputStorage(&storage));
    void* h = s->handle;
    EXPECT_EQ(s->put16(0x0102, h), 0x0102);
    EXPECT_EQ(s->put16(0x0304, h), -1) << "room for one byte only";
    // Sets a known position again, as the failed write above may have moved it.
    EXPECT_EQ(s->seek(h, 2, 0), 0);
    EXPECT_EQ(s->write(area, 2, 1, h), 0) << "all or nothing";
    EXPECT_EQ(s->put32(1, h), -1);
    // Even one byte is refused although the seek went to offset 2 of 3: the failed writes since
    // then do not give the last place back.
    EXPECT_EQ(s->put_byte(0x7E, h), -1) << "the storage is full";
}

TEST(RillowStream, WrongDirectionAndReservedSlots) {
    const uint8_t bytes[2] = {7, 8};
    ByteArrayInputStorage storage(bytes, 2);
    MemoryOutputStorage out(8192);
    StreamPtr in(rstCreateStreamByRillowInputStorage(&storage));
    StreamPtr outStream(rstCreateStreamByRillowOutputStorage(&out));
    uint8_t buf[2];
    // A call in the wrong direction fails in the manner of its kind: block calls answer 0 items,
    // typed calls answer -1.
    EXPECT_EQ(in->write(bytes, 1, 2, in->handle), 0);
    EXPECT_EQ(in->put_byte(1, in->handle), -1);
    EXPECT_EQ(in->put16(1, in->handle), -1);
    EXPECT_EQ(in->put32(1, in->handle), -1);
    EXPECT_EQ(outStream->get_byte(outStream->handle), -1);
    EXPECT_EQ(outStream->read(buf, 1, 2, outStream->handle), 0);
    EXPECT_EQ(outStream->get16(outStream->handle), -1);
    EXPECT_EQ(outStream->get32(outStream->handle), -1);
    // The refused calls must not have touched either storage.
    EXPECT_EQ(out.size(), 0);
    EXPECT_EQ(storage.tell(), 0);
    // The reserved slots can be called on both kinds of stream and give fixed answers.
    for (RillowStream* s : {in.get(), outStream.get()}) {
        EXPECT_EQ(s->reserved13(s, 1, 2), 0);
        EXPECT_EQ(s->reserved15(), 0);
        EXPECT_EQ(s->reserved16(s), 1);
        EXPECT_EQ(s->reserved17(nullptr), 0);
    }
}

TEST(RillowStream, NullStorageAndCloseLeaveTheStorageUsable) {
    EXPECT_EQ(rstCreateStreamByRillowInputStorage(nullptr), nullptr);
    EXPECT_EQ(rstCreateStreamByRillowOutputStorage(nullptr), nullptr);

    const uint8_t bytes[3] = {1, 2, 3};
    ByteArrayInputStorage storage(bytes, 3);
    // A raw pointer, because the test closes the stream itself and StreamPtr would close it a
    // second time.
    RillowStream* s = rstCreateStreamByRillowInputStorage(&storage);
    EXPECT_EQ(s->get_byte(s->handle), 1);
    EXPECT_EQ(s->close(s), 1);
    EXPECT_FALSE(storage.bad());
    // The storage goes on at its second byte: the stream had read no further than it was asked to,
    // and closing it did not rewind.
    EXPECT_EQ(storage.get(), 2);
}

} // namespace
