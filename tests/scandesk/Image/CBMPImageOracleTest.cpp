// BMP files written by ImageMagick read to ImageMagick's own pixels; BMP files we write read by
// ImageMagick to ours.

#include "scandesk/Image/CBMPImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scandesk/Common/CStdFile.h"
#include "scandesk/Image/Palette.h"
#include "tests/scandesk/Image/ImageTestSupport.h"
#include "tests/scandesk/codecs/CodecTestSupport.h"

namespace {

using codec_test::Bytes;
using codec_test::ReadFile;
using codec_test::Run;
using codec_test::TempDir;

// An odd width makes packed rows end inside a byte or off a 4-byte boundary: 33 pixels take 5
// bytes at 1 bit, 17 at 4 bits and 99 in RGB, so the files need row padding at each depth.
constexpr int32_t kWidth = 33;
constexpr int32_t kHeight = 17;

// An RGB page with smooth ramps, flat areas and hard edges.
Bytes SourcePixels() {
    Bytes rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = rgb.data() + 3 * (static_cast<size_t>(y) * kWidth + x);
            // Columns 0 to 5 are white above row 8 and black from there on, which gives the flat
            // areas and a hard edge.
            if (x < 6) {
                p[0] = p[1] = p[2] = static_cast<uint8_t>(y < 8 ? 255 : 0);
            } else {
                // The factors keep each sample within a byte: 32 * 7 = 224, 16 * 15 = 240 and 4 *
                // 60 = 240.
                p[0] = static_cast<uint8_t>(x * 7);
                p[1] = static_cast<uint8_t>(y * 15);
                p[2] = static_cast<uint8_t>(((x + y) % 5) * 60);
            }
        }
    }
    return rgb;
}

void WritePpm(const std::string& path, const Bytes& rgb) {
    Bytes file;
    // P6 is the binary PPM form; with a maximum of 255 each sample is one byte, so the packed rows
    // can follow the header unchanged.
    const std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), rgb.begin(), rgb.end());
    codec_test::WriteFile(path, file);
}

// ImageMagick's decoding of a file as 8-bit RGB.
Bytes MagickPixels(const TempDir& dir, const std::string& path) {
    const std::string out = dir.File("magick.rgb");
    // A function that returns a value can't use ASSERT_EQ, so a failed conversion is recorded and
    // the caller still gets a result to compare.
    EXPECT_EQ(codec_test::Run("convert '" + path + "' -depth 8 rgb:'" + out + "'"), 0);
    return ReadFile(out);
}

// Reads the bitmap with CBMPImage and converts the rows to packed RGB.
Bytes OurPixels(const std::string& path, int32_t* pixelType) {
    CStdFile file(path.c_str());
    CBMPImage image(0, 0);
    // The file is a local object, declared before the image so that it outlives it, and must not
    // be taken over by the image.
    image.SetFileNotOwned(1);
    image.ReadHeader(&file);
    ImageRect b;
    image.GetBounds(&b);
    CImageData block({b.right, b.bottom, 0, 0, b.right, b.bottom}, 0);
    image.ReadRows(&block);
    ImageFormat format;
    image.GetFormat(&format);
    *pixelType = format.pixelType;
    // The raw output of ImageMagick has no row padding, so the rows are converted to exactly 3
    // bytes a pixel; the pixel type was taken from the image beforehand and still tells how the
    // file was read.
    block.ConvertTo({7, 3 * b.right, 3, 1, nullptr}, -1);
    const auto* p = static_cast<const uint8_t*>(block.GetBuffer());
    return Bytes(p, p + static_cast<size_t>(3) * b.right * b.bottom);
}

TEST(CBMPImageOracleTest, MagickBitmapsReadToItsPixels) {
    TempDir dir;
    const std::string source = dir.File("source.ppm");
    WritePpm(source, SourcePixels());
    struct Case {
        const char* why;
        std::string options;
        // The bit count and compression expected in the header at offsets 28 and 30; they prove
        // that ImageMagick chose the coding the case is about.
        uint16_t bits;
        uint32_t compression;
        int32_t pixelType;
    };
    const Case cases[] = {
        {"1 bit", "-type bilevel BMP3:", 1, 0, 1},
        {"1 bit, 108-byte header", "-type bilevel BMP:", 1, 0, 1},
        {"4 bit", "-colors 16 -compress none BMP3:", 4, 0, 4},
        {"8 bit", "-colors 200 -type Palette -compress none BMP3:", 8, 0, 5},
        {"8 bit RLE", "-colors 200 -type Palette -compress RLE BMP3:", 8, 1, 5},
        {"24 bit", "-type TrueColor BMP3:", 24, 0, 7},
        {"24 bit, 124-byte header", "-type TrueColor BMP:", 24, 0, 7},
        {"16 bit 5-5-5 bit fields", "-define bmp:subtype=RGB555 BMP:", 16, 3, 6},
        {"32 bit bit fields", "-type TrueColorAlpha BMP:", 32, 3, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = dir.File("magick.bmp");
        // All cases share one path, so the test stops here on failure instead of reading the
        // bitmap left by the case before.
        ASSERT_EQ(codec_test::Run("convert '" + source + "' " + c.options + "'" + path + "'"), 0);
        const Bytes file = ReadFile(path);
        // 54 bytes are the 14-byte file header and a 40-byte information header, enough for both
        // fields read below.
        ASSERT_GT(file.size(), 54u);
        // The case tests the coding it names.
        ASSERT_EQ(codec_test::U16(file, 28), c.bits);
        ASSERT_EQ(codec_test::U32(file, 30), c.compression);
        int32_t pixelType = 0;
        Bytes ours = OurPixels(path, &pixelType);
        Bytes theirs = MagickPixels(dir, path);
        EXPECT_EQ(pixelType, c.pixelType);
        ASSERT_EQ(ours.size(), theirs.size());
        // A field of 16 becomes 132 when scaled and 128 when shifted; dropping the low three bits
        // brings both back to 16.
        if (c.bits == 16) {
            // Five bits a channel: ImageMagick scales each field to 8 bits, the toolkit shifts it.
            for (auto* pixels : {&ours, &theirs})
                for (uint8_t& v : *pixels)
                    v = static_cast<uint8_t>(v >> 3);
        }
        EXPECT_EQ(ours, theirs);
    }
}

TEST(CBMPImageOracleTest, OurBitmapsReadByMagick) {
    TempDir dir;
    const Bytes rgb = SourcePixels();
    // Seven entries leave the table short of both 16 and 256 colours. The largest values, 240, 255
    // and 180, fit a byte.
    PaletteRecord* palette = Palette_Create(7);
    for (int i = 0; i < 7; ++i) {
        Palette_Entry(palette, i)[0] = static_cast<uint8_t>(i * 40);
        Palette_Entry(palette, i)[1] = static_cast<uint8_t>(255 - i * 30);
        Palette_Entry(palette, i)[2] = static_cast<uint8_t>(i * i * 5);
    }
    struct Case {
        const char* why;
        int32_t pixelType;
        int32_t bytesPerRow;
        int32_t bytesPerPixel;
        bool withPalette;
    };
    const Case cases[] = {
        {"bilevel", 1, (kWidth + 7) / 8, 1, false}, {"4-bit palette", 4, (kWidth + 1) / 2, 1, true},
        {"8-bit grey", 3, kWidth, 1, false},        {"8-bit palette", 5, kWidth, 1, true},
        {"RGB", 7, 3 * kWidth, 3, false},           {"four samples, stored as RGB", 8, 4 * kWidth, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The rows of the case's type, from the source page.
        auto block = Block({7, 3 * kWidth, 3, 1, nullptr}, kWidth, kHeight, rgb);
        // The block keeps the test's palette; the image adopts a copy of it.
        PaletteRecord* own = nullptr;
        // Without a palette this stays null, and that is what WriteHeader receives. The 21 bytes
        // copied are seven entries of three.
        if (c.withPalette) {
            own = Palette_Create(7);
            std::memcpy(Palette_Entry(own, 0), Palette_Entry(palette, 0), 21);
        }
        block->ConvertTo({c.pixelType, c.bytesPerRow, c.bytesPerPixel, 1, c.withPalette ? palette : nullptr},
                         -1);
        const std::string path = dir.File("ours.bmp");
        {
            // The scope destroys the image and then the file before ImageMagick opens the path.
            CStdFile file(path.c_str());
            CBMPImage image(0, 0);
            image.SetFileNotOwned(1);
            const int32_t resolution[2] = {300 * 65536, 300 * 65536};
            image.WriteHeader(&file, {0, 0, kWidth, kHeight}, c.pixelType, resolution, own);
            image.WriteRows(block.get());
            image.EndRows();
            // The path is read while the file object still exists, so the bytes must have reached
            // the disk by the end of EndRows.
            EXPECT_EQ(static_cast<size_t>(image.GetCodedSize()), ReadFile(path).size());
        }
        const Bytes file = ReadFile(path);
        EXPECT_EQ(codec_test::U32(file, 2), file.size()) << "the file-size field is the file's size";
        // Reducing the page to two colours, greys or seven palette entries loses detail, so the
        // expected pixels come from the converted block and not from the source page.
        block->ConvertTo({7, 3 * kWidth, 3, 1, nullptr}, -1);
        const auto* p = static_cast<const uint8_t*>(block->GetBuffer());
        const Bytes expected(p, p + rgb.size());
        EXPECT_EQ(MagickPixels(dir, path), expected);
    }
    // Freed only after the loop, because the blocks of both palette cases are given this same
    // palette.
    ComMem_Free(palette);
}

} // namespace
