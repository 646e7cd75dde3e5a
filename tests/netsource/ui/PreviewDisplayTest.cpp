// How the scan dialog shows things: the preview's palettes on an 8-bit palette display (the image's
// own colours, a colour cube for 24-bit images), its halftone reduction, a drag that ends when the
// mouse capture is lost, the rulers' font and frame, the image list view and the close button.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "netsource/core/CSourceStrings.h"
#include "netsource/ui/CMainDlg.h"
#include "platform/modules/modules.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/gdi.h"
#include "resources/netsource/resource.h"
#include "tests/netsource/ui/DialogTestSupport.h"

namespace fs = std::filesystem;
using sdui::ScriptedUser;

namespace preview_display_test {

using dialog_test::makeDib;

class PreviewDisplayTest : public dialog_test::ScanDialogTest {
protected:
    PreviewDisplayTest() : ScanDialogTest("sd_ui_display_") {}
    void TearDown() override {
        SdGdiSetDisplayBitsPerPixel(32);
        ScanDialogTest::TearDown();
    }
    /// Paints the window now and answers the colour it shows at a client point.
    static COLORREF shown(HWND window, int x, int y) {
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        HDC dc = GetDC(window);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return c;
    }
    void chooseTool(int id) {
        for (int tool : {IDC_ARROW, IDC_LENS, IDC_HAND})
            EnableWindow(GetDlgItem(dialog_.m_hWnd, tool), TRUE);
        ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, id));
    }
};

TEST_F(PreviewDisplayTest, CubeLevelsSpreadAndTheCubeFitsThePalette) {
    struct Level {
        BYTE step;
        BYTE level;
    } const levels[] = {{255, 0}, {0, 255}, {1, 128}, {2, 64}, {3, 192}, {4, 32}, {5, 160}, {29, 184}};
    for (const Level& l : levels)
        EXPECT_EQ(CPreview::CubeLevel(l.step), l.level) << int(l.step);

    HDC screen = GetDC(nullptr);
    EXPECT_EQ(CPreview::CreateCubePalette(screen), nullptr) << "a true-colour display has no palette";
    SdGdiSetDisplayBitsPerPixel(8);
    HPALETTE cube = CPreview::CreateCubePalette(screen);
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(GetPaletteEntries(cube, 0, 0, nullptr), 216u) << "6 levels: 216 is the largest cube below 256";
    std::vector<PALETTEENTRY> e(216);
    GetPaletteEntries(cube, 0, 216, e.data());
    auto rgb = [&e](size_t i) { return RGB(e[i].peRed, e[i].peGreen, e[i].peBlue); };
    EXPECT_EQ(rgb(0), RGB(0, 0, 0));
    EXPECT_EQ(rgb(1), RGB(0, 0, 255)) << "blue varies fastest";
    EXPECT_EQ(rgb(2), RGB(0, 0, 128));
    EXPECT_EQ(rgb(6), RGB(255, 0, 0)) << "then red";
    EXPECT_EQ(rgb(36), RGB(0, 255, 0)) << "green slowest";
    EXPECT_EQ(rgb(215), RGB(32, 32, 32));
    DeleteObject(cube);
    ReleaseDC(nullptr, screen);
}

TEST_F(PreviewDisplayTest, OnAPaletteDisplayTheImageShowsInItsOwnPaletteOrACube) {
    SdGdiSetDisplayBitsPerPixel(8);
    CPreview& preview = dialog_.Preview();
    HWND window = preview.m_hWnd;

    // 8 bits: the greys of the image's colour table, which the static colours alone cannot show.
    preview.ShowImage(
        makeDib(64, 32, 8, [](int x, int y) { return static_cast<unsigned>((3 * x + y) % 200 + 1); }));
    preview.SetZoom(3, 0, 0);
    ASSERT_NE(preview.Palette(), nullptr);
    EXPECT_EQ(GetPaletteEntries(preview.Palette(), 0, 0, nullptr), 256u);
    for (POINT p : {POINT{5, 3}, POINT{20, 10}, POINT{40, 31}}) {
        const int grey = (3 * p.x + p.y) % 200 + 1;
        EXPECT_EQ(shown(window, p.x, p.y), RGB(grey, grey, grey)) << p.x << "," << p.y;
    }

    // 24 bits: the nearest colour of the 6 x 6 x 6 cube of levels 0, 32, 64, 128, 192, 255.
    preview.ShowImage(makeDib(400, 300, 24, [](int x, int y) { return RGB(x % 256, y % 256, 200); }));
    preview.SetZoom(3, 0, 0);
    ASSERT_NE(preview.Palette(), nullptr);
    EXPECT_EQ(GetPaletteEntries(preview.Palette(), 0, 0, nullptr), 216u);
    EXPECT_EQ(shown(window, 100, 50), RGB(128, 64, 192));
    EXPECT_EQ(shown(window, 250, 20), RGB(255, 32, 192));

    // On a true-colour display a 24-bit image needs no palette and shows as it is.
    SdGdiSetDisplayBitsPerPixel(32);
    preview.ShowImage(makeDib(400, 300, 24, [](int x, int y) { return RGB(x % 256, y % 256, 200); }));
    preview.SetZoom(3, 0, 0);
    EXPECT_EQ(preview.Palette(), nullptr);
    EXPECT_EQ(shown(window, 100, 50), RGB(100, 50, 200));
}

TEST_F(PreviewDisplayTest, AReducedImageShowsTheMeanOfThePixelsItCovers) {
    CPreview& preview = dialog_.Preview();
    // One-pixel black and white columns, and a red and blue row pair.
    preview.ShowImage(makeDib(128, 64, 24, [](int x, int y) {
        if (y >= 32)
            return y % 2 == 0 ? RGB(255, 0, 0) : RGB(0, 0, 255);
        return x % 2 == 0 ? RGB(0, 0, 0) : RGB(255, 255, 255);
    }));
    preview.SetZoom(2, 0, 0); // 50 %: each screen pixel covers 2 x 2 image pixels
    EXPECT_EQ(shown(preview.m_hWnd, 5, 5), RGB(128, 128, 128));
    EXPECT_EQ(shown(preview.m_hWnd, 5, 20), RGB(128, 0, 128));
    preview.SetZoom(3, 0, 0);
    EXPECT_EQ(shown(preview.m_hWnd, 4, 4), RGB(0, 0, 0)) << "at 100 % every pixel as it is";
    EXPECT_EQ(shown(preview.m_hWnd, 5, 4), RGB(255, 255, 255));
}

TEST_F(PreviewDisplayTest, LosingTheMouseCaptureEndsADragAndAFrame) {
    CPreview& preview = dialog_.Preview();
    HWND window = preview.m_hWnd;
    preview.ShowImage(makeDib(400, 300, 24, [](int x, int y) { return RGB(x % 256, y % 256, 200); }));
    preview.SetZoom(4, 0, 0);
    const HCURSOR hand = LoadCursorA(CSourceStrings::Module(), MAKEINTRESOURCEA(IDCUR_HAND));

    chooseTool(IDC_HAND);
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
    ASSERT_EQ(GetCapture(), window);
    SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 45));
    EXPECT_EQ(preview.ScrollX(), 10) << "the drag scrolls";
    EXPECT_EQ(preview.ScrollY(), 5);
    // Another window takes the mouse (as a message box would).
    SetCapture(dialog_.m_hWnd);
    EXPECT_EQ(GetCursor(), hand) << "the hand opens again";
    EXPECT_EQ(GetCapture(), dialog_.m_hWnd) << "the new owner keeps the capture";
    SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_EQ(preview.ScrollX(), 10) << "the drag has ended";
    EXPECT_EQ(preview.ScrollY(), 5);
    ReleaseCapture();

    // A frame being drawn stops where it was, normalised.
    chooseTool(IDC_ARROW);
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 50));
    SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 30));
    SetCapture(dialog_.m_hWnd);
    SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 100));
    const RECT frame = preview.Frame();
    EXPECT_EQ(frame.left, 20);
    EXPECT_EQ(frame.top, 30);
    EXPECT_EQ(frame.right, 60);
    EXPECT_EQ(frame.bottom, 50);
    ReleaseCapture();
}

// Pressed on one of its handles, the arrow resizes the frame by that handle: only the handle's
// edges follow the mouse, kept on the image; anywhere else it starts a new frame.
TEST_F(PreviewDisplayTest, TheArrowResizesAFrameByTheHandleItHolds) {
    CPreview& preview = dialog_.Preview();
    HWND window = preview.m_hWnd;
    preview.ShowImage(makeDib(100, 80, 24, [](int, int) { return RGB(255, 255, 255); }));
    preview.SetZoom(3, 0, 0);
    chooseTool(IDC_ARROW);
    auto drag = [window](POINT from, POINT to) {
        SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from.x + to.x) / 2, (from.y + to.y) / 2));
        SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
        SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    };
    struct Case {
        const char* why;
        POINT from, to;
        RECT frame;
    } const cases[] = {
        {"the bottom-right handle", {61, 51}, {81, 71}, {20, 20, 80, 70}},
        {"the left edge's handle moves the left edge only", {17, 35}, {7, 40}, {10, 20, 60, 50}},
        {"the top-left handle", {17, 17}, {27, 12}, {30, 15, 60, 50}},
        {"the bottom edge's handle", {40, 52}, {10, 62}, {20, 20, 60, 60}},
        {"the right edge stops at the image's right edge", {61, 35}, {150, 30}, {20, 20, 100, 50}},
        {"a left edge dragged past the right one", {17, 35}, {80, 35}, {60, 20, 83, 50}},
        {"inside the frame a new frame starts", {40, 35}, {50, 45}, {40, 35, 50, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        drag({20, 20}, {60, 50});
        ASSERT_EQ(preview.Frame().right, 60);
        drag(c.from, c.to);
        const RECT frame = preview.Frame();
        EXPECT_EQ(frame.left, c.frame.left);
        EXPECT_EQ(frame.top, c.frame.top);
        EXPECT_EQ(frame.right, c.frame.right);
        EXPECT_EQ(frame.bottom, c.frame.bottom);
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

// The frame shows as a hatched band around the area with black resize handles outside it; the
// area itself shows the image untouched, up to its edge.
TEST_F(PreviewDisplayTest, TheFrameShowsAHatchedBandAndHandlesOutsideTheArea) {
    CPreview& preview = dialog_.Preview();
    HWND window = preview.m_hWnd;
    preview.ShowImage(makeDib(100, 80, 24, [](int, int) { return RGB(255, 255, 255); }));
    preview.SetZoom(3, 0, 0);
    chooseTool(IDC_ARROW);
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 50));
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(60, 50));
    shown(window, 0, 0);
    HDC dc = GetDC(window);
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    struct Spot {
        const char* why;
        int x, y;
        COLORREF colour;
    } const spots[] = {
        {"the top-left handle", 17, 17, black},
        {"the bottom-right handle", 62, 52, black},
        {"the top edge's handle", 39, 18, black},
        {"the left edge's handle", 16, 34, black},
        {"a diagonal of the band above", 31, 17, black},
        {"between the diagonals", 32, 17, white},
        {"a diagonal of the band at the left", 18, 30, black},
        {"between the diagonals at the left", 18, 31, white},
        {"the area's own left column", 20, 28, white},
        {"the area's own bottom row", 46, 49, white},
        {"inside", 40, 35, white},
        {"past the band", 30, 15, white},
    };
    for (const Spot& s : spots)
        EXPECT_EQ(GetPixel(dc, s.x, s.y), s.colour) << s.why;
    ReleaseDC(window, dc);
}

TEST_F(PreviewDisplayTest, RulersDrawInTheirOwnFontInsideTheirFrame) {
    HWND horizontal = GetDlgItem(dialog_.m_hWnd, IDC_HSCALE),
         vertical = GetDlgItem(dialog_.m_hWnd, IDC_VSCALE);
    auto* hScale = dynamic_cast<CScale*>(CWnd::FromHandle(horizontal));
    auto* vScale = dynamic_cast<CScale*>(CWnd::FromHandle(vertical));
    ASSERT_NE(hScale, nullptr);
    ASSERT_NE(vScale, nullptr);
    RECT hClient{};
    GetClientRect(horizontal, &hClient);
    ASSERT_GT(hClient.bottom, 8);
    for (CScale* scale : {hScale, vScale}) {
        SCOPED_TRACE(scale == hScale ? "horizontal" : "vertical");
        HFONT font = scale->CreateRulerFont();
        ASSERT_NE(font, nullptr);
        LOGFONTA f{};
        ASSERT_EQ(GetObjectA(font, sizeof f, &f), static_cast<int>(sizeof f));
        EXPECT_EQ(f.lfHeight, -hClient.bottom / 2) << "both take half the horizontal ruler's height";
        EXPECT_EQ(f.lfWidth, 0);
        EXPECT_EQ(f.lfWeight, FW_THIN);
        EXPECT_EQ(f.lfCharSet, DEFAULT_CHARSET);
        EXPECT_EQ(f.lfOutPrecision, OUT_DEVICE_PRECIS);
        EXPECT_EQ(f.lfPitchAndFamily, FIXED_PITCH);
        EXPECT_STREQ(f.lfFaceName, "");
        DeleteObject(font);
    }

    // Labels as wide as the vertical ruler stay inside its frame: every frame pixel stays black.
    dialog_.Preview().ShowImage(makeDib(1700, 2338, 24, [](int, int) { return RGB(255, 255, 255); }));
    for (HWND ruler : {horizontal, vertical}) {
        SCOPED_TRACE(ruler == horizontal ? "horizontal frame" : "vertical frame");
        RECT c{};
        GetClientRect(ruler, &c);
        shown(ruler, 0, 0);
        HDC dc = GetDC(ruler);
        int wrong = 0;
        for (int x = 0; x < c.right; ++x)
            wrong += (GetPixel(dc, x, 0) != 0) + (GetPixel(dc, x, c.bottom - 1) != 0);
        for (int y = 0; y < c.bottom; ++y)
            wrong += (GetPixel(dc, 0, y) != 0) + (GetPixel(dc, c.right - 1, y) != 0);
        EXPECT_EQ(wrong, 0);
        ReleaseDC(ruler, dc);
    }

    // The label "0" of the horizontal ruler is written in that font: its glyph, left of the first
    // tick and above the longest minor tick, is more than a quarter of the ruler high. (A glyph
    // this small is smoothed: its ink is any clearly dark grey.)
    shown(horizontal, 0, 0);
    HDC dc = GetDC(horizontal);
    int inkedRows = 0;
    for (int y = 1; y < hClient.bottom / 2; ++y) {
        bool ink = false;
        for (int x = 1; x < hClient.bottom / 3; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            ink = ink || GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 0xC0;
        }
        inkedRows += ink;
    }
    ReleaseDC(horizontal, dc);
    EXPECT_GE(inkedRows, hClient.bottom / 4);
    EXPECT_LT(inkedRows, hClient.bottom / 2);
}

TEST_F(PreviewDisplayTest, TheImageListViewShowsBitmap1004CentredAndTransparent) {
    HWND control = GetDlgItem(dialog_.m_hWnd, IDC_IMAGE_LIST);
    auto* view = dynamic_cast<CImageListView*>(CWnd::FromHandle(control));
    ASSERT_NE(view, nullptr) << "control 1066 is the image list view";
    EXPECT_EQ(view, &dialog_.ImageListView());
    EXPECT_EQ(view->List().GetImageCount(), 1) << "bitmap 1004 holds one 21 x 21 image";
    IMAGEINFO info{};
    ASSERT_TRUE(view->List().GetImageInfo(0, &info));
    EXPECT_EQ(info.rcImage.right, 21);
    EXPECT_EQ(info.rcImage.bottom, 21);
    EXPECT_EQ(view->GetImageIndex(), 0);
    // The bitmap is the source's own, whichever module the program made its resource module.
    static const char otherModule = 0;
    AfxSetResourceHandle(reinterpret_cast<HINSTANCE>(const_cast<char*>(&otherModule)));
    const BOOL made = view->CreateList(IDB_IMAGE_LIST, 21, 0, RGB(255, 0, 255));
    EXPECT_EQ(AfxGetResourceHandle(), reinterpret_cast<HINSTANCE>(const_cast<char*>(&otherModule)));
    AfxSetResourceHandle(nullptr);
    EXPECT_TRUE(made);
    EXPECT_EQ(view->List().GetImageCount(), 1);

    // Shown on a grown control: the image in the middle, its magenta nowhere.
    ShowWindow(control, SW_SHOW);
    SetWindowPos(control, nullptr, 0, 0, 41, 31, SWP_NOMOVE | SWP_NOZORDER);
    const int left = (41 - 21) / 2, top = (31 - 21) / 2;
    EXPECT_EQ(shown(control, left + 10, top + 10), RGB(255, 255, 255)) << "the bar across the disc";
    HDC dc = GetDC(control);
    EXPECT_EQ(GetPixel(dc, left + 10, top + 4), RGB(0, 128, 64)) << "the disc";
    int magenta = 0;
    for (int y = 0; y < 31; ++y) {
        for (int x = 0; x < 41; ++x)
            magenta += GetPixel(dc, x, y) == RGB(255, 0, 255);
    }
    EXPECT_EQ(magenta, 0);
    ReleaseDC(control, dc);

    // No image: nothing drawn over what is there.
    view->SetImageIndex(-1);
    HDC fillDc = GetDC(control);
    const RECT all{0, 0, 41, 31};
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    FillRect(fillDc, &all, yellow);
    DeleteObject(yellow);
    ReleaseDC(control, fillDc);
    EXPECT_NE(shown(control, left + 10, top + 10), RGB(255, 255, 255));
}

TEST_F(PreviewDisplayTest, TheCloseButtonKnowsItsDialogAndAPressClicksIt) {
    HWND button = GetDlgItem(dialog_.m_hWnd, IDCANCEL);
    auto* close = dynamic_cast<CCloseButton*>(CWnd::FromHandle(button));
    ASSERT_NE(close, nullptr) << "control 2 is the close button";
    EXPECT_EQ(close->MainDialog(), &dialog_);
    // Pressed and released with the mouse it clicks: the dialog closes its settings to files.
    auto files = [this] {
        int n = 0;
        for (const auto& entry : fs::recursive_directory_iterator(root_))
            n += entry.is_regular_file();
        return n;
    };
    const int before = files();
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_GT(files(), before);
}

} // namespace preview_display_test
