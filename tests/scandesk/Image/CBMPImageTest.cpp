// BMP image class: reading every bit count and coding, run-length and PackBits decoders, the
// writer's layout, and a malformed-input table.

#include "scandesk/Image/CBMPImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/ui/gdi.h"
#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Image/CDIBitmap.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/Image/RunLengthDecoders.h"
#include "tests/scandesk/Image/BmpTestSupport.h"
#include "tests/scandesk/Image/ImageTestSupport.h"
#include "tests/scandesk/Image/MemoryDcTest.h"

namespace {

using bmp_test::BmpLayout;
using bmp_test::BuildBmp;
using bmp_test::Bytes;

// Loads a memory file for reading. An empty input still opens the file but skips the write and the
// move back to the start, which gives the malformed-input table its zero-length file.
void FillBmpFile(CMemoryFile& file, const Bytes& bytes) {
    file.OpenAlways(3);
    if (!bytes.empty())
        file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.Flush();
    if (!bytes.empty())
        file.SetPosition(0, 1);
}

Bytes BmpFileBytes(CMemoryFile& file) {
    file.Flush();
    // The bytes are copied out, so the result stays valid after the file is gone; a file without
    // data gives an empty vector.
    const auto* data = static_cast<const uint8_t*>(file.DataPtr());
    return data == nullptr ? Bytes{} : Bytes(data, data + file.Length());
}

// The pixel type is the one the image reports, and the rows are the block's bytes without any
// conversion, so tests see the toolkit's own layout.
struct BmpRead {
    int32_t pixelType = 0;
    Bytes rows;
};

// Reads the bitmap and the block of `rect` (the whole image when null).
BmpRead ReadBmp(const Bytes& bytes, const ImageRect* rect = nullptr) {
    CMemoryFile file;
    FillBmpFile(file, bytes);
    CBMPImage image(0, 0);
    // The memory file belongs to this function, so the image must leave it alone when it is
    // destroyed.
    image.SetFileNotOwned(1);
    image.ReadHeader(&file);
    ImageRect bounds;
    image.GetBounds(&bounds);
    const ImageRect r = rect != nullptr ? *rect : bounds;
    // The block is given the full image size and, separately, the rectangle it covers; that
    // rectangle may be smaller than the image or reach outside it.
    CImageData block({bounds.right, bounds.bottom, r.left, r.top, r.right, r.bottom}, 0);
    image.ReadRows(&block);
    ImageFormat format;
    image.GetFormat(&format);
    return {format.pixelType, RowBytes(block)};
}

TEST(CBMPImageTest, ReadsEachBitCountIntoItsPixelType) {
    struct Case {
        const char* why;
        // Its values are width, height (negative for top-down), bit count, compression, colours as
        // 0xRRGGBB and pixel data in file order, then optionally the two densities, the header
        // size and the bit-field masks.
        BmpLayout layout;
        int32_t pixelType;
        Bytes rows; // top row first, toolkit layout, rows padded to 4 bytes
    };
    // Bottom-up data lists the last row first. In the first case the stored rows are C0 40 and 80
    // 00; the top row 80 00 is inverted to 7F FF and the bottom one to 3F BF, and the padding
    // turns to FF with them. At 4 bits the pixels 1, 2, 3 are stored as 12 30 and come out as 21
    // 03. At 16 bits the word 0x83E0 loses its top bit and becomes 0x03E0.
    const Case cases[] = {
        {"1 bit, colour 0 white: rows inverted so that a set bit is white",
         {10, 2, 1, 0, {0xFFFFFF, 0x000000}, {0xC0, 0x40, 0, 0, 0x80, 0x00, 0, 0}},
         1,
         {0x7F, 0xFF, 0xFF, 0xFF, 0x3F, 0xBF, 0xFF, 0xFF}},
        {"1 bit, colour 0 black: rows as stored",
         {10, 2, 1, 0, {0x000000, 0xFFFFFF}, {0xC0, 0x40, 0, 0, 0x80, 0x00, 0, 0}},
         1,
         {0x80, 0x00, 0, 0, 0xC0, 0x40, 0, 0}},
        {"4 bit: stored high nibble first, the toolkit's pixel 0 is the low nibble",
         {3, 1, 4, 0, std::vector<uint32_t>(16, 0x102030), {0x12, 0x30, 0, 0}},
         4,
         {0x21, 0x03, 0, 0}},
        {"8 bit with a grey ramp reads as grey",
         {3, 1, 8, 0, bmp_test::GreyRamp(), {5, 6, 7, 0}},
         3,
         {5, 6, 7, 0}},
        {"8 bit with any other table reads as palette",
         {3, 1, 8, 0, {0x000000, 0x0000FF}, {1, 0, 1, 0}},
         5,
         {1, 0, 1, 0}},
        {"16 bit 5-5-5: the unused top bit is cleared",
         {2, 1, 16, 0, {}, {0xE0, 0x83, 0x1F, 0x7C}},
         6,
         {0xE0, 0x03, 0x1F, 0x7C}},
        {"24 bit: blue, green, red becomes red, green, blue",
         {2, 1, 24, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0}},
         7,
         {3, 2, 1, 6, 5, 4, 0, 0}},
        {"32 bit: the unused sample comes first and is 0", {1, 1, 32, 0, {}, {1, 2, 3, 99}}, 8, {0, 3, 2, 1}},
        {"32 bit bit fields in the 8-8-8 layout",
         {1, 1, 32, BI_BITFIELDS, {}, {1, 2, 3, 0}, 2835, 2835, 40, {0xFF0000, 0xFF00, 0xFF}},
         8,
         {0, 3, 2, 1}},
        {"top-down rows (negative height)",
         {1, -2, 8, 0, bmp_test::GreyRamp(), {10, 0, 0, 0, 20, 0, 0, 0}},
         3,
         {10, 0, 0, 0, 20, 0, 0, 0}},
        {"bottom-up rows",
         {1, 2, 8, 0, bmp_test::GreyRamp(), {10, 0, 0, 0, 20, 0, 0, 0}},
         3,
         {20, 0, 0, 0, 10, 0, 0, 0}},
        {"core header with three-byte colours",
         {2, 1, 8, 0, bmp_test::GreyRamp(), {9, 8, 0, 0}, 0, 0, 12},
         3,
         {9, 8, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const BmpRead r = ReadBmp(BuildBmp(c.layout));
        EXPECT_EQ(r.pixelType, c.pixelType);
        EXPECT_EQ(r.rows, c.rows);
    }
}

TEST(CBMPImageTest, ReadsAWindowOfTheImage) {
    // 12 x 2, 1 bit, colour 0 black; image row 0 is 1010 1100 0011, row 1 is 0000 1111 0101.
    const BmpLayout layout{12, 2, 1, 0, {0x000000, 0xFFFFFF}, {0x0F, 0x50, 0, 0, 0xAC, 0x30, 0, 0}};
    // The window starts at bit 3 of a byte, so each output byte joins two stored ones: AC shifted
    // left by 3 gives 60, and 30 adds a 1 from its top bits. That 1 is column 10, outside the six
    // columns asked for, and must be cleared.
    const ImageRect window{3, 0, 9, 2}; // columns 3..8
    const BmpRead r = ReadBmp(BuildBmp(layout), &window);
    // row 0 columns 3..8: 0 1100 0 -> 011000, row 1: 0 1111 0 -> 011110; rows of 4 bytes.
    EXPECT_EQ(r.rows, (Bytes{0x60, 0, 0, 0, 0x78, 0, 0, 0}));

    // A window that starts left of the image: the image's columns land after the outside ones.
    const BmpLayout grey{3, 1, 8, 0, bmp_test::GreyRamp(), {7, 8, 9, 0}};
    // Columns -2 and -1 lie outside and read as 0, then come the image's 7 and 8; its third pixel,
    // 9, is beyond the right edge of the window.
    const ImageRect left{-2, 0, 2, 1};
    EXPECT_EQ(ReadBmp(BuildBmp(grey), &left).rows, (Bytes{0, 0, 7, 8}));
}

TEST(CBMPImageTest, DecodesRunLengthBitmaps) {
    struct Case {
        const char* why;
        BmpLayout layout;
        ImageRect window;
        Bytes rows;
    };
    // The colours don't matter here, since only the pixel indexes in the rows are compared.
    const std::vector<uint32_t> colors16(16, 0x808080);
    // In the first case 02 41 is a run of two, 00 03 starts three literal pixels padded to an even
    // length, 00 00 ends the row and 00 01 ends the bitmap. The pair 02 09 after an end of bitmap
    // must have no effect. The RLE4 row decodes to 1 2 1 3 4, stored low nibble first as 21 31 04;
    // from column 1 the pixels 2 1 3 become 12 03.
    const Case cases[] = {
        // Bottom row: a run, an absolute run of three with its pad byte, end of row; top row: a run
        // of five, end of bitmap.
        {"RLE8 rows",
         {5,
          2,
          8,
          BI_RLE8,
          {0x000000, 0x0000FF},
          {0x02, 0x41, 0x00, 0x03, 0x10, 0x20, 0x30, 0x00, 0x00, 0x00, 0x05, 0x07, 0x00, 0x01}},
         {0, 0, 5, 2},
         {7, 7, 7, 7, 7, 0, 0, 0, 0x41, 0x41, 0x10, 0x20, 0x30, 0, 0, 0}},
        {"RLE8 window of columns 1..3",
         {5,
          1,
          8,
          BI_RLE8,
          {0x000000, 0x0000FF},
          {0x02, 0x41, 0x00, 0x03, 0x10, 0x20, 0x30, 0x00, 0x00, 0x00, 0x01}},
         {1, 0, 4, 1},
         {0x41, 0x10, 0x20, 0}},
        {"RLE8 after end of bitmap the rows are 0",
         {2, 3, 8, BI_RLE8, {0x000000, 0x0000FF}, {0x02, 0x05, 0x00, 0x01, 0x02, 0x09, 0x00, 0x00}},
         {0, 0, 2, 3},
         {0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 0, 0}},
        // 5 pixels: a run of 3 of the pair (1, 2) -> 1 2 1, an absolute run of 2 (3, 4) padded.
        {"RLE4 row in the toolkit's nibble order",
         {5, 1, 4, BI_RLE4, colors16, {0x03, 0x12, 0x00, 0x02, 0x34, 0x00, 0x00, 0x00, 0x00, 0x01}},
         {0, 0, 5, 1},
         {0x21, 0x31, 0x04, 0}},
        {"RLE4 window from an odd column",
         {5, 1, 4, BI_RLE4, colors16, {0x03, 0x12, 0x00, 0x02, 0x34, 0x00, 0x00, 0x00, 0x00, 0x01}},
         {1, 0, 4, 1},
         {0x12, 0x03, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const BmpRead r = ReadBmp(BuildBmp(c.layout), &c.window);
        EXPECT_EQ(r.rows, c.rows);
    }
}

TEST(CBMPImageTest, RunLengthDecodersStayInsideDataAndOutput) {
    // The worked row: a run, an absolute run of three with its pad byte, end of row.
    const Bytes row = {0x03, 0x41, 0x00, 0x03, 0x10, 0x20, 0x30, 0x00, 0x00, 0x00};
    uint8_t out[8];
    const uint8_t* end = row.data() + row.size();
    // The row is 41 41 41 10 20 30 and the window takes three pixels from column 1. The returned
    // pointer must pass the end-of-row code even though the window ends earlier, or the next row
    // would start in the middle of this one.
    EXPECT_EQ(Rle8DecodeRowWindow(row.data(), end, out, 1, 3), end);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x41, 0x41, 0x10}));
    // Skipping a row must stop at the same place as decoding it, so that rows outside a window can
    // be passed over.
    EXPECT_EQ(RleSkipRow(row.data(), end, kRleKind8), end);
    EXPECT_EQ(RleSkipRow(row.data(), end, 3), row.data()) << "an unknown kind does not move";

    struct Case {
        const char* why;
        Bytes data;
        int kind;
        int32_t width;
        Bytes expected;
    };
    // Pixels the data doesn't supply are expected as 0. The RLE4 results are high nibble first, as
    // in the file: the pixels 1, 2, 3 give 12 30 with the spare nibble 0, so the change to the
    // toolkit's order is not part of this decoder.
    const Case cases[] = {
        {"a run longer than the row is cut at the width", {0xFF, 0x09, 0x00, 0x00}, kRleKind8, 3, {9, 9, 9}},
        {"an absolute run cut by the end of the data", {0x00, 0x06, 0x01, 0x02}, kRleKind8, 4, {1, 2, 0, 0}},
        {"a lone count byte at the end is ignored", {0x02, 0x05, 0x03}, kRleKind8, 3, {5, 5, 0}},
        {"RLE4 absolute run past the width",
         {0x00, 0x08, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00},
         kRleKind4,
         3,
         {0x12, 0x30}},
        {"RLE4 run cut by the end of the data", {0x00, 0x05, 0xAB}, kRleKind4, 4, {0xAB, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The output is exactly as large as the row: ASan reports a write past it.
        std::vector<uint8_t> output(c.expected.size(), 0xEE);
        // The filler 0xEE differs from each expected byte, so a byte the decoder leaves unwritten
        // fails the comparison.
        const uint8_t* stop = c.data.data() + c.data.size();
        const uint8_t* after = c.kind == kRleKind8
                                   ? Rle8DecodeRow(c.data.data(), stop, output.data(), c.width)
                                   : Rle4DecodeRow(c.data.data(), stop, output.data(), c.width);
        // Rows are decoded one after another from the returned pointer, so it must not pass the
        // end of the data even when a count promises more.
        EXPECT_LE(after, stop);
        EXPECT_EQ(output, c.expected);
    }
}

TEST(CBMPImageTest, PackBitsDecodes) {
    struct Case {
        const char* why;
        Bytes data;
        // The largest number of bytes to produce, which is also the size of the output buffer.
        int32_t count;
        Bytes expected;
        // Input bytes consumed, counting the control byte of a run that was cut short.
        size_t used;
    };
    // A negative control byte n repeats the next byte 1 - n times: FE is -2 and gives three, 80 is
    // -128 and gives 129, and F0 is -16 and gives 17, cut here to 5. Zero or a positive n copies n
    // + 1 bytes, so 05 asks for six, finds two and stops after using three bytes of input.
    const Case cases[] = {
        {"a repeat and a literal run",
         {0xFE, 0x07, 0x02, 0x0A, 0x0B, 0x0C},
         6,
         {7, 7, 7, 0x0A, 0x0B, 0x0C},
         6},
        {"-128 repeats 129 times", {0x80, 0x55}, 129, Bytes(129, 0x55), 2},
        {"a run passing the count is cut", {0xF0, 0x01}, 5, Bytes(5, 0x01), 2},
        {"a literal run cut by the end of the input", {0x05, 0x01, 0x02}, 6, {1, 2}, 3},
        {"a repeat without its byte", {0xFE}, 3, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint8_t> output(static_cast<size_t>(c.count), 0xEE);
        const uint8_t* in = c.data.data();
        uint8_t* out = output.data();
        // Both pointers are passed by address and move forward, so a caller can go on from where
        // the decoder stopped; the result is the number of bytes produced.
        const int32_t produced = PackBitsDecode(&in, c.data.data() + c.data.size(), &out, c.count);
        EXPECT_EQ(Bytes(output.begin(), output.begin() + produced), c.expected);
        EXPECT_EQ(static_cast<size_t>(in - c.data.data()), c.used);
        EXPECT_EQ(out, output.data() + produced);
    }
}

TEST(CBMPImageTest, HeaderValues) {
    CBMPImage image(0, 0);
    // Three pixels of 3 bytes make 9, rounded up to a multiple of 4; ten 1-bit pixels need 2 bytes
    // and take 4.
    EXPECT_EQ(image.GetRowBytes(3, 7), 12) << "a 24-bit row of 3 pixels is padded to 12 bytes";
    EXPECT_EQ(image.GetRowBytes(10, 1), 4);

    struct Case {
        const char* why;
        int32_t xPels, yPels;
        int32_t dpiX, dpiY; // 16.16
    };
    // A density that is zero or negative on one axis replaces both axes, even if the other is
    // valid. 11811 * 0.0254 is 299.9994, which in 16.16 is cut to 19660760, 40 below an exact 300
    // dpi, so the value is truncated and not rounded to whole dpi.
    const Case cases[] = {
        {"no horizontal density gives 72 dpi", 0, 2835, 72 * 65536, 72 * 65536},
        {"no vertical density gives 72 dpi", 2835, 0, 72 * 65536, 72 * 65536},
        {"11811 per metre is just under 300 dpi", 11811, 11811, static_cast<int32_t>(11811 * 0.0254 * 65536),
         static_cast<int32_t>(11811 * 0.0254 * 65536)},
        {"a negative density gives 72 dpi", -5, 2835, 72 * 65536, 72 * 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // One 24-bit pixel is 3 bytes and a padding byte, the smallest complete image for a test
        // that looks at the header alone.
        BmpLayout layout{1, 1, 24, 0, {}, {0, 0, 0, 0}};
        layout.xPelsPerMeter = c.xPels;
        layout.yPelsPerMeter = c.yPels;
        CMemoryFile file;
        FillBmpFile(file, BuildBmp(layout));
        CBMPImage reader(0, 0);
        reader.SetFileNotOwned(1);
        reader.ReadHeader(&file);
        int32_t resolution[2];
        reader.GetResolution(resolution);
        EXPECT_EQ(resolution[0], c.dpiX);
        EXPECT_EQ(resolution[1], c.dpiY);
        EXPECT_EQ(reader.GetType(), 6);
    }

    // The factory returns a raw pointer that the caller must delete. An image that has read no
    // header already reports 72 dpi.
    std::unique_ptr<CComImage> made(CComImage::Create(CComImage::kTypeBmp));
    EXPECT_EQ(made->GetType(), 6);
    int32_t resolution[2];
    made->GetResolution(resolution);
    EXPECT_EQ(resolution[0], 72 * 65536);
}

// Writes a block of the pixel type through a CBMPImage into a memory file.
Bytes WriteBmp(int32_t pixelType, int32_t width, int32_t height, const ImageFormat& blockFormat,
               const Bytes& rows, PaletteRecord* palette = nullptr) {
    CMemoryFile file;
    file.OpenAlways(3);
    CBMPImage image(0, 0);
    image.SetFileNotOwned(1);
    const int32_t resolution[2] = {300 * 65536, 300 * 65536};
    // The image adopts the palette, so a caller must pass one it does not free itself.
    image.WriteHeader(&file, {0, 0, width, height}, pixelType, resolution, palette);
    auto block = Block(blockFormat, width, height, rows);
    image.WriteRows(block.get());
    // The file wants rows bottom-up and colours blue first, so the writer has to rearrange data;
    // the caller must not see that in its own block.
    EXPECT_EQ(RowBytes(*block), rows) << "the caller's block reads the same after the write";
    image.EndRows();
    // The coded size is compared after EndRows, when the file is complete.
    EXPECT_EQ(image.GetCodedSize(), static_cast<int32_t>(file.Length()));
    return BmpFileBytes(file);
}

uint32_t BmpU32At(const Bytes& b, size_t at) {
    // BMP fields are little-endian. The at() calls throw if the file is too short, so a truncated
    // result fails the test instead of reading past the vector.
    return static_cast<uint32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | b.at(at + 3) << 24);
}

TEST(CBMPImageTest, WriterFileSizeFieldIsTheBytesWritten) {
    // 5 x 2 RGB: 16-byte rows; the file holds headers and rows and nothing more.
    Bytes rgb(30);
    // Row 0 holds the values 0 to 14 and row 1 holds 15 to 29, so each byte in the file shows
    // where it came from.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i);
    const Bytes file = WriteBmp(7, 5, 2, Format(7, 15, 3), rgb);
    // 14 + 40 bytes of headers and two rows of 16 make 86; RGB has no colour table, so the pixels
    // start at 54.
    ASSERT_EQ(file.size(), 86u);
    EXPECT_EQ(BmpU32At(file, 2), file.size());
    EXPECT_EQ(BmpU32At(file, 10), 54u);
    EXPECT_EQ(BmpU32At(file, 14), 40u);
    EXPECT_EQ(BmpU32At(file, 38), 11811u) << "300 dpi in pixels per metre";
    // The bottom row comes first, blue first, padded to 16 bytes.
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 60), (Bytes{17, 16, 15, 20, 19, 18}));
    // The top row follows the bottom one at 54 + 16 = 70.
    EXPECT_EQ(Bytes(file.begin() + 70, file.begin() + 73), (Bytes{2, 1, 0}));
}

TEST(CBMPImageTest, WrittenBitmapsReadBackToTheirRows) {
    // Only entry 1 is set, to white; the case relies on a new palette having black in entry 0.
    PaletteRecord* black0 = Palette_Create(2);
    std::memset(Palette_Entry(black0, 1), 255, 3);
    // Only red varies, so the table is no grey ramp and the 8-bit case must read back as palette
    // pixels.
    PaletteRecord* four = Palette_Create(4);
    for (int i = 0; i < 4; ++i)
        Palette_Entry(four, i)[0] = static_cast<uint8_t>(60 * i);
    struct Case {
        const char* why;
        int32_t pixelType;
        int32_t width;
        ImageFormat format;
        Bytes rows; // 2 rows
        PaletteRecord* palette;
        // The colour count expected at offset 46: the palette's own size, or the full table when
        // the writer makes one up.
        int32_t colors;
    };
    const Case cases[] = {
        {"1 bit without a palette (colour 0 white)",
         1,
         16,
         Format(1, 2),
         {0xF0, 0x0F, 0x3C, 0xC3},
         nullptr,
         2},
        {"1 bit whose colour 0 is black", 1, 16, Format(1, 2), {0xF0, 0x0F, 0x3C, 0xC3}, black0, 2},
        {"4-bit grey", 2, 3, Format(2, 2), {0x21, 0x03, 0xFE, 0x0D}, nullptr, 16},
        {"8-bit grey", 3, 3, Format(3, 3), {1, 2, 3, 4, 5, 6}, nullptr, 256},
        {"4-bit palette", 4, 3, Format(4, 2), {0x21, 0x03, 0x10, 0x02}, four, 4},
        {"8-bit palette", 5, 2, Format(5, 2), {0, 1, 2, 3}, four, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each write gets a copy because the image adopts what it is given, while the table's
        // palettes serve again, one of them in two cases, and are freed at the end.
        PaletteRecord* palette = nullptr;
        if (c.palette != nullptr) {
            palette = Palette_Create(Palette_Count(c.palette));
            std::memcpy(Palette_Entry(palette, 0), Palette_Entry(c.palette, 0), 3 * Palette_Count(c.palette));
        }
        const Bytes file = WriteBmp(c.pixelType, c.width, 2, c.format, c.rows, palette);
        EXPECT_EQ(BmpU32At(file, 46), static_cast<uint32_t>(c.colors));
        EXPECT_EQ(BmpU32At(file, 2), file.size());
        const BmpRead r = ReadBmp(file);
        // 4-bit grey and palette both read back as palette pixels (a 16-entry table is no grey ramp).
        EXPECT_EQ(r.pixelType, c.pixelType == 2 ? 4 : c.pixelType);
        const int32_t rowBytes = c.format.bytesPerRow;
        // Rows read back are padded to 4 bytes and the case's rows are not, so 3 bytes are
        // compared at steps of 4. The padding is left out because inverting a 1-bit row also
        // changes it.
        const int32_t stride = (rowBytes + 3) & ~3;
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(Bytes(r.rows.begin() + y * stride, r.rows.begin() + y * stride + rowBytes),
                      Bytes(c.rows.begin() + y * rowBytes, c.rows.begin() + (y + 1) * rowBytes))
                << "row " << y;
        }
    }
    ComMem_Free(black0);
    ComMem_Free(four);
}

TEST(CBMPImageTest, WriterRefusesPixelTypesItDoesNotStore) {
    // Type 6 is what a 16-bit file reads as, so this format can be read but not written.
    for (int32_t type : {6, 9, 0}) {
        SCOPED_TRACE(type);
        CMemoryFile file;
        CBMPImage image(0, 0);
        image.SetFileNotOwned(1);
        const int32_t resolution[2] = {72 * 65536, 72 * 65536};
        EXPECT_EQ(ThrownCode([&] {
                      image.WriteHeader(&file, {0, 0, 4, 4}, type, resolution, nullptr);
                  }),
                  kComErrBmp);
        // A refused header must leave the image without the file, just as a failed read does.
        EXPECT_EQ(image.GetFile(), nullptr);
    }
}

// Every malformed file ends with -3540 (or 8), never a crash, a hang or a read outside the data.
TEST(CBMPImageTest, MalformedFilesAreRefused) {
    // The valid base file has 54 bytes of headers, 256 colours of 4 bytes and two rows of 4, 1086
    // bytes in all. Most cases change a single field of it, so the refusal can be traced to that
    // field.
    const Bytes good = BuildBmp({4, 2, 8, 0, bmp_test::GreyRamp(), Bytes(8, 1)});
    // The bytes are taken by value, so the base file stays intact and calls can be nested, as in
    // the case that sets both width and height.
    auto with32 = [](Bytes b, size_t at, uint32_t v) {
        bmp_test::Set32(b, at, v);
        return b;
    };
    auto with16 = [](Bytes b, size_t at, uint16_t v) {
        // The low byte goes first, so 0x4142 puts the letters B and A at the start of the file.
        b.at(at) = static_cast<uint8_t>(v);
        b.at(at + 1) = static_cast<uint8_t>(v >> 8);
        return b;
    };
    auto cut = [](Bytes b, size_t size) {
        b.resize(size);
        return b;
    };
    struct Case {
        const char* why;
        Bytes file;
    };
    // The patched offsets are 0 for the magic, 10 for the pixel offset, 14 for the header size, 18
    // and 22 for width and height, 28 for the bit count, 30 for the compression and 46 for the
    // colour count. A height of -2^31 has no positive counterpart in 32 bits. A 65535-pixel side
    // needs over 4 billion bytes at 8 bits, from a file of 1086. The cut at 54 + 400 leaves 100 of
    // the 256 colours.
    const Case cases[] = {
        {"empty file", {}},
        {"cut inside the file header", cut(good, 10)},
        {"magic BA", with16(good, 0, 0x4142)},
        {"cut inside the information header", cut(good, 30)},
        {"header size 20", with32(good, 14, 20)},
        {"header size huge", with32(good, 14, 0xFFFFFFF0)},
        {"bit count 7", with16(good, 28, 7)},
        {"bit count 0", with16(good, 28, 0)},
        {"compression 9", with32(good, 30, 9)},
        {"RLE8 on a 4-bit header", BuildBmp({4, 2, 4, BI_RLE8, std::vector<uint32_t>(16, 0), {0, 1}})},
        {"RLE4 on an 8-bit header", with32(good, 30, BI_RLE4)},
        {"bit fields with a 5-6-5 layout",
         BuildBmp({1, 1, 16, BI_BITFIELDS, {}, {0, 0, 0, 0}, 2835, 2835, 40, {0xF800, 0x07E0, 0x001F}})},
        {"width 0", with32(good, 18, 0)},
        {"negative width", with32(good, 18, 0xFFFFFFFF)},
        {"height 0", with32(good, 22, 0)},
        {"height -2^31", with32(good, 22, 0x80000000)},
        {"65535 x 65535 declared by a small file", with32(with32(good, 18, 65535), 22, 65535)},
        {"width beyond the largest side", with32(good, 18, 70000)},
        {"top-down run-length bitmap", BuildBmp({2, -1, 8, BI_RLE8, {0, 1}, {0x02, 0x01, 0x00, 0x01}})},
        {"300 colours", with32(good, 46, 300)},
        {"colour table cut", cut(good, 54 + 4 * 100)},
        {"pixel offset beyond the file", with32(good, 10, 0x7FFFFFF0)},
        {"pixel rows cut short", cut(good, good.size() - 3)},
        {"run-length data far too small for the declared size",
         BuildBmp({20000, 20000, 8, BI_RLE8, {0, 1}, {0x00, 0x01}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CMemoryFile file;
        FillBmpFile(file, c.file);
        CBMPImage image(0, 0);
        image.SetFileNotOwned(1);
        // Only the header is read, so each problem, short pixel data included, must be found
        // before any row is asked for.
        const unsigned long code = ThrownCode([&] { image.ReadHeader(&file); });
        EXPECT_TRUE(code == kComErrBmp || code == kComErrOutOfMemory) << code;
        EXPECT_EQ(image.GetFile(), nullptr) << "a failed read leaves no file bound";
    }
    // The unbroken file reads.
    EXPECT_EQ(ReadBmp(good).rows, Bytes(8, 1));
}

// Run-length data whose counts and absolute runs point past the row and past the data decodes
// inside the image.
TEST(CBMPImageTest, HostileRunLengthDataStaysInsideTheImage) {
    // The 00 00 in the middle belongs to the literal run of 254 and must not be taken for an end
    // of row.
    const Bytes data = {0xFF, 0x01, 0x00, 0xFE, 0x01, 0x02, 0x00, 0x00, 0x00, 0x09, 0x05};
    const BmpRead r = ReadBmp(BuildBmp({3, 4, 8, BI_RLE8, {0, 0xFF}, data}));
    // Bottom row: 255 pixels of 1 cut to the width of 3; the absolute run of 254 pixels takes the
    // rest of the data and ends it, so the three rows above decode as 0.
    Bytes expected(16, 0);
    // Rows are 4 bytes apart, so the bottom row starts at 3 * 4 = 12, and byte 15 is its padding.
    expected[12] = expected[13] = expected[14] = 1;
    EXPECT_EQ(r.rows, expected);
}

class CBMPImageDrawTest : public MemoryDcTest {};

// The image draws the bitmap of its file: every pixel in its file colour, whatever rectangle
// GetDIB is asked for, and a source rectangle is counted from the image's top-left corner once.
TEST_F(CBMPImageDrawTest, DrawsTheFilePixelsThroughGetDib) {
    // A COLORREF keeps red in its low byte, unlike the 0xRRGGBB colours of the layouts, so the RGB
    // macro is used instead of plain hex values.
    const COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 128, 0);
    struct Case {
        const char* why;
        BmpLayout layout;
        std::vector<COLORREF> pixels; // 3 x 2, top row first
    };
    // In the first case the top byte C0 starts with the bits 1 1 0, which are black, black, white,
    // and the bottom byte 20 with 0 0 1, white, white, black. The last pixel rows differ from the
    // first ones wherever there are two, so a flipped image fails.
    const Case cases[] = {
        {"1 bit, colour 0 white",
         {3, 2, 1, 0, {0xFFFFFF, 0x000000}, {0x20, 0, 0, 0, 0xC0, 0, 0, 0}},
         {0, 0, RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), 0}},
        {"4 bit palette",
         {3, 2, 4, 0, {0xFF0000, 0x0000FF, 0x008000}, {0x12, 0x00, 0, 0, 0x01, 0x20, 0, 0}},
         {kRed, kBlue, kGreen, kBlue, kGreen, kRed}},
        {"8 bit palette",
         {3, 2, 8, 0, {0xFF0000, 0x0000FF, 0x008000}, {2, 2, 1, 0, 0, 1, 2, 0}},
         {kRed, kBlue, kGreen, kGreen, kGreen, kBlue}},
        {"24 bit top-down",
         {3, -2, 24, 0, {}, {0, 0, 255, 255, 0, 0,   0,   128, 0, 0, 0, 0,
                             1, 2, 3,   0,   0, 255, 255, 0,   0, 0, 0, 0}},
         {kRed, kBlue, kGreen, RGB(3, 2, 1), kRed, kBlue}},
        {"32 bit bit fields",
         {3,
          1,
          32,
          BI_BITFIELDS,
          {},
          {0, 0, 255, 0, 255, 0, 0, 0, 0, 128, 0, 0},
          2835,
          2835,
          40,
          {0xFF0000, 0xFF00, 0xFF}},
         {kRed, kBlue, kGreen}},
        // Bottom row: a run of two greens, one blue, end of line; top row: an absolute run of
        // three padded to a word, end of bitmap.
        {"RLE8",
         {3,
          2,
          8,
          BI_RLE8,
          {0xFF0000, 0x0000FF, 0x008000},
          {0x02, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x02, 0x00, 0x00, 0x01}},
         {kRed, kBlue, kGreen, kGreen, kGreen, kBlue}},
        // Bottom row: a run of the pair (1, 2), a run of one 0, end of line; top row: an absolute
        // run of the three nibbles 0 1 2, end of bitmap.
        {"RLE4",
         {3,
          2,
          4,
          BI_RLE4,
          {0xFF0000, 0x0000FF, 0x008000},
          {0x02, 0x12, 0x01, 0x00, 0x00, 0x00, 0x00, 0x03, 0x01, 0x20, 0x00, 0x01}},
         {kRed, kBlue, kGreen, kBlue, kGreen, kRed}},
        // 5-5-5 words: red, blue, and green 16 of 31, which widens to 132.
        {"16 bit",
         {3, 1, 16, 0, {}, {0x00, 0x7C, 0x1F, 0x00, 0x00, 0x02, 0, 0}},
         {kRed, kBlue, RGB(0, 132, 0)}},
        {"16 bit 5-5-5 bit fields",
         {3,
          1,
          16,
          BI_BITFIELDS,
          {},
          {0x1F, 0x00, 0x00, 0x7C, 0xFF, 0x7F, 0, 0},
          2835,
          2835,
          40,
          {0x7C00, 0x03E0, 0x1F}},
         {kBlue, kRed, RGB(255, 255, 255)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CMemoryFile file;
        FillBmpFile(file, BuildBmp(c.layout));
        CBMPImage image(0, 0);
        image.SetFileNotOwned(1);
        image.ReadHeader(&file);
        // In the cases with a single row this rectangle lies below the image, and a bitmap is
        // still expected.
        CDIBitmap* dib = image.GetDIB({1, 1, 2, 2});
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(dib, image.GetDIB({0, 0, 3, 2})) << "one bitmap for the whole file";
        EXPECT_EQ(dib->GetWidth(), 3);
        // Counted from the expected pixels, because the height in the layout is negative for
        // top-down files.
        const int32_t rows = static_cast<int32_t>(c.pixels.size()) / 3;

        // A grey surface, so that every drawn pixel shows.
        const RECT surface{0, 0, 32, 16};
        HBRUSH grey = CreateSolidBrush(RGB(77, 77, 77));
        FillRect(dc, &surface, grey);
        // FillRect doesn't select the brush into the device context, so it can be deleted at once.
        DeleteObject(grey);
        const RECT whole{0, 0, 3, rows};
        EXPECT_EQ(image.Draw(dc, &whole, nullptr), 1);
        // The right two columns at (10, 4) through DrawDib.
        const RECT src{1, 0, 3, rows};
        // Source and destination are both two columns wide, so nothing is scaled and single pixels
        // can be compared.
        const RECT dest{10, 4, 12, 4 + rows};
        EXPECT_NE(image.DrawDib(dc, &dest, &src, 0), 0);
        for (int32_t y = 0; y < rows; ++y) {
            for (int32_t x = 0; x < 3; ++x) {
                const COLORREF want = c.pixels[static_cast<size_t>(y * 3 + x)];
                EXPECT_EQ(GetPixel(dc, x, y), want) << x << "," << y;
                if (x > 0) {
                    // Source column 1 must land at x = 10, hence 9 + x. If the source offset were
                    // added twice, column 2 would show up there.
                    EXPECT_EQ(GetPixel(dc, 9 + x, 4 + y), want)
                        << "from the source rectangle " << x << "," << y;
                }
            }
        }
    }
}

// Rows written through the image are in its bitmap at once; an image without a bitmap has none.
TEST_F(CBMPImageDrawTest, DrawsWrittenRowsAndRefusesWithoutABitmap) {
    CMemoryFile file;
    file.OpenAlways(3);
    CBMPImage image(0, 0);
    image.SetFileNotOwned(1);
    // No header has been read or written yet. The same image is used below, so the refusal must
    // leave it fit for writing.
    EXPECT_EQ(ThrownCode([&] { image.GetDIB({0, 0, 1, 1}); }), kComErrBmp);
    const int32_t resolution[2] = {72 * 65536, 72 * 65536};
    image.WriteHeader(&file, {0, 0, 2, 2}, 7, resolution, nullptr);
    // The 6-byte rows become 8 bytes in the file. Unequal samples such as 10, 20, 30 reveal
    // swapped colours, and four different pixels reveal swapped rows.
    auto block = Block(Format(7, 6, 3), 2, 2, {255, 0, 0, 0, 0, 255, 10, 20, 30, 0, 128, 0});
    image.WriteRows(block.get());
    const RECT dest{0, 0, 2, 2};
    // EndRows hasn't been called, so the drawing must not depend on the file being finished.
    EXPECT_EQ(image.Draw(dc, &dest, nullptr), 1);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 128, 0));
}

} // namespace
