#include "compactpdf/rst/framework/RstPushPullWriteBridge.h"
#include "compactpdf/rst/framework/RstPushWrite.h"

#include "PipelineTestSupport.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace pipelinetest;
using Bytes = std::vector<uint8_t>;

// An encoder stand-in: every second line it emits the first byte of the two lines it holds; end() emits
// the byte of a line still held, then deletes the writer.
class PairEncoder : public RstPushWrite {
public:
    static PairEncoder* create(OutputStorage* storage, int lineBytes, int bitReverse, bool* ended = nullptr) {
        RstHeader h;
        h.width = lineBytes;
        h.height = 99;
        h.bits_per_sample = 8;
        h.samples_per_pixel = 1;
        std::unique_ptr<PairEncoder> holder(new PairEncoder(storage, h, bitReverse, ended));
        return rst_create_end_push_write(holder);
    }
    int write(const uint8_t* line) override {
        held.push_back(line[0]);
        if (held.size() == 2) {
            output()->write(held.data(), 2);
            held.clear();
        }
        return 1;
    }
    void end() noexcept override {
        if (!held.empty()) {
            output()->write(held.data(), static_cast<int32_t>(held.size()));
        }
        flush_output();
        if (m_ended != nullptr) {
            *m_ended = true;
        }
        RstPushWrite::end();
    }
    Bytes held;

private:
    PairEncoder(OutputStorage* storage, const RstHeader& h, int bitReverse, bool* ended)
        : RstPushWrite(storage, h, bitReverse, 8192), m_ended(ended) {}
    bool* m_ended;
};

TEST(RstPushWriteTest, ReversesBitsOnlyForFlagOne) {
    struct Case {
        const char* reason;
        int bitReverse;
        Bytes expected;
    } cases[] = {
        {"1 reverses", 1, {0x80, 0xC0}},
        {"2 does not", 2, {0x01, 0x03}},
        {"0 does not", 0, {0x01, 0x03}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        MemoryOutputStorage storage(8192);
        PairEncoder* encoder = PairEncoder::create(&storage, 1, c.bitReverse);
        ASSERT_NE(encoder, nullptr);
        EXPECT_FALSE(encoder->owns_buffer()) << "memory is written directly";
        const uint8_t a = 0x01, b = 0x03;
        encoder->write(&a);
        encoder->write(&b);
        encoder->end();
        EXPECT_EQ(stored_bytes(storage), c.expected);
    }
}

TEST(RstPushWriteTest, BuffersOtherStoragesUntilTheEnd) {
    RecordingOutput storage;
    PairEncoder* encoder = PairEncoder::create(&storage, 1, 0);
    EXPECT_TRUE(encoder->owns_buffer());
    const uint8_t a = 7;
    encoder->write(&a);
    encoder->write(&a);
    EXPECT_TRUE(storage.writes.empty()) << "held in the 8192-byte buffer";
    encoder->end();
    EXPECT_EQ(stored_bytes(storage.memory()), (Bytes{7, 7}));
}

// The last bytes of a code leave the buffer when the writer ends: when the storage takes only some of
// them, the end says so (a teardown report: recorded, not raised), so that its owner does not count a cut
// stream as whole.
TEST(RstPushWriteTest, EndSaysWhenTheBufferedBytesDoNotAllReachTheStorage) {
    struct Case {
        const char* reason;
        int32_t limit;
        bool reported;
    } cases[] = {
        {"room for every byte", 4, false},
        {"room for one of two bytes", 1, true},
        {"no room at all", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ReportLog log;
        RecordingOutput storage;
        storage.limit = c.limit;
        PairEncoder* encoder = PairEncoder::create(&storage, 1, 0);
        ASSERT_TRUE(encoder->owns_buffer());
        const uint8_t a = 5;
        encoder->write(&a);
        encoder->write(&a);
        encoder->end();
        EXPECT_EQ(log.has(IO_ERROR, "RstPushWrite::end() - can't write data."), c.reported);
        EXPECT_EQ(RstEnvironment::instance()->last_status() == IO_ERROR, c.reported);
    }
}

TEST(RstPushWriteTest, BridgeFeedsLinesUntilTheEncoderEmits) {
    ReportLog log;
    SourceCounts counts;
    MemoryOutputStorage storage(8192);
    bool ended = false;
    PairEncoder* encoder = PairEncoder::create(&storage, 4, 0, &ended);
    RstPushPullWriteBridge* bridge =
        RstPushPullWriteBridge::create(new ScriptedSource(counts, 5, 4), encoder, &storage);
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(RstHeader(bridge).height, 99) << "the push writer's header, not the source's";

    EXPECT_TRUE(bridge->write());
    EXPECT_EQ(bridge->last_written(), 2);
    EXPECT_EQ(counts.reads, 2) << "one step feeds lines until output appears";
    EXPECT_TRUE(bridge->write());
    EXPECT_FALSE(bridge->write()) << "the source is exhausted though the encoder still holds a line";
    EXPECT_EQ(storage.size(), 4);
    EXPECT_FALSE(ended);
    bridge->release();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(counts.destroyed);
    const uint8_t b0 = ScriptedSource::byte_at(0, 0), b1 = ScriptedSource::byte_at(1, 0),
                  b2 = ScriptedSource::byte_at(2, 0), b3 = ScriptedSource::byte_at(3, 0),
                  b4 = ScriptedSource::byte_at(4, 0);
    EXPECT_EQ(stored_bytes(storage), (Bytes{b0, b1, b2, b3, b4})) << "the last byte comes with the release";
}

TEST(RstPushWriteTest, BridgeRefusesMissingPartsAndEndsThePushWriter) {
    ReportLog log;
    MemoryOutputStorage storage(8192);
    bool ended = false;
    PairEncoder* encoder = PairEncoder::create(&storage, 4, 0, &ended);
    EXPECT_EQ(raised_status([&] { RstPushPullWriteBridge::create(nullptr, encoder, &storage); }),
              INVALID_PARAM);
    EXPECT_TRUE(ended) << "the bridge owns the push writer from the call on";
    EXPECT_TRUE(log.has(INVALID_PARAM, "RstPushPullWriteBridge::create()"));
    SourceCounts counts;
    auto* source = new ScriptedSource(counts, 1, 4);
    EXPECT_EQ(raised_status([&] { RstPushPullWriteBridge::create(source, nullptr, &storage); }),
              INVALID_PARAM);
    source->release();
    EXPECT_TRUE(counts.destroyed);
}

// A source whose line size cannot be told: its reader refuses the page's layout when asked (as a TIFF
// reader does for YCbCr subsampling it does not take).
class RefusingSource : public ScriptedSource {
public:
    using ScriptedSource::ScriptedSource;
    int line_bytes() override {
        RstEnvironment::instance()->report(this, INVALID_DATA, "RefusingSource::line_bytes()");
        return 0;
    }
};

// The bridge owns the push writer from the call on, also when the source raises while the bridge is being
// made: the writer is ended, not lost with its encoder's tables.
TEST(RstPushWriteTest, BridgeEndsThePushWriterWhenItsSourceRaises) {
    ReportLog log;
    MemoryOutputStorage storage(8192);
    bool ended = false;
    PairEncoder* encoder = PairEncoder::create(&storage, 4, 0, &ended);
    SourceCounts counts;
    auto* source = new RefusingSource(counts, 3, 4);
    EXPECT_EQ(raised_status([&] { RstPushPullWriteBridge::create(source, encoder, &storage); }),
              INVALID_DATA);
    EXPECT_TRUE(ended) << "the push writer is ended";
    if (!counts.destroyed) {
        source->release();
    }
    EXPECT_TRUE(counts.destroyed);
}

} // namespace
