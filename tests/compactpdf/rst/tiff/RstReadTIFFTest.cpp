#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/tiff/RstReadTIFF.h"
#include "tests/compactpdf/rst/tiff/TiffTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
using tifftest::StatusLog;
using tifftest::TiffBuilder;

/// A page reader over built bytes; everything released when it goes.
struct PageReader {
    explicit PageReader(std::vector<uint8_t> b, bool keepCode = false)
        : bytes(std::move(b)), storage(bytes.data(), static_cast<int32_t>(bytes.size()))
    {
        header.reset(RstReadTIFF::private_header(&storage, RstReadTIFF::kReadFlags));
        if (header)
            reader = RstReadTIFF::create(&storage, header.get(), keepCode);
    }
    ~PageReader()
    {
        if (reader != nullptr)
            reader->release();
    }
    std::vector<uint8_t> bytes;
    ByteArrayInputStorage storage;
    std::unique_ptr<RstReadTIFFHeader> header;
    RstRead* reader = nullptr;
};

TEST(RstReadTIFFTest, NotTiffIsRefusedSilentlyAndCreateReportsUnknownFormat)
{
    std::vector<uint8_t> junk{'P', '4', '\n', '1', ' ', '1', '\n', 0};
    ByteArrayInputStorage storage(junk.data(), static_cast<int32_t>(junk.size()));
    StatusLog log;
    EXPECT_EQ(RstReadTIFF::private_header(&storage, RstReadTIFF::kReadFlags), nullptr);
    EXPECT_TRUE(log.all().empty());
    EXPECT_EQ(RstReadTIFF::create(&storage, nullptr, false), nullptr);
    EXPECT_TRUE(log.has(UNKNOWN_FORMAT, "RstReadTIFF::create()"));
}

TEST(RstReadTIFFTest, MalformedPagesEndWithAStatus)
{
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
         IO_ERROR, "a strip offset past the end of the file"},
        {[](TiffBuilder& b) { b.shorts(0, 258, {7}); }, INVALID_DEPTH, "seven bits per sample"},
        {[](TiffBuilder& b) { b.shorts(0, 259, {9}); }, UNKNOWN_COMPRESS,
         "a compression without a decoder in this build"},
        {[](TiffBuilder& b) { b.shorts(0, 259, {8}); }, UNKNOWN_COMPRESS, "an unknown compression"},
        {[](TiffBuilder& b) {
             b.shorts(0, 259, {32773});
             b.longs(0, 322, {16});
         },
         NOT_IMPLEMENTED, "tiles"},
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

TEST(RstReadTIFFTest, PackBitsStripWithoutByteCountReadsToTheEnd)
{
    TiffBuilder b(true);
    const uint32_t off = b.data({0xFD, 0x11, 0x03, 1, 2, 3, 4, 0xF9, 0x22});
    b.page(4, 3, 8, 1, 1, off, 0);
    b.shorts(0, 259, {32773});
    StatusLog log;
    PageReader p(b.build());
    ASSERT_NE(p.reader, nullptr);
    EXPECT_EQ(tifftest::read_all(p.reader),
              (std::vector<uint8_t>{0x11, 0x11, 0x11, 0x11, 1, 2, 3, 4, 0x22, 0x22, 0x22, 0x22}));
    EXPECT_FALSE(log.has(REC_INVALID_CODE));
}

TEST(RstReadTIFFTest, StripsThatEndEarlyAreCompletedWithAWarning)
{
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
    EXPECT_EQ(tifftest::read_all(p.reader, &lines), (std::vector<uint8_t>{1, 1, 2, 2, 3, 3, 4, 4, 0, 0, 0, 0}));
    EXPECT_EQ(lines, 6);
    EXPECT_TRUE(log.has(REC_INVALID_HEIGHT));
}

TEST(RstReadTIFFTest, OneBitColourIsWidenedAndCieLabIsCentred)
{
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

TEST(RstReadTIFFTest, MrcPagesAreRefusedWithAStatus)
{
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
    EXPECT_TRUE(log.has(NOT_IMPLEMENTED, "RstReadTIFF::create()"));
}

} // namespace
