/*
 * Builds small BMP files in memory from chosen header fields and checks what the readers make of
 * them: the raised status, the reports, the header with its colour map, and the lines. Most tests
 * fill a Bmp, turn it into bytes with bmp_file() and pass these to decode_bmp(), which creates a
 * mirroring reader, reads it to the end and releases it. Tests that watch single reads, or that
 * need the unmirrored or the DIB reader, create the node themselves. A ReportLog has to be alive
 * before the decoding starts for its reports to be looked up afterwards. Two tests also bound
 * memory and processor time for huge pages.
 */
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/formats/RstReadBMP.h"
#include "compactpdf/rst/formats/RstReadDIB.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "tests/compactpdf/rst/formats/FormatsTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using formatstest::put_le16;
using formatstest::put_le32;
using formatstest::raised_status;
using formatstest::read_all;
using formatstest::ReportLog;
using Lines = std::vector<std::vector<uint8_t>>;

// The fields of a file to build, so that a test names only what matters to it. The defaults
// describe 4 x 2 pixels of 8 bits, uncompressed, but table and data start empty and have to be
// supplied to match.
struct Bmp {
    int32_t width = 4;
    int32_t height = 2;
    uint32_t planes = 1;
    uint32_t bits = 8;
    uint32_t compression = 0;
    // No test here sets this, so the run-length files carry 0 as well.
    uint32_t imageSize = 0;
    // By the BMP format 0 stands for the full table of the depth, 256 entries at 8 bits.
    uint32_t coloursUsed = 0;
    std::vector<uint8_t> table; // stored entries, 4 bytes each (blue, green, red, 0)
    std::vector<uint8_t> data;
};

// A file header, a 40-byte info header, the table and the data; the data offset is computed.
std::vector<uint8_t> bmp_file(const Bmp& b) {
    std::vector<uint8_t> out = {'B', 'M'};
    // With a table of 256 entries this is 14 + 40 + 1024 = 1078.
    const uint32_t offset = 14 + 40 + static_cast<uint32_t>(b.table.size());
    put_le32(out, offset + static_cast<uint32_t>(b.data.size()));
    put_le32(out, 0);
    put_le32(out, offset);
    put_le32(out, 40);
    // The cast keeps the two's complement bits, so a height of -2 is written as FE FF FF FF.
    put_le32(out, static_cast<uint32_t>(b.width));
    put_le32(out, static_cast<uint32_t>(b.height));
    put_le16(out, b.planes);
    put_le16(out, b.bits);
    for (uint32_t v : {b.compression, b.imageSize, 2835u, 2835u, b.coloursUsed, 0u})
        put_le32(out, v);
    out.insert(out.end(), b.table.begin(), b.table.end());
    out.insert(out.end(), b.data.begin(), b.data.end());
    return out;
}

// Entry i is the grey i, so an index and the grey level it stands for are the same number and the
// expected lines can be written as plain indices.
std::vector<uint8_t> grey_table(int entries) {
    std::vector<uint8_t> t;
    for (int i = 0; i < entries; ++i)
        t.insert(t.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0});
    return t;
}

// What one decoding gave. A status of 1 means that nothing was raised; after a failure in create()
// the lines and the header keep their initial state.
struct Decoded {
    int32_t status = 1;
    Lines lines;
    // Tests look at its colour map after the node has been released, so the header must keep the
    // map alive by itself.
    RstHeader header;
};

Decoded decode_bmp(const std::vector<uint8_t>& bytes) {
    Decoded d;
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    RstRead* node = nullptr;
    d.status = raised_status([&] {
        node = RstReadBMP::create(&storage, nullptr, true);
        if (node != nullptr) {
            node->header(d.header);
            // Assigned only once the whole image has been read: if a later line raises, lines
            // stays empty although earlier ones were decoded.
            d.lines = read_all(node);
        }
    });
    if (node != nullptr)
        node->release();
    return d;
}

TEST(RstReadBMP, MalformedHeaders) {
    struct Row {
        const char* why;
        std::vector<uint8_t> file;
        int32_t status;
    };
    // Starts from a valid 4 x 2 image with its full table and 8 data bytes and applies one change,
    // so that the change alone accounts for the status.
    auto with = [](auto change) {
        Bmp b;
        b.table = grey_table(256);
        b.data.assign(8, 0);
        change(b);
        return bmp_file(b);
    };
    std::vector<uint8_t> truncatedInfo = with([](Bmp&) {});
    // Keeps the 14-byte file header and 16 of the 40 info header bytes.
    truncatedInfo.resize(30);
    std::vector<uint8_t> truncatedTable = with([](Bmp&) {});
    // Keeps 25 of the 256 table entries.
    truncatedTable.resize(14 + 40 + 100);
    // Several rows aim at arithmetic that leaves 32 bits. The 0x40000000 colours of the last row
    // take 4 bytes each, which is exactly 2^32 and would wrap to a table of 0 bytes.
    const Row rows[] = {
        {"not BM: silently not a bitmap", {'B', 'A', 0, 0, 0, 0}, UNKNOWN_FORMAT},
        {"info header cut short", truncatedInfo, IO_ERROR},
        {"colour table cut short", truncatedTable, IO_ERROR},
        {"planes 2", with([](Bmp& b) { b.planes = 2; }), UNKNOWN_ATTRIBUTE},
        {"width 0", with([](Bmp& b) { b.width = 0; }), INVALID_WIDTH},
        {"negative width", with([](Bmp& b) { b.width = -4; }), INVALID_WIDTH},
        {"height 0", with([](Bmp& b) { b.height = 0; }), INVALID_HEIGHT},
        {"height INT32_MIN has no absolute value", with([](Bmp& b) { b.height = INT32_MIN; }),
         INVALID_HEIGHT},
        {"bit count 2", with([](Bmp& b) { b.bits = 2; }), UNKNOWN_DEPTH},
        {"pitch beyond 32 bits", with([](Bmp& b) {
             // At 4 bytes a pixel a row needs 8589934588 bytes.
             b.width = 0x7FFFFFFF;
             b.bits = 32;
             b.table.clear();
         }),
         INVALID_WIDTH},
        {"65535 x 65535 from a tiny file", with([](Bmp& b) {
             // Rows of 65536 bytes times 65535 lines make 4294901760 bytes, which still fits 32
             // unsigned bits but not 32 signed ones; the file holds 8 bytes of pixels.
             b.width = 65535;
             b.height = 65535;
         }),
         IO_ERROR},
        {"RLE with a top-down height", with([](Bmp& b) {
             b.compression = 1;
             b.height = -2;
         }),
         INVALID_ATTRIBUTE},
        {"RLE8 on a 4-bit image", with([](Bmp& b) {
             b.compression = 1;
             b.bits = 4;
         }),
         INVALID_ATTRIBUTE},
        {"bit fields on an 8-bit image", with([](Bmp& b) { b.compression = 3; }), INVALID_ATTRIBUTE},
        {"compression 4", with([](Bmp& b) { b.compression = 4; }), UNKNOWN_ATTRIBUTE},
        {"colours used beyond the file", with([](Bmp& b) { b.coloursUsed = 0x40000000; }), IO_ERROR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        const Decoded d = decode_bmp(row.file);
        // A wrong signature is reported under create() alone, while the other failures carry the
        // name of the reader. One name begins with the other, so has() must tell them apart for
        // both checks to hold.
        if (row.status == UNKNOWN_FORMAT) {
            EXPECT_EQ(d.status, UNKNOWN_FORMAT);
            EXPECT_TRUE(log.has(UNKNOWN_FORMAT, "RstReadBMP::create()"));
            EXPECT_FALSE(log.has(UNKNOWN_FORMAT, "RstReadBMP"));
        } else {
            EXPECT_EQ(d.status, row.status);
            EXPECT_TRUE(log.has(row.status, "RstReadBMP"));
        }
    }
}

TEST(RstReadBMP, ColoursUsedBeyondTheIndexRangeKeepsTheReachableEntries) {
    ReportLog log;
    Bmp b;
    b.bits = 1;
    b.width = 8;
    b.height = 1;
    b.coloursUsed = 3; // one more than a 1-bit index reaches
    // Red, green and a grey that no pixel can name. The data offset counts all three entries, so
    // the third must be skipped and not read as pixels.
    b.table = {0, 0, 255, 0, 0, 255, 0, 0, 9, 9, 9, 0};
    b.data = {0x0F, 0, 0, 0};
    const Decoded d = decode_bmp(bmp_file(b));
    ASSERT_EQ(d.status, 1);
    ASSERT_TRUE(d.header.colormap);
    EXPECT_EQ(d.header.colormap->entries(), 2);
    const uint8_t* t = d.header.colormap->table();
    // The file stores blue, green, red, 0; the map delivers red, green, blue without the fourth
    // byte.
    EXPECT_EQ(std::vector<uint8_t>(t, t + 6), (std::vector<uint8_t>{255, 0, 0, 0, 255, 0}));
    EXPECT_EQ(d.lines, (Lines{{0, 0, 0, 0, 1, 1, 1, 1}}));
}

TEST(RstReadBMP, OneBitIsGreyOnlyForABlackAndWhiteTable) {
    struct Row {
        const char* why;
        std::vector<uint8_t> table;
        int bits;     // delivered bits per sample
        bool reverse; // reversed grey (1 is black)
        bool map;     // delivered with a colour map
    };
    // A table of exactly black and white, in either order, is delivered as packed 1-bit grey;
    // other pairs become 8-bit indices with a map. In the row with a single entry the second
    // colour counts as black, which makes it the white, black case.
    const Row rows[] = {
        {"black, white", {0, 0, 0, 0, 255, 255, 255, 0}, 1, false, false},
        {"white, black", {255, 255, 255, 0, 0, 0, 0, 0}, 1, true, false},
        {"black, red", {0, 0, 0, 0, 0, 0, 255, 0}, 8, false, true},
        {"black, black", {0, 0, 0, 0, 0, 0, 0, 0}, 8, false, true},
        {"only white given: the missing entry is black", {255, 255, 255, 0}, 1, true, false},
        {"black, red and a third entry no 1-bit index reaches: skipped, the pixels follow it",
         {0, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0},
         8,
         false,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        Bmp b;
        b.bits = 1;
        b.width = 3;
        b.height = 1;
        // Follows the length of the table, so the pixels start right behind the last entry given.
        b.coloursUsed = static_cast<uint32_t>(row.table.size() / 4);
        b.table = row.table;
        b.data = {0xA0, 0, 0, 0}; // 101
        const Decoded d = decode_bmp(bmp_file(b));
        ASSERT_EQ(d.status, 1);
        EXPECT_EQ(d.header.bits_per_sample, row.bits);
        EXPECT_EQ(static_cast<bool>(d.header.colormap), row.map);
        if (row.map) {
            EXPECT_EQ(d.header.colormap->entries(), 2); // never more entries than 2^bits
        }
        ASSERT_EQ(d.lines.size(), 1u);
        if (row.bits == 1) {
            // Reversed grey is expressed by the colour type alone: the packed byte is 0xA0 for
            // both table orders, its bits not inverted.
            EXPECT_EQ(d.header.color_type->is_gray_reverse(), row.reverse);
            EXPECT_EQ(d.lines[0], (std::vector<uint8_t>{0xA0}));
        } else {
            // With a map each pixel takes a byte of its own, so 101 becomes 1, 0, 1.
            EXPECT_EQ(d.lines[0], (std::vector<uint8_t>{1, 0, 1}));
        }
    }
}

TEST(RstReadBMP, SixteenBitFiveFiveFive) {
    ReportLog log;
    Bmp b;
    b.bits = 16;
    b.width = 2;
    b.height = 1;
    // 0x7FFF white (31 -> 248), 0x7C00 red
    b.data = {0xFF, 0x7F, 0x00, 0x7C};
    const Decoded d = decode_bmp(bmp_file(b));
    ASSERT_EQ(d.status, 1);
    // A 5-bit sample is moved up by three bits, 31 << 3 = 248, and not stretched to 255. The
    // samples come out red first, although red lies in the top bits of the stored word.
    EXPECT_EQ(d.lines, (Lines{{248, 248, 248, 248, 0, 0}}));
}

// RLE8 code tables: what each 4 x 3 image decodes to (top line first), or the status that ends it.
TEST(RstReadBMP, RunLengthCodes) {
    struct Row {
        const char* why;
        std::vector<uint8_t> code;
        int32_t status;
        Lines lines; // top line first
    };
    // Codes fill the image from the bottom line up, so the expected lines read in reverse. In the
    // delta row 01 05 leaves the position at column 1 of the bottom line; the delta 1, 1 moves it
    // to column 2 of the middle line, where 02 06 puts two 6s, and 04 08 then fills the top line.
    // Pixels the delta passes over are 0. The last row stops after the count of a run, before its
    // value.
    const Row rows[] = {
        {"runs, end of line, end of bitmap: the lines left are blank",
         {0x03, 0x41, 0x00, 0x00, 0x01, 0x07, 0x00, 0x01},
         1,
         {{0, 0, 0, 0}, {7, 0, 0, 0}, {0x41, 0x41, 0x41, 0}}},
        {"delta down one from column 1 of the bottom line",
         {0x01, 0x05, 0x00, 0x02, 0x01, 0x01, 0x02, 0x06, 0x00, 0x00, 0x04, 0x08, 0x00, 0x01},
         1,
         {{8, 8, 8, 8}, {0, 0, 6, 6}, {5, 0, 0, 0}}},
        {"absolute run of 3 with its pad byte",
         {0x00, 0x03, 1, 2, 3, 0x00, 0x00, 0x00, 0x00, 0x01},
         1,
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 0}}},
        {"a run beyond the padded row is invalid", {0x09, 0x01, 0x00, 0x00}, INVALID_CODE, {}},
        {"code ends before the image does", {0x04, 0x01, 0x00, 0x00, 0x02}, INVALID_DATA, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        Bmp b;
        b.width = 4;
        b.height = 3;
        b.compression = 1;
        b.coloursUsed = 256;
        b.table = grey_table(256);
        b.data = row.code;
        const Decoded d = decode_bmp(bmp_file(b));
        EXPECT_EQ(d.status, row.status);
        // On failure the report has to name the decoder, which shows that the header was accepted
        // and the code was at fault.
        if (row.status == 1)
            EXPECT_EQ(d.lines, row.lines);
        else
            EXPECT_TRUE(log.has(row.status, "RstDecodeWinRLE8::read()"));
    }
}

TEST(RstReadBMP, RunLengthErrorDeliversNoUnwrittenLine) {
    // Stored bottom-up, read without mirroring: the first line decodes, the second hits a bad run.
    ReportLog log;
    Bmp b;
    b.width = 4;
    b.height = 3;
    b.compression = 1;
    b.table = grey_table(256);
    // Four 9s and an end of line, then a run of 32 pixels for a line of 4.
    b.data = {0x04, 0x09, 0x00, 0x00, 0x20, 0x01};
    const std::vector<uint8_t> bytes = bmp_file(b);
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Without mirroring the stored order is the reading order. A mirroring reader would need the
    // whole image before its first line and would fail without giving any.
    RstRead* node = RstReadBMP::create(&storage, nullptr, false);
    ASSERT_NE(node, nullptr);
    uint8_t line[4] = {};
    // The return value is the number of bytes of the line, here one for each of the 4 pixels.
    EXPECT_EQ(node->read(line), 4);
    EXPECT_EQ(line[3], 9);
    EXPECT_EQ(raised_status([&] { node->read(line); }), INVALID_CODE);
    // After the failure the reader behaves as at its end and gives 0, without raising again or
    // handing out a line.
    EXPECT_EQ(node->read(line), 0);
    node->release();
}

/// The peak resident memory of the process, in KiB.
long bmp_peak_rss_kib() {
    // On Linux ru_maxrss is in KiB. It is a high-water mark that does not fall when memory is
    // freed, so the difference of two calls is the growth beyond the earlier peak.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A bottom-up RLE4 page of 33554437 x 96 pixels whose 12 code bytes end in its second line: the mirror
// gathers the page as the lines come, so the failure costs two lines, not 1.6 GB made and cleared first.
TEST(RstReadBMP, HugePageCutShortCostsOnlyTheLinesItGave) {
    ReportLog log;
    Bmp b;
    // At 4 bits a pixel a row is 16777219 bytes, padded to 16777220; 96 of them are about 1.6 GB.
    b.width = 33554437;
    b.height = 96;
    b.bits = 4;
    b.compression = 2;
    b.coloursUsed = 16;
    b.table = grey_table(16);
    // A run of 5, end of line; an absolute run of 5 with its pad, a run of 8, then the code ends.
    b.data = {0x05, 0x12, 0x00, 0x00, 0x00, 0x05, 0x34, 0x56, 0x70, 0x00, 0x08, 0xEF};
    const long before = bmp_peak_rss_kib();
    const std::clock_t start = std::clock(); // processor time: a busy machine does not count
    const Decoded d = decode_bmp(bmp_file(b));
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    // The code stops without an end of bitmap, so the failure comes from the decoder after the
    // header has been accepted.
    EXPECT_EQ(d.status, INVALID_DATA);
    EXPECT_TRUE(log.has(INVALID_DATA, "RstDecodeWinRLE4::read()"));
    // The limit is 256 MiB: far above the two lines of about 16 MiB each, far below the page.
    EXPECT_LT(bmp_peak_rss_kib() - before, 256 * 1024) << "the whole page was made before its lines came";
    EXPECT_LT(seconds, 5.0);
}

// A valid bottom-up RLE8 page of 16777216 x 96 pixels in a few code bytes: the decoder keeps the code and
// where each line's code starts, not the 1.6 GB page, and lines no code reaches cost only their clearing.
TEST(RstReadBMP, HugeRunLengthPageCostsItsCodeNotItsPicture) {
    ReportLog log;
    Bmp b;
    b.width = 1 << 24;
    b.height = 96;
    b.compression = 1;
    b.coloursUsed = 256;
    b.table = grey_table(256);
    b.data = {
        0xFF, 0x07, 0x00, 0x00,             // stored line 0: 255 pixels of 7, end of line
        0x00, 0x03, 0x01, 0x02, 0x03, 0x00, // stored line 1: absolute 1 2 3 and its pad
        0x00, 0x02, 0x0A, 0x32,             // delta 10 right, 50 down: lines 2 to 50 blank
        0x02, 0x09, 0x00, 0x00,             // stored line 51: two 9s at columns 13 and 14
        0x00, 0x01,                         // end of bitmap: lines 52 to 95 blank
    };
    const std::vector<uint8_t> bytes = bmp_file(b);
    const long before = bmp_peak_rss_kib();
    const std::clock_t start = std::clock(); // processor time: a busy machine does not count
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    RstRead* node = RstReadBMP::create(&storage, nullptr, true);
    ASSERT_NE(node, nullptr);
    // One buffer serves all 96 lines. With zeros the test itself holds about 32 MiB, which counts
    // towards the memory limit below.
    std::vector<uint8_t> line(static_cast<size_t>(b.width));
    const std::vector<uint8_t> zeros(line.size());
    // The longest run is 255 pixels, so whatever is not 0 lies within the first 256 columns; the
    // rest of a line is compared with zeros.
    constexpr size_t kProbe = 256;
    for (int32_t top = 0; top < b.height; ++top) {
        SCOPED_TRACE(top);
        ASSERT_EQ(node->read(line.data()), b.width);
        std::vector<uint8_t> expected(kProbe);
        const int32_t stored = b.height - 1 - top;
        if (stored == 0)
            std::fill(expected.begin(), expected.begin() + 255, 7);
        if (stored == 1)
            expected[0] = 1, expected[1] = 2, expected[2] = 3;
        if (stored == 51)
            expected[13] = 9, expected[14] = 9;
        EXPECT_EQ(std::vector<uint8_t>(line.begin(), line.begin() + kProbe), expected);
        EXPECT_EQ(std::memcmp(line.data() + kProbe, zeros.data(), line.size() - kProbe), 0);
    }
    // Past the last line a read gives 0 and, as the empty log below confirms, reports nothing.
    EXPECT_EQ(node->read(line.data()), 0);
    node->release();
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    EXPECT_TRUE(log.all().empty());
    EXPECT_LT(bmp_peak_rss_kib() - before, 256 * 1024) << "the decoded page was held";
    EXPECT_LT(seconds, 5.0);
}

TEST(RstReadDIB, BareInfoHeaderDataFollowsTheTable) {
    ReportLog log;
    Bmp b;
    b.width = 2;
    b.height = 1;
    b.coloursUsed = 2;
    b.table = grey_table(2);
    b.data = {1, 0, 0, 0};
    std::vector<uint8_t> bytes = bmp_file(b);
    // Without the 14-byte file header no data offset is left, so the pixels have to be found from
    // the sizes alone: 40 bytes of header and 2 entries of 4 bytes put them at byte 48.
    bytes.erase(bytes.begin(), bytes.begin() + 14);
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    RstRead* node = RstReadDIB::create(&storage, nullptr, true);
    ASSERT_NE(node, nullptr);
    // The row is stored as 4 bytes, of which the last two are padding.
    EXPECT_EQ(read_all(node), (Lines{{1, 0}}));
    node->release();
}

} // namespace
