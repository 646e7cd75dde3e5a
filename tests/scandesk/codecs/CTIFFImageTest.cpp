// TIFF image class: pages read from files made by a small builder, pages written and their
// layout, JPEG strips, refused compressions and a malformed-input table.

#include "scandesk/codecs/CTIFFImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/codecs/CTIFFTag.h"
#include "scandesk/codecs/TiffTagFactory.h"
#include "tests/scandesk/codecs/TiffFileBuilder.h"
#include "tests/scandesk/codecs/TiffTestSupport.h"

namespace {

using tiff_test::Entry;
using tiff_test::PageEntries;
using tiff_test::TiffFileBuilder;
using tiff_test::With;
using Bytes = std::vector<uint8_t>;

// Prepares a memory file for reading. The position is set back after the write, which would
// otherwise leave it behind the last byte. Empty input skips both the write and the repositioning,
// and gives an open file of length 0 for the malformed-input table.
void FillTiffFile(CMemoryFile& file, const Bytes& bytes) {
    file.OpenAlways(3);
    if (!bytes.empty())
        file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.Flush();
    if (!bytes.empty())
        file.SetPosition(0, 1);
}

// Copies a block's bytes, padding bits included, so they can be compared after the block is gone.
// The size uses the rows of the block, which may be a window and not the full page.
Bytes TiffBlockRows(const CImageData& block) {
    ImageFormat f;
    block.GetFormat(&f);
    const auto* p = static_cast<const uint8_t*>(block.GetBuffer());
    return Bytes(p, p + static_cast<size_t>(f.bytesPerRow) * block.Rows());
}

// Runs a call and answers the code it threw, or 0 if it returned normally. Only unsigned long is
// caught, so an exception of another type still fails the test.
template <typename F> unsigned long TiffThrownCode(F&& f) {
    try {
        f();
    } catch (unsigned long code) {
        return code;
    }
    return 0;
}

struct TiffPage {
    int32_t pixelType = 0;
    Bytes rows;
};

// Reads a page, or a window of it, through the full sequence of ReadHeader, ReadRows and EndRows.
// Codes thrown on the way are not caught here and reach the caller.
TiffPage ReadTiffPage(const Bytes& file, const ImageRect* window = nullptr) {
    CMemoryFile in;
    FillTiffFile(in, file);
    CTIFFImage image(0, 0);
    image.SetFileNotOwned(1);
    image.ReadHeader(&in);
    ImageRect b;
    image.GetBounds(&b);
    const ImageRect r = window != nullptr ? *window : b;
    // The block states the page's size and, separately, the rectangle wanted from it. The
    // rectangle may start outside the page.
    CImageData block({b.right, b.bottom, r.left, r.top, r.right, r.bottom}, 0);
    image.ReadRows(&block);
    image.EndRows();
    ImageFormat f;
    image.GetFormat(&f);
    return {f.pixelType, TiffBlockRows(block)};
}

// Builds the map in TIFF's order, 256 red entries, then green, then blue. Each channel scales its
// values differently: for index 200 red is 200 * 257 = 0xC8C8, green is 55 << 8 = 0x3700 and blue
// is the constant 0x1234. A reader gets the expected bytes only from the high halves.
std::vector<uint32_t> TiffGreyMap256() {
    std::vector<uint32_t> map;
    for (int channel = 0; channel < 3; ++channel)
        for (uint32_t i = 0; i < 256; ++i)
            map.push_back(channel == 0 ? i * 257 : channel == 1 ? (255 - i) << 8 : 0x1234);
    return map;
}

// Each case builds a small file in memory and states the exact bytes that reading must give.
TEST(CTIFFImageTest, ReadsUncompressedPages) {
    struct Case {
        const char* why;
        Bytes file;
        int32_t pixelType;
        Bytes rows;
    };
    const TiffFileBuilder little, big(true);
    // PageEntries takes width, height, bits, samples, photometric value and strip byte count. With
    // replaces the entry of the same tag, and an entry without values removes it. Inverted bilevel
    // rows include their padding: 0xC0 holds two pixels and six spare bits and becomes 0x3F. Strip
    // offsets count from the start of the pixel bytes. In the strips case the first strip, at 3,
    // holds 10 and 20, and the second, at 0, holds 30, so strips must be found by offset and not
    // by file order.
    const Case cases[] = {
        {"BlackIsZero 1 bit reads unchanged",
         little.Build(PageEntries(10, 2, 1, 1, 1, 4), {0xA5, 0xC0, 0x0F, 0x40}),
         1,
         {0xA5, 0xC0, 0x0F, 0x40}},
        {"WhiteIsZero 1 bit reads inverted",
         little.Build(PageEntries(10, 2, 1, 1, 0, 4), {0xA5, 0xC0, 0x0F, 0x40}),
         1,
         {0x5A, 0x3F, 0xF0, 0xBF}},
        {"WhiteIsZero grey reads inverted",
         little.Build(PageEntries(2, 1, 8, 1, 0, 2), {0, 200}),
         3,
         {255, 55}},
        {"grey, big-endian file", big.Build(PageEntries(3, 1, 8, 1, 1, 3), {1, 2, 3}), 3, {1, 2, 3}},
        {"RGB", little.Build(PageEntries(2, 1, 8, 3, 2, 6), {1, 2, 3, 4, 5, 6}), 7, {1, 2, 3, 4, 5, 6}},
        {"RGB with a fourth sample: the leading three",
         little.Build(PageEntries(2, 1, 8, 4, 2, 8), {1, 2, 3, 9, 4, 5, 6, 9}),
         7,
         {1, 2, 3, 4, 5, 6}},
        {"no Compression entry reads as uncompressed",
         little.Build(With(PageEntries(2, 1, 8, 1, 1, 2), {259, tiff_test::kShort, {}}), {7, 8}),
         3,
         {7, 8}},
        {"no BitsPerSample with one sample is 1 bit",
         little.Build(With(PageEntries(8, 1, 1, 1, 1, 1), {258, tiff_test::kShort, {}}), {0x81}),
         1,
         {0x81}},
        {"strips of 2 rows",
         little.Build(With(With(With(PageEntries(1, 3, 8, 1, 1, 0), {273, tiff_test::kLong, {3, 0}}),
                                {278, tiff_test::kLong, {2}}),
                           {279, tiff_test::kLong, {2, 1}}),
                      {30, 0, 0, 10, 20}),
         3,
         {10, 20, 30}},
        {"palette",
         little.Build(With(PageEntries(2, 1, 8, 1, 3, 2), {320, tiff_test::kShort, TiffGreyMap256()}),
                      {0, 255}),
         5,
         {0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const TiffPage page = ReadTiffPage(c.file);
        EXPECT_EQ(page.pixelType, c.pixelType);
        EXPECT_EQ(page.rows, c.rows);
    }
}

TEST(CTIFFImageTest, ReadsAWindowOfABilevelPage) {
    // 12 x 1: 1010 1100 0011; columns 3..8 are 0 1100 0.
    const Bytes file = TiffFileBuilder().Build(PageEntries(12, 1, 1, 1, 1, 2), {0xAC, 0x30});
    // Right is exclusive, so six columns are read. They are moved to the left edge of the byte and
    // followed by two zero bits: 011000 and 00 make 0x60.
    const ImageRect window{3, 0, 9, 1};
    EXPECT_EQ(ReadTiffPage(file, &window).rows, Bytes{0x60});
    // The columns left of the page come out as zero bits, and the page's first four follow: 0000
    // 1010 is 0x0A.
    const ImageRect outside{-4, 0, 4, 1}; // four columns left of the image, then 1010
    EXPECT_EQ(ReadTiffPage(file, &outside).rows, Bytes{0x0A});
}

// Checks what ReadHeader alone makes available: resolution, description, page index and palette.
// No rows are read.
TEST(CTIFFImageTest, HeaderValues) {
    const TiffFileBuilder b;
    auto entries = PageEntries(2, 1, 8, 1, 3, 2);
    entries = With(entries, {320, tiff_test::kShort, TiffGreyMap256()});
    // A rational is a numerator and a denominator, here 11811 / 100 = 118.11. Unit 3 in entry 296
    // makes it dots per centimetre.
    entries = With(entries, {282, tiff_test::kRational, {11811, 100}});
    entries = With(entries, {283, tiff_test::kRational, {11811, 100}});
    entries = With(entries, {296, tiff_test::kShort, {3}});
    // The stored text has five bytes with its closing zero, while the length answered by
    // GetDescription leaves the zero out and is 4.
    entries = With(entries, {270, tiff_test::kAscii, {'p', 'a', 'g', 'e', 0}});
    entries = With(entries, {254, tiff_test::kLong, {1}});
    CMemoryFile in;
    FillTiffFile(in, b.Build(entries, {0, 1}));
    CTIFFImage image(0, 0);
    image.SetFileNotOwned(1);
    image.ReadHeader(&in);
    int32_t resolution[2];
    image.GetResolution(resolution);
    // 118.11 dots per centimetre is 299.9994 dots per inch.
    EXPECT_EQ(resolution[0], static_cast<int32_t>(118.11 * 2.54 * 65536));
    // The horizontal value above must equal the product cut to an integer, with no rounding. This
    // one is only checked to within 0.01 dpi.
    EXPECT_NEAR(resolution[1] / 65536.0, 300.0, 0.01);
    uint16_t length = 0;
    const char* text = image.GetDescription(&length);
    ASSERT_EQ(length, 4);
    EXPECT_EQ(std::string(text, length), "page");
    // The index expected here is the value that was put into entry 254.
    EXPECT_EQ(image.GetPageIndex(), 1);
    ImageFormat f;
    image.GetFormat(&f);
    ASSERT_EQ(Palette_Count(f.palette), 256);
    EXPECT_EQ(Palette_Entry(f.palette, 200)[0], 200) << "red from the high byte";
    EXPECT_EQ(Palette_Entry(f.palette, 200)[1], 55);
    // Blue is 0x1234 for each index. The high byte 0x12 is kept and 0x34 is dropped.
    EXPECT_EQ(Palette_Entry(f.palette, 200)[2], 0x12);

    // Without resolution entries the page reads as 72 dpi.
    CMemoryFile plain;
    FillTiffFile(plain, b.Build(With(With(PageEntries(1, 1, 8, 1, 1, 1), {282, tiff_test::kRational, {}}),
                                     {283, tiff_test::kRational, {}}),
                                {0}));
    // A second image is used, so nothing kept from the first page can supply the resolution.
    CTIFFImage noDensity(0, 0);
    noDensity.SetFileNotOwned(1);
    noDensity.ReadHeader(&plain);
    noDensity.GetResolution(resolution);
    EXPECT_EQ(resolution[0], 72 * 65536);

    // The factory below the codecs makes TIFF images once they are handed in, as a program's
    // start-up does.
    CTIFFImage::Install();
    std::unique_ptr<CComImage> made(CComImage::Create(CComImage::kTypeTiff));
    EXPECT_EQ(made->GetType(), 1);
}

// A page whose rows this class cannot decode reads its header but refuses its rows: the block is
// never handed back as if it had been filled.
TEST(CTIFFImageTest, RowsOfCompressionsItCannotDecodeAreRefused) {
    // Compressions 3 and 4 are the fax codings G3 and G4.
    for (uint32_t compression : {3u, 4u}) {
        SCOPED_TRACE(compression);
        CMemoryFile in;
        FillTiffFile(in, TiffFileBuilder().Build(
                             With(PageEntries(16, 2, 1, 1, 0, 3), {259, tiff_test::kShort, {compression}}),
                             {0x26, 0xA0, 0x00}));
        CTIFFImage image(0, 0);
        image.SetFileNotOwned(1);
        // This call stands outside TiffThrownCode on purpose: a code thrown by the header would
        // escape and fail the test, since only the rows may be refused.
        image.ReadHeader(&in);
        CImageData block({16, 2, 0, 0, 16, 2}, 0);
        EXPECT_EQ(TiffThrownCode([&] { image.ReadRows(&block); }), kComErrTiffCompression);
    }
}

// Checks the layout right after WriteHeader, before any rows are given: file header, directory,
// values that lie outside it, then the strip.
TEST(CTIFFImageTest, WrittenHeaderPutsTheStripBehindTheDirectory) {
    CMemoryFile out;
    out.OpenAlways(3);
    CTIFFImage image(0, 0);
    image.SetFileNotOwned(1);
    const int32_t resolution[2] = {200 * 65536, 200 * 65536};
    image.WriteHeader(&out, {0, 0, 12, 3}, 1, resolution, nullptr);
    const Bytes file = codec_test::Contents(out);
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(codec_test::U32(file, 4), 8u) << "the directory at offset 8";
    const codec_test::Ifd ifd = codec_test::ReadIfd(file, 8);
    // Values that do not fit an entry (the two resolutions) follow the directory; the strip follows them.
    const uint32_t valuesEnd = 8 + 2 + 12 * static_cast<uint32_t>(ifd.entries.size()) + 4 + 16;
    EXPECT_EQ(ifd.entries.at(273).field, valuesEnd);
    // The image's own idea of the strip's position must agree with entry 273 in the file.
    EXPECT_EQ(image.StripOffset(1), static_cast<int32_t>(valuesEnd));
    EXPECT_EQ(codec_test::Values(file, ifd.entries.at(262)), std::vector<uint32_t>{1});
    // A row of 12 one-bit pixels takes 2 bytes, so three rows need 6. The file must already be
    // that long although no row has been written.
    EXPECT_GE(file.size(), valuesEnd + 2u * 3u) << "the strip area exists";
}

// Writes a full row, then a block that starts and ends inside a byte. The bits around the block
// must survive the second write.
TEST(CTIFFImageTest, WritingPartOfABilevelRowKeepsTheOtherBits) {
    CMemoryFile out;
    out.OpenAlways(3);
    CTIFFImage image(0, 0);
    image.SetFileNotOwned(1);
    const int32_t resolution[2] = {200 * 65536, 200 * 65536};
    image.WriteHeader(&out, {0, 0, 16, 1}, 1, resolution, nullptr);
    CImageData whole({16, 1, 0, 0, 16, 1}, 0);
    whole.Allocate({1, 2, 1, 1, nullptr});
    // The row has ones just where the later block does not reach: columns 0 to 2 and column 15. If
    // the second write replaced whole bytes, these would be lost.
    static_cast<uint8_t*>(whole.GetBuffer())[0] = 0xE0; // 1110 0000
    static_cast<uint8_t*>(whole.GetBuffer())[1] = 0x01;
    image.WriteRows(&whole);
    CImageData part({16, 1, 3, 0, 11, 1}, 0); // columns 3..10 set to 0101 0101
    part.Allocate({1, 1, 1, 1, nullptr});
    static_cast<uint8_t*>(part.GetBuffer())[0] = 0x55;
    // The block starts at column 3, so its byte is split. The first five bits, 01010, go to the
    // low end of the first byte, and the last three, 101, to the high end of the second.
    image.WriteRows(&part);
    image.EndRows();
    const Bytes file = codec_test::Contents(out);
    const uint32_t strip = static_cast<uint32_t>(image.StripOffset(1));
    // 111 01010101 00001 -> 1110 1010 1010 0001
    EXPECT_EQ(file.at(strip), 0xEA);
    EXPECT_EQ(file.at(strip + 1), 0xA1);
}

// Writes one small page per pixel type and reads it back. The bytes must return unchanged, except
// for four-sample pixels, which come back with three.
TEST(CTIFFImageTest, WrittenPagesReadBack) {
    PaletteRecord* palette = Palette_Create(3);
    Palette_Entry(palette, 1)[0] = 255;
    Palette_Entry(palette, 2)[2] = 255;
    struct Case {
        const char* why;
        int32_t pixelType;
        ImageFormat format;
        Bytes rows; // 3 x 2
        int32_t readType;
    };
    // A format gives pixel type, bytes per row and samples per pixel as its first three values. In
    // the bilevel case 0xA0 is the row 101 and 0x40 is 010, with five zero padding bits each. Type
    // 8 carries its extra sample in front, so 0, 1, 2, 3 is written as 1, 2, 3. This differs from
    // a four-sample file that is read, where the last sample is dropped.
    const Case cases[] = {
        {"bilevel", 1, {1, 1, 1, 1, nullptr}, {0xA0, 0x40}, 1},
        {"grey", 3, {3, 3, 1, 1, nullptr}, {1, 2, 3, 4, 5, 6}, 3},
        {"palette", 5, {5, 3, 1, 1, nullptr}, {0, 1, 2, 2, 1, 0}, 5},
        {"RGB", 7, {7, 9, 3, 1, nullptr}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 7},
        {"four samples are written as RGB",
         8,
         {8, 12, 4, 1, nullptr},
         {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 9, 8, 7, 0, 6, 5, 4, 0, 3, 2, 1},
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CMemoryFile out;
        out.OpenAlways(3);
        {
            CTIFFImage image(0, 0);
            image.SetFileNotOwned(1);
            const int32_t resolution[2] = {150 * 65536, 150 * 65536};
            PaletteRecord* copy = nullptr;
            if (c.pixelType == 5) {
                // The image is handed a palette of its own, and the test frees only the original.
                // The copy takes 9 bytes, three entries of three bytes that lie one after the
                // other.
                copy = Palette_Create(3);
                std::memcpy(Palette_Entry(copy, 0), Palette_Entry(palette, 0), 9);
            }
            image.WriteHeader(&out, {0, 0, 3, 2}, c.pixelType, resolution, copy);
            CImageData block({3, 2, 0, 0, 3, 2}, 0);
            ImageFormat f = c.format;
            block.Allocate(f);
            std::memcpy(block.GetBuffer(), c.rows.data(), c.rows.size());
            image.WriteRows(&block);
            image.EndRows();
        }
        const TiffPage page = ReadTiffPage(codec_test::Contents(out));
        EXPECT_EQ(page.pixelType, c.readType);
        Bytes expected = c.rows;
        if (c.pixelType == 8) {
            expected.clear();
            // Takes bytes 1 to 3 of each group of four and leaves byte 0 out: 0, 1, 2, 3, 0, 4, 5,
            // 6 becomes 1 to 6.
            for (size_t i = 0; i < c.rows.size(); i += 4)
                expected.insert(expected.end(), c.rows.begin() + i + 1, c.rows.begin() + i + 4);
        }
        EXPECT_EQ(page.rows, expected);
    }
    ComMem_Free(palette);
}

// Writes a JPEG page in bands, checks the tags and the markers of its strip, then decodes it and
// also takes the strip out as a stream.
TEST(CTIFFImageTest, JpegStripPagesRoundTrip) {
    const int32_t width = 40, height = 24;
    Bytes rgb(static_cast<size_t>(width) * height * 3);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = rgb.data() + 3 * (static_cast<size_t>(y) * width + x);
            // The ramps stay within a byte: red reaches 39 * 6 = 234, green 23 * 10 = 230, and
            // blue runs from 105 to 167. Smooth content loses little in JPEG, which allows the
            // stricter limit below.
            p[0] = static_cast<uint8_t>(x * 6);
            p[1] = static_cast<uint8_t>(y * 10);
            p[2] = static_cast<uint8_t>(128 + (x - y));
        }
    CMemoryFile out;
    out.OpenAlways(3);
    {
        CTIFFImage image(0, 0);
        image.SetFileNotOwned(1);
        image.SetCompression(7);
        image.SetJpegPreset(0);
        const int32_t resolution[2] = {150 * 65536, 150 * 65536};
        image.WriteHeader(&out, {0, 0, width, height}, 7, resolution, nullptr);
        // Three bands of 8 rows are written. The band size is fixed in both the rectangle and the
        // copy, so the height has to be a multiple of 8.
        for (int32_t top = 0; top < height; top += 8) {
            CImageData block({width, height, 0, top, width, top + 8}, 0);
            block.Allocate({7, width * 3, 3, 1, nullptr});
            std::memcpy(block.GetBuffer(), rgb.data() + static_cast<size_t>(top) * width * 3,
                        static_cast<size_t>(8) * width * 3);
            image.WriteRows(&block);
        }
        image.EndRows();
    }
    const Bytes file = codec_test::Contents(out);
    const codec_test::Ifd ifd = codec_test::ReadIfd(file, 8);
    EXPECT_EQ(codec_test::Values(file, ifd.entries.at(262)), std::vector<uint32_t>{6}) << "YCbCr-coded strip";
    EXPECT_EQ(codec_test::Values(file, ifd.entries.at(259)), std::vector<uint32_t>{7});
    // Entry 279 holds the strip's byte count and entry 273 its offset from the start of the file.
    const uint32_t stripBytes = codec_test::Values(file, ifd.entries.at(279)).at(0);
    const uint32_t stripAt = codec_test::Values(file, ifd.entries.at(273)).at(0);
    // A JPEG stream opens with the marker FF D8 and closes with FF D9. The check of the last byte
    // fails if the count includes unused space behind the stream.
    EXPECT_EQ(file.at(stripAt), 0xFF);
    EXPECT_EQ(file.at(stripAt + 1), 0xD8);
    EXPECT_EQ(file.at(stripAt + stripBytes - 1), 0xD9) << "the byte count ends at EOI";

    const TiffPage page = ReadTiffPage(file);
    EXPECT_EQ(page.pixelType, 7);
    ASSERT_EQ(page.rows.size(), rgb.size());
    double error = 0;
    for (size_t i = 0; i < rgb.size(); ++i)
        error += (page.rows[i] - rgb[i]) * (page.rows[i] - rgb[i]);
    const double psnr = 10 * std::log10(255.0 * 255.0 / (error / rgb.size() + 1e-9));
    // A limit of 35 dB allows a mean squared error of about 20, or between 4 and 5 levels per
    // sample.
    EXPECT_GT(psnr, 35.0);

    CMemoryFile in;
    FillTiffFile(in, file);
    CTIFFImage reader(0, 0);
    reader.SetFileNotOwned(1);
    reader.ReadHeader(&in);
    // CopyJpegStrip hands over a new memory file that the caller has to delete, hence the
    // unique_ptr. Its length must equal the byte count stored in the directory.
    std::unique_ptr<CMemoryFile> strip(reader.CopyJpegStrip());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->Length(), stripBytes);
}

// Writes a width x height RGB picture as one JPEG strip page; answers the file's bytes.
Bytes WriteJpegPage(int32_t width, int32_t height, uint8_t shade) {
    CMemoryFile out;
    out.OpenAlways(3);
    CTIFFImage image(0, 0);
    image.SetFileNotOwned(1);
    image.SetCompression(7);
    image.SetJpegPreset(0);
    const int32_t resolution[2] = {150 * 65536, 150 * 65536};
    image.WriteHeader(&out, {0, 0, width, height}, 7, resolution, nullptr);
    CImageData block({width, height, 0, 0, width, height}, 0);
    block.Allocate({7, width * 3, 3, 1, nullptr});
    // All three samples of each pixel get the same value, so the picture is a flat grey and
    // decodes to values close to shade.
    std::memset(block.GetBuffer(), shade, static_cast<size_t>(width) * height * 3);
    image.WriteRows(&block);
    image.EndRows();
    return codec_test::Contents(out);
}

// Replaces the strip of an existing page with the JPEG stream from another page of the same size.
// The directory must then describe the new strip, and reading must give the new picture.
TEST(CTIFFImageTest, OpenJpegStripReplacesTheStrip) {
    // The replacement: the strip of another page, flat grey 200 instead of 40.
    Bytes replacement;
    {
        CMemoryFile other;
        FillTiffFile(other, WriteJpegPage(16, 16, 200));
        CTIFFImage reader(0, 0);
        reader.SetFileNotOwned(1);
        reader.ReadHeader(&other);
        std::unique_ptr<CMemoryFile> strip(reader.CopyJpegStrip());
        ASSERT_NE(strip, nullptr);
        // Only the stream's bytes are kept. The page they came from and the strip object both end
        // with this scope.
        replacement = codec_test::Contents(*strip);
    }
    CMemoryFile page;
    FillTiffFile(page, WriteJpegPage(16, 16, 40));
    {
        CTIFFImage image(0, 0);
        image.SetFileNotOwned(1);
        image.ReadHeader(&page);
        CMemoryFile source;
        FillTiffFile(source, replacement);
        // The header was read and not written, so the page's existing directory is the starting
        // point. OpenJpegStrip takes the new stream, and EndRows finishes the page without any
        // WriteRows call.
        image.OpenJpegStrip(&source);
        image.EndRows();
    }
    const Bytes file = codec_test::Contents(page);
    const codec_test::Ifd ifd = codec_test::ReadIfd(file, 8);
    // The stored count must follow the new stream's length. With the old count a reader would take
    // too few or too many bytes.
    EXPECT_EQ(codec_test::Values(file, ifd.entries.at(279)).at(0), replacement.size());
    const TiffPage read = ReadTiffPage(file);
    ASSERT_EQ(read.rows.size(), 16u * 16u * 3u);
    // JPEG is lossy, so a deviation of 2 is allowed. The old shade of 40 lies far outside it.
    for (uint8_t v : read.rows)
        ASSERT_NEAR(v, 200, 2);
}

// Writes two pages into one file: the first is finished and linked, then the second is written at
// the linked position by a separate image.
TEST(CTIFFImageTest, AppendedPageIsChainedAndReads) {
    CMemoryFile out;
    out.OpenAlways(3);
    const int32_t resolution[2] = {100 * 65536, 100 * 65536};
    CTIFFImage first(0, 0);
    first.SetFileNotOwned(1);
    first.WriteHeader(&out, {0, 0, 2, 1}, 3, resolution, nullptr);
    CImageData a({2, 1, 0, 0, 2, 1}, 0);
    a.Allocate({3, 2, 1, 1, nullptr});
    static_cast<uint8_t*>(a.GetBuffer())[0] = 11;
    static_cast<uint8_t*>(a.GetBuffer())[1] = 12;
    first.WriteRows(&a);
    first.EndRows();
    // LinkNextPage answers where the next directory will stand, and WriteNextLink then puts the
    // link in place. Both follow EndRows, when the first page's data is complete.
    const uint32_t next = first.LinkNextPage();
    first.WriteNextLink();
    EXPECT_EQ(first.NextIfdOffset(), next);

    CTIFFImage second(0, 0);
    second.SetFileNotOwned(1);
    // The position must be selected before WriteHeader, so that the second directory is placed at
    // the link and not at the start of the file, where the first page is.
    second.SelectPage(static_cast<int32_t>(next), 1);
    second.WriteHeader(&out, {0, 0, 2, 1}, 3, resolution, nullptr);
    CImageData b({2, 1, 0, 0, 2, 1}, 0);
    b.Allocate({3, 2, 1, 1, nullptr});
    static_cast<uint8_t*>(b.GetBuffer())[0] = 21;
    static_cast<uint8_t*>(b.GetBuffer())[1] = 22;
    second.WriteRows(&b);
    second.EndRows();

    const Bytes file = codec_test::Contents(out);
    // ReadAllIfds finds the second directory only if the first one links to it, so this checks the
    // chain in the file and not just the offset the image reported.
    const auto ifds = codec_test::ReadAllIfds(file);
    ASSERT_EQ(ifds.size(), 2u);
    EXPECT_EQ(ifds[1].position, next);

    CMemoryFile in;
    FillTiffFile(in, file);
    CTIFFImage reader(0, 0);
    reader.SetFileNotOwned(1);
    // The reader is given the position with index 0, yet the index checked after ReadHeader is 1.
    // It must therefore come from the page itself.
    reader.SelectPage(static_cast<int32_t>(next), 0);
    reader.ReadHeader(&in);
    EXPECT_EQ(reader.GetPageIndex(), 1);
    CImageData block({2, 1, 0, 0, 2, 1}, 0);
    reader.ReadRows(&block);
    EXPECT_EQ(TiffBlockRows(block), (Bytes{21, 22}));
}

// Every malformed page ends with the class's code, never a crash, a hang, or rows read from
// outside the file.
TEST(CTIFFImageTest, MalformedPagesAreRefused) {
    const TiffFileBuilder b;
    // The base for the cases is a 4 x 2 grey page with one strip of 8 bytes. Most cases change one
    // or two of its entries, so the named fault is the only thing wrong with the file.
    const auto grey = PageEntries(4, 2, 8, 1, 1, 8);
    const Bytes pixels(8, 5);
    auto cut = [](Bytes file, size_t size) {
        file.resize(size);
        return file;
    };
    // Overwrites four bytes in little-endian order, the order used by this builder. The mark
    // 0x002A5858 is stored as 58 58 2A 00, which spoils the two letters and keeps the version
    // number 42.
    auto set32 = [](Bytes file, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
        return file;
    };
    const Bytes good = b.Build(grey, pixels);
    // Tells which call has to refuse the page. Faults in the description of the pixels show in
    // ReadHeader, while strip positions and sizes are only found wrong when rows are read.
    enum class When { kHeader, kRows };
    struct Case {
        const char* why;
        Bytes file;
        When when;
        unsigned long code;
    };
    // Offsets given to the builder are moved by the 8 bytes of the file header, so 170 becomes
    // 178. One row fills bytes 178 to 181 and the next would start at 182, the end of the file.
    // One row per strip means two strips for two rows, so a single offset is too few. Two counts
    // of 0xFFFFFFFF would wrap in a 32-bit sum, and the refusal must not depend on such a sum.
    const Case cases[] = {
        {"empty file", {}, When::kHeader, kComErrTiffHeader},
        {"cut inside the header", cut(good, 6), When::kHeader, kComErrTiffHeader},
        {"mark XX", set32(good, 0, 0x002A5858), When::kHeader, kComErrTiffHeader},
        {"directory beyond the file", set32(good, 4, 0x7FFFFFF0), When::kHeader, kComErrTiffHeader},
        {"directory cut short", cut(good, 20), When::kHeader, kComErrTiffHeader},
        {"no StripOffsets", b.Build(With(grey, {273, tiff_test::kLong, {}}), pixels), When::kHeader,
         kComErrTiffHeader},
        {"no StripByteCounts", b.Build(With(grey, {279, tiff_test::kLong, {}}), pixels), When::kHeader,
         kComErrTiffHeader},
        {"width 0", b.Build(With(grey, {256, tiff_test::kLong, {0}}), pixels), When::kHeader,
         kComErrTiffHeader},
        {"no width", b.Build(With(grey, {256, tiff_test::kLong, {}}), pixels), When::kHeader,
         kComErrTiffHeader},
        {"height beyond the largest side", b.Build(With(grey, {257, tiff_test::kLong, {1000000}}), pixels),
         When::kHeader, kComErrTiffHeader},
        {"16-bit samples", b.Build(With(grey, {258, tiff_test::kShort, {16}}), pixels), When::kHeader,
         kComErrTiffPixel},
        {"no bits with three samples",
         b.Build(With(With(grey, {258, tiff_test::kShort, {}}), {277, tiff_test::kShort, {3}}), pixels),
         When::kHeader, kComErrTiffPixel},
        {"LZW", b.Build(With(grey, {259, tiff_test::kShort, {5}}), pixels), When::kHeader,
         kComErrTiffCompression},
        {"PackBits", b.Build(With(grey, {259, tiff_test::kShort, {32773}}), pixels), When::kHeader,
         kComErrTiffCompression},
        {"photometric 5 (separated)", b.Build(With(grey, {262, tiff_test::kShort, {5}}), pixels),
         When::kHeader, kComErrTiffPixel},
        {"no photometric", b.Build(With(grey, {262, tiff_test::kShort, {}}), pixels), When::kHeader,
         kComErrTiffPixel},
        {"YCbCr without JPEG", b.Build(PageEntries(2, 2, 8, 3, 6, 12), Bytes(12, 1)), When::kHeader,
         kComErrTiffCompression},
        {"RGB with one sample", b.Build(PageEntries(4, 2, 8, 1, 2, 8), pixels), When::kHeader,
         kComErrTiffPixel},
        {"RGB in separate planes",
         b.Build(With(PageEntries(2, 2, 8, 3, 2, 12), {284, tiff_test::kShort, {2}}), Bytes(12, 1)),
         When::kHeader, kComErrTiffPixel},
        {"strip offset beyond the file", b.Build(With(grey, {273, tiff_test::kLong, {0x7FFFFF00}}), pixels),
         When::kRows, kComErrTiffHeader},
        // The file is 182 bytes: the first row of a strip at 178 fits, the second does not.
        {"strip running past the end of the file",
         b.Build(With(grey, {273, tiff_test::kLong, {170}}), pixels), When::kRows, kComErrTiffHeader},
        {"fewer strip offsets than strips",
         b.Build(With(With(grey, {278, tiff_test::kLong, {1}}), {279, tiff_test::kLong, {4}}), pixels),
         When::kRows, kComErrTiffHeader},
        {"strip byte counts summing past 2^32",
         b.Build(With(With(With(grey, {279, tiff_test::kLong, {0xFFFFFFFF, 0xFFFFFFFF}}),
                           {273, tiff_test::kLong, {0, 0x7FFFFF00}}),
                      {278, tiff_test::kLong, {1}}),
                 pixels),
         When::kRows, kComErrTiffHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CMemoryFile in;
        FillTiffFile(in, c.file);
        CTIFFImage image(0, 0);
        image.SetFileNotOwned(1);
        const unsigned long headerCode = TiffThrownCode([&] { image.ReadHeader(&in); });
        if (c.when == When::kHeader) {
            EXPECT_EQ(headerCode, c.code);
            EXPECT_EQ(image.GetFile(), nullptr) << "a failed header read leaves no file bound";
            continue;
        }
        // For the remaining cases the header has to pass. Otherwise a refusal at the wrong step
        // would go unnoticed.
        ASSERT_EQ(headerCode, 0u);
        CImageData block({4, 2, 0, 0, 4, 2}, 0);
        EXPECT_EQ(TiffThrownCode([&] { image.ReadRows(&block); }), c.code);
    }
    // The unchanged page is read as a control: it shows that the refusals come from the changes
    // and not from the base file.
    EXPECT_EQ(ReadTiffPage(good).rows, pixels);
}

// Refusals must come from WriteHeader itself, before any row is offered, and must leave the image
// without a file.
TEST(CTIFFImageTest, WriterRefusesWhatItCannotWrite) {
    struct Case {
        const char* why;
        int32_t pixelType;
        uint16_t compression;
        unsigned long code;
    };
    // The first three cases pair an unsupported pixel type with compression 1, which is
    // uncompressed. The last pairs the supported bilevel type with compression 4, so only the
    // compression can be the reason.
    const Case cases[] = {
        {"4-bit grey", 2, 1, kComErrTiffPixel},
        {"16-bit colour", 6, 1, kComErrTiffPixel},
        {"CMYK", 9, 1, kComErrTiffPixel},
        {"a compression without a coder here", 1, 4, kComErrTiffCompression},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CMemoryFile out;
        CTIFFImage image(0, 0);
        image.SetFileNotOwned(1);
        // The compression is set before WriteHeader, which is the call that has to judge it.
        image.SetCompression(c.compression);
        const int32_t resolution[2] = {72 * 65536, 72 * 65536};
        EXPECT_EQ(TiffThrownCode([&] {
                      image.WriteHeader(&out, {0, 0, 4, 4}, c.pixelType, resolution, nullptr);
                  }),
                  c.code);
        EXPECT_EQ(image.GetFile(), nullptr);
    }
}

} // namespace
