// The standard scroll bars kept in each window's record, the scroll-bar control, and a person's
// work with either: the arrows, the track and the thumb.

#include "platform/ui/scrollbars.h"

#include "platform/base/LastError.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <strings.h>

#include <algorithm>

namespace {

using sdui::ScrollBarState;
using sdui::ws;

/// Keeps page and position inside the range: the page no larger than the range's size, the
/// position from min to max - page + 1 (to max for a page of 0 or 1).
void clampBar(ScrollBarState& b) {
    // Computed in long long because a range from INT_MIN to INT_MAX holds more values than an int
    // can count.
    const long long size = static_cast<long long>(b.max) - b.min + 1;
    if (size <= 0) {
        b.page = 0;
    } else if (b.page > static_cast<unsigned long long>(size)) {
        b.page = static_cast<UINT>(size);
    }
    const long long last = sdui::lastScrollPos(b.max, b.page);
    // With a range of 0 to 100 and a page of 10 the last position is 91, so a position of 95
    // becomes 91. The inner max keeps the upper bound from falling below min, which std::clamp
    // requires.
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
        // Leaving when nothing changes also ends a possible loop: a WM_SIZE handler that sets the
        // scroll range comes back here, and no second WM_SIZE goes out once the bar has settled.
        if (!w || w->scroll[bar].visible == show)
            return;
        w->scroll[bar].visible = show;
        const DWORD style = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
        w->style = show ? (w->style | style) : (w->style & ~style);
        markChanged(*w, /*invalidate=*/true);
        changed = true;
    }
    // Sent after the lock's scope has closed, because the window's procedure runs inside
    // SendMessageA and may take as long as it likes. The client size is read only now, with the
    // new style in place.
    if (changed && GetClientRect(hwnd, &client))
        SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

bool validBar(int bar) {
    return bar == SB_HORZ || bar == SB_VERT;
}

bool isScrollBarControl(const sdui::Window& w) {
    return w.windowClass != nullptr && strcasecmp(w.windowClass->name.c_str(), "ScrollBar") == 0;
}

/// A bar the calls may name for this window: its own two, or SB_CTL of a scroll-bar control.
bool validBarOf(const sdui::Window& w, int bar) {
    // SB_CTL on any other window is refused, although each window's record has an entry for it.
    return validBar(bar) || (bar == SB_CTL && isScrollBarControl(w));
}

} // namespace

extern "C" {

// Stores the fields named in the mask, clamps them together and returns the position that results,
// which may differ from the one asked for. Whether the bar is to appear or vanish is only decided
// under the lock; setShown does it afterwards, since it sends a message.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL) {
    if (!(validBar(bar) || bar == SB_CTL) || info == nullptr) {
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
        if (!validBarOf(*w, bar)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        ScrollBarState& b = w->scroll[bar];
        markChanged(*w, /*invalidate=*/true);
        if (info->fMask & SIF_RANGE) {
            b.min = info->nMin;
            // A maximum below the minimum collapses to the minimum, leaving a range of one value,
            // which counts below as needing no bar.
            b.max = std::max(info->nMin, info->nMax);
        }
        if (info->fMask & SIF_PAGE)
            b.page = info->nPage;
        if (info->fMask & SIF_POS)
            b.pos = info->nPos;
        // Clamping waits until all the fields are in, so a position is judged by the range that
        // came with it: going from 0..10 to 0..500 with position 300 keeps 300.
        clampBar(b);
        pos = b.pos;
        if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
            // A range wider than the page needs the bar; one that fits does without it.
            const long long size = static_cast<long long>(b.max) - b.min + 1;
            // For a range of 0 to 99, a page of 100 shows everything and needs no bar, while a
            // page of 99 still needs one. A needed bar is also enabled again, even after
            // EnableScrollBar turned it off. A call that sets the position alone skips this block
            // and leaves visibility as it is.
            const bool needed = b.max > b.min && size > static_cast<long long>(b.page);
            show = needed;
            hide = !needed && !(info->fMask & SIF_DISABLENOSCROLL);
            disable = !needed && (info->fMask & SIF_DISABLENOSCROLL);
            if (needed)
                b.enabled = true;
            else if (disable)
                b.enabled = false;
        }
        if (bar == SB_CTL)
            return pos; // a control stays shown: it is a window of its own
    }
    // With SIF_DISABLENOSCROLL a bar that isn't needed stays on the window, disabled, so the
    // client area keeps its size. The position returned was taken under the lock, so a WM_SIZE
    // handler that moves the bar does not alter it.
    if (show || disable)
        setShown(hwnd, bar, true);
    else if (hide)
        setShown(hwnd, bar, false);
    return pos;
}

// Fills in only the fields the mask asks for and leaves the caller's other values alone. The
// caller must set cbSize exactly. A hidden bar answers like a shown one, as its state is kept.
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
    if (!(validBar(bar) || bar == SB_CTL) || info == nullptr || info->cbSize != sizeof(SCROLLINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = ws().find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!validBarOf(*w, bar)) {
        SetLastError(ERROR_INVALID_PARAMETER);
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
    // The track position is the one under a dragged thumb and may run ahead of nPos. It is given
    // as a full int, unlike the one in the scroll message, which has 16 bits.
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = b.trackPos;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    // The old position has to be read before SetScrollInfo overwrites it. A failed read gives 0,
    // the same as a real position of 0.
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
    // The window is checked here because SetScrollInfo returns a position, from which failure
    // can't be told. The page is kept, and the new range may show or hide a standard bar.
    if (!(validBar(bar) || bar == SB_CTL) || !IsWindow(hwnd))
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
    // Each bar whose visibility changes sends its own WM_SIZE. If the first one's handler destroys
    // the window, the second setShown finds no record and does nothing.
    if (bar == SB_HORZ || bar == SB_BOTH)
        setShown(hwnd, SB_HORZ, show != FALSE);
    if (bar == SB_VERT || bar == SB_BOTH)
        setShown(hwnd, SB_VERT, show != FALSE);
    return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = ws().find(hwnd);
    if (!w || !(validBarOf(*w, static_cast<int>(bar)) || bar == SB_BOTH))
        return FALSE;
    // A bar has a single enabled flag, so a request to disable just one arrow disables the whole
    // bar. The result is TRUE only if some flag really changed.
    const bool enable = arrows == ESB_ENABLE_BOTH;
    bool changed = false;
    markChanged(*w, /*invalidate=*/true);
    for (int b : {SB_HORZ, SB_VERT, SB_CTL}) {
        if (bar == SB_BOTH || static_cast<int>(bar) == b) {
            changed = changed || w->scroll[b].enabled != enable;
            w->scroll[b].enabled = enable;
        }
    }
    return changed ? TRUE : FALSE;
}

BOOL ScrollWindow(HWND hwnd, int, int, const RECT*, const RECT*) {
    // No pixels are moved: the distances and rectangles are ignored and the whole client area is
    // marked for repainting, so the window has to draw its content at the new position itself.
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
    // A control is judged by its enabled flag and the window's own WS_DISABLED. Its visible flag
    // is left out, since SetScrollInfo returns before it would set that for SB_CTL.
    if (w && bar == SB_CTL && isScrollBarControl(*w))
        return w->scroll[SB_CTL].enabled && !(w->style & WS_DISABLED) ? TRUE : FALSE;
    return w && validBar(bar) && w->scroll[bar].visible && w->scroll[bar].enabled ? TRUE : FALSE;
}

} // extern "C"

namespace sdui {

int scrolledFirstLine(int first, UINT code, int page, int count, int trackPos) {
    switch (code) {
    case SB_LINEUP:
        return first - 1;
    case SB_LINEDOWN:
        return first + 1;
    case SB_PAGEUP:
        return first - page;
    case SB_PAGEDOWN:
        return first + page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        return trackPos;
    case SB_TOP:
        return 0;
    case SB_BOTTOM:
        return count;
    default:
        return first;
    }
}

// Lays out arrows, track and thumb in pixels from the bar's start. For length 200, arrows of 16,
// range 0 to 99, page 25 and position 30, the track is 168 and the thumb 168 * 25 / 100 = 42, if
// that is no less than kMinScrollThumb. The 126 pixels left over stand for positions 0 to 75, so
// the offset is 126 * 30 / 75 = 50 and the thumb starts at 66.
ScrollBarParts scrollBarParts(const ScrollBarState& b, bool enabled, int length, int arrowMetric) {
    ScrollBarParts parts;
    parts.length = std::max(0, length);
    // On a bar too short for both arrows they share its length: 20 pixels with a metric of 16
    // gives two arrows of 10 and no track.
    parts.arrow = std::min(std::max(0, arrowMetric), parts.length / 2);
    const long long track = parts.length - 2LL * parts.arrow;
    const long long size = static_cast<long long>(b.max) - b.min + 1;
    // Returning here leaves the thumb unset, which partAt takes as a track that can't be pressed.
    // The test against kMinScrollThumb also keeps the bounds of the clamp below in order.
    if (!enabled || b.max <= b.min || track < kMinScrollThumb)
        return parts;
    const long long thumb =
        std::clamp<long long>(track * std::max<long long>(b.page, 1) / size, kMinScrollThumb, track);
    const long long span = lastScrollPos(b.max, b.page) - b.min;
    // When the page covers the range there is a single position, so span is 0 and the thumb stays
    // at the track's start instead of dividing by zero.
    const long long offset =
        span > 0 ? (track - thumb) * (std::clamp<long long>(b.pos, b.min, b.min + span) - b.min) / span : 0;
    parts.thumbStart = parts.arrow + static_cast<int>(offset);
    parts.thumbLength = static_cast<int>(thumb);
    return parts;
}

namespace {

constexpr UINT_PTR kRepeatTimer = 0xFFF0; // the held arrow's or track's repeat, on the bar's window
constexpr UINT kFirstRepeatMs = 300;      // the button held this long starts the repeat
constexpr UINT kRepeatMs = 50;

enum class Part { None, LineUp, PageUp, Thumb, PageDown, LineDown };

/// A bar as it lies on the screen now: its rectangle, its direction and its parts.
struct BarOnScreen {
    RECT rect{};
    bool horizontal = false;
    ScrollBarState state;
    ScrollBarParts parts;
};

// Copies the bar's state under the lock and then works out its rectangle in screen coordinates. It
// fails for a window that is gone or a hidden standard bar; a disabled bar succeeds but has no
// thumb.
bool barOnScreen(HWND hwnd, int bar, BarOnScreen* out) {
    bool enabled = false;
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        auto w = ws().find(hwnd);
        if (!w)
            return false;
        out->state = w->scroll[bar];
        out->horizontal = bar == SB_HORZ || (bar == SB_CTL && (w->style & SBS_VERT) == 0);
        enabled = out->state.enabled && !(w->style & WS_DISABLED);
    }
    if (bar == SB_CTL) {
        if (!GetWindowRect(hwnd, &out->rect))
            return false;
    } else {
        if (!out->state.visible)
            return false;
        RECT client{};
        GetClientRect(hwnd, &client);
        POINT at{0, 0};
        ClientToScreen(hwnd, &at);
        // A standard bar lies just outside the client area, so the horizontal one begins at the
        // client's bottom edge and the vertical one at its right edge.
        out->rect = out->horizontal
                        ? RECT{at.x, at.y + client.bottom, at.x + client.right,
                               at.y + client.bottom + GetSystemMetrics(SM_CYHSCROLL)}
                        : RECT{at.x + client.right, at.y,
                               at.x + client.right + GetSystemMetrics(SM_CXVSCROLL), at.y + client.bottom};
    }
    const int length = out->horizontal ? out->rect.right - out->rect.left : out->rect.bottom - out->rect.top;
    out->parts = scrollBarParts(out->state, enabled, length,
                                GetSystemMetrics(out->horizontal ? SM_CXHSCROLL : SM_CYVSCROLL));
    return true;
}

/// How far along the bar a screen point lies.
int alongBar(const BarOnScreen& b, POINT screen) {
    return b.horizontal ? screen.x - b.rect.left : screen.y - b.rect.top;
}

// Each part includes its first pixel but not the one after its last. With the thumb at 66, 42
// long, on a bar of 200 with arrows of 16: 0 to 15 is LineUp, 16 to 65 PageUp, 66 to 107 Thumb,
// 108 to 183 PageDown and 184 to 199 LineDown.
Part partAt(const BarOnScreen& b, POINT screen) {
    const int across = b.horizontal ? screen.y - b.rect.top : screen.x - b.rect.left;
    const int thickness = b.horizontal ? b.rect.bottom - b.rect.top : b.rect.right - b.rect.left;
    const int along = alongBar(b, screen);
    const ScrollBarParts& p = b.parts;
    if (across < 0 || across >= thickness || along < 0 || along >= p.length)
        return Part::None;
    if (along < p.arrow)
        return Part::LineUp;
    if (along >= p.length - p.arrow)
        return Part::LineDown;
    if (p.thumbLength == 0)
        return Part::None; // a disabled track or one without room for the thumb takes nothing
    if (along < p.thumbStart)
        return Part::PageUp;
    if (along >= p.thumbStart + p.thumbLength)
        return Part::PageDown;
    return Part::Thumb;
}

UINT codeOf(Part part) {
    switch (part) {
    case Part::LineUp:
        return SB_LINEUP;
    case Part::PageUp:
        return SB_PAGEUP;
    case Part::PageDown:
        return SB_PAGEDOWN;
    case Part::LineDown:
        return SB_LINEDOWN;
    default:
        return SB_ENDSCROLL;
    }
}

/// The requests of a bar go to its window, or for a control to its parent with the control named.
struct Requests {
    HWND hwnd = nullptr;
    HWND to = nullptr;
    UINT message = 0;
    LPARAM control = 0;

    Requests(HWND window, int bar, bool horizontal) : hwnd(window) {
        // Target and direction are fixed when the object is built and hold for a whole drag. An
        // lParam of 0 tells the receiver that the request comes from a standard bar.
        to = bar == SB_CTL ? GetParent(window) : window;
        message = horizontal ? WM_HSCROLL : WM_VSCROLL;
        control = bar == SB_CTL ? reinterpret_cast<LPARAM>(window) : 0;
    }
    void send(UINT code, int pos = 0) const {
        // The target is checked on each send because handling an earlier request may have
        // destroyed it. The message has room for only 16 bits of the position: 70000 arrives as
        // 4464, so a receiver with a long range should read SIF_TRACKPOS instead.
        if (to != nullptr && IsWindow(to))
            SendMessageA(to, message, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos & 0xFFFF)),
                         control);
    }
};

/// The position a thumb dragged so that its start lies `start` pixels along the bar stands for.
int thumbPosition(const BarOnScreen& b, int start) {
    const ScrollBarParts& p = b.parts;
    // This reverses scrollBarParts, rounding to the nearest position. With 126 pixels of room and
    // 75 positions, a start of 66 is offset 50, and (50 * 75 + 63) / 126 gives back 30. The room
    // is at least 1 so that a thumb filling the track doesn't divide by zero.
    const long long room = std::max(1, p.length - 2 * p.arrow - p.thumbLength);
    const long long span = std::max<long long>(0, lastScrollPos(b.state.max, b.state.page) - b.state.min);
    const long long offset = std::clamp<long long>(start - p.arrow, 0, room);
    return static_cast<int>(b.state.min + (offset * span + room / 2) / room);
}

} // namespace

// Runs a message loop of its own from the press until the button is released, the capture is lost,
// the window goes or the program quits. It only sends requests and records trackPos; the bar's
// position changes when the receiver sets it.
void trackScrollBar(HWND hwnd, int bar, POINT screen) {
    BarOnScreen b;
    if (!SdIsScrollBarEnabled(hwnd, bar) || !barOnScreen(hwnd, bar, &b))
        return;
    const Part part = partAt(b, screen);
    if (part == Part::None)
        return;
    const Requests requests(hwnd, bar, b.horizontal);
    // The distance from the thumb's start to the pointer, kept through the drag so the thumb
    // doesn't jump. Pressed at 80 with the thumb at 66 the grip is 14, and a pointer at 90 then
    // means a start of 76. Used for the thumb alone.
    const int grip = alongBar(b, screen) - b.parts.thumbStart;
    // With the capture, moves and the release arrive even when the pointer has left the window,
    // and losing it is how the loop learns that the drag was broken off.
    SetCapture(hwnd);
    if (part == Part::Thumb) {
        // Until the first move, a reader of SIF_TRACKPOS gets the current position and not one
        // left over from an earlier drag.
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        if (auto w = ws().find(hwnd))
            w->scroll[bar].trackPos = w->scroll[bar].pos;
    } else {
        requests.send(codeOf(part));
        SetTimer(hwnd, kRepeatTimer, kFirstRepeatMs, nullptr);
    }
    POINT pointer = screen;
    while (IsWindow(hwnd) && GetCapture() == hwnd) {
        MSG m{};
        if (!GetMessageA(&m, nullptr, 0, 0)) {
            // The quit message has been taken from the queue here, so without posting it again the
            // outer loop would run on.
            PostQuitMessage(static_cast<int>(m.wParam)); // for the loop outside
            break;
        }
        if (m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == kRepeatTimer) {
            // Setting the same timer again replaces its period, so the first wait of 300 ms is
            // followed by repeats every 50 ms.
            SetTimer(hwnd, kRepeatTimer, kRepeatMs, nullptr);
            // Held over the same part: an arrow steps again, the track pages until the thumb
            // reaches the pointer.
            BarOnScreen now;
            // The bar is measured anew because the last request may have moved the thumb. The
            // timer keeps running when nothing is sent, so stepping resumes if the pointer comes
            // back to the part.
            if (barOnScreen(hwnd, bar, &now) && partAt(now, pointer) == part)
                requests.send(codeOf(part));
            continue;
        }
        const bool move = m.message == WM_MOUSEMOVE, release = m.message == WM_LBUTTONUP;
        if ((move || release) && m.hwnd == hwnd) {
            // The casts to short keep the sign: under capture a pointer 5 pixels left of the
            // client area comes as 0xFFFB, which must read as -5 and not 65531.
            pointer = POINT{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(m.lParam))),
                            static_cast<short>(HIWORD(static_cast<DWORD_PTR>(m.lParam)))};
            ClientToScreen(hwnd, &pointer);
            if (part == Part::Thumb) {
                BarOnScreen now;
                if (barOnScreen(hwnd, bar, &now)) {
                    // Range and page are read again for each move, so a receiver may change them
                    // during the drag. trackPos is stored before the request goes out, because the
                    // receiver may ask for it while handling the message.
                    const int pos = thumbPosition(now, alongBar(now, pointer) - grip);
                    {
                        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
                        if (auto w = ws().find(hwnd))
                            w->scroll[bar].trackPos = pos;
                    }
                    requests.send(release ? SB_THUMBPOSITION : SB_THUMBTRACK, pos);
                }
            }
            if (release)
                break;
            continue;
        }
        // Everything else is dispatched as usual, so painting and other windows carry on during
        // the drag. Their handlers may destroy this window or take the capture, which the loop's
        // condition then notices.
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    if (IsWindow(hwnd)) {
        KillTimer(hwnd, kRepeatTimer);
        // The capture may belong to another window by now, and that one must keep it.
        if (GetCapture() == hwnd)
            ReleaseCapture();
    }
    // Sent on every way out of the loop, so the receiver can rely on it as the end of the
    // scrolling.
    requests.send(SB_ENDSCROLL);
}

LRESULT scrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        // A new control's range is 0 to 100.
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        if (auto w = ws().find(hwnd))
            w->scroll[SB_CTL] = ScrollBarState{0, 100, 0, 0, 0, false, true};
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    case WM_LBUTTONDOWN:
    // A quick second press can arrive as a double click; treating it as a press lets rapid clicks
    // on an arrow each count.
    case WM_LBUTTONDBLCLK: {
        if (!acceptsInput(hwnd))
            return 0;
        if ((GetWindowLongA(hwnd, GWL_STYLE) & WS_TABSTOP) && GetFocus() != hwnd)
            SetFocus(hwnd);
        POINT at{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                 static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
        ClientToScreen(hwnd, &at);
        // Returns only when the drag is over, by which time the control may have been destroyed,
        // so nothing after it touches the window.
        trackScrollBar(hwnd, SB_CTL, at);
        return 0;
    }
    case WM_KEYDOWN: {
        // The keys of a focused bar: the arrows step a line, Page Up and Down a page, Home and End
        // go to the ends.
        UINT code = SB_ENDSCROLL;
        switch (wParam) {
        case VK_UP:
        case VK_LEFT:
            code = SB_LINEUP;
            break;
        case VK_DOWN:
        case VK_RIGHT:
            code = SB_LINEDOWN;
            break;
        case VK_PRIOR:
            code = SB_PAGEUP;
            break;
        case VK_NEXT:
            code = SB_PAGEDOWN;
            break;
        case VK_HOME:
            code = SB_TOP;
            break;
        case VK_END:
            code = SB_BOTTOM;
            break;
        default:
            return 0;
        }
        if (!SdIsScrollBarEnabled(hwnd, SB_CTL))
            return 0;
        // As with the mouse, the key only asks: the parent gets the request and then SB_ENDSCROLL,
        // and has to set the new position itself.
        const Requests requests(hwnd, SB_CTL, (GetWindowLongA(hwnd, GWL_STYLE) & SBS_VERT) == 0);
        requests.send(code);
        requests.send(SB_ENDSCROLL);
        return 0;
    }
    case WM_GETDLGCODE:
        // Without this a dialog would use the arrow keys to move the focus between its controls,
        // and they would not reach WM_KEYDOWN above.
        return DLGC_WANTARROWS;
    case SBM_SETPOS:
        return SetScrollPos(hwnd, SB_CTL, static_cast<int>(wParam), static_cast<BOOL>(lParam));
    case SBM_GETPOS:
        return GetScrollPos(hwnd, SB_CTL);
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        const int previous = GetScrollPos(hwnd, SB_CTL);
        SetScrollRange(hwnd, SB_CTL, static_cast<int>(wParam), static_cast<int>(lParam),
                       msg == SBM_SETRANGEREDRAW);
        return previous;
    }
    case SBM_GETRANGE: {
        int low = 0, high = 0;
        GetScrollRange(hwnd, SB_CTL, &low, &high);
        // Either pointer may be zero if the caller wants just one end. Both values stay 0 when the
        // range can't be read.
        if (wParam != 0)
            *reinterpret_cast<LPINT>(wParam) = low;
        if (lParam != 0)
            *reinterpret_cast<LPINT>(lParam) = high;
        return 0;
    }
    case SBM_ENABLE_ARROWS:
        return EnableScrollBar(hwnd, SB_CTL, static_cast<UINT>(wParam));
    case SBM_SETSCROLLINFO:
        return SetScrollInfo(hwnd, SB_CTL, reinterpret_cast<LPCSCROLLINFO>(lParam),
                             static_cast<BOOL>(wParam));
    case SBM_GETSCROLLINFO:
        return GetScrollInfo(hwnd, SB_CTL, reinterpret_cast<LPSCROLLINFO>(lParam));
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace sdui
