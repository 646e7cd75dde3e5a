// The standard scroll bars of a window: range, page and position kept and clamped, the bar shown
// and hidden with the client area giving it room, the scripted user's scrolling, and the bars in
// the window's picture.

#include "platform/ui/scrollbars.h"

#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sdui::ScriptedUser;

std::vector<std::string>* gHeard = nullptr;

LRESULT CALLBACK scrolledProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if ((msg == WM_HSCROLL || msg == WM_VSCROLL) && gHeard != nullptr) {
        gHeard->push_back(std::string(msg == WM_HSCROLL ? "h" : "v") + std::to_string(LOWORD(wParam)) + ":" +
                          std::to_string(HIWORD(wParam)));
        // The window moves the bar as it answers: here, to the thumb's place.
        if (LOWORD(wParam) == SB_THUMBPOSITION)
            SetScrollPos(hwnd, msg == WM_HSCROLL ? SB_HORZ : SB_VERT, HIWORD(wParam), TRUE);
        return 0;
    }
    if (msg == WM_SIZE && gHeard != nullptr)
        gHeard->push_back("size " + std::to_string(LOWORD(lParam)) + "x" + std::to_string(HIWORD(lParam)));
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class ScrollBarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = scrolledProc;
        wc.lpszClassName = "SdScrolledTest";
        RegisterClassA(&wc);
        gHeard = &heard_;
        window_ = CreateWindowExA(0, "SdScrolledTest", "Scrolled", WS_POPUP | WS_BORDER | WS_VISIBLE, 0, 0,
                                  202, 102, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        heard_.clear();
    }
    void TearDown() override {
        DestroyWindow(window_);
        gHeard = nullptr;
    }
    SIZE client() const {
        RECT r{};
        GetClientRect(window_, &r);
        return SIZE{r.right, r.bottom};
    }
    SCROLLINFO info(int bar) const {
        SCROLLINFO i{sizeof i, SIF_ALL, 0, 0, 0, 0, 0};
        EXPECT_TRUE(GetScrollInfo(window_, bar, &i));
        return i;
    }

    HWND window_ = nullptr;
    std::vector<std::string> heard_;
};

TEST_F(ScrollBarsTest, PageAndPositionStayInsideTheRange) {
    struct Case {
        const char* why;
        UINT mask;
        int min, max;
        UINT page;
        int pos;
        UINT wantPage;
        int wantPos;
    } const cases[] = {
        {"inside", SIF_ALL, 0, 99, 10, 40, 10, 40},
        {"position past the last page", SIF_ALL, 0, 99, 10, 95, 10, 90},
        {"position before the start", SIF_ALL, 10, 99, 10, 3, 10, 10},
        {"page larger than the range", SIF_ALL, 0, 9, 50, 5, 10, 0},
        {"no page: up to the maximum", SIF_ALL, 0, 99, 0, 99, 0, 99},
        {"maximum below minimum becomes empty", SIF_ALL, 5, 2, 3, 9, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SCROLLINFO set{sizeof set, c.mask, c.min, c.max, c.page, c.pos, 0};
        EXPECT_EQ(SetScrollInfo(window_, SB_HORZ, &set, TRUE), c.wantPos);
        const SCROLLINFO got = info(SB_HORZ);
        EXPECT_EQ(got.nPage, c.wantPage);
        EXPECT_EQ(got.nPos, c.wantPos);
    }
    // Only what the mask names changes.
    SCROLLINFO range{sizeof range, SIF_RANGE, 0, 500, 0, 0, 0};
    SetScrollInfo(window_, SB_VERT, &range, TRUE);
    EXPECT_EQ(SetScrollPos(window_, SB_VERT, 120, TRUE), 0);
    EXPECT_EQ(GetScrollPos(window_, SB_VERT), 120);
    int low = -1, high = -1;
    ASSERT_TRUE(GetScrollRange(window_, SB_VERT, &low, &high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 500);

    SCROLLINFO wrongSize{sizeof(SCROLLINFO) - 4, SIF_ALL, 0, 0, 0, 0, 0};
    EXPECT_FALSE(GetScrollInfo(window_, SB_VERT, &wrongSize));
    SCROLLINFO any{sizeof any, SIF_ALL, 0, 0, 0, 0, 0};
    EXPECT_FALSE(GetScrollInfo(window_, SB_CTL, &any)) << "the window is no scroll-bar control";
    EXPECT_EQ(SetScrollInfo(nullptr, SB_VERT, &any, TRUE), 0);
}

TEST_F(ScrollBarsTest, ABarComesWhenTheRangeOutgrowsThePageAndTakesRoomFromTheClientArea) {
    const SIZE plain = client();
    EXPECT_EQ(plain.cx, 200);
    EXPECT_EQ(plain.cy, 100);
    SCROLLINFO wide{sizeof wide, SIF_RANGE | SIF_PAGE, 0, 399, 200, 0, 0};
    SetScrollInfo(window_, SB_HORZ, &wide, TRUE);
    EXPECT_TRUE(SdIsScrollBarShown(window_, SB_HORZ));
    EXPECT_EQ(client().cy, 100 - GetSystemMetrics(SM_CYHSCROLL));
    EXPECT_EQ(client().cx, 200);
    EXPECT_TRUE(GetWindowLongA(window_, GWL_STYLE) & WS_HSCROLL);
    EXPECT_EQ(heard_, (std::vector<std::string>{"size 200x83"})) << "the window hears its new client size";

    SCROLLINFO fits{sizeof fits, SIF_RANGE | SIF_PAGE, 0, 199, 200, 0, 0};
    SetScrollInfo(window_, SB_HORZ, &fits, TRUE);
    EXPECT_FALSE(SdIsScrollBarShown(window_, SB_HORZ)) << "the range fits the page";
    EXPECT_EQ(client().cy, 100);
    EXPECT_FALSE(GetWindowLongA(window_, GWL_STYLE) & WS_HSCROLL);

    SCROLLINFO kept{sizeof kept, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 0, 0, 0, 0};
    SetScrollInfo(window_, SB_VERT, &kept, TRUE);
    EXPECT_TRUE(SdIsScrollBarShown(window_, SB_VERT)) << "kept, disabled";
    EXPECT_FALSE(SdIsScrollBarEnabled(window_, SB_VERT));
    EXPECT_EQ(client().cx, 200 - GetSystemMetrics(SM_CXVSCROLL));

    ASSERT_TRUE(ShowScrollBar(window_, SB_BOTH, FALSE));
    EXPECT_EQ(client().cx, 200);
    ASSERT_TRUE(ShowScrollBar(window_, SB_BOTH, TRUE));
    EXPECT_TRUE(EnableScrollBar(window_, SB_BOTH, ESB_ENABLE_BOTH));
    EXPECT_TRUE(SdIsScrollBarEnabled(window_, SB_VERT));
    EXPECT_EQ(client().cx, 200 - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(client().cy, 100 - GetSystemMetrics(SM_CYHSCROLL));
    EXPECT_FALSE(ShowScrollBar(window_, SB_CTL, TRUE));
}

TEST_F(ScrollBarsTest, TheScriptedUserWorksOnlyAShownEnabledBar) {
    EXPECT_FALSE(ScriptedUser::scroll(window_, SB_VERT, SB_LINEDOWN)) << "no bar shown";
    SCROLLINFO tall{sizeof tall, SIF_RANGE | SIF_PAGE, 0, 299, 100, 0, 0};
    SetScrollInfo(window_, SB_VERT, &tall, TRUE);
    heard_.clear();
    ASSERT_TRUE(ScriptedUser::scroll(window_, SB_VERT, SB_LINEDOWN));
    EXPECT_EQ(heard_, (std::vector<std::string>{"v1:0", "v8:0"}));
    EXPECT_EQ(GetScrollPos(window_, SB_VERT), 0) << "the bar moves only as the window answers";

    heard_.clear();
    ASSERT_TRUE(ScriptedUser::scroll(window_, SB_VERT, SB_THUMBTRACK, 1000));
    EXPECT_EQ(heard_, (std::vector<std::string>{"v5:200", "v4:200", "v8:0"})) << "the thumb stops at the end";
    EXPECT_EQ(info(SB_VERT).nTrackPos, 200);
    EXPECT_EQ(GetScrollPos(window_, SB_VERT), 200);

    EXPECT_FALSE(ScriptedUser::scroll(window_, SB_HORZ, SB_LINEDOWN)) << "the other bar is not shown";
    EXPECT_FALSE(ScriptedUser::scroll(window_, SB_VERT, SB_ENDSCROLL)) << "not a request a person makes";
    EnableScrollBar(window_, SB_VERT, ESB_DISABLE_BOTH);
    EXPECT_FALSE(ScriptedUser::scroll(window_, SB_VERT, SB_PAGEDOWN));
}

TEST_F(ScrollBarsTest, TheWindowsPictureShowsItsBarsBesideTheClientArea) {
    auto troughAt = [this](int x, int y) {
        sdui::WindowPicture picture;
        EXPECT_TRUE(sdui::drawWindowPicture(window_, &picture));
        return picture.at(x, y) == 0xE6E6E6u;
    };
    const int x = 202 - 1 - 3, y = 20; // inside the border, where a vertical bar goes
    EXPECT_FALSE(troughAt(x, y));
    SCROLLINFO tall{sizeof tall, SIF_RANGE | SIF_PAGE, 0, 999, 100, 0, 0};
    SetScrollInfo(window_, SB_VERT, &tall, TRUE);
    EXPECT_TRUE(troughAt(x, 95)) << "the trough below the thumb at the top";
    SetScrollPos(window_, SB_VERT, 900, TRUE);
    EXPECT_FALSE(troughAt(x, 95)) << "the thumb at the bottom";
    EXPECT_TRUE(troughAt(x, y));
}

} // namespace
