/*
 * Exercises the nodes that cut one source into successive links, by rows for raw data and by bytes
 * for coded data. A consumer opens a link with next_link(), reads it until read() answers 0, then
 * opens the next one. The two kinds count differently: raw links lower their totals on skips and
 * not on reads, while coded links count the bytes read. The last test follows ownership, from the
 * owner of the links down to the source.
 */
#include "compactpdf/rst/framework/RstNestedProcessCode.h"
#include "compactpdf/rst/framework/RstNestedProcessRaw.h"

#include "PipelineTestSupport.h"

#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstWrite.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace pipelinetest;
using Bytes = std::vector<uint8_t>;

class RstNestedProcessTest : public ::testing::Test {
protected:
    ReportLog log;
};

// Reads lines of a link until it ends; answers the first byte of each line.
std::vector<int> drain_link(RstRead* link) {
    std::vector<int> firstBytes;
    // One buffer serves the whole link, so line_bytes() must cover the longest read the link can
    // deliver.
    Bytes line(static_cast<size_t>(link->line_bytes()));
    while (link->read(line.data()) > 0) {
        firstBytes.push_back(line[0]);
    }
    return firstBytes;
}

std::vector<int> first_bytes_of_lines(int from, int count) {
    std::vector<int> out;
    for (int i = from; i < from + count; ++i) {
        out.push_back(ScriptedSource::byte_at(i, 0));
    }
    return out;
}

TEST_F(RstNestedProcessTest, RawLinksSplitTheRowsOfTheSource) {
    SourceCounts counts;
    RstNestedProcessRaw* nested = RstNestedProcessRaw::create(new ScriptedSource(counts, 100, 4), 64);
    ASSERT_NE(nested, nullptr);
    // A raw process starts with no link open, and reading then yields nothing. The coded process
    // below differs: its first link is open as soon as it is created.
    EXPECT_EQ(nested->link_left(), 0u) << "no link is open before next_link";
    EXPECT_EQ(drain_link(nested), std::vector<int>());

    ASSERT_TRUE(nested->next_link(64));
    EXPECT_EQ(drain_link(nested), first_bytes_of_lines(0, 64));
    ASSERT_TRUE(nested->next_link(64));
    EXPECT_EQ(nested->link_lines(), 64u) << "reads do not lower the lines left";
    // The header tells the height asked for, 64, although only 36 of the 100 rows remain. A
    // consumer learns of the short link from read() answering 0.
    EXPECT_EQ(RstHeader(nested).height, 64);
    EXPECT_EQ(drain_link(nested), first_bytes_of_lines(64, 36)) << "the source ends after 36 lines";
    nested->release();
    EXPECT_TRUE(counts.destroyed);
}

TEST_F(RstNestedProcessTest, RawLinkHeaderSkipAndReset) {
    SourceCounts counts;
    auto* source = new ScriptedSource(counts, 100, 4);
    RstNestedProcessRaw* nested = RstNestedProcessRaw::create(source, 16);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(RstHeader(nested).height, 16) << "the link's height";
    EXPECT_EQ(RstHeader(source).height, 100);

    ASSERT_TRUE(nested->next_link(10));
    Bytes line(4);
    for (int i = 0; i < 4; ++i) {
        nested->read(line.data());
    }
    // Four rows were read and two skipped, but only the skips are taken from the total: 100 - 2 =
    // 98. The reset then returns those 2, and a second reset finds nothing more to return.
    EXPECT_EQ(nested->skip(2), 2);
    EXPECT_EQ(nested->total_left(), 98u) << "skips hand lines out, reads do not";
    nested->reset();
    EXPECT_EQ(nested->link_left(), 10u);
    EXPECT_EQ(nested->total_left(), 100u) << "a reset gives back what the link skipped, never more";
    nested->reset();
    EXPECT_EQ(nested->total_left(), 100u);
    EXPECT_EQ(counts.resets, 2);
    EXPECT_EQ(drain_link(nested), first_bytes_of_lines(0, 10));

    ASSERT_TRUE(nested->next_link(200));
    EXPECT_EQ(nested->link_lines(), 100u) << "capped at the image's height";
    // The drain before this read 10 rows from the source without lowering the total, so a link of
    // 100 could still be opened. The source has just 90 rows left to skip, yet the total drops to
    // 0.
    EXPECT_EQ(nested->skip(150), 90) << "the source's answer: 10 lines were read";
    EXPECT_EQ(nested->total_left(), 0u);
    EXPECT_FALSE(nested->next_link(1)) << "skipping the whole image leaves no link to open";
    nested->release();
}

TEST_F(RstNestedProcessTest, CodedLinksCutTheStreamAtExactByteCounts) {
    Bytes code(20000);
    for (size_t i = 0; i < code.size(); ++i) {
        // The term i * 31 alone repeats after 256 bytes. Adding i / 256 shifts the following block
        // by one, so a cut at the wrong multiple of 256 is noticed too.
        code[i] = static_cast<uint8_t>(i * 31 + i / 256);
    }
    ByteArrayInputStorage storage(code.data(), 20000);
    RstReadCode* reader = RstReadCode::create(&storage, RstHeader(), false);
    RstNestedProcessCode* nested = RstNestedProcessCode::create(reader, 5000);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->line_bytes(), 8192);

    auto drain = [&] {
        Bytes all;
        Bytes chunk(8192);
        int got;
        while ((got = nested->read(chunk.data())) > 0) {
            // A read may fill less than the chunk, so just the bytes it reports are appended.
            all.insert(all.end(), chunk.begin(), chunk.begin() + got);
        }
        return all;
    };
    EXPECT_EQ(drain(), Bytes(code.begin(), code.begin() + 5000));
    // This link covers bytes 5000 to 11000 and so straddles the source's chunk border at 8192. The
    // read has to join 3192 bytes of one chunk with 2808 of the next.
    ASSERT_TRUE(nested->next_link(6000));
    Bytes chunk(8192);
    EXPECT_EQ(nested->read(chunk.data()), 6000) << "one read crosses into the source's second chunk";
    EXPECT_EQ(Bytes(chunk.begin(), chunk.begin() + 6000), Bytes(code.begin() + 5000, code.begin() + 11000));
    EXPECT_EQ(nested->read(chunk.data()), 0);
    EXPECT_EQ(nested->skip(3), 0);
    ASSERT_TRUE(nested->next_link(10000));
    EXPECT_EQ(drain(), Bytes(code.begin() + 11000, code.end())) << "a link longer than the rest ends early";
    nested->release();
}

TEST_F(RstNestedProcessTest, CodedLinkEndsWhenItsSourceDoes) {
    SourceCounts counts;
    RstNestedProcessCode* nested = RstNestedProcessCode::create(new ScriptedSource(counts, 3, 1000, 3), 5000);
    ASSERT_NE(nested, nullptr);
    Bytes chunk(1000);
    int total = 0;
    int got;
    while ((got = nested->read(chunk.data())) > 0) {
        total += got;
    }
    EXPECT_EQ(total, 3000);
    // The source gave 3 x 1000 of the 5000 bytes promised. The remaining 2000 stay in link_left(),
    // so a value above 0 does not mean that more data will come.
    EXPECT_EQ(nested->link_left(), 2000u);
    nested->release();
    EXPECT_TRUE(counts.destroyed);
}

TEST_F(RstNestedProcessTest, FactoriesRefuseMissingSourceOrEmptyLinks) {
    EXPECT_EQ(raised_status([] { RstNestedProcessRaw::create(nullptr, 8); }), INVALID_PARAM);
    EXPECT_TRUE(log.has(INVALID_PARAM, "RstNestedProcessRaw::create()"));
    EXPECT_EQ(raised_status([] { RstNestedProcessCode::create(nullptr, 8); }), INVALID_PARAM);
    EXPECT_TRUE(log.has(INVALID_PARAM, "RstNestedProcessCode::create()"));
    SourceCounts counts;
    auto* source = new ScriptedSource(counts, 4, 4);
    EXPECT_EQ(raised_status([&] { RstNestedProcessRaw::create(source, 0); }), INVALID_PARAM);
    // A refused create() does not take the source, so the caller still has to release it.
    source->release();
    EXPECT_TRUE(counts.destroyed);
}

// A writer that records its destruction. As an owner of links it ends its link to the nested process
// when it is let go, as a tile writer does.
class MarkerWriter : public RstWrite {
public:
    MarkerWriter(RstRoot* source, std::vector<const char*>& order, const char* name, bool endsLink)
        : RstWrite(source), m_order(order), m_name(name), m_endsLink(endsLink) {}
    ~MarkerWriter() override { m_order.push_back(m_name); }
    bool write() override { return false; }
    void end(RstRoot* by) noexcept override {
        // The sources are ended before the base class handles the call, so the strip writer is
        // destroyed ahead of the owner. The test for by == this limits this to the writer's own
        // letting go.
        if (m_endsLink && by == this) {
            end_sources();
        }
        RstWrite::end(by);
    }

private:
    // The list belongs to the test and must outlive the writers, because their destructors append
    // to it.
    std::vector<const char*>& m_order;
    const char* m_name;
    bool m_endsLink;
};

TEST_F(RstNestedProcessTest, OwnerLettingGoReleasesTheLinkWriterFirst) {
    SourceCounts counts;
    RstNestedProcessRaw* nested = RstNestedProcessRaw::create(new ScriptedSource(counts, 8, 4), 4);
    ASSERT_NE(nested, nullptr);
    std::vector<const char*> order;
    auto* owner = new MarkerWriter(nested, order, "owner", true);
    ASSERT_TRUE(nested->next_link(4));
    // The pointer is dropped on purpose: the writer hangs on the nested process as its consumer
    // and goes when the owner ends its sources.
    new MarkerWriter(nested, order, "strip", false);
    nested->set_finished();
    EXPECT_TRUE(nested->finished());
    owner->release();
    EXPECT_EQ(order, (std::vector<const char*>{"strip", "owner"}));
    EXPECT_TRUE(counts.destroyed) << "the nested process and its source go with the owner";
}

} // namespace
