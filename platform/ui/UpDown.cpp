// The up-down control: a pair of arrows that step a position in a range, with an optional buddy
// window (an edit beside it) that shows the position and, with UDS_ARROWKEYS, steps it with the
// arrow keys.
//
// A step asks the parent first (UDN_DELTAPOS, a non-zero answer refuses it), then moves the
// position, writes it into the buddy (UDS_SETBUDDYINT) and tells the parent with WM_VSCROLL (or
// WM_HSCROLL for UDS_HORZ) SB_THUMBPOSITION; releasing the arrow ends with SB_ENDSCROLL. An arrow
// held down steps again after a pause, then at a steady rate, while the pointer stays on it.

#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/scrollbars.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <strings.h>

namespace sdui {
namespace {

constexpr UINT_PTR kStepTimer = 1;
constexpr UINT kFirstStepRepeatMs = 500;
constexpr UINT kStepRepeatMs = 100;

template <typename Fn, typename R> R withUpDown(HWND hwnd, R fallback, Fn fn) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    std::shared_ptr<Window> w = ws().find(hwnd);
    return w ? fn(*w) : fallback;
}

DWORD upDownStyle(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
}

bool isHorizontal(HWND hwnd) {
    return (upDownStyle(hwnd) & UDS_HORZ) != 0;
}

struct Range {
    int low = 0;  // the position at the down (left) arrow's end
    int high = 0; // the position at the up (right) arrow's end
};

Range rangeOf(HWND hwnd) {
    return withUpDown(hwnd, Range{}, [](Window& w) {
        return Range{w.control.rangeLow, w.control.rangeHigh};
    });
}

int clampToRange(int value, Range r) {
    return std::clamp(value, std::min(r.low, r.high), std::max(r.low, r.high));
}

void writeBuddy(HWND hwnd) {
    HWND buddy = nullptr;
    int pos = 0;
    withUpDown(hwnd, 0, [&](Window& w) {
        buddy = w.control.buddy;
        pos = w.control.pos;
        return 0;
    });
    if (buddy != nullptr && (upDownStyle(hwnd) & UDS_SETBUDDYINT) && IsWindow(buddy)) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", pos);
        SetWindowTextA(buddy, text);
    }
}

// With UDS_SETBUDDYINT the buddy's text is the position: a number typed there is where a step
// starts from (a text that is no number leaves the position as it was).
void readBuddy(HWND hwnd) {
    HWND buddy = withUpDown(hwnd, HWND{}, [](Window& w) { return w.control.buddy; });
    if (buddy == nullptr || !(upDownStyle(hwnd) & UDS_SETBUDDYINT) || !IsWindow(buddy))
        return;
    char text[32] = {};
    GetWindowTextA(buddy, text, sizeof text);
    std::string digits;
    for (const char* p = text; *p != 0; ++p) {
        if (*p != ',') // thousands separators
            digits.push_back(*p);
    }
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, 10);
    if (digits.empty() || end == digits.c_str() || *end != '\0' || errno != 0 || value < INT_MIN ||
        value > INT_MAX)
        return;
    const Range r = rangeOf(hwnd);
    withUpDown(hwnd, 0, [&](Window& w) {
        w.control.pos = clampToRange(static_cast<int>(value), r);
        return 0;
    });
}

// Takes the buddy: with UDS_ALIGNRIGHT (UDS_ALIGNLEFT) the control moves to the buddy's right
// (left) edge inside the buddy's former place, as tall as the buddy, and the buddy narrows by the
// control's width.
void attachBuddy(HWND hwnd, HWND buddy) {
    withUpDown(hwnd, 0, [&](Window& w) {
        w.control.buddy = buddy;
        return 0;
    });
    const DWORD style = upDownStyle(hwnd);
    if (buddy == nullptr || !IsWindow(buddy) || !(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) ||
        GetParent(buddy) != GetParent(hwnd))
        return;
    RECT b{}, mine{};
    GetWindowRect(buddy, &b);
    GetWindowRect(hwnd, &mine);
    HWND parent = GetParent(hwnd);
    if (parent != nullptr) {
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&b), 2);
    }
    const LONG width = std::min<LONG>(mine.right - mine.left, std::max<LONG>(0, b.right - b.left - 1));
    const LONG height = b.bottom - b.top;
    const bool right = (style & UDS_ALIGNRIGHT) != 0;
    SetWindowPos(buddy, nullptr, right ? b.left : b.left + width, b.top, (b.right - b.left) - width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(hwnd, nullptr, right ? b.right - width : b.left, b.top, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Which arrow a client point is on: +1 the up (right) arrow, -1 the down (left) one.
int arrowAt(HWND hwnd, LPARAM point) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int x = static_cast<short>(LOWORD(static_cast<DWORD_PTR>(point)));
    const int y = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(point)));
    if (x < 0 || y < 0 || x >= client.right || y >= client.bottom)
        return 0;
    if (isHorizontal(hwnd))
        return x >= client.right / 2 ? 1 : -1;
    return y < client.bottom / 2 ? 1 : -1;
}

void setPressed(HWND hwnd, int arrow) {
    withUpDown(hwnd, 0, [&](Window& w) {
        if (w.control.upDownPressed != arrow)
            markChanged(w, /*invalidate=*/true);
        w.control.upDownPressed = arrow;
        return 0;
    });
}

} // namespace

void endUpDownSteps(HWND upDown) {
    if (HWND parent = GetParent(upDown); parent != nullptr && IsWindow(upDown))
        SendMessageA(parent, isHorizontal(upDown) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0),
                     reinterpret_cast<LPARAM>(upDown));
}

bool stepUpDown(HWND upDown, int arrows) {
    if (!IsWindow(upDown) || arrows == 0)
        return false;
    readBuddy(upDown);
    const Range r = rangeOf(upDown);
    // The up arrow moves toward the range's upper end, whichever way round the range is.
    const int delta = r.high >= r.low ? arrows : -arrows;
    NMUPDOWN nm{};
    nm.hdr.hwndFrom = upDown;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(upDown));
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = withUpDown(upDown, 0, [](Window& w) { return w.control.pos; });
    nm.iDelta = delta;
    HWND parent = GetParent(upDown);
    if (parent != nullptr &&
        SendMessageA(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)) != 0)
        return false;
    if (!IsWindow(upDown))
        return false;
    // The parent may have changed the step it was told of.
    const long long wanted = static_cast<long long>(nm.iPos) + nm.iDelta;
    const int lo = std::min(r.low, r.high), hi = std::max(r.low, r.high);
    int next = 0;
    if ((upDownStyle(upDown) & UDS_WRAP) && (wanted > hi || wanted < lo))
        next = wanted > hi ? lo : hi; // past one end: round to the other
    else
        next = static_cast<int>(std::clamp<long long>(wanted, lo, hi));
    withUpDown(upDown, 0, [&](Window& w) {
        w.control.pos = next;
        return 0;
    });
    writeBuddy(upDown);
    if (parent != nullptr && IsWindow(upDown))
        SendMessageA(parent, isHorizontal(upDown) ? WM_HSCROLL : WM_VSCROLL,
                     MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(next)), reinterpret_cast<LPARAM>(upDown));
    return true;
}

bool buddyArrowKey(HWND buddy, UINT key) {
    if (key != VK_UP && key != VK_DOWN)
        return false;
    HWND upDown = upDownOfBuddy(buddy);
    if (upDown == nullptr || !(upDownStyle(upDown) & UDS_ARROWKEYS) || !acceptsInput(upDown))
        return false;
    stepUpDown(upDown, key == VK_UP ? 1 : -1);
    endUpDownSteps(upDown);
    return true;
}

HWND upDownOfBuddy(HWND buddy) {
    HWND parent = GetParent(buddy);
    for (HWND child = parent != nullptr ? GetWindow(parent, GW_CHILD) : nullptr; child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        char cls[32] = {};
        GetClassNameA(child, cls, sizeof cls);
        if (strcasecmp(cls, UPDOWN_CLASSA) == 0 &&
            withUpDown(child, HWND{}, [](Window& w) { return w.control.buddy; }) == buddy)
            return child;
    }
    return nullptr;
}

LRESULT upDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        // The window made just before it (the previous in the dialog's order) is its buddy.
        if (upDownStyle(hwnd) & UDS_AUTOBUDDY)
            attachBuddy(hwnd, GetWindow(hwnd, GW_HWNDPREV));
        writeBuddy(hwnd);
        return 0;
    case UDM_SETRANGE:
    case UDM_SETRANGE32:
        withUpDown(hwnd, 0, [&](Window& w) {
            if (msg == UDM_SETRANGE) {
                w.control.rangeHigh = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
                w.control.rangeLow = static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)));
            } else {
                w.control.rangeLow = static_cast<int>(wParam);
                w.control.rangeHigh = static_cast<int>(lParam);
            }
            return 0;
        });
        return 0;
    case UDM_GETRANGE:
        return withUpDown(hwnd, LRESULT{0}, [](Window& w) {
            return static_cast<LRESULT>(
                MAKELONG(static_cast<WORD>(w.control.rangeHigh), static_cast<WORD>(w.control.rangeLow)));
        });
    case UDM_GETRANGE32:
        withUpDown(hwnd, 0, [&](Window& w) {
            if (wParam)
                *reinterpret_cast<int*>(wParam) = w.control.rangeLow;
            if (lParam)
                *reinterpret_cast<int*>(lParam) = w.control.rangeHigh;
            return 0;
        });
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        const int value = msg == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)))
                                            : static_cast<int>(lParam);
        const Range r = rangeOf(hwnd);
        const LRESULT old = withUpDown(hwnd, LRESULT{0}, [&](Window& w) {
            const int before = w.control.pos;
            w.control.pos = clampToRange(value, r);
            return static_cast<LRESULT>(before);
        });
        writeBuddy(hwnd);
        return old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32:
        return withUpDown(hwnd, LRESULT{0}, [](Window& w) { return static_cast<LRESULT>(w.control.pos); });
    case UDM_SETBUDDY: {
        HWND old = withUpDown(hwnd, HWND{}, [](Window& w) { return w.control.buddy; });
        attachBuddy(hwnd, reinterpret_cast<HWND>(wParam));
        writeBuddy(hwnd);
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
        return withUpDown(hwnd, LRESULT{0},
                          [](Window& w) { return reinterpret_cast<LRESULT>(w.control.buddy); });
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (!acceptsInput(hwnd))
            return 0;
        const int arrow = arrowAt(hwnd, lParam);
        if (arrow == 0)
            return 0;
        SetCapture(hwnd);
        withUpDown(hwnd, 0, [&](Window& w) {
            w.control.upDownHeld = arrow;
            return 0;
        });
        setPressed(hwnd, arrow);
        stepUpDown(hwnd, arrow);
        if (IsWindow(hwnd))
            SetTimer(hwnd, kStepTimer, kFirstStepRepeatMs, nullptr);
        return 0;
    }
    case WM_MOUSEMOVE:
        // Off its arrow the held arrow shows released and stops stepping; back on it, it goes on.
        if (GetCapture() == hwnd) {
            const int held = withUpDown(hwnd, 0, [](Window& w) { return w.control.upDownHeld; });
            setPressed(hwnd, arrowAt(hwnd, lParam) == held ? held : 0);
        }
        return 0;
    case WM_TIMER:
        if (wParam == kStepTimer) {
            if (GetCapture() != hwnd) {
                KillTimer(hwnd, kStepTimer);
                return 0;
            }
            SetTimer(hwnd, kStepTimer, kStepRepeatMs, nullptr);
            const int pressed = withUpDown(hwnd, 0, [](Window& w) { return w.control.upDownPressed; });
            if (pressed != 0)
                stepUpDown(hwnd, pressed);
        }
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == hwnd)
            ReleaseCapture(); // WM_CAPTURECHANGED ends the press
        return 0;
    case WM_CAPTURECHANGED: {
        KillTimer(hwnd, kStepTimer);
        const bool held = withUpDown(hwnd, false, [](Window& w) {
            const bool was = w.control.upDownHeld != 0;
            w.control.upDownHeld = 0;
            return was;
        });
        setPressed(hwnd, 0);
        if (held)
            endUpDownSteps(hwnd);
        return 0;
    }
    case WM_ENABLE:
        withUpDown(hwnd, 0, [](Window& w) {
            markChanged(w, /*invalidate=*/true);
            return 0;
        });
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace sdui
