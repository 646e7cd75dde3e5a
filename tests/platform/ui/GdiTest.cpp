#include "platform/ui/gdi.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF kRed = 0x0000FF;  // RGB(255, 0, 0)
constexpr COLORREF kBlue = 0xFF0000; // RGB(0, 0, 255)
constexpr COLORREF kWhite = 0xFFFFFF;

class GdiTest : public ::testing::Test {
protected:
    void SetUp() override {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, 20, 10);
        ASSERT_NE(bitmap, nullptr);
        old = SelectObject(dc, bitmap);
        ASSERT_NE(old, nullptr);
    }
    void TearDown() override {
        SelectObject(dc, old);
        EXPECT_TRUE(DeleteObject(bitmap));
        DeleteDC(dc);
    }
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

TEST_F(GdiTest, FillsRectanglesLinesAndPixels) {
    HBRUSH red = CreateSolidBrush(kRed);
    RECT r{2, 1, 6, 4};
    FillRect(dc, &r, red);

    HPEN bluePen = CreatePen(PS_SOLID, 1, kBlue);
    HGDIOBJ oldPen = SelectObject(dc, bluePen);
    HGDIOBJ oldBrush = SelectObject(dc, red);
    Rectangle(dc, 10, 0, 15, 5);
    MoveToEx(dc, 0, 9, nullptr);
    LineTo(dc, 5, 9);
    SetPixel(dc, 19, 9, kRed);

    struct Probe {
        const char* why;
        int x, y;
        COLORREF expected;
    };
    const Probe probes[] = {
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
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.why);
        EXPECT_EQ(GetPixel(dc, p.x, p.y), p.expected);
    }
    EXPECT_EQ(GetPixel(dc, 20, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);

    // Selected objects cannot be deleted; once deselected they can.
    EXPECT_FALSE(DeleteObject(bluePen));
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
    EXPECT_EQ(info.bmWidthBytes, 2);

    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ prev = SelectObject(source, mono);
    EXPECT_EQ(SelectObject(dc, mono), nullptr); // a bitmap is in one DC at a time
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
    EXPECT_EQ(GetPixel(dc, 2, 1), kBlue); // source pixel 1,0
    EXPECT_EQ(GetPixel(dc, 3, 3), kRed);  // source pixel 1,1
    SelectObject(source, prev);
    DeleteDC(source);
    EXPECT_TRUE(DeleteObject(mono));
    EXPECT_EQ(CreateBitmap(0, 5, 1, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(5, 5, 1, 8, nullptr), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(dc, 100000, 1), nullptr);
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
    FillRect(a, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    ReleaseDC(w, a);
    HDC b = GetDC(w);
    EXPECT_EQ(GetPixel(b, 5, 5), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(GetPixel(b, 39, 29), kWhite);
    EXPECT_EQ(GetPixel(b, 40, 29), CLR_INVALID); // the surface has the client size
    EXPECT_EQ(GetDeviceCaps(b, LOGPIXELSY), 96);
    ReleaseDC(w, b);

    InvalidateRect(w, nullptr, TRUE);
    PAINTSTRUCT ps;
    HDC p = BeginPaint(w, &ps);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ps.rcPaint.right, 40);
    EndPaint(w, &ps);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, w, WM_PAINT, WM_PAINT, PM_REMOVE));
    DestroyWindow(w);
}

} // namespace

namespace {

TEST_F(GdiTest, TextHasFixedMetricsAndDrawsInTheTextColour) {
    LOGFONTA lf{};
    lf.lfHeight = -10;
    lf.lfWeight = FW_NORMAL;
    HFONT normal = CreateFontIndirectA(&lf);
    lf.lfWeight = FW_BOLD;
    HFONT bold = CreateFontIndirectA(&lf);
    struct Row {
        const char* why;
        HFONT font;
        const char* text;
        LONG cx, cy;
    };
    const Row rows[] = {
        {"ASCII takes half a cell a character", normal, "abcd", 20, 10},
        {"Japanese takes a full cell", normal, "級級", 20, 10},
        {"bold adds a pixel a character", bold, "ab", 12, 10},
        {"an empty text has the height only", normal, "", 0, 10},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        SelectObject(dc, r.font);
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32A(dc, r.text, -1, &size));
        EXPECT_EQ(size.cx, r.cx);
        EXPECT_EQ(size.cy, r.cy);
    }
    SelectObject(dc, normal);
    RECT box{0, 0, 0, 0};
    EXPECT_EQ(DrawTextA(dc, "ab\nabcd", -1, &box, DT_CALCRECT), 20);
    EXPECT_EQ(box.right, 20); // the longer line
    EXPECT_EQ(box.bottom, 20);

    SetTextColor(dc, kRed);
    SetBkMode(dc, TRANSPARENT);
    RECT line{0, 0, 20, 10};
    DrawTextA(dc, "a b", -1, &line, DT_SINGLELINE | DT_RIGHT); // 15 wide, so it starts at x 5
    EXPECT_EQ(GetPixel(dc, 7, 8), kRed);                       // inside the box of "a"
    EXPECT_EQ(GetPixel(dc, 12, 8), kWhite);                    // the space leaves the background
    EXPECT_EQ(GetPixel(dc, 2, 8), kWhite);                     // left of the right-aligned text

    LOGFONTA back{};
    ASSERT_EQ(GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof back, &back),
              static_cast<int>(sizeof back));
    EXPECT_STREQ(back.lfFaceName, "MS Shell Dlg");
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_TRUE(DeleteObject(normal));
    EXPECT_TRUE(DeleteObject(bold));
}

} // namespace
