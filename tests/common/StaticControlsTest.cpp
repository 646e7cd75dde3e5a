// The picture and font statics inside a dialog made from the test program's resources: what they
// paint on their surfaces, how they size themselves, and where their resources come from.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/CFontChangeStatic.h"
#include "common/CPngStatic.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CRect.h"
#include "platform/modules/modules.h"

namespace {

// Resource numbers: the dialog template, two of its controls, a PNG of 4 x 2 pixels, and data that
// LoadPng must refuse.
constexpr UINT kDialog = 200, kPicture = 1021, kText = 1026;
constexpr UINT kFourByTwo = 152, kNotPng = 154;

COLORREF pixelOf(HWND hwnd, int x, int y) {
    HDC dc = GetDC(hwnd);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
}

// UpdateWindow has the paint done at once instead of waiting for the message loop, so pixels can
// be read right after the call.
void repaint(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
}

// A new dialog is created for each case, and the cases attach their control objects to its
// children. TearDown destroys the dialog after those objects have gone out of scope, which is why
// a case unsubclasses its control at the end.
class StaticControlsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dialog_.Create(kDialog)); }
    void TearDown() override {
        dialog_.DestroyWindow();
        AfxSetResourceHandle(nullptr);
    }
    // Turns screen coordinates into the dialog's client coordinates, the ones MoveWindow takes for
    // a child, so results compare directly with the numbers passed there.
    CRect placeInDialog(const CWnd& control) {
        CRect r;
        control.GetWindowRect(&r);
        dialog_.ScreenToClient(&r);
        return r;
    }
    CDialog dialog_;
};

TEST_F(StaticControlsTest, PictureIsFittedAndDrawnStretchedWithItsAlpha) {
    CPngStatic picture;
    ASSERT_TRUE(picture.SubclassDlgItem(kPicture, &dialog_));
    // Starts larger than the picture, so the fit has to shrink it: the corner stays at (3, 5), and
    // 4 x 2 pixels end at (7, 7).
    picture.MoveWindow(3, 5, 20, 20);
    ASSERT_TRUE(picture.LoadPng(kFourByTwo));
    picture.FitToImage();
    EXPECT_EQ(placeInDialog(picture), CRect(3, 5, 7, 7));

    // Twice the picture's size: each image pixel covers 2 × 2 control pixels.
    picture.MoveWindow(3, 5, 8, 4);
    repaint(picture.m_hWnd);
    // Control pixel (x, y) shows image pixel (x / 2, y / 2), so (5, 1) falls on column 2 of row 0.
    // Half-transparent black leaves about half of the white behind it: 255 - 128 = 127.
    struct Probe {
        const char* why;
        int x, y;
        COLORREF expected;
    } probes[] = {
        {"red, first column", 0, 0, RGB(255, 0, 0)},
        {"red repeated by the stretch", 1, 1, RGB(255, 0, 0)},
        {"green", 2, 0, RGB(0, 255, 0)},
        {"blue", 5, 1, RGB(0, 0, 255)},
        {"half-transparent black over the white surface", 6, 0, RGB(127, 127, 127)},
        {"second row white", 0, 2, RGB(255, 255, 255)},
        {"second row black", 3, 3, RGB(0, 0, 0)},
        {"yellow", 4, 2, RGB(255, 255, 0)},
        {"transparent pixel leaves the surface", 7, 3, RGB(255, 255, 255)},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.why);
        EXPECT_EQ(pixelOf(picture.m_hWnd, p.x, p.y), p.expected);
    }
    picture.UnsubclassWindow();
}

TEST_F(StaticControlsTest, MissingOrDamagedPictureLeavesTheControlEmpty) {
    CPngStatic picture;
    ASSERT_TRUE(picture.SubclassDlgItem(kPicture, &dialog_));
    picture.MoveWindow(0, 0, 20, 20);
    // A good picture goes in first, so a failed load is seen to drop it rather than keep it.
    ASSERT_TRUE(picture.LoadPng(kFourByTwo));
    for (UINT id : {UINT{999}, kNotPng}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(picture.LoadPng(id));
        EXPECT_EQ(picture.GetImage(), nullptr);
    }
    picture.FitToImage(); // nothing to fit: the size stays
    EXPECT_EQ(placeInDialog(picture), CRect(0, 0, 20, 20));
    HDC dc = GetDC(picture.m_hWnd);
    // A marker pixel that painting a picture or a background would cover.
    SetPixel(dc, 1, 1, RGB(9, 9, 9));
    ReleaseDC(picture.m_hWnd, dc);
    repaint(picture.m_hWnd);
    EXPECT_EQ(pixelOf(picture.m_hWnd, 1, 1), RGB(9, 9, 9)) << "an empty picture draws nothing";
    picture.UnsubclassWindow();
}

TEST_F(StaticControlsTest, PictureComesFromTheLanguageLibraryWhenOneIsInUse) {
    HMODULE language = LoadLibraryA((std::string(SD_LIB_DIR) + "/libsd_scanlang.so").c_str());
    ASSERT_NE(language, nullptr);
    AfxSetResourceHandle(language);
    CPngStatic picture;
    ASSERT_TRUE(picture.SubclassDlgItem(kPicture, &dialog_));
    ASSERT_TRUE(picture.LoadPng(kFourByTwo));
    ASSERT_NE(picture.GetImage(), nullptr);
    // The same number gives 4 x 2 pixels in the program and 3 x 1 here, so the size tells which
    // module the picture came from.
    EXPECT_EQ(picture.GetImage()->GetWidth(), 3u);
    EXPECT_EQ(picture.GetImage()->GetHeight(), 1u);
    picture.FitToImage();
    repaint(picture.m_hWnd);
    EXPECT_EQ(pixelOf(picture.m_hWnd, 2, 0), RGB(255, 0, 255));
    picture.UnsubclassWindow();
    AfxSetResourceHandle(nullptr);
    FreeLibrary(language);
}

TEST_F(StaticControlsTest, FontStaticTakesItsSizeWeightFaceAndColour) {
    CFontChangeStatic text;
    LOGFONTA stock{};
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock);
    EXPECT_EQ(text.m_LogFont.lfHeight, stock.lfHeight);
    EXPECT_STREQ(text.m_LogFont.lfFaceName, stock.lfFaceName);
    EXPECT_EQ(text.GetTextColor(), GetSysColor(COLOR_WINDOWTEXT));

    text.SetText("Version 1.2", false); // no window yet: kept for later
    ASSERT_TRUE(text.SubclassDlgItem(kText, &dialog_));
    CString shown;
    text.GetWindowText(shown);
    EXPECT_STREQ(shown, "Version 1.2");

    // 14 points at 96 pixels an inch: -MulDiv(14, 96, 72) = -19 (18.67 rounded).
    text.SetPointSize(14);
    EXPECT_EQ(text.m_LogFont.lfHeight, -19);
    text.SetBold(true);
    EXPECT_EQ(text.m_LogFont.lfWeight, FW_BOLD);
    text.SetBold(false);
    EXPECT_EQ(text.m_LogFont.lfWeight, FW_NORMAL);
    std::strcpy(text.m_LogFont.lfFaceName, "Arial");
    // The face was written straight into m_LogFont, so the font has to be rebuilt from it before
    // the handle below can show Arial.
    text.ApplyFont();
    LOGFONTA applied{};
    ASSERT_NE(text.GetFontHandle(), nullptr);
    GetObjectA(text.GetFontHandle(), sizeof applied, &applied);
    EXPECT_EQ(applied.lfHeight, -19);
    EXPECT_STREQ(applied.lfFaceName, "Arial");

    // The control takes the size of its text in its own font.
    SIZE extent{};
    {
        // Measures the text independently of the control, on a memory device context. The earlier
        // font is selected back so that the control's font is not in use when the context is
        // deleted.
        HDC probe = CreateCompatibleDC(nullptr);
        HGDIOBJ before = SelectObject(probe, text.GetFontHandle());
        GetTextExtentPoint32A(probe, "Version 1.2", -1, &extent);
        SelectObject(probe, before);
        DeleteDC(probe);
    }
    EXPECT_GT(extent.cx, 60);
    EXPECT_GE(extent.cy, 19);
    text.MoveWindow(27, 30, 5, 5);
    text.FitToText();
    EXPECT_EQ(placeInDialog(text), CRect(27, 30, 27 + extent.cx, 30 + extent.cy));

    // White text over a transparent background: beside the text the surface keeps its colour.
    text.SetTextColor(RGB(255, 255, 255));
    text.MoveWindow(27, 30, 150, 19);
    // The surface is coloured by hand; text drawn with an opaque background would wipe out the
    // green around the glyph.
    HDC dc = GetDC(text.m_hWnd);
    RECT all{0, 0, 150, 19};
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    FillRect(dc, &all, green);
    DeleteObject(green);
    ReleaseDC(text.m_hWnd, dc);
    // No repaint call follows, so SetText has to redraw by itself when given true.
    text.SetText("V", true);
    int white = 0;
    // Counts exact matches alone: any smoothed glyph edges blend with the green and are left out,
    // hence the low threshold.
    for (int y = 0; y < 19; ++y) {
        for (int x = 0; x < 15; ++x)
            white += pixelOf(text.m_hWnd, x, y) == RGB(255, 255, 255);
    }
    EXPECT_GT(white, 10) << "the glyph in the text colour";
    EXPECT_EQ(pixelOf(text.m_hWnd, 40, 9), RGB(0, 128, 0)) << "no background fill beyond the text";
    text.UnsubclassWindow();
}

} // namespace
