// List boxes, and the item list that list boxes and combo boxes share.

#include "platform/ui/Controls_internal.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace sdui {

namespace {

bool lessNoCase(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

} // namespace

LRESULT listOperation(HWND hwnd, ListOp op, WPARAM wParam, LPARAM lParam, bool sorted, bool comboText) {
    auto syncText = [&](Window& w) {
        if (!comboText)
            return;
        ControlState& c = w.control;
        w.text = (c.curSel >= 0 && c.curSel < static_cast<int>(c.items.size()))
                     ? c.items[static_cast<size_t>(c.curSel)].text
                     : std::string();
    };
    auto find = [](const std::vector<ListItem>& items, WPARAM start, const char* text,
                   bool exact) -> LRESULT {
        if (text == nullptr || items.empty())
            return -1;
        size_t n = items.size();
        size_t from = static_cast<LONG_PTR>(start) < 0 || start >= n ? 0 : static_cast<size_t>(start) + 1;
        size_t len = std::strlen(text);
        for (size_t k = 0; k < n; ++k) {
            size_t i = (from + k) % n;
            const std::string& t = items[i].text;
            bool hit = exact ? strcasecmp(t.c_str(), text) == 0 : strncasecmp(t.c_str(), text, len) == 0;
            if (hit)
                return static_cast<LRESULT>(i);
        }
        return -1;
    };
    return withWindow(hwnd, LRESULT{-1}, [&](Window& w) -> LRESULT {
        ControlState& c = w.control;
        int count = static_cast<int>(c.items.size());
        int index = static_cast<int>(static_cast<LONG_PTR>(wParam));
        switch (op) {
        case ListOp::Add:
        case ListOp::Insert: {
            const char* text = reinterpret_cast<const char*>(lParam);
            ListItem item{text ? text : "", 0};
            size_t at = c.items.size();
            if (op == ListOp::Insert && index >= 0) {
                if (index > count)
                    return -1;
                at = static_cast<size_t>(index);
            } else if (op == ListOp::Add && sorted) {
                at = static_cast<size_t>(std::upper_bound(c.items.begin(), c.items.end(), item,
                                                          [](const ListItem& a, const ListItem& b) {
                                                              return lessNoCase(a.text, b.text);
                                                          }) -
                                         c.items.begin());
            }
            c.items.insert(c.items.begin() + static_cast<std::ptrdiff_t>(at), item);
            if (c.curSel >= static_cast<int>(at))
                ++c.curSel;
            return static_cast<LRESULT>(at);
        }
        case ListOp::Delete:
            if (index < 0 || index >= count)
                return -1;
            c.items.erase(c.items.begin() + index);
            if (c.curSel == index) {
                c.curSel = -1;
            } else if (c.curSel > index) {
                --c.curSel;
            }
            syncText(w);
            return static_cast<LRESULT>(c.items.size());
        case ListOp::Reset:
            c.items.clear();
            c.curSel = -1;
            syncText(w);
            return 0;
        case ListOp::Count:
            return count;
        case ListOp::GetCurSel:
            return c.curSel;
        case ListOp::SetCurSel:
            if (index < 0 || index >= count) {
                c.curSel = -1;
                syncText(w);
                return -1;
            }
            c.curSel = index;
            syncText(w);
            return index;
        case ListOp::GetText:
            if (index < 0 || index >= count || lParam == 0)
                return -1;
            std::memcpy(reinterpret_cast<char*>(lParam), c.items[static_cast<size_t>(index)].text.c_str(),
                        c.items[static_cast<size_t>(index)].text.size() + 1);
            return static_cast<LRESULT>(c.items[static_cast<size_t>(index)].text.size());
        case ListOp::GetTextLen:
            if (index < 0 || index >= count)
                return -1;
            return static_cast<LRESULT>(c.items[static_cast<size_t>(index)].text.size());
        case ListOp::Find:
        case ListOp::FindExact:
            return find(c.items, wParam, reinterpret_cast<const char*>(lParam), op == ListOp::FindExact);
        case ListOp::Select: {
            LRESULT hit = find(c.items, wParam, reinterpret_cast<const char*>(lParam), false);
            if (hit >= 0) {
                c.curSel = static_cast<int>(hit);
                syncText(w);
            }
            return hit;
        }
        case ListOp::GetData:
            if (index < 0 || index >= count)
                return -1;
            return c.items[static_cast<size_t>(index)].data;
        case ListOp::SetData:
            if (index < 0 || index >= count)
                return -1;
            c.items[static_cast<size_t>(index)].data = lParam;
            return 0;
        }
        return -1;
    });
}

int steppedEntry(UINT key, int selected, int count, int pageStep) {
    int to = selected;
    switch (key) {
    case VK_UP:
        to = selected - 1;
        break;
    case VK_DOWN:
        to = selected + 1;
        break;
    case VK_PRIOR:
        to = selected - pageStep;
        break;
    case VK_NEXT:
        to = selected + pageStep;
        break;
    case VK_HOME:
        to = 0;
        break;
    case VK_END:
        to = count - 1;
        break;
    default:
        return -1;
    }
    if (count <= 0)
        return -1;
    if (selected < 0)
        to = key == VK_END ? count - 1 : 0;
    return std::clamp(to, 0, count - 1);
}

namespace {

/// How many whole entries the client area shows (at least one).
int shownRows(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return std::max<int>(1, (client.bottom - client.top) / kListItemHeight);
}

/// A list box shows whole entries: unless its style says otherwise (LBS_NOINTEGRALHEIGHT), its
/// height is cut to the last whole entry its client area holds, so that no half entry shows at its
/// bottom. One too low for an entry is left as it is.
void keepWholeRows(HWND hwnd) {
    if (GetWindowLongA(hwnd, GWL_STYLE) & LBS_NOINTEGRALHEIGHT)
        return;
    RECT client{}, outer{};
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &outer);
    const int part = (client.bottom - client.top) % kListItemHeight;
    if (part == 0 || client.bottom - client.top < kListItemHeight)
        return;
    SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top - part,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

/// The entries, the selection and the first entry shown, read together.
struct ListView {
    int count = 0;
    int selected = -1;
    int top = 0;
};

ListView viewOf(HWND hwnd) {
    return withWindow(hwnd, ListView{}, [](Window& w) {
        return ListView{static_cast<int>(w.control.items.size()), w.control.curSel, w.control.topIndex};
    });
}

/// Keeps the first entry shown within the list, with no empty rows below the last entry while
/// they do not all fit, puts the vertical bar (WS_VSCROLL) on the entries, shown only while they
/// do not all fit, and repaints.
void refresh(HWND hwnd) {
    const int page = shownRows(hwnd);
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, static_cast<UINT>(page), 0, 0};
    withWindow(hwnd, 0, [&](Window& w) {
        ControlState& c = w.control;
        const int count = static_cast<int>(c.items.size());
        c.topIndex = std::clamp(c.topIndex, 0, std::max(0, count - page));
        info.nMax = std::max(0, count - 1);
        info.nPos = c.topIndex;
        markChanged(w, /*invalidate=*/true);
        return 0;
    });
    // The bar hidden while the entries fit clears WS_VSCROLL: whether the list has a bar at all is
    // the style it was made with.
    const bool vertBar = withWindow(hwnd, false, [](Window& w) { return w.control.vertBar; });
    if (vertBar)
        SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
    InvalidateRect(hwnd, nullptr, TRUE);
}

/// Scrolls so that entry `index` shows whole.
void ensureShown(HWND hwnd, int index) {
    const int page = shownRows(hwnd);
    withWindow(hwnd, 0, [&](Window& w) {
        int& top = w.control.topIndex;
        if (index < 0)
            return 0;
        if (index < top)
            top = index;
        else if (index >= top + page)
            top = index - page + 1;
        return 0;
    });
    refresh(hwnd);
}

void setTop(HWND hwnd, int top) {
    withWindow(hwnd, 0, [&](Window& w) {
        w.control.topIndex = top;
        return 0;
    });
    refresh(hwnd);
}

/// Selects entry `index` as the person's choice: shown whole, and told to the parent
/// (LBN_SELCHANGE, with LBS_NOTIFY) when the selection moved or `always`.
void chooseEntry(HWND hwnd, int index, bool always) {
    const ListView before = viewOf(hwnd);
    if (index < 0 || index >= before.count)
        return;
    listOperation(hwnd, ListOp::SetCurSel, static_cast<WPARAM>(index), 0, false, false);
    ensureShown(hwnd, index);
    if ((always || index != before.selected) && (styleOf(hwnd) & LBS_NOTIFY))
        notifyParent(hwnd, LBN_SELCHANGE);
}

/// The entry at a client point; -1 below the last entry.
int entryAt(HWND hwnd, int y) {
    const ListView v = viewOf(hwnd);
    const int row = y < 0 ? -1 : y / kListItemHeight;
    const int index = v.top + row;
    return row >= 0 && index < v.count ? index : -1;
}

POINT pointOf(LPARAM lParam) {
    return POINT{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                 static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
}

/// The keys of a single-selection list box: Left and Right step as Up and Down do, Page Up and
/// Page Down step a page less one.
void keyDown(HWND hwnd, UINT key) {
    const ListView v = viewOf(hwnd);
    const UINT step = key == VK_LEFT ? VK_UP : key == VK_RIGHT ? VK_DOWN : key;
    const int to = steppedEntry(step, v.selected, v.count, std::max(1, shownRows(hwnd) - 1));
    if (to >= 0)
        chooseEntry(hwnd, to, false);
}

/// A typed character selects the next entry that starts with it, after the selected one.
void typedCharacter(HWND hwnd, char c) {
    if (static_cast<unsigned char>(c) < 0x20)
        return;
    const ListView v = viewOf(hwnd);
    const char prefix[2] = {c, '\0'};
    const LRESULT hit = listOperation(hwnd, ListOp::Find, static_cast<WPARAM>(v.selected),
                                      reinterpret_cast<LPARAM>(prefix), false, false);
    if (hit >= 0)
        chooseEntry(hwnd, static_cast<int>(hit), false);
}

void scrollEntries(HWND hwnd, UINT code) {
    SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, SB_VERT, &info);
    const ListView v = viewOf(hwnd);
    setTop(hwnd, scrolledFirstLine(v.top, code, shownRows(hwnd), v.count, info.nTrackPos));
}

} // namespace

LRESULT listBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    bool sorted = (styleOf(hwnd) & LBS_SORT) != 0;
    // Operations that change the entries or the selection keep the first entry shown in range
    // and the scroll bar on the entries.
    auto changing = [&](ListOp op) {
        const LRESULT result = listOperation(hwnd, op, wParam, lParam, sorted, false);
        if (op == ListOp::Reset)
            setTop(hwnd, 0);
        else if (op == ListOp::SetCurSel || op == ListOp::Select)
            ensureShown(hwnd, viewOf(hwnd).selected);
        else
            refresh(hwnd);
        return result;
    };
    switch (msg) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        const bool vertBar = cs != nullptr && (static_cast<DWORD>(cs->style) & WS_VSCROLL) != 0;
        withWindow(hwnd, 0, [vertBar](Window& w) {
            w.control.vertBar = vertBar;
            return 0;
        });
        keepWholeRows(hwnd);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    case LB_ADDSTRING:
        return changing(ListOp::Add);
    case LB_INSERTSTRING:
        return changing(ListOp::Insert);
    case LB_DELETESTRING:
        return changing(ListOp::Delete);
    case LB_RESETCONTENT:
        return changing(ListOp::Reset);
    case LB_GETCOUNT:
        return listOperation(hwnd, ListOp::Count, wParam, lParam, sorted, false);
    case LB_GETCURSEL:
        return listOperation(hwnd, ListOp::GetCurSel, wParam, lParam, sorted, false);
    case LB_SETCURSEL:
        return changing(ListOp::SetCurSel);
    case LB_GETTEXT:
        return listOperation(hwnd, ListOp::GetText, wParam, lParam, sorted, false);
    case LB_GETTEXTLEN:
        return listOperation(hwnd, ListOp::GetTextLen, wParam, lParam, sorted, false);
    case LB_FINDSTRING:
        return listOperation(hwnd, ListOp::Find, wParam, lParam, sorted, false);
    case LB_FINDSTRINGEXACT:
        return listOperation(hwnd, ListOp::FindExact, wParam, lParam, sorted, false);
    case LB_SELECTSTRING:
        return changing(ListOp::Select);
    case LB_GETITEMDATA:
        return listOperation(hwnd, ListOp::GetData, wParam, lParam, sorted, false);
    case LB_SETITEMDATA:
        return listOperation(hwnd, ListOp::SetData, wParam, lParam, sorted, false);
    case LB_GETSEL:
        return withWindow(hwnd, LRESULT{-1}, [&](Window& w) {
            return static_cast<LRESULT>(static_cast<int>(wParam) == w.control.curSel);
        });
    case LB_GETTOPINDEX:
        return viewOf(hwnd).top;
    case LB_SETTOPINDEX: {
        const int top = static_cast<int>(static_cast<LONG_PTR>(wParam));
        if (top < 0 || top >= std::max(1, viewOf(hwnd).count))
            return LB_ERR;
        setTop(hwnd, top);
        return LB_OKAY;
    }
    case LB_GETITEMHEIGHT:
        return kListItemHeight;
    case LB_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        const int index = static_cast<int>(static_cast<LONG_PTR>(wParam));
        const ListView v = viewOf(hwnd);
        if (rect == nullptr || index < 0 || index >= v.count)
            return LB_ERR;
        RECT client{};
        GetClientRect(hwnd, &client);
        const int y = (index - v.top) * kListItemHeight;
        *rect = RECT{0, y, client.right, y + kListItemHeight};
        return LB_OKAY;
    }
    case LB_ITEMFROMPOINT: {
        // The nearest entry in the low word; the high word is 1 when the point is outside the
        // entries shown.
        const POINT at = pointOf(lParam);
        const ListView v = viewOf(hwnd);
        RECT client{};
        GetClientRect(hwnd, &client);
        if (v.count == 0)
            return MAKELRESULT(0, 1);
        const int last = std::min(v.count - 1, v.top + shownRows(hwnd) - 1);
        const int row = at.y < 0 ? -1 : at.y / kListItemHeight;
        const int index = std::clamp(v.top + row, v.top, last);
        const bool outside = at.x < 0 || at.x >= client.right || at.y < 0 || v.top + row != index;
        return MAKELRESULT(static_cast<WORD>(index), outside ? 1 : 0);
    }
    case WM_LBUTTONDOWN: {
        // The press selects the entry under the pointer and follows the pointer while the button
        // is held; the release tells the parent.
        if (!acceptsInput(hwnd))
            return 0;
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        const int index = entryAt(hwnd, pointOf(lParam).y);
        if (index < 0 || !IsWindow(hwnd))
            return 0;
        SetCapture(hwnd);
        listOperation(hwnd, ListOp::SetCurSel, static_cast<WPARAM>(index), 0, false, false);
        ensureShown(hwnd, index);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (GetCapture() == hwnd && (wParam & MK_LBUTTON)) {
            const ListView v = viewOf(hwnd);
            const int y = pointOf(lParam).y;
            // Above or below the entries shown, the list scrolls one entry towards the pointer.
            const int last = v.top + shownRows(hwnd) - 1;
            const int index = y < 0 ? v.top - 1 : std::min(v.top + y / kListItemHeight, last + 1);
            if (index >= 0 && index < v.count) {
                listOperation(hwnd, ListOp::SetCurSel, static_cast<WPARAM>(index), 0, false, false);
                ensureShown(hwnd, index);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == hwnd) {
            ReleaseCapture();
            if (styleOf(hwnd) & LBS_NOTIFY)
                notifyParent(hwnd, LBN_SELCHANGE);
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        // The first click chose the entry; the second one opens it.
        if (acceptsInput(hwnd) && entryAt(hwnd, pointOf(lParam).y) >= 0 && (styleOf(hwnd) & LBS_NOTIFY))
            notifyParent(hwnd, LBN_DBLCLK);
        return 0;
    case WM_KEYDOWN:
        keyDown(hwnd, static_cast<UINT>(wParam));
        return 0;
    case WM_CHAR:
        typedCharacter(hwnd, static_cast<char>(wParam));
        return 0;
    case WM_VSCROLL:
        scrollEntries(hwnd, LOWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL: {
        // Three entries a notch.
        const int notches = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(wParam))) / WHEEL_DELTA;
        setTop(hwnd, viewOf(hwnd).top - 3 * notches);
        return 0;
    }
    case WM_SIZE:
        keepWholeRows(hwnd); // a height that holds whole entries sizes it no further
        refresh(hwnd);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The focus mark comes and goes with the keyboard.
        withWindow(hwnd, 0, [](Window& w) {
            markChanged(w, /*invalidate=*/true);
            return 0;
        });
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace sdui
