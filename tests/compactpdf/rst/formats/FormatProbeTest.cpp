// The format probe and the reader factory over each format read by this folder: a good file is
// recognised with its format code, a truncated one and a garbage one are refused as their headers say.

#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/formats/RstImageInfo.h"
#include "compactpdf/rst/formats/RstReadRaster.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "tests/compactpdf/rst/formats/FormatsTestSupport.h"
#include "tests/compactpdf/rst/formats/EdmicsTestSupport.h"
#include "tests/compactpdf/rst/formats/GifTestSupport.h"
#include "tests/compactpdf/rst/formats/PngTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using formatstest::put_be32;
using formatstest::put_le16;
using formatstest::put_le32;
using formatstest::raised_status;
using formatstest::ReportLog;

// A 3 x 2 8-bit grey Sun raster image.
std::vector<uint8_t> sun_file() {
    std::vector<uint8_t> out;
    for (uint32_t w : {0x59A66A95u, 3u, 2u, 8u, 8u, 1u, 0u, 0u})
        put_be32(out, w);
    out.insert(out.end(), {1, 2, 3, 0, 4, 5, 6, 0});
    return out;
}

// A 2 x 2 24-bit bitmap at 3780 pixels per metre (96 dpi) horizontally and 11811 (300 dpi) vertically.
std::vector<uint8_t> bmp_file() {
    std::vector<uint8_t> out = {'B', 'M'};
    put_le32(out, 14 + 40 + 16);
    put_le32(out, 0);
    put_le32(out, 54);
    for (uint32_t v : {40u, 2u, 2u})
        put_le32(out, v);
    put_le16(out, 1);
    put_le16(out, 24);
    for (uint32_t v : {0u, 16u, 3780u, 11811u, 0u, 0u})
        put_le32(out, v);
    out.insert(out.end(), {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
    return out;
}

// An 8 x 1 CALS image at 300 dpi: one white line coded V0, then the T.6 end of block.
std::vector<uint8_t> cals_file() {
    const char* const records[] = {"srcdocid: NONE", "dstdocid: NONE",   "txtfilid: NONE",
                                   "figid: NONE",    "srcgph: NONE",     "doccls: NONE",
                                   "rtype: 1",       "rorient: 000,270", "rpelcnt: 000008,000001",
                                   "rdensty: 0300",  "notes: NONE"};
    std::vector<uint8_t> out;
    for (int r = 0; r < 16; ++r) {
        std::string text = r < 11 ? records[r] : "";
        text.resize(128, ' ');
        out.insert(out.end(), text.begin(), text.end());
    }
    out.insert(out.end(), {0x80, 0x01, 0x00, 0x10}); // 1 000000000001 000000000001
    return out;
}

// A 5 x 3 GIF of four colours.
std::vector<uint8_t> gif_file() {
    giftest::GifLayout g;
    g.width = 5;
    g.height = 3;
    g.global = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    g.minCodeSize = 2;
    g.pixels = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2};
    return giftest::gif_file(g);
}

// A 4 x 2 8-bit grey PNG at 11811 pixels per metre (300 dpi) across and 3937 (100 dpi) down.
std::vector<uint8_t> png_file() {
    pngtest::Png p;
    p.rows = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    std::vector<uint8_t> phys;
    put_be32(phys, 11811);
    put_be32(phys, 3937);
    phys.push_back(1);
    p.before = {{"pHYs", phys}};
    return pngtest::build(p);
}

// An 8 x 2 Sane-form EDMICS RLC image at 400 dpi: columns 2 to 4, then an empty line.
std::vector<uint8_t> rlc_file() {
    std::vector<uint8_t> out = edmicsfiles::sane(2, 8, 400);
    out.insert(out.end(), {0, 1, 0, 2, 0, 5, 0, 0});
    return out;
}

// An 8 x 2 EDMICS MMR image at 157 dots per centimetre (399 dpi).
std::vector<uint8_t> mmr_file() {
    edmicsfiles::Mmr m;
    m.dpi = 0;
    m.dpcm = 157;
    std::vector<uint8_t> out = edmicsfiles::mmr_descriptor(m);
    out.insert(out.end(), edmicsfiles::kMmrTwoLines.begin(), edmicsfiles::kMmrTwoLines.end());
    return out;
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t n) {
    bytes.resize(n);
    return bytes;
}

TEST(FormatProbe, RecognisesOrRefusesEachFormat) {
    struct Row {
        const char* why;
        std::vector<uint8_t> file;
        int32_t status; // 1: recognised; -12: refused silently; else the status that stops the probing
        int format;
        int width;
        int xDpi;
        int yDpi;
    };
    const std::vector<uint8_t> garbage = {0x13, 0x57, 0x9B, 0xDF, 0x24, 0x68, 0xAC, 0xE0, 0,  1,  2,  3,
                                          4,    5,    6,    7,    8,    9,    10,   11,   12, 13, 14, 15,
                                          16,   17,   18,   19,   20,   21,   22,   23,   24, 25};
    const Row rows[] = {
        {"Sun raster", sun_file(), 1, RstImageFormat::SUN_RASTER, 3, 0, 0},
        {"Sun raster cut inside its header", cut(sun_file(), 20), UNKNOWN_FORMAT, 0, 0, 0, 0},
        {"BMP with its resolution", bmp_file(), 1, RstImageFormat::BMP, 2, 96, 300},
        {"BMP cut inside its info header", cut(bmp_file(), 30), IO_ERROR, 0, 0, 0, 0},
        {"BMP cut inside its pixels", cut(bmp_file(), 60), IO_ERROR, 0, 0, 0, 0},
        {"CALS with its density", cals_file(), 1, RstImageFormat::CALS, 8, 300, 300},
        {"CALS cut after its keys", cut(cals_file(), 300), IO_ERROR, 0, 0, 0, 0},
        {"GIF, without resolution", gif_file(), 1, RstImageFormat::GIF, 5, 0, 0},
        {"GIF cut inside its colour table", cut(gif_file(), 20), INVALID_DATA, 0, 0, 0, 0},
        {"GIF cut inside its signature", cut(gif_file(), 4), UNKNOWN_FORMAT, 0, 0, 0, 0},
        {"PNG with its resolution", png_file(), 1, RstImageFormat::PNG, 4, 300, 100},
        {"PNG cut inside its header chunk", cut(png_file(), 20), UNKNOWN_FORMAT, 0, 0, 0, 0},
        {"PNG with its signature damaged",
         [] {
             std::vector<uint8_t> v = png_file();
             v[1] = 'Q';
             return v;
         }(),
         UNKNOWN_FORMAT, 0, 0, 0, 0},
        {"EDMICS RLC with its resolution", rlc_file(), 1, RstImageFormat::EDMICS_RLC, 8, 400, 400},
        {"EDMICS RLC cut inside its header", cut(rlc_file(), 100), IO_ERROR, 0, 0, 0, 0},
        {"EDMICS MMR with its resolution", mmr_file(), 1, RstImageFormat::EDMICS_MMR, 8, 399, 399},
        {"EDMICS MMR cut inside its second record", cut(mmr_file(), 300), IO_ERROR, 0, 0, 0, 0},
        {"garbage", garbage, UNKNOWN_FORMAT, 0, 0, 0, 0},
        {"empty", {}, UNKNOWN_FORMAT, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        const uint8_t dummy = 0;
        ByteArrayInputStorage storage(row.file.empty() ? &dummy : row.file.data(),
                                      static_cast<int32_t>(row.file.size()));
        std::unique_ptr<RstImageInfo> info;
        const int32_t infoStatus = raised_status([&] { info.reset(RstImageInfo::create(&storage, 1)); });
        RstRead* reader = nullptr;
        storage.rewind();
        const int32_t readStatus = raised_status([&] { reader = RstReadRaster::create(&storage, 1); });
        if (row.status == 1) {
            EXPECT_EQ(infoStatus, 1);
            ASSERT_TRUE(info);
            EXPECT_EQ(info->format.code(), row.format);
            EXPECT_EQ(info->width, row.width);
            EXPECT_EQ(info->x_resolution, row.xDpi);
            EXPECT_EQ(info->y_resolution, row.yDpi);
            EXPECT_EQ(readStatus, 1);
            ASSERT_NE(reader, nullptr);
            EXPECT_EQ(RstHeader(reader).width, row.width);
            reader->release();
        } else if (row.status == UNKNOWN_FORMAT) {
            EXPECT_EQ(infoStatus, 1);
            EXPECT_FALSE(info);
            EXPECT_EQ(readStatus, UNKNOWN_FORMAT);
            EXPECT_TRUE(log.has(UNKNOWN_FORMAT, "RstReadRaster::create()"));
        } else {
            EXPECT_EQ(infoStatus, row.status);
            EXPECT_EQ(readStatus, row.status);
            EXPECT_EQ(reader, nullptr);
        }
    }
}

// The probe reads the Sun raster pixels through the reader: a 24-bit file is described as RGB in
// red-green-blue order with 3 samples, and the storage position is kept. A run-length file (type 2) is
// described with the byte run-length coding.
TEST(FormatProbe, SunRasterInfoComesFromTheReader) {
    const struct {
        const char* why;
        uint32_t type;
        int32_t coding;
    } rows[] = {
        {"standard", 1, RstHeader::CODING_RAW},
        {"run-length encoded", 2, RstHeader::CODING_SUN_RLE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        std::vector<uint8_t> bytes;
        for (uint32_t w : {0x59A66A95u, 1u, 1u, 24u, 4u, row.type, 0u, 0u})
            put_be32(bytes, w);
        bytes.insert(bytes.end(), {10, 20, 30, 0}); // no byte 0x80: the same bytes either way
        ReportLog log;
        ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
        storage.seek(3);
        std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&storage, 1));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->format.code(), RstImageFormat::SUN_RASTER);
        EXPECT_EQ(info->samples_per_pixel, 3);
        EXPECT_EQ(info->bits_per_sample, 8);
        EXPECT_EQ(info->coding, row.coding);
        EXPECT_EQ(info->x_resolution, 0);
        EXPECT_EQ(storage.tell(), 3);
        EXPECT_EQ(info->page_count(), 1);
    }
}

} // namespace
