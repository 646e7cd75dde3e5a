// Tab controls: a row of tabs chosen by mouse and keys.

#include "platform/ui/Controls_internal.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sdui {

namespace {

constexpr int kTabHeight = 22; // the row of tabs; the pages start below it
constexpr int kTabPadding = 8; // room on either side of a tab's text

// The tabs' places in the control's client area: side by side from the left, each as wide as its
// text in the control's font.
std::vector<RECT> tabRects(HWND tab) {
    std::vector<std::string> texts = withWindow(tab, std::vector<std::string>(), [](Window& w) {
        std::vector<std::string> out;
        for (const ListItem& item : w.control.items)
            out.push_back(item.text);
        return out;
    });
    std::vector<RECT> rects;
    HDC probe = CreateCompatibleDC(nullptr);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(tab, WM_GETFONT, 0, 0));
    SelectObject(probe, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    int x = 2;
    for (const std::string& text : texts) {
        SIZE extent{};
        GetTextExtentPoint32A(probe, text.c_str(), static_cast<int>(text.size()), &extent);
        const int width = std::max<int>(40, extent.cx + 2 * kTabPadding);
        rects.push_back(RECT{x, 2, x + width, kTabHeight});
        x += width;
    }
    DeleteDC(probe);
    return rects;
}

int tabAt(HWND tab, POINT client) {
    const std::vector<RECT> rects = tabRects(tab);
    for (size_t i = 0; i < rects.size(); ++i) {
        const RECT& r = rects[i];
        if (client.x >= r.left && client.x < r.right && client.y >= 0 && client.y < r.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

// Keys of a tab control with the keyboard: the arrows step to the tab beside, Home and End go to
// the first and the last.
void tabKey(HWND tab, UINT key) {
    const int n = static_cast<int>(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0));
    const int at = static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0));
    int next = at;
    if (key == VK_RIGHT || key == VK_DOWN)
        next = at + 1;
    else if (key == VK_LEFT || key == VK_UP)
        next = at - 1;
    else if (key == VK_HOME)
        next = 0;
    else if (key == VK_END)
        next = n - 1;
    if (next != at && next >= 0 && next < n)
        sdui::selectTabAsUser(tab, next);
}

} // namespace

bool selectTabAsUser(HWND tab, int index) {
    if (!IsWindow(tab) || index < 0 || index >= SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0))
        return false;
    if (SendMessageA(tab, TCM_GETCURSEL, 0, 0) == index)
        return true;
    if (notifyParentNmhdr(tab, TCN_SELCHANGING) != 0)
        return false; // the parent keeps its page
    SendMessageA(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    notifyParentNmhdr(tab, TCN_SELCHANGE);
    return IsWindow(tab) && SendMessageA(tab, TCM_GETCURSEL, 0, 0) == index;
}

LRESULT tabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case TCM_INSERTITEMA:
    case TCM_SETITEMA:
        return withWindow(hwnd, LRESULT{-1}, [&](Window& w) -> LRESULT {
            const auto* item = reinterpret_cast<const TCITEMA*>(lParam);
            if (item == nullptr)
                return -1;
            ControlState& c = w.control;
            int count = static_cast<int>(c.items.size());
            int index = static_cast<int>(wParam);
            if (msg == TCM_SETITEMA) {
                if (index < 0 || index >= count)
                    return FALSE;
                ListItem& it = c.items[static_cast<size_t>(index)];
                if ((item->mask & TCIF_TEXT) && item->pszText)
                    it.text = item->pszText;
                if (item->mask & TCIF_PARAM)
                    it.data = item->lParam;
                return TRUE;
            }
            if (index < 0)
                return -1;
            index = std::min(index, count);
            ListItem it;
            if ((item->mask & TCIF_TEXT) && item->pszText)
                it.text = item->pszText;
            if (item->mask & TCIF_PARAM)
                it.data = item->lParam;
            c.items.insert(c.items.begin() + index, it);
            if (c.curSel < 0) {
                c.curSel = 0; // the first tab is selected as soon as there is one
            } else if (c.curSel >= index) {
                ++c.curSel;
            }
            return index;
        });
    case TCM_GETITEMA:
        return withWindow(hwnd, LRESULT{FALSE}, [&](Window& w) -> LRESULT {
            auto* item = reinterpret_cast<TCITEMA*>(lParam);
            int index = static_cast<int>(wParam);
            if (item == nullptr || index < 0 || index >= static_cast<int>(w.control.items.size()))
                return FALSE;
            const ListItem& it = w.control.items[static_cast<size_t>(index)];
            if ((item->mask & TCIF_TEXT) && item->pszText)
                copyText(it.text, item->pszText, item->cchTextMax);
            if (item->mask & TCIF_PARAM)
                item->lParam = it.data;
            return TRUE;
        });
    case TCM_GETITEMCOUNT:
        return withWindow(hwnd, LRESULT{0},
                          [](Window& w) { return static_cast<LRESULT>(w.control.items.size()); });
    case TCM_GETCURSEL:
        return withWindow(hwnd, LRESULT{-1},
                          [](Window& w) { return static_cast<LRESULT>(w.control.curSel); });
    case TCM_SETCURSEL:
    case TCM_SETCURFOCUS:
        return withWindow(hwnd, LRESULT{-1}, [&](Window& w) -> LRESULT {
            int index = static_cast<int>(wParam);
            if (index < 0 || index >= static_cast<int>(w.control.items.size()))
                return -1;
            int old = w.control.curSel;
            w.control.curSel = index;
            return old;
        });
    case TCM_DELETEITEM:
        return withWindow(hwnd, LRESULT{FALSE}, [&](Window& w) -> LRESULT {
            int index = static_cast<int>(wParam);
            ControlState& c = w.control;
            if (index < 0 || index >= static_cast<int>(c.items.size()))
                return FALSE;
            c.items.erase(c.items.begin() + index);
            if (c.curSel == index) {
                c.curSel = -1;
            } else if (c.curSel > index) {
                --c.curSel;
            }
            return TRUE;
        });
    case TCM_DELETEALLITEMS:
        withWindow(hwnd, 0, [](Window& w) {
            w.control.items.clear();
            w.control.curSel = -1;
            return 0;
        });
        return TRUE;
    case TCM_GETITEMRECT:
        return withWindow(hwnd, LRESULT{FALSE}, [&](Window& w) -> LRESULT {
            int index = static_cast<int>(wParam);
            auto* r = reinterpret_cast<RECT*>(lParam);
            if (r == nullptr || index < 0 || index >= static_cast<int>(w.control.items.size()))
                return FALSE;
            *r = tabRects(hwnd)[static_cast<size_t>(index)];
            return TRUE;
        });
    case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (r == nullptr)
            return 0;
        // The display area lies below the row of tabs, inside a 4-pixel border.
        int sign = wParam ? -1 : 1;
        r->left += sign * 4;
        r->right -= sign * 4;
        r->top += sign * (kTabHeight + 4);
        r->bottom -= sign * 4;
        return 0;
    }
    case WM_NCHITTEST: {
        // Only the tabs take the mouse; the pages shown below them get their own clicks.
        POINT p{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
        ScreenToClient(hwnd, &p);
        return tabAt(hwnd, p) >= 0 ? DefWindowProcA(hwnd, msg, wParam, lParam) : HTTRANSPARENT;
    }
    case WM_LBUTTONDOWN: {
        if (!acceptsInput(hwnd))
            return 0;
        const int index = tabAt(hwnd, POINT{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                                            static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)))});
        if (index < 0)
            return 0;
        if ((styleOf(hwnd) & WS_TABSTOP) && GetFocus() != hwnd)
            SetFocus(hwnd);
        selectTabAsUser(hwnd, index);
        return 0;
    }
    case WM_KEYDOWN:
        tabKey(hwnd, static_cast<UINT>(wParam));
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace sdui
