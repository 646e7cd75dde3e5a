// BMP files written by ImageMagick load into the display's bitmap and draw to ImageMagick's pixels:
// palette and true-colour bitmaps with the 40-byte header, and OS/2 bitmaps with the 12-byte one.

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/gdi.h"
#include "scandesk/Common/CStdFile.h"
#include "scandesk/Image/CDIBitmap.h"
#include "tests/scandesk/codecs/jpeg/JpegTestSupport.h"

namespace {

using jpeg_test::Image;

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

TEST(CDIBitmapOracleTest, BitmapsWrittenByImageMagickDrawToTheirPixels) {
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
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP surface = CreateCompatibleBitmap(dc, 16, 8);
    HGDIOBJ old = SelectObject(dc, surface);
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
    SelectObject(dc, old);
    DeleteObject(surface);
    DeleteDC(dc);
    std::remove(ppm.c_str());
}

} // namespace
