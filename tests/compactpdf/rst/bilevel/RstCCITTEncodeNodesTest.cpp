/*
 * Checks the CCITT encoder nodes from outside: a small page is wrapped in a fake line source, a
 * factory puts an encoder node on top of it, and the node is read until it answers 0. The
 * collected bytes are compared with codes worked out by hand or with a second run over the same
 * page. Other cases look at reset, skip, refused sources and lines that cannot be coded. After a
 * successful create the tests release only the node; after a refused one the source is still
 * theirs to release.
 */
#include "compactpdf/rst/bilevel/RstEncodeMH.h"
#include "compactpdf/rst/bilevel/RstEncodeMMR.h"
#include "compactpdf/rst/bilevel/RstEncodeMR.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/ops/RstBitsToRLE.h"

#include "tests/compactpdf/rst/bilevel/BilevelPage.h"
#include "tests/compactpdf/rst/bilevel/CcittDecodeSupport.h"
#include "tests/compactpdf/rst/ops/FakeLineSource.h"
#include "tests/compactpdf/rst/ops/ReportRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using rsttest::bilevel_header;
using rsttest::BilevelPage;
using rsttest::FakeLineSource;
using rsttest::PageKind;
using rsttest::raw_source;

/// The page as a source of run lines.
FakeLineSource* run_source(const BilevelPage& page) {
    // The converter gives the largest size a run line can have, and that size serves both the
    // scratch buffer and the source built below. Each stored line is cut to the n bytes really
    // produced, so lines differ in length.
    RstBitsToRLE converter(page.width);
    std::vector<std::vector<uint8_t>> lines;
    std::vector<uint8_t> buffer(static_cast<size_t>(converter.max_line_size()));
    for (int y = 0; y < page.height; ++y) {
        const int32_t n = converter.convert(page.row(y), buffer.data());
        lines.emplace_back(buffer.begin(), buffer.begin() + n);
    }
    return new FakeLineSource(bilevel_header(page.width, page.height, RstHeader::CODING_RLE_BILEVEL), lines,
                              converter.max_line_size());
}

/// Reads the node until it answers 0 and releases it; sizes gets each answer.
std::vector<uint8_t> read_code(RstRoot* node, std::vector<int>* sizes = nullptr) {
    // The node stays with the caller, which may reset it and read again and has to release it
    // itself. The buffer takes its size from line_bytes(), the room one read may need.
    std::vector<uint8_t> code;
    auto* reader = dynamic_cast<RstRead*>(node);
    std::vector<uint8_t> buffer(static_cast<size_t>(reader->line_bytes()));
    for (int n = reader->read(buffer.data()); n > 0; n = reader->read(buffer.data())) {
        code.insert(code.end(), buffer.begin(), buffer.begin() + n);
        if (sizes) {
            sizes->push_back(n);
        }
    }
    EXPECT_EQ(reader->read(buffer.data()), 0) << "the end of the code stays the end";
    return code;
}

TEST(RstEncodeMMR, AllWhiteA4WidthPageIsSixteenBytesInThirteenReads) {
    // An all-white line below a white reference costs one bit, so eight lines fill a byte and the
    // first 96 lines give twelve one-byte reads. The last read holds 4 line bits, 24 bits of EOFB
    // and 4 bits of padding, 32 bits or 4 bytes: F0 01 00 10.
    const BilevelPage page = rsttest::make_page(PageKind::White, 1728, 100, 0, 0);
    RstRoot* node = RstEncodeMMR::create(raw_source(page), nullptr);
    ASSERT_NE(node, nullptr);
    std::vector<int> sizes;
    const std::vector<uint8_t> code = read_code(node, &sizes);
    EXPECT_EQ(sizes, std::vector<int>({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4}));
    ASSERT_EQ(code.size(), 16u);
    EXPECT_EQ(code[0], 0xFF);
    EXPECT_EQ(code[12], 0xF0) << "lines 97 to 100, then EOFB";
    EXPECT_EQ(code[13], 0x01);
    EXPECT_EQ(code[14], 0x00);
    EXPECT_EQ(code[15], 0x10);
    node->release();
}

TEST(RstEncodeCCITTNodes, RawAndRunLineSourcesGiveTheSameCode) {
    using Factory = std::function<RstRoot*(RstRoot*)>;
    const RstMMROption aligned(true, false, true);
    struct Case {
        const char* why;
        Factory create;
        int coding;
    };
    const std::vector<Case> cases = {
        {"MMR defaults", [](RstRoot* s) { return RstEncodeMMR::create(s, nullptr); }, RstHeader::CODING_MMR},
        {"MMR with byte_align, not acted on", [&](RstRoot* s) { return RstEncodeMMR::create(s, &aligned); },
         RstHeader::CODING_MMR},
        {"MR defaults", [](RstRoot* s) { return RstEncodeMR::create(s, nullptr); }, RstHeader::CODING_MR},
        {"MH defaults", [](RstRoot* s) { return RstEncodeMH::create(s, nullptr); }, RstHeader::CODING_MH},
    };
    const BilevelPage page = rsttest::make_page(PageKind::Text, 300, 120, 0, 17);
    // Filled by the first MMR case and compared by the second, so the default case has to stay
    // ahead of the byte_align one in the list.
    std::vector<uint8_t> mmrDefault;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RstRoot* fromRaw = c.create(raw_source(page));
        RstRoot* fromRuns = c.create(run_source(page));
        ASSERT_NE(fromRaw, nullptr);
        ASSERT_NE(fromRuns, nullptr);
        const RstHeader h(fromRaw);
        EXPECT_EQ(h.coding, c.coding);
        EXPECT_EQ(h.width, 300);
        EXPECT_EQ(h.height, 120);
        EXPECT_EQ(h.color_type, RstColorType::gray_reverse());
        const std::vector<uint8_t> a = read_code(fromRaw);
        EXPECT_FALSE(a.empty());
        // Both sources carry the same pixels, one as raw rows and one as run lines, so a
        // difference here points to the way the node takes in its lines and not to the page.
        EXPECT_EQ(a, read_code(fromRuns));
        if (c.coding == RstHeader::CODING_MMR) {
            if (mmrDefault.empty()) {
                mmrDefault = a;
            } else {
                EXPECT_EQ(a, mmrDefault);
            }
        }
        fromRaw->release();
        fromRuns->release();
    }
}

TEST(RstEncodeCCITTNodes, DefaultOptionsFrameTheCode) {
    const BilevelPage page = rsttest::make_page(PageKind::White, 16, 5, 0, 0);
    // MH defaults: EOL before every line, RTC after the last, no fill.
    RstRoot* mh = RstEncodeMH::create(raw_source(page), nullptr);
    const std::vector<uint8_t> mhCode = read_code(mh);
    mh->release();
    // Each line: EOL (12 bits) + white 16 (101010, 6 bits) = 18 bits; 5 lines + RTC (72 bits) = 162 bits.
    EXPECT_EQ(mhCode.size(), 21u);
    // MR defaults: k = 4, so the tags are 1, 0, 0, 0, 1.
    RstRoot* mr = RstEncodeMR::create(raw_source(page), nullptr);
    const std::vector<uint8_t> mrCode = read_code(mr);
    mr->release();
    std::string bits;
    for (uint8_t b : mrCode) {
        for (int i = 7; i >= 0; --i) {
            bits += ((b >> i) & 1) ? '1' : '0';
        }
    }
    std::string tags;
    // The match covers the 12 bits of an EOL, so the bit at pos + 12 is its tag. The search goes
    // on at pos + 13, just past that tag.
    for (size_t pos = bits.find("000000000001"); pos != std::string::npos;
         pos = bits.find("000000000001", pos + 13)) {
        tags += bits[pos + 12];
    }
    EXPECT_EQ(tags, "10001"
                    "111111");
}

TEST(RstEncodeCCITTNodes, ResetCodesTheImageAgain) {
    const BilevelPage page = rsttest::make_page(PageKind::Random, 90, 40, 0.1, 23);
    RstRoot* node = RstEncodeMR::create(raw_source(page), nullptr);
    ASSERT_NE(node, nullptr);
    auto* reader = dynamic_cast<RstRead*>(node);
    std::vector<uint8_t> buffer(static_cast<size_t>(reader->line_bytes()));
    std::vector<uint8_t> first;
    for (int n = reader->read(buffer.data()); n > 0; n = reader->read(buffer.data())) {
        first.insert(first.end(), buffer.begin(), buffer.begin() + n);
    }
    // The node has been read to its end, where it would go on answering 0. The reset has to lift
    // that state and also take the source back to its first line, or the second pass would come
    // out empty or different.
    reader->reset();
    EXPECT_EQ(read_code(node), first);
    node->release();
}

TEST(RstEncodeCCITTNodes, SkipCountsTheLinesTheSourceSkipped) {
    const BilevelPage page = rsttest::make_page(PageKind::White, 8, 5, 0, 0);
    RstRoot* node = RstEncodeMMR::create(raw_source(page), nullptr);
    auto* reader = dynamic_cast<RstRead*>(node);
    // The answer is the number of lines the source really passed over, not the number asked for: 3
    // of 5 first, then 2 although 10 were requested.
    EXPECT_EQ(reader->skip(3), 3);
    EXPECT_EQ(reader->skip(10), 2) << "only two lines were left";
    std::vector<uint8_t> buffer(static_cast<size_t>(reader->line_bytes()));
    // With every line skipped the read gives 0 at once, so not even the end-of-data marker comes
    // out.
    EXPECT_EQ(reader->read(buffer.data()), 0) << "every line is counted as done";
    node->release();
}

TEST(RstEncodeCCITTNodes, FactoriesRefuseWhatTheyCannotCode) {
    // Each header below departs from a usable 8 by 2 bilevel one in a single field, so a refusal
    // can be put down to that field alone.
    RstHeader gray = bilevel_header(8, 2);
    gray.color_type = RstColorType::gray();
    RstHeader noColourType = bilevel_header(8, 2);
    noColourType.color_type = nullptr;
    RstHeader eightBit = bilevel_header(8, 2);
    eightBit.bits_per_sample = 8;
    RstHeader coded = bilevel_header(8, 2, RstHeader::CODING_MMR);
    RstHeader zeroWidth = bilevel_header(0, 2);
    struct Case {
        const char* why;
        const RstHeader* header; // null: no source at all
        int32_t status;
    };
    const std::vector<Case> cases = {
        {"no source", nullptr, INVALID_PARAM},           {"plain gray, 0 is black", &gray, INVALID_DATA},
        {"no colour type", &noColourType, INVALID_DATA}, {"8 bits per sample", &eightBit, INVALID_DATA},
        {"already coded", &coded, INVALID_DATA},         {"zero width", &zeroWidth, INVALID_DATA},
    };
    const std::vector<std::pair<std::function<RstRoot*(RstRoot*)>, const char*>> factories = {
        {[](RstRoot* s) { return RstEncodeMMR::create(s, nullptr); }, "RstEncodeMMR::create()"},
        {[](RstRoot* s) { return RstEncodeMR::create(s, nullptr); }, "RstEncodeMR::create()"},
        {[](RstRoot* s) { return RstEncodeMH::create(s, nullptr); }, "RstEncodeMH::create()"},
    };
    for (const auto& factory : factories) {
        for (const Case& c : cases) {
            SCOPED_TRACE(factory.second);
            SCOPED_TRACE(c.why);
            // A new recorder for each pair of factory and case starts the count at zero, which is
            // what makes "exactly one report" a meaningful check.
            rsttest::ReportRecorder recorder;
            FakeLineSource* source = c.header ? new FakeLineSource(*c.header, {{0}, {0}}) : nullptr;
            EXPECT_EQ(factory.first(source), nullptr);
            ASSERT_EQ(recorder.all().size(), 1u);
            EXPECT_EQ(recorder.all()[0].status, c.status);
            EXPECT_EQ(recorder.all()[0].text, factory.second);
            if (source) {
                source->release();
            }
        }
    }
}

TEST(RstEncodeCCITTNodes, LineThatCannotBeCodedStopsTheCode) {
    // Line 2 of 4 holds a run beyond the width: it is reported and nothing after it is coded.
    auto runs = [](std::vector<RstRLERun> r) {
        // The pair -1, -1 closes a run line. A line with one run is therefore 16 bytes, and an
        // all-white line is the 8 bytes of the closing pair alone.
        r.push_back(RstRLERun{-1, -1});
        std::vector<uint8_t> bytes(r.size() * 8);
        std::memcpy(bytes.data(), r.data(), bytes.size());
        return bytes;
    };
    // The line size of 72 is nine runs of 8 bytes: 16 pixels hold at most eight separate black
    // runs, and the closing pair needs one more. The second line ends at pixel 40, while the last
    // valid pixel is 15.
    auto* source = new FakeLineSource(bilevel_header(16, 4, RstHeader::CODING_RLE_BILEVEL),
                                      {runs({{1, 3}}), runs({{4, 40}}), runs({{1, 3}}), runs({})}, 72);
    rsttest::ReportRecorder recorder;
    RstRoot* node = RstEncodeMMR::create(source, nullptr);
    ASSERT_NE(node, nullptr);
    auto* reader = dynamic_cast<RstRead*>(node);
    std::vector<uint8_t> buffer(static_cast<size_t>(reader->line_bytes()));
    int reads = 0;
    // The first line costs 12 bits: 001 for horizontal mode, 000111 for white 1, 10 for black 3
    // and 1 for the white rest. One byte can come out and 4 bits stay pending; the bad second line
    // then ends the code.
    while (reader->read(buffer.data()) > 0) {
        ++reads;
    }
    EXPECT_LE(reads, 1) << "at most the first line's bytes come out";
    EXPECT_EQ(reader->read(buffer.data()), 0);
    ASSERT_EQ(recorder.all().size(), 1u);
    EXPECT_EQ(recorder.all()[0].status, INVALID_DATA);
    EXPECT_EQ(recorder.all()[0].text, "RstEncodeMMRLine::encode_line()");
    // The position is read before the node is released, because the test keeps no hold of its own
    // on the source.
    EXPECT_EQ(source->position(), 2u) << "no line after the bad one was read";
    node->release();
}

TEST(RstEncodeCCITTNodes, ThrowingObserverRaisesTheFailedLine) {
    // The bytes are little-endian 32-bit numbers: first pixel 5, last pixel 3, then the closing
    // pair -1, -1. No recorder is set up here, so the report is expected to arrive as a thrown
    // RstStatus.
    auto* source =
        new FakeLineSource(bilevel_header(8, 2, RstHeader::CODING_RLE_BILEVEL),
                           {{5, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, 40);
    RstRoot* node = RstEncodeMR::create(source, nullptr);
    ASSERT_NE(node, nullptr);
    auto* reader = dynamic_cast<RstRead*>(node);
    std::vector<uint8_t> buffer(static_cast<size_t>(reader->line_bytes()));
    try {
        reader->read(buffer.data());
        ADD_FAILURE() << "a run ending before it starts must be reported";
    } catch (const RstStatus& status) {
        EXPECT_EQ(status.status(), INVALID_DATA);
    }
    // Although the exception cut the first read short, the node has to be in its ended state
    // afterwards and must not try the next line.
    EXPECT_EQ(reader->read(buffer.data()), 0);
    node->release();
}

} // namespace
