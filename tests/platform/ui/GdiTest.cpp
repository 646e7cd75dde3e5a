/*
 * Draws with GDI calls on memory and window device contexts, then reads single pixels back to pin
 * down edges, colours, return values and refusals. The GdiTest cases share a fixture that supplies
 * a 20 by 10 canvas as `dc`; the memory DC and window cases build their own. The DIB cases give
 * each source pixel a colour computed from its position, so a pixel read back tells which source
 * pixel landed there. Objects selected into a DC are swapped out again before the test expects
 * their deletion to succeed, and the limit on StretchDIBits is process state that its case has to
 * reset.
 */
#include "platform/ui/gdi.h"
#include "platform/ui/ui.h"
#include "platform/ui/vfw.h"
#include "platform/base/LastError.h"
#include "platform/base/WinError.h"

#include <gtest/gtest.h>

#include "tests/platform/ui/MemoryDcFixture.h"

namespace {

// A COLORREF keeps red in the low byte and blue in the third, the reverse of the usual hex
// notation.
constexpr COLORREF kRed = 0x0000FF;  // RGB(255, 0, 0)
constexpr COLORREF kBlue = 0xFF0000; // RGB(0, 0, 255)
constexpr COLORREF kWhite = 0xFFFFFF;

using GdiTest = ui_test::MemoryDcFixture<20, 10>;

TEST_F(GdiTest, FillsRectanglesLinesAndPixels) {
    HBRUSH red = CreateSolidBrush(kRed);
    // Right and bottom are exclusive: this fills columns 2-5 and rows 1-3.
    RECT r{2, 1, 6, 4};
    FillRect(dc, &r, red);

    HPEN bluePen = CreatePen(PS_SOLID, 1, kBlue);
    HGDIOBJ oldPen = SelectObject(dc, bluePen);
    HGDIOBJ oldBrush = SelectObject(dc, red);
    // Covers columns 10-14 and rows 0-4, with the pen on the border and the brush within it.
    Rectangle(dc, 10, 0, 15, 5);
    // LineTo starts at the position set here and stops short of its end point, so x runs from 0 to
    // 4.
    MoveToEx(dc, 0, 9, nullptr);
    LineTo(dc, 5, 9);
    SetPixel(dc, 19, 9, kRed);

    const ui_test::PixelProbe probes[] = {
        {"new bitmaps are white", 0, 0, kWhite},
        {"inside the filled rectangle", 2, 1, kRed},
        {"right edge of a fill is excluded", 6, 1, kWhite},
        {"bottom edge of a fill is excluded", 2, 4, kWhite},
        {"rectangle outline takes the pen", 10, 0, kBlue},
        {"rectangle's last column is its right edge - 1", 14, 2, kBlue},
        {"rectangle inside takes the brush", 12, 2, kRed},
        {"right edge of Rectangle is excluded", 15, 2, kWhite},
        {"line starts at the current position", 0, 9, kBlue},
        {"line end point is not drawn", 5, 9, kWhite},
        {"single pixel", 19, 9, kRed},
    };
    ui_test::expectPixels(dc, probes);
    // The canvas ends at column 19; reads outside it are reported, not clamped to the edge.
    EXPECT_EQ(GetPixel(dc, 20, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);

    // Selected objects cannot be deleted; once deselected they can.
    EXPECT_FALSE(DeleteObject(bluePen));
    // Selecting the old pen and brush back releases ours, which is what lets the same DeleteObject
    // call succeed below.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    EXPECT_TRUE(DeleteObject(bluePen));
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_BRUSH)));
}

TEST_F(GdiTest, MonochromeBitmapsPaintInTextAndBackgroundColours) {
    // 3 × 2 pixels; rows padded to 16 bits: 101xxxxx, 010xxxxx.
    const unsigned char bits[] = {0xA0, 0x00, 0x40, 0x00};
    HBITMAP mono = CreateBitmap(3, 2, 1, 1, bits);
    ASSERT_NE(mono, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObjectA(mono, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmBitsPixel, 1);
    // Three 1-bit pixels fit in one byte, but rows are padded to 16 bits, hence 2.
    EXPECT_EQ(info.bmWidthBytes, 2);

    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ prev = SelectObject(source, mono);
    // The refusal leaves the canvas bitmap selected in `dc`, so the blits below still land on it.
    EXPECT_EQ(SelectObject(dc, mono), nullptr); // a bitmap is in one DC at a time
    // The colours are taken from the destination DC, not from `source`: 0 bits become the text
    // colour and 1 bits the background colour. Row 0, 101, therefore comes out red, blue, red.
    SetTextColor(dc, kBlue);
    SetBkColor(dc, kRed);
    ASSERT_TRUE(BitBlt(dc, 5, 5, 3, 2, source, 0, 0, SRCCOPY));
    const COLORREF expected[2][3] = {{kRed, kBlue, kRed}, {kBlue, kRed, kBlue}}; // 1 bits: background
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            EXPECT_EQ(GetPixel(dc, 5 + x, 5 + y), expected[y][x]);
        }
    }
    // Stretching doubles each pixel.
    ASSERT_TRUE(StretchBlt(dc, 0, 0, 6, 4, source, 0, 0, 3, 2, SRCCOPY));
    // Halving the target position gives the source: (2, 1) comes from (1, 0), a 0 bit, and (3, 3)
    // from (1, 1), a 1 bit.
    EXPECT_EQ(GetPixel(dc, 2, 1), kBlue); // source pixel 1,0
    EXPECT_EQ(GetPixel(dc, 3, 3), kRed);  // source pixel 1,1
    SelectObject(source, prev);
    DeleteDC(source);
    EXPECT_TRUE(DeleteObject(mono));
    // Bad requests answer null: a zero width, 8 bits per pixel, and a width of 100000.
    EXPECT_EQ(CreateBitmap(0, 5, 1, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(5, 5, 1, 8, nullptr), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(dc, 100000, 1), nullptr);
}

// A new memory DC holds the one-pixel default bitmap, which every such DC holds at once: a DC given
// it back while another memory DC lives takes it, and the bitmap it held can then be deleted.
TEST(GdiMemoryDcTest, TheDefaultBitmapGoesBackIntoADcWhileOthersHoldIt) {
    // Stays alive until the end, so the default bitmap is held by another DC at the moment `dc`
    // takes it back.
    HDC other = CreateCompatibleDC(nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
    ASSERT_NE(bitmap, nullptr);
    const HGDIOBJ initial = SelectObject(dc, bitmap);
    ASSERT_NE(initial, nullptr);
    // SelectObject answers the object it replaced, so getting `bitmap` here proves the default one
    // was accepted; a refusal would answer null.
    EXPECT_EQ(SelectObject(dc, initial), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap)) << "no DC holds it any more";
    EXPECT_FALSE(DeleteObject(initial)) << "the default bitmap stays";
    DeleteDC(dc);
    DeleteDC(other);
}

TEST(GdiWindowTest, WindowSurfacesKeepWhatWasDrawnAndPaintValidates) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TestCanvas";
    RegisterClassA(&wc);
    HWND w =
        CreateWindowExA(0, "TestCanvas", "c", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
    HDC a = GetDC(w);
    RECT r{0, 0, 10, 10};
    // The brush belongs to the system, so it is not deleted here.
    FillRect(a, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    ReleaseDC(w, a);
    // A second DC sees the first one's fill, so the pixels are kept with the window and not with
    // the DC.
    HDC b = GetDC(w);
    EXPECT_EQ(GetPixel(b, 5, 5), GetSysColor(COLOR_BTNSHADOW));
    // The last pixel of the 40 by 30 surface. The class has no background brush, yet the area
    // nobody drew on reads as white.
    EXPECT_EQ(GetPixel(b, 39, 29), kWhite);
    EXPECT_EQ(GetPixel(b, 40, 29), CLR_INVALID); // the surface has the client size
    EXPECT_EQ(GetDeviceCaps(b, LOGPIXELSY), 96);
    ReleaseDC(w, b);

    // Marks the whole client area for repainting, which is why rcPaint reaches to 40 below.
    InvalidateRect(w, nullptr, TRUE);
    PAINTSTRUCT ps;
    HDC p = BeginPaint(w, &ps);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ps.rcPaint.right, 40);
    EndPaint(w, &ps);
    MSG msg;
    // WM_PAINT is generated for as long as a window has an invalid area, so finding none shows
    // that the BeginPaint and EndPaint pair cleared it.
    EXPECT_FALSE(PeekMessageA(&msg, w, WM_PAINT, WM_PAINT, PM_REMOVE));
    DestroyWindow(w);
}

} // namespace

namespace {

TEST_F(GdiTest, TheDefaultGuiFontIsTheDialogFont) {
    LOGFONTA back{};
    ASSERT_EQ(GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof back, &back),
              static_cast<int>(sizeof back));
    EXPECT_STREQ(back.lfFaceName, "MS Shell Dlg");
    // A negative height asks for the height of the characters rather than of the whole cell.
    EXPECT_EQ(back.lfHeight, -11);
}

// An 8-bit DIB of 4 x 3 pixels whose pixel (x, y) (y from the top) has colour index 4y + x, and
// whose colour table maps index i to RGB(10 i, 0, 255 - i).
struct Dib8 {
    // The colour table has to follow the header directly: info() passes the header's address off
    // as a BITMAPINFO, and the drawing code reads the colours from just behind it.
    BITMAPINFOHEADER header{};
    RGBQUAD colors[256]{};
    uint8_t bits[3 * 4]{};
    explicit Dib8(bool bottomUp) {
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = 4;
        // The sign of the height gives the row order: positive is stored bottom row first,
        // negative top row first.
        header.biHeight = bottomUp ? 3 : -3;
        header.biPlanes = 1;
        header.biBitCount = 8;
        // RGBQUAD lists blue, green, red. The red product wraps from index 26 on, but the pixels
        // only use indices 0 to 11, so Of() can do without the modulo.
        for (int i = 0; i < 256; ++i)
            colors[i] = RGBQUAD{static_cast<BYTE>(255 - i), 0, static_cast<BYTE>(10 * i % 256), 0};
        // Bottom-up, the top row goes into the last four bytes, 8 to 11. Four 8-bit pixels already
        // fill the 4-byte row alignment, so no padding is needed.
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x)
                bits[(bottomUp ? 2 - y : y) * 4 + x] = static_cast<uint8_t>(4 * y + x);
        }
    }
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(&header); }
    // The expected colour at (x, y) counted from the top, whatever the row order: (2, 1) has index
    // 6 and so RGB(60, 0, 249).
    static COLORREF Of(int x, int y) { return RGB(10 * (4 * y + x), 0, 255 - (4 * y + x)); }
};

TEST_F(GdiTest, StretchDIBitsDrawsSourceRectanglesOfEitherRowOrder) {
    for (bool bottomUp : {true, false}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        const Dib8 dib(bottomUp);
        EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 3, 0, 0, 4, 3, dib.bits, dib.info(), DIB_RGB_COLORS, SRCCOPY),
                  3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(GetPixel(dc, x, y), Dib8::Of(x, y)) << x << "," << y;
        }
        // Columns 1-2 of the top two rows, doubled. A bottom-up DIB counts ySrc from its lower edge.
        const int ySrc = bottomUp ? 1 : 0;
        // The answer counts source rows read, 2, not the 4 rows drawn. With three rows, the top
        // two start at 1 when counted from the lower edge and at 0 from the upper.
        EXPECT_EQ(
            StretchDIBits(dc, 10, 0, 4, 4, 1, ySrc, 2, 2, dib.bits, dib.info(), DIB_RGB_COLORS, SRCCOPY), 2);
        EXPECT_EQ(GetPixel(dc, 10, 0), Dib8::Of(1, 0));
        // Target column 13 is 3 into the drawing; halved, that is 1 past source column 1, so
        // column 2.
        EXPECT_EQ(GetPixel(dc, 13, 0), Dib8::Of(2, 0));
        EXPECT_EQ(GetPixel(dc, 11, 3), Dib8::Of(1, 1));
    }
    // 24-bit and 1-bit pixels.
    BITMAPINFOHEADER h24{sizeof(BITMAPINFOHEADER), 2, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Each pixel is stored blue, green, red: first blue, then green. The six bytes are padded to
    // the 4-byte row alignment, making eight.
    const uint8_t bgr[8] = {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00};
    EXPECT_EQ(StretchDIBits(dc, 0, 5, 2, 1, 0, 0, 2, 1, bgr, reinterpret_cast<BITMAPINFO*>(&h24),
                            DIB_RGB_COLORS, SRCCOPY),
              1);
    EXPECT_EQ(GetPixel(dc, 0, 5), kBlue);
    EXPECT_EQ(GetPixel(dc, 1, 5), RGB(0, 0xFF, 0));
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } mono{{sizeof(BITMAPINFOHEADER), 3, 1, 1, 1, BI_RGB, 0, 0, 0, 0, 0},
           {{0, 0, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0}}};
    // The highest bit is the leftmost pixel. Table entry 0 is red and entry 1 white, so the row
    // reads red, white, red.
    const uint8_t bits1[4] = {0x40}; // 010
    StretchDIBits(dc, 0, 6, 3, 1, 0, 0, 3, 1, bits1, reinterpret_cast<BITMAPINFO*>(&mono), DIB_RGB_COLORS,
                  SRCCOPY);
    EXPECT_EQ(GetPixel(dc, 0, 6), kRed);
    EXPECT_EQ(GetPixel(dc, 1, 6), kWhite);

    // Refusals answer 0 and draw nothing.
    const Dib8 dib(true);
    BITMAPINFOHEADER rle = dib.header;
    // The size field stays 0, and compressed rows have no length that could be worked out from the
    // width.
    rle.biCompression = BI_RLE8;
    struct Refusal {
        const char* why;
        const BITMAPINFO* info;
        const void* bits;
        int srcWidth;
    };
    const Refusal refusals[] = {
        {"run-length DIB without its byte count", reinterpret_cast<BITMAPINFO*>(&rle), dib.bits, 4},
        {"no bits", dib.info(), nullptr, 4},
        {"empty source", dib.info(), dib.bits, 0},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 3, 0, 0, r.srcWidth, 3, r.bits, r.info, DIB_RGB_COLORS, SRCCOPY),
                  0);
    }
    // Widths up to the limit still draw: 4 is refused and 3 passes.
    SdGdiLimitStretchDIBits(3);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 3, 0, 0, 4, 3, dib.bits, dib.info(), DIB_RGB_COLORS, SRCCOPY), 0)
        << "the test hook refuses strips wider than its limit";
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 3, 3, 0, 0, 3, 3, dib.bits, dib.info(), DIB_RGB_COLORS, SRCCOPY), 3);
    // The limit is not tied to a DC, so it would carry over into later tests if left at 3.
    SdGdiLimitStretchDIBits(0);
}

TEST_F(GdiTest, PalettesSelectResizeAndFindNearest) {
    PALETTEENTRY entries[3] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {250, 250, 250, 0}};
    // Laid out like LOGPALETTE, which declares room for a single entry, so that three can be
    // passed through the cast below.
    struct {
        WORD version, count;
        PALETTEENTRY e[3];
    } log{0x300, 3, {entries[0], entries[1], entries[2]}};
    HPALETTE palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&log));
    ASSERT_NE(palette, nullptr);
    // By squared distance entry 1 is 4825 away, entry 0 is 41800 and entry 2 is 99300.
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(200, 30, 30)), 1u);
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(255, 255, 255)), 2u);
    EXPECT_TRUE(ResizePalette(palette, 5));
    // With no buffer to fill, the call answers the number of entries, here the 3 originals plus 2
    // added.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 5u);
    const PALETTEENTRY white{255, 255, 255, 0};
    // Of the requested entries 4, 5 and 6 only 4 exists. The clipping also matters to the source,
    // since `white` is one entry and not an array of three.
    EXPECT_EQ(SetPaletteEntries(palette, 4, 3, &white), 1u) << "only the entries that exist";
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(255, 255, 255)), 4u);
    HPALETTE previous = SelectPalette(dc, palette, FALSE);
    EXPECT_EQ(previous, reinterpret_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
    EXPECT_EQ(GetPaletteEntries(previous, 0, 0, nullptr), 20u);
    EXPECT_EQ(RealizePalette(dc), 0u) << "a true-colour surface maps nothing";
    // Puts the default palette back so that `palette` is out of the DC before it is deleted.
    EXPECT_EQ(SelectPalette(dc, previous, FALSE), palette);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), -1);
    HPALETTE halftone = CreateHalftonePalette(dc);
    EXPECT_EQ(GetPaletteEntries(halftone, 0, 0, nullptr), 216u);
    // The call answers the mode it replaces, which shows that a DC starts in BLACKONWHITE.
    EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), BLACKONWHITE);
    EXPECT_EQ(GetStretchBltMode(dc), HALFTONE);
    EXPECT_TRUE(DeleteObject(halftone));
    EXPECT_TRUE(DeleteObject(palette));
}

TEST_F(GdiTest, DrawDibDrawsFromTheUpperLeftAndReportsFailures) {
    const Dib8 dib(true);
    HDRAWDIB dd = DrawDibOpen();
    ASSERT_NE(dd, nullptr);
    EXPECT_EQ(DrawDibRealize(dd, dc, TRUE), 0u);
    // Plants a stale error, so the 0 read after the draw shows that success clears it.
    SetLastError(5);
    // A target size of -1 takes the source's size, 2 by 2. The source position counts from the top
    // even though this DIB is bottom-up: (1, 1) lands at the origin, whereas StretchDIBits would
    // put (1, 0) there for the same numbers.
    EXPECT_TRUE(DrawDibDraw(dd, dc, 0, 0, -1, -1, &dib.header, dib.bits, 1, 1, 2, 2, DDF_HALFTONE));
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(GetPixel(dc, 0, 0), Dib8::Of(1, 1));
    EXPECT_EQ(GetPixel(dc, 1, 1), Dib8::Of(2, 2));
    EXPECT_EQ(GetStretchBltMode(dc), HALFTONE);
    // Missing bits and a missing handle both answer FALSE, so the last error is what tells them
    // apart.
    EXPECT_FALSE(DrawDibDraw(dd, dc, 0, 0, -1, -1, &dib.header, nullptr, 0, 0, -1, -1, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(DrawDibDraw(nullptr, dc, 0, 0, -1, -1, &dib.header, dib.bits, 0, 0, -1, -1, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(DrawDibClose(dd));
}

} // namespace
