/*
 * Checks the LZW decoder stage, and the reader that offers the same decoding through the reader
 * interface, by comparing decoded lines byte for byte with known pixels. The code under test comes
 * from the shared encoder or, where an exact code sequence matters, from codes packed by hand with
 * their widths. The stage tests go through one helper, which builds storage, stream and stage,
 * pulls lines until a read answers below 1, and returns what it saw; the reader tests call the
 * reader's factory directly. Bit order, variant and sub-blocks must be chosen alike on the coding
 * and the decoding side, or the codes cannot be read back.
 */
#include "compactpdf/rst/formats/LZWDecoderStage.h"
#include "compactpdf/rst/formats/RstReadLZW23.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "tests/compactpdf/rst/formats/FormatsTestSupport.h"
#include "tests/compactpdf/rst/formats/LzwTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lzwstagetest {

using formatstest::raised_status;
using formatstest::ReportLog;
using lzwtest::EncodeOptions;
using lzwtest::Variant;

// Lets a unique_ptr own the stream, which is closed through its own function pointer and not by
// delete.
struct StreamCloser {
    void operator()(RillowStream* s) const { s->close(s); }
};
// The stage is released through callback3, so the early return in decode() frees it as well.
struct StageFreer {
    void operator()(VantleStage* s) const { s->callback3(s); }
};

// A stage over bytes, with what it delivered: every line until a read answers below 1, and that answer.
struct Decoded {
    // A copy of the input, which the storage inside decode() reads from.
    std::vector<uint8_t> bytes;
    int32_t status = 0; // the stage's status after construction
    int32_t last = 0;   // the answer of the read that stopped
    // The height callback1 reports, which is the number of lines in the chosen range and not the
    // image height; it stays 0 when construction fails.
    int32_t infoHeight = 0;
    std::vector<uint8_t> out;
    int lines = 0;
};

// Runs one whole decode. The default count is far larger than any image here and relies on the
// stage clamping it to the lines that remain. Locals are destroyed in reverse order, so the stage
// goes before the stream it was given, and the stream before its storage.
Decoded decode(const std::vector<uint8_t>& bytes, int width, int height, int m, LZWVariant variant,
               LZWBitOrder order, int first = 0, int count = 0x7FFFFFFF) {
    Decoded d;
    d.bytes = bytes;
    ByteArrayInputStorage storage(d.bytes.data(), static_cast<int32_t>(d.bytes.size()));
    std::unique_ptr<RillowStream, StreamCloser> stream(rstCreateStreamByRillowInputStorage(&storage));
    const VantleImageInfo info{width, height, (8 << 16) | VANTLE_GRAY, 0, 0};
    std::unique_ptr<VantleStage, StageFreer> stage(
        rstCreateLZWDecoder(stream.get(), first, count, info, width, m, variant, order));
    // A stage can be returned and still carry a failed status, so this is checked before any read;
    // such a result has no lines and last stays 0.
    d.status = stage->status;
    if (d.status < 1)
        return d;
    VantleImageInfo got{};
    stage->callback1(stage.get(), &got);
    d.infoHeight = got.height;
    std::vector<uint8_t> line(static_cast<size_t>(width));
    // The answer that ends the loop is kept in last: 0 after the last line, an error status for
    // damaged code. A line whose read fails is not added to the output.
    for (;;) {
        d.last = stage->callback2(stage.get(), line.data());
        if (d.last < 1)
            break;
        d.out.insert(d.out.end(), line.begin(), line.end());
        ++d.lines;
    }
    return d;
}

// Bytes with long repeats (so that strings grow long and the KwKwK case occurs) and enough variety that the
// table passes every code width.
std::vector<uint8_t> sample_data(size_t n, int alphabet) {
    std::vector<uint8_t> data;
    for (size_t i = 0; data.size() < n; ++i) {
        // The factor 7 spreads neighbouring values and i / 13 shifts the pattern slowly, so it
        // does not simply repeat. With an alphabet of 251, step 12 gives 84 and step 13 gives 91 +
        // 1 = 92.
        const uint8_t v = static_cast<uint8_t>((i * 7 + i / 13) % static_cast<size_t>(alphabet));
        // Every 17th step writes a run of 40 equal bytes, the other steps a single byte, so 17
        // steps give 56 bytes.
        data.insert(data.end(), i % 17 == 0 ? 40 : 1, v);
    }
    // The last run may overshoot. For n = 60 the loop stops at 96 bytes, and the surplus is cut
    // off here.
    data.resize(n);
    return data;
}

TEST(LZWDecoderStage, DecodesWhatEachVariantCodes) {
    struct Row {
        const char* why;
        EncodeOptions options;
        // Must not exceed 2 to the power of the minimum code size, since each byte is coded as a
        // root: 4 values for 2-bit roots, 2 for 1-bit roots.
        int alphabet;
        size_t size;
    };
    const Row rows[] = {
        {"TIFF: MSB first, early change, clear at a full table", {Variant::TIFF, 8, false, true}, 251, 30000},
        {"GIF: LSB first, sub-blocks", {Variant::GIF, 8, true, true}, 251, 30000},
        {"GIF with 2-bit roots", {Variant::GIF, 2, true, true}, 4, 20000},
        {"GIF with 1-bit roots starts at 3 bits", {Variant::GIF, 1, true, true}, 2, 5000},
        {"GIF whose encoder never clears a full table (deferred clear)",
         {Variant::GIF, 8, true, false},
         251,
         60000},
        {"TIFF code LSB first (bit order 1)", {Variant::TIFF, 8, true, true}, 200, 8000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const std::vector<uint8_t> data = sample_data(r.size, r.alphabet);
        std::vector<uint8_t> code = lzwtest::encode(data, r.options);
        const bool gif = r.options.variant == Variant::GIF;
        // Only the GIF variant expects length-prefixed blocks; TIFF code is passed on as one plain
        // run of bytes.
        if (gif)
            code = lzwtest::sub_blocks(code);
        const int width = 100;
        // The sizes are multiples of 100, so the lines cover the whole sample, such as 300 lines
        // for 30000 bytes.
        const int height = static_cast<int>(r.size) / width;
        const Decoded d =
            decode(code, width, height, r.options.minCodeSize, gif ? LZWVariant::GIF : LZWVariant::TIFF,
                   r.options.lsbFirst ? LZWBitOrder::LSB_FIRST : LZWBitOrder::MSB_FIRST);
        ASSERT_EQ(d.status, RST_TRUE);
        EXPECT_EQ(d.lines, height);
        EXPECT_EQ(d.last, RST_FALSE) << "a read past the last line answers 0";
        // Compared inside EXPECT_TRUE, so a mismatch does not print tens of thousands of bytes.
        EXPECT_TRUE(d.out == std::vector<uint8_t>(data.begin(), data.begin() + width * height));
    }
}

TEST(LZWDecoderStage, CodeWidthGrowsWhereEachVariantSays) {
    // m = 8: clear 256, end 257, first free 258. Each code after the first adds one entry, so after the
    // first code and k more, the next free code is 258 + k. TIFF widens to 10 bits when it reaches 511
    // (k = 253), GIF when it reaches 512 (k = 254).
    struct Row {
        const char* why;
        LZWVariant variant;
        // Data codes sent at 9 bits after the clear code, which is k + 1 because the first one
        // adds no entry.
        int nineBitCodes;
        bool lsb;
    };
    const Row rows[] = {
        {"TIFF widens at 511", LZWVariant::TIFF, 254, false},
        {"GIF widens at 512", LZWVariant::GIF, 255, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<std::pair<int, int>> codes{{256, 9}};
        std::vector<uint8_t> expected;
        // Every code is a root and stands for one byte, so the expected output does not depend on
        // the table's contents, only on how many entries it has.
        for (int i = 0; i < r.nineBitCodes; ++i) {
            codes.push_back({i % 256, 9});
            expected.push_back(static_cast<uint8_t>(i % 256));
        }
        // The first 10-bit code. A decoder that widens one code early or late takes the wrong
        // number of bits around here and loses the 7.
        codes.push_back({7, 10});
        expected.push_back(7);
        codes.push_back({257, 10});
        std::vector<uint8_t> code = lzwtest::pack(codes, r.lsb);
        // The GIF code takes 291 bytes, so blocks of 200 split it in two. The first block's 1600
        // bits end 7 bits into a 9-bit code, which must be joined across the boundary.
        if (r.variant == LZWVariant::GIF)
            code = lzwtest::sub_blocks(code, 200);
        const int n = static_cast<int>(expected.size());
        const Decoded d =
            decode(code, n, 1, 8, r.variant, r.lsb ? LZWBitOrder::LSB_FIRST : LZWBitOrder::MSB_FIRST);
        ASSERT_EQ(d.lines, 1);
        EXPECT_EQ(d.out, expected);
    }
}

TEST(LZWDecoderStage, OneBitRootsUseThreeBitCodesAndTheUndefinedCode) {
    // m = 1: clear 2, end 3, first free 4, width 3 (growing at 8). Codes 1, 0 define 4 = "1 0"; code 4
    // gives "1 0" and defines 5 = "0 1"; code 6, the next free code, is the previous string plus its own
    // first byte, "1 0 1"; the end code is still 3 bits wide.
    const std::vector<uint8_t> code =
        lzwtest::sub_blocks(lzwtest::pack({{2, 3}, {1, 3}, {0, 3}, {4, 3}, {6, 3}, {3, 3}}, true));
    // The width of 7 is the sum of the string lengths, 1 + 1 + 2 + 3.
    const Decoded d = decode(code, 7, 1, 1, LZWVariant::GIF, LZWBitOrder::LSB_FIRST);
    ASSERT_EQ(d.lines, 1);
    EXPECT_EQ(d.out, (std::vector<uint8_t>{1, 0, 1, 0, 1, 0, 1}));
}

TEST(LZWDecoderStage, FullTableWithoutClearKeepsDecoding) {
    // Fill the table to 4096 with GIF codes and then go on with known codes at 12 bits, no clear code:
    // the decoder keeps the table as it stands.
    std::vector<std::pair<int, int>> codes{{256, 9}};
    std::vector<uint8_t> expected;
    // Follows the decoder's table: the first code after the clear adds no entry, so counting
    // starts at 258 and each later code adds one.
    int nextFree = 258;
    int width = 9;
    codes.push_back({0, width});
    expected.push_back(0);
    while (nextFree < 4096) {
        const int root = nextFree % 256;
        codes.push_back({root, width});
        expected.push_back(static_cast<uint8_t>(root));
        ++nextFree;
        // The code that brings the count to 512 is still 9 bits wide and the next one has 10. The
        // same happens at 1024 and 2048, and the width then stays at 12 although the table reaches
        // 4096.
        if (nextFree == (1 << width) && width < 12)
            ++width;
    }
    ASSERT_EQ(width, 12);
    // These codes arrive with no free entry left. They must still decode as roots, without a wider
    // code or a new entry.
    for (int i = 0; i < 5; ++i) {
        codes.push_back({65, 12});
        expected.push_back(65);
    }
    codes.push_back({257, 12});
    const std::vector<uint8_t> code = lzwtest::sub_blocks(lzwtest::pack(codes, true));
    const int n = static_cast<int>(expected.size());
    const Decoded d = decode(code, n, 1, 8, LZWVariant::GIF, LZWBitOrder::LSB_FIRST);
    ASSERT_EQ(d.lines, 1) << "status " << d.last;
    EXPECT_EQ(d.out, expected);
}

TEST(LZWDecoderStage, DamagedCodeFailsTheLineItCannotComplete) {
    struct Row {
        const char* why;
        std::vector<std::pair<int, int>> codes;
        // Selects GIF with sub-blocks and LSB-first codes; otherwise the code is plain TIFF, MSB
        // first.
        bool blocks;
        // Lines delivered before the failure. Code 258 straight after a clear has no entry behind
        // it, so that row delivers none.
        int goodLines;
    };
    // width 2: the first line is 'A' 'B'; the damage lands in the second.
    const Row rows[] = {
        {"code beyond the next free one", {{256, 9}, {65, 9}, {66, 9}, {300, 9}}, false, 1},
        {"first code after a clear is not a root", {{256, 9}, {258, 9}, {66, 9}}, false, 0},
        {"end code before the last line", {{256, 9}, {65, 9}, {66, 9}, {257, 9}}, false, 1},
        {"code stops without an end code", {{256, 9}, {65, 9}, {66, 9}}, false, 1},
        {"GIF block terminator inside the image", {{256, 9}, {65, 9}, {66, 9}, {67, 9}}, true, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<uint8_t> code = lzwtest::pack(r.codes, r.blocks);
        if (r.blocks) {
            // Three codes fill four bytes: the block of four bytes ends before the fourth code is complete.
            code.resize(4);
            code = lzwtest::sub_blocks(code);
        }
        const Decoded d = decode(code, 2, 3, 8, r.blocks ? LZWVariant::GIF : LZWVariant::TIFF,
                                 r.blocks ? LZWBitOrder::LSB_FIRST : LZWBitOrder::MSB_FIRST);
        EXPECT_EQ(d.lines, r.goodLines);
        // Running out of code counts as damage too: the answer is an error and not the 0 that
        // marks a normal end.
        EXPECT_EQ(d.last, INVALID_DATA);
        if (r.goodLines == 1) {
            EXPECT_EQ(d.out, (std::vector<uint8_t>{65, 66}));
        }
    }
}

TEST(LZWDecoderStage, LineRangeAndArguments) {
    const std::vector<uint8_t> data = sample_data(40, 50); // 4 lines of 10
    const std::vector<uint8_t> code = lzwtest::encode(data, {Variant::TIFF, 8, false, true});
    {
        SCOPED_TRACE("from line 1 for 2 lines");
        const Decoded d = decode(code, 10, 4, 8, LZWVariant::TIFF, LZWBitOrder::MSB_FIRST, 1, 2);
        EXPECT_EQ(d.infoHeight, 2);
        EXPECT_EQ(d.out, std::vector<uint8_t>(data.begin() + 10, data.begin() + 30));
    }
    {
        SCOPED_TRACE("a first line beyond the image is the last line; the count is clamped");
        const Decoded d = decode(code, 10, 4, 8, LZWVariant::TIFF, LZWBitOrder::MSB_FIRST, 9, 5);
        EXPECT_EQ(d.infoHeight, 1);
        EXPECT_EQ(d.out, std::vector<uint8_t>(data.begin() + 30, data.end()));
    }
    struct Row {
        const char* why;
        int first;
        int count;
        int m;
        int32_t status;
    };
    const Row rows[] = {
        {"negative first line", -1, 4, 8, INVALID_PARAM},
        {"no lines", 0, 0, 8, INVALID_PARAM},
        {"minimum code size 0", 0, 4, 0, INVALID_DATA},
        {"minimum code size 9", 0, 4, 9, INVALID_DATA},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // These arguments are refused at construction, so only the status is looked at. A bad code
        // size is INVALID_DATA here, while the reader's factory answers INVALID_PARAM for it.
        EXPECT_EQ(decode(code, 10, 4, r.m, LZWVariant::TIFF, LZWBitOrder::MSB_FIRST, r.first, r.count).status,
                  r.status);
    }
}

// An 8-bit grey header with one sample per pixel, so a line needs at least as many bytes as the
// image is wide.
RstHeader lzw_header(int width, int height, int32_t coding) {
    RstHeader h;
    h.width = width;
    h.height = height;
    h.bits_per_sample = 8;
    h.samples_per_pixel = 1;
    h.coding = coding;
    h.color_type = RstColorType::gray();
    return h;
}

TEST(RstReadLZW23, ReadsLinesAndResetsToTheStart) {
    ReportLog log;
    const std::vector<uint8_t> data = sample_data(60, 30);
    std::vector<uint8_t> code = lzwtest::encode(data, {Variant::TIFF, 8, false, true});
    ByteArrayInputStorage storage(code.data(), static_cast<int32_t>(code.size()));
    // Bit order 0 is MSB first, matching the encoder option lsbFirst = false above.
    RstRead* reader =
        RstReadLZW23::create(&storage, lzw_header(12, 5, RstHeader::CODING_TIFF_LZW), 12, 8, 0, 1);
    ASSERT_NE(reader, nullptr);
    const RstHeader h(reader);
    // The reader describes what it delivers and not what is stored, so LZW input is reported as
    // raw.
    EXPECT_EQ(h.coding, RstHeader::CODING_RAW);
    EXPECT_EQ(h.color_type, RstColorType::gray());
    auto lines = formatstest::read_all(reader);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4], std::vector<uint8_t>(data.begin() + 48, data.end()));
    reader->reset();
    lines = formatstest::read_all(reader);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], std::vector<uint8_t>(data.begin(), data.begin() + 12));
    reader->release();
}

TEST(RstReadLZW23, CreateChecksArgumentsInOrder) {
    std::vector<uint8_t> code{0x80, 0x00};
    ByteArrayInputStorage storage(code.data(), static_cast<int32_t>(code.size()));
    // The valid header; each row below departs from a valid call in one argument or header field,
    // so the status can be traced to it.
    const RstHeader good = lzw_header(12, 5, RstHeader::CODING_GIF_LZW);
    RstHeader noColour = good;
    noColour.color_type = nullptr;
    RstHeader zeroHeight = good;
    zeroHeight.height = 0;
    const RstHeader raw = lzw_header(12, 5, RstHeader::CODING_RAW);
    struct Row {
        const char* why;
        InputStorage* storage;
        RstHeader header;
        int lineBytes;
        int m;
        int order;
        int32_t status;
    };
    // Faults in the call's own arguments give INVALID_PARAM, faults inside the header
    // INVALID_DATA.
    const Row rows[] = {
        {"null storage", nullptr, good, 12, 8, 0, INVALID_PARAM},
        {"no line bytes", &storage, good, 0, 8, 0, INVALID_PARAM},
        {"fewer line bytes than the width", &storage, good, 11, 8, 0, INVALID_PARAM},
        {"minimum code size 0", &storage, good, 12, 0, 0, INVALID_PARAM},
        {"minimum code size 9", &storage, good, 12, 9, 0, INVALID_PARAM},
        {"bit order 2", &storage, good, 12, 8, 2, INVALID_PARAM},
        {"no colour type", &storage, noColour, 12, 8, 0, INVALID_DATA},
        {"height 0", &storage, zeroHeight, 12, 8, 0, INVALID_DATA},
        {"not LZW code", &storage, raw, 12, 8, 0, INVALID_DATA},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // A new log for each row, so a report from an earlier row cannot satisfy the check below.
        ReportLog log;
        EXPECT_EQ(
            raised_status([&] { RstReadLZW23::create(r.storage, r.header, r.lineBytes, r.m, r.order, 0); }),
            r.status);
        EXPECT_TRUE(log.has(r.status, "RstReadLZW23::create()"));
    }
}

} // namespace lzwstagetest
