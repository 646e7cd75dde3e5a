#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/tiff/RstReadTIFF.h"
#include "tests/compactpdf/rst/tiff/TiffTestSupport.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
using tifftest::StatusLog;
using tifftest::TiffBuilder;

/// A page reader over built bytes; everything released when it goes.
struct PageReader {
    explicit PageReader(std::vector<uint8_t> b, bool keepCode = false)
        : bytes(std::move(b)), storage(bytes.data(), static_cast<int32_t>(bytes.size())) {
        header.reset(RstReadTIFF::private_header(&storage, RstReadTIFF::kReadFlags));
        if (header)
            reader = RstReadTIFF::create(&storage, header.get(), keepCode);
    }
    ~PageReader() {
        if (reader != nullptr)
            reader->release();
    }
    std::vector<uint8_t> bytes;
    ByteArrayInputStorage storage;
    RstPrivateHeaderPtr<RstReadTIFFHeader> header;
    RstRead* reader = nullptr;
};

TEST(RstReadTIFFTest, NotTiffIsRefusedSilentlyAndCreateReportsUnknownFormat) {
    std::vector<uint8_t> junk{'P', '4', '\n', '1', ' ', '1', '\n', 0};
    ByteArrayInputStorage storage(junk.data(), static_cast<int32_t>(junk.size()));
    StatusLog log;
    EXPECT_EQ(RstReadTIFF::private_header(&storage, RstReadTIFF::kReadFlags), nullptr);
    EXPECT_TRUE(log.all().empty());
    EXPECT_EQ(RstReadTIFF::create(&storage, nullptr, false), nullptr);
    EXPECT_TRUE(log.has(UNKNOWN_FORMAT, "RstReadTIFF::create()"));
}

/// A one-line bilevel page in CCITT compression (2 MH, 3 MR, 4 MMR) of the given width over the page's
/// 16-byte strip, or over a strip of codeBytes zero bytes.
void ccitt_page(TiffBuilder& b, uint32_t compression, uint32_t width, uint32_t codeBytes = 0) {
    b.shorts(0, 258, {1});
    b.shorts(0, 262, {0});
    b.shorts(0, 259, {compression});
    b.longs(0, 256, {width});
    b.longs(0, 257, {1});
    b.longs(0, 278, {1});
    if (codeBytes != 0) {
        b.longs(0, 273, {b.data(std::vector<uint8_t>(codeBytes, 0))});
        b.longs(0, 279, {codeBytes});
    }
}
/// Wider than any CCITT line (2^28 pixels) yet within what 16 KiB of code may hold.
void ccitt_too_wide(TiffBuilder& b, uint32_t compression) {
    ccitt_page(b, compression, 0x10000000u, 16384);
}
/// A G4 page 50,331,648 pixels wide (6 MiB a row), 24 rows in three strips of 8 whose StripByteCounts
/// are missing: each strip reads to the end of the file, whose 12 KiB could hold that width.
void g4_strips_without_counts(TiffBuilder& b) {
    ccitt_page(b, 4, 50331648);
    b.longs(0, 257, {24});
    b.longs(0, 278, {8});
    std::vector<uint32_t> offsets;
    for (int strip = 0; strip < 3; ++strip) {
        offsets.push_back(b.data(std::vector<uint8_t>(4096, 0x80)));
    }
    b.longs(0, 273, offsets);
    b.remove(0, 279);
}

TEST(RstReadTIFFTest, MalformedPagesEndWithAStatus) {
    struct Row {
        void (*edit)(TiffBuilder&);
        int32_t status;
        const char* why;
    };
    const Row rows[] = {
        {[](TiffBuilder& b) {
             b.longs(0, 256, {0x7FFFFFFFu});
             b.longs(0, 257, {0x7FFFFFFFu});
             b.shorts(0, 259, {32773});
         },
         INVALID_WIDTH, "huge width and height in a tiny file are refused before allocating"},
        {[](TiffBuilder& b) { b.longs(0, 257, {1000000}); }, INVALID_DATA,
         "uncompressed rows that cannot all be in the file"},
        {[](TiffBuilder& b) {
             b.shorts(0, 259, {32773});
             b.longs(0, 273, {0x40000000u});
         },
         INVALID_DATA, "the only strip lies past the end of the file"},
        {[](TiffBuilder& b) {
             b.shorts(0, 259, {32773});
             b.longs(0, 257, {0x10000000u});
             b.longs(0, 278, {0x10000000u});
         },
         INVALID_DATA, "more rows than sixteen coded bytes can hold"},
        {[](TiffBuilder& b) { b.shorts(0, 258, {7}); }, INVALID_DEPTH, "seven bits per sample"},
        {[](TiffBuilder& b) {
             b.longs(0, 256, {1});
             b.longs(0, 257, {1});
             b.shorts(0, 262, {6});
             b.shorts(0, 277, {4});
             b.shorts(0, 258, {8, 8, 8, 8});
         },
         INVALID_DEPTH, "a YCbCr page of four samples: YCbCr is three"},
        {[](TiffBuilder& b) { b.shorts(0, 262, {3}); }, INVALID_ATTRIBUTE, "a palette page without ColorMap"},
        {[](TiffBuilder& b) {
             b.shorts(0, 258, {1});
             b.shorts(0, 259, {9});
         },
         IO_ERROR, "a JBIG strip of 16 bytes, shorter than a JBIG header: cut, not out of memory"},
        {[](TiffBuilder& b) { b.shorts(0, 259, {8}); }, UNKNOWN_COMPRESS, "an unknown compression"},
        {[](TiffBuilder& b) {
             b.shorts(0, 259, {32773});
             b.longs(0, 322, {16});
         },
         NOT_IMPLEMENTED, "tiles"},
        // The decoder's line of runs (four bytes a pixel) is held to the largest line: a width its code
        // could fill is still refused before the decoder's buffers are made.
        {[](TiffBuilder& b) { ccitt_too_wide(b, 2); }, INVALID_WIDTH,
         "an MH strip 2^28 wide: 1 GiB of runs a row"},
        {[](TiffBuilder& b) { ccitt_too_wide(b, 3); }, INVALID_WIDTH,
         "an MR strip 2^28 wide: 1 GiB of runs a row"},
        {[](TiffBuilder& b) { ccitt_too_wide(b, 4); }, INVALID_WIDTH,
         "an MMR strip 2^28 wide: 1 GiB of runs a row"},
        {g4_strips_without_counts, INVALID_WIDTH,
         "a G4 page 50,331,648 wide without StripByteCounts: 192 MiB of runs made for every strip"},
        // Run buffers of half a gigabyte each for sixteen bytes of code: refused before they are made.
        {[](TiffBuilder& b) { ccitt_page(b, 2, 1u << 27); }, INVALID_WIDTH,
         "an MH page 2^27 wide in 16 bytes"},
        {[](TiffBuilder& b) { ccitt_page(b, 3, 1u << 27); }, INVALID_WIDTH,
         "an MR page 2^27 wide in 16 bytes"},
        {[](TiffBuilder& b) { ccitt_page(b, 4, 1u << 27); }, INVALID_WIDTH,
         "an MMR page 2^27 wide in 16 bytes"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        TiffBuilder b;
        const uint32_t off = b.data(std::vector<uint8_t>(16, 0x80));
        b.page(4, 4, 8, 1, 1, off, 16);
        r.edit(b);
        StatusLog log(true);
        EXPECT_THROW(
            {
                PageReader p(b.build());
                if (p.reader != nullptr)
                    tifftest::read_all(p.reader);
            },
            RstStatus);
        EXPECT_TRUE(log.has(r.status)) << "expected status " << r.status;
    }
}

TEST(RstReadTIFFTest, PackBitsStripWithoutByteCountReadsToTheEnd) {
    TiffBuilder b(true);
    const uint32_t off = b.data({0xFD, 0x11, 0x03, 1, 2, 3, 4, 0xFD, 0x22});
    b.page(4, 3, 8, 1, 1, off, 0);
    b.shorts(0, 259, {32773});
    StatusLog log;
    PageReader p(b.build());
    ASSERT_NE(p.reader, nullptr);
    EXPECT_EQ(tifftest::read_all(p.reader),
              (std::vector<uint8_t>{0x11, 0x11, 0x11, 0x11, 1, 2, 3, 4, 0x22, 0x22, 0x22, 0x22}));
    EXPECT_FALSE(log.has(REC_INVALID_CODE));
}

TEST(RstReadTIFFTest, StripsThatEndEarlyAreCompletedWithAWarning) {
    // Two strips of two rows each (StripRowCounts), but the image is six rows high.
    TiffBuilder b;
    const uint32_t off = b.data({1, 1, 2, 2, 3, 3, 4, 4});
    b.page(2, 6, 8, 1, 1, off, 4);
    b.longs(0, 278, {2});
    b.longs(0, 273, {off, off + 4});
    b.longs(0, 279, {4, 4});
    b.longs(0, 559, {2, 2});
    StatusLog log;
    PageReader p(b.build());
    ASSERT_NE(p.reader, nullptr);
    int lines = 0;
    EXPECT_EQ(tifftest::read_all(p.reader, &lines),
              (std::vector<uint8_t>{1, 1, 2, 2, 3, 3, 4, 4, 0, 0, 0, 0}));
    EXPECT_EQ(lines, 6);
    EXPECT_TRUE(log.has(REC_INVALID_HEIGHT));
}

// A strip that lies past the end of the file, after rows were delivered: those rows stand, the rest of the
// page is black, and the loss is a warning (a damaged page), not a failure of the whole page.
TEST(RstReadTIFFTest, AStripPastTheEndAfterDeliveredRowsLeavesThemAndWarns) {
    TiffBuilder b;
    const uint32_t off = b.data({1, 2, 3, 4, 5, 6, 7, 8});
    b.page(4, 4, 8, 1, 1, off, 8);
    b.longs(0, 278, {2});
    b.longs(0, 273, {off, 0x40000000u});
    b.longs(0, 279, {8, 8});
    StatusLog log;
    PageReader p(b.build());
    ASSERT_NE(p.reader, nullptr);
    int lines = 0;
    EXPECT_EQ(tifftest::read_all(p.reader, &lines),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(lines, 4);
    EXPECT_TRUE(log.has(-IO_ERROR));
    EXPECT_FALSE(log.has(IO_ERROR));
}

TEST(RstReadTIFFTest, OneBitColourIsWidenedAndCieLabIsCentred) {
    {
        TiffBuilder b;
        const uint32_t off = b.data({0xA0}); // pixel 0 = (1, 0, 1), pixel 1 = (0, 0, 0)
        b.page(2, 1, 1, 3, 2, off, 1);
        PageReader p(b.build());
        ASSERT_NE(p.reader, nullptr);
        EXPECT_EQ(RstHeader(p.reader).bits_per_sample, 8);
        EXPECT_EQ(tifftest::read_all(p.reader), (std::vector<uint8_t>{255, 0, 255, 0, 0, 0}));
    }
    {
        TiffBuilder b;
        const uint32_t off = b.data({50, 0xF6, 10, 0, 0, 0});
        b.page(2, 1, 8, 3, 8, off, 6);
        PageReader p(b.build());
        ASSERT_NE(p.reader, nullptr);
        EXPECT_EQ(tifftest::read_all(p.reader), (std::vector<uint8_t>{50, 0x76, 138, 0, 128, 128}));
    }
}

// Pages with extra samples (alpha, as image tools write RGB + alpha pages) deliver their colour alone,
// composited on white where the extra sample is alpha; the extra samples never shift the pixels.
TEST(RstReadTIFFTest, ExtraSamplesAreTakenOffTheColour) {
    struct Row {
        const char* why;
        uint32_t photometric;
        uint32_t samples;
        std::vector<uint32_t> extra;
        uint32_t predictor;
        std::vector<uint8_t> stored; // three pixels
        std::vector<uint8_t> expected;
    };
    const Row rows[] = {
        {"RGB + unassociated alpha: opaque, half, transparent",
         2,
         4,
         {2},
         1,
         {10, 20, 30, 255, 0, 100, 200, 128, 7, 8, 9, 0},
         {10, 20, 30, 127, 177, 227, 255, 255, 255}},
        {"RGB + associated alpha: the colour is already weighted",
         2,
         4,
         {1},
         1,
         {10, 20, 30, 255, 0, 50, 100, 128, 0, 0, 0, 0},
         {10, 20, 30, 127, 177, 227, 255, 255, 255}},
        {"RGB + a sample of unspecified meaning: dropped",
         2,
         4,
         {0},
         1,
         {10, 20, 30, 1, 40, 50, 60, 2, 70, 80, 90, 3},
         {10, 20, 30, 40, 50, 60, 70, 80, 90}},
        {"RGB + alpha + another extra sample",
         2,
         5,
         {2, 0},
         1,
         {10, 20, 30, 255, 9, 0, 100, 200, 128, 9, 7, 8, 9, 0, 9},
         {10, 20, 30, 127, 177, 227, 255, 255, 255}},
        {"grey + unassociated alpha", 1, 2, {2}, 1, {40, 255, 0, 128, 90, 0}, {40, 127, 255}},
        // White-is-zero grey comes out as the black-is-zero grey it shows, reversed before the alpha
        // lays it over white: a transparent pixel is white, not black.
        {"white-is-zero grey + unassociated alpha",
         0,
         2,
         {2},
         1,
         {40, 255, 255, 128, 90, 0},
         {215, 127, 255}},
        {"white-is-zero grey + associated alpha: black at half is stored weighted, 128",
         0,
         2,
         {1},
         1,
         {40, 255, 128, 128, 0, 0},
         {215, 127, 255}},
        {"white-is-zero grey + a sample of unspecified meaning: dropped",
         0,
         2,
         {0},
         1,
         {40, 1, 255, 2, 0, 3},
         {215, 0, 255}},
        {"RGB + alpha under Predictor 2 on an uncompressed page: stored as they are, not differenced",
         2,
         4,
         {2},
         2,
         {10, 20, 30, 255, 246, 236, 226, 255, 1, 1, 1, 0},
         {10, 20, 30, 246, 236, 226, 255, 255, 255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        TiffBuilder b;
        const uint32_t off = b.data(row.stored);
        const std::size_t i =
            b.page(3, 1, 8, row.samples, row.photometric, off, static_cast<uint32_t>(row.stored.size()));
        b.shorts(i, 338, row.extra);
        b.shorts(i, 317, {row.predictor});
        StatusLog log;
        PageReader p(b.build());
        ASSERT_NE(p.reader, nullptr);
        const RstHeader h(p.reader);
        EXPECT_EQ(h.samples_per_pixel, row.photometric == 2 ? 3 : 1);
        EXPECT_EQ(h.bits_per_sample, 8);
        ASSERT_NE(h.color_type, nullptr);
        EXPECT_FALSE(h.color_type->is_gray_reverse()) << "the samples delivered are black-is-zero";
        EXPECT_EQ(tifftest::read_all(p.reader), row.expected);
        EXPECT_TRUE(log.all().empty()) << log.all().front().text;
    }
}

// A Predictor belongs to the coders that define one (LZW, Deflate): on an uncompressed or PackBits page
// the tag means nothing and the rows are read as stored, as libtiff reads them, not summed along the row.
TEST(RstReadTIFFTest, APredictorIsUndoneOnlyUnderTheCodersThatDefineIt) {
    const std::vector<uint8_t> rows = {10, 20, 30, 40, 250, 5, 5, 5};
    struct Row {
        const char* why;
        uint32_t compression;
        std::vector<uint8_t> stored;
    };
    const Row table[] = {
        {"uncompressed", 1, rows},
        {"PackBits, one literal run a row", 32773, {3, 10, 20, 30, 40, 3, 250, 5, 5, 5}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.why);
        TiffBuilder b;
        const uint32_t off = b.data(row.stored);
        const std::size_t i = b.page(4, 2, 8, 1, 1, off, static_cast<uint32_t>(row.stored.size()));
        b.shorts(i, 259, {row.compression});
        b.shorts(i, 317, {2});
        StatusLog log;
        PageReader p(b.build());
        ASSERT_NE(p.reader, nullptr);
        EXPECT_EQ(tifftest::read_all(p.reader), rows);
        EXPECT_TRUE(log.all().empty()) << log.all().front().text;
    }
}

/// A storage over bytes that counts the reads made of it.
class CountingStorage : public ByteArrayInputStorage {
public:
    CountingStorage(const uint8_t* data, int32_t size) : ByteArrayInputStorage(data, size) {}
    int get() override {
        ++reads;
        return ByteArrayInputStorage::get();
    }
    int32_t read(void* buf, int32_t n) override {
        ++reads;
        return ByteArrayInputStorage::read(buf, n);
    }
    int reads = 0;
};

// A directory's large blocks of values (an ICC profile of 200 KB, the offsets and byte counts of 1000
// strips, as Ghostscript writes its CMYK pages) are read in one go each, not a value at a time: a page
// refused for its colours costs a few reads of its file, not hundreds of thousands. Big-endian values
// come out in the machine's order.
TEST(RstReadTIFFTest, LargeBlocksOfADirectoryAreReadInOneGo) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        TiffBuilder b(bigEndian);
        std::vector<uint8_t> profile(200000);
        for (size_t k = 0; k < profile.size(); ++k)
            profile[k] = static_cast<uint8_t>(k * 7 + k / 256);
        const uint32_t off = b.data(std::vector<uint8_t>(1000 * 4, 0x55));
        const std::size_t i = b.page(1, 1000, 8, 4, 5, off, 4);
        std::vector<uint32_t> offsets;
        std::vector<uint32_t> counts(1000, 4);
        for (uint32_t r = 0; r < 1000; ++r)
            offsets.push_back(off + 4 * r);
        b.longs(i, 273, offsets);
        b.longs(i, 278, {1});
        b.longs(i, 279, counts);
        b.raw(i, 34675, 7, static_cast<uint32_t>(profile.size()), profile);
        const std::vector<uint8_t> bytes = b.build();
        CountingStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
        RstPrivateHeaderPtr<RstReadTIFFHeader> header(
            RstReadTIFF::private_header(&storage, RstReadTIFF::kReadFlags));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->inter_color_profile, profile);
        EXPECT_EQ(header->strip_offsets, offsets);
        EXPECT_EQ(header->strip_byte_counts, counts);
        EXPECT_LT(storage.reads, 500) << "reads of the file for one directory";
    }
}

TEST(RstReadTIFFTest, SubsampledUncompressedYCbCrIsUpsampled) {
    struct Row {
        std::vector<uint32_t> subsampling;
        uint32_t width;
        uint32_t height;
        std::vector<uint8_t> stored;
        std::vector<uint8_t> expected;
        const char* why;
    };
    const Row rows[] = {
        {{2, 1},
         3,
         1,
         {0x10, 0x20, 0x80, 0x90, 0x30, 0x31, 0x81, 0x91},
         {0x10, 0x80, 0x90, 0x20, 0x80, 0x90, 0x30, 0x81, 0x91},
         "4:2:2 with the last unit cut at the width"},
        {{2, 2},
         2,
         4,
         {1, 2, 3, 4, 100, 200, 5, 6, 7, 8, 101, 201},
         {1, 100, 200, 2, 100, 200, 3, 100, 200, 4, 100, 200,
          5, 101, 201, 6, 101, 201, 7, 101, 201, 8, 101, 201},
         "4:2:0 delivers the upper and lower line of each unit row"},
        {{4, 1}, 4, 1, {1, 2, 3, 4, 50, 60}, {1, 50, 60, 2, 50, 60, 3, 50, 60, 4, 50, 60}, "4:1:1"},
    };
    std::vector<uint8_t> big;
    for (int u = 0; u < 20 * 10; ++u) { // 40 x 20 pixels in 4:2:0 units, fewer bytes than the full lines
        const std::vector<uint8_t> unit{uint8_t(u), uint8_t(u + 1), uint8_t(u + 2), uint8_t(u + 3), 7, 9};
        big.insert(big.end(), unit.begin(), unit.end());
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        TiffBuilder b;
        const uint32_t off = b.data(r.stored);
        b.page(r.width, r.height, 8, 3, 6, off, static_cast<uint32_t>(r.stored.size()));
        b.shorts(0, 530, r.subsampling);
        PageReader p(b.build());
        ASSERT_NE(p.reader, nullptr);
        int lines = 0;
        EXPECT_EQ(tifftest::read_all(p.reader, &lines), r.expected);
        EXPECT_EQ(lines, int(r.height));
    }
    {
        SCOPED_TRACE("the data units of a 4:2:0 page take half the bytes of its lines");
        TiffBuilder b;
        const uint32_t off = b.data(big);
        b.page(40, 20, 8, 3, 6, off, static_cast<uint32_t>(big.size()));
        b.shorts(0, 530, {2, 2});
        PageReader p(b.build());
        ASSERT_NE(p.reader, nullptr);
        const std::vector<uint8_t> out = tifftest::read_all(p.reader);
        ASSERT_EQ(out.size(), 40u * 20u * 3u);
        // Pixel (3, 2) is the upper-right luma Y01 of unit 1 of unit row 1 (u = 21).
        EXPECT_EQ(out[(2 * 40 + 3) * 3], uint8_t(21 + 1));
        EXPECT_EQ(out[(2 * 40 + 3) * 3 + 1], 7);
    }
    TiffBuilder odd;
    const uint32_t off = odd.data(std::vector<uint8_t>(16, 0));
    odd.page(2, 2, 8, 3, 6, off, 16);
    odd.shorts(0, 530, {1, 2});
    StatusLog log;
    PageReader p(odd.build());
    ASSERT_NE(p.reader, nullptr);
    EXPECT_TRUE(tifftest::read_all(p.reader).empty());
    EXPECT_TRUE(log.has(NOT_IMPLEMENTED, "RstReadAndDecodeTIFFCode::next_link()"));
}

TEST(RstReadTIFFTest, OldStyleJpegTakesItsAttributesFromTheEmbeddedStream) {
    TiffBuilder b;
    const uint32_t off = b.data(tifftest::tiny_jpeg());
    const std::size_t p = b.ifd();
    b.longs(p, 257, {8});
    b.shorts(p, 259, {6});
    b.shorts(p, 262, {1});
    b.longs(p, 273, {off});
    b.longs(p, 278, {8});
    b.longs(p, 279, {static_cast<uint32_t>(tifftest::tiny_jpeg().size())});
    b.longs(p, 513, {0});
    StatusLog log;
    PageReader page(b.build());
    ASSERT_NE(page.header, nullptr);
    EXPECT_EQ(page.header->jpeg_interchange_format, off) << "the interchange format moves to the strip";
    EXPECT_EQ(page.header->image_width, 8u) << "the width comes from the stream";
    EXPECT_TRUE(log.has(REC_NO_WIDTH));
    EXPECT_TRUE(log.has(REC_INVALID_ATTRIBUTE));
    ASSERT_NE(page.reader, nullptr);
    int lines = 0;
    EXPECT_EQ(tifftest::read_all(page.reader, &lines), std::vector<uint8_t>(64, 128));
    EXPECT_EQ(lines, 8);
}

TEST(RstReadTIFFTest, MrcPagesWithoutABilevelMaskAreRefusedWithAStatus) {
    TiffBuilder b;
    const uint32_t off = b.data(std::vector<uint8_t>(16, 0));
    b.page(4, 4, 8, 1, 1, off, 16);
    b.longs(0, 254, {16});
    b.longs(0, 34732, {2, 0});
    StatusLog log;
    PageReader p(b.build());
    ASSERT_NE(p.header, nullptr);
    EXPECT_TRUE(p.header->is_mrc());
    EXPECT_EQ(p.reader, nullptr);
    EXPECT_TRUE(log.has(INVALID_DATA, "RstReadTIFFMRC::create()"))
        << "the primary image of an MRC page is its mask";
}

TEST(RstReadTIFFTest, DamagedFilesNeverCrashOrHang) {
    // A two-page file with PackBits and uncompressed strips; every run damages a few bytes of it and
    // reads every page to the end, with errors raised and with errors only recorded.
    TiffBuilder b(true);
    const uint32_t packed = b.data({0xFD, 0x11, 0x03, 1, 2, 3, 4, 0xF9, 0x22, 0x00, 0x33});
    const uint32_t raw = b.data(std::vector<uint8_t>(24, 0x44));
    b.page(4, 4, 8, 1, 1, packed, 11);
    b.shorts(0, 259, {32773});
    b.shorts(0, 317, {2});
    b.page(6, 4, 8, 1, 1, raw, 24);
    b.longs(1, 278, {2});
    b.longs(1, 273, {raw, raw + 12});
    b.longs(1, 279, {12, 12});
    const std::vector<uint8_t> good = b.build();
    uint32_t seed = 1;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int run = 0; run < 600; ++run) {
        std::vector<uint8_t> bytes = good;
        const int flips = 1 + static_cast<int>(next() % 4);
        for (int k = 0; k < flips; ++k) {
            const std::size_t at = 8 + next() % (bytes.size() - 8);
            bytes[at] = static_cast<uint8_t>(next() % 3 == 0 ? 0xFF : next());
        }
        for (bool raise : {false, true}) {
            StatusLog log(raise);
            try {
                ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
                RstPrivateHeaderPtr<RstReadTIFFHeader> chain(
                    RstReadTIFF::private_header(&storage, RstReadTIFF::kReadFlags));
                for (RstReadTIFFFXHeader* page = chain.get(); page != nullptr;
                     page = page->next_page_header()) {
                    RstRead* reader = RstReadTIFF::create(&storage, page, false);
                    if (reader == nullptr)
                        continue;
                    struct Release {
                        RstRead* r;
                        ~Release() { r->release(); }
                    } release{reader};
                    int lines = 0;
                    tifftest::read_all(reader, &lines);
                    EXPECT_LE(lines, RstHeader(reader).height);
                }
            } catch (const RstStatus& s) {
                EXPECT_LE(s.status(), 0);
            }
        }
    }
}

} // namespace

namespace {

// Tags this reader does not know (private tags, tags newer than it) are passed over; so are global
// parameters written into a page without the GlobalParametersIFD that would own them.
TEST(RstReadTIFFTest, UnknownTagsAreSkipped) {
    struct Row {
        std::function<void(TiffBuilder&)> edit;
        const char* why;
    };
    const Row rows[] = {
        {[](TiffBuilder& b) { b.longs(0, 65000, {7}); }, "a private tag"},
        {[](TiffBuilder& b) {
             b.shorts(0, 50000, {1, 2, 3, 4});
         },
         "a private tag with outside values"},
        {[](TiffBuilder& b) { b.longs(0, 401, {2}); }, "ProfileType without GlobalParametersIFD"},
        {[](TiffBuilder& b) { b.values(0, 405, 1, {1}); }, "ModeNumber without GlobalParametersIFD"},
        {[](TiffBuilder& b) { b.ascii(0, 42016, "unique id"); }, "an Exif tag in a page"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        TiffBuilder b;
        std::vector<uint8_t> pixels(16);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i * 13);
        const uint32_t off = b.data(pixels);
        b.page(4, 4, 8, 1, 1, off, 16);
        r.edit(b);
        StatusLog log(true);
        PageReader p(b.build());
        ASSERT_NE(p.reader, nullptr);
        EXPECT_EQ(tifftest::read_all(p.reader), pixels);
        for (const auto& report : log.all())
            EXPECT_GT(report.status, 0) << report.text;
    }
}

// A page and its SubIFD (a TIFF-FX layer) that carry tags newer than this reader: both are read.
TEST(RstReadTIFFTest, SubIfdsOfPagesWithUnknownTagsAreRead) {
    TiffBuilder b;
    const std::vector<uint8_t> pixels(16, 0x80);
    const uint32_t off = b.data(pixels);
    const std::size_t page = b.page(4, 4, 8, 1, 1, off, 16);
    const std::size_t layer = b.page(2, 2, 8, 1, 1, off, 4);
    b.next(page, TiffBuilder::kEnd);
    b.longs(page, 65000, {7});
    b.longs(layer, 65001, {9});
    b.field(page, 330, 4, 1, 0);
    // The layer's directory follows the page's; its offset is known once the page's entry count is.
    std::vector<uint8_t> bytes = b.build();
    const uint32_t at0 =
        uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24;
    const uint32_t entries = uint32_t(bytes[at0]) | uint32_t(bytes[at0 + 1]) << 8;
    b.field(page, 330, 4, 1, at0 + 2 + 12 * entries + 4);
    StatusLog log(true);
    PageReader p(b.build());
    ASSERT_NE(p.header, nullptr);
    ASSERT_EQ(p.header->children().size(), 1u);
    EXPECT_EQ(p.header->children()[0]->target_header()->image_width, 2u);
    ASSERT_NE(p.reader, nullptr);
    EXPECT_EQ(tifftest::read_all(p.reader), pixels);
}

// Strip lists are checked before the rows of the last strip are worked out from them.
TEST(RstReadTIFFTest, StripListsAreValidatedBeforeUse) {
    struct Row {
        const char* why;
        std::function<void(TiffBuilder&, uint32_t)> edit;
        int32_t warning;
    };
    const Row rows[] = {
        {"three strips where two hold every row",
         [](TiffBuilder& b, uint32_t off) {
             b.longs(0, 278, {2});
             b.longs(0, 273, {off, off + 8, off + 16});
             b.longs(0, 279, {8, 8, 8});
         },
         REC_INVALID_ATTRIBUTE},
        {"StripRowCounts shorter than StripOffsets",
         [](TiffBuilder& b, uint32_t off) {
             b.longs(0, 273, {off, off + 16});
             b.longs(0, 279, {16, 8});
             b.longs(0, 559, {4});
         },
         REC_INVALID_ATTRIBUTE},
        {"StripRowCounts of two strips",
         [](TiffBuilder& b, uint32_t off) {
             b.longs(0, 273, {off, off + 12});
             b.longs(0, 279, {12, 4});
             b.longs(0, 559, {3, 1});
         },
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        TiffBuilder b;
        std::vector<uint8_t> pixels(24);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(200 - i);
        const uint32_t off = b.data(pixels);
        b.page(4, 4, 8, 1, 1, off, 16);
        r.edit(b, off);
        StatusLog log(true);
        PageReader p(b.build());
        ASSERT_NE(p.reader, nullptr);
        EXPECT_EQ(tifftest::read_all(p.reader), std::vector<uint8_t>(pixels.begin(), pixels.begin() + 16));
        if (r.warning == 1)
            EXPECT_FALSE(log.has(REC_INVALID_ATTRIBUTE));
        else
            EXPECT_TRUE(log.has(r.warning));
    }

    // Without the directory checks (a header filled by hand): a zero length ends the layout, not the rows.
    StatusLog log;
    RstTIFF6Header h;
    h.strip_offsets = {8};
    h.image_length = 0;
    h.rows_per_strip = 0;
    EXPECT_FALSE(h.tile_specs());
    EXPECT_TRUE(log.has(INVALID_HEIGHT, "RstReadTIFFHeader::tile_specs() - image_length is 0."));
    RstTIFF6Header g;
    g.strip_offsets = {8, 16, 24, 32};
    g.strip_byte_counts = {8, 8, 8, 8};
    g.image_length = 5;
    g.rows_per_strip = 3;
    RstCountedHandle<RstTileSpecArray> specs = g.tile_specs();
    ASSERT_TRUE(specs);
    ASSERT_EQ(specs->size(), 2u);
    EXPECT_EQ((*specs)[0].height, 3u);
    EXPECT_EQ((*specs)[1].height, 2u) << "the remainder, not an underflow";
}

} // namespace

namespace {

/// Offset of the directory that follows the first one in a built file (the first directory's entries
/// decide it), for entries that point at it.
uint32_t second_directory_offset(const std::vector<uint8_t>& bytes) {
    const uint32_t at0 =
        uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24;
    const uint32_t entries = uint32_t(bytes[at0]) | uint32_t(bytes[at0 + 1]) << 8;
    return at0 + 2 + 12 * entries + 4;
}

// The TIFF-FX global parameters directory a page points to is read into the page's record.
TEST(RstReadTIFFTest, GlobalParametersDirectory) {
    struct Row {
        const char* why;
        std::function<void(TiffBuilder&, std::size_t page, std::size_t params)> edit;
        bool present;
        uint32_t profile;
        uint32_t mode;
    };
    const Row rows[] = {
        {"ProfileType 1 and ModeNumber 2", [](TiffBuilder&, std::size_t, std::size_t) {}, true, 1, 2},
        {"an unknown tag beside them is passed over",
         [](TiffBuilder& b, std::size_t, std::size_t g) { b.longs(g, 64000, {5}); }, true, 1, 2},
        {"ProfileType in the page itself is replaced by the directory's",
         [](TiffBuilder& b, std::size_t p, std::size_t) { b.longs(p, 401, {7}); }, true, 1, 2},
        {"a directory past the end of the file",
         [](TiffBuilder& b, std::size_t p, std::size_t) { b.field(p, 400, 4, 1, 0x10000000u); }, false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        TiffBuilder b;
        const std::vector<uint8_t> pixels(16, 0x33);
        const uint32_t off = b.data(pixels);
        const std::size_t page = b.page(4, 4, 8, 1, 1, off, 16);
        const std::size_t params = b.ifd();
        b.next(page, TiffBuilder::kEnd);
        b.longs(params, 401, {1});
        b.values(params, 405, 1, {2});
        b.field(page, 400, 4, 1, 0);
        r.edit(b, page, params);
        if (r.present)
            b.field(page, 400, 4, 1, second_directory_offset(b.build()));
        StatusLog log(true);
        PageReader p(b.build());
        ASSERT_NE(p.header, nullptr);
        EXPECT_EQ(static_cast<bool>(p.header->global_parameters), r.present);
        if (r.present && p.header->global_parameters) {
            EXPECT_EQ(p.header->global_parameters->profile_type, r.profile);
            EXPECT_EQ(p.header->global_parameters->mode_number, r.mode);
            EXPECT_EQ(p.header->global_parameters->coding_methods, 0u);
            EXPECT_TRUE(p.header->global_parameters->version_year.empty());
        }
        ASSERT_NE(p.reader, nullptr);
        EXPECT_EQ(tifftest::read_all(p.reader), pixels);
    }
}

} // namespace
