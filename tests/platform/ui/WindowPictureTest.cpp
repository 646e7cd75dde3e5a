// Pictures of windows: a top-level window with its caption, a window that paints itself, its
// visible children at their places (hidden ones left out), built-in controls drawn from their
// state, and the PNG file as netpbm's pngtopnm decodes it.

#include "platform/ui/WindowPicture.h"

#include "platform/ui/ui.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sdui::WindowPicture;

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;

/// Fills its client area with the colour held in its user data.
LRESULT solidProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        const COLORREF colour = static_cast<COLORREF>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        HBRUSH brush = CreateSolidBrush(colour);
        RECT client{};
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND solidWindow(const char* text, DWORD style, RECT r, HWND parent, COLORREF colour) {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = solidProc;
        wc.lpszClassName = "PictureTestSolid";
        RegisterClassA(&wc);
        return true;
    }();
    (void)registered;
    HWND hwnd = CreateWindowExA(0, "PictureTestSolid", text, style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    return hwnd;
}

class WindowPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sd_picture_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        top_ = solidWindow("Picture Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{50, 40, 350, 240}, nullptr,
                           RGB(255, 0, 0));
        ASSERT_NE(top_, nullptr);
        solidWindow("", WS_CHILD | WS_VISIBLE, RECT{100, 20, 140, 50}, top_, RGB(0, 0, 255));
        solidWindow("", WS_CHILD, RECT{160, 20, 200, 50}, top_, RGB(0, 255, 0)); // hidden
        button_ = CreateWindowExA(0, "Button", "&Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 60, 20,
                                  top_, nullptr, nullptr, nullptr);
        check_ = CreateWindowExA(0, "Button", "Keep", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 60, 80, 16,
                                 top_, nullptr, nullptr, nullptr);
        ASSERT_NE(button_, nullptr);
        ASSERT_NE(check_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(top_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    /// The client origin of the host inside its picture.
    POINT clientOrigin() const {
        RECT outer{};
        GetWindowRect(top_, &outer);
        POINT at{0, 0};
        ClientToScreen(top_, &at);
        return POINT{at.x - outer.left, at.y - outer.top};
    }

    fs::path dir_;
    HWND top_ = nullptr;
    HWND button_ = nullptr;
    HWND check_ = nullptr;
};

TEST_F(WindowPictureTest, ChildrenAreDrawnAtTheirPlacesOverThePaintedClientArea) {
    WindowPicture picture;
    ASSERT_TRUE(sdui::drawWindowPicture(top_, &picture));
    RECT outer{};
    GetWindowRect(top_, &outer);
    ASSERT_EQ(picture.width, outer.right - outer.left);
    ASSERT_EQ(picture.height, outer.bottom - outer.top);
    const POINT o = clientOrigin();
    ASSERT_GT(o.y, 0) << "a top-level window with a caption has it above the client area";

    struct Probe {
        const char* why;
        int x, y; // client coordinates
        bool equal;
        uint32_t colour;
    } probes[] = {
        {"the window paints its own client area", 200, 150, true, kRed},
        {"a visible child painting itself", 120, 35, true, kBlue},
        {"a hidden child is not drawn", 180, 35, true, kRed},
        {"a child's right edge is outside it", 140, 35, true, kRed},
        {"the push button covers the client area", 12, 12, false, kRed},
        {"inside the check box's mark", 16, 68, false, kRed},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.why);
        if (p.equal)
            EXPECT_EQ(picture.at(o.x + p.x, o.y + p.y), p.colour);
        else
            EXPECT_NE(picture.at(o.x + p.x, o.y + p.y), p.colour);
    }
    // The caption bar is not the client's colour, and differs from the frame's interior.
    EXPECT_NE(picture.at(o.x + 20, o.y / 2), kRed);

    // A checked box shows its mark: the centre of the mark changes with the check.
    const uint32_t unchecked = picture.at(o.x + 16, o.y + 68);
    SendMessageA(check_, BM_SETCHECK, BST_CHECKED, 0);
    WindowPicture checked;
    ASSERT_TRUE(sdui::drawWindowPicture(top_, &checked));
    EXPECT_NE(checked.at(o.x + 16, o.y + 68), unchecked);
    EXPECT_EQ(checked.at(o.x + 200, o.y + 150), kRed);

    // A child alone: no frame, its own picture.
    WindowPicture child;
    ASSERT_TRUE(sdui::drawWindowPicture(button_, &child));
    EXPECT_EQ(child.width, 60);
    EXPECT_EQ(child.height, 20);
}

TEST_F(WindowPictureTest, AChildThatClipsItsSiblingsLeavesTheOnesAboveItAlone) {
    // Two overlapping children: the first made is above the second in Z order and is drawn first;
    // the second paints over the overlap unless it clips its siblings. The style of the upper one
    // changes nothing: no sibling lies above it.
    struct Case {
        const char* why;
        DWORD upperStyle;
        DWORD lowerStyle;
        uint32_t overlap;
    } cases[] = {
        {"neither clips: the lower one paints last", 0, 0, kBlue},
        {"the lower one clips its siblings", 0, WS_CLIPSIBLINGS, kGreen},
        {"only the upper one clips: nothing above it", WS_CLIPSIBLINGS, 0, kBlue},
        {"both clip", WS_CLIPSIBLINGS, WS_CLIPSIBLINGS, kGreen},
    };
    const POINT o = clientOrigin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HWND upper = solidWindow("", WS_CHILD | WS_VISIBLE | c.upperStyle, RECT{150, 80, 210, 140}, top_,
                                 RGB(0, 255, 0));
        HWND lower = solidWindow("", WS_CHILD | WS_VISIBLE | c.lowerStyle, RECT{180, 110, 260, 170}, top_,
                                 RGB(0, 0, 255));
        WindowPicture picture;
        ASSERT_TRUE(sdui::drawWindowPicture(top_, &picture));
        EXPECT_EQ(picture.at(o.x + 190, o.y + 120), c.overlap);
        EXPECT_EQ(picture.at(o.x + 160, o.y + 90), kGreen) << "the upper one outside the overlap";
        EXPECT_EQ(picture.at(o.x + 240, o.y + 160), kBlue) << "the lower one outside the overlap";
        EXPECT_EQ(picture.at(o.x + 270, o.y + 150), kRed) << "the parent beside both";
        DestroyWindow(upper);
        DestroyWindow(lower);
    }
}

TEST_F(WindowPictureTest, ButtonTextIsDrawnInTheTextColour) {
    // The label is drawn as ink inside the button; an empty button has none.
    auto inkPixels = [](const WindowPicture& p) {
        int n = 0;
        for (int y = 2; y < p.height - 2; ++y)
            for (int x = 2; x < p.width - 2; ++x)
                n += p.at(x, y) == 0 ? 1 : 0;
        return n;
    };
    WindowPicture labelled, empty;
    ASSERT_TRUE(sdui::drawWindowPicture(button_, &labelled));
    SetWindowTextA(button_, "");
    ASSERT_TRUE(sdui::drawWindowPicture(button_, &empty));
    EXPECT_GT(inkPixels(labelled), 0);
    EXPECT_EQ(inkPixels(empty), 0);
}

TEST_F(WindowPictureTest, AProgressBarIsFilledAsFarAsItsPosition) {
    // 200 pixels inside the frame; the ranges of a scan's bytes reach hundreds of millions.
    HWND bar = CreateWindowExA(0, "msctls_progress32", "", WS_CHILD | WS_VISIBLE, 10, 100, 202, 12, top_,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    const struct {
        int high, pos, filled;
    } cases[] = {
        {200, 100, 100},
        {200, 0, 0},
        {200, 200, 200},
        {10000000, 2500000, 50},
        {100000000, 50000000, 100},
        {2147483647, 2147483647, 200},
        {300000000, 299999999, 199},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pos) + " of " + std::to_string(c.high));
        SendMessageA(bar, PBM_SETRANGE32, 0, c.high);
        SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(c.pos), 0);
        WindowPicture picture;
        ASSERT_TRUE(sdui::drawWindowPicture(bar, &picture));
        int filled = 0; // the bar's inside is white where it is not filled
        for (int x = 1; x < picture.width - 1; ++x)
            filled += picture.at(x, 6) != 0xFFFFFF ? 1 : 0;
        EXPECT_EQ(filled, c.filled);
    }
    DestroyWindow(bar);
}

TEST_F(WindowPictureTest, PngFileHoldsThePicturePixels) {
    WindowPicture picture;
    ASSERT_TRUE(sdui::drawWindowPicture(top_, &picture));
    const std::string png = (dir_ / "host.png").string();
    std::string error;
    ASSERT_TRUE(sdui::saveWindowPicture(top_, png, &error)) << error;
    const std::string ppm = (dir_ / "host.ppm").string();
    ASSERT_EQ(std::system(("pngtopnm '" + png + "' > '" + ppm + "'").c_str()), 0);
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(width, picture.width);
    ASSERT_EQ(height, picture.height);
    ASSERT_EQ(maxval, 255);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), picture.pixels.size() * 3);
    size_t mismatches = 0;
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint32_t v =
            (uint32_t{bytes[i * 3]} << 16) | (uint32_t{bytes[i * 3 + 1]} << 8) | bytes[i * 3 + 2];
        mismatches += v != picture.pixels[i] ? 1 : 0;
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST_F(WindowPictureTest, RefusalsSayWhyAndLeaveNoFile) {
    std::string error;
    const std::string inMissingFolder = (dir_ / "no/such/folder/x.png").string();
    EXPECT_FALSE(sdui::saveWindowPicture(top_, inMissingFolder, &error));
    EXPECT_NE(error.find(inMissingFolder), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(inMissingFolder));

    ShowWindow(top_, SW_HIDE);
    WindowPicture picture;
    EXPECT_FALSE(sdui::drawWindowPicture(top_, &picture));
    EXPECT_FALSE(sdui::saveWindowPicture(top_, (dir_ / "hidden.png").string(), &error));
    EXPECT_FALSE(fs::exists(dir_ / "hidden.png"));
    EXPECT_FALSE(sdui::drawWindowPicture(nullptr, &picture));
}

} // namespace
