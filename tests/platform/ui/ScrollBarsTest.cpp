// The standard scroll bars of a window: range, page and position kept and clamped, the bar shown
// and hidden with the client area giving it room, the scripted user's scrolling, the bars with their
// arrows in the window's picture, the pointer on the arrows, the track and the thumb (held arrows
// repeating), and the scroll-bar control.

#include "platform/ui/scrollbars.h"

#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/ui.h"

#include "platform/base/SystemInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using sdui::ScriptedUser;

// Works a window's own scroll bars, and scroll-bar controls inside it, by direct calls, by the
// scripted user and by posted mouse and key messages, then checks what the window was told.
// scrolledProc writes each scroll request as a short text into the vector gHeard points to, which
// is the fixture's heard_. A test sets up the bar, clears heard_, acts, runs pump if it posted
// messages, and compares the texts. The procedure moves a bar only for SB_THUMBPOSITION, so after
// other requests the position stays where the test put it.
std::vector<std::string>* gHeard = nullptr;
LPARAM gFrom = -1; // the lParam of the last request heard: the control, or 0 for the window's own bar

// Requests become a letter, the code from the low word and the position from the high word: v5:200
// is the vertical bar with SB_THUMBTRACK at 200, h1:0 the horizontal bar with code 1. Scroll
// requests are answered here, while a size change is written down and still passed on to the
// default handling. The check of gHeard keeps the procedure quiet when no fixture is listening.
LRESULT CALLBACK scrolledProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if ((msg == WM_HSCROLL || msg == WM_VSCROLL) && gHeard != nullptr) {
        gHeard->push_back(std::string(msg == WM_HSCROLL ? "h" : "v") + std::to_string(LOWORD(wParam)) + ":" +
                          std::to_string(HIWORD(wParam)));
        gFrom = lParam;
        // The window moves the bar as it answers: here, to the thumb's place.
        if (LOWORD(wParam) == SB_THUMBPOSITION)
            SetScrollPos(hwnd, msg == WM_HSCROLL ? SB_HORZ : SB_VERT, HIWORD(wParam), TRUE);
        return 0;
    }
    if (msg == WM_SIZE && gHeard != nullptr)
        gHeard->push_back("size " + std::to_string(LOWORD(lParam)) + "x" + std::to_string(HIWORD(lParam)));
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Owns one bordered window and the list of what it heard. The list is a member, so it is still
// there when DestroyWindow in TearDown sends its last messages; gHeard is cleared only after that.
class ScrollBarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = scrolledProc;
        wc.lpszClassName = "SdScrolledTest";
        RegisterClassA(&wc);
        // Set before the window exists, because creating it already sends messages to the
        // procedure; what they leave in the list is cleared at the end of SetUp.
        gHeard = &heard_;
        // The border takes one pixel on each side, so 202 x 102 gives a client area of 200 x 100,
        // the numbers the tests reckon with.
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
        // A client rectangle starts at 0,0, so its right and bottom are the width and height.
        return SIZE{r.right, r.bottom};
    }
    SCROLLINFO info(int bar) const {
        // The size field has to be filled in before the call: GetScrollInfo refuses a structure
        // with another size, as the first test checks.
        SCROLLINFO i{sizeof i, SIF_ALL, 0, 0, 0, 0, 0};
        EXPECT_TRUE(GetScrollInfo(window_, bar, &i));
        return i;
    }

    HWND window_ = nullptr;
    std::vector<std::string> heard_;
};

TEST_F(ScrollBarsTest, PageAndPositionStayInsideTheRange) {
    // One row sets a bar and names the page and position it should keep. The last position is
    // maximum - page + 1: for 0 to 99 with a page of 10 that is 90, so 95 is cut to 90. A page of
    // 50 on 0 to 9 is cut to the 10 positions there are, which leaves only 0. A page of 0 allows
    // the maximum itself. With the maximum 2 below the minimum 5 the range becomes 5 to 5, the
    // page 1 and the position 5.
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
        // SetScrollInfo answers with the position after cutting, not the one asked for.
        EXPECT_EQ(SetScrollInfo(window_, SB_HORZ, &set, TRUE), c.wantPos);
        const SCROLLINFO got = info(SB_HORZ);
        EXPECT_EQ(got.nPage, c.wantPage);
        EXPECT_EQ(got.nPos, c.wantPos);
    }
    // Only what the mask names changes.
    SCROLLINFO range{sizeof range, SIF_RANGE, 0, 500, 0, 0, 0};
    SetScrollInfo(window_, SB_VERT, &range, TRUE);
    // SetScrollPos answers with the position before the change, here 0 because nothing has moved
    // the vertical bar yet.
    EXPECT_EQ(SetScrollPos(window_, SB_VERT, 120, TRUE), 0);
    EXPECT_EQ(GetScrollPos(window_, SB_VERT), 120);
    // Started at -1 so that a call which wrote nothing could not pass for the expected 0.
    int low = -1, high = -1;
    ASSERT_TRUE(GetScrollRange(window_, SB_VERT, &low, &high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 500);

    // Four bytes less than the real structure, and the call refuses it.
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
    // 0 to 399 is 400 positions, more than the page of 200, so there is something to scroll and
    // the bar appears. Its height comes off the client area: 100 - 17 = 83, which is the size the
    // window hears.
    SCROLLINFO wide{sizeof wide, SIF_RANGE | SIF_PAGE, 0, 399, 200, 0, 0};
    SetScrollInfo(window_, SB_HORZ, &wide, TRUE);
    EXPECT_TRUE(SdIsScrollBarShown(window_, SB_HORZ));
    EXPECT_EQ(client().cy, 100 - GetSystemMetrics(SM_CYHSCROLL));
    EXPECT_EQ(client().cx, 200);
    EXPECT_TRUE(GetWindowLongA(window_, GWL_STYLE) & WS_HSCROLL);
    EXPECT_EQ(heard_, (std::vector<std::string>{"size 200x83"})) << "the window hears its new client size";

    // 0 to 199 is exactly 200 positions, the same as the page, so this is the boundary at which
    // the bar goes away again.
    SCROLLINFO fits{sizeof fits, SIF_RANGE | SIF_PAGE, 0, 199, 200, 0, 0};
    SetScrollInfo(window_, SB_HORZ, &fits, TRUE);
    EXPECT_FALSE(SdIsScrollBarShown(window_, SB_HORZ)) << "the range fits the page";
    EXPECT_EQ(client().cy, 100);
    EXPECT_FALSE(GetWindowLongA(window_, GWL_STYLE) & WS_HSCROLL);

    // A range of 0 to 0 leaves nothing to scroll and would hide the bar; SIF_DISABLENOSCROLL keeps
    // it in place, disabled, and it goes on taking its width from the client area.
    SCROLLINFO kept{sizeof kept, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 0, 0, 0, 0};
    SetScrollInfo(window_, SB_VERT, &kept, TRUE);
    EXPECT_TRUE(SdIsScrollBarShown(window_, SB_VERT)) << "kept, disabled";
    EXPECT_FALSE(SdIsScrollBarEnabled(window_, SB_VERT));
    EXPECT_EQ(client().cx, 200 - GetSystemMetrics(SM_CXVSCROLL));

    ASSERT_TRUE(ShowScrollBar(window_, SB_BOTH, FALSE));
    EXPECT_EQ(client().cx, 200);
    ASSERT_TRUE(ShowScrollBar(window_, SB_BOTH, TRUE));
    // Showing the bars is separate from enabling them: the vertical one was left disabled by the
    // call with SIF_DISABLENOSCROLL.
    EXPECT_TRUE(EnableScrollBar(window_, SB_BOTH, ESB_ENABLE_BOTH));
    EXPECT_TRUE(SdIsScrollBarEnabled(window_, SB_VERT));
    EXPECT_EQ(client().cx, 200 - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(client().cy, 100 - GetSystemMetrics(SM_CYHSCROLL));
    // SB_CTL means the window is itself a scroll-bar control, which this one is not.
    EXPECT_FALSE(ShowScrollBar(window_, SB_CTL, TRUE));
}

TEST_F(ScrollBarsTest, TheScriptedUserWorksOnlyAShownEnabledBar) {
    EXPECT_FALSE(ScriptedUser::scroll(window_, SB_VERT, SB_LINEDOWN)) << "no bar shown";
    // The last position is 299 - 100 + 1 = 200, the figure the dragging below is cut to.
    SCROLLINFO tall{sizeof tall, SIF_RANGE | SIF_PAGE, 0, 299, 100, 0, 0};
    SetScrollInfo(window_, SB_VERT, &tall, TRUE);
    // The bar has just appeared and changed the client size, so a size entry is in the list and
    // has to go before the requests are compared.
    heard_.clear();
    ASSERT_TRUE(ScriptedUser::scroll(window_, SB_VERT, SB_LINEDOWN));
    // A step is two messages: the request, SB_LINEDOWN as 1, and SB_ENDSCROLL as 8.
    EXPECT_EQ(heard_, (std::vector<std::string>{"v1:0", "v8:0"}));
    EXPECT_EQ(GetScrollPos(window_, SB_VERT), 0) << "the bar moves only as the window answers";

    heard_.clear();
    // Asks for 1000 and gets 200. The window hears the thumb moving (5), the thumb let go (4) and
    // the end (8), and it is the answer to the 4 in scrolledProc that moves the bar.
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
    // Draws the window anew at each call, so the same point can be compared before and after a
    // change, and tells whether it has the colour of the empty track.
    auto troughAt = [this](int x, int y) {
        sdui::WindowPicture picture;
        EXPECT_TRUE(sdui::drawWindowPicture(window_, &picture));
        return picture.at(x, y) == 0xE6E6E6u;
    };
    // The bar runs from y 1 to 101 inside the border: arrows of 17 pixels at its ends, the track
    // between them (y 18 to 84) holding a thumb of 8 pixels (the least: the page is a tenth of the range).
    const int x = 202 - 1 - 3, y = 20; // inside the border, where a vertical bar goes
    // No bar is shown yet, so this point still belongs to the client area.
    EXPECT_FALSE(troughAt(x, y));
    SCROLLINFO tall{sizeof tall, SIF_RANGE | SIF_PAGE, 0, 999, 100, 0, 0};
    SetScrollInfo(window_, SB_VERT, &tall, TRUE);
    EXPECT_TRUE(troughAt(x, 78)) << "the trough below the thumb at the top";
    EXPECT_FALSE(troughAt(x, 19)) << "the thumb at the top of the track";
    // 900 is the last position, 999 - 100 + 1. The 8-pixel thumb moves from y 18 to 26 at the top
    // to y 76 to 84 at the bottom, so the points at 78 and 20 change places.
    SetScrollPos(window_, SB_VERT, 900, TRUE);
    EXPECT_FALSE(troughAt(x, 78)) << "the thumb at the bottom of the track";
    EXPECT_TRUE(troughAt(x, y));

    // The arrows: a triangle in each end box, its tip towards the end of the bar.
    sdui::WindowPicture picture;
    ASSERT_TRUE(sdui::drawWindowPicture(window_, &picture));
    // Counts the pixels in the arrow's colour between two rows, over the 17 columns of the bar, x
    // 184 to 200. The row given as bottom is not included.
    auto darkIn = [&](int top, int bottom) {
        int n = 0;
        for (int py = top; py < bottom; ++py)
            for (int px = 202 - 1 - 17; px < 202 - 1; ++px)
                n += picture.at(px, py) == 0x404040u ? 1 : 0;
        return n;
    };
    // Each 17-pixel arrow box is split near its middle. A triangle is narrow at its tip, so the
    // half with fewer dark pixels is the one the arrow points to.
    const int upTop = darkIn(1, 9), upBottom = darkIn(9, 18);
    const int downTop = darkIn(84, 93), downBottom = darkIn(93, 101);
    EXPECT_GT(upTop + upBottom, 0) << "the up arrow is drawn";
    EXPECT_LT(upTop, upBottom) << "the up arrow's tip is at its top";
    EXPECT_GT(downTop, downBottom) << "the down arrow's tip is at its bottom";
    EXPECT_EQ(picture.at(x, 3), 0xF0F0F0u) << "the arrow's button, not the trough";
}

/// Posts what the left button does on the window's frame: a press at a screen point and the
/// release there (the release goes to the capture, in its client coordinates).
void pressAndRelease(HWND window, LRESULT part, POINT screen, std::vector<POINT> movesTo = {}) {
    // Everything is posted, not sent, because handling the press runs a loop of its own until the
    // release; the moves and the release must be waiting in the queue by then. The press carries
    // screen coordinates, as non-client messages do.
    PostMessageA(window, WM_NCLBUTTONDOWN, static_cast<WPARAM>(part),
                 MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
    // The press point goes in front, so without moves the release falls on the same spot.
    movesTo.insert(movesTo.begin(), screen);
    for (size_t i = 0; i < movesTo.size(); ++i) {
        POINT client = movesTo[i];
        ScreenToClient(window, &client);
        const LPARAM at = MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y));
        // Index 0 is the press point and gives no move. With two moves the window gets move, move,
        // release, the release at the place of the second move.
        if (i > 0)
            PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, at);
        if (i + 1 == movesTo.size())
            PostMessageA(window, WM_LBUTTONUP, 0, at);
    }
}

// Works off what is queued and returns without waiting for more. A dispatched press on a bar
// returns only after its release, so when this is done the whole gesture has been handled.
void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

TEST_F(ScrollBarsTest, ThePointerWorksTheArrowsTheTrackAndTheThumb) {
    SCROLLINFO tall{sizeof tall, SIF_RANGE | SIF_PAGE, 0, 299, 100, 0, 0};
    // The same range and page go to both bars, so both have 200 as their last position and a thumb
    // of a third of the track.
    SetScrollInfo(window_, SB_VERT, &tall, TRUE);
    SetScrollInfo(window_, SB_HORZ, &tall, TRUE);
    const SIZE c = client(); // 183 x 83: both bars shown
    const int arrow = GetSystemMetrics(SM_CYVSCROLL);
    // The points on both bars are worked out from the one length in arrow, so the arrows of the
    // two bars must be equally long.
    ASSERT_EQ(arrow, GetSystemMetrics(SM_CXHSCROLL));
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    // Gives a screen point in the middle of the vertical bar's width, y pixels below the top of
    // the client area; onH does the same along the horizontal bar. The bars lie just outside the
    // client area, hence c.cx and c.cy as the starting edges.
    auto onV = [&](int y) { return POINT{origin.x + c.cx + arrow / 2, origin.y + y}; };
    auto onH = [&](int x) { return POINT{origin.x + x, origin.y + c.cy + arrow / 2}; };
    // The vertical track is 83 - 34 = 49 pixels, its thumb a third (16), which leaves 33 pixels of
    // room for 200 positions.
    const int vTrack = c.cy - 2 * arrow, vThumb = vTrack * 100 / 300, vRoom = vTrack - vThumb;
    // Along the bottom the track is 183 - 34 = 149 pixels and the thumb 49, so a point at 17 + 49
    // + 1 = 67 lies just right of the thumb at position 0.
    const int hTrack = c.cx - 2 * arrow, hThumb = hTrack * 100 / 300;
    // One press each, with the moves before the release and the requests expected. A drag of d
    // pixels gives position (d * 200 + 16) / 33, the 16 rounding to the nearest: 8 pixels give
    // 1616 / 33 = 48 and 16 pixels give 3216 / 33 = 97. The drag therefore sends v5:48, v5:97,
    // v4:97 and v8:0. A thumb pressed and let go without a move sends no 5 at all.
    struct Case {
        const char* why;
        int startPos; // the bars' position before the press
        LRESULT part;
        POINT at;
        std::vector<POINT> moves;
        std::vector<std::string> heard;
    } const cases[] = {
        {"the up arrow", 100, HTVSCROLL, onV(arrow / 2), {}, {"v0:0", "v8:0"}},
        {"the down arrow", 0, HTVSCROLL, onV(c.cy - arrow / 2), {}, {"v1:0", "v8:0"}},
        {"the up arrow's first pixel", 0, HTVSCROLL, onV(0), {}, {"v0:0", "v8:0"}},
        {"the track below the thumb", 0, HTVSCROLL, onV(arrow + vThumb + 2), {}, {"v3:0", "v8:0"}},
        {"the track's last pixel", 0, HTVSCROLL, onV(c.cy - arrow - 1), {}, {"v3:0", "v8:0"}},
        {"the track above the thumb", 200, HTVSCROLL, onV(arrow + 1), {}, {"v2:0", "v8:0"}},
        {"the left arrow", 0, HTHSCROLL, onH(arrow - 1), {}, {"h0:0", "h8:0"}},
        {"the right arrow", 0, HTHSCROLL, onH(c.cx - 1), {}, {"h1:0", "h8:0"}},
        {"the track right of the thumb", 0, HTHSCROLL, onH(arrow + hThumb + 1), {}, {"h3:0", "h8:0"}},
        {"the thumb pressed and let go", 0, HTVSCROLL, onV(arrow + 2), {}, {"v4:0", "v8:0"}},
        {"the thumb dragged half its room",
         0,
         HTVSCROLL,
         onV(arrow + 2),
         {onV(arrow + 2 + vRoom / 4), onV(arrow + 2 + vRoom / 2)},
         {"v5:" + std::to_string((vRoom / 4 * 200 + vRoom / 2) / vRoom),
          "v5:" + std::to_string((vRoom / 2 * 200 + vRoom / 2) / vRoom),
          "v4:" + std::to_string((vRoom / 2 * 200 + vRoom / 2) / vRoom), "v8:0"}},
        {"the thumb dragged past the end stops at the last place",
         0,
         HTVSCROLL,
         onV(arrow + 2),
         {onV(c.cy + 60)},
         {"v5:200", "v4:200", "v8:0"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        // The window names the bar under the pointer as the presenter asks before a press.
        EXPECT_EQ(SendMessageA(window_, WM_NCHITTEST, 0,
                               MAKELPARAM(static_cast<WORD>(k.at.x), static_cast<WORD>(k.at.y))),
                  k.part);
        // Set again for each row, because the thumb's place decides what a point on the track
        // means and a drag in an earlier row has moved the bar.
        SetScrollPos(window_, SB_VERT, k.startPos, TRUE);
        SetScrollPos(window_, SB_HORZ, k.startPos, TRUE);
        heard_.clear();
        pressAndRelease(window_, k.part, k.at, k.moves);
        pump();
        EXPECT_EQ(heard_, k.heard);
        EXPECT_EQ(GetCapture(), nullptr) << "the bar lets the pointer go";
    }
    // Beside the bars: the client area up to its last pixel.
    const struct {
        // The last client pixel is at 182, 82, one short of where the bars begin, and must not be
        // counted to them.
        const char* why;
        POINT at;
    } clientPoints[] = {{"the client area", {origin.x + c.cx / 2, origin.y + c.cy / 2}},
                        {"the client's last pixel", {origin.x + c.cx - 1, origin.y + c.cy - 1}}};
    for (const auto& k : clientPoints) {
        SCOPED_TRACE(k.why);
        EXPECT_EQ(SendMessageA(window_, WM_NCHITTEST, 0,
                               MAKELPARAM(static_cast<WORD>(k.at.x), static_cast<WORD>(k.at.y))),
                  1); // HTCLIENT
    }
    // A disabled bar takes no clicks.
    EnableScrollBar(window_, SB_VERT, ESB_DISABLE_BOTH);
    heard_.clear();
    // The same point gave v1:0 in the table above while the bar was enabled.
    pressAndRelease(window_, HTVSCROLL, onV(c.cy - arrow / 2));
    pump();
    EXPECT_TRUE(heard_.empty());
}

TEST_F(ScrollBarsTest, AnArrowHeldDownStepsAgainUntilTheButtonIsLetGo) {
    SCROLLINFO tall{sizeof tall, SIF_RANGE | SIF_PAGE, 0, 299, 100, 0, 0};
    SetScrollInfo(window_, SB_VERT, &tall, TRUE);
    const SIZE c = client();
    // In client coordinates, 8 pixels past the right edge and 8 above the bottom, which is inside
    // the 17-pixel box of the down arrow. No horizontal bar is shown here, so the vertical one
    // reaches the bottom of the client area.
    POINT down{c.cx + 8, c.cy - 8}; // on the down arrow
    POINT screen = down;
    ClientToScreen(window_, &screen);
    heard_.clear();
    // Only the press is posted, so the bar's loop finds no release and has to keep the arrow held.
    PostMessageA(window_, WM_NCLBUTTONDOWN, HTVSCROLL,
                 MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
    // The button is let go after 700 ms: a first step, then a step every little while after a pause.
    static HWND released = nullptr;
    // Static, as released is, because the timer procedure is a lambda without captures and can
    // reach no local variables of the test.
    static POINT at{};
    released = window_;
    at = down;
    // A timer without a window gets its id from the system, and the procedure uses the id it is
    // handed to stop it. It fires from within the bar's own loop, so that loop has to dispatch
    // timer messages while the button is down.
    SetTimer(nullptr, 0, 700, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        PostMessageA(released, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
    });
    const DWORD start = GetTickCount();
    pump(); // the bar's own loop runs until the release
    const DWORD held = GetTickCount() - start;
    ASSERT_FALSE(heard_.empty());
    // Set below the 700 ms of the timer to leave room for coarse clock ticks. It shows that the
    // loop really lasted until the release.
    EXPECT_GE(held, 600u);
    EXPECT_EQ(heard_.back(), "v8:0") << "the release ends the scroll";
    const auto steps = std::count(heard_.begin(), heard_.end(), std::string("v1:0"));
    EXPECT_GE(steps, 4) << "held 700 ms: the first step and repeats";
    // Steps plus the one end message make up the whole list, so nothing else was sent in between.
    EXPECT_EQ(steps + 1, static_cast<long>(heard_.size())) << "only steps, then the end";
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ScrollBarsTest, AScrollBarControlTellsItsParentOfTheClicksAndKeys) {
    // Only the vertical control is a tab stop, which the focus check near the end relies on. Both
    // are children of window_, so they go when it does and send their requests to scrolledProc.
    HWND vertical = CreateWindowExA(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SBS_VERT, 10, 10,
                                    17, 80, window_, nullptr, nullptr, nullptr);
    HWND horizontal = CreateWindowExA(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 40, 10, 120, 17,
                                      window_, nullptr, nullptr, nullptr);
    ASSERT_NE(vertical, nullptr);
    ASSERT_NE(horizontal, nullptr);
    int low = -1, high = -1;
    SendMessageA(vertical, SBM_GETRANGE, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 100) << "a new control's range";
    SCROLLINFO set{sizeof set, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 49, 10, 20, 0};
    // The last position is 49 - 10 + 1 = 40, so 20 is kept as it is, while the 45 set below is cut
    // to 40.
    EXPECT_EQ(SetScrollInfo(vertical, SB_CTL, &set, TRUE), 20);
    EXPECT_EQ(SendMessageA(vertical, SBM_GETPOS, 0, 0), 20);
    // Answers with the old position, 20; the new one is read back on the next line.
    EXPECT_EQ(SendMessageA(vertical, SBM_SETPOS, 45, TRUE), 20);
    EXPECT_EQ(GetScrollPos(vertical, SB_CTL), 40) << "cut to the last place";
    SendMessageA(horizontal, SBM_SETRANGE, 0, 9);
    {
        // Drawn as a bar: the up arrow's button at the top, the track's trough below the thumb, which
        // sits at the end of the track for the last place.
        sdui::WindowPicture picture;
        // The picture is of the control alone, so its points count from the control's own corner.
        // The track runs from y 17 to 63 and the thumb takes a fifth of it, 46 * 10 / 50 = 9
        // pixels. At position 40 it lies at the bottom end, so y 60 falls on it and y 20 on the
        // empty track.
        ASSERT_TRUE(sdui::drawWindowPicture(vertical, &picture));
        EXPECT_EQ(picture.at(3, 3), 0xF0F0F0u);
        EXPECT_EQ(picture.at(8, 20), 0xE6E6E6u);
        EXPECT_NE(picture.at(8, 80 - 17 - 3), 0xE6E6E6u);
    }
    EXPECT_TRUE(SdIsScrollBarShown(window_, SB_VERT) == FALSE) << "the window's own bars are not the control";

    // A mouse row uses the point, a key row leaves it at 0,0. The vertical bar stays at 40
    // throughout, since no row leads to SB_THUMBPOSITION, which is why y 20 is always above its
    // thumb. The horizontal bar stays at 0, with its thumb at the left.
    struct Case {
        const char* why;
        HWND control;
        UINT msg;
        WPARAM wParam;
        POINT at; // client point of a click
        std::vector<std::string> heard;
    } const cases[] = {
        {"the down arrow", vertical, WM_LBUTTONDOWN, MK_LBUTTON, {8, 75}, {"v1:0", "v8:0"}},
        {"the up arrow", vertical, WM_LBUTTONDOWN, MK_LBUTTON, {8, 3}, {"v0:0", "v8:0"}},
        {"the track above the thumb", vertical, WM_LBUTTONDOWN, MK_LBUTTON, {8, 20}, {"v2:0", "v8:0"}},
        {"the right arrow", horizontal, WM_LBUTTONDOWN, MK_LBUTTON, {115, 8}, {"h1:0", "h8:0"}},
        {"the track right of the thumb", horizontal, WM_LBUTTONDOWN, MK_LBUTTON, {90, 8}, {"h3:0", "h8:0"}},
        {"Down", vertical, WM_KEYDOWN, VK_DOWN, {}, {"v1:0", "v8:0"}},
        {"Page Up", vertical, WM_KEYDOWN, 0x21, {}, {"v2:0", "v8:0"}},
        {"End", vertical, WM_KEYDOWN, 0x23, {}, {"v7:0", "v8:0"}},
        {"Left on a horizontal bar", horizontal, WM_KEYDOWN, VK_LEFT, {}, {"h0:0", "h8:0"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        heard_.clear();
        // Put back to a value that is no control's handle, so a row in which nothing was heard
        // cannot pass on the control left from the row before.
        gFrom = -1;
        const LPARAM at = MAKELPARAM(static_cast<WORD>(k.at.x), static_cast<WORD>(k.at.y));
        PostMessageA(k.control, k.msg, k.wParam, at);
        // A press needs its release in the queue to end the bar's loop. A key has none, and the
        // one key-down message gives both the request and the end.
        if (k.msg == WM_LBUTTONDOWN)
            PostMessageA(k.control, WM_LBUTTONUP, 0, at);
        pump();
        EXPECT_EQ(heard_, k.heard);
        EXPECT_EQ(gFrom, reinterpret_cast<LPARAM>(k.control)) << "the request names the control";
    }
    // The horizontal control was clicked after the vertical one but is no tab stop, so the focus
    // has stayed.
    EXPECT_EQ(GetFocus(), vertical) << "a click gives a tab stop the focus";
    // Tells a dialog to leave the arrow keys to this control instead of moving the focus with
    // them.
    EXPECT_EQ(SendMessageA(vertical, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, DLGC_WANTARROWS);

    // Disabled, it takes neither.
    SendMessageA(vertical, SBM_ENABLE_ARROWS, ESB_DISABLE_BOTH, 0);
    heard_.clear();
    // The point of the down arrow from the first row, followed by the Down key, both of which were
    // answered with v1:0 before.
    PostMessageA(vertical, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 75));
    PostMessageA(vertical, WM_LBUTTONUP, 0, MAKELPARAM(8, 75));
    PostMessageA(vertical, WM_KEYDOWN, VK_DOWN, 0);
    pump();
    EXPECT_TRUE(heard_.empty());
}

} // namespace
