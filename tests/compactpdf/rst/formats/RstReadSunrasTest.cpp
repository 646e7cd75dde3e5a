/*
 * Builds Sun raster files in memory and checks what the reader and its run-length decoder make of
 * them. A test fills in a SunFields, sun_file() turns it and the bytes after it into a file, and
 * decode() creates the reader chain, collects the lines and releases the chain. Tests of skipping,
 * resetting and refusals drive the nodes directly, so there the storage has to outlive the node,
 * which ends with an explicit release(). Failures are checked twice, by the status raised and by
 * the entry in a ReportLog that names the method reporting it.
 */
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/formats/RstByteDecode.h"
#include "compactpdf/rst/formats/RstReadSunras.h"
#include "compactpdf/rst/formats/RstReadSunrasRaw.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "tests/compactpdf/rst/formats/FormatsTestSupport.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using formatstest::put_be32;
using formatstest::raised_status;
using formatstest::read_all;
using formatstest::ReportLog;
using Lines = std::vector<std::vector<uint8_t>>;

// The defaults describe an acceptable 1 x 1 image of depth 8 without a map, so a test sets just
// the fields it is about.
struct SunFields {
    uint32_t magic = 0x59A66A95u;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 8;
    uint32_t length = 0;
    uint32_t type = 1;
    uint32_t mapType = 0;
    uint32_t mapLength = 0;
};

// Eight 4-byte words make a header of 32 bytes, written in the order of the fields. The tail
// follows as given, with no check against length or mapLength, which lets tests build files whose
// header and data disagree.
std::vector<uint8_t> sun_file(const SunFields& f, const std::vector<uint8_t>& mapAndData) {
    std::vector<uint8_t> out;
    for (uint32_t w : {f.magic, f.width, f.height, f.depth, f.length, f.type, f.mapType, f.mapLength})
        put_be32(out, w);
    out.insert(out.end(), mapAndData.begin(), mapAndData.end());
    return out;
}

// Builds the chain over bytes and answers every line; the chain is released before returning.
Lines decode(const std::vector<uint8_t>& bytes, RstHeader* header = nullptr) {
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    RstRead* node = RstReadSunras::create(&storage, nullptr);
    // An empty answer makes a comparison with expected lines fail instead of crashing on a null
    // node.
    if (node == nullptr)
        return {};
    Lines lines;
    // The node is a plain pointer, so a status raised while reading must pass through here to
    // release it. That has to happen before storage, which the chain reads from, leaves scope.
    try {
        if (header != nullptr)
            node->header(*header);
        lines = read_all(node);
    } catch (...) {
        node->release();
        throw;
    }
    node->release();
    return lines;
}

// Every row departs from the accepted base header, and private_header() is called without building
// a reader, so no pixel data is needed.
TEST(RstReadSunras, ProbeChecksFieldsInOrder) {
    struct Row {
        const char* why;
        SunFields fields;
        int32_t status; // 1 accepted, -12 refused silently, else the reported status
    };
    SunFields base;
    // Works on a copy of base, so a change made for one row can't leak into the next.
    auto with = [&](auto change) {
        SunFields f = base;
        change(f);
        return f;
    };
    const Row rows[] = {
        {"plain 8-bit grey", base, 1},
        {"wrong magic", with([](SunFields& f) { f.magic = 0x59A66A96u; }), UNKNOWN_FORMAT},
        {"width 0", with([](SunFields& f) { f.width = 0; }), INVALID_WIDTH},
        {"negative width", with([](SunFields& f) { f.width = 0x80000000u; }), INVALID_WIDTH},
        {"height 0 (after a bad depth: width is checked first)", with([](SunFields& f) { f.height = 0; }),
         INVALID_HEIGHT},
        {"depth 4", with([](SunFields& f) { f.depth = 4; }), UNKNOWN_DEPTH},
        {"map type 2 with no map is fine", with([](SunFields& f) { f.mapType = 2; }), 1},
        {"map type 0 with a map", with([](SunFields& f) { f.mapLength = 768; }), INVALID_ATTRIBUTE},
        {"RGB map on a 24-bit image", with([](SunFields& f) {
             f.mapType = 1;
             f.depth = 24;
             f.mapLength = 768;
         }),
         INVALID_ATTRIBUTE},
        {"map length not three planes", with([](SunFields& f) {
             f.mapType = 1;
             f.mapLength = 10;
         }),
         INVALID_ATTRIBUTE},
        {"map longer than 256 entries", with([](SunFields& f) {
             f.mapType = 1;
             // 771 is divisible by three, so the three-plane rule lets it pass and only the limit
             // of 256 entries can refuse it.
             f.mapLength = 3 * 257;
         }),
         INVALID_ATTRIBUTE},
        {"type 4", with([](SunFields& f) { f.type = 4; }), UNKNOWN_ATTRIBUTE},
        {"line of 2^31 - 1 pixels x 32 bits", with([](SunFields& f) {
             // The width is still positive as a signed 32-bit number, but at 4 bytes a pixel the
             // line needs 8,589,934,588 bytes, which no int32_t can hold. The refusal therefore
             // comes from the line size, not from the sign.
             f.width = 0x7FFFFFFFu;
             f.depth = 32;
         }),
         INVALID_WIDTH},
    };
    ReportLog log;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Reports left from the previous row could otherwise satisfy log.has() for this one.
        log.clear();
        const std::vector<uint8_t> bytes = sun_file(row.fields, {});
        ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
        RstPrivateHeaderPtr<RstSunrasHeader> header;
        // raised_status() answers 1 when nothing is raised, so an accepted header and a silent
        // refusal both give 1 and are told apart by the header pointer.
        const int32_t raised = raised_status([&] { header.reset(RstReadSunras::private_header(&storage)); });
        if (row.status == 1) {
            EXPECT_EQ(raised, 1);
            ASSERT_TRUE(header);
            EXPECT_EQ(header->status(), 1);
        } else if (row.status == UNKNOWN_FORMAT) {
            // A wrong magic gives a null header with nothing raised and nothing logged, unlike a
            // bad field behind a good magic.
            EXPECT_EQ(raised, 1);
            EXPECT_FALSE(header);
            EXPECT_TRUE(log.all().empty());
        } else {
            EXPECT_EQ(raised, row.status);
            EXPECT_TRUE(log.has(row.status, "RstReadSunras::private_header()"));
        }
    }
}

TEST(RstReadSunras, ShortFileIsNotSunRaster) {
    ReportLog log;
    std::vector<uint8_t> bytes = sun_file(SunFields{}, {});
    // Twenty bytes hold five of the eight header words. The magic is intact, so it is the missing
    // rest that makes private_header() answer null.
    bytes.resize(20);
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(RstReadSunras::private_header(&storage), nullptr);
    EXPECT_TRUE(log.all().empty());
    // The null that private_header() gives silently becomes a raised and logged UNKNOWN_FORMAT in
    // create().
    EXPECT_EQ(raised_status([&] { RstReadSunras::create(&storage, nullptr); }), UNKNOWN_FORMAT);
    EXPECT_TRUE(log.has(UNKNOWN_FORMAT, "RstReadSunras::create()"));
}

TEST(RstReadSunras, OneBitLinesDropThePadByte) {
    ReportLog log;
    SunFields f;
    f.width = 17; // 3 bytes a line, plus one pad byte to keep lines 16-bit aligned
    f.height = 2;
    f.depth = 1;
    f.length = 8;
    // 0xEE stands at offsets 3 and 7, the pad places of the two 4-byte lines, so a pad taken for
    // pixel data would show up in the result.
    const std::vector<uint8_t> data = {0xAA, 0x80, 0x01, 0xEE, 0x0F, 0xFF, 0x80, 0xEE};
    RstHeader h;
    const Lines lines = decode(sun_file(f, data), &h);
    EXPECT_EQ(lines, (Lines{{0xAA, 0x80, 0x01}, {0x0F, 0xFF, 0x80}}));
    EXPECT_EQ(h.bits_per_sample, 1);
    // The bits come through unchanged, as the lines above show. The reversed meaning of 0 and 1 is
    // carried by the colour type alone.
    EXPECT_TRUE(h.color_type->is_gray_reverse());
}

// Uncompressed lines are read by the declared size whatever the stored length says: old files leave it
// wrong or 0, and some writers count the lines without their pad bytes.
TEST(RstReadSunras, UncompressedDataLengthComesFromTheLines) {
    struct Row {
        const char* why;
        uint32_t type;
        uint32_t length;
    };
    const Row rows[] = {
        {"old type, stored length wrong", 0, 1},
        {"standard type, length without the pads", 1, 6},
        {"standard type, length 0", 1, 0},
        {"RGB-order type, length without the pads", 3, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        SunFields f;
        f.width = 3;
        f.height = 2;
        f.type = row.type;
        f.length = row.length;
        // Three pixels and a pad make 4 bytes a line, 8 in all, while the stored lengths are 1, 6
        // and 0. Stopping at 6 would leave the second line with just 4 and 5.
        EXPECT_EQ(decode(sun_file(f, {1, 2, 3, 0, 4, 5, 6, 0})), (Lines{{1, 2, 3}, {4, 5, 6}}));
    }
}

TEST(RstReadSunras, TypeOneReversesChannelsTypeThreeKeepsThem) {
    ReportLog log;
    SunFields f;
    f.width = 1;
    f.height = 1;
    f.depth = 24;
    f.length = 4;
    // One 24-bit pixel takes 3 bytes, so the fourth byte is the pad that makes the line even.
    const std::vector<uint8_t> data = {10, 20, 30, 0};
    f.type = 1;
    EXPECT_EQ(decode(sun_file(f, data)), (Lines{{30, 20, 10}}));
    f.type = 3;
    EXPECT_EQ(decode(sun_file(f, data)), (Lines{{10, 20, 30}}));
}

// The file stores the map as planes and the header gives it as triples: entry 0 takes the first
// byte of each plane, 0x11, 0x21 and 0x31. The table is filled up to 256 entries, so pixel value
// 200 has an entry although the file supplies two.
TEST(RstReadSunras, ShortColourMapIsPaddedWithBlack) {
    ReportLog log;
    SunFields f;
    f.width = 3;
    f.height = 1;
    f.mapType = 1;
    f.mapLength = 6; // two entries: red plane, green plane, blue plane
    f.length = 4;
    // Six map bytes come first, then the three pixels 0, 1 and 200, then the pad of the odd line.
    const std::vector<uint8_t> bytes = sun_file(f, {0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0, 1, 200, 0});
    RstHeader h;
    EXPECT_EQ(decode(bytes, &h), (Lines{{0, 1, 200}}));
    // decode() has released the chain by now, so the header has to keep the table alive by itself.
    ASSERT_TRUE(h.colormap);
    ASSERT_EQ(h.colormap->entries(), 256);
    const uint8_t* t = h.colormap->table();
    EXPECT_EQ(std::vector<uint8_t>(t, t + 6), (std::vector<uint8_t>{0x11, 0x21, 0x31, 0x12, 0x22, 0x32}));
    EXPECT_EQ(std::vector<uint8_t>(t + 3 * 200, t + 3 * 201), (std::vector<uint8_t>{0, 0, 0}));
}

// The headers in these rows are acceptable and the fault lies in the bytes behind them. The text
// in each row pins down which stage notices it.
TEST(RstReadSunras, MalformedData) {
    struct Row {
        const char* why;
        SunFields fields;
        std::vector<uint8_t> tail;
        int32_t status;
        const char* text;
    };
    // Lines of 4 bytes need no pad, so 12 bytes are the whole image. Five bytes fill the first
    // line and give one byte of the second.
    SunFields raw;
    raw.width = 4;
    raw.height = 3;
    raw.length = 12;
    // The map needs 768 bytes and the row supplies 3, so the failure comes from initiate(), before
    // a line is read.
    SunFields mapped = raw;
    mapped.mapType = 1;
    mapped.mapLength = 768;
    // Six coded bytes are promised and two are there, so the source of the code fails with
    // IO_ERROR before the decoder can finish a run.
    SunFields coded = raw;
    coded.type = 2;
    coded.length = 6;
    const Row rows[] = {
        {"data ends in the second line", raw, {1, 2, 3, 4, 5}, IO_ERROR, "RstReadSunrasRaw::read()"},
        {"map longer than the file", mapped, {1, 2, 3}, IO_ERROR, "RstReadSunras::initiate()"},
        {"coded data shorter than its length", coded, {0x80, 0x03}, IO_ERROR, "RstReadSunrasEncode::read()"},
        {"code ends inside the image",
         [&] {
             // With length 3 the code is complete as declared, but 0x80 0x03 7 yields four bytes,
             // one line out of three. That is INVALID_DATA from the decoder, not a failed read.
             SunFields f = coded;
             f.length = 3;
             return f;
         }(),
         {0x80, 0x03, 7},
         INVALID_DATA,
         "RstByteDecode::read()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        // The status travels through the catch in decode(), so these rows also run its release
        // path.
        EXPECT_EQ(raised_status([&] { decode(sun_file(row.fields, row.tail)); }), row.status);
        EXPECT_TRUE(log.has(row.status, row.text));
    }
}

TEST(RstReadSunras, SkipStepsOverPaddedLines) {
    ReportLog log;
    SunFields f;
    f.width = 3;
    f.height = 3;
    f.length = 12;
    const std::vector<uint8_t> bytes = sun_file(f, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0});
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    RstRead* node = RstReadSunras::create(&storage, nullptr);
    ASSERT_NE(node, nullptr);
    // Two lines are 8 bytes with their pads. Counting 6 would put the next read on the byte 6 of
    // the second line.
    EXPECT_EQ(node->skip(2), 2);
    EXPECT_EQ(read_all(node), (Lines{{7, 8, 9}}));
    // reset() returns to the first line of the image, not to the line reached by skip(), so all
    // three lines come again.
    node->reset();
    EXPECT_EQ(read_all(node).size(), 3u);
    node->release();
}

// RstByteDecode over a byte-encoded 8-bit grey image: the code table of the run-length scheme.
TEST(RstByteDecode, DecodesRunsAcrossLinesAndDropsPads) {
    struct Row {
        const char* why;
        uint32_t width;
        uint32_t height;
        std::vector<uint8_t> code;
        Lines lines;
    };
    // The code covers the pads as well, so a line of width 1 uses up two decoded bytes. In the row
    // with 4, 0x80, 0x02, 6 the run stands for three sixes: the first is the pad of line one, the
    // second is the pixel of line two and the third is its pad. In the row before it, four sevens
    // serve as pixel, pad, pixel, pad.
    const Row rows[] = {
        {"0x80 0x00 is one byte 0x80", 1, 1, {0x80, 0x00, 0x00}, {{0x80}}},
        {"0x80 n v is n + 1 copies", 3, 1, {0x80, 0x02, 0x41, 0x00}, {{0x41, 0x41, 0x41}}},
        {"literals", 2, 2, {1, 2, 3, 4}, {{1, 2}, {3, 4}}},
        {"a run goes on into the next line", 2, 2, {0x80, 0x02, 9, 5}, {{9, 9}, {9, 5}}},
        {"odd line: the pad takes one byte of a pending run", 1, 2, {0x80, 0x03, 7}, {{7}, {7}}},
        {"odd line: a run that starts at the pad leaves n", 1, 2, {4, 0x80, 0x02, 6}, {{4}, {6}}},
        {"odd line: 0x80 0x00 as the pad is consumed whole", 1, 2, {4, 0x80, 0x00, 5, 0}, {{4}, {5}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        SunFields f;
        f.width = row.width;
        f.height = row.height;
        f.type = 2;
        // Coded data is bounded by the stored length, unlike uncompressed lines, so it has to
        // match the code here.
        f.length = static_cast<uint32_t>(row.code.size());
        EXPECT_EQ(decode(sun_file(f, row.code)), row.lines);
    }
}

TEST(RstByteDecode, ReadsPastTheHeightAnswerZeroAndResetStartsAgain) {
    ReportLog log;
    SunFields f;
    f.width = 2;
    f.height = 1;
    f.type = 2;
    f.length = 3;
    const std::vector<uint8_t> bytes = sun_file(f, {0x80, 0x01, 3});
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    RstRead* node = RstReadSunras::create(&storage, nullptr);
    ASSERT_NE(node, nullptr);
    uint8_t line[2] = {};
    EXPECT_EQ(node->read(line), 2);
    EXPECT_EQ(node->read(line), 0);
    // The end is lasting: asking again still answers 0 and neither raises nor starts over.
    EXPECT_EQ(node->read(line), 0);
    node->reset();
    // The buffer still holds the threes of the first read, so without clearing it the check of
    // line[1] would prove nothing.
    line[0] = line[1] = 0;
    EXPECT_EQ(node->read(line), 2);
    EXPECT_EQ(line[1], 3);
    node->release();
}

TEST(RstByteDecode, RefusesNullAndUncodedSources) {
    ReportLog log;
    EXPECT_EQ(raised_status([] { RstByteDecode::create(nullptr); }), INVALID_PARAM);
    SunFields f;
    f.length = 1;
    const std::vector<uint8_t> bytes = sun_file(f, {0});
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    // The smart pointer keeps the header, and raw gets a plain pointer to it. Being declared
    // first, the header also outlives raw, which is released at the end of the test.
    RstPrivateHeaderPtr<RstSunrasHeader> header(RstReadSunras::private_header(&storage));
    RstRead* raw = RstReadSunrasRaw::create(&storage, header.get());
    ASSERT_NE(raw, nullptr);
    // raw is still released below, so a refused create() must not have used up the test's own hold
    // on its source.
    EXPECT_EQ(raised_status([&] { RstByteDecode::create(raw); }), INVALID_DATA);
    EXPECT_TRUE(log.has(INVALID_DATA, "RstByteDecode::create()"));
    raw->release();
}

} // namespace
