// The standard scroll bars kept in each window's record.

#include "platform/ui/scrollbars.h"

#include "platform/base/LastError.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <algorithm>

namespace {

using sdui::ScrollBarState;
using sdui::ws;

/// Keeps page and position inside the range: the page no larger than the range's size, the
/// position from min to max - page + 1 (to max for a page of 0 or 1).
void clampBar(ScrollBarState& b) {
    const long long size = static_cast<long long>(b.max) - b.min + 1;
    if (size <= 0) {
        b.page = 0;
    } else if (b.page > static_cast<unsigned long long>(size)) {
        b.page = static_cast<UINT>(size);
    }
    const long long last = sdui::lastScrollPos(b.max, b.page);
    b.pos = static_cast<int>(std::clamp<long long>(b.pos, b.min, std::max<long long>(b.min, last)));
}

/// Shows or hides the bar, keeping the window's scroll style in step; the client area changes,
/// so the window hears WM_SIZE.
void setShown(HWND hwnd, int bar, bool show) {
    bool changed = false;
    RECT client{};
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        auto w = ws().find(hwnd);
        if (!w || w->scroll[bar].visible == show)
            return;
        w->scroll[bar].visible = show;
        const DWORD style = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
        w->style = show ? (w->style | style) : (w->style & ~style);
        w->needsPaint = true;
        changed = true;
    }
    if (changed && GetClientRect(hwnd, &client))
        SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

bool validBar(int bar) {
    return bar == SB_HORZ || bar == SB_VERT;
}

} // namespace

extern "C" {

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL) {
    if (!validBar(bar) || info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int pos = 0;
    bool show = false, hide = false, disable = false;
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        auto w = ws().find(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        ScrollBarState& b = w->scroll[bar];
        if (info->fMask & SIF_RANGE) {
            b.min = info->nMin;
            b.max = std::max(info->nMin, info->nMax);
        }
        if (info->fMask & SIF_PAGE)
            b.page = info->nPage;
        if (info->fMask & SIF_POS)
            b.pos = info->nPos;
        clampBar(b);
        pos = b.pos;
        if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
            // A range wider than the page needs the bar; one that fits does without it.
            const long long size = static_cast<long long>(b.max) - b.min + 1;
            const bool needed = b.max > b.min && size > static_cast<long long>(b.page);
            show = needed;
            hide = !needed && !(info->fMask & SIF_DISABLENOSCROLL);
            disable = !needed && (info->fMask & SIF_DISABLENOSCROLL);
            if (needed)
                b.enabled = true;
            else if (disable)
                b.enabled = false;
        }
    }
    if (show || disable)
        setShown(hwnd, bar, true);
    else if (hide)
        setShown(hwnd, bar, false);
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
    if (!validBar(bar) || info == nullptr || info->cbSize != sizeof(SCROLLINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = ws().find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const ScrollBarState& b = w->scroll[bar];
    if (info->fMask & SIF_RANGE) {
        info->nMin = b.min;
        info->nMax = b.max;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = b.page;
    if (info->fMask & SIF_POS)
        info->nPos = b.pos;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = b.trackPos;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    const int previous = GetScrollPos(hwnd, bar);
    SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &info, redraw);
    return previous;
}

int GetScrollPos(HWND hwnd, int bar) {
    SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
    if (!validBar(bar) || !IsWindow(hwnd))
        return FALSE;
    SCROLLINFO info{sizeof info, SIF_RANGE, minPos, maxPos, 0, 0, 0};
    SetScrollInfo(hwnd, bar, &info, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
    SCROLLINFO info{sizeof info, SIF_RANGE, 0, 0, 0, 0, 0};
    if (minPos == nullptr || maxPos == nullptr || !GetScrollInfo(hwnd, bar, &info))
        return FALSE;
    *minPos = info.nMin;
    *maxPos = info.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    if (!IsWindow(hwnd) || !(validBar(bar) || bar == SB_BOTH))
        return FALSE;
    if (bar == SB_HORZ || bar == SB_BOTH)
        setShown(hwnd, SB_HORZ, show != FALSE);
    if (bar == SB_VERT || bar == SB_BOTH)
        setShown(hwnd, SB_VERT, show != FALSE);
    return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = ws().find(hwnd);
    if (!w || !(validBar(static_cast<int>(bar)) || bar == SB_BOTH))
        return FALSE;
    const bool enable = arrows == ESB_ENABLE_BOTH;
    bool changed = false;
    for (int b : {SB_HORZ, SB_VERT}) {
        if (bar == SB_BOTH || static_cast<int>(bar) == b) {
            changed = changed || w->scroll[b].enabled != enable;
            w->scroll[b].enabled = enable;
        }
    }
    return changed ? TRUE : FALSE;
}

BOOL ScrollWindow(HWND hwnd, int, int, const RECT*, const RECT*) {
    return InvalidateRect(hwnd, nullptr, FALSE);
}

BOOL SdIsScrollBarShown(HWND hwnd, int bar) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = ws().find(hwnd);
    return w && validBar(bar) && w->scroll[bar].visible ? TRUE : FALSE;
}

BOOL SdIsScrollBarEnabled(HWND hwnd, int bar) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = ws().find(hwnd);
    return w && validBar(bar) && w->scroll[bar].visible && w->scroll[bar].enabled ? TRUE : FALSE;
}

} // extern "C"
