// Bitmaps written by netpbm and ImageMagick (and a few built here) decode to the pixels that netpbm's
// bmptopnm or ImageMagick give.

#include "compactpdf/rst/formats/RstReadBMP.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "tests/compactpdf/rst/formats/FormatsTestSupport.h"
#include "tests/compactpdf/rst/formats/OracleSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace formatstest;

// Our decoding of a BMP file as RGB, top line first; empty when the chain cannot be made.
Rgb decode_bmp(const std::vector<uint8_t>& bytes) {
    ReportLog log;
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    Rgb out;
    // Declared outside the lambda so that it can still be released when the reading raises
    // partway; out then stays empty.
    RstRead* node = nullptr;
    const int32_t status = raised_status([&] {
        node = RstReadBMP::create(&storage, nullptr, true);
        if (node != nullptr)
            out = rgb_of(node);
    });
    if (node != nullptr)
        node->release();
    EXPECT_EQ(status, 1) << (log.all().empty() ? std::string() : log.all().back().text);
    return out;
}

// Fills in the first %in and then the first %out of a command. A template must hold both, since
// find() gives npos otherwise and replace() then throws. cmd is a copy, so the table rows keep
// their placeholders.
std::string substitute(std::string cmd, const std::string& in, const std::string& out) {
    cmd.replace(cmd.find("%in"), 3, in);
    cmd.replace(cmd.find("%out"), 4, out);
    return cmd;
}

// A PPM of two colours: black and red.
std::vector<uint8_t> black_and_red(int width, int height) {
    const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    for (int i = 0; i < width * height; ++i) {
        // Pixels 0 and 5 come out red (for 5: (35 + 1) % 5 = 1) and 1 to 4 black, so even a small
        // picture holds both colours.
        const bool red = (i * 7 + i / 3) % 5 < 2;
        out.insert(out.end(), {static_cast<uint8_t>(red ? 255 : 0), 0, 0});
    }
    return out;
}

// Each row writes a PNM, has a tool turn it into a BMP, and has a second command turn that BMP
// back into a PNM. Our decoding is compared with that second PNM and not with the source, so
// colours the writer drops while reducing to a palette do not count as differences.
TEST(RstReadBMPOracle, ToolFilesMatchTheToolsDecoding) {
    struct Row {
        const char* why;
        std::vector<uint8_t> pnm;
        std::string writer;
        std::string oracle;
    };
    const std::string bmptopnm = "bmptopnm %in > %out";
    // The ppm: prefix fixes the output format whatever the file is called, and -depth 8 keeps
    // samples at one byte.
    const std::string magick = "convert %in -depth 8 ppm:%out";
    // The odd widths leave padding at the row ends, which must not reach the pixels: 5 pixels of
    // 24 bits are 15 bytes in a 16-byte row, and 37 pixels of 1 bit are 5 bytes in an 8-byte row.
    const Row rows[] = {
        {"1 bit black and white, odd width", make_pnm("P4", 37, 5, 0), "ppmtobmp -bpp 1 %in > %out",
         bmptopnm},
        {"1 bit black and red stays a palette image", black_and_red(11, 4), "ppmtobmp -bpp 1 %in > %out",
         bmptopnm},
        {"4 bit, odd width", make_pnm("P6", 7, 5, 2), "ppmtobmp -bpp 4 %in > %out", bmptopnm},
        {"8 bit palette", make_pnm("P6", 13, 6, 6), "ppmtobmp -bpp 8 %in > %out", bmptopnm},
        {"24 bit, pitch with padding", make_pnm("P6", 5, 4, 0), "ppmtobmp -bpp 24 %in > %out", bmptopnm},
        {"OS/2 12-byte header, 3-byte table", make_pnm("P6", 9, 3, 2), "ppmtobmp -os2 -bpp 8 %in > %out",
         bmptopnm},
        {"ImageMagick 24 bit", make_pnm("P6", 6, 3, 0), "convert %in BMP3:%out", magick},
        {"ImageMagick RLE8", make_pnm("P5", 29, 7, 3), "convert %in -type palette -compress RLE BMP3:%out",
         magick},
        {"ImageMagick 32 bit bit fields", make_pnm("P6", 5, 3, 0), "convert %in -alpha set BMP:%out", magick},
    };
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The same three files are overwritten by each row, so a row must finish with them before
        // the next starts.
        const std::string in = dir.file("in.pnm");
        const std::string bmp = dir.file("out.bmp");
        const std::string back = dir.file("back.pnm");
        write_file(in, row.pnm);
        ASSERT_TRUE(run(substitute(row.writer, in, bmp)));
        ASSERT_TRUE(run(substitute(row.oracle, bmp, back)));
        const Rgb expected = read_pnm(read_file(back));
        // Makes sure the tool gave a picture at all, so that two empty results cannot pass as
        // equal.
        ASSERT_GT(expected.width, 0);
        const Rgb actual = decode_bmp(read_file(bmp));
        EXPECT_EQ(actual.width, expected.width);
        EXPECT_EQ(actual.height, expected.height);
        EXPECT_TRUE(actual.pixels == expected.pixels);
    }
}

// Files built here: a top-down copy of a netpbm file, and RLE4 code (no tool here writes RLE4).
TEST(RstReadBMPOracle, BuiltFilesMatchImageMagick) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string in = dir.file("in.ppm");
    const std::string bmp = dir.file("in.bmp");
    write_file(in, make_pnm("P6", 5, 4, 0));
    ASSERT_TRUE(run("ppmtobmp -bpp 24 " + in + " > " + bmp));
    std::vector<uint8_t> bottomUp = read_file(bmp);
    // Two headers of 14 and 40 bytes and four rows of 16; the row copies below index this vector
    // without further checks.
    ASSERT_GE(bottomUp.size(), 54u + 4 * 16);

    // Top-down: the rows in reverse order under a negative height.
    std::vector<uint8_t> topDown = bottomUp;
    // Only the low two bytes of the 32-bit data offset are read, which is enough for an offset
    // below 65536.
    const size_t offset = bottomUp[10] | bottomUp[11] << 8;
    // 5 pixels of 3 bytes are 15, rounded up to a multiple of 4.
    const size_t pitch = 16;
    for (size_t r = 0; r < 4; ++r)
        std::copy_n(bottomUp.begin() + static_cast<long>(offset + r * pitch), pitch,
                    topDown.begin() + static_cast<long>(offset + (3 - r) * pitch));
    const int32_t negative = -4;
    // The height field lies at byte 22: 14 bytes of file header, then header size and width. -4 is
    // stored low byte first as FC FF FF FF.
    for (int i = 0; i < 4; ++i)
        topDown[22 + i] = static_cast<uint8_t>(static_cast<uint32_t>(negative) >> (8 * i));

    // RLE4, 7 x 4 (stored bottom-up): a run, an absolute run with its pad, a delta, end of bitmap.
    std::vector<uint8_t> rle4 = {'B', 'M'};
    std::vector<uint8_t> code = {
        0x07, 0x12, 0x00, 0x00,             // line 0: 1 2 1 2 1 2 1
        0x00, 0x05, 0x34, 0x56, 0x70, 0x00, // line 1: absolute 3 4 5 6 7, 3 bytes + pad
        0x02, 0x9A, 0x00, 0x00,             //         then 9 10
        0x00, 0x02, 0x03, 0x01,             // line 2: delta right 3, down 1
        0x04, 0xBC, 0x00, 0x01,             // line 3 from column 3: 11 12 11 12; end of bitmap
    };
    const uint32_t tableBytes = 16 * 4;
    // 14 + 40 + 64 = 118; with the 22 code bytes the file size written below is 140.
    const uint32_t dataOffset = 14 + 40 + tableBytes;
    put_le32(rle4, dataOffset + static_cast<uint32_t>(code.size()));
    put_le32(rle4, 0);
    put_le32(rle4, dataOffset);
    for (uint32_t v : {40u, 7u, 4u})
        put_le32(rle4, v);
    put_le16(rle4, 1);
    put_le16(rle4, 4);
    for (uint32_t v : {2u, static_cast<uint32_t>(code.size()), 2835u, 2835u, 16u, 0u})
        put_le32(rle4, v);
    // Entries are stored blue, green, red, 0. All sixteen differ, so a wrong index shows up as a
    // wrong colour: entry 1 is 16, 247, 5 and entry 15 is 240, 135, 75.
    for (int i = 0; i < 16; ++i)
        rle4.insert(rle4.end(), {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 8),
                                 static_cast<uint8_t>(i * 5), 0});
    rle4.insert(rle4.end(), code.begin(), code.end());

    struct Row {
        const char* why;
        std::vector<uint8_t> file;
    };
    const Row rows[] = {{"24 bit top-down", topDown}, {"24 bit bottom-up", bottomUp}, {"RLE4", rle4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const std::string path = dir.file("built.bmp");
        const std::string back = dir.file("built.ppm");
        write_file(path, row.file);
        ASSERT_TRUE(run("convert " + path + " -depth 8 ppm:" + back));
        const Rgb expected = read_pnm(read_file(back));
        ASSERT_GT(expected.width, 0);
        const Rgb actual = decode_bmp(row.file);
        EXPECT_EQ(actual.height, expected.height);
        EXPECT_TRUE(actual.pixels == expected.pixels);
    }
}

} // namespace
