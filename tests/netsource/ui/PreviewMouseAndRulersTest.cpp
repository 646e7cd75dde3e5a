// The prescan preview as the mouse works it, message by message as the window system delivers
// them: a drag of the arrow tool makes the scan frame and writes the area fields in the unit shown,
// kept on the image; the lens zooms, the hand, the wheel and the scroll bars scroll. Then the
// dialog's layout around the preview: the rulers along its edges, their labels in the rulers'
// own font, and the tool buttons clear of them.

#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "netsource/core/DibRoutines.h"
#include "netsource/ui/CLengthEdit.h"
#include "netsource/ui/CMainDlg.h"
#include "netsource/ui/CPageBasic.h"
#include "netsource/ui/CScale.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/gdi.h"
#include "resources/netsource/resource.h"
#include "tests/netsource/ui/DialogTestSupport.h"

using sdui::ScriptedUser;

namespace preview_mouse_test {

std::string itemText(HWND dialog, int id) {
    char text[64] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

RECT clientRectIn(HWND window, HWND parent) {
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

class PreviewMouseTest : public dialog_test::ScanDialogTest {
protected:
    PreviewMouseTest() : ScanDialogTest("sd_ui_mouse_") {}
    void SetUp() override {
        ScanDialogTest::SetUp();
        if (HasFatalFailure())
            return;
        window_ = dialog_.Preview().m_hWnd;
        basic_ = dialog_.BasicPage()->m_hWnd;
    }
    /// An image as a prescan leaves it: held by the preview, the tools and the area fields usable.
    void showImage(int width, int height) {
        dialog_.Preview().ShowImage(
            dialog_test::makeDib(width, height, 24, [](int x, int y) { return RGB(x % 256, y % 256, 200); }));
        for (int id : {IDC_ARROW, IDC_LENS, IDC_HAND})
            EnableWindow(GetDlgItem(dialog_.m_hWnd, id), TRUE);
        dialog_.BasicPage()->EnableArea(true);
    }
    void chooseUnit(int unit) {
        HWND list = GetDlgItem(dialog_.m_hWnd, IDC_UNIT);
        SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(unit), 0);
        SendMessageA(dialog_.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_UNIT, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
    }
    /// Press, two moves and release as the window system sends them while the preview holds the
    /// mouse.
    void drag(POINT from, POINT to, WPARAM keys = 0) {
        SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(from.x, from.y));
        EXPECT_EQ(GetCapture(), window_) << "the preview holds the mouse while the button is down";
        const POINT mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
        SendMessageA(window_, WM_MOUSEMOVE, MK_LBUTTON | keys, MAKELPARAM(mid.x, mid.y));
        SendMessageA(window_, WM_MOUSEMOVE, MK_LBUTTON | keys, MAKELPARAM(to.x, to.y));
        SendMessageA(window_, WM_LBUTTONUP, keys, MAKELPARAM(to.x, to.y));
        EXPECT_EQ(GetCapture(), nullptr) << "and lets it go at the release";
    }
    static WPARAM wheel(int delta, WPARAM keys = 0) {
        return MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(static_cast<short>(delta)));
    }

    HWND window_ = nullptr, basic_ = nullptr;
};

// The arrow tool's drag: the frame in client pixels, the area in image pixels at 200 dpi, and the
// four fields in the unit shown, at every zoom and scroll position and kept on the image.
TEST_F(PreviewMouseTest, ADragMakesTheFrameAndWritesTheAreaFieldsInTheUnitShown) {
    // The mouse reaches the preview itself: the window system passes a click on a static that
    // does not notify through to the dialog below.
    char windowClass[64] = {};
    GetClassNameA(window_, windowClass, sizeof windowClass);
    EXPECT_FALSE(strcasecmp(windowClass, "Static") == 0 &&
                 (GetWindowLongA(window_, GWL_STYLE) & SS_NOTIFY) == 0);

    showImage(1000, 800);
    CPreview& preview = dialog_.Preview();
    struct Case {
        const char* why;
        int unit; // 0 mm, 1 inch, 2 pt, 3 Q
        unsigned step;
        int scrollX, scrollY;
        POINT from, to;
        RECT frame; // client pixels after the release
        int left, top, width, height;
    } const cases[] = {
        {"100 % in mm", 0, 3, 0, 0, {10, 20}, {110, 70}, {10, 20, 110, 70}, 10, 20, 100, 50},
        {"dragged up and left it is normalised",
         0,
         3,
         0,
         0,
         {112, 75},
         {12, 25},
         {12, 25, 112, 75},
         12,
         25,
         100,
         50},
        {"in inches", 1, 3, 0, 0, {0, 0}, {200, 100}, {0, 0, 200, 100}, 0, 0, 200, 100},
        {"in points", 2, 3, 0, 0, {36, 18}, {72, 90}, {36, 18, 72, 90}, 36, 18, 36, 72},
        {"in Q", 3, 3, 0, 0, {5, 5}, {85, 45}, {5, 5, 85, 45}, 5, 5, 80, 40},
        {"50 %: a client pixel is two image pixels",
         0,
         2,
         0,
         0,
         {10, 10},
         {60, 40},
         {10, 10, 60, 40},
         20,
         20,
         100,
         60},
        {"past the right and bottom edges the frame stops at the image's",
         0,
         3,
         0,
         0,
         {900, 700},
         {2000, 2000},
         {900, 700, 1000, 800},
         900,
         700,
         100,
         100},
        {"past the right and bottom edges at 50 %",
         1,
         2,
         0,
         0,
         {450, 350},
         {2000, 2000},
         {450, 350, 500, 400},
         900,
         700,
         100,
         100},
        {"200 %, scrolled: the edges on even client pixels",
         0,
         4,
         50,
         40,
         {10, 11},
         {31, 50},
         {10, 12, 32, 50},
         55,
         46,
         11,
         19},
        {"past the left and top edges of a scrolled image it stops at 0",
         2,
         3,
         50,
         0,
         {30, 30},
         {-300, -300},
         {-50, 0, 30, 30},
         0,
         0,
         80,
         30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        chooseUnit(c.unit);
        preview.SetZoom(c.step, 0, 0);
        preview.ScrollTo(c.scrollX, c.scrollY, false);
        ASSERT_EQ(preview.ScrollX(), c.scrollX);
        ASSERT_EQ(preview.ScrollY(), c.scrollY);
        drag(c.from, c.to);
        const RECT frame = preview.Frame();
        EXPECT_EQ(frame.left, c.frame.left);
        EXPECT_EQ(frame.top, c.frame.top);
        EXPECT_EQ(frame.right, c.frame.right);
        EXPECT_EQ(frame.bottom, c.frame.bottom);
        EXPECT_EQ(dialog_.m_nAreaLeft, c.left);
        EXPECT_EQ(dialog_.m_nAreaTop, c.top);
        EXPECT_EQ(dialog_.m_nAreaWidth, c.width);
        EXPECT_EQ(dialog_.m_nAreaHeight, c.height);
        auto shown = [&c](int pixels) {
            const unsigned p = static_cast<unsigned>(pixels);
            const double value = c.unit == 0   ? PixelToMM(p, 200)
                                 : c.unit == 1 ? PixelToInch(p, 200)
                                 : c.unit == 2 ? PixelToPoint(p, 200)
                                               : PixelToQ(p, 200);
            return CLengthEdit::FormatValue(value, c.unit);
        };
        EXPECT_EQ(itemText(basic_, IDC_AREA_LEFT), shown(c.left));
        EXPECT_EQ(itemText(basic_, IDC_AREA_TOP), shown(c.top));
        EXPECT_EQ(itemText(basic_, IDC_AREA_WIDTH), shown(c.width));
        EXPECT_EQ(itemText(basic_, IDC_AREA_HEIGHT), shown(c.height));
        EXPECT_NE(itemText(basic_, IDC_AREA_WIDTH), shown(0)) << "a frame drawn is not the empty area";
    }
}

// Lens, hand, wheel and scroll bars, each by the messages the window system delivers.
TEST_F(PreviewMouseTest, TheLensZoomsAndTheHandTheWheelAndTheBarsScroll) {
    CPreview& preview = dialog_.Preview();
    SendMessageA(window_, WM_MOUSEWHEEL, wheel(-120), 0);
    EXPECT_EQ(preview.ScrollY(), 0) << "without an image the wheel does nothing";

    showImage(1000, 800);
    preview.SetZoom(2, 0, 0);
    ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_LENS));
    // The lens at client (40, 30) zooms in one step, keeping the image point under it.
    SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
    SendMessageA(window_, WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
    EXPECT_EQ(preview.ZoomStep(), 3);
    EXPECT_EQ(preview.ScrollX(), 40) << "image x 80 was under the lens at 50 % and is again at 100 %";
    EXPECT_EQ(preview.ScrollY(), 30);
    // With Ctrl it zooms out again.
    SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(40, 30));
    SendMessageA(window_, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(40, 30));
    EXPECT_EQ(preview.ZoomStep(), 2);
    EXPECT_EQ(preview.ScrollX(), 0);

    preview.SetZoom(4, 0, 0);
    ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_HAND));
    drag({100, 100}, {60, 80});
    EXPECT_EQ(preview.ScrollX(), 40) << "the hand pulls the image: 40 client pixels left";
    EXPECT_EQ(preview.ScrollY(), 20);

    struct Turn {
        const char* why;
        UINT message;
        WPARAM wParam;
        int x, y;
    } const turns[] = {
        {"a notch towards the user scrolls down three lines", WM_MOUSEWHEEL, wheel(-120), 40, 68},
        {"away from the user up again", WM_MOUSEWHEEL, wheel(120), 40, 20},
        {"half a notch waits for the other half", WM_MOUSEWHEEL, wheel(-60), 40, 20},
        {"which completes it", WM_MOUSEWHEEL, wheel(-60), 40, 68},
        {"with Shift the wheel scrolls sideways", WM_MOUSEWHEEL, wheel(-240, 0x0004), 136, 68},
        {"up past the top stops there", WM_MOUSEWHEEL, wheel(1200), 136, 0},
        {"the vertical bar's arrow", WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 136, 16},
        {"the horizontal bar's page", WM_HSCROLL, MAKEWPARAM(SB_PAGELEFT, 0), 0, 16},
        {"the vertical thumb dragged to 200", WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 200), 0, 100},
        {"the end of a scroll changes nothing", WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0, 100},
    };
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.why);
        SendMessageA(window_, t.message, t.wParam, 0);
        EXPECT_EQ(preview.ScrollX(), t.x);
        EXPECT_EQ(preview.ScrollY(), t.y);
        EXPECT_EQ(GetScrollPos(window_, SB_VERT), CPreview::ToClient(t.y, 4)) << "the bar follows";
    }
}

// A frame drawn before scrolling moves with the image it lies on.
TEST_F(PreviewMouseTest, TheFrameMovesWithTheImageWhenTheWheelScrolls) {
    showImage(1000, 800);
    CPreview& preview = dialog_.Preview();
    preview.SetZoom(3, 0, 0);
    drag({20, 100}, {120, 150});
    const int top = dialog_.m_nAreaTop;
    SendMessageA(window_, WM_MOUSEWHEEL, wheel(-120), 0);
    EXPECT_EQ(preview.Frame().top, 100 - 48);
    EXPECT_EQ(dialog_.m_nAreaTop, top) << "the area on the image stays where it was";
}

// A preview cleared while zoomed in and scrolled (as the switch from the glass to the feeder
// clears it) is empty as before the prescan: no scroll bars, and the rulers as they were then.
TEST_F(PreviewMouseTest, AClearedPreviewDropsTheZoomsBarsAndRulers) {
    auto rulers = [this] {
        std::vector<std::vector<uint32_t>> pictures;
        for (int id : {IDC_HSCALE, IDC_VSCALE}) {
            sdui::WindowPicture picture;
            EXPECT_TRUE(sdui::drawWindowPicture(GetDlgItem(dialog_.m_hWnd, id), &picture));
            pictures.push_back(picture.pixels);
        }
        return pictures;
    };
    const auto empty = rulers();
    showImage(2000, 2000);
    dialog_.Preview().SetZoom(4, 0, 0);
    ASSERT_TRUE(ScriptedUser::scroll(window_, SB_VERT, SB_PAGEDOWN));
    ASSERT_TRUE(SdIsScrollBarShown(window_, SB_HORZ));
    ASSERT_TRUE(SdIsScrollBarShown(window_, SB_VERT));
    ASSERT_NE(rulers(), empty) << "the zoom shows on the rulers";

    dialog_.DiscardPreview();
    EXPECT_FALSE(SdIsScrollBarShown(window_, SB_HORZ));
    EXPECT_FALSE(SdIsScrollBarShown(window_, SB_VERT));
    EXPECT_EQ(dialog_.Preview().ScrollY(), 0);
    EXPECT_TRUE(rulers() == empty) << "the rulers as before the prescan";
}

// The rulers run along the preview's top and left edges as far as its client area reaches, and
// the tool buttons lie clear of both rulers and of the preview.
TEST_F(PreviewMouseTest, TheRulersSpanThePreviewAndLeaveTheToolButtonsFree) {
    HWND dialog = dialog_.m_hWnd;
    showImage(2000, 2000);
    dialog_.Preview().SetZoom(3, 0, 0);
    ASSERT_TRUE(SdIsScrollBarShown(window_, SB_VERT));
    const RECT preview = clientRectIn(window_, dialog);
    RECT client{};
    GetClientRect(window_, &client);
    MapWindowPoints(window_, dialog, reinterpret_cast<POINT*>(&client), 2);
    const RECT horizontal = clientRectIn(GetDlgItem(dialog, IDC_HSCALE), dialog);
    const RECT vertical = clientRectIn(GetDlgItem(dialog, IDC_VSCALE), dialog);
    const LONG L = preview.left, T = preview.top, R = preview.right, B = preview.bottom;
    EXPECT_EQ(horizontal.left, L);
    EXPECT_EQ(horizontal.top, 0);
    EXPECT_EQ(horizontal.right - horizontal.left, R - 2 * L);
    EXPECT_EQ(horizontal.bottom, T - 1);
    EXPECT_EQ(vertical.left, 0);
    EXPECT_EQ(vertical.top, T);
    EXPECT_EQ(vertical.right, L - 1);
    EXPECT_EQ(vertical.bottom - vertical.top, B - 2 * T);
    // The preview sits as far from the dialog's corner as a scroll bar is thick (and its border), so
    // that the rulers end where the image in view ends.
    EXPECT_LE(std::abs(horizontal.right - client.right), 1) << horizontal.right << " " << client.right;
    EXPECT_LE(std::abs(vertical.bottom - client.bottom), 1) << vertical.bottom << " " << client.bottom;

    RECT dialogClient{};
    GetClientRect(dialog, &dialogClient);
    for (int id : {IDC_ARROW, IDC_LENS, IDC_HAND}) {
        SCOPED_TRACE(id);
        HWND button = GetDlgItem(dialog, id);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(IsWindowVisible(button));
        const RECT r = clientRectIn(button, dialog);
        EXPECT_FALSE(overlap(r, horizontal)) << "under the horizontal ruler";
        EXPECT_FALSE(overlap(r, vertical)) << "under the vertical ruler";
        EXPECT_FALSE(overlap(r, preview)) << "under the preview";
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, dialogClient.right);
        EXPECT_LE(r.bottom, dialogClient.bottom);
        // Nothing else of the dialog lies over it.
        for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            if (child == button || !IsWindowVisible(child))
                continue;
            EXPECT_FALSE(overlap(r, clientRectIn(child, dialog))) << "under control " << GetDlgCtrlID(child);
        }
    }
}

// The rulers mark the scan area's true lengths in the unit shown: the mark of the area's width and
// height lies where the area ends on the screen. Before a prescan the empty preview stands for the
// area as its prescan will show it, so the rulers read the same before and after; a resolution
// chosen after the prescan leaves the image, and so the rulers, as they are.
TEST_F(PreviewMouseTest, TheRulersMarkTheScanAreasTrueLengths) {
    constexpr int kAuto = 0, kCustom = 2, kA4 = 5; // A4 is the third paper of the table
    const struct {
        const char* why;
        int size;
        double widthMm, heightMm; // of the area a prescan shows
    } cases[] = {
        {"A4 chosen", kA4, 210, 297},
        {"a custom size", kCustom, 100, 150},
        {"the size detected at the scan: the largest the scanner takes", kAuto, 432, 297},
    };
    for (const auto& c : cases) {
        for (int unit : {0, 1}) { // mm, inch
            for (int dpi : {100, 150}) {
                SCOPED_TRACE(std::string(c.why) + (unit == 0 ? ", mm, " : ", inch, ") + std::to_string(dpi));
                dialog_.DiscardPreview();
                dialog_.SetResolution(dpi);
                dialog_.Settings().InputMediumSize = c.size;
                dialog_.Settings().InputMediumCustomWidth = 100;
                dialog_.Settings().InputMediumCustomHeight = 150;
                chooseUnit(unit);
                const double perMm = unit == 0 ? 1.0 : 1 / 25.4;
                const double before = CScale::ScreenPixelsPerUnit();

                // The prescan of that area, at that resolution.
                const int width = MMToPixel(c.widthMm, dpi), height = MMToPixel(c.heightMm, dpi);
                HGLOBAL dib =
                    dialog_test::makeDib(width, height, 24, [](int, int) { return RGB(200, 200, 200); });
                auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
                header->biXPelsPerMeter = header->biYPelsPerMeter = static_cast<LONG>(dpi / 0.0254);
                GlobalUnlock(dib);
                dialog_.Preview().ShowImage(dib);
                const int step = dialog_.Preview().ZoomStep();
                const double after = CScale::ScreenPixelsPerUnit();
                // Where the image ends on the screen, and where the rulers put the area's lengths.
                EXPECT_NEAR(after * c.widthMm * perMm, (width << step) / 8.0, 1.0);
                EXPECT_NEAR(after * c.heightMm * perMm, (height << step) / 8.0, 1.0);
                EXPECT_NEAR(before, after, after * 1e-9)
                    << "the empty preview's rulers are those of its prescan";

                dialog_.SetResolution(dpi * 2);
                EXPECT_NEAR(CScale::ScreenPixelsPerUnit(), after, after * 1e-9)
                    << "another resolution chosen after the prescan does not rescale its image";
            }
        }
    }
}

// The labels of the rulers in their own font (half the horizontal ruler's height): at every zoom,
// unit and resolution two neighbouring labels of the horizontal ruler never meet, and every label of
// up to three digits fits inside the vertical ruler's frame.
TEST_F(PreviewMouseTest, RulerLabelsNeitherMeetNorLeaveTheRuler) {
    HWND dialog = dialog_.m_hWnd;
    HWND horizontal = GetDlgItem(dialog, IDC_HSCALE), vertical = GetDlgItem(dialog, IDC_VSCALE);
    auto* hScale = dynamic_cast<CScale*>(CWnd::FromHandle(horizontal));
    ASSERT_NE(hScale, nullptr);
    RECT hClient{}, vClient{};
    GetClientRect(horizontal, &hClient);
    GetClientRect(vertical, &vClient);
    HDC dc = GetDC(horizontal);
    HFONT font = hScale->CreateRulerFont();
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    EXPECT_LE(metrics.tmHeight, hClient.bottom - 2) << "a label fits the horizontal ruler's height";
    auto width = [dc](int value) {
        const std::string text = std::to_string(value);
        SIZE size{};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return static_cast<int>(size.cx);
    };
    for (int dpi : {200, 300, 400, 600}) {
        for (int unit = 0; unit < 4; ++unit) {
            const double perUnit = unit == 0   ? dpi / 25.4
                                   : unit == 1 ? dpi
                                   : unit == 2 ? dpi / 72.0
                                               : dpi / 25.4 * 0.25;
            for (int step = 0; step <= 4; ++step) {
                SCOPED_TRACE(std::to_string(dpi) + " dpi, unit " + std::to_string(unit) + ", step " +
                             std::to_string(step));
                const double k = perUnit / (static_cast<double>(2048 >> step) / 256.0);
                const int n = CScale::LabelStep(k);
                // The labels of a page up to 17 inches long.
                const double last = 17.0 * dpi / perUnit;
                for (int v = 0; v <= last; v += n) {
                    const int q = static_cast<int>(v * k), next = static_cast<int>((v + n) * k);
                    EXPECT_LT(q + 1 + width(v), next) << "label " << v << " meets the next mark";
                    if (v < 1000) {
                        EXPECT_LE(1 + width(v), vClient.right - 1)
                            << "label " << v << " leaves the vertical ruler";
                    }
                }
            }
        }
    }
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(horizontal, dc);
}

// On the picture of the vertical ruler the label 100 shows whole: every pixel its glyphs ink when
// written alone in the rulers' font, on the rulers' colours, is inked on the ruler too.
TEST_F(PreviewMouseTest, AThreeDigitLabelShowsWholeOnTheVerticalRuler) {
    HWND dialog = dialog_.m_hWnd;
    HWND vertical = GetDlgItem(dialog, IDC_VSCALE);
    auto* vScale = dynamic_cast<CScale*>(CWnd::FromHandle(vertical));
    ASSERT_NE(vScale, nullptr);
    // 200 dpi in mm at 12.5 %: labels every 50 mm, the label 100 at truncate(100 x 0.984) = 98.
    showImage(1700, 2338);
    dialog_.Preview().SetZoom(0, 0, 0);
    chooseUnit(0);
    const double k = (200 / 25.4) / 8.0;
    ASSERT_EQ(CScale::LabelStep(k), 50);
    const int q = static_cast<int>(100 * k);
    RECT c{};
    GetClientRect(vertical, &c);
    ASSERT_LT(q + 20, c.bottom) << "the label lies on the ruler";
    InvalidateRect(vertical, nullptr, FALSE);
    UpdateWindow(vertical);

    // The label alone, as wide as it likes.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    HDC screen = GetDC(vertical);
    HDC alone = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 64, c.bottom);
    HGDIOBJ oldBitmap = SelectObject(alone, bitmap);
    const RECT all{0, 0, 64, c.bottom};
    FillRect(alone, &all, GetSysColorBrush(COLOR_BTNFACE));
    HFONT font = vScale->CreateRulerFont();
    HGDIOBJ oldFont = SelectObject(alone, font);
    SetBkColor(alone, face);
    SetTextColor(alone, GetSysColor(COLOR_BTNTEXT));
    TextOutA(alone, 1, q + 1, "100", 3);
    int inked = 0, missing = 0, outside = 0, lastColumn = 0;
    for (int y = 0; y < c.bottom; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (GetPixel(alone, x, y) == face)
                continue;
            ++inked;
            lastColumn = std::max(lastColumn, x);
            if (x >= c.right - 1)
                ++outside;
            else if (GetPixel(screen, x, y) == face)
                ++missing;
        }
    }
    EXPECT_GT(inked, 10);
    EXPECT_GT(lastColumn, 6) << "three digits of ink";
    EXPECT_EQ(outside, 0) << "the label is wider than the ruler inside its frame";
    EXPECT_EQ(missing, 0) << "glyph pixels the ruler does not show";
    SelectObject(alone, oldFont);
    DeleteObject(font);
    SelectObject(alone, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(alone);
    ReleaseDC(vertical, screen);
}

} // namespace preview_mouse_test
