// Which windows a display draws again: a window is taken as changed when anything it is drawn
// from changed, whichever code changed it and whether or not that code marked it.

#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using sdui::Window;
using sdui::WindowSystem;

LRESULT CALLBACK ownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

bool taken(HWND root, HWND hwnd) {
    const std::vector<HWND> changed = sdui::takeShownChanges(root);
    return std::find(changed.begin(), changed.end(), hwnd) != changed.end();
}

TEST(ShownChangesTest, AChangeToAnythingAWindowIsDrawnFromMarksIt) {
    HWND top = CreateWindowExA(0, "#32770", "Top", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
    HWND list = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 80, top, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first"));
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
        ASSERT_FALSE(taken(top, list));
        {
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
        w->userData = 42;
        w->control.measured.xs.push_back(3);
    }
    EXPECT_FALSE(taken(top, list));
    DestroyWindow(top);
}

} // namespace
