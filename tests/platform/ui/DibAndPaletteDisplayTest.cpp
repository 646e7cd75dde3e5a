// DIB layouts beyond the uncompressed ones (RLE8, RLE4, 16-bit 5-5-5, bit fields), halftone
// shrinking, clip regions, and the 8-bit palette display: its device caps, the system palette a
// realised palette fills, and the colours its surfaces show.

#include "platform/ui/gdi.h"
#include "platform/ui/ui.h"
#include "tests/platform/ui/MemoryDcFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dib_display_test {

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kRed = 0x0000FF;   // RGB(255, 0, 0)
constexpr COLORREF kGreen = 0x00FF00; // RGB(0, 255, 0)
constexpr COLORREF kBlue = 0xFF0000;  // RGB(0, 0, 255)
constexpr COLORREF kWhite = 0xFFFFFF;

// A DIB header with room for four colours (black, red, green, blue) or three bit-field masks.
struct DibInfo {
    BITMAPINFOHEADER header{};
    uint32_t table[4]{};
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(&header); }
};

DibInfo makeInfo(int width, int height, int bits, DWORD compression, size_t imageBytes) {
    DibInfo d;
    d.header.biSize = sizeof(BITMAPINFOHEADER);
    d.header.biWidth = width;
    d.header.biHeight = height;
    d.header.biPlanes = 1;
    d.header.biBitCount = static_cast<WORD>(bits);
    d.header.biCompression = compression;
    d.header.biSizeImage = static_cast<DWORD>(imageBytes);
    if (bits <= 8) {
        d.header.biClrUsed = 4;
        // RGBQUADs are blue, green, red, 0.
        d.table[0] = 0x00000000;
        d.table[1] = 0x00FF0000;
        d.table[2] = 0x0000FF00;
        d.table[3] = 0x000000FF;
    }
    return d;
}

DibInfo withMasks(DibInfo d, uint32_t red, uint32_t green, uint32_t blue) {
    d.table[0] = red;
    d.table[1] = green;
    d.table[2] = blue;
    return d;
}

// Pictures written as one letter a pixel, rows top-down: K black, R red, G green, B blue.
std::vector<COLORREF> picture(const std::vector<std::string>& rows) {
    std::vector<COLORREF> out;
    for (const std::string& row : rows) {
        for (char c : row)
            out.push_back(c == 'R' ? kRed : c == 'G' ? kGreen : c == 'B' ? kBlue : kBlack);
    }
    return out;
}

using DibDrawTest = ui_test::MemoryDcFixture<16, 8>;

TEST_F(DibDrawTest, RunLengthAndSixteenBitLayoutsDrawTheirPixels) {
    // RLE8, 5 x 3, bottom row first.
    const std::vector<uint8_t> rle8 = {
        0x02, 0x01,                         // two red
        0x00, 0x03, 0x02, 0x03, 0x02, 0x00, // absolute: green blue green, padded to a word
        0x00, 0x00,                         // end of line
        0x00, 0x02, 0x01, 0x01,             // delta: right 1, up 1 (the middle row is skipped)
        0x02, 0x03,                         // two blue
        0x00, 0x01,                         // end of bitmap
    };
    // RLE4, 5 x 2.
    const std::vector<uint8_t> rle4 = {
        0x05, 0x12,             // five pixels alternating 1 and 2
        0x00, 0x00,             // end of line
        0x00, 0x03, 0x31, 0x20, // absolute: three nibbles 3 1 2 (two bytes, no padding)
        0x02, 0x30,             // two pixels: 3 0
        0x00, 0x01,
    };
    // A run longer than the row is cut at the right edge; data that ends without an end of
    // bitmap leaves the rest colour 0.
    const std::vector<uint8_t> long8 = {0x07, 0x02, 0x00, 0x00, 0x01, 0x03};
    const std::vector<uint8_t> truncated8 = {0x02, 0x01, 0x00, 0x05, 0x03, 0x03};
    // 16 bits: 5-5-5 little-endian words.
    const std::vector<uint8_t> rgb555 = {0x00, 0x7C, 0x10, 0x42, 0x1F, 0x00, 0x00, 0x00};
    // 5-6-5 bit fields: pure green, then 16/32/16 of 31/63/31.
    const std::vector<uint8_t> rgb565 = {0xE0, 0x07, 0x10, 0x84};
    // 32-bit fields with red in the low byte.
    const std::vector<uint8_t> bgr32 = {0x11, 0x22, 0x33, 0x00};

    struct Case {
        const char* why;
        DibInfo info;
        const std::vector<uint8_t>& bits;
        std::vector<COLORREF> expected; // rows top-down
    };
    const Case cases[] = {
        {"RLE8: runs, absolute run, end of line, delta, end of bitmap",
         makeInfo(5, 3, 8, BI_RLE8, rle8.size()), rle8, picture({"KBBKK", "KKKKK", "RRGBG"})},
        {"RLE4: alternating nibbles and an odd absolute run", makeInfo(5, 2, 4, BI_RLE4, rle4.size()), rle4,
         picture({"BRGBK", "RGRGR"})},
        {"RLE8: a run past the right edge is cut there", makeInfo(3, 2, 8, BI_RLE8, long8.size()), long8,
         picture({"BKK", "GGG"})},
        {"RLE8: data ending inside an absolute run keeps what came before",
         makeInfo(3, 1, 8, BI_RLE8, truncated8.size()), truncated8, picture({"RRK"})},
        {"16-bit 5-5-5 without fields: 5 bits widen by repeating their top bits",
         makeInfo(4, 1, 16, BI_RGB, 0),
         rgb555,
         {kRed, RGB(132, 132, 132), kBlue, kBlack}},
        {"16-bit 5-6-5 bit fields",
         withMasks(makeInfo(2, 1, 16, BI_BITFIELDS, 0), 0xF800, 0x07E0, 0x001F),
         rgb565,
         {kGreen, RGB(132, 130, 132)}},
        {"32-bit bit fields in another channel order",
         withMasks(makeInfo(1, 1, 32, BI_BITFIELDS, 0), 0x0000FF, 0x00FF00, 0xFF0000),
         bgr32,
         {RGB(0x11, 0x22, 0x33)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const RECT all{0, 0, 16, 8};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        const int width = c.info.header.biWidth, height = c.info.header.biHeight;
        ASSERT_EQ(StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, c.bits.data(), c.info.info(),
                                DIB_RGB_COLORS, SRCCOPY),
                  height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(GetPixel(dc, x, y), c.expected[static_cast<size_t>(y * width + x)])
                    << x << "," << y;
        }
        EXPECT_EQ(GetPixel(dc, width, 0), kWhite) << "nothing right of the picture";
    }

    // The source rectangle of a run-length DIB counts from its lower edge, as for any bottom-up DIB:
    // the top row's two blue pixels, doubled.
    const DibInfo info8 = makeInfo(5, 3, 8, BI_RLE8, rle8.size());
    ASSERT_EQ(StretchDIBits(dc, 10, 0, 4, 2, 1, 2, 2, 1, rle8.data(), info8.info(), DIB_RGB_COLORS, SRCCOPY),
              1);
    EXPECT_EQ(GetPixel(dc, 10, 0), kBlue);
    EXPECT_EQ(GetPixel(dc, 13, 1), kBlue);

    struct Refusal {
        const char* why;
        DibInfo info;
    };
    const Refusal refusals[] = {
        {"run-length data without its byte count", makeInfo(5, 3, 8, BI_RLE8, 0)},
        {"top-down run-length data", makeInfo(5, -3, 8, BI_RLE8, rle8.size())},
        {"RLE4 with 8 bits a pixel", makeInfo(5, 3, 8, BI_RLE4, rle8.size())},
        {"bit fields on 24 bits", makeInfo(5, 3, 24, BI_BITFIELDS, 0)},
        {"a mask beyond the pixel's bits",
         withMasks(makeInfo(1, 1, 16, BI_BITFIELDS, 0), 0x1F0000, 0x7E0, 0x1F)},
        {"a side beyond 65535", makeInfo(70000, 1, 8, BI_RLE8, rle8.size())},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(
            StretchDIBits(dc, 0, 0, 5, 3, 0, 0, 5, 3, rle8.data(), r.info.info(), DIB_RGB_COLORS, SRCCOPY),
            0);
    }
}

TEST_F(DibDrawTest, HalftoneAveragesThePixelsAShrinkCovers) {
    // 4 x 2 of black and white columns (8 bits through a two-colour table).
    DibInfo info = makeInfo(4, 2, 8, BI_RGB, 0);
    info.table[1] = 0x00FFFFFF;
    const uint8_t bits[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    struct Case {
        const char* why;
        int mode;
        int destWidth;
        COLORREF expected;
    };
    const Case cases[] = {
        {"halftone: each pixel the mean of a black and a white one", HALFTONE, 2, RGB(128, 128, 128)},
        {"colour on colour: the nearest pixel", COLORONCOLOR, 2, kBlack},
        {"halftone at full size copies", HALFTONE, 4, kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SetStretchBltMode(dc, c.mode);
        ASSERT_EQ(
            StretchDIBits(dc, 0, 0, c.destWidth, 2, 0, 0, 4, 2, bits, info.info(), DIB_RGB_COLORS, SRCCOPY),
            2);
        EXPECT_EQ(GetPixel(dc, 0, 0), c.expected);
        EXPECT_EQ(GetPixel(dc, 0, 1), c.expected);
    }
    // StretchBlt shrinks the same way.
    HDC source = CreateCompatibleDC(dc);
    HBITMAP stripes = CreateCompatibleBitmap(source, 4, 1);
    HGDIOBJ oldSource = SelectObject(source, stripes);
    SetPixel(source, 0, 0, kRed);
    SetPixel(source, 1, 0, kBlue);
    SetStretchBltMode(dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(dc, 0, 4, 1, 1, source, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(dc, 0, 4), RGB(128, 0, 128));
    SetStretchBltMode(dc, COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(dc, 0, 4, 1, 1, source, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(dc, 0, 4), kRed);
    SelectObject(source, oldSource);
    DeleteObject(stripes);
    DeleteDC(source);
}

TEST_F(DibDrawTest, AClipRegionKeepsDrawingInsideIt) {
    const RECT all{0, 0, 16, 8};
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(dc, &all, red);
    DeleteObject(red);
    HRGN region = CreateRectRgn(2, 1, 6, 4);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(SelectClipRgn(dc, region), SIMPLEREGION);
    EXPECT_TRUE(DeleteObject(region)) << "the DC keeps a copy";
    RECT box{};
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.bottom, 4);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    MoveToEx(dc, 0, 2, nullptr);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
    LineTo(dc, 16, 2);
    SelectObject(dc, oldPen);
    const ui_test::PixelProbe probes[] = {
        {"fill inside the region", 2, 1, kBlack},
        {"fill left of the region", 1, 1, kRed},
        {"fill below the region (its bottom edge is outside)", 2, 4, kRed},
        {"line inside the region", 5, 2, kWhite},
        {"line left of the region", 1, 2, kRed},
        {"line right of the region (its right edge is outside)", 6, 2, kRed},
    };
    ui_test::expectPixels(dc, probes);
    EXPECT_EQ(SelectClipRgn(dc, nullptr), SIMPLEREGION);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(GetPixel(dc, 0, 0), kBlack) << "without a region the whole surface";
    EXPECT_EQ(SelectClipRgn(dc, reinterpret_cast<HRGN>(GetStockObject(BLACK_BRUSH))), RGN_ERROR);
}

// The screen as an 8-bit palette device.
class PaletteDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        SdGdiSetDisplayBitsPerPixel(8);
        screen = GetDC(nullptr);
    }
    void TearDown() override {
        ReleaseDC(nullptr, screen);
        SdGdiSetDisplayBitsPerPixel(32);
    }
    static HPALETTE paletteOf(const std::vector<PALETTEENTRY>& entries) {
        std::vector<uint8_t> block(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
        auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
        log->palVersion = 0x300;
        log->palNumEntries = static_cast<WORD>(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            log->palPalEntry[i] = entries[i];
        return CreatePalette(log);
    }
    PALETTEENTRY systemEntry(UINT slot) const {
        PALETTEENTRY e{};
        EXPECT_EQ(GetSystemPaletteEntries(screen, slot, 1, &e), 1u);
        return e;
    }
    static COLORREF colorOf(const PALETTEENTRY& e) { return RGB(e.peRed, e.peGreen, e.peBlue); }
    HDC screen = nullptr;
};

TEST_F(PaletteDisplayTest, DeviceCapsTellAPaletteDeviceFromTrueColour) {
    EXPECT_NE(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 8);
    EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), 20);
    EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 256);
    EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 0, nullptr), 256u);
    EXPECT_EQ(colorOf(systemEntry(9)), RGB(164, 200, 240)) << "the last of the first ten static colours";
    EXPECT_EQ(colorOf(systemEntry(246)), RGB(255, 251, 240)) << "the first of the last ten";
    HDC memory = CreateCompatibleDC(screen);
    EXPECT_EQ(GetDeviceCaps(memory, RASTERCAPS) & RC_PALETTE, 0) << "memory bitmaps keep 32-bit colours";
    EXPECT_EQ(GetSystemPaletteEntries(memory, 0, 0, nullptr), 0u);
    DeleteDC(memory);

    SdGdiSetDisplayBitsPerPixel(32);
    EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), -1);
    EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 0);
    EXPECT_EQ(SetSystemPaletteUse(screen, SYSPAL_NOSTATIC), SYSPAL_ERROR);
}

TEST_F(PaletteDisplayTest, ARealisedPaletteFillsFreeSlotsAndItsColoursShow) {
    const COLORREF grey = RGB(100, 100, 100);
    // Without a palette of its own a DC shows the nearest static colour.
    SetPixel(screen, 0, 0, grey);
    EXPECT_EQ(GetPixel(screen, 0, 0), RGB(128, 128, 128));

    // Red is a static colour and collapses onto its slot; the grey takes the first free slot.
    HPALETTE mine = paletteOf({{255, 0, 0, 0}, {100, 100, 100, 0}});
    HPALETTE previous = SelectPalette(screen, mine, FALSE);
    EXPECT_EQ(RealizePalette(screen), 1u);
    EXPECT_EQ(colorOf(systemEntry(10)), grey);
    SetPixel(screen, 0, 0, RGB(104, 98, 100));
    EXPECT_EQ(GetPixel(screen, 0, 0), grey) << "the nearest entry of the realised palette";

    // A colour of the selected palette that found no slot shows as the nearest system colour.
    SelectPalette(screen, previous, FALSE);
    HPALETTE noCollapse = paletteOf({{255, 0, 0, PC_NOCOLLAPSE}, {1, 2, 3, 0}});
    SelectPalette(screen, noCollapse, FALSE);
    EXPECT_EQ(RealizePalette(screen), 2u) << "a no-collapse entry takes a slot of its own";
    EXPECT_EQ(colorOf(systemEntry(10)), kRed) << "in the foreground the slots are taken back";
    EXPECT_EQ(colorOf(systemEntry(11)), RGB(1, 2, 3));

    // In the background a palette only gets the slots still free.
    SelectPalette(screen, mine, TRUE);
    EXPECT_EQ(RealizePalette(screen), 1u);
    EXPECT_EQ(colorOf(systemEntry(11)), RGB(1, 2, 3));
    EXPECT_EQ(colorOf(systemEntry(12)), grey);

    SelectPalette(screen, previous, FALSE);
    EXPECT_EQ(RealizePalette(screen), 0u) << "the default palette adds nothing";
    DeleteObject(mine);
    DeleteObject(noCollapse);
}

TEST_F(PaletteDisplayTest, WithoutStaticColoursAPaletteGetsAllButBlackAndWhite) {
    std::vector<PALETTEENTRY> greys;
    for (int i = 1; i <= 254; ++i)
        greys.push_back(PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(i), 1, 0});
    HPALETTE ramp = paletteOf(greys);
    HPALETTE previous = SelectPalette(screen, ramp, FALSE);
    EXPECT_EQ(SetSystemPaletteUse(screen, SYSPAL_NOSTATIC), SYSPAL_STATIC);
    EXPECT_EQ(GetSystemPaletteUse(screen), SYSPAL_NOSTATIC);
    EXPECT_EQ(RealizePalette(screen), 254u);
    EXPECT_EQ(colorOf(systemEntry(0)), kBlack);
    EXPECT_EQ(colorOf(systemEntry(1)), RGB(1, 1, 1));
    EXPECT_EQ(colorOf(systemEntry(254)), RGB(254, 254, 1));
    EXPECT_EQ(colorOf(systemEntry(255)), kWhite);

    // Back to static use: the static colours return to their slots.
    EXPECT_EQ(SetSystemPaletteUse(screen, SYSPAL_STATIC), SYSPAL_NOSTATIC);
    EXPECT_EQ(colorOf(systemEntry(1)), RGB(128, 0, 0));
    EXPECT_EQ(colorOf(systemEntry(10)), RGB(10, 10, 1)) << "the slots between keep the palette";
    EXPECT_EQ(RealizePalette(screen), 236u) << "236 slots between the static colours";
    SelectPalette(screen, previous, FALSE);
    DeleteObject(ramp);
}

} // namespace dib_display_test
