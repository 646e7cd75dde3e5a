// The scan dialog on its own (no data source): the scan frame, the area fields and the area in
// pixels moving together on a held image, the pages' two encodings, and the favourites saved,
// listed, deleted, imported and exported through their dialogs on real files.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "netsource/core/CSourceStrings.h"
#include "netsource/core/DibRoutines.h"
#include "netsource/ui/CFavoriteTreeCtrl.h"
#include "netsource/ui/CMainDlg.h"
#include "netsource/ui/CPageBasic.h"
#include "netsource/ui/CPageQuality.h"
#include "netsource/ui/ScanSettings.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/commdlg.h"
#include "resources/netsource/resource.h"
#include "tests/netsource/ui/DialogTestSupport.h"

namespace fs = std::filesystem;
using sdui::ScriptedUser;

namespace {

std::string readDialogFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string dialogItemText(HWND dialog, int id) {
    char text[256] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// A held prescan image as the scan job makes it: 24 bits, rows top-down, red first.
HGLOBAL makeImage(int width, int height) {
    return dialog_test::makeDib(width, height, 24, [](int x, int y) { return RGB(x % 256, y % 256, 200); });
}

class MainDialogTest : public dialog_test::ScanDialogTest {
protected:
    MainDialogTest() : ScanDialogTest("sd_ui_dialog_") {}
    void SetUp() override {
        ScanDialogTest::SetUp();
        if (HasFatalFailure())
            return;
        favorites_ = root_ / "Korvalis/Lumora Grand/N42K/favorite";
        basic_ = dialog_.BasicPage()->m_hWnd;
        quality_ = dialog_.QualityPage()->m_hWnd;
    }
    HWND favoriteList() const { return GetDlgItem(dialog_.m_hWnd, IDC_FAVORITE_LIST); }
    int favoriteCount() const { return static_cast<int>(SendMessageA(favoriteList(), CB_GETCOUNT, 0, 0)); }
    std::string favoriteAt(int i) const {
        char text[128] = {};
        SendMessageA(favoriteList(), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        return text;
    }
    /// The unit list is hidden (the host gives the unit); it is chosen as the host's answer would.
    void chooseUnit(int unit) {
        HWND list = GetDlgItem(dialog_.m_hWnd, IDC_UNIT);
        SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(unit), 0);
        SendMessageA(dialog_.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_UNIT, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
    }
    /// Saves the current settings under `name` through the save dialog.
    void saveFavorite(const std::string& name, const std::string& comment) {
        ScriptedUser::whenIdle(
            [name, comment](HWND storage) {
                ScriptedUser::type(GetDlgItem(storage, IDC_FAVORITE_NAME), name);
                ScriptedUser::type(GetDlgItem(storage, IDC_FAVORITE_COMMENT), comment);
                ScriptedUser::clickItem(storage, IDOK);
            },
            "お気に入りの保存");
        ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SAVE));
    }
    /// Opens the favourites list, exports its entry `row` to the file the next file dialog is
    /// answered with, and closes the list; answers whether the list's button was pressed.
    bool exportFavoriteAt(int row) {
        ScriptedUser::whenIdle(
            [row](HWND summary) {
                ScriptedUser::choose(GetDlgItem(summary, IDC_SUMMARY_LIST), row);
                ScriptedUser::clickItem(summary, IDC_SUMMARY_EXPORT);
                ScriptedUser::clickItem(summary, IDOK);
            },
            "お気に入り一覧表示");
        return ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SHOW);
    }
    /// Sets the density on the quality tab to its lightest and saves the settings under `name`.
    void saveLightestFavorite(const std::string& name, const std::string& comment) {
        ASSERT_TRUE(ScriptedUser::choose(GetDlgItem(dialog_.m_hWnd, IDC_TAB), 1));
        ASSERT_TRUE(ScriptedUser::choose(GetDlgItem(quality_, IDC_BRIGHTNESS), 0));
        saveFavorite(name, comment);
    }

    fs::path favorites_;
    HWND basic_ = nullptr, quality_ = nullptr;
};

TEST_F(MainDialogTest, FrameFieldsAndAreaMoveTogether) {
    // 400 × 300 pixels at 200 dpi; the length unit is mm.
    CPreview& preview = dialog_.Preview();
    preview.ShowImage(makeImage(400, 300));
    dialog_.BasicPage()->EnableArea(true);
    const int step = preview.ZoomStep();
    RECT client{};
    GetClientRect(preview.m_hWnd, &client);
    EXPECT_EQ(step, CPreview::FitStep(400, 300, client.right, client.bottom));

    // Drawing the frame with the arrow tool from client (8, 8) to (48, 28) gives the area in image
    // pixels (client × 8 >> step) and shows it in the fields in mm.
    SendMessageA(preview.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 8));
    SendMessageA(preview.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(48, 28));
    SendMessageA(preview.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(48, 28));
    const int left = (8 * 8) >> step, top = (8 * 8) >> step;
    const int width = ((48 * 8) >> step) - left, height = ((28 * 8) >> step) - top;
    EXPECT_EQ(dialog_.m_nAreaLeft, left);
    EXPECT_EQ(dialog_.m_nAreaTop, top);
    EXPECT_EQ(dialog_.m_nAreaWidth, width);
    EXPECT_EQ(dialog_.m_nAreaHeight, height);
    EXPECT_EQ(dialogItemText(basic_, IDC_AREA_LEFT),
              CLengthEdit::FormatValue(PixelToMM(static_cast<unsigned>(left), 200), kUnitMM));
    EXPECT_EQ(dialogItemText(basic_, IDC_AREA_WIDTH),
              CLengthEdit::FormatValue(PixelToMM(static_cast<unsigned>(width), 200), kUnitMM));

    // Typing a width of 25.4 mm makes it 200 pixels and resizes the frame from its left edge.
    HWND widthField = GetDlgItem(basic_, IDC_AREA_WIDTH);
    ASSERT_TRUE(ScriptedUser::selectAll(widthField));
    ASSERT_TRUE(ScriptedUser::type(widthField, "25.4"));
    EXPECT_EQ(dialog_.m_nAreaWidth, 200);
    EXPECT_EQ(preview.Frame().right - preview.Frame().left, CPreview::ToClient(200, step));
    // A top of 12.7 mm is 100 pixels and moves the frame keeping its height.
    const LONG frameHeight = preview.Frame().bottom - preview.Frame().top;
    HWND topField = GetDlgItem(basic_, IDC_AREA_TOP);
    ASSERT_TRUE(ScriptedUser::selectAll(topField));
    ASSERT_TRUE(ScriptedUser::type(topField, "12.7"));
    EXPECT_EQ(dialog_.m_nAreaTop, 100);
    EXPECT_EQ(preview.Frame().top, CPreview::ToClient(100, step));
    EXPECT_EQ(preview.Frame().bottom - preview.Frame().top, frameHeight);

    // In inches the fields show the same area again.
    chooseUnit(1);
    EXPECT_EQ(dialogItemText(basic_, IDC_AREA_TOP), "0.500");
    EXPECT_EQ(dialogItemText(basic_, IDC_AREA_WIDTH), "1.000");
    EXPECT_EQ(dialogItemText(basic_, IDC_AREA_GROUP), "範囲(inch) :");

    // Fitting into the image: an area 50 mm wide at 180 mm on an image 210 mm wide moves to 160 mm.
    preview.ShowImage(makeImage(1654, 300)); // 210 mm at 200 dpi
    chooseUnit(0);
    dialog_.m_nAreaLeft = MMToPixel(180, 200);
    dialog_.m_nAreaWidth = MMToPixel(50, 200);
    dialog_.m_nAreaTop = 0;
    dialog_.m_nAreaHeight = 10;
    dialog_.FitAreaToPrescanImage();
    EXPECT_EQ(
        dialog_.m_nAreaLeft,
        MMToPixel(PixelToMM(1654, 200) - PixelToMM(static_cast<unsigned>(MMToPixel(50, 200)), 200), 200));
    EXPECT_NEAR(PixelToMM(static_cast<unsigned>(dialog_.m_nAreaLeft), 200), 160.0, 0.1);
    // An area wider than the image ends at the left edge.
    dialog_.m_nAreaWidth = 2000;
    dialog_.FitAreaToPrescanImage();
    EXPECT_EQ(dialog_.m_nAreaLeft, 0);
}

TEST_F(MainDialogTest, ScrollBarsSpanTheZoomedImageAndScrollIt) {
    CPreview& preview = dialog_.Preview();
    HWND window = preview.m_hWnd;
    EXPECT_FALSE(SdIsScrollBarShown(window, SB_HORZ)) << "no image, no bars";
    EXPECT_FALSE(ScriptedUser::scroll(window, SB_HORZ, SB_LINEDOWN));
    preview.ShowImage(makeImage(400, 300));
    RECT fitted{};
    GetClientRect(window, &fitted);
    EXPECT_FALSE(SdIsScrollBarShown(window, SB_VERT)) << "the fitted image needs no vertical bar";

    // At 200 % the image outgrows the window: both bars come, the window gives them room.
    preview.SetZoom(4, 0, 0);
    ASSERT_TRUE(SdIsScrollBarShown(window, SB_HORZ));
    ASSERT_TRUE(SdIsScrollBarShown(window, SB_VERT));
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_LT(client.right, fitted.right);
    int low = -1, high = -1;
    GetScrollRange(window, SB_HORZ, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 800) << "the image at 200 %";
    const int lastX = CPreview::ToImage(800 - client.right, 4);
    const int lastY = CPreview::ToImage(600 - client.bottom, 4);

    struct Step {
        const char* why;
        int bar;
        UINT code;
        int thumb;
        int x, y; // the scroll position after it, in image pixels
    } const steps[] = {
        {"an arrow moves 16 image pixels", SB_HORZ, SB_LINERIGHT, 0, 16, 0},
        {"back again", SB_HORZ, SB_LINELEFT, 0, 0, 0},
        {"before the start stays at the start", SB_HORZ, SB_LINELEFT, 0, 0, 0},
        {"a page is the window in image pixels", SB_HORZ, SB_PAGERIGHT, 0, CPreview::ToImage(client.right, 4),
         0},
        {"to the end", SB_HORZ, SB_RIGHT, 0, lastX, 0},
        {"no further", SB_HORZ, SB_LINERIGHT, 0, lastX, 0},
        {"the thumb dragged to client 100", SB_HORZ, SB_THUMBTRACK, 100, 50, 0},
        {"the vertical bar leaves the horizontal position", SB_VERT, SB_LINEDOWN, 0, 50, 16},
        {"vertical to the end", SB_VERT, SB_BOTTOM, 0, 50, lastY},
        {"to the start", SB_VERT, SB_TOP, 0, 50, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        ASSERT_TRUE(ScriptedUser::scroll(window, s.bar, s.code, s.thumb));
        EXPECT_EQ(preview.ScrollX(), s.x);
        EXPECT_EQ(preview.ScrollY(), s.y);
        EXPECT_EQ(GetScrollPos(window, SB_HORZ), CPreview::ToClient(s.x, 4)) << "the bar follows";
        EXPECT_EQ(GetScrollPos(window, SB_VERT), CPreview::ToClient(s.y, 4));
    }

    // Back to the fitting zoom the bars go and the image starts at its corner.
    preview.SetZoom(static_cast<unsigned>(CPreview::FitStep(400, 300, fitted.right, fitted.bottom)), 0, 0);
    EXPECT_FALSE(SdIsScrollBarShown(window, SB_VERT));
    EXPECT_EQ(preview.ScrollX(), 0);
    EXPECT_EQ(preview.ScrollY(), 0);
}

TEST_F(MainDialogTest, TheCursorFollowsTheToolTheZoomAndTheFrame) {
    CPreview& preview = dialog_.Preview();
    HWND window = preview.m_hWnd;
    const HINSTANCE module = CSourceStrings::Module();
    auto cursor = [module](int id) { return LoadCursorA(module, MAKEINTRESOURCEA(static_cast<WORD>(id))); };
    const HCURSOR arrow = LoadCursorA(nullptr, MAKEINTRESOURCEA(OCR_NORMAL));
    const HCURSOR cross = LoadCursorA(nullptr, MAKEINTRESOURCEA(OCR_CROSS));
    for (int id : {IDCUR_ZOOM_IN, IDCUR_ZOOM_OUT, IDCUR_ZOOM_LIMIT, IDCUR_HAND_DRAG, IDCUR_HAND}) {
        SCOPED_TRACE(id);
        ASSERT_NE(cursor(id), nullptr) << "a cursor resource of the source";
        POINT hot{};
        EXPECT_TRUE(SdGetCursorHotSpot(cursor(id), &hot));
    }
    auto over = [window](int x, int y) {
        EXPECT_TRUE(ScriptedUser::moveMouse(window, POINT{x, y}));
        return GetCursor();
    };
    EXPECT_EQ(over(10, 10), arrow) << "no image yet";

    preview.ShowImage(makeImage(400, 300));
    // The tool buttons take input once a prescan image is there, as after a prescan.
    for (int id : {IDC_ARROW, IDC_LENS, IDC_HAND})
        EnableWindow(GetDlgItem(dialog_.m_hWnd, id), TRUE);
    const int fit = preview.ZoomStep();
    ASSERT_GT(fit, 0);
    ASSERT_LT(fit, 4);
    EXPECT_EQ(over(10, 10), cross) << "the arrow tool draws a frame";

    ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_LENS));
    EXPECT_EQ(over(10, 10), cursor(IDCUR_ZOOM_IN));
    preview.SetZoom(4, 0, 0);
    EXPECT_EQ(over(10, 10), cursor(IDCUR_ZOOM_LIMIT)) << "no zooming in past 200 %";
    preview.SetZoom(static_cast<unsigned>(fit), 0, 0);

    ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_HAND));
    EXPECT_EQ(over(10, 10), cursor(IDCUR_HAND));
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_EQ(GetCursor(), cursor(IDCUR_HAND_DRAG)) << "the hand closes as it takes hold";
    EXPECT_EQ(over(12, 12), cursor(IDCUR_HAND_DRAG));
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(12, 12));
    EXPECT_EQ(GetCursor(), cursor(IDCUR_HAND));

    // With a frame drawn: its resize handles show the arrow, inside and outside the cross.
    ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_ARROW));
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 50));
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(60, 50));
    const RECT frame = preview.Frame();
    ASSERT_FALSE(frame.right == frame.left);
    struct Place {
        const char* why;
        int x, y;
        HCURSOR expected;
    } const places[] = {
        {"the top-left handle", frame.left - 2, frame.top - 2, arrow},
        {"the bottom-right handle", frame.right + 1, frame.bottom + 1, arrow},
        {"the right edge's handle", frame.right + 1, (frame.top + frame.bottom) / 2, arrow},
        {"inside", (frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2, cross},
        {"outside", frame.right + 20, frame.bottom + 20, cross},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.why);
        EXPECT_EQ(over(p.x, p.y), p.expected);
    }
    // Outside the client area the arrow, whatever the tool.
    SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(0, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(MainDialogTest, ToolButtonsShowTheirPicturesAndTheChosenToolLatched) {
    HWND dialog = dialog_.m_hWnd;
    const HWND arrow = GetDlgItem(dialog, IDC_ARROW), lens = GetDlgItem(dialog, IDC_LENS),
               hand = GetDlgItem(dialog, IDC_HAND);
    // Edge to edge, left to right.
    RECT a{}, l{}, h{};
    GetWindowRect(arrow, &a);
    GetWindowRect(lens, &l);
    GetWindowRect(hand, &h);
    EXPECT_EQ(l.left, a.right);
    EXPECT_EQ(h.left, l.right);
    EXPECT_EQ(l.top, a.top);

    /// The ink of a button's picture: the points drawn in `colour`, relative to the button.
    auto ink = [](HWND button, COLORREF colour) {
        sdui::WindowPicture picture;
        EXPECT_TRUE(sdui::drawWindowPicture(button, &picture));
        const uint32_t rgb = (static_cast<uint32_t>(GetRValue(colour)) << 16) |
                             (static_cast<uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
        std::vector<std::pair<int, int>> points;
        // Inside the two frames only.
        for (int y = 2; y + 2 < picture.height; ++y) {
            for (int x = 2; x + 2 < picture.width; ++x) {
                if (picture.at(x, y) == rgb)
                    points.emplace_back(x, y);
            }
        }
        return points;
    };
    const COLORREF text = GetSysColor(COLOR_BTNTEXT), shadow = GetSysColor(COLOR_3DSHADOW);
    // Disabled until an image is there: the pictures in the shadow colour.
    EXPECT_TRUE(ink(arrow, text).empty());
    EXPECT_GT(ink(arrow, shadow).size(), 10u);

    for (HWND button : {arrow, lens, hand})
        EnableWindow(button, TRUE);
    EXPECT_EQ(dialog_.ToolButton(CMainDlg::kArrow).IsPressed(), 1) << "the arrow is the tool at the start";
    const auto arrowLatched = ink(arrow, text);
    const auto lensPicture = ink(lens, text);
    const auto handPicture = ink(hand, text);
    EXPECT_GT(arrowLatched.size(), 10u);
    EXPECT_GT(lensPicture.size(), 10u);
    EXPECT_NE(lensPicture, handPicture) << "each tool its own picture";

    ASSERT_TRUE(ScriptedUser::clickItem(dialog, IDC_LENS));
    EXPECT_EQ(dialog_.Tool(), CMainDlg::kZoomIn);
    EXPECT_EQ(dialog_.ToolButton(CMainDlg::kZoomIn).IsPressed(), 1);
    EXPECT_EQ(dialog_.ToolButton(CMainDlg::kArrow).IsPressed(), 0);
    EXPECT_EQ(dialog_.ToolButton(CMainDlg::kHand).IsPressed(), 0);
    // Released, the arrow's picture sits one pixel up and left of where it sat latched.
    const auto arrowReleased = ink(arrow, text);
    ASSERT_EQ(arrowReleased.size(), arrowLatched.size());
    for (size_t i = 0; i < arrowReleased.size(); ++i) {
        EXPECT_EQ(arrowReleased[i].first + 1, arrowLatched[i].first);
        EXPECT_EQ(arrowReleased[i].second + 1, arrowLatched[i].second);
    }
    ASSERT_TRUE(ScriptedUser::clickItem(dialog, IDC_HAND));
    EXPECT_EQ(dialog_.ToolButton(CMainDlg::kHand).IsPressed(), 1);
    EXPECT_EQ(dialog_.ToolButton(CMainDlg::kZoomIn).IsPressed(), 0);
}

TEST_F(MainDialogTest, PagesWriteCodesAndFavouritesKeepPositions) {
    // Density "normal" is list position 3 and code 0; image mode's first entry is code 2.
    HWND brightness = GetDlgItem(quality_, IDC_BRIGHTNESS);
    EXPECT_EQ(SendMessageA(brightness, CB_GETCURSEL, 0, 0), 3);
    ASSERT_TRUE(dialog_.QualityPage()->SaveToSettings(false));
    EXPECT_EQ(dialog_.Settings().Brightness, 0);
    EXPECT_EQ(dialog_.Settings().ImageMode, 2);
    EXPECT_EQ(dialog_.Settings().Photographs, -1); // the photo option is off
    CFavoriteInfo record;
    dialog_.QualityPage()->ReadControls(&record);
    EXPECT_EQ(record.Settings.Brightness, 3);
    EXPECT_EQ(record.Settings.ImageMode, 0);
    // Black and white enables the document type and disables contrast, saturation, bleed-through.
    ASSERT_TRUE(ScriptedUser::choose(GetDlgItem(basic_, IDC_COLOR_MODE), 2));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(quality_, IDC_IMAGE_MODE)));
    for (int id : {IDC_CONTRAST, IDC_SATURATION, IDC_BLEEDTHROUGH})
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(quality_, id))) << id;
    // A custom size outside its range stops the save with message 453 in the unit.
    ASSERT_TRUE(ScriptedUser::choose(GetDlgItem(basic_, IDC_SIZE), 27));
    SetDlgItemTextA(basic_, IDC_CUSTOM_HEIGHT, "300.0");
    EXPECT_FALSE(dialog_.BasicPage()->SaveToSettings(true));
    EXPECT_EQ(ScriptedUser::transcript().back().text, "15 から 297 の数値を設定してください。");
}

TEST_F(MainDialogTest, FavouritesAreSavedListedAndDeletedOnRealFiles) {
    EXPECT_EQ(favoriteCount(), 2);
    EXPECT_EQ(favoriteAt(0), "<現在の設定>");
    EXPECT_EQ(favoriteAt(1), "標準");
    EXPECT_EQ(SendMessageA(favoriteList(), CB_GETCURSEL, 0, 0), 0);

    // Density "lighter (-3)" saved as a favourite: the file keeps the list position 0.
    ASSERT_TRUE(ScriptedUser::choose(GetDlgItem(dialog_.m_hWnd, IDC_TAB), 1));
    ASSERT_TRUE(IsWindowVisible(quality_));
    ASSERT_TRUE(ScriptedUser::choose(GetDlgItem(quality_, IDC_BRIGHTNESS), 0));
    saveFavorite("light", "for pencil");
    ASSERT_EQ(favoriteCount(), 3);
    EXPECT_EQ(favoriteAt(2), "light");
    EXPECT_EQ(SendMessageA(favoriteList(), CB_GETCURSEL, 0, 0), 2);
    const std::string file = readDialogFile(favorites_ / "light.sfj");
    EXPECT_NE(file.find("Name=light\nComment=for pencil\n"), std::string::npos);
    EXPECT_NE(file.find("Brightness=0\n"), std::string::npos);

    // Choosing the standard settings and then the favourite applies it to the page.
    ASSERT_TRUE(ScriptedUser::choose(favoriteList(), 1));
    EXPECT_EQ(SendMessageA(GetDlgItem(quality_, IDC_BRIGHTNESS), CB_GETCURSEL, 0, 0), 3);
    ASSERT_TRUE(ScriptedUser::choose(favoriteList(), 2));
    EXPECT_EQ(SendMessageA(GetDlgItem(quality_, IDC_BRIGHTNESS), CB_GETCURSEL, 0, 0), 0);

    // Saving under the same name asks to overwrite; No returns to the dialog, which is then
    // cancelled, and nothing changes.
    ScriptedUser::answerNextMessageBox(IDNO);
    ScriptedUser::whenIdle(
        [](HWND storage) {
            ScriptedUser::type(GetDlgItem(storage, IDC_FAVORITE_NAME), "light");
            ScriptedUser::clickItem(storage, IDOK);
            ScriptedUser::clickItem(storage, IDCANCEL);
        },
        "お気に入りの保存");
    ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SAVE));
    EXPECT_EQ(favoriteCount(), 3);
    EXPECT_EQ(ScriptedUser::transcript().back().text.find("既に同じ[名前]"), 0u);

    // Deleting in the list dialog and cancelling keeps the file; OK deletes it.
    for (const int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer == IDOK ? "OK" : "Cancel");
        ScriptedUser::answerNextMessageBox(IDOK); // yes, delete
        ScriptedUser::whenIdle(
            [answer](HWND summary) {
                ScriptedUser::choose(GetDlgItem(summary, IDC_SUMMARY_LIST), 2);
                ScriptedUser::clickItem(summary, IDC_SUMMARY_DELETE);
                ScriptedUser::clickItem(summary, answer);
            },
            "お気に入り一覧表示");
        ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SHOW));
        EXPECT_EQ(fs::exists(favorites_ / "light.sfj"), answer != IDOK);
        EXPECT_EQ(favoriteCount(), answer == IDOK ? 2 : 3);
    }
}

// A favourite is named after its file, whatever Name the file holds inside (a file renamed by
// hand, or copied from elsewhere): the list shows the file's name, and deleting the entry removes
// that file and no other.
TEST_F(MainDialogTest, AFavouriteIsNamedAndDeletedByItsFile) {
    fs::create_directories(favorites_);
    std::ofstream(favorites_ / "odd file.sfj") << "[favorite]\nName=other\nComment=\n";
    std::ofstream(favorites_ / "other.sfj") << "[favorite]\nName=keep me\nComment=\n";
    dialog_.Destroy();
    ASSERT_TRUE(dialog_.Open(nullptr));
    dialog_.Show();
    ASSERT_EQ(favoriteCount(), 4);
    EXPECT_EQ(favoriteAt(2), "odd file");
    EXPECT_EQ(favoriteAt(3), "other");
    ScriptedUser::answerNextMessageBox(IDOK);
    ScriptedUser::whenIdle(
        [](HWND summary) {
            ScriptedUser::choose(GetDlgItem(summary, IDC_SUMMARY_LIST), 2);
            ScriptedUser::clickItem(summary, IDC_SUMMARY_DELETE);
            ScriptedUser::clickItem(summary, IDOK);
        },
        "お気に入り一覧表示");
    ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SHOW));
    EXPECT_FALSE(fs::exists(favorites_ / "odd file.sfj"));
    EXPECT_TRUE(fs::exists(favorites_ / "other.sfj"));
    ASSERT_EQ(favoriteCount(), 3);
    EXPECT_EQ(favoriteAt(2), "other");
}

TEST_F(MainDialogTest, FavouritesAreImportedAndExported) {
    saveFavorite("mine", "");
    // Export under a name without the extension: the file gets it and its Name.
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    ScriptedUser::answerNextFileDialog((outside / "shared").string());
    ASSERT_TRUE(exportFavoriteAt(2));
    ASSERT_TRUE(fs::exists(outside / "shared.sfj"));
    EXPECT_NE(readDialogFile(outside / "shared.sfj").find("Name=shared\nComment=\n"), std::string::npos);

    // Importing it copies it into the favourite folder; a second import of the same file name
    // asks before it would replace the favourite, and No keeps it.
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            ScriptedUser::answerNextMessageBox(IDNO);
        ScriptedUser::answerNextFileDialog((outside / "shared.sfj").string());
        ScriptedUser::whenIdle(
            [](HWND summary) {
                ScriptedUser::clickItem(summary, IDC_SUMMARY_IMPORT);
                ScriptedUser::clickItem(summary, IDOK);
            },
            "お気に入り一覧表示");
        ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SHOW));
        EXPECT_TRUE(fs::exists(favorites_ / "shared.sfj"));
        EXPECT_EQ(favoriteCount(), 4) << "round " << round;
    }
}

/// Every file of `folder` with its bytes.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = readDialogFile(entry.path());
    return files;
}

/// The entries of a list box.
std::vector<std::string> listBoxEntries(HWND list) {
    std::vector<std::string> entries;
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

// Importing a file names the favourite after the file and never passes in silence: the
// favourite's own file is only selected, another file under a favourite's name replaces it only
// on Yes, and a file that cannot be copied is named in a message. The list dialog, the favourite
// folder and the main dialog's list rebuilt from it tell the same story.
TEST_F(MainDialogTest, ImportingAFileSelectsAsksOrTellsAndNamesTheFavouriteAfterTheFile) {
    const std::string kept = "[favorite]\nName=walk\nComment=kept\nBrightness=2\n";
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    // Written elsewhere and carrying another name inside.
    std::ofstream(outside / "walk.sfj") << "[favorite]\nName=elsewhere\nComment=brought\nBrightness=5\n";
    std::ofstream(outside / "walkfav2.sfj") << "[favorite]\nName=walkfav\nComment=brought\nBrightness=5\n";
    // Exists for the file dialog, but reading it fails.
    fs::create_symlink("/proc/self/clear_refs", outside / "unreadable.sfj");
    // Names the save dialog refuses.
    std::ofstream(outside / "標準.sfj") << "[favorite]\nName=mine\n";
    const std::string tooLong = "abcdefghijklmnopqrstuvwxyz12"; // 28 bytes
    std::ofstream(outside / (tooLong + ".sfj")) << "[favorite]\nName=mine\n";
    // Files that hold no favourite, and favourites with a value their setting cannot hold.
    std::ofstream(outside / "empty.sfj").close();
    std::ofstream(outside / "notes.sfj") << "shopping list\nName=milk\nBrightness=1\n";
    {
        std::mt19937 bytes(42);
        std::string noise(5 * 1024, '\0');
        for (char& c : noise)
            c = static_cast<char>(bytes());
        std::ofstream(outside / "noise.sfj", std::ios::binary) << noise;
    }
    std::ofstream(outside / "past.sfj") << "[favorite]\nName=past\nBrightness=7\n";
    std::ofstream(outside / "word.sfj") << "[favorite]\nName=word\nContrast=high\n";
    // A length that is no finite number lies outside every length's range.
    std::ofstream(outside / "inf.sfj") << "[favorite]\nName=inf\nInputMediumCustomWidth=inf\n";
    std::ofstream(outside / "infinity.sfj")
        << "[favorite]\nName=infinity\nInputMediumCustomHeight=-Infinity\n";
    std::ofstream(outside / "huge.sfj") << "[favorite]\nName=huge\nEdgeErase=1e400\n";
    const std::string notFavorite = "お気に入りのファイルではありません。\n";
    const std::string badValue = "お気に入りのファイルの[%s]の値が正しくありません。\n";
    auto badValueOf = [&](const char* key, const fs::path& file) {
        const std::string format =
            badValue.substr(0, badValue.find("%s")) + key + badValue.substr(badValue.find("%s") + 2);
        return format + file.string();
    };
    const std::string overwrite = CSourceStrings::Get(22046);
    const std::string replaced = "[favorite]\nName=walk\nComment=brought\nBrightness=5\n";
    using Files = std::map<std::string, std::string>;
    using Names = std::vector<std::string>;
    const struct {
        const char* why;
        bool deleteFirst; // 削除 on the favourite before the import
        fs::path chosen;
        int answer;       // to the overwrite question; 0: none may come
        std::string told; // the message shown; empty: none
        Names listed;
        std::string selected; // empty: the selection stays
        std::string comment;
        Files folder;
    } rows[] = {
        {"the favourite's own file is selected, nothing copied",
         false,
         favorites_ / "walk.sfj",
         0,
         "",
         {"walk"},
         "walk",
         "kept",
         Files{{"walk.sfj", kept}}},
        {"another file of its name replaces it on Yes, named after the copy",
         false,
         outside / "walk.sfj",
         IDYES,
         overwrite,
         {"walk"},
         "walk",
         "brought",
         Files{{"walk.sfj", replaced}}},
        {"No to the question leaves everything as it was",
         false,
         outside / "walk.sfj",
         IDNO,
         overwrite,
         {"walk"},
         "",
         "",
         Files{{"walk.sfj", kept}}},
        {"a new file name is a new favourite of that name",
         false,
         outside / "walkfav2.sfj",
         0,
         "",
         {"walk", "walkfav2"},
         "walkfav2",
         "brought",
         Files{{"walk.sfj", kept},
               {"walkfav2.sfj", "[favorite]\nName=walkfav2\nComment=brought\nBrightness=5\n"}}},
        {"a file that cannot be read is named in a message, nothing stays of it",
         false,
         outside / "unreadable.sfj",
         0,
         "お気に入りをファイルから読み込めませんでした。\n" + (outside / "unreadable.sfj").string(),
         {"walk"},
         "",
         "",
         Files{{"walk.sfj", kept}}},
        {"the standard settings' name is refused as the save dialog refuses it",
         false,
         outside / "標準.sfj",
         0,
         "[名前]には\"標準\"以外の文字列を設定してください。",
         {"walk"},
         "",
         "",
         Files{{"walk.sfj", kept}}},
        {"a name longer than 27 bytes is refused",
         false,
         outside / (tooLong + ".sfj"),
         0,
         CSourceStrings::Get(22049),
         {"walk"},
         "",
         "",
         Files{{"walk.sfj", kept}}},
        {"an empty file is no favourite and is refused, naming it",
         false,
         outside / "empty.sfj",
         0,
         notFavorite + (outside / "empty.sfj").string(),
         {"walk"},
         "",
         "",
         Files{{"walk.sfj", kept}}},
        {"a text without the favourite's section is refused",
         false,
         outside / "notes.sfj",
         0,
         notFavorite + (outside / "notes.sfj").string(),
         {"walk"},
         "",
         "",
         Files{{"walk.sfj", kept}}},
        {"5 KiB of random bytes are refused",
         false,
         outside / "noise.sfj",
         0,
         notFavorite + (outside / "noise.sfj").string(),
         {"walk"},
         "",
         "",
         Files{{"walk.sfj", kept}}},
        {"a density position past its list is refused, naming the key",
         false,
         outside / "past.sfj",
         0,
         badValueOf("Brightness", outside / "past.sfj"),
         {"walk"},
         "",
         "",
         Files{{"walk.sfj", kept}}},
        {"a word where a position belongs is refused",
         false,
         outside / "word.sfj",
         0,
         badValueOf("Contrast", outside / "word.sfj"),
         {"walk"},
         "",
         "",
         Files{{"walk.sfj", kept}}},
        {"a width of inf is refused, naming the key",
         false,
         outside / "inf.sfj",
         0,
         badValueOf("InputMediumCustomWidth", outside / "inf.sfj"),
         {"walk"},
         "",
         "",
         Files{{"walk.sfj", kept}}},
        {"a height of -Infinity is refused",
         false,
         outside / "infinity.sfj",
         0,
         badValueOf("InputMediumCustomHeight", outside / "infinity.sfj"),
         {"walk"},
         "",
         "",
         Files{{"walk.sfj", kept}}},
        {"an edge erase too large for any number is refused",
         false,
         outside / "huge.sfj",
         0,
         badValueOf("EdgeErase", outside / "huge.sfj"),
         {"walk"},
         "",
         "",
         Files{{"walk.sfj", kept}}},
        {"its own file chosen after 削除 brings the favourite back, file and all",
         true,
         favorites_ / "walk.sfj",
         0,
         "",
         {"walk"},
         "walk",
         "kept",
         Files{{"walk.sfj", kept}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        fs::remove_all(favorites_);
        fs::create_directories(favorites_);
        std::ofstream(favorites_ / "walk.sfj") << kept;
        dialog_.Destroy();
        ASSERT_TRUE(dialog_.Open(nullptr));
        dialog_.Show();
        const size_t before = ScriptedUser::transcript().size();

        if (row.deleteFirst)
            ScriptedUser::answerNextMessageBox(IDOK);
        if (row.answer != 0)
            ScriptedUser::answerNextMessageBox(row.answer);
        ScriptedUser::answerNextFileDialog(row.chosen.string());
        Names listed;
        std::string selectedBefore, selected, comment;
        ScriptedUser::whenIdle(
            [&](HWND summary) {
                HWND list = GetDlgItem(summary, IDC_SUMMARY_LIST);
                if (row.deleteFirst) {
                    ScriptedUser::choose(list, 2);
                    ScriptedUser::clickItem(summary, IDC_SUMMARY_DELETE);
                }
                selectedBefore = dialogItemText(summary, IDC_SUMMARY_NAME);
                ScriptedUser::clickItem(summary, IDC_SUMMARY_IMPORT);
                listed = listBoxEntries(list);
                const int at = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
                selected =
                    at >= 0 && at < static_cast<int>(listed.size()) ? listed[static_cast<size_t>(at)] : "";
                comment = dialogItemText(summary, IDC_FAVORITE_COMMENT);
                ScriptedUser::clickItem(summary, IDOK);
            },
            "お気に入り一覧表示");
        ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SHOW));

        std::vector<std::string> told;
        const auto transcript = ScriptedUser::transcript();
        for (size_t i = before; i < transcript.size(); ++i)
            if (transcript[i].kind == sdui::TranscriptEntry::Kind::MessageBox &&
                transcript[i].text != CSourceStrings::Get(23054))
                told.push_back(transcript[i].text);
        EXPECT_EQ(told, row.told.empty() ? Names{} : Names{row.told});
        Names expected{"<現在の設定>", "標準"};
        expected.insert(expected.end(), row.listed.begin(), row.listed.end());
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(selected, row.selected.empty() ? selectedBefore : row.selected);
        if (!row.selected.empty()) {
            EXPECT_EQ(comment, row.comment);
        }
        EXPECT_EQ(filesIn(favorites_), row.folder);
        Names mainList;
        for (int i = 0; i < favoriteCount(); ++i)
            mainList.push_back(favoriteAt(i));
        EXPECT_EQ(mainList, expected);
    }
}

// An export that cannot be written tells the person so, naming the file, and leaves nothing in
// the folder chosen: no half-written file, no piece of one.
TEST_F(MainDialogTest, AnExportThatCannotBeWrittenIsReported) {
    saveFavorite("mine", "");
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside / "blocked.sfj"); // a folder where the file should go
    const size_t before = ScriptedUser::transcript().size();
    ScriptedUser::answerNextFileDialog((outside / "blocked").string());
    ASSERT_TRUE(exportFavoriteAt(2));
    std::vector<std::string> told;
    const auto transcript = ScriptedUser::transcript();
    for (size_t i = before; i < transcript.size(); ++i)
        if (transcript[i].kind == sdui::TranscriptEntry::Kind::MessageBox)
            told.push_back(transcript[i].text);
    ASSERT_EQ(told.size(), 1u);
    // The path as the folder was given: a file that exists where the message says.
    EXPECT_EQ(told[0], "お気に入りをファイルに保存できませんでした。\n" + (outside / "blocked.sfj").string());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(outside))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"blocked.sfj"});
    EXPECT_TRUE(fs::is_empty(outside / "blocked.sfj"));
}

// An export over a file that exists makes it the favourite's file and nothing else: no key or
// section of what was there before stays mixed into it.
TEST_F(MainDialogTest, AnExportOverAnExistingFileReplacesItWhole) {
    saveFavorite("mine", "");
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "old.sfj") << "[favorite]\nName=old\nStale=1\n[other]\nx=1\n";
    ScriptedUser::answerNextFileDialog((outside / "old.sfj").string());
    ASSERT_TRUE(exportFavoriteAt(2));
    std::string expected = readDialogFile(favorites_ / "mine.sfj");
    const size_t at = expected.find("Name=mine\n");
    ASSERT_NE(at, std::string::npos) << expected;
    expected.replace(at, 10, "Name=old\n");
    EXPECT_EQ(filesIn(outside), (std::map<std::string, std::string>{{"old.sfj", expected}}));
}

// An exported favourite is named after its file, up to the file's final extension only.
TEST_F(MainDialogTest, AnExportIsNamedAfterItsFile) {
    saveFavorite("mine", "");
    const fs::path outside = root_ / "outside";
    const struct {
        const char* typed;
        const char* file;
        const char* name;
    } rows[] = {
        {"a.sfjb.sfj", "a.sfjb.sfj", "a.sfjb"},
        {"plain", "plain.sfj", "plain"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        fs::remove_all(outside);
        fs::create_directories(outside);
        ScriptedUser::answerNextFileDialog((outside / row.typed).string());
        ASSERT_TRUE(exportFavoriteAt(2));
        const auto files = filesIn(outside);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files.begin()->first, row.file);
        EXPECT_EQ(files.begin()->second.rfind(std::string("[favorite]\nName=") + row.name + "\n", 0), 0u)
            << files.begin()->second;
    }
}

/// `piece` `times` times over.
std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The name and comment boxes take as many Japanese characters as their limits were set for in the
// Japanese code page (13 and 127 full-width, 27 and 255 half-width), stop there, and the
// favourite keeps every character they show, over a reading of its file too.
TEST_F(MainDialogTest, JapaneseNamesAndCommentsGetTheirFullLength) {
    const struct {
        const char* why;
        std::string typed, name, comment;
    } rows[] = {
        {"full-width: the 14th and 128th characters are refused", repeated("日", 14), repeated("日", 13),
         repeated("語", 127)},
        {"half-width katakana take one byte each", repeated("ｱ", 28), repeated("ｱ", 27), repeated("ﾃ", 255)},
        {"a letter fills the last byte a full-width character cannot", repeated("本", 13) + "ab",
         repeated("本", 13) + "a", repeated("字", 127) + "z"},
    };
    int saved = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        // The comment typed: what the box shows, then full-width characters it has no room for.
        const std::string comment = row.comment + "語語";
        std::string nameShown, commentShown;
        ScriptedUser::whenIdle(
            [&](HWND storage) {
                ScriptedUser::type(GetDlgItem(storage, IDC_FAVORITE_NAME), row.typed);
                ScriptedUser::type(GetDlgItem(storage, IDC_FAVORITE_COMMENT), comment);
                nameShown = dialogItemText(storage, IDC_FAVORITE_NAME);
                char text[2048] = {};
                GetDlgItemTextA(storage, IDC_FAVORITE_COMMENT, text, sizeof text);
                commentShown = text;
                ScriptedUser::clickItem(storage, IDOK);
            },
            "お気に入りの保存");
        ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SAVE));
        EXPECT_EQ(nameShown, row.name);
        EXPECT_EQ(commentShown, row.comment);
        ++saved;
        ASSERT_EQ(favoriteCount(), 2 + saved) << "no message box may refuse what the boxes took";
        EXPECT_EQ(favoriteAt(1 + saved), row.name);
        CFavoriteInfo back;
        back.Read((favorites_ / (row.name + ".sfj")).string());
        EXPECT_EQ(back.GetName(), row.name);
        EXPECT_EQ(back.GetComment(), row.comment);
    }
}

/// The folder a file dialog shows in its folder line.
std::string shownFolder(HWND fileDialog) {
    HWND line = GetDlgItem(fileDialog, cmb2);
    const int at = static_cast<int>(SendMessageA(line, CB_GETCURSEL, 0, 0));
    char text[1024] = {};
    if (at >= 0)
        SendMessageA(line, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    return text;
}

// An exported favourite carries its comment and every setting, and importing the file gives the
// same favourite back; both file dialogs open in the favourite folder, not where the program runs.
TEST_F(MainDialogTest, AnExportedFavouriteComesBackWholeByImport) {
    ASSERT_NO_FATAL_FAILURE(saveLightestFavorite("travel", "receipts, both sides"));
    ASSERT_EQ(favoriteAt(2), "travel");
    CFavoriteInfo original;
    original.Read((favorites_ / "travel.sfj").string());
    ASSERT_EQ(original.GetComment(), "receipts, both sides");

    // The program runs elsewhere: a dialog that opens in the current folder shows it.
    const fs::path elsewhere = root_ / "elsewhere", outside = root_ / "outside";
    fs::create_directories(elsewhere);
    fs::create_directories(outside);
    const fs::path before = fs::current_path();
    fs::current_path(elsewhere);
    const std::string favouriteFolder = favorites_.string();
    std::vector<std::string> openedIn;
    auto answer = [&](const fs::path& path) {
        sdui::FileDialogAnswer a;
        a.path = path.string();
        a.whenFilled = [&](HWND fileDialog) {
            openedIn.push_back(shownFolder(fileDialog));
            return true;
        };
        ScriptedUser::answerNextFileDialog(a);
    };
    answer(outside / "travel");
    EXPECT_TRUE(exportFavoriteAt(2));
    ASSERT_TRUE(fs::exists(outside / "travel.sfj"));

    // The favourite goes from the folder; the exported file brings it back.
    fs::remove(favorites_ / "travel.sfj");
    answer(outside / "travel.sfj");
    std::string shownName, shownComment;
    ScriptedUser::whenIdle(
        [&](HWND summary) {
            ScriptedUser::clickItem(summary, IDC_SUMMARY_IMPORT);
            shownName = dialogItemText(summary, IDC_SUMMARY_NAME);
            shownComment = dialogItemText(summary, IDC_FAVORITE_COMMENT);
            ScriptedUser::clickItem(summary, IDOK);
        },
        "お気に入り一覧表示");
    EXPECT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SHOW));
    fs::current_path(before);

    EXPECT_EQ(openedIn, (std::vector<std::string>{favouriteFolder, favouriteFolder}));
    EXPECT_EQ(shownName, "travel");
    EXPECT_EQ(shownComment, "receipts, both sides");
    ASSERT_TRUE(fs::exists(favorites_ / "travel.sfj"));
    CFavoriteInfo back;
    back.Read((favorites_ / "travel.sfj").string());
    EXPECT_EQ(back.GetName(), original.GetName());
    EXPECT_EQ(back.GetComment(), original.GetComment());
    EXPECT_EQ(back.Settings, original.Settings);
    EXPECT_EQ(back.Settings.Brightness, 0);
}

/// One item of the favourite list's settings tree as the tree holds it.
struct ShownSetting {
    int depth;
    std::string text;
    LPARAM data;
    bool expanded;
};

std::vector<ShownSetting> settingsTree(HWND tree) {
    std::vector<ShownSetting> items;
    auto next = [tree](HTREEITEM item, UINT code) {
        return reinterpret_cast<HTREEITEM>(
            SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    };
    std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
        for (; item != nullptr; item = next(item, TVGN_NEXT)) {
            char text[256] = {};
            TVITEMA it{};
            it.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_HANDLE;
            it.hItem = item;
            it.pszText = text;
            it.cchTextMax = sizeof text;
            it.stateMask = TVIS_EXPANDED;
            SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
            items.push_back({depth, text, it.lParam, (it.state & TVIS_EXPANDED) != 0});
            walk(next(item, TVGN_CHILD), depth + 1);
        }
    };
    walk(next(nullptr, TVGN_ROOT), 0);
    return items;
}

TEST_F(MainDialogTest, TheSettingsTreeShowsAFavouriteWithItsDifferencesMarked) {
    // A favourite that differs from the standard settings in its density only.
    ASSERT_NO_FATAL_FAILURE(saveLightestFavorite("light", ""));
    ASSERT_EQ(favoriteAt(2), "light");

    const std::string density = CSourceStrings::Get(3100) + " " + CSourceStrings::Get(3101);
    std::vector<ShownSetting> ofFavourite, ofStandard;
    uint32_t markedPixel = 0, plainPixel = 0;
    std::string markedShown;
    ScriptedUser::whenIdle(
        [&](HWND summary) {
            HWND tree = GetDlgItem(summary, IDC_SUMMARY_TREE);
            ScriptedUser::choose(GetDlgItem(summary, IDC_SUMMARY_LIST), 2);
            ofFavourite = settingsTree(tree);
            // The picture: the marked row on light blue, the others on white.
            HTREEITEM marked = nullptr, plain = nullptr;
            auto* control = dynamic_cast<CFavoriteTreeCtrl*>(CWnd::FromHandlePermanent(tree));
            if (control == nullptr)
                return;
            for (HTREEITEM i = control->GetFirstVisibleItem(); i != nullptr;
                 i = control->GetNextVisibleItem(i)) {
                if (control->GetItemData(i) == 1)
                    marked = i;
                else if (plain == nullptr)
                    plain = i;
            }
            sdui::WindowPicture picture;
            RECT r{}, p{};
            if (marked != nullptr && plain != nullptr && control->GetItemRect(marked, &r, TRUE) &&
                control->GetItemRect(plain, &p, TRUE) && sdui::drawWindowPicture(tree, &picture) &&
                r.bottom < picture.height && p.bottom < picture.height) {
                markedShown = control->GetShownText(marked).GetString();
                markedPixel = picture.at(r.left + 1, r.top + 1);
                plainPixel = picture.at(p.left + 1, p.top + 1);
            }
            ScriptedUser::choose(GetDlgItem(summary, IDC_SUMMARY_LIST), 1);
            ofStandard = settingsTree(tree);
            ScriptedUser::clickItem(summary, IDCANCEL);
        },
        "お気に入り一覧表示");
    ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SHOW));

    // Three pages at the root, each open; the size and the magnification open with their details.
    ASSERT_GE(ofFavourite.size(), 19u);
    std::vector<std::string> roots;
    for (const ShownSetting& s : ofFavourite)
        if (s.depth == 0) {
            roots.push_back(s.text);
            EXPECT_TRUE(s.expanded) << s.text;
        }
    EXPECT_EQ(roots, (std::vector<std::string>{CSourceStrings::Get(2000), CSourceStrings::Get(3000),
                                               CSourceStrings::Get(4000)}));
    for (size_t i = 0; i < ofFavourite.size(); ++i) {
        if (ofFavourite[i].text.rfind(CSourceStrings::Get(2300), 0) == 0) {
            EXPECT_TRUE(ofFavourite[i].expanded);
            ASSERT_LT(i + 2, ofFavourite.size());
            EXPECT_EQ(ofFavourite[i + 1].depth, 2);
            EXPECT_EQ(ofFavourite[i + 1].text.rfind(CSourceStrings::Get(2340), 0), 0u);
            EXPECT_EQ(ofFavourite[i + 2].text.rfind(CSourceStrings::Get(2341), 0), 0u);
        }
    }
    // The density line alone is marked (data 1); every other item carries 0.
    int marked = 0;
    for (const ShownSetting& s : ofFavourite) {
        EXPECT_TRUE(s.data == 0 || s.data == 1) << s.text;
        if (s.data == 1) {
            ++marked;
            EXPECT_EQ(s.text, density);
            EXPECT_EQ(s.depth, 1);
        }
    }
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(markedShown, "*" + density);
    EXPECT_EQ(markedPixel, 0xDEECFFu);
    EXPECT_EQ(plainPixel, 0xFFFFFFu);
    // The standard settings have nothing to differ from.
    ASSERT_EQ(ofStandard.size(), ofFavourite.size());
    for (const ShownSetting& s : ofStandard)
        EXPECT_EQ(s.data, 0) << s.text;
}

// A favourite's file that names only some settings (written by hand, or by another version) is
// the standard settings in the rest: imported, nothing of it is marked as differing, and the
// density reads "ふつう", not the first entry of its list.
TEST_F(MainDialogTest, AnImportedFavouriteMissingItsSettingsIsTheStandardInThem) {
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "sparse.sfj") << "[favorite]\nName=sparse\nComment=by hand\n";
    ScriptedUser::answerNextFileDialog((outside / "sparse.sfj").string());
    std::vector<ShownSetting> shown;
    std::string name;
    ScriptedUser::whenIdle(
        [&](HWND summary) {
            ScriptedUser::clickItem(summary, IDC_SUMMARY_IMPORT);
            name = dialogItemText(summary, IDC_SUMMARY_NAME);
            shown = settingsTree(GetDlgItem(summary, IDC_SUMMARY_TREE));
            ScriptedUser::clickItem(summary, IDOK);
        },
        "お気に入り一覧表示");
    ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SHOW));
    ASSERT_EQ(name, "sparse");
    ASSERT_FALSE(shown.empty());
    bool densitySeen = false;
    for (const ShownSetting& s : shown) {
        EXPECT_EQ(s.data, 0) << s.text << " is marked as differing from the standard settings";
        if (s.text.rfind(CSourceStrings::Get(3100), 0) == 0) {
            EXPECT_EQ(s.text, CSourceStrings::Get(3100) + " " + CSourceStrings::Get(3104));
            densitySeen = true;
        }
    }
    EXPECT_TRUE(densitySeen);
}

// The settings tree shows the lengths in the unit the dialog shows them in, with the places that
// unit's ranges use: the standard custom size is 100 mm by 100 mm, its edge erase 2 mm.
TEST_F(MainDialogTest, TheSettingsTreeShowsLengthsInTheDialogsUnit) {
    const struct {
        int unit;
        const char *side, *erase;
    } rows[] = {
        {kUnitMM, "100.0(mm)", "2.0(mm)"},
        {kUnitInch, "3.937(inch)", "0.079(inch)"},
        {kUnitPoint, "283.5(pt)", "5.7(pt)"},
        {kUnitQ, "400.0(級)", "8.0(級)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.side);
        chooseUnit(row.unit);
        std::vector<ShownSetting> shown;
        ScriptedUser::whenIdle(
            [&](HWND summary) {
                ScriptedUser::choose(GetDlgItem(summary, IDC_SUMMARY_LIST), 1);
                shown = settingsTree(GetDlgItem(summary, IDC_SUMMARY_TREE));
                ScriptedUser::clickItem(summary, IDCANCEL);
            },
            "お気に入り一覧表示");
        ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SHOW));
        std::vector<std::string> lengths;
        for (const ShownSetting& s : shown) {
            for (unsigned label : {2340u, 2341u, 4210u}) {
                if (s.text.rfind(CSourceStrings::Get(label), 0) == 0)
                    lengths.push_back(s.text);
            }
        }
        EXPECT_EQ(lengths, (std::vector<std::string>{CSourceStrings::Get(2340) + " " + row.side,
                                                     CSourceStrings::Get(2341) + " " + row.side,
                                                     CSourceStrings::Get(4210) + " " + row.erase}));
    }
}

/// The texts of the tree's marked items (data 1).
std::vector<std::string> markedSettings(HWND tree) {
    std::vector<std::string> marked;
    for (const ShownSetting& s : settingsTree(tree))
        if (s.data != 0)
            marked.push_back(s.text);
    return marked;
}

// The list dialog as a person works it: a click chooses an entry and shows its name, comment and
// settings; the arrow keys, Home and End walk the entries; 削除 takes the chosen favourite out
// of the list, and OK deletes its file.
TEST_F(MainDialogTest, TheFavouritesListIsWorkedByClicksAndKeys) {
    ASSERT_NO_FATAL_FAILURE(saveLightestFavorite("office1", "first"));
    ASSERT_TRUE(ScriptedUser::choose(GetDlgItem(quality_, IDC_BRIGHTNESS), 3));
    saveFavorite("office2", "second");
    ASSERT_EQ(favoriteCount(), 4);
    ASSERT_TRUE(fs::exists(favorites_ / "office1.sfj"));

    const std::string densityLine = CSourceStrings::Get(3100) + " ";
    const std::string standardDensity = densityLine + CSourceStrings::Get(3104);
    const std::string lighter = densityLine + CSourceStrings::Get(3101);
    struct Seen {
        int selected = -2;
        std::string name, comment, density;
        bool deletable = false;
        size_t marked = 0;
    };
    auto see = [&](HWND summary) {
        Seen s;
        s.selected = static_cast<int>(SendDlgItemMessageA(summary, IDC_SUMMARY_LIST, LB_GETCURSEL, 0, 0));
        s.name = dialogItemText(summary, IDC_SUMMARY_NAME);
        s.comment = dialogItemText(summary, IDC_FAVORITE_COMMENT);
        s.deletable = IsWindowEnabled(GetDlgItem(summary, IDC_SUMMARY_DELETE)) != FALSE;
        HWND tree = GetDlgItem(summary, IDC_SUMMARY_TREE);
        for (const ShownSetting& item : settingsTree(tree))
            if (item.text.rfind(densityLine, 0) == 0)
                s.density = item.text;
        s.marked = markedSettings(tree).size();
        return s;
    };
    auto clickEntry = [](int index) {
        return [index](HWND summary) {
            HWND list = GetDlgItem(summary, IDC_SUMMARY_LIST);
            RECT r{};
            SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
            POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            ClientToScreen(list, &at);
            ScriptedUser::clickAt(summary, at);
        };
    };
    auto press = [](std::vector<UINT> keys) {
        return [keys](HWND) {
            for (UINT key : keys)
                ScriptedUser::pressKey(nullptr, key);
        };
    };
    struct Step {
        const char* why;
        std::function<void(HWND)> act;
        int selected;
        std::string name, comment, density;
        bool deletable;
        size_t marked;
    };
    const Step steps[] = {
        {"it opens on the favourite the main dialog shows", [](HWND) {}, 3, "office2", "second",
         standardDensity, true, 0},
        {"a click on 標準 shows its name and its settings", clickEntry(1), 1, "標準", "", standardDensity,
         false, 0},
        {"Up goes to the current settings", press({VK_UP}), 0, "<現在の設定>", "", standardDensity, false, 0},
        {"Down twice goes to the first favourite, its density marked", press({VK_DOWN, VK_DOWN}), 2,
         "office1", "first", lighter, true, 1},
        {"End goes to the last entry", press({VK_END}), 3, "office2", "second", standardDensity, true, 0},
        {"Home goes to the first entry", press({VK_HOME}), 0, "<現在の設定>", "", standardDensity, false, 0},
        {"a click chooses the first favourite again", clickEntry(2), 2, "office1", "first", lighter, true, 1},
        {"削除 takes it out; the entry after it takes its place",
         [](HWND summary) {
             ScriptedUser::answerNextMessageBox(IDOK);
             ScriptedUser::clickItem(summary, IDC_SUMMARY_DELETE);
         },
         2, "office2", "second", standardDensity, true, 0},
    };
    const size_t count = sizeof steps / sizeof steps[0];
    std::vector<Seen> seen;
    for (size_t k = 0; k <= count; ++k) {
        // Each step acts once the dialog is idle; what it did shows at the next idle moment, when
        // the keys it pressed have gone through the dialog's loop.
        ScriptedUser::whenIdle(
            [&, k](HWND summary) {
                if (k > 0)
                    seen.push_back(see(summary));
                if (k < count)
                    steps[k].act(summary);
                else
                    ScriptedUser::clickItem(summary, IDOK);
            },
            "お気に入り一覧表示");
    }
    ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SHOW));
    ASSERT_EQ(seen.size(), count);
    for (size_t k = 0; k < count; ++k) {
        SCOPED_TRACE(steps[k].why);
        EXPECT_EQ(seen[k].selected, steps[k].selected);
        EXPECT_EQ(seen[k].name, steps[k].name);
        EXPECT_EQ(seen[k].comment, steps[k].comment);
        EXPECT_EQ(seen[k].density, steps[k].density);
        EXPECT_EQ(seen[k].deletable, steps[k].deletable);
        EXPECT_EQ(seen[k].marked, steps[k].marked);
    }
    EXPECT_FALSE(fs::exists(favorites_ / "office1.sfj"));
    EXPECT_TRUE(fs::exists(favorites_ / "office2.sfj"));
    ASSERT_EQ(favoriteCount(), 3);
    EXPECT_EQ(favoriteAt(2), "office2");
}

// A comment typed over three lines is saved on the file's one Comment line and comes back whole
// when the dialog is made again from the files, as after a restart.
TEST_F(MainDialogTest, AFavouritesCommentOfThreeLinesIsKeptAcrossARestart) {
    for (const char* line : {"first line", "second line", "third"}) {
        const bool last = std::strcmp(line, "third") == 0;
        const bool first = std::strcmp(line, "first line") == 0;
        ScriptedUser::whenIdle(
            [line, first, last](HWND storage) {
                if (first)
                    ScriptedUser::type(GetDlgItem(storage, IDC_FAVORITE_NAME), "office1");
                ScriptedUser::type(GetDlgItem(storage, IDC_FAVORITE_COMMENT), line);
                if (last)
                    ScriptedUser::clickItem(storage, IDOK);
                else
                    ScriptedUser::pressKey(nullptr, VK_RETURN);
            },
            "お気に入りの保存");
    }
    ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SAVE));
    const std::string typed = "first line\r\nsecond line\r\nthird";
    for (const auto& entry : ScriptedUser::transcript())
        EXPECT_NE(entry.kind, sdui::TranscriptEntry::Kind::MessageBox) << entry.text;

    // One key a line: the section, Name, Comment and the settings.
    const std::string file = readDialogFile(favorites_ / "office1.sfj");
    EXPECT_NE(file.find("\nComment=\"first line\\r\\nsecond line\\r\\nthird\"\n"), std::string::npos) << file;
    size_t lines = 0;
    for (size_t at = 0; (at = file.find('\n', at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 1u + 2u + ScanSettings::Fields().size()) << file;

    dialog_.Destroy();
    ASSERT_TRUE(dialog_.Open(nullptr));
    dialog_.Show();
    std::string shown;
    ScriptedUser::whenIdle(
        [&shown](HWND summary) {
            ScriptedUser::choose(GetDlgItem(summary, IDC_SUMMARY_LIST), "office1");
            shown = dialogItemText(summary, IDC_FAVORITE_COMMENT);
            ScriptedUser::clickItem(summary, IDCANCEL);
        },
        "お気に入り一覧表示");
    ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SHOW));
    EXPECT_EQ(shown, typed);
}

// A favourite whose file cannot be written tells the person so, naming the file.
TEST_F(MainDialogTest, AFavouriteWhoseFileCannotBeWrittenIsReported) {
    fs::create_directories(favorites_ / "office1.sfj"); // a folder where the file should go
    saveFavorite("office1", "kept only while the dialog runs");
    std::string told;
    for (const auto& entry : ScriptedUser::transcript())
        if (entry.kind == sdui::TranscriptEntry::Kind::MessageBox)
            told = entry.text;
    EXPECT_EQ(told.rfind("お気に入りをファイルに保存できませんでした。\n", 0), 0u) << told;
    EXPECT_NE(told.find("office1.sfj"), std::string::npos) << told;
}

// A length shown in inches or points is the standard settings' length to the tenth of a millimetre
// the favourite's file keeps: neither the current settings nor a favourite saved from them is
// marked as differing from the standard settings in it.
TEST_F(MainDialogTest, TheSettingsTreeMarksNoLengthThatOnlyTheUnitRounds) {
    const struct {
        const char* unit;
        int code;
    } units[] = {{"mm", 0}, {"inch", 1}, {"point", 2}, {"Q", 3}};
    for (const auto& u : units) {
        SCOPED_TRACE(u.unit);
        chooseUnit(u.code);
        const std::string name = std::string("saved in ") + u.unit;
        saveFavorite(name, "");
        std::vector<std::string> ofCurrent = {"(not shown)"}, ofSaved = {"(not shown)"};
        ScriptedUser::whenIdle(
            [&](HWND summary) {
                HWND list = GetDlgItem(summary, IDC_SUMMARY_LIST);
                HWND tree = GetDlgItem(summary, IDC_SUMMARY_TREE);
                if (ScriptedUser::choose(list, 0))
                    ofCurrent = markedSettings(tree);
                if (ScriptedUser::choose(list, name))
                    ofSaved = markedSettings(tree);
                ScriptedUser::clickItem(summary, IDCANCEL);
            },
            "お気に入り一覧表示");
        ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SHOW));
        EXPECT_EQ(ofCurrent, std::vector<std::string>{});
        EXPECT_EQ(ofSaved, std::vector<std::string>{});
    }
}

TEST_F(MainDialogTest, NameRulesInTheSaveDialog) {
    struct Row {
        const char* why;
        std::string typed;
        std::string message;
    } rows[] = {
        {"a reserved name", "標準", "[名前]には\"標準\"以外の文字列を設定してください。"},
        {"only full-width spaces", "\u3000\u3000", "[名前]が入力されていないか、もしくは長過ぎます。"},
        {"an invalid character", "a/b", "[名前]に無効な文字列が設定されています。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScriptedUser::whenIdle(
            [typed = row.typed](HWND storage) {
                ScriptedUser::type(GetDlgItem(storage, IDC_FAVORITE_NAME), typed);
                ScriptedUser::clickItem(storage, IDOK);
                ScriptedUser::clickItem(storage, IDCANCEL);
            },
            "お気に入りの保存");
        ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SAVE));
        bool shown = false;
        for (const auto& entry : ScriptedUser::transcript())
            shown = shown || (entry.kind == sdui::TranscriptEntry::Kind::MessageBox &&
                              entry.text.find(row.message) == 0);
        EXPECT_TRUE(shown);
        EXPECT_EQ(favoriteCount(), 2);
        ScriptedUser::reset();
    }
}

// Enter in the comment of the save dialog starts a new line: the dialog stays open, the typing
// goes on in the comment, and 保存 saves the favourite.
TEST_F(MainDialogTest, EnterInTheFavouritesCommentIsANewLine) {
    std::string commentAfterEnter;
    bool commentHadTheKeyboard = false;
    ScriptedUser::whenIdle(
        [](HWND storage) {
            ScriptedUser::type(GetDlgItem(storage, IDC_FAVORITE_NAME), "pencil");
            ScriptedUser::type(GetDlgItem(storage, IDC_FAVORITE_COMMENT), "first");
            ScriptedUser::pressKey(nullptr, VK_RETURN);
        },
        "お気に入りの保存");
    ScriptedUser::whenIdle(
        [&](HWND storage) {
            HWND comment = GetDlgItem(storage, IDC_FAVORITE_COMMENT);
            commentHadTheKeyboard = GetFocus() == comment;
            ScriptedUser::type(comment, "second");
            commentAfterEnter = dialogItemText(storage, IDC_FAVORITE_COMMENT);
            ScriptedUser::clickItem(storage, IDOK);
        },
        "お気に入りの保存");
    ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SAVE));
    EXPECT_TRUE(commentHadTheKeyboard);
    EXPECT_EQ(commentAfterEnter, "first\r\nsecond");
    EXPECT_TRUE(fs::exists(favorites_ / "pencil.sfj"));
    EXPECT_EQ(favoriteCount(), 3);
}

// A comment typed past its limit: the box takes the first 255 characters and refuses the rest
// with a beep, and it keeps showing where the typing is (its view moved down with the caret), so
// that the person sees that it stopped; the favourite keeps what the box showed.
TEST_F(MainDialogTest, ACommentTypedPastItsLimitStopsInViewAndIsKeptAsShown) {
    std::string typed;
    for (int i = 0; typed.size() < 330; ++i)
        typed += "note " + std::to_string(i) + " of the scan settings; ";
    typed.resize(330);
    const std::string kept = typed.substr(0, 255);
    std::string shown;
    bool beeped = false, sameAsCaretAtEnd = false, sameAsCaretAtStart = true;
    ScriptedUser::whenIdle(
        [&](HWND storage) {
            ScriptedUser::type(GetDlgItem(storage, IDC_FAVORITE_NAME), "long note");
            HWND comment = GetDlgItem(storage, IDC_FAVORITE_COMMENT);
            const size_t before = ScriptedUser::transcript().size();
            ScriptedUser::type(comment, typed);
            for (size_t i = before; i < ScriptedUser::transcript().size(); ++i)
                beeped = beeped || ScriptedUser::transcript()[i].kind == sdui::TranscriptEntry::Kind::Beep;
            char text[1024] = {};
            GetWindowTextA(comment, text, sizeof text);
            shown = text;
            // The box as typed, as it shows the same text with the caret put at its end, and as it
            // shows it from the start.
            sdui::WindowPicture asTyped, atEnd, atStart;
            sdui::drawWindowPicture(comment, &asTyped);
            SetWindowTextA(comment, shown.c_str());
            SendMessageA(comment, EM_SETSEL, shown.size(), shown.size());
            sdui::drawWindowPicture(comment, &atEnd);
            SendMessageA(comment, EM_SETSEL, 0, 0);
            sdui::drawWindowPicture(comment, &atStart);
            sameAsCaretAtEnd = asTyped.width > 0 && asTyped.pixels == atEnd.pixels;
            sameAsCaretAtStart = asTyped.pixels == atStart.pixels;
            SendMessageA(comment, EM_SETSEL, shown.size(), shown.size());
            ScriptedUser::clickItem(storage, IDOK);
        },
        "お気に入りの保存");
    ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_FAVORITE_SAVE));
    EXPECT_EQ(shown, kept);
    EXPECT_TRUE(beeped) << "the characters past the limit were refused without a sound";
    EXPECT_TRUE(sameAsCaretAtEnd);
    EXPECT_FALSE(sameAsCaretAtStart)
        << "the box still shows the comment's start: the typing went out of view";
    CFavoriteInfo saved;
    saved.Read((favorites_ / "long note.sfj").string());
    EXPECT_EQ(saved.GetComment(), kept);
}

// Ctrl+Tab as the host's loop hands keys to the dialog: the new page's first control takes the
// keyboard and shows it, and Tab goes on inside that page.
TEST_F(MainDialogTest, CtrlTabPutsTheKeyboardOnTheNewPagesControls) {
    auto pump = [this] {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!dialog_.IsDialogMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    };
    HWND first = GetNextDlgTabItem(basic_, nullptr, FALSE);
    ASSERT_NE(first, nullptr);
    SetFocus(first);
    ScriptedUser::pressKey(nullptr, VK_TAB, FCONTROL);
    pump();
    ASSERT_TRUE(IsWindowVisible(quality_));
    HWND focus = GetFocus();
    EXPECT_EQ(focus, GetNextDlgTabItem(quality_, nullptr, FALSE)) << "the new page's first control";
    EXPECT_EQ(SendMessageA(focus, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS, 0) << "its focus shows";
    ScriptedUser::pressKey(nullptr, VK_TAB);
    pump();
    EXPECT_TRUE(IsChild(quality_, GetFocus())) << "Tab stays in the page, on " << GetDlgCtrlID(GetFocus());
    EXPECT_EQ(GetFocus(), GetNextDlgTabItem(dialog_.m_hWnd, focus, FALSE));
}

TEST_F(MainDialogTest, AboutBoxShowsThePictureAndTheModulesVersion) {
    bool checked = false;
    ScriptedUser::whenIdle(
        [&checked](HWND about) {
            RECT picture{}, client{};
            GetClientRect(GetDlgItem(about, IDC_ABOUT_PICTURE), &picture);
            GetClientRect(about, &client);
            EXPECT_EQ(picture.right, 640);
            EXPECT_EQ(picture.bottom, 490);
            EXPECT_EQ(client.right, 640); // the client area takes the picture's size
            EXPECT_EQ(client.bottom, 490);
            EXPECT_EQ(dialogItemText(about, IDC_VERSION_LINE), "Version 2.0.0.0");
            EXPECT_EQ(dialogItemText(about, IDC_LEGAL_LINE), "Copyright (C) Korvalis");
            RECT line{};
            GetWindowRect(GetDlgItem(about, IDC_VERSION_LINE), &line);
            POINT at{line.left, line.top};
            ScreenToClient(about, &at);
            EXPECT_EQ(at.x, 27);
            EXPECT_EQ(at.y, 350);
            checked = true;
            ScriptedUser::clickItem(about, IDOK);
        },
        "Scan Twain Driverのバージョン情報");
    ASSERT_TRUE(ScriptedUser::clickItem(dialog_.m_hWnd, IDC_ABOUT));
    EXPECT_TRUE(checked);
}

} // namespace
