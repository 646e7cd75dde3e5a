// Which windows a display draws again: a window is taken as changed when anything it is drawn
// from changed, whichever code changed it and whether or not that code marked it.

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/gdi.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using sdui::Window;
using sdui::WindowSystem;

// Hands each message on unchanged, so the window behaves as before. What the first test needs is
// an address that differs from the procedure the list box already has.
LRESULT CALLBACK ownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Asking uses the report up: takeShownChanges hands over the changes of all windows under `root`
// at once, so a second call with nothing changed in between finds none. Asking for one window
// therefore also drops what was reported for its neighbours.
bool taken(HWND root, HWND hwnd) {
    const std::vector<HWND> changed = sdui::takeShownChanges(root);
    return std::find(changed.begin(), changed.end(), hwnd) != changed.end();
}

// Each case writes one field of the list box's Window directly, sends no message and marks
// nothing, so a report can come from the state alone.
TEST(ShownChangesTest, AChangeToAnythingAWindowIsDrawnFromMarksIt) {
    HWND top = CreateWindowExA(0, "#32770", "Top", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
    HWND list = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 80, top, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    // The cases need this row: `items.at(0)` would throw on an empty list, and selecting index 0
    // would name no item.
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first"));
    // The cases run on one list box and add up, so each must differ from the state the ones before
    // it left behind.
    const struct {
        const char* why;
        std::function<void(Window&)> change; // made on the window's state directly, unmarked
    } cases[] = {
        {"its text", [](Window& w) { w.text = "other"; }},
        {"its style", [](Window& w) { w.style |= WS_DISABLED; }},
        {"its place", [](Window& w) { w.rect.right += 5; }},
        {"its font", [](Window& w) { w.font = reinterpret_cast<HFONT>(static_cast<uintptr_t>(0x5EED)); }},
        {"its keyboard cues", [](Window& w) { w.uiState ^= UISF_HIDEFOCUS; }},
        {"a scroll bar's place", [](Window& w) { w.scroll[SB_VERT].pos += 1; }},
        {"an item's text", [](Window& w) { w.control.items.at(0).text = "changed"; }},
        {"the selection", [](Window& w) { w.control.curSel = 0; }},
        {"being drawn as a dialog", [](Window& w) { w.isDialog = !w.isDialog; }},
        {"a procedure of its own", [](Window& w) { w.proc = ownProc; }},
        {"a tree node", [](Window& w) { w.control.tree.nodes[7].text = "node"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        sdui::takeShownChanges(top); // all taken: nothing changed since
        // Fixes the starting point. Without it, a change left over from the window's creation or
        // from the case before could satisfy the expectation after the change.
        ASSERT_FALSE(taken(top, list));
        {
            // The window's state is shared, so it is written under the window system's mutex. The
            // braces give up the lock and the shared pointer before the changes are asked for.
            std::lock_guard<std::recursive_mutex> lock(WindowSystem::get().mutex());
            std::shared_ptr<Window> w = WindowSystem::get().find(list);
            ASSERT_TRUE(w);
            c.change(*w);
        }
        EXPECT_TRUE(taken(top, list));
        EXPECT_FALSE(taken(top, list)) << "taken once";
    }
    // What a window keeps for itself but does not show changes nothing.
    sdui::takeShownChanges(top);
    {
        std::lock_guard<std::recursive_mutex> lock(WindowSystem::get().mutex());
        std::shared_ptr<Window> w = WindowSystem::get().find(list);
        // Both writes land in the same Window object the cases above changed, so a comparison that
        // simply took in every field would fail here.
        w->userData = 42;
        w->control.measured.xs.push_back(3);
    }
    EXPECT_FALSE(taken(top, list));
    DestroyWindow(top);
}

// Here the window changed and the window asked about differ: the button's state is written, and
// the parent is looked for in the answer.
TEST(ShownChangesTest, AChildMovedOrHiddenMarksItsParent) {
    // The parent's picture shows what lies where a child stood: the child's place and whether it
    // shows are part of what the parent is drawn from.
    HWND top = CreateWindowExA(0, "#32770", "Top", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
    HWND button = CreateWindowExA(0, "Button", "OK", WS_CHILD | WS_VISIBLE, 10, 10, 80, 24, top, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    // The order matters. The button is created visible, so setting WS_VISIBLE is a change only
    // after "hidden" has cleared it. "moved" shifts left and right by the same 7, which keeps the
    // width at 80, while "sized" moves the bottom edge alone, from a height of 24 to 28.
    const struct {
        const char* why;
        std::function<void(Window&)> change; // on the child's state directly, unmarked
    } cases[] = {
        {"moved", [](Window& w) { w.rect.left += 7, w.rect.right += 7; }},
        {"sized", [](Window& w) { w.rect.bottom += 4; }},
        {"hidden", [](Window& w) { w.style &= ~WS_VISIBLE; }},
        {"shown", [](Window& w) { w.style |= WS_VISIBLE; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        sdui::takeShownChanges(top);
        ASSERT_FALSE(taken(top, top));
        {
            std::lock_guard<std::recursive_mutex> lock(WindowSystem::get().mutex());
            std::shared_ptr<Window> w = WindowSystem::get().find(button);
            ASSERT_TRUE(w);
            c.change(*w);
        }
        // The button may be in the same answer; what is checked is that its parent is there too.
        EXPECT_TRUE(taken(top, top));
    }
    DestroyWindow(top);
}

// A top-level window with a menu bar: "&File" (a pop-up), "&Edit", "&View".
struct BarWindow {
    HWND top = nullptr;
    // Kept so that the tests can change the menu without going through the window. The destructor
    // does not destroy it separately, since by the Win32 rules a window's menu bar goes with the
    // window.
    HMENU bar = nullptr;

    // The cases rely on this layout: "&File" is at position 0, "&Edit" at 1 with id 201, and
    // "&View" at 2 with id 301.
    BarWindow() {
        bar = CreateMenu();
        HMENU file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, 101, "&Open");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        AppendMenuA(bar, MF_STRING, 201, "&Edit");
        AppendMenuA(bar, MF_STRING, 301, "&View");
        top = CreateWindowExA(0, "#32770", "Bar", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 320, 200,
                              nullptr, bar, nullptr, nullptr);
    }
    // `top` may be null by now: the DrawMenuBar test destroys the window itself and clears the
    // handle, so that a dead handle is not destroyed a second time.
    ~BarWindow() { DestroyWindow(top); }
};

// An exact comparison: one differing pixel is enough to make two pictures different.
bool samePicture(const sdui::WindowPicture& a, const sdui::WindowPicture& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// Each case checks two things that could fail separately: that the window is reported as changed,
// and that a fresh picture of it really looks different.
TEST(ShownChangesTest, AMenuBarTitleChangedShowsWithoutAMarkByHand) {
    BarWindow w;
    ASSERT_NE(w.top, nullptr);
    // The cases build on one another. Enabling the title is a change only because the case before
    // greyed it, and by then id 201 belongs to "&Tools".
    const struct {
        const char* why;
        std::function<void(HMENU)> change; // through the menu alone: the window is not told
    } cases[] = {
        {"a title's text",
         [](HMENU bar) {
             // Removing position 1 moves "&View" down to it, and inserting at 1 pushes "&View"
             // back to 2. The new title takes over id 201, by which the next two cases find it.
             RemoveMenu(bar, 1, MF_BYPOSITION);
             InsertMenuA(bar, 1, MF_BYPOSITION | MF_STRING, 201, "&Tools");
         }},
        {"a title greyed", [](HMENU bar) { EnableMenuItem(bar, 201, MF_BYCOMMAND | MF_GRAYED); }},
        {"a title enabled again", [](HMENU bar) { EnableMenuItem(bar, 201, MF_BYCOMMAND | MF_ENABLED); }},
        {"a title checked", [](HMENU bar) { CheckMenuItem(bar, 301, MF_BYCOMMAND | MF_CHECKED); }},
        {"a title added", [](HMENU bar) { AppendMenuA(bar, MF_STRING, 401, "&Help"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        sdui::takeShownChanges(w.top);
        ASSERT_FALSE(taken(w.top, w.top));
        // Drawn after the starting point is fixed and before the change, so that the two pictures
        // differ by `c.change` alone.
        sdui::WindowPicture before;
        ASSERT_TRUE(sdui::drawWindowPicture(w.top, &before));
        c.change(w.bar);
        EXPECT_TRUE(taken(w.top, w.top)) << "the window is drawn again";
        sdui::WindowPicture after;
        ASSERT_TRUE(sdui::drawWindowPicture(w.top, &after));
        EXPECT_FALSE(samePicture(before, after)) << "the new picture shows the change";
    }
}

// The menu stays as it was, so the report here comes from the DrawMenuBar call itself and not from
// a difference in the bar.
TEST(ShownChangesTest, DrawMenuBarDrawsTheBarAgain) {
    BarWindow w;
    sdui::takeShownChanges(w.top);
    ASSERT_FALSE(taken(w.top, w.top));
    EXPECT_TRUE(DrawMenuBar(w.top));
    EXPECT_TRUE(taken(w.top, w.top));
    EXPECT_FALSE(taken(w.top, w.top)) << "taken once";

    // The dead handle is still needed for the failing call, while `w.top` has to be cleared for
    // the destructor.
    HWND gone = w.top;
    DestroyWindow(gone);
    w.top = nullptr;
    // Cleared first, so that the error read below can only have been set by the failing
    // DrawMenuBar.
    SetLastError(0);
    EXPECT_FALSE(DrawMenuBar(gone));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// A parent that colours its labels: the brush and the text colour it answers are its own state,
// changed without telling the window system. It makes a new brush for every answer.
COLORREF gLabelBackground = RGB(200, 40, 40);
COLORREF gLabelText = RGB(0, 0, 255);
// Holds the brushes answered until ~ColouredLabel deletes them, because a brush must outlive the
// message that returned it: the painting happens afterwards.
std::vector<HBRUSH> gLabelBrushes;

// The two colours travel by different ways: the text colour is set on the label's device context
// in `wParam`, the background is the brush returned. Both globals are read anew for each message,
// so a new value takes effect the next time the label's colours are asked for.
LRESULT CALLBACK colouringProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CTLCOLORSTATIC) {
        SetTextColor(reinterpret_cast<HDC>(wParam), gLabelText);
        gLabelBrushes.push_back(CreateSolidBrush(gLabelBackground));
        return reinterpret_cast<LRESULT>(gLabelBrushes.back());
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

struct ColouredLabel {
    HWND top = nullptr;
    HWND label = nullptr;

    ColouredLabel() {
        // The globals outlive a test, and the colour test leaves them at other values, so they are
        // set back before the windows exist.
        gLabelBackground = RGB(200, 40, 40);
        gLabelText = RGB(0, 0, 255);
        WNDCLASSA wc{};
        wc.lpfnWndProc = colouringProc;
        wc.lpszClassName = "ShownChangesColouring";
        RegisterClassA(&wc);
        top = CreateWindowExA(0, "ShownChangesColouring", "Colours", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10,
                              10, 300, 200, nullptr, nullptr, nullptr, nullptr);
        label = CreateWindowExA(0, "Static", "llllllllll", WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 10, 120, 30,
                                top, nullptr, nullptr, nullptr);
    }
    // The windows go first, so that nothing is left to paint with a brush once it is deleted.
    ~ColouredLabel() {
        DestroyWindow(top);
        for (HBRUSH b : gLabelBrushes)
            DeleteObject(b);
        gLabelBrushes.clear();
    }
    // How many pixels of the label's picture are in `colour`, or within `slack` of it in every
    // channel (the text's edges are blended into the background).
    int pixelsIn(COLORREF colour, int slack = 0) const {
        sdui::WindowPicture picture;
        EXPECT_TRUE(sdui::drawWindowPicture(label, &picture));
        // The two formats order the channels differently, so they are compared one by one:
        // RGB(200, 40, 40) is 0xC82828 as a pixel but 0x2828C8 as a COLORREF. With a slack of 16,
        // a pixel 0x0A0AF5 still counts as RGB(0, 0, 255), being 10 off in each channel.
        const auto near = [&](uint32_t v) {
            return std::abs(static_cast<int>((v >> 16) & 0xFF) - GetRValue(colour)) <= slack &&
                   std::abs(static_cast<int>((v >> 8) & 0xFF) - GetGValue(colour)) <= slack &&
                   std::abs(static_cast<int>(v & 0xFF) - GetBValue(colour)) <= slack;
        };
        return static_cast<int>(std::count_if(picture.pixels.begin(), picture.pixels.end(), near));
    }
};

TEST(ShownChangesTest, AParentsColourChangedShowsWithoutAMarkByHand) {
    ColouredLabel w;
    ASSERT_NE(w.label, nullptr);
    // Shows first that the parent's colours reach the label's picture at all; otherwise the cases
    // below would prove nothing.
    ASSERT_GT(w.pixelsIn(RGB(200, 40, 40)), 0);
    ASSERT_GT(w.pixelsIn(RGB(0, 0, 255), 16), 0);
    // "the text" repeats the green background that the first case set, so that the text colour is
    // its sole change.
    const struct {
        const char* why;
        COLORREF background;
        COLORREF text;
    } cases[] = {
        {"the background", RGB(40, 200, 40), RGB(0, 0, 255)},
        {"the text", RGB(40, 200, 40), RGB(255, 128, 0)},
        {"both", RGB(10, 20, 30), RGB(250, 250, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        sdui::takeShownChanges(w.top);
        ASSERT_FALSE(taken(w.top, w.label));
        // Just two globals are written and no window hears of it, so the change can be found only
        // by asking the parent for its colours again.
        gLabelBackground = c.background;
        gLabelText = c.text;
        EXPECT_TRUE(taken(w.top, w.label)) << "the label is drawn again";
        EXPECT_FALSE(taken(w.top, w.label)) << "taken once";
        EXPECT_GT(w.pixelsIn(c.background), 0);
        EXPECT_GT(w.pixelsIn(c.text, 16), 0);
    }
}

TEST(ShownChangesTest, IdleWindowsAreNotDrawnAgain) {
    // A menu bar, a label whose parent answers a new brush of the same colour every time, a
    // focused edit with a steady caret: nothing changes, so nothing is taken, however often asked.
    ColouredLabel w;
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_STRING, 1, "&File");
    HWND framed = CreateWindowExA(0, "#32770", "Bar", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 320, 200,
                                  nullptr, bar, nullptr, nullptr);
    HWND edit = CreateWindowExA(0, "Edit", "text", WS_CHILD | WS_VISIBLE, 10, 50, 100, 20, w.top, nullptr,
                                nullptr, nullptr);
    // Done before the first round of asking, so that whatever the focus changes in the edit's look
    // is taken together with the new windows.
    SetFocus(edit);
    // The two top-level windows are separate roots and have to be asked separately. This pass also
    // uses up the changes from creation, so that the rounds below start from nothing.
    for (HWND root : {w.top, framed})
        EXPECT_FALSE(sdui::takeShownChanges(root).empty()) << "new windows are drawn";
    // Repeated because asking may itself make the parent answer with yet another brush: a
    // comparison by brush handle instead of colour would report the label in round after round.
    for (int round = 0; round < 3; ++round) {
        for (HWND root : {w.top, framed})
            EXPECT_TRUE(sdui::takeShownChanges(root).empty()) << "round " << round;
    }
    // `framed` is a top-level window of its own and is destroyed here; the edit is a child of
    // `w.top` and goes with it in ~ColouredLabel.
    DestroyWindow(framed);
}

} // namespace
