/*
 * Tests both ends of the line pipeline: readers that take raw lines or coded chunks out of a
 * storage, and writers that pull from a reader and store what they get. A writer moves one line or
 * chunk for each write() that answers true; at the end of the data it flushes its buffer and
 * answers false. Releasing a writer releases its source too, but a refused creation leaves the
 * source with the caller. Storages stay with the test, which declares them ahead of the nodes
 * using them and inspects them once the writer is done.
 */
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstReadCodeTiles.h"
#include "compactpdf/rst/framework/RstReadRaw.h"
#include "compactpdf/rst/framework/RstReadRawDepth16.h"
#include "compactpdf/rst/framework/RstWriteCode.h"
#include "compactpdf/rst/framework/RstWriteMemory.h"
#include "compactpdf/rst/framework/RstWriteRaw.h"

#include "PipelineTestSupport.h"

#include "compactpdf/rst/framework/BitReversal.h"
#include "compactpdf/rst/framework/BufferedFileInputStorage.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/ByteArrayOutputStorage.h"
#include "compactpdf/rst/framework/FileOutputStorage.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace {

using namespace pipelinetest;
using Bytes = std::vector<uint8_t>;

// One sample per pixel, so a line takes width * bits / 8 bytes rounded up: 20 pixels of 1 bit take
// 3 bytes. Padding between lines is not part of the header; it comes from the pitch given to a
// reader.
RstHeader gray(int width, int height, int bits = 8, int32_t coding = RstHeader::CODING_RAW) {
    RstHeader h;
    h.width = width;
    h.height = height;
    h.bits_per_sample = bits;
    h.samples_per_pixel = 1;
    h.coding = coding;
    return h;
}

// The step 13 is odd, so offsets less than 256 apart hold different values and a line taken from a
// slightly wrong place does not compare equal. Offset 0 holds 1, offset 1 holds 14, and offset 20
// holds 261 - 256 = 5.
Bytes counting_bytes(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    return b;
}

// Cuts the buffer to the count that read() answers, so a short last chunk compares by its true
// length and the end of the data comes back as an empty vector. The count must not be negative,
// since it is turned into a size.
Bytes read_data_line(RstRead* reader) {
    Bytes line(static_cast<size_t>(reader->line_bytes()));
    const int n = reader->read(line.data());
    line.resize(static_cast<size_t>(n));
    return line;
}

class RstReadWriteDataTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so one test's reports do not reach the next.
    // Loops that check for a report in each case clear the log themselves.
    ReportLog log;
};

TEST_F(RstReadWriteDataTest, RawLinesComeFromTheirPitchPositionsInTheWindow) {
    // Height 3, pitch 8, 6 bytes a line, the storage standing at byte 100.
    const Bytes stored = counting_bytes(124);
    struct Case {
        const char* reason;
        bool bottomUp;
        std::vector<int> firstBytes; // offsets in the storage of the delivered lines, in order
    } cases[] = {
        {"top-down: lines at 100, 108, 116", false, {100, 108, 116}},
        {"bottom-up: the stored line 2 comes first", true, {116, 108, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ByteArrayInputStorage storage(stored.data(), static_cast<int32_t>(stored.size()));
        // The position at creation becomes the start of the window. Top-down line i then lies at
        // 100 + i * 8 and bottom-up line i at 100 + (2 - i) * 8, so the first bottom-up read takes
        // byte 116. The seek must therefore come before create().
        storage.seek(100);
        RstReadRaw* reader = RstReadRaw::create(&storage, gray(6, 3), 8, c.bottomUp, false);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->line_bytes(), 6);
        for (int offset : c.firstBytes) {
            EXPECT_EQ(read_data_line(reader), Bytes(stored.begin() + offset, stored.begin() + offset + 6));
        }
        Bytes line(6);
        EXPECT_EQ(reader->read(line.data()), 0) << "a fourth read has no line";
        reader->release();
    }
}

TEST_F(RstReadWriteDataTest, RawReaderSkipsAndResetsByLineIndex) {
    const Bytes stored = counting_bytes(40);
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        ByteArrayInputStorage storage(stored.data(), 40);
        RstReadRaw* reader = RstReadRaw::create(&storage, gray(4, 5), 8, bottomUp, false);
        ASSERT_NE(reader, nullptr);
        auto stored_line = [&](int line) {
            const int index = bottomUp ? 4 - line : line;
            return Bytes(stored.begin() + index * 8, stored.begin() + index * 8 + 4);
        };
        EXPECT_EQ(reader->skip(2), 2);
        EXPECT_EQ(read_data_line(reader), stored_line(2));
        // Line numbers count in delivery order, so a reset goes back to the first delivered line,
        // which is the last stored one when reading bottom-up.
        reader->reset();
        EXPECT_EQ(read_data_line(reader), stored_line(0));
        EXPECT_EQ(reader->skip(10), 4) << "a skip past the end answers the lines that were left";
        EXPECT_EQ(reader->skip(1), 0);
        // A skip that asks for too much is answered with a smaller count and is no failure. The
        // message after << is evaluated only when the check fails, so front() is not called on an
        // empty log.
        EXPECT_TRUE(log.all().empty()) << log.all().front().text;
        reader->release();
    }
}

TEST_F(RstReadWriteDataTest, TruncatedRawStorageStillYieldsEveryLineWithARecoverableReport) {
    const Bytes stored = counting_bytes(25); // 3 lines of 10 need 30 bytes
    ByteArrayInputStorage storage(stored.data(), 25);
    RstReadRaw* reader = RstReadRaw::create(&storage, gray(10, 3), 10, false, false);
    ASSERT_NE(reader, nullptr);
    Bytes line(10, 0xEE);
    EXPECT_EQ(reader->read(line.data()), 10);
    EXPECT_EQ(reader->read(line.data()), 10);
    EXPECT_TRUE(log.all().empty());
    // The third line starts at byte 20 and only 5 bytes are left, yet read() answers the full 10.
    // The report is a recoverable one that does not raise, so a caller who looks only at the count
    // does not notice the cut; the log is where it shows.
    EXPECT_EQ(reader->read(line.data()), 10) << "the pipeline goes on";
    EXPECT_TRUE(log.has(REC_INVALID_DATA, "RstReadRaw::read() - can't read. maybe found EOF"));
    EXPECT_EQ(Bytes(line.begin(), line.begin() + 5), Bytes(stored.begin() + 20, stored.end()));
    EXPECT_EQ(reader->read(line.data()), 0);
    reader->release();
}

TEST_F(RstReadWriteDataTest, RawInputBufferHoldsWholeLinesWithin8192Bytes) {
    struct Case {
        const char* reason;
        uint32_t pitch;
        bool bottomUp;
        int32_t bufferSize;
    } cases[] = {
        {"two lines of 3000 fit", 3000, false, 6000},
        {"bottom-up every line needs a backward seek: one line", 3000, true, 3000},
        {"a line longer than 8192 gets no buffer", 10000, false, 0},
        {"exactly 8192", 8192, false, 8192},
    };
    // The size is the number of whole pitches that fit into 8192, times the pitch: 8192 / 3000
    // gives 2 lines, or 6000 bytes. A pitch of 10000 gives 0, which means no buffer at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(RstReadRaw::buffer_size_for(c.pitch, c.bottomUp), c.bufferSize);
        const Bytes stored(static_cast<size_t>(c.pitch) * 2);
        ByteArrayInputStorage storage(stored.data(), static_cast<int32_t>(stored.size()));
        // The image lines are only 100 bytes wide here, so the expected sizes show that the buffer
        // is counted in pitches, padding included, and not in line bytes.
        RstReadRaw* reader = RstReadRaw::create(&storage, gray(100, 2), c.pitch, c.bottomUp, false);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->owns_buffer(), c.bufferSize > 0);
        reader->release();
    }
}

TEST_F(RstReadWriteDataTest, BitReversalAppliesToRawAndCodedReaders) {
    const Bytes stored = {0x01, 0x03, 0xF0, 0x80};
    for (bool coded : {false, true}) {
        SCOPED_TRACE(coded ? "coded" : "raw");
        ByteArrayInputStorage storage(stored.data(), 4);
        // The cast gives both branches the type RstRead*; pointers to two different reader classes
        // have no common type that the conditional operator could find by itself.
        RstRead* reader = coded
                              ? static_cast<RstRead*>(RstReadCode::create(&storage, gray(32, 1, 1, 3), true))
                              : RstReadRaw::create(&storage, gray(32, 1, 1), 4, false, true);
        ASSERT_NE(reader, nullptr);
        // Bits are mirrored within each byte and the bytes keep their places: 0x03 becomes 0xC0
        // and 0xF0 becomes 0x0F.
        EXPECT_EQ(read_data_line(reader), (Bytes{0x80, 0xC0, 0x0F, 0x01}));
        reader->release();
    }
}

TEST_F(RstReadWriteDataTest, SixteenBitSamplesArriveInMachineOrder) {
    // The expected bytes spell out the in-memory layout of the samples. The big-endian sample
    // 0x1234 lies in a little-endian machine's memory as 0x34, 0x12; on a big-endian host both
    // rows would have to be the other way round.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "expectations written for a little-endian host");
    const Bytes stored = {0x12, 0x34, 0xAB, 0xCD, 0x00, 0x00}; // 2 samples, pitch 6
    struct Case {
        const char* reason;
        int byteOrder;
        Bytes expected;
    } cases[] = {
        {"big-endian data is swapped", 0, {0x34, 0x12, 0xCD, 0xAB}},
        {"little-endian data is delivered as stored", 1, {0x12, 0x34, 0xAB, 0xCD}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ByteArrayInputStorage storage(stored.data(), 6);
        RstReadRawDepth16* reader =
            RstReadRawDepth16::create(&storage, gray(2, 1, 16), 6, c.byteOrder, false, false);
        ASSERT_NE(reader, nullptr);
        // Two samples of 2 bytes make the line; the last 2 bytes of the pitch of 6 are padding and
        // are not delivered.
        EXPECT_EQ(reader->line_bytes(), 4);
        EXPECT_EQ(read_data_line(reader), c.expected);
        reader->release();
    }
}

TEST_F(RstReadWriteDataTest, CodedReaderDeliversItsWindowIn8192ByteChunks) {
    const Bytes stored = counting_bytes(20100);
    ByteArrayInputStorage storage(stored.data(), 20100);
    // The window runs from byte 50 for 20000 bytes, so the 50 bytes before it and the 50 after it
    // must not show up in any chunk.
    storage.seek(50);
    RstReadCode* reader = RstReadCode::create(&storage, gray(8, 8, 1, RstHeader::CODING_MMR), 20000, false);
    ASSERT_NE(reader, nullptr);
    // For coded data line_bytes() is the capacity of one chunk and says nothing about the image's
    // lines: the 8-pixel, 1-bit header would make a line of 1 byte. Callers size their buffer by
    // it and must use the count that read() answers.
    EXPECT_EQ(reader->line_bytes(), 8192);
    Bytes all;
    // Two full chunks take 16384 of the 20000 bytes, leaving 3616 for the third; the 0 after it
    // marks the end.
    for (int expected : {8192, 8192, 3616, 0}) {
        const Bytes chunk = read_data_line(reader);
        EXPECT_EQ(static_cast<int>(chunk.size()), expected);
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(all, Bytes(stored.begin() + 50, stored.begin() + 20050));
    // Coded chunks do not match image lines, so there is nothing a skip could count. Zero is
    // accepted as a request for nothing; one is already refused.
    EXPECT_EQ(reader->skip(0), 0);
    EXPECT_EQ(raised_status([&] { reader->skip(1); }), INVALID_OPERATION);
    EXPECT_TRUE(log.has(INVALID_OPERATION, "RstReadCode::skip()"));
    reader->reset();
    EXPECT_EQ(read_data_line(reader), Bytes(stored.begin() + 50, stored.begin() + 50 + 8192))
        << "reset rewinds the window";
    reader->release();
}

TEST_F(RstReadWriteDataTest, CodedTilesComeOneAfterAnotherInChunks) {
    const Bytes stored = counting_bytes(300);
    ByteArrayInputStorage storage(stored.data(), 300);
    // Tiles out of storage order, one of them empty; chunks of 64 bytes never cross a tile.
    RstReadCodeTiles* reader = RstReadCodeTiles::create(&storage, gray(8, 8, 1, RstHeader::CODING_MMR),
                                                        {{200, 100}, {10, 0}, {0, 70}}, 64);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->line_bytes(), 64);
    EXPECT_EQ(RstHeader(reader).coding, RstHeader::CODING_MMR);
    // The first tile's 100 bytes split into 64 and 36, and the third's 70 into 64 and 6. A chunk
    // is cut short at a tile's end rather than filled from the next tile, and the empty tile 1
    // yields no chunk, so tile() goes from 0 straight to 2.
    const struct {
        int bytes;
        int from;
        int tile;
    } expected[] = {{64, 200, 0}, {36, 264, 0}, {64, 0, 2}, {6, 64, 2}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.from);
        EXPECT_EQ(read_data_line(reader), Bytes(stored.begin() + e.from, stored.begin() + e.from + e.bytes));
        // Asked after the read, because tile() names the tile that the chunk just delivered came
        // from. A caller needs it to see where one tile's code stops and the next begins.
        EXPECT_EQ(reader->tile(), e.tile);
    }
    EXPECT_EQ(read_data_line(reader).size(), 0u);
    EXPECT_EQ(read_data_line(reader).size(), 0u) << "still nothing after the end";
    EXPECT_TRUE(RstReadCode::is_code_reader(reader));
    EXPECT_EQ(reader->skip(0), 0);
    EXPECT_EQ(raised_status([&] { reader->skip(1); }), INVALID_OPERATION);
    EXPECT_TRUE(log.has(INVALID_OPERATION, "RstReadCodeTiles::skip()"));
    reader->reset();
    EXPECT_EQ(read_data_line(reader), Bytes(stored.begin() + 200, stored.begin() + 264))
        << "reset starts again";
    reader->release();

    // Refused: no storage, no tiles, chunk 0, a tile past the storage's end.
    const struct {
        const char* reason;
        InputStorage* storage;
        std::vector<RstReadCodeTiles::Tile> tiles;
        int32_t chunk;
    } refused[] = {
        {"no storage", nullptr, {{0, 1}}, 8192},
        {"no tiles", &storage, {}, 8192},
        {"chunk 0", &storage, {{0, 1}}, 0},
        {"a tile past the end", &storage, {{0, 10}, {290, 11}}, 8192},
        {"an offset that wraps", &storage, {{0xFFFFFFF0u, 0x20}}, 8192},
    };
    // The storage holds 300 bytes. The tile at 290 with 11 bytes ends at 301, one too far, and
    // spoils the list although the tile before it fits. In 32 bits 0xFFFFFFF0 + 0x20 wraps round
    // to 0x10, which would look like an end within the storage, so the range check must not rely
    // on that sum.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.reason);
        log.clear();
        EXPECT_EQ(raised_status([&] { RstReadCodeTiles::create(r.storage, gray(8, 8), r.tiles, r.chunk); }),
                  INVALID_PARAM);
        EXPECT_TRUE(log.has(INVALID_PARAM, "RstReadCodeTiles::create()"));
    }
}

TEST_F(RstReadWriteDataTest, ReaderFactoriesRefuseBadArguments) {
    const Bytes stored(16);
    ByteArrayInputStorage storage(stored.data(), 16);
    ByteArrayInputStorage closed(stored.data(), 16);
    // A closed storage counts as bad, so a reader over it is refused like one with no storage.
    closed.close();
    struct Case {
        const char* reason;
        // The place of the integer selects the RstReadCode overload: ahead of the header it is the
        // chunk size, after the header it is the length of the window. With neither, the reader
        // runs on to the end of the storage.
        std::function<RstRead*()> create;
    } cases[] = {
        {"raw without storage", [] { return RstReadRaw::create(nullptr, gray(4, 4), 4, false, false); }},
        {"raw with pitch 0", [&] { return RstReadRaw::create(&storage, gray(4, 4), 0, false, false); }},
        {"16-bit with pitch 0",
         [&] { return RstReadRawDepth16::create(&storage, gray(2, 4, 16), 0, 0, false, false); }},
        {"coded without storage", [] { return RstReadCode::create(nullptr, gray(4, 4), false); }},
        {"coded over a bad storage", [&] { return RstReadCode::create(&closed, 8192, gray(4, 4), false); }},
        {"coded with chunk 0", [&] { return RstReadCode::create(&storage, 0, gray(4, 4), false); }},
        {"windowed coded without storage",
         [] { return RstReadCode::create(nullptr, gray(4, 4), 10, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        log.clear();
        EXPECT_EQ(raised_status(c.create), INVALID_PARAM);
        // The raw and 16-bit factories report under this same text, so the log does not tell which
        // of them refused.
        EXPECT_TRUE(log.has(INVALID_PARAM, "RstReadCode::create()"));
    }
}

// Reads an image with RstReadRaw and writes it with RstWriteRaw into memory.
struct RoundTrip {
    const char* reason;
    int width;
    int bits;
    // Used as the reader's pitch and as the writer's line size. In each case it equals the bytes
    // of one line, for example 5 samples of 16 bits in 10 bytes; with padding the copy could not
    // be identical, because the padding is never delivered.
    uint32_t pitch;
    // Both ends get the same flag and the two cancel out: the reader delivers the last stored line
    // first, and the writer puts the first line it receives last.
    bool bottomUp;
    // Also given to both ends; mirroring the bits of a byte twice restores it.
    bool bitReverse;
};

TEST_F(RstReadWriteDataTest, RawImageReadAndWrittenComesBackByteIdentical) {
    const RoundTrip cases[] = {
        {"top-down 8-bit", 10, 8, 10, false, false},
        {"bottom-up 8-bit", 10, 8, 10, true, false},
        {"bit-reversed 1-bit", 20, 1, 3, false, true},
        {"bottom-up and bit-reversed", 20, 1, 3, true, true},
        {"16-bit big-endian samples kept as stored", 5, 16, 10, false, false},
        {"lines bigger than the 8192-byte buffer", 9000, 8, 9000, false, false},
    };
    const int height = 7;
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.reason);
        const Bytes stored = counting_bytes(static_cast<size_t>(c.pitch) * height);
        ByteArrayInputStorage input(stored.data(), static_cast<int32_t>(stored.size()));
        RstReadRaw* reader =
            RstReadRaw::create(&input, gray(c.width, height, c.bits), c.pitch, c.bottomUp, c.bitReverse);
        ASSERT_NE(reader, nullptr);
        MemoryOutputStorage output(8192);
        RstWriteRaw* writer = RstWriteRaw::create(reader, &output, c.pitch, c.bottomUp, c.bitReverse);
        ASSERT_NE(writer, nullptr);
        int steps = 0;
        // Each true answer stands for one line stored. The call after the seventh line finds the
        // source empty and answers false, which leaves the status at 1 and not at an error.
        while (writer->write()) {
            ++steps;
        }
        EXPECT_EQ(steps, height);
        EXPECT_EQ(writer->status(), 1);
        writer->release();
        EXPECT_EQ(stored_bytes(output), stored);
    }
}

TEST_F(RstReadWriteDataTest, BottomUpImageFromOneFileToAnother) {
    // A storage that buffers itself is sized instead of wrapped; a plain file gets the writer's buffer.
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("rst_pipeline_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const Bytes stored = counting_bytes(3000 * 4);
    {
        // The stream is a temporary that closes at the end of this statement, so the whole input
        // is in the file before it is opened for reading.
        std::ofstream(dir / "in.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
    }
    {
        BufferedFileInputStorage input(std::fopen((dir / "in.raw").c_str(), "rb"));
        ASSERT_FALSE(input.bad());
        FileOutputStorage output((dir / "out.raw").string());
        RstReadRaw* reader = RstReadRaw::create(&input, gray(3000, 4), 3000, true, false);
        ASSERT_NE(reader, nullptr);
        // The storage has a buffer of its own, so the reader adds none and sets that one to 3000
        // bytes instead: a single line, since reading bottom-up seeks backward before each line.
        EXPECT_FALSE(reader->owns_buffer());
        EXPECT_EQ(input.buffer_size(), 3000);
        RstWriteRaw* writer = RstWriteRaw::create(reader, &output, 3000, true, false);
        ASSERT_NE(writer, nullptr);
        EXPECT_TRUE(writer->owns_buffer());
        while (writer->write()) {
        }
        writer->release();
    }
    std::ifstream in(dir / "out.raw", std::ios::binary);
    // Without the extra parentheses round the first iterator this would declare a function instead
    // of a vector. The block above has ended by now, so both storages are destroyed before the
    // output is read back.
    const Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, stored);
    fs::remove_all(dir);
}

TEST_F(RstReadWriteDataTest, RawLinesWithPaddingAreWrittenWithoutIt) {
    // 6-byte lines stored with a pitch of 8 are written back 6 bytes a line.
    const Bytes stored = counting_bytes(24);
    ByteArrayInputStorage input(stored.data(), 24);
    RstReadRaw* reader = RstReadRaw::create(&input, gray(6, 3), 8, false, false);
    MemoryOutputStorage output(8192);
    // The writer advances by its own line size and knows nothing of the reader's pitch, so 24
    // stored bytes come out as 3 * 6 = 18.
    RstWriteRaw* writer = RstWriteRaw::create(reader, &output, 6, false, false);
    ASSERT_NE(writer, nullptr);
    while (writer->write()) {
    }
    writer->release();
    Bytes expected;
    for (int i = 0; i < 3; ++i) {
        expected.insert(expected.end(), stored.begin() + i * 8, stored.begin() + i * 8 + 6);
    }
    EXPECT_EQ(stored_bytes(output), expected);
}

TEST_F(RstReadWriteDataTest, BottomUpWriterStoresTheFirstLineLast) {
    SourceCounts counts;
    auto* source = new ScriptedSource(counts, 3, 10);
    RecordingOutput output;
    RstWriteRaw* writer = RstWriteRaw::create(source, &output, 10, true, false);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(writer->owns_buffer());
    EXPECT_EQ(writer->buffer_size(), 10);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(writer->write());
    }
    EXPECT_FALSE(writer->write()) << "a fourth write has nothing to do";
    writer->release();
    EXPECT_TRUE(counts.destroyed);
    Bytes expected;
    for (int line : {2, 1, 0}) {
        const Bytes l = scripted_line(line, 10);
        expected.insert(expected.end(), l.begin(), l.end());
    }
    EXPECT_EQ(stored_bytes(output.memory()), expected);
}

TEST_F(RstReadWriteDataTest, RawWriterBufferHoldsWholeLinesWithin8192Bytes) {
    struct Case {
        const char* reason;
        uint32_t lineBytes;
        int32_t bufferSize;
    } cases[] = {
        {"two lines of 3000", 3000, 6000},
        {"a line of 9000 is written directly", 9000, 0},
    };
    // The rule is the reader's: as many whole lines as fit into 8192 bytes. A line of 9000 does
    // not fit once, so the size is 0 and the writer owns no buffer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        SourceCounts counts;
        RecordingOutput output;
        RstWriteRaw* writer = RstWriteRaw::create(
            new ScriptedSource(counts, 2, static_cast<int>(c.lineBytes)), &output, c.lineBytes, false, false);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(writer->buffer_size(), c.bufferSize);
        EXPECT_EQ(writer->owns_buffer(), c.bufferSize > 0);
        writer->release();
    }
}

TEST_F(RstReadWriteDataTest, RawWriterRefusesCodedSourcesAndBadArguments) {
    const Bytes code(100);
    ByteArrayInputStorage codeStorage(code.data(), 100);
    MemoryOutputStorage output(8192);
    struct Case {
        const char* reason;
        // Builds the source for one case. The counter is passed in because a ScriptedSource
        // records its reads and its destruction there; the coded readers have no use for it.
        std::function<RstRead*(SourceCounts&)> source;
        OutputStorage* storage;
        uint32_t lineBytes;
        // The status tells the kinds of refusal apart. A coded reader is refused for what it is,
        // even though its header here says raw; a source of any other kind is judged by the coding
        // in its header; a missing storage or a line size of 0 is a bad parameter.
        int32_t status;
    } cases[] = {
        {"a coded-chunk reader is not lines, even with good arguments",
         [&](SourceCounts&) { return RstReadCode::create(&codeStorage, gray(8, 1), false); }, &output, 8,
         INVALID_OPERATION},
        {"nor is a reader of coded tiles",
         [&](SourceCounts&) {
             return RstReadCodeTiles::create(&codeStorage, gray(8, 1), {{0, 50}, {50, 50}});
         },
         &output, 8, INVALID_OPERATION},
        {"a source whose header says JPEG",
         [](SourceCounts& n) { return new ScriptedSource(n, 2, 8, RstHeader::CODING_JPEG); }, &output, 8,
         INVALID_DATA},
        {"no storage", [](SourceCounts& n) { return new ScriptedSource(n, 2, 8); }, nullptr, 8,
         INVALID_PARAM},
        {"line_bytes 0", [](SourceCounts& n) { return new ScriptedSource(n, 2, 8); }, &output, 0,
         INVALID_PARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        log.clear();
        SourceCounts counts;
        RstRead* source = c.source(counts);
        EXPECT_EQ(raised_status([&] { RstWriteRaw::create(source, c.storage, c.lineBytes, false, false); }),
                  c.status);
        EXPECT_TRUE(log.has(c.status, "RstWriteRaw::create()"));
        // The refusal marks the source as well, with a state the caller can query, but does not
        // release it. Without the release below it would leak.
        EXPECT_EQ(source->state(), RstRoot::STATE_CREATE_FAILED) << "the caller still owns the source";
        source->release();
    }
    EXPECT_EQ(raised_status([] { RstWriteRaw::create(nullptr, nullptr, 8, false, false); }), INVALID_PARAM);
}

TEST_F(RstReadWriteDataTest, BottomUpWriterRefusesAStorageTooSmallForTheLastLine) {
    // Writing bottom-up starts at the last stored line; a fixed storage that cannot reach it would put
    // every line in the wrong place.
    SourceCounts counts;
    auto* source = new ScriptedSource(counts, 3, 10);
    Bytes memory(15);
    // Three lines of 10 bytes put the last one at byte 20, beyond the 15 available. The seek to it
    // is tried while the writer is being made, so the failure comes before any line is pulled.
    ByteArrayOutputStorage output(memory.data(), 15);
    EXPECT_EQ(raised_status([&] { RstWriteRaw::create(source, &output, 10, true, false); }), SEEK_ERROR);
    EXPECT_TRUE(log.has(SEEK_ERROR, "RstWriteRaw::initiate()"));
    source->release();
    EXPECT_TRUE(counts.destroyed);
}

TEST_F(RstReadWriteDataTest, CodedDataMovesInChunksOf8192Bytes) {
    const Bytes code = counting_bytes(20000);
    ByteArrayInputStorage input(code.data(), 20000);
    RstReadCode* reader = RstReadCode::create(&input, gray(8, 8, 1, RstHeader::CODING_MMR), false);
    RecordingOutput output;
    RstWriteCode* writer = RstWriteCode::create(reader, &output, false);
    ASSERT_NE(writer, nullptr);
    int steps = 0;
    // The first three calls move one chunk each. The fourth finds the source at its end, flushes
    // what the buffer still holds and answers false, which is why the 3616 bytes are in the
    // storage before the release.
    while (writer->write()) {
        ++steps;
    }
    EXPECT_EQ(steps, 3) << "write() answers false exactly when the source answers 0";
    EXPECT_EQ(output.writes, (std::vector<int32_t>{8192, 8192, 3616}))
        << "whole buffers reach the storage while writing, the rest once the data is complete";
    writer->release();
    EXPECT_EQ(output.writes, (std::vector<int32_t>{8192, 8192, 3616})) << "nothing is left for the release";
    EXPECT_EQ(stored_bytes(output.memory()), code);
}

TEST_F(RstReadWriteDataTest, CodedWriterReversesBitsWhenAsked) {
    const Bytes code = {0x01, 0x02, 0x0F};
    ByteArrayInputStorage input(code.data(), 3);
    MemoryOutputStorage output(8192);
    // Only the writer is told to reverse; the reader passes the bytes on as stored. If both had
    // the flag, the two reversals would cancel and the code would come out unchanged.
    RstWriteCode* writer =
        RstWriteCode::create(RstReadCode::create(&input, gray(8, 1, 1, 3), false), &output, true);
    ASSERT_NE(writer, nullptr);
    while (writer->write()) {
    }
    writer->release();
    EXPECT_EQ(stored_bytes(output), (Bytes{0x80, 0x40, 0xF0}));
}

TEST_F(RstReadWriteDataTest, CodedWriterRefusesMissingOrBadStorage) {
    MemoryOutputStorage closed(8192);
    closed.close();
    // The casts give the list a single element type; a null pointer literal and a
    // MemoryOutputStorage pointer would not let the loop deduce one.
    for (OutputStorage* storage :
         {static_cast<OutputStorage*>(nullptr), static_cast<OutputStorage*>(&closed)}) {
        SourceCounts counts;
        auto* source = new ScriptedSource(counts, 1, 4, RstHeader::CODING_MMR);
        EXPECT_EQ(raised_status([&] { RstWriteCode::create(source, storage, false); }), INVALID_PARAM);
        source->release();
        EXPECT_TRUE(counts.destroyed);
    }
    EXPECT_TRUE(log.has(INVALID_PARAM, "RstWriteCode::create()"));
}

TEST_F(RstReadWriteDataTest, ShortWritesAndFlushShortfallsAreIoErrors) {
    {
        SCOPED_TRACE("a coded write that falls short");
        SourceCounts counts;
        RecordingOutput output;
        output.limit = 100;
        // A chunk of 9000 bytes is larger than 8192 and cannot wait in the buffer, so the
        // storage's limit of 100 is met inside write() and raised there.
        auto* source = new ScriptedSource(counts, 2, 9000, RstHeader::CODING_MMR);
        RstWriteCode* writer = RstWriteCode::create(source, &output, false);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(raised_status([&] { writer->write(); }), IO_ERROR);
        EXPECT_EQ(writer->status(), IO_ERROR);
        EXPECT_TRUE(log.has(IO_ERROR, "RstWriteCode::write() - can't write."));
        writer->release();
    }
    {
        SCOPED_TRACE("a buffered tail the storage does not take shows at the release");
        log.clear();
        SourceCounts counts;
        RecordingOutput output;
        output.limit = 5;
        RstWriteRaw* writer =
            RstWriteRaw::create(new ScriptedSource(counts, 1, 10), &output, 10, false, false);
        ASSERT_NE(writer, nullptr);
        // The 10 bytes fit into the buffer, so this call succeeds although the storage will take
        // only 5. The test never pulls again, so the end of the data is not noticed and the flush
        // is left to the release, which records the failure without raising it.
        EXPECT_TRUE(writer->write());
        writer->release();
        EXPECT_TRUE(log.has(IO_ERROR, "RstWriteData::end() - can't write data."));
        EXPECT_EQ(RstEnvironment::instance()->last_status(), IO_ERROR);
        EXPECT_TRUE(counts.destroyed);
    }
    // A writer pulled to the end of its data flushes its buffered tail there, where the failure is
    // raised and the caller learns it, rather than only recorded at the release.
    struct Tail {
        const char* what;
        // Both factories are brought to one signature that answers the common base RstWriteData,
        // whose write() does the flush at the end of the data for raw and coded writers alike.
        std::function<RstWriteData*(RstRead*, OutputStorage*)> create;
        int32_t coding;
    };
    const Tail tails[] = {
        {"raw lines",
         [](RstRead* r, OutputStorage* o) { return RstWriteRaw::create(r, o, 10, false, false); },
         RstHeader::CODING_RAW},
        {"coded data", [](RstRead* r, OutputStorage* o) { return RstWriteCode::create(r, o, false); },
         RstHeader::CODING_MMR},
    };
    for (const Tail& t : tails) {
        SCOPED_TRACE(std::string("a buffered tail of ") + t.what + " is raised when the data is complete");
        log.clear();
        SourceCounts counts;
        RecordingOutput output;
        // Three lines of 10 bytes wait in the buffer, so three calls succeed. The fourth flushes
        // all 30, the storage takes 25, and the shortfall is raised.
        output.limit = 25;
        RstWriteData* writer = t.create(new ScriptedSource(counts, 3, 10, t.coding), &output);
        ASSERT_NE(writer, nullptr);
        for (int line = 0; line < 3; ++line) {
            EXPECT_TRUE(writer->write()) << "line " << line << " goes into the buffer";
        }
        EXPECT_EQ(raised_status([&] { writer->write(); }), IO_ERROR) << "the end of the data";
        EXPECT_EQ(writer->status(), IO_ERROR);
        EXPECT_FALSE(writer->write()) << "a failed writer writes nothing more";
        writer->release();
        EXPECT_TRUE(log.has(IO_ERROR, "RstWriteData::write() - can't write data."));
        // The failure at the end of the data must not be reported again by the release: a second
        // report from end() would make this count 2.
        EXPECT_EQ(log.all().size(), 1u) << "the failure is reported once";
    }
}

TEST_F(RstReadWriteDataTest, MemoryWriterFillsTheCallersBytesAndReportsTheLineThatDoesNotFit) {
    SourceCounts counts;
    // The bytes stay the caller's: the writer only fills them, and they are read here after its
    // release. The filler 0xEE makes a place that was never written stand out.
    Bytes memory(25, 0xEE);
    RstWriteMemory* writer = RstWriteMemory::create(new ScriptedSource(counts, 3, 10), memory.data(), 10, 25);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(writer->write());
    EXPECT_TRUE(writer->write());
    // Bytes 0 to 19 hold two lines and the third needs 20 to 29, of which only 20 to 24 exist. The
    // shortfall is raised by the very call that stores the line, not at the end of the data, and
    // under RstWriteRaw's name.
    EXPECT_EQ(raised_status([&] { writer->write(); }), IO_ERROR);
    EXPECT_TRUE(log.has(IO_ERROR, "RstWriteRaw::write() - can't write."));
    writer->release();
    EXPECT_TRUE(counts.destroyed);
    Bytes expected = scripted_line(0, 10);
    const Bytes second = scripted_line(1, 10);
    const Bytes third = scripted_line(2, 10);
    expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), third.begin(), third.begin() + 5);
    EXPECT_EQ(memory, expected) << "the part that fits is written";
}

TEST_F(RstReadWriteDataTest, MemoryWriterRefusesBadArguments) {
    uint8_t memory[10];
    struct Case {
        const char* reason;
        void* data;
        uint32_t lineBytes;
        int32_t size;
    } cases[] = {
        {"no memory", nullptr, 10, 10},
        {"line_bytes 0", memory, 0, 10},
        {"size 0", memory, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        log.clear();
        SourceCounts counts;
        auto* source = new ScriptedSource(counts, 1, 10);
        EXPECT_EQ(raised_status([&] { RstWriteMemory::create(source, c.data, c.lineBytes, c.size); }),
                  INVALID_PARAM);
        EXPECT_TRUE(log.has(INVALID_PARAM, "RstWriteMemory::create"));
        // The caller releases the source here too; a factory takes it over only when it succeeds.
        source->release();
    }
}

} // namespace
