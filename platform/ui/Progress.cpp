// Progress bars.

#include "platform/ui/Controls_internal.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cstdint>

namespace sdui {

namespace {

// The bar's range, step and position.
LRESULT progressState(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return withWindow(hwnd, LRESULT{0}, [&](Window& w) -> LRESULT {
        ControlState& c = w.control;
        // The ends are kept as the program gave them, perhaps reversed, while std::clamp needs
        // them in order: a range of 100 to 0 gives lo 0 and hi 100.
        int lo = std::min(c.rangeLow, c.rangeHigh);
        int hi = std::max(c.rangeLow, c.rangeHigh);
        // Takes 64 bits so that a position plus a delta or step cannot overflow before it is cut
        // to the range.
        auto clampPos = [&](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, lo, hi)); };
        // Every change shows at the next picture.
        if (msg != PBM_GETRANGE && msg != PBM_GETPOS)
            markChanged(w, /*invalidate=*/true);
        // Answers the old ends packed as 16-bit halves, so an old high end of 70000 comes back as
        // 4464. `lo` and `hi` must be set before clampPos runs, as it reads them by reference:
        // position 80 becomes 50 under a new range of 0 to 50.
        auto setRange = [&](int low, int high) {
            LRESULT old = MAKELONG(static_cast<WORD>(c.rangeLow), static_cast<WORD>(c.rangeHigh));
            c.rangeLow = low;
            c.rangeHigh = high;
            lo = std::min(low, high);
            hi = std::max(low, high);
            c.pos = clampPos(c.pos);
            return old;
        };
        switch (msg) {
        case PBM_SETRANGE:
            // Each end is an unsigned 16-bit half here; only PBM_SETRANGE32 can set negative or
            // larger ends.
            return setRange(LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)));
        case PBM_SETRANGE32:
            return setRange(static_cast<int>(wParam), static_cast<int>(lParam));
        case PBM_GETRANGE:
            if (lParam != 0) {
                auto* range = reinterpret_cast<PBRANGE*>(lParam);
                range->iLow = c.rangeLow;
                range->iHigh = c.rangeHigh;
            }
            return wParam ? c.rangeLow : c.rangeHigh;
        case PBM_SETPOS: {
            int old = c.pos;
            c.pos = clampPos(static_cast<int>(wParam));
            return old;
        }
        case PBM_DELTAPOS: {
            int old = c.pos;
            c.pos = clampPos(int64_t{c.pos} + static_cast<int>(wParam));
            return old;
        }
        case PBM_GETPOS:
            return c.pos;
        case PBM_SETSTEP: {
            int old = c.step;
            c.step = static_cast<int>(wParam);
            return old;
        }
        case PBM_STEPIT: {
            // Stepping past the end starts again from the beginning of the range.
            int old = c.pos;
            const int64_t next = int64_t{c.pos} + c.step;
            // With range 0 to 100, position 95 and step 10, next is 105 and the bar goes to 0 + 5
            // - 1 = 4; a next of 101 lands on 0. A negative step stops at lo.
            c.pos = clampPos(next > hi ? int64_t{lo} + (next - hi) - 1 : next);
            return old;
        }
        default:
            return 0;
        }
    });
}

} // namespace

LRESULT progressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg < PBM_SETRANGE || msg > PBM_GETPOS)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    // The state changes first, so that the picture drawn below has the new position.
    const LRESULT result = progressState(hwnd, msg, wParam, lParam);
    // The bar shows its new length at once, as the system's bar does while its program works on.
    if (msg != PBM_GETRANGE && msg != PBM_GETPOS)
        showAtOnce(hwnd, false);
    return result;
}

} // namespace sdui
