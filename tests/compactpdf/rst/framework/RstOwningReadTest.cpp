/*
 * Checks who owns the bytes beneath a reader, and until when. An owning read wraps a reader
 * together with its storage and deletes the storage when it is released; a failed creation leaves
 * a storage given by the caller alone. The byte-array factories build on this: a bare pointer is
 * read in place, while an RstByteArray is copied first. The process bridge drains a whole source
 * into a storage, releases the source and creates a decoder over the collected bytes. Storages and
 * sources that record their destruction make the ownership visible.
 */
#include "compactpdf/rst/framework/RstInputOwningRead.h"

#include "PipelineTestSupport.h"

#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstReadCodeFromByteArray.h"
#include "compactpdf/rst/framework/RstReadProcessBridge.h"
#include "compactpdf/rst/framework/RstReadRawFromByteArray.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace pipelinetest;
using Bytes = std::vector<uint8_t>;

RstHeader gray_header(int width, int height) {
    RstHeader h;
    h.width = width;
    h.height = height;
    h.bits_per_sample = 8;
    h.samples_per_pixel = 1;
    return h;
}

Bytes pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        // Since i * 7 repeats every 256 bytes, i / 251 is added to move the sequence on, so lines
        // taken from the wrong offset differ from the expected ones.
        b[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    return b;
}

// Reads every line or chunk; answers all bytes delivered and the count of reads that delivered.
std::pair<Bytes, int> drain(RstRead* reader) {
    Bytes all;
    Bytes line(static_cast<size_t>(reader->line_bytes()));
    int reads = 0;
    int got;
    while ((got = reader->read(line.data())) > 0) {
        // Only the bytes reported by the read are kept, since the last chunk of a coded reader can
        // be shorter than the buffer.
        all.insert(all.end(), line.begin(), line.begin() + got);
        ++reads;
    }
    return {all, reads};
}

// A byte-array storage that counts its destructions.
class CountedStorage : public ByteArrayInputStorage {
public:
    // The counter is held by reference and raised in the destructor, so it must be declared before
    // the storage and outlive it.
    CountedStorage(const Bytes& bytes, int& destroyed)
        : ByteArrayInputStorage(bytes.data(), static_cast<int32_t>(bytes.size())), m_destroyed(destroyed) {}
    ~CountedStorage() override { ++m_destroyed; }

private:
    int& m_destroyed;
};

class RstOwningReadTest : public ::testing::Test {
protected:
    ReportLog log;
};

TEST_F(RstOwningReadTest, OwningReadDeletesItsStorageOnceWhenTheChainGoes) {
    const Bytes data = pattern(40);
    // The 40 bytes are 5 lines of 8. Both directions are run because bottom-up reading places
    // another node between the wrapper and the storage, and the deletion must still happen exactly
    // once.
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up, through a one-line buffer" : "top-down");
        int destroyed = 0;
        auto* storage = new CountedStorage(data, destroyed);
        auto* read = RstInputOwningRead<RstReadRaw>::create(
            storage, RstReadRawParams{gray_header(8, 5), 8, bottomUp, true});
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->owns_input());
        EXPECT_EQ(read->reader()->holders(), (std::vector<RstRoot*>{read}))
            << "the wrapper is the only consumer";
        EXPECT_EQ(drain(read).second, 5);
        // Reaching the end of the data does not free the storage; that waits for release().
        EXPECT_EQ(destroyed, 0);
        read->release();
        EXPECT_EQ(destroyed, 1);
    }
}

TEST_F(RstOwningReadTest, FailedCreationLeavesTheStorageWithTheCaller) {
    const Bytes data = pattern(40);
    int destroyed = 0;
    {
        // The unique_ptr keeps ownership through the failed call, which is refused for its pitch
        // of 0. If the factory deleted the storage as well, it would be destroyed twice, and the
        // count after the block would not be 1.
        auto storage = std::make_unique<CountedStorage>(data, destroyed);
        EXPECT_EQ(raised_status([&] {
                      RstInputOwningRead<RstReadRaw>::create(storage.get(), gray_header(8, 5), uint32_t{0},
                                                             false, false);
                  }),
                  INVALID_PARAM);
        EXPECT_EQ(destroyed, 0) << "no owning read took the storage";
    }
    EXPECT_EQ(destroyed, 1);
}

TEST_F(RstOwningReadTest, RawReaderOverCallerMemoryReadsItInPlace) {
    Bytes pixels = pattern(100 * 1000);
    auto* read = RstReadRawFromByteArray::create(pixels.data(), gray_header(1000, 100), 1000, false, false);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->input()->size(), 100000) << "exactly pitch x height bytes";
    Bytes line(1000);
    ASSERT_EQ(read->read(line.data()), 1000);
    pixels[50 * 1000] = 0xAB; // in place: a change beyond the lines buffered so far shows
    EXPECT_EQ(read->skip(49), 49);
    ASSERT_EQ(read->read(line.data()), 1000);
    EXPECT_EQ(line[0], 0xAB);
    EXPECT_EQ(read->skip(200), 49);
    EXPECT_EQ(read->read(line.data()), 0);
    read->release();
}

TEST_F(RstOwningReadTest, RawReaderOverACopyOfAnArray) {
    auto pixels = std::make_unique<Bytes>(pattern(3 * 10));
    const Bytes expected = *pixels;
    // Passing an RstByteArray instead of a bare pointer makes the factory copy the bytes, so the
    // caller's vector can go before the first read.
    auto* read = RstReadRawFromByteArray::create(RstByteArray{pixels->data(), 30}, gray_header(10, 3), 10,
                                                 false, false);
    ASSERT_NE(read, nullptr);
    pixels.reset(); // the caller drops its array
    EXPECT_EQ(drain(read), std::make_pair(expected, 3));
    read->release();
}

TEST_F(RstOwningReadTest, ByteArrayFactoriesRefuseBadArguments) {
    const Bytes pixels(100000);
    // The text names the function that reports the failure. Most rows are caught by the byte-array
    // factory itself, but the pitch of 0 passes it and is refused further down, when the copy
    // already exists.
    struct Case {
        const char* reason;
        std::function<void()> create;
        const char* text;
    } cases[] = {
        {"no pixels", [] { RstReadRawFromByteArray::create(nullptr, gray_header(10, 10), 10, false, false); },
         "RstReadRawFromByteArray::create()"},
        {"pitch x height is 0",
         [&] { RstReadRawFromByteArray::create(pixels.data(), gray_header(10, 0), 10, false, false); },
         "RstReadRawFromByteArray::create()"},
        {"an array one byte short of 100 lines of 1000",
         [&] {
             // 100 lines of 1000 bytes need 100000, so 99999 is the largest size that must be
             // refused.
             RstReadRawFromByteArray::create(RstByteArray{pixels.data(), 99999}, gray_header(1000, 100), 1000,
                                             false, false);
         },
         "RstReadRawFromByteArray::create()"},
        {"an array without data",
         [] { RstReadRawFromByteArray::create(RstByteArray{}, gray_header(1, 1), 1, false, false); },
         "RstReadRawFromByteArray::create()"},
        {"a coded array without data",
         [] { RstReadCodeFromByteArray::create(RstByteArray{}, gray_header(1, 1), false); },
         "RstReadCodeFromByteArray::create()"},
        {"pitch 0: no reader results and the copy made is deleted",
         [&] {
             RstReadRawFromByteArray::create(RstByteArray{pixels.data(), 100}, gray_header(10, 10), 0, false,
                                             false);
         },
         "RstReadCode::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Drops the reports of the row before. Several rows expect the same text, so an old report
        // could otherwise satisfy the check.
        log.clear();
        EXPECT_EQ(raised_status(c.create), INVALID_PARAM);
        EXPECT_TRUE(log.has(INVALID_PARAM, c.text));
    }
}

TEST_F(RstOwningReadTest, UnraisedFailureAnswersNullAndDeletesTheCopy) {
    // With failures only recorded, the factory goes on to its failure value; the storage it made for the
    // copy must not leak.
    RstEnvironment::instance()->set_observer(nullptr);
    const Bytes pixels(100);
    // Nothing is raised here, so the code after the failed check really runs: the factory has to
    // clean up and answer null instead of relying on an exception to leave.
    EXPECT_EQ(RstReadRawFromByteArray::create(RstByteArray{pixels.data(), 100}, gray_header(10, 10), 0, false,
                                              false),
              nullptr);
    // The log still receives the report with the observer set to null.
    EXPECT_TRUE(log.has(INVALID_PARAM, "RstReadCode::create()"));
}

TEST_F(RstOwningReadTest, CodedReaderOverACopyOutlivesTheCallersArray) {
    auto code = std::make_unique<Bytes>(pattern(20000));
    const Bytes expected = *code;
    // The coded reader ignores the 8 x 8 size for its reads: it delivers the stream in chunks of
    // 8192, and 20000 - 2 x 8192 leaves 3616 for the third.
    RstHeader header = gray_header(8, 8);
    header.coding = RstHeader::CODING_MMR;
    auto* read = RstReadCodeFromByteArray::create(RstByteArray{code->data(), 20000}, header, false);
    ASSERT_NE(read, nullptr);
    code.reset();
    EXPECT_EQ(read->line_bytes(), 8192);
    EXPECT_EQ(drain(read), std::make_pair(expected, 3)) << "chunks of 8192, 8192 and 3616";
    read->release();
}

// A decoder stand-in made as the bridge makes its JBIG and JPEG readers: create(input storage, option).
class FakeDecoder : public RstRead {
public:
    static FakeDecoder* create(InputStorage* input, int option = 0) {
        // A negative option stands for data the decoder cannot accept. It fails before anything is
        // allocated, so the bridge is left with the collected input to clean up.
        if (option < 0) {
            RstEnvironment::instance()->report(nullptr, INVALID_DATA, "FakeDecoder::create()");
            return nullptr;
        }
        auto* node = new FakeDecoder;
        node->size = input->size();
        node->bytes.resize(static_cast<size_t>(node->size));
        // The whole input is copied at creation, so the tests can compare what the bridge
        // collected without decoding anything. The input itself is not kept or deleted by this
        // class.
        input->read(node->bytes.data(), node->size);
        node->option = option;
        return node;
    }
    void header(RstHeader& out) override { out = RstHeader(); }
    int read(uint8_t*) override { return 0; }
    void reset() override {}
    int32_t size = 0;
    int option = 0;
    Bytes bytes;
};

TEST_F(RstOwningReadTest, ProcessBridgeCollectsTheSourceAndDecodesFromMemory) {
    SourceCounts counts;
    auto* source = new ScriptedSource(counts, 3, 5000, RstHeader::CODING_JBIG);
    // The 7 between source and storage is handed on to FakeDecoder::create(). The null in last
    // place means that no storage is given, so the bridge has to provide its own.
    auto* read = RstReadProcessBridge<FakeDecoder>::create(source, 7, nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(counts.destroyed) << "the source is consumed and released inside the factory";
    EXPECT_EQ(read->reader()->option, 7);
    Bytes expected;
    // The expected stream is the source's three lines of 5000 bytes laid end to end, 15000 in all,
    // with nothing added between them.
    for (int i = 0; i < 3; ++i) {
        const Bytes line = scripted_line(i, 5000);
        expected.insert(expected.end(), line.begin(), line.end());
    }
    EXPECT_EQ(read->reader()->bytes, expected);
    read->release();
}

TEST_F(RstOwningReadTest, ProcessBridgeIntoAGivenStorageAndOverNoBytes) {
    {
        SCOPED_TRACE("a given storage receives the bytes and stays the caller's");
        SourceCounts counts;
        // The storage is a local object, so the bridge must not delete it when the reader is
        // released. Its size of 200 is the 2 lines of 100 bytes.
        MemoryOutputStorage given(8192);
        auto* read = RstReadProcessBridge<FakeDecoder>::create(new ScriptedSource(counts, 2, 100), &given);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(given.size(), 200);
        EXPECT_EQ(read->reader()->size, 200);
        read->release();
    }
    {
        SCOPED_TRACE("a source without bytes gives the decoder an empty storage");
        SourceCounts counts;
        // No lines means no bytes, which is not a failure: the decoder is still created and
        // decides for itself what an empty input means.
        auto* read = RstReadProcessBridge<FakeDecoder>::create(new ScriptedSource(counts, 0, 100), nullptr);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->reader()->size, 0);
        read->release();
    }
    {
        SCOPED_TRACE("a coded reader of this framework over the collected bytes");
        SourceCounts counts;
        // RstReadCode takes several settings, so they travel in one parameter struct in the place
        // where FakeDecoder takes its option.
        auto* read = RstReadProcessBridge<RstReadCode>::create(
            new ScriptedSource(counts, 3, 10), RstReadCodeParams{RstHeader(), 0, false, false}, nullptr);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(drain(read).first.size(), 30u);
        read->release();
    }
}

TEST_F(RstOwningReadTest, ProcessBridgeFailures) {
    EXPECT_EQ(raised_status([] { RstReadProcessBridge<FakeDecoder>::create(nullptr, nullptr); }),
              INVALID_PARAM);
    EXPECT_TRUE(log.has(INVALID_PARAM, "RstReadProcessBridge<Reader>::create()"));
    {
        SCOPED_TRACE("a short write");
        SourceCounts counts;
        RecordingOutput output;
        // The source holds 200 bytes and the output accepts 150. A write that takes less than it
        // was given has to end as IO_ERROR, or the decoder would get a truncated stream.
        output.limit = 150;
        EXPECT_EQ(raised_status([&] {
                      RstReadProcessBridge<FakeDecoder>::create(new ScriptedSource(counts, 2, 100), &output);
                  }),
                  IO_ERROR);
        EXPECT_TRUE(log.has(IO_ERROR, "RstReadProcessBridge<Reader>::create()"));
        EXPECT_TRUE(counts.destroyed) << "the source is released on failure too";
    }
    {
        SCOPED_TRACE("the decoder refuses: the collected input is deleted");
        SourceCounts counts;
        // Collecting succeeds here and the decoder then refuses the option -1. Its own
        // INVALID_DATA must reach the caller unchanged, and the source is gone because it was
        // consumed before.
        EXPECT_EQ(raised_status([&] {
                      RstReadProcessBridge<FakeDecoder>::create(new ScriptedSource(counts, 2, 100), -1,
                                                                nullptr);
                  }),
                  INVALID_DATA);
        EXPECT_TRUE(counts.destroyed);
    }
}

} // namespace
