/*
 * Feeds hand-written bytes to two decoding nodes, the PackBits expander and the one that undoes
 * horizontal differencing, and compares the lines delivered with lines worked out by hand. Each
 * test stacks bytes in memory, a code or raw reader, and the node under test. Once its creation
 * succeeds, that node takes over the reader below it and is the one to release. After a refused
 * creation the caller still holds the lower reader and releases it.
 */
#include "compactpdf/rst/colour/RstGrayColorType.h"
#include "compactpdf/rst/colour/RstRGBColorType.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstReadRaw.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/tiff/RstUnPackBits.h"
#include "compactpdf/rst/tiff/RstUndiffHorizontal.h"
#include "tests/compactpdf/rst/tiff/TiffTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Three samples give the RGB colour type and every other count the gray one, so the four-sample
// row further down runs with a gray type.
RstHeader header_of(int width, int height, int bits, int samples, int32_t coding) {
    RstHeader h;
    h.width = width;
    h.height = height;
    h.bits_per_sample = bits;
    h.samples_per_pixel = samples;
    h.coding = coding;
    h.color_type = samples == 3 ? static_cast<const RstColorType*>(RstRGBColorType::instance())
                                : RstGrayColorType::instance();
    return h;
}

/// A decoder over a code reader over bytes; released when the fixture goes.
struct Decoded {
    Decoded(const std::vector<uint8_t>& code, const RstHeader& h)
        : bytes(code), storage(bytes.data(), static_cast<int32_t>(bytes.size())) {
        RstRead* reader = RstReadCode::create(&storage, 5, h, false); // small chunks cross refills
        node = RstUnPackBits::create(reader);
    }
    ~Decoded() {
        if (node != nullptr)
            node->release();
    }
    // Must stay declared before storage: members are built in this order, and storage is given a
    // pointer into this copy, not into the caller's vector.
    std::vector<uint8_t> bytes;
    ByteArrayInputStorage storage;
    RstRead* node = nullptr;
};

// A control byte n up to 127 copies the next n + 1 bytes, one above 128 repeats the next byte 257
// - n times: 0x02 copies 3 bytes, 0xFE (254) repeats 0x44 3 times.
TEST(RstUnPackBitsTest, DecodesLiteralAndRepeatedRuns) {
    struct Row {
        std::vector<uint8_t> code;
        int width;
        int height;
        std::vector<uint8_t> expected;
        const char* why;
    };
    std::vector<uint8_t> long_run(100, 0x55);
    // Two rows of 100: 0x9D (157) gives 100 bytes, 0xE3 (227) gives 30 and 0xBB (187) gives 70.
    std::vector<uint8_t> two_lines = long_run;
    two_lines.insert(two_lines.end(), 30, 0x55);
    two_lines.insert(two_lines.end(), 70, 0x66);
    const Row rows[] = {
        {{0x02, 0x41, 0x42, 0x43, 0xFE, 0x44},
         6,
         1,
         {0x41, 0x42, 0x43, 0x44, 0x44, 0x44},
         "literal then repeat"},
        {{0x80, 0x00, 0x45}, 1, 1, {0x45}, "0x80 is no operation"},
        {{0x9D, 0x55, 0xE3, 0x55, 0xBB, 0x66}, 100, 2, two_lines, "a line of two runs after a line of one"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        tifftest::StatusLog log;
        Decoded d(r.code, header_of(r.width, r.height, 8, 1, RstHeader::CODING_PACKBITS));
        ASSERT_NE(d.node, nullptr);
        // The node announces raw pixels, so that whatever stands above it does not decode again.
        EXPECT_EQ(RstHeader(d.node).coding, RstHeader::CODING_RAW);
        int lines = 0;
        EXPECT_EQ(tifftest::read_all(d.node, &lines), r.expected);
        EXPECT_EQ(lines, r.height);
        EXPECT_FALSE(log.has(REC_INVALID_CODE));
    }
}

// The code of a strip is one stream, as libtiff reads it: a run that passes the end of its row goes on
// into the next row without a word; only a run that passes the end of the last row is cut there, its rest
// dropped, and the data said to be damaged (4), once.
TEST(RstUnPackBitsTest, ARunGoesOnIntoTheNextRowAndOnlyPastTheLastRowIsCut) {
    std::vector<uint8_t> acrossRows(128, 0x55);
    acrossRows.insert(acrossRows.end(), 2, 0x66);
    acrossRows.insert(acrossRows.end(), 70, 0x77);
    std::vector<uint8_t> literalAcross(99, 0x55);
    // The literal's first byte is column 99 of row 0 and the other two open row 1; 99 + 3 + 98
    // fills both rows.
    literalAcross.insert(literalAcross.end(), {0x01, 0x02, 0x03});
    literalAcross.insert(literalAcross.end(), 98, 0x66);
    // 100 + 30 + 128 bytes are coded for 200 places, so 58 of the last run are dropped.
    std::vector<uint8_t> pastTheEnd(100, 0x55);
    pastTheEnd.insert(pastTheEnd.end(), 30, 0x66);
    pastTheEnd.insert(pastTheEnd.end(), 70, 0x77);
    struct Row {
        const char* why;
        std::vector<uint8_t> code;
        std::vector<uint8_t> expected;
        size_t reports;
    };
    const Row rows[] = {
        {"128 bytes of 0x55 fill the first row of 100 and 28 bytes of the second, then 2 of 0x66, 70 of 0x77",
         {0x81, 0x55, 0xFF, 0x66, 0xBB, 0x77},
         acrossRows,
         0},
        {"99 bytes of 0x55, a literal run of 3 across the row boundary, 98 of 0x66",
         {0x9E, 0x55, 0x02, 0x01, 0x02, 0x03, 0x9F, 0x66},
         literalAcross,
         0},
        {"100 of 0x55, 30 of 0x66, then a run of 128 of which the second row takes 70",
         {0x9D, 0x55, 0xE3, 0x66, 0x81, 0x77},
         pastTheEnd,
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        tifftest::StatusLog log;
        Decoded d(r.code, header_of(100, 2, 8, 1, RstHeader::CODING_PACKBITS));
        ASSERT_NE(d.node, nullptr);
        EXPECT_EQ(tifftest::read_all(d.node), r.expected);
        // An exact count also catches a report repeated per row or given for a run that merely
        // crosses into the next row.
        EXPECT_EQ(log.count(REC_INVALID_CODE), r.reports);
    }
}

TEST(RstUnPackBitsTest, ShortLiteralIsFilledAndMissingControlByteIsReportedOnEveryLine) {
    tifftest::StatusLog log;
    // Control byte 3 promises four bytes but one follows: the other three come out as 0xFF and
    // nothing is reported.
    Decoded literal({0x03, 0x01}, header_of(4, 1, 8, 1, RstHeader::CODING_PACKBITS));
    EXPECT_EQ(tifftest::read_all(literal.node), (std::vector<uint8_t>{0x01, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(log.all().empty());

    // One literal byte cannot fill a row of two, and no further control byte follows, so all three
    // rows come up short and report.
    Decoded cut({0x00, 0x07}, header_of(2, 3, 8, 1, RstHeader::CODING_PACKBITS));
    std::vector<uint8_t> line(2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cut.node->read(line.data()), 2) << "every line still answers its size";
    EXPECT_EQ(log.count(REC_INVALID_CODE), 3u);
    // read answers 0 once the height is used up, which is how a caller learns that the image has
    // ended.
    EXPECT_EQ(cut.node->read(line.data()), 0);
}

TEST(RstUnPackBitsTest, RefusesOtherCodings) {
    tifftest::StatusLog log;
    std::vector<uint8_t> code{0};
    ByteArrayInputStorage storage(code.data(), 1);
    RstRead* reader = RstReadCode::create(&storage, header_of(1, 1, 8, 1, RstHeader::CODING_TIFF_LZW), false);
    EXPECT_EQ(RstUnPackBits::create(reader), nullptr);
    EXPECT_TRUE(log.has(INVALID_DATA, "RstUnPackBits::create()"));
    reader->release();
}

TEST(RstUndiffHorizontalTest, RestoresDifferencedLines) {
    struct Row {
        int width;
        int bits;
        int samples;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
        const char* why;
    };
    // Each sample adds to the one a whole pixel earlier: 10 + 246 = 256 wraps to 0, and in the RGB
    // row 11 + 255 = 266 gives 10. In bits, 0xC0 starts 1, 1: the first stays 1, the second
    // becomes 1 xor 1 = 0, hence 0x80.
    const Row rows[] = {
        {4, 8, 1, {10, 0, 0, 246}, {10, 10, 10, 0}, "gray bytes add modulo 256"},
        {8, 1, 1, {0xC0}, {0x80}, "bits exclusive-or with the previous bit"},
        {16, 1, 1, {0x01, 0x00}, {0x01, 0xFF}, "the last bit of a byte carries into the next"},
        {3, 8, 3, {10, 20, 30, 1, 1, 1, 255, 0, 0}, {10, 20, 30, 11, 21, 31, 10, 21, 31}, "RGB per sample"},
        {2, 8, 4, {1, 2, 3, 4, 1, 1, 1, 1}, {1, 2, 3, 4, 2, 3, 4, 5}, "four samples"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // The same coded line twice: a predictor carried over from the first line would spoil the
        // second.
        std::vector<uint8_t> two = r.in;
        two.insert(two.end(), r.in.begin(), r.in.end());
        ByteArrayInputStorage storage(two.data(), static_cast<int32_t>(two.size()));
        const RstHeader h = header_of(r.width, 2, r.bits, r.samples, RstHeader::CODING_RAW);
        RstRead* raw = RstReadRaw::create(&storage, h, static_cast<uint32_t>(r.in.size()), false, false);
        RstRead* node = RstUndiffHorizontal::create(raw);
        ASSERT_NE(node, nullptr);
        std::vector<uint8_t> expected = r.out;
        expected.insert(expected.end(), r.out.begin(), r.out.end());
        EXPECT_EQ(tifftest::read_all(node), expected) << "each line starts afresh";
        node->release();
    }
}

TEST(RstUndiffHorizontalTest, RefusesSixteenBitSamples) {
    tifftest::StatusLog log;
    // Two 16-bit samples fill the four bytes exactly, so the sample depth is left as the ground
    // for refusal.
    std::vector<uint8_t> bytes(4);
    ByteArrayInputStorage storage(bytes.data(), 4);
    RstRead* raw =
        RstReadRaw::create(&storage, header_of(2, 1, 16, 1, RstHeader::CODING_RAW), 4, false, false);
    EXPECT_EQ(RstUndiffHorizontal::create(raw), nullptr);
    EXPECT_TRUE(log.has(INVALID_DATA, "RstUndiffHorizontal::create()"));
    raw->release();
}

} // namespace
