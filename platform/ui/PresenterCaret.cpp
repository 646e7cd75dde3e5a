// The presenter's caret (see Presenter_internal.h): while the owner thread's loop is quiet, the
// blinks of the caret in the edit with the keyboard are drawn alone, from the pixels of the last
// blinks where they can be, and the loop sleeps until the next blink or look is due.

#include "platform/ui/Presenter_internal.h"

#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include "platform/base/SystemInfo.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sdui {
namespace presenting {

// While the loop is quiet, it looks at every window this often at least, caret or not.
constexpr ULONGLONG kQuietLookMs = 1000;

namespace {

// The pixels of `picture` in `r` (picture coordinates), row by row; empty when `r` does not lie
// wholly in the picture.
std::vector<uint32_t> pixelsIn(const WindowPicture& picture, RECT r) {
    std::vector<uint32_t> out;
    if (r.left < 0 || r.top < 0 || r.right > picture.width || r.bottom > picture.height ||
        r.right <= r.left || r.bottom <= r.top)
        return out;
    out.reserve(static_cast<size_t>((r.right - r.left) * (r.bottom - r.top)));
    for (LONG y = r.top; y < r.bottom; ++y) {
        const auto row = picture.pixels.begin() + static_cast<ptrdiff_t>(y) * picture.width;
        out.insert(out.end(), row + r.left, row + r.right);
    }
    return out;
}

// The caret's blink drawn from the pixels kept: the picture shows one phase in the caret's
// rectangle and gets the other. False, the picture unchanged, when it shows neither (it was drawn
// anew meanwhile).
bool swapPixels(WindowPicture& picture, const PresenterState::CaretPixels& caret) {
    const std::vector<uint32_t> now = pixelsIn(picture, caret.rect);
    const std::vector<uint32_t>* next = nullptr;
    if (!now.empty() && now == caret.after)
        next = &caret.before;
    else if (!now.empty() && now == caret.before)
        next = &caret.after;
    if (next == nullptr)
        return false;
    const RECT& r = caret.rect;
    const auto width = static_cast<size_t>(r.right - r.left);
    for (LONG y = r.top; y < r.bottom; ++y)
        std::copy_n(next->begin() + static_cast<ptrdiff_t>(static_cast<size_t>(y - r.top) * width), width,
                    picture.pixels.begin() + static_cast<ptrdiff_t>(y) * picture.width + r.left);
    return true;
}

// A caret blinks on the display: the window with the keyboard is an edit with no text selected.
bool caretShows() {
    const HWND focus = GetFocus();
    if (focus == nullptr || !isClass(focus, "Edit"))
        return false;
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    const std::shared_ptr<Window> w = ws().find(focus);
    return w && w->control.selStart == w->control.selEnd;
}

} // namespace

// True while the owner thread's loop is quiet: its display's input wakes it, no input came of
// late, no change waits for a picture, no menu is open and no button is held, and a person (not a
// script) works the windows.
bool quietLoop() {
    constexpr ULONGLONG kLivelyMs = 250;
    const PresenterState& p = presenterState();
    return p.picked.load(std::memory_order_acquire) && p.thread == std::this_thread::get_id() && p.running &&
           p.wokenByInput && !p.picturesWait && sharedState().menu == nullptr && !buttonHeld() &&
           GetTickCount64() - p.activeAt >= kLivelyMs && ScriptedUser::personAtScreen();
}

// A blink of the caret drawn alone: while the loop is quiet and has taken no message since its last
// look at the windows, and every window shows as it did then, only the edit with the keyboard is
// looked at, and the display is sent the caret's pixels (swapped from the last blinks' where the
// edit shows what it showed then, else drawn). A blink then costs what its rectangle costs, not a
// look at every window and everything in them, which the loop takes at its quiet pace
// (kQuietLookMs). False when the windows must be looked at now.
bool blinkAlone(SharedState& s, ULONGLONG now) {
    PresenterState& p = presenterState();
    if (p.lookedAt == 0 || messagesTaken() != p.takenAtLook || !quietLoop())
        return false;
    // The look due at the quiet pace comes after the blink, and finds the edit as it shows.
    const bool lookDue = now - p.lookedAt >= kQuietLookMs;
    const HWND edit = GetFocus();
    const HWND root = edit != nullptr ? GetAncestor(edit, GA_ROOT) : nullptr;
    const auto found = root != nullptr ? s.shown.find(root) : s.shown.end();
    if (found == s.shown.end() || !found->second.visible || found->second.changed ||
        found->second.picture.pixels.empty() || !caretBlinksIn(edit, root))
        return false;
    const ShownChange change = takeShownChange(edit);
    if (change == ShownChange::None)
        return !lookDue; // woken before the blink, or by the display: nothing to draw
    for (const auto& [hwnd, visible] : topLevelWindows()) {
        const auto shown = s.shown.find(hwnd);
        if (visible != (shown != s.shown.end() && shown->second.visible)) {
            markChanged(edit, /*invalidate=*/false); // the look draws it with the windows
            return false;
        }
    }
    WindowPicture& picture = found->second.picture;
    PresenterState::CaretPixels& caret = p.caret;
    RECT redrawn{};
    if (change == ShownChange::CaretBlink && caret.edit == edit && caret.revision == shownRevision(edit) &&
        swapPixels(picture, caret)) {
        redrawn = caret.rect;
    } else {
        // The edit drawn alone; where its caret's blink changed it, and how, is kept for the next
        // blinks.
        caret = PresenterState::CaretPixels{};
        RECT outer{}, place{};
        GetWindowRect(root, &outer);
        GetWindowRect(edit, &place);
        place = RECT{place.left - outer.left, place.top - outer.top, place.right - outer.left,
                     place.bottom - outer.top};
        const std::vector<uint32_t> before = pixelsIn(picture, place);
        if (!drawChanges(root, {edit}, picture, &redrawn)) {
            markChanged(edit, /*invalidate=*/false); // the look draws it with its window
            return false;
        }
        if (change == ShownChange::CaretBlink && !before.empty() && redrawn.right > redrawn.left &&
            redrawn.bottom > redrawn.top) {
            caret.edit = edit;
            caret.revision = shownRevision(edit);
            caret.rect = redrawn;
            caret.after = pixelsIn(picture, redrawn);
            caret.before = caret.after;
            for (LONG y = redrawn.top; y < redrawn.bottom; ++y) {
                for (LONG x = redrawn.left; x < redrawn.right; ++x)
                    caret.before[static_cast<size_t>((y - redrawn.top) * (redrawn.right - redrawn.left) +
                                                     (x - redrawn.left))] =
                        before[static_cast<size_t>((y - place.top) * (place.right - place.left) +
                                                   (x - place.left))];
            }
        }
    }
    if (redrawn.right > redrawn.left && redrawn.bottom > redrawn.top) {
        if (s.lib.showPart != nullptr)
            s.lib.showPart(idOf(root), picture.pixels.data(), picture.width, picture.height, redrawn.left,
                           redrawn.top, redrawn.right, redrawn.bottom);
        else
            s.lib.show(idOf(root), picture.pixels.data(), picture.width, picture.height);
    }
    return !lookDue;
}

// When the next blink or look of a quiet loop is due.
ULONGLONG nextDue(ULONGLONG now) {
    const PresenterState& p = presenterState();
    ULONGLONG due = p.lookedAt + kQuietLookMs;
    if (caretShows()) {
        if (const ULONGLONG blink = caretPhaseLeftMs())
            due = std::min(due, now + blink);
    }
    return due;
}

// How long the owner thread's idle loop sleeps when no message comes. While the display's input
// wakes it, the loop sleeps until the next thing it must draw: the caret's next blink, or a change
// waiting for its window's turn; shortly after input or a picture, and while a person's scripted
// stand-in plays, it looks every 20 ms as it always did.
ULONGLONG idleWait() {
    constexpr ULONGLONG kShortMs = 20;
    if (!quietLoop())
        return kShortMs;
    const ULONGLONG blink = caretShows() ? caretPhaseLeftMs() : 0;
    return blink > 0 ? std::clamp<ULONGLONG>(blink + 1, kShortMs, kQuietLookMs) : kQuietLookMs;
}

} // namespace presenting
} // namespace sdui
