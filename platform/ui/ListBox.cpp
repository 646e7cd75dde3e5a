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

LRESULT listBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    bool sorted = (styleOf(hwnd) & LBS_SORT) != 0;
    switch (msg) {
    case LB_ADDSTRING:
        return listOperation(hwnd, ListOp::Add, wParam, lParam, sorted, false);
    case LB_INSERTSTRING:
        return listOperation(hwnd, ListOp::Insert, wParam, lParam, sorted, false);
    case LB_DELETESTRING:
        return listOperation(hwnd, ListOp::Delete, wParam, lParam, sorted, false);
    case LB_RESETCONTENT:
        return listOperation(hwnd, ListOp::Reset, wParam, lParam, sorted, false);
    case LB_GETCOUNT:
        return listOperation(hwnd, ListOp::Count, wParam, lParam, sorted, false);
    case LB_GETCURSEL:
        return listOperation(hwnd, ListOp::GetCurSel, wParam, lParam, sorted, false);
    case LB_SETCURSEL:
        return listOperation(hwnd, ListOp::SetCurSel, wParam, lParam, sorted, false);
    case LB_GETTEXT:
        return listOperation(hwnd, ListOp::GetText, wParam, lParam, sorted, false);
    case LB_GETTEXTLEN:
        return listOperation(hwnd, ListOp::GetTextLen, wParam, lParam, sorted, false);
    case LB_FINDSTRING:
        return listOperation(hwnd, ListOp::Find, wParam, lParam, sorted, false);
    case LB_FINDSTRINGEXACT:
        return listOperation(hwnd, ListOp::FindExact, wParam, lParam, sorted, false);
    case LB_SELECTSTRING:
        return listOperation(hwnd, ListOp::Select, wParam, lParam, sorted, false);
    case LB_GETITEMDATA:
        return listOperation(hwnd, ListOp::GetData, wParam, lParam, sorted, false);
    case LB_SETITEMDATA:
        return listOperation(hwnd, ListOp::SetData, wParam, lParam, sorted, false);
    case LB_GETSEL:
        return withWindow(hwnd, LRESULT{-1}, [&](Window& w) {
            return static_cast<LRESULT>(static_cast<int>(wParam) == w.control.curSel);
        });
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace sdui
