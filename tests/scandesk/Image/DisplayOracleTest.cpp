// BMP files written by ImageMagick load into the display's bitmap and draw to ImageMagick's pixels:
// palette and true-colour bitmaps with the 40-byte header, and OS/2 bitmaps with the 12-byte one;
// run-length (RLE8 written by ImageMagick, RLE4 of our own bytes) and 16-bit files drawn by the
// BMP image class as ImageMagick reads them.

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/gdi.h"
#include "scandesk/Common/CStdFile.h"
#include "scandesk/Image/CBMPImage.h"
#include "scandesk/Image/CDIBitmap.h"
#include "tests/scandesk/Image/BmpTestSupport.h"
#include "tests/scandesk/codecs/jpeg/JpegTestSupport.h"
#include "tests/platform/ui/MemoryDcFixture.h"

namespace {

using jpeg_test::Image;

// Both draw onto a 16 x 8 memory surface.
using CDIBitmapOracleTest = ui_test::MemoryDcFixture<16, 8>;
using CBMPImageDrawOracleTest = ui_test::MemoryDcFixture<16, 8>;

// A 13 x 7 picture of few colours, so that a palette holds every one exactly.
Image FewColours() {
    Image img;
    img.width = 13;
    img.height = 7;
    img.components = 3;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const int k = (x / 3 + 2 * y) % 5;
            const uint8_t rgb[5][3] = {{255, 0, 0}, {0, 128, 255}, {20, 200, 40}, {250, 250, 250}, {0, 0, 0}};
            img.pixels.insert(img.pixels.end(), rgb[k], rgb[k] + 3);
        }
    }
    return img;
}

TEST_F(CDIBitmapOracleTest, BitmapsWrittenByImageMagickDrawToTheirPixels) {
    const Image picture = FewColours();
    const std::string ppm = jpeg_test::TempPath("display_source.ppm");
    jpeg_test::WritePnm(ppm, picture);
    struct Case {
        const char* why;
        std::string options;
        int bits;
        uint8_t headerSize;
    };
    // Five colours: ImageMagick writes palette bitmaps of 4 bits a pixel.
    const Case cases[] = {
        {"palette, 40-byte header", "-type palette BMP3:", 4, 40},
        {"24-bit, 40-byte header", "-type truecolor BMP3:", 24, 40},
        {"OS/2 core header", "-type palette BMP2:", 4, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string bmp = jpeg_test::TempPath("display_oracle.bmp");
        std::string errors;
        ASSERT_EQ(jpeg_test::RunCommand("convert " + ppm + " " + c.options + bmp, &errors), 0) << errors;
        const jpeg_test::Bytes written = jpeg_test::ReadFile(bmp);
        ASSERT_GT(written.size(), 14u);
        EXPECT_EQ(written[14], c.headerSize);
        CStdFile file(bmp.c_str());
        file.OpenExisting(1);
        CDIBitmap dib;
        dib.LoadBMP(&file);
        file.Close();
        std::remove(bmp.c_str());
        EXPECT_EQ(dib.GetInfo()->bmiHeader.biBitCount, c.bits);
        ASSERT_EQ(dib.GetWidth(), picture.width);
        ASSERT_EQ(dib.DrawAt(dc, 0, 0), 1);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const COLORREF expected = RGB(picture.At(x, y, 0), picture.At(x, y, 1), picture.At(x, y, 2));
                ASSERT_EQ(GetPixel(dc, x, y), expected) << x << "," << y;
            }
        }
    }
    std::remove(ppm.c_str());
}

TEST_F(CBMPImageDrawOracleTest, RunLengthAndSixteenBitFilesDrawAsImageMagickReadsThem) {
    const Image picture = FewColours();
    const std::string ppm = jpeg_test::TempPath("display_rle_source.ppm");
    jpeg_test::WritePnm(ppm, picture);
    // ImageMagick writes no RLE4: a 6 x 3 file of ours, bottom row first, with a run of the pair
    // (1, 2), an odd absolute run (3 0 1), a delta over the middle row's end and end of bitmap.
    const bmp_test::Bytes rle4 = bmp_test::BuildBmp({6,
                                                     3,
                                                     4,
                                                     BI_RLE4,
                                                     {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
                                                     {0x04, 0x12, 0x00, 0x03, 0x30, 0x10, 0x00, 0x00, 0x03,
                                                      0x23, 0x00, 0x02, 0x01, 0x01, 0x02, 0x11, 0x00, 0x01}});
    struct Case {
        const char* why;
        std::string options; // ImageMagick writes the file; empty: the bytes below
        uint16_t bits;
        uint32_t compression;
    };
    const Case cases[] = {
        {"RLE8 written by ImageMagick", "-type palette -compress RLE BMP3:", 8, BI_RLE8},
        {"RLE4 of our own bytes", "", 4, BI_RLE4},
        {"16-bit 5-5-5 bit fields written by ImageMagick", "-define bmp:subtype=RGB555 BMP:", 16,
         BI_BITFIELDS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string bmp = jpeg_test::TempPath("display_rle.bmp");
        std::string errors;
        if (c.options.empty())
            jpeg_test::WriteFile(bmp, rle4);
        else
            ASSERT_EQ(jpeg_test::RunCommand("convert " + ppm + " " + c.options + bmp, &errors), 0) << errors;
        const jpeg_test::Bytes written = jpeg_test::ReadFile(bmp);
        ASSERT_GT(written.size(), 34u);
        EXPECT_EQ(written[28], c.bits);
        EXPECT_EQ(written[30], c.compression);
        const std::string decoded = jpeg_test::TempPath("display_rle_magick.ppm");
        ASSERT_EQ(jpeg_test::RunCommand("convert " + bmp + " -depth 8 " + decoded, &errors), 0) << errors;
        const Image expected = jpeg_test::ReadPnm(decoded);
        ASSERT_GT(expected.width, 0);

        const RECT all{0, 0, 16, 8};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        CStdFile file(bmp.c_str());
        CBMPImage image(0, 0);
        image.SetFileNotOwned(1);
        image.ReadHeader(&file);
        const RECT dest{0, 0, expected.width, expected.height};
        EXPECT_EQ(image.Draw(dc, &dest, nullptr), 1);
        for (int y = 0; y < expected.height; ++y) {
            for (int x = 0; x < expected.width; ++x) {
                const COLORREF want = RGB(expected.At(x, y, 0), expected.At(x, y, 1), expected.At(x, y, 2));
                ASSERT_EQ(GetPixel(dc, x, y), want) << x << "," << y;
            }
        }
        std::remove(bmp.c_str());
        std::remove(decoded.c_str());
    }
    std::remove(ppm.c_str());
}

} // namespace
