/*
 * Builds small PNG files in memory and checks what RstReadPNG makes of them: which files it
 * accepts, the layout it gives the samples, the resolution, and its behaviour on damaged or
 * oversized input. Most tests start from a Png description, change a few fields, and let build()
 * turn it into bytes. Those bytes go either to private_header(), which probes the file, or to
 * create(), whose reader delivers the header and then the rows. The statuses raised and the
 * messages in ReportLog tell a silent refusal from an error and from a recoverable one.
 */
#include "compactpdf/rst/formats/RstReadPNG.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "tests/compactpdf/rst/formats/FormatsTestSupport.h"
#include "tests/compactpdf/rst/formats/PngTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

namespace pngreadtest {

using namespace formatstest;
using pngtest::build;
using pngtest::Png;

using Lines = std::vector<std::vector<uint8_t>>;

// Only the rows are set; size, depth and colour type are the defaults of Png, which fit this 4 by
// 2 image of 8-bit grey. Tests that change one of them must keep the rows in step.
Png grey4x2() {
    Png p;
    p.rows = {{0, 50, 100, 150}, {200, 250, 1, 2}};
    return p;
}

// The data of a pHYs chunk is 9 bytes: pixels per unit in x and y, big-endian, then the unit,
// where 1 is the metre and 0 leaves the unit unknown.
std::vector<uint8_t> phys(uint32_t x, uint32_t y, uint8_t unit) {
    std::vector<uint8_t> d;
    put_be32(d, x);
    put_be32(d, y);
    d.push_back(unit);
    return d;
}

TEST(RstReadPNG, ProbeTable) {
    // Three outcomes are told apart: a header with status 1, null with status 1 and nothing
    // logged, and a raised status with a message.
    struct Row {
        const char* why;
        std::vector<uint8_t> bytes;
        int32_t raised; // 1: a header, or null silently when accepted is false
        bool accepted;
    };
    // The vector is taken by value, so cutting it leaves good whole for the other rows.
    auto cut = [](std::vector<uint8_t> v, size_t n) {
        v.resize(n);
        return v;
    };
    // The change is applied to a fresh description before build(), so one row's change does not
    // reach another.
    auto with = [](auto change) {
        Png p = grey4x2();
        change(p);
        return build(p);
    };
    const std::vector<uint8_t> good = build(grey4x2());
    std::vector<uint8_t> badCrc = good;
    // The CRC starts at 29: signature 8, length 4, type 4 and 13 bytes of IHDR data. One flipped
    // bit is enough for a mismatch.
    badCrc[29] ^= 0x01; // the IHDR's CRC
    // A cut at 8 leaves no chunk at all, and one at 20 ends inside the IHDR, after the width.
    // Dimensions that are well-formed but far too large for the file are not refused silently:
    // they raise INVALID_DATA.
    const Row rows[] = {
        {"8-bit grey", good, 1, true},
        {"not PNG", std::vector<uint8_t>(64, 'A'), 1, false},
        {"signature only", cut(good, 8), 1, false},
        {"header chunk cut", cut(good, 20), 1, false},
        {"header chunk damaged", badCrc, 1, false},
        {"cut in the image data: the header is fine", cut(good, good.size() - 20), 1, true},
        {"a 20 KB comment and a zTXt before the image data: skipped", with([](Png& p) {
             p.before = {{"tEXt", std::vector<uint8_t>(20000, 'c')}, {"zTXt", {'k', 0, 0, 0x78, 0x01}}};
         }),
         1, true},
        {"bit depth 3", with([](Png& p) { p.depth = 3; }), 1, false},
        {"width 0", with([](Png& p) { p.width = 0; }), 1, false},
        {"a million rows in a 60-byte file", with([](Png& p) { p.height = 1000000; }), INVALID_DATA, false},
        {"a million columns in a 60-byte file", with([](Png& p) {
             p.width = 1000000;
             p.rows = {};
         }),
         INVALID_DATA, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        ByteArrayInputStorage storage(row.bytes.data(), static_cast<int32_t>(row.bytes.size()));
        RstPrivateHeaderPtr<RstReadPNGHeader> header;
        // The probe reads only as far as it needs for the header, which is why a file cut in its
        // image data is still accepted.
        const int32_t raised = raised_status([&] { header.reset(RstReadPNG::private_header(&storage)); });
        EXPECT_EQ(raised, row.raised);
        EXPECT_EQ(static_cast<bool>(header), row.accepted);
        if (row.raised != 1) {
            EXPECT_TRUE(log.has(row.raised, "RstReadPNG"));
        } else if (!row.accepted) {
            EXPECT_TRUE(log.all().empty()) << "a file that is not PNG is refused silently";
        }
    }
}

// The transformed header and lines of a file.
struct Decoded {
    RstHeader header;
    Lines lines;
};

// Runs the whole path of create(), header() and read_all(). The storage and the reader are gone
// when it returns, yet callers still look at the colormap, so the header in Decoded has to keep
// the map alive by itself.
Decoded decode(const std::vector<uint8_t>& bytes) {
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    RstRootPtr node(RstReadPNG::create(&storage, nullptr));
    Decoded d;
    // A null reader gives a Decoded without lines, so the comparisons of the caller fail rather
    // than this helper.
    if (!node)
        return d;
    auto* reader = node.get_as<RstRead>();
    reader->header(d.header);
    d.lines = read_all(reader);
    return d;
}

TEST(RstReadPNG, TransformedLayouts) {
    ReportLog log;
    {
        SCOPED_TRACE("1-bit grey stays packed");
        Png p;
        p.width = 10;
        p.depth = 1;
        // Ten pixels need two bytes: eight in the first and two in the top bits of the second. In
        // 0xC0 those are 1 and 1, and the other six bits are padding.
        p.rows = {{0xA5, 0xC0}, {0x0F, 0x40}};
        const Decoded d = decode(build(p));
        EXPECT_EQ(d.header.bits_per_sample, 1);
        EXPECT_EQ(d.header.color_type, RstColorType::gray());
        EXPECT_EQ(d.header.coding, RstHeader::CODING_RAW);
        EXPECT_EQ(d.lines, (Lines{{0xA5, 0xC0}, {0x0F, 0x40}}));
    }
    {
        SCOPED_TRACE("2-bit grey becomes 8-bit grey");
        Png p;
        p.depth = 2;
        p.rows = {{0x1B}, {0xE4}}; // 00 01 10 11 / 11 10 01 00
        const Decoded d = decode(build(p));
        EXPECT_EQ(d.header.bits_per_sample, 8);
        // The four levels are spread over the full range by a factor of 85, so 2 becomes 170 and 3
        // becomes 255.
        EXPECT_EQ(d.lines, (Lines{{0, 85, 170, 255}, {255, 170, 85, 0}}));
    }
    {
        SCOPED_TRACE("1-bit palette {black, red}: 8-bit indices with the map");
        Png p;
        p.depth = 1;
        p.colourType = 3;
        // Only the top four bits count for a row of four pixels; 0x50 is 0101 0000 and unpacks to
        // one index per byte, 0 1 0 1.
        p.rows = {{0x50}, {0xA0}}; // 0101 / 1010
        p.before = {{"PLTE", {0, 0, 0, 255, 0, 0}}};
        const Decoded d = decode(build(p));
        EXPECT_EQ(d.header.bits_per_sample, 8);
        EXPECT_EQ(d.header.color_type, RstColorType::rgb());
        ASSERT_TRUE(d.header.colormap);
        // One bit can address two entries, so this map needs no padding, unlike that of the 8-bit
        // palette.
        EXPECT_EQ(d.header.colormap->entries(), 2);
        EXPECT_EQ(d.lines, (Lines{{0, 1, 0, 1}, {1, 0, 1, 0}}));
    }
    {
        SCOPED_TRACE("8-bit palette of 2 entries: padded with black to 256");
        Png p;
        p.colourType = 3;
        p.rows = {{0, 1, 1, 0}, {1, 1, 0, 0}};
        p.before = {{"PLTE", {10, 20, 30, 40, 50, 60}}};
        const Decoded d = decode(build(p));
        ASSERT_TRUE(d.header.colormap);
        // With 256 entries every value of an index byte falls inside the table, even when the
        // file's palette is shorter.
        ASSERT_EQ(d.header.colormap->entries(), 256);
        const uint8_t* t = d.header.colormap->table();
        EXPECT_EQ(std::vector<uint8_t>(t, t + 6), (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
        EXPECT_EQ(std::vector<uint8_t>(t + 6, t + 9), (std::vector<uint8_t>{0, 0, 0}));
        // This is the last byte of the table, offset 767 of 768: the blue of entry 255.
        EXPECT_EQ(t[3 * 255 + 2], 0);
    }
    {
        SCOPED_TRACE("4-bit palette becomes 8-bit RGB without a map");
        Png p;
        p.width = 2;
        p.depth = 4;
        p.colourType = 3;
        // Each byte holds two indices, the left pixel in the high half: 0x01 is entry 0 and then
        // entry 1, which gives 10, 20, 30 and 40, 50, 60.
        p.rows = {{0x01}, {0x10}};
        p.before = {{"PLTE", {10, 20, 30, 40, 50, 60}}};
        const Decoded d = decode(build(p));
        EXPECT_EQ(d.header.samples_per_pixel, 3);
        EXPECT_FALSE(d.header.colormap);
        EXPECT_EQ(d.lines, (Lines{{10, 20, 30, 40, 50, 60}, {40, 50, 60, 10, 20, 30}}));
    }
    {
        SCOPED_TRACE("16-bit RGBA: 8-bit RGB on white, or on the file's background");
        Png p;
        p.width = 2;
        p.height = 1;
        p.depth = 16;
        p.colourType = 6;
        // (0x1234, 0x5678, 0x9ABC) opaque, then black fully transparent
        p.rows = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}};
        Decoded d = decode(build(p));
        EXPECT_EQ(d.header.samples_per_pixel, 3);
        EXPECT_EQ(d.header.bits_per_sample, 8);
        // The opaque pixel keeps the high byte of each sample, 0x1234 becoming 0x12. The
        // transparent one shows the background alone, which is white while the file names none.
        EXPECT_EQ(d.lines, (Lines{{0x12, 0x56, 0x9A, 255, 255, 255}}));
        p.before = {{"bKGD", {0x10, 0x00, 0x20, 0x00, 0x30, 0x00}}}; // 16-bit samples, as the image's
        d = decode(build(p));
        // The background is reduced in the same way, 0x1000 to 0x10, and takes the place of white
        // under the transparent pixel.
        EXPECT_EQ(d.lines, (Lines{{0x12, 0x56, 0x9A, 0x10, 0x20, 0x30}}));
    }
}

TEST(RstReadPNG, Resolution) {
    struct Row {
        const char* why;
        std::vector<uint8_t> chunk; // empty: no pHYs
        int32_t x, y;
    };
    // An inch is 0.0254 m, so 11811 per metre is 299.9994 dpi and 3937 is 99.9998. The result has
    // to be rounded; cutting off the fraction would give 299 and 99.
    const Row rows[] = {
        {"11811 pixels per metre is 300 dpi", phys(11811, 11811, 1), 300, 300},
        {"different x and y", phys(7874, 3937, 1), 200, 100},
        {"unit 0 gives nothing", phys(11811, 11811, 0), 0, 0},
        {"no pHYs", {}, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        Png p = grey4x2();
        if (!row.chunk.empty())
            p.before = {{"pHYs", row.chunk}};
        const std::vector<uint8_t> bytes = build(p);
        ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
        RstPrivateHeaderPtr<RstReadPNGHeader> header(RstReadPNG::private_header(&storage));
        ASSERT_TRUE(header);
        // Starting at -1 shows that resolution() itself writes the 0 when the file gives no usable
        // value.
        int32_t x = -1, y = -1;
        header->info()->resolution(x, y);
        EXPECT_EQ(x, row.x);
        EXPECT_EQ(y, row.y);
    }
}

// libpng warns of damaged ancillary chunks and goes on; so does the reader.
TEST(RstReadPNG, LibpngWarningsAreNotErrors) {
    struct Row {
        const char* why;
        std::string type;
        std::vector<uint8_t> data;
    };
    // A gAMA chunk holds 4 bytes and a pHYs chunk 9, so the first and last rows have a wrong
    // length, while the second has the right length and a value that is out of range.
    const Row rows[] = {
        {"gAMA of 3 bytes (\"gAMA: invalid\")", "gAMA", {0, 0, 1}},
        {"gAMA of 0 (\"gAMA: gamma value out of range\")", "gAMA", {0, 0, 0, 0}},
        {"pHYs of 5 bytes (\"pHYs: invalid\")", "pHYs", {0, 0, 0, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        Png p = grey4x2();
        p.before = {{row.type, row.data}};
        const Decoded d = decode(build(p));
        EXPECT_EQ(d.lines, (Lines{{0, 50, 100, 150}, {200, 250, 1, 2}}));
        // The warnings must not reach the log either, since that would make a readable file look
        // faulty.
        EXPECT_TRUE(log.all().empty());
    }
}

TEST(RstReadPNG, ResetReadsTheSameRowsAgain) {
    ReportLog log;
    const std::vector<uint8_t> bytes = build(grey4x2());
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    RstRootPtr node(RstReadPNG::create(&storage, nullptr));
    ASSERT_TRUE(node);
    auto* reader = node.get_as<RstRead>();
    uint8_t line[4];
    // One row is taken before the reset, so the decoder stands in the middle of the image. Without
    // a true restart, the rows read afterwards would not begin with 0, 50, 100, 150 again.
    ASSERT_EQ(reader->read(line), 4);
    reader->reset();
    EXPECT_EQ(read_all(reader), (Lines{{0, 50, 100, 150}, {200, 250, 1, 2}}));
}

TEST(RstReadPNG, DamagedRowsAreWhiteWithTheRecoverableStatus) {
    ReportLog log;
    Png p = grey4x2();
    // The height has to grow together with the extra row.
    p.height = 3;
    p.rows.push_back({9, 9, 9, 9});
    // The zlib head, the stored block's head and the first row (filter byte and 4 samples) in the first
    // IDAT; the file ends 2 bytes into the second, so the first row decodes and the rest cannot.
    p.firstIdat = 2 + 5 + 5;
    std::vector<uint8_t> bytes = build(p);
    const size_t secondIdatData = 8 + 25 + 12 + p.firstIdat + 12;
    bytes.resize(secondIdatData + 2);
    const Decoded d = decode(bytes);
    // The reader still delivers as many rows as the header announces. Rows it cannot decode are
    // filled with 255, and the status logged is the recoverable one, so decode() runs to its end;
    // a damaged interlaced file, by contrast, gets no reader.
    ASSERT_EQ(d.lines.size(), 3u);
    EXPECT_EQ(d.lines[0], (std::vector<uint8_t>{0, 50, 100, 150}));
    EXPECT_EQ(d.lines[1], (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(d.lines[2], (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_TRUE(log.has(REC_INVALID_CODE, "RstReadPNGNonInterlaced::read()"));
}

TEST(RstReadPNG, FactoryArguments) {
    ReportLog log;
    // Both entry points check the storage pointer before using it.
    EXPECT_EQ(raised_status([] { RstReadPNG::create(nullptr, nullptr); }), INVALID_PARAM);
    EXPECT_EQ(raised_status([] { RstReadPNG::private_header(nullptr); }), INVALID_PARAM);
    const std::vector<uint8_t> garbage(40, 0);
    ByteArrayInputStorage storage(garbage.data(), static_cast<int32_t>(garbage.size()));
    // For bytes that are not PNG the two differ: private_header() returns null silently, as the
    // probe table shows, while create() raises UNKNOWN_FORMAT because its caller expects a reader.
    EXPECT_EQ(raised_status([&] { RstReadPNG::create(&storage, nullptr); }), UNKNOWN_FORMAT);
    EXPECT_TRUE(log.has(UNKNOWN_FORMAT, "RstReadPNG::create()"));
}

// Ancillary chunks are bounded before libpng allocates them: a chunk header that announces gigabytes of
// text in a file of a few bytes is refused at once, whatever kind of chunk it is.
TEST(RstReadPNG, HugeChunkHeadersAreRefusedWithoutTheirMemory) {
    struct Row {
        const char* why;
        const char* type;
        uint32_t length;
    };
    // The lengths stay below the PNG limit of 2^31 - 1, so the number itself is legal and the
    // refusal has to come from a bound on the chunk's size.
    const Row rows[] = {
        {"zTXt of 2 GB right after the header (41 bytes in all)", "zTXt", 0x7FFFFFF0u},
        {"iTXt of 2 GB", "iTXt", 0x7FFFFFF0u},
        {"tEXt of 2 GB", "tEXt", 0x7FFFFFF0u},
        {"iCCP of 1 GB", "iCCP", 0x40000000u},
        {"unknown ancillary chunk of 2 GB", "abCd", 0x7FFFFFF0u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The file is put together by hand because it must stop right after a chunk header:
        // signature 8, IHDR chunk 25, then a length and a type of 4 bytes each make 41.
        std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        std::vector<uint8_t> ihdr;
        put_be32(ihdr, 4);
        put_be32(ihdr, 2);
        // Bit depth 8, then colour type, compression, filter and interlace, all 0: a plain grey
        // image, so nothing in the IHDR gives cause for refusal.
        ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
        pngtest::put_chunk(bytes, "IHDR", ihdr);
        put_be32(bytes, row.length);
        bytes.insert(bytes.end(), row.type, row.type + 4);
        ASSERT_EQ(bytes.size(), 41u);

        ReportLog log;
        ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
        // The peak covers the whole life of the process and does not fall, so only its growth
        // across the call says anything about this file.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        RstPrivateHeaderPtr<RstReadPNGHeader> header;
        // The returned status is left unchecked: the test asks only that no header comes back,
        // quickly and without the memory, whether the refusal is silent or raised.
        raised_status([&] { header.reset(RstReadPNG::private_header(&storage)); });
        const auto took = std::chrono::steady_clock::now() - start;
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_FALSE(header);
        EXPECT_LT(took, std::chrono::seconds(1));
        // ru_maxrss is the peak in KiB: a chunk buffer of the announced size, once touched, shows here.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L * 1024);
    }
}

} // namespace pngreadtest
