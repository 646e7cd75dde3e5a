#include "compactpdf/rst/bilevel/RstEncodeJBIGT43Option.h"
#include "compactpdf/rst/bilevel/RstEncodeJBIGT85Option.h"
#include "compactpdf/rst/bilevel/RstPushWriteT85.h"
#include "compactpdf/rst/bilevel/RstReadJBIGT43.h"
#include "compactpdf/rst/bilevel/RstReadJBIGT85.h"
#include "compactpdf/rst/bilevel/RstWriteJBIGT85.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstReadCodeTiles.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstWrite.h"

#include "tests/compactpdf/rst/bilevel/BilevelPage.h"
#include "tests/compactpdf/rst/bilevel/CcittDecodeSupport.h"
#include "tests/compactpdf/rst/ops/FakeLineSource.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "tests/compactpdf/rst/framework/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using rsttest::BilevelPage;
using rsttest::DecodeReports;
using rsttest::PageKind;

rsttest::FakeLineSource* page_source(const BilevelPage& page, int bits = 1) {
    RstHeader h = rsttest::make_header(page.width, page.height, bits, 1);
    h.color_type = RstColorType::gray_reverse();
    std::vector<std::vector<uint8_t>> lines;
    for (int y = 0; y < page.height; ++y) {
        lines.emplace_back(page.row(y), page.row(y) + page.row_bytes());
    }
    return new rsttest::FakeLineSource(h, lines, page.row_bytes());
}

/// The stream the writer node makes of page.
std::vector<uint8_t> write_t85(const BilevelPage& page, const RstEncodeJBIGT85Option* option,
                               bool reverse = false) {
    MemoryOutputStorage out(8192);
    RstRoot* node = RstWriteJBIGT85::create(page_source(page), &out, option, reverse);
    EXPECT_NE(node, nullptr);
    if (node == nullptr) {
        return {};
    }
    auto* writer = dynamic_cast<RstWrite*>(node);
    int steps = 0;
    while (writer->write() && steps < 1000000) {
        ++steps;
    }
    node->release();
    const std::vector<uint8_t> bytes = pipelinetest::stored_bytes(out);
    return bytes;
}

/// Every line the reader delivers, as a page.
BilevelPage read_lines(RstRead* reader, int width) {
    BilevelPage page;
    page.width = width;
    std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
    for (int n = reader->read(line.data()); n > 0; n = reader->read(line.data())) {
        EXPECT_EQ(n, (width + 7) / 8);
        page.bits.insert(page.bits.end(), line.begin(), line.begin() + n);
        ++page.height;
    }
    EXPECT_EQ(reader->read(line.data()), 0) << "after the last line";
    return page;
}

TEST(RstJBIGT85Nodes, WrittenStreamsReadBackToTheSameLines) {
    struct Case {
        const char* why;
        PageKind kind;
        int width;
        int height;
        std::unique_ptr<RstEncodeJBIGT85Option> option;
    };
    Case cases[] = {
        {"defaults", PageKind::Text, 301, 100, nullptr},
        {"two-line template and prediction in stripes of 16", PageKind::Text, 640, 90,
         std::make_unique<RstEncodeJBIGT85Option>(16, 0, 0x48)},
        {"unused option bits are dropped", PageKind::Random, 77, 20,
         std::make_unique<RstEncodeJBIGT85Option>(0, 0, 0x97)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const BilevelPage page = rsttest::make_page(c.kind, c.width, c.height, 0.2, 2);
        const std::vector<uint8_t> code = write_t85(page, c.option.get());
        ASSERT_GE(code.size(), 20u);
        if (c.option && c.option->options == 0x97) {
            EXPECT_EQ(code[19], 0x00) << "only LRLTWO, VLENGTH and TPBON reach the header";
            EXPECT_EQ(code[15], 128) << "L0 0 keeps the default";
        }
        ByteArrayInputStorage storage(code.data(), static_cast<int32_t>(code.size()));
        RstReadJBIGT85* reader = RstReadJBIGT85::create(&storage, nullptr);
        ASSERT_NE(reader, nullptr);
        RstHeader h;
        reader->header(h);
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, c.height);
        EXPECT_EQ(h.bits_per_sample, 1);
        EXPECT_EQ(h.samples_per_pixel, 1);
        EXPECT_EQ(h.coding, RstHeader::CODING_RAW);
        EXPECT_EQ(h.color_type, RstColorType::gray_reverse());
        const BilevelPage decoded = read_lines(reader, c.width);
        EXPECT_EQ(decoded.height, c.height);
        EXPECT_EQ(decoded.bits, page.bits);
        reader->reset();
        const BilevelPage again = read_lines(reader, c.width);
        EXPECT_EQ(again.bits, page.bits) << "after reset the image comes again";
        reader->release();
    }
}

TEST(RstJBIGT85Nodes, ReverseBitsWritesEveryByteMirrored) {
    const BilevelPage page = rsttest::make_page(PageKind::Random, 50, 10, 0.3, 8);
    const std::vector<uint8_t> plain = write_t85(page, nullptr);
    const std::vector<uint8_t> mirrored = write_t85(page, nullptr, true);
    ASSERT_EQ(plain.size(), mirrored.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        uint8_t r = 0;
        for (int b = 0; b < 8; ++b) {
            r |= static_cast<uint8_t>(((plain[i] >> b) & 1) << (7 - b));
        }
        ASSERT_EQ(mirrored[i], r) << "byte " << i;
    }
}

TEST(RstJBIGT85Nodes, WriterRefusals) {
    const BilevelPage page = rsttest::make_page(PageKind::Random, 16, 4, 0.3, 1);
    const std::vector<uint8_t> noCode(4, 0);
    ByteArrayInputStorage codeStorage(noCode.data(), 4);
    const RstEncodeJBIGT85Option badMx(128, 200, 0);
    struct Case {
        const char* why;
        std::function<RstRoot*()> source;
        bool storage;
        const RstEncodeJBIGT85Option* option;
        int32_t status;
        std::string text; // empty: any text
    };
    const Case cases[] = {
        {"a 2-bit gray source", [&]() -> RstRoot* { return page_source(page, 2); }, true, nullptr,
         INVALID_DATA, "RstPushWriteT85:create()"},
        {"a source of coded data",
         [&]() -> RstRoot* {
             const RstHeader h = rsttest::make_header(16, 4, 1, 1, RstHeader::CODING_MMR);
             return RstReadCode::create(&codeStorage, h, false);
         },
         true, nullptr, INVALID_OPERATION, "RstWriteJBIGT85::create()"},
        {"a source of coded tiles",
         [&]() -> RstRoot* {
             const RstHeader h = rsttest::make_header(16, 4, 1, 1, RstHeader::CODING_MMR);
             return RstReadCodeTiles::create(&codeStorage, h, {{0, 2}, {2, 2}});
         },
         true, nullptr, INVALID_OPERATION, "RstWriteJBIGT85::create()"},
        {"no storage", [&]() -> RstRoot* { return page_source(page); }, false, nullptr, INVALID_PARAM,
         "RstWriteJBIGT85::create()"},
        {"an MX the coder refuses at its start", [&]() -> RstRoot* { return page_source(page); }, true,
         &badMx, INVALID_PARAM, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DecodeReports reports;
        MemoryOutputStorage out(8192);
        RstRoot* source = c.source();
        EXPECT_EQ(RstWriteJBIGT85::create(source, c.storage ? &out : nullptr, c.option, false), nullptr);
        source->release(); // a refused input stays with its caller
        bool seen = false;
        for (const auto& r : reports.all()) {
            seen = seen || (r.status == c.status && (c.text.empty() || r.text == c.text));
        }
        EXPECT_TRUE(seen) << (reports.all().empty() ? "no report" : reports.all().front().text);
    }
}

// A stream that gives no reader is reported with the reason its header failed, not as a lack of memory.
TEST(RstJBIGReaders, UnreadableStreamsReportWhyTheyFailed) {
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'j', 'b', 'i', 'g'};
    // BIH (T.82, 6.2): DL D P fill, XD, YD, L0, MX MY order options.
    auto bih = [](uint8_t planes, uint32_t xd, uint32_t l0) {
        std::vector<uint8_t> b = {0, 0, planes, 0};
        for (uint32_t v : {xd, uint32_t{2}, l0}) {
            for (int k = 3; k >= 0; --k) {
                b.push_back(static_cast<uint8_t>(v >> (8 * k)));
            }
        }
        b.insert(b.end(), {0, 0, 0, 0});
        return b;
    };
    struct Row {
        const char* why;
        bool t43;
        std::vector<uint8_t> bytes;
        int32_t status;
    };
    const Row rows[] = {
        {"T.85: eight bytes of text end inside the header", false, text, IO_ERROR},
        {"T.85: a header of two planes (a parameter the coder refuses)", false, bih(2, 8, 2), INVALID_PARAM},
        {"T.85: a header of width 0", false, bih(1, 0, 2), INVALID_PARAM},
        {"T.43: eight bytes of text end inside the first marker segment", true, text, IO_ERROR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        DecodeReports reports;
        ByteArrayInputStorage storage(row.bytes.data(), static_cast<int32_t>(row.bytes.size()));
        RstRead* reader = row.t43 ? static_cast<RstRead*>(RstReadJBIGT43::create(&storage, nullptr))
                                  : static_cast<RstRead*>(RstReadJBIGT85::create(&storage, nullptr));
        EXPECT_EQ(reader, nullptr);
        ASSERT_EQ(reports.all().size(), 2u);
        EXPECT_EQ(reports.all()[0].status, row.status);
        EXPECT_EQ(reports.all()[0].text, row.t43 ? "RstReadJBIGT43" : "RstReadJBIGT85::private_header()");
        EXPECT_EQ(reports.all()[1].status, UNKNOWN_FORMAT);
        EXPECT_EQ(storage.tell(), 0) << "the storage is back where it was";
    }
}

TEST(RstJBIGT85Nodes, UnknownHeightIsAnnouncedAsTheLargest) {
    const std::vector<uint8_t> bih = {0,    0,    1, 0, 0, 0,   0, 8, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0, 0, 0, 128, 0, 0, 0,    0x20};
    ByteArrayInputStorage storage(bih.data(), static_cast<int32_t>(bih.size()));
    RstPrivateHeaderPtr<RstReadJBIGT85Header> header(RstReadJBIGT85::private_header(&storage));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->status, 1);
    EXPECT_EQ(header->width, 8);
    EXPECT_EQ(header->height, 0x7FFFFFFF);
    EXPECT_EQ(header->header.height, 0x7FFFFFFF);
}

TEST(RstEncodeJBIGOptions, KindsFieldsAndClones) {
    const RstEncodeJBIGT43Option t43(128, 0, 200, 1);
    EXPECT_EQ(t43.kind(), 7);
    EXPECT_EQ(t43.options, 1);
    EXPECT_EQ(t43.resolution, 200);
    std::unique_ptr<RstCodingOption> copy(t43.clone());
    auto* t43copy = dynamic_cast<RstEncodeJBIGT43Option*>(copy.get());
    ASSERT_NE(t43copy, nullptr);
    EXPECT_EQ(t43copy->l0, 128);
    EXPECT_EQ(t43copy->resolution, 200);
    EXPECT_EQ(t43copy->options, 1);

    const RstEncodeJBIGT85Option t85(64, 8, 0x48);
    EXPECT_EQ(t85.kind(), 6);
    std::unique_ptr<RstCodingOption> copy85(t85.clone());
    auto* t85copy = dynamic_cast<RstEncodeJBIGT85Option*>(copy85.get());
    ASSERT_NE(t85copy, nullptr);
    EXPECT_EQ(t85copy->l0, 64);
    EXPECT_EQ(t85copy->mx, 8);
    EXPECT_EQ(t85copy->options, 0x48);
}

TEST(RstJBIGT85Nodes, CutStreamEndsTheImageEarlyWithAWarning) {
    const BilevelPage page = rsttest::make_page(PageKind::Random, 200, 64, 0.2, 12);
    const RstEncodeJBIGT85Option option(8, 0, 0);
    std::vector<uint8_t> code = write_t85(page, &option);
    code.resize(code.size() / 2);
    ByteArrayInputStorage storage(code.data(), static_cast<int32_t>(code.size()));
    DecodeReports reports;
    RstReadJBIGT85* reader = RstReadJBIGT85::create(&storage, nullptr);
    ASSERT_NE(reader, nullptr);
    std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
    int lines = 0;
    while (reader->read(line.data()) > 0) {
        ASSERT_TRUE(std::equal(line.begin(), line.begin() + page.row_bytes(), page.row(lines)))
            << "line " << lines;
        ++lines;
    }
    reader->release();
    EXPECT_GT(lines, 0);
    EXPECT_LT(lines, page.height);
    ASSERT_EQ(reports.all().size(), 1u);
    EXPECT_EQ(reports.all()[0].status, REC_INVALID_DATA);
    EXPECT_EQ(reports.all()[0].text, "RstReadJBIGT85::read()");
}

/// A 16-pixel-wide bilevel header (T.82 BIH) with height yd, stripes of l0 lines and the options byte.
std::vector<uint8_t> bih16(uint32_t yd, uint32_t l0, uint8_t options) {
    std::vector<uint8_t> b = {0, 0, 1, 0, 0, 0, 0, 16};
    for (uint32_t v : {yd, l0}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            b.push_back(static_cast<uint8_t>(v >> shift));
        }
    }
    b.insert(b.end(), {0, 0, 0, options});
    return b;
}

// A stripe whose coded data is just its end marker (ESC SDNORM) holds white lines only: the coder is
// fed zero bytes after a marker. NEWLEN (ESC 05 + 4 bytes) announces the real height.
TEST(RstJBIGT85Nodes, ImageEndsAtNewlenOrWhereDataOfUnknownHeightEnds) {
    constexpr uint8_t kTpbon = 0x08, kVlength = 0x20;
    const std::vector<uint8_t> sdnorm = {0xFF, 0x02};
    const std::vector<uint8_t> newlen300 = {0xFF, 0x05, 0x00, 0x00, 0x01, 0x2C};
    auto stream = [](std::vector<uint8_t> head, std::initializer_list<std::vector<uint8_t>> parts) {
        for (const auto& p : parts) {
            head.insert(head.end(), p.begin(), p.end());
        }
        return head;
    };
    struct Case {
        const char* why;
        std::vector<uint8_t> code;
        int lines;
    };
    const Case cases[] = {
        {"unknown height ended by NEWLEN inside the third stripe",
         stream(bih16(0xFFFFFFFF, 128, kTpbon | kVlength), {sdnorm, sdnorm, sdnorm, newlen300}), 300},
        {"unknown height ended by NEWLEN after the last stripe",
         stream(bih16(0xFFFFFFFF, 100, kTpbon | kVlength), {sdnorm, sdnorm, sdnorm, newlen300}), 300},
        {"unknown height, the data ends after the second stripe",
         stream(bih16(0xFFFFFFFF, 128, kTpbon | kVlength), {sdnorm, sdnorm}), 256},
        {"known height shortened by NEWLEN",
         stream(bih16(1000, 1000, kTpbon | kVlength), {sdnorm, newlen300}), 300},
        {"known height without NEWLEN: every announced line", stream(bih16(1000, 1000, kTpbon), {sdnorm}),
         1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DecodeReports reports;
        ByteArrayInputStorage storage(c.code.data(), static_cast<int32_t>(c.code.size()));
        RstReadJBIGT85* reader = RstReadJBIGT85::create(&storage, nullptr);
        ASSERT_NE(reader, nullptr);
        std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
        int lines = 0;
        int black = 0;
        // A bound far above every case: a reader that never ends fails here rather than hanging.
        while (lines < 100000 && reader->read(line.data()) > 0) {
            black += line[0] | line[1];
            ++lines;
        }
        reader->release();
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(black, 0);
        EXPECT_TRUE(reports.all().empty()) << reports.all().front().text;
    }
}

} // namespace
