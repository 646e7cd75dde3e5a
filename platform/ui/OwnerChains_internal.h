#pragma once
// The owner chains of top-level windows: who owns a window, and who owns that one, up to a window
// of no owner. A program may make a loop of owners (GWLP_HWNDPARENT on a top-level window sets its
// owner unchecked, SetParent refuses only the window itself and those under it): every walk up a
// chain stops after kMaxOwnerDepth windows.

#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <memory>
#include <mutex>

namespace sdui {

constexpr int kMaxOwnerDepth = 64; // owner chains are short; a cycle must not hang

// True when `hwnd` is `owner` or owned by it, through its owners. Takes the window system's mutex.
inline bool ownedBy(HWND hwnd, HWND owner) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    std::shared_ptr<Window> w = ws().find(hwnd);
    for (int depth = 0; w && depth < kMaxOwnerDepth; ++depth) {
        if (w->hwnd == owner)
            return true;
        if (w->owner == nullptr)
            return false;
        w = ws().find(w->owner);
    }
    return false;
}

// The first window up the owner chain from `first` (itself included) for which `found` holds; null
// when the chain ends, or has gone kMaxOwnerDepth windows up, without one. The chain is read through
// GetWindow: `found` runs without the window system's mutex.
template <class Found> HWND firstUpOwners(HWND first, Found found) {
    HWND w = first;
    for (int depth = 0; w != nullptr && depth < kMaxOwnerDepth; ++depth) {
        if (found(w))
            return w;
        w = GetWindow(w, GW_OWNER);
    }
    return nullptr;
}

} // namespace sdui
