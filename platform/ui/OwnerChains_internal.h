#pragma once
// The owner chains of top-level windows: who owns a window, and who owns that one, up to a window
// of no owner.

#include "platform/ui/WindowSystem_internal.h"

#include <memory>

namespace sdui {

constexpr int kMaxOwnerDepth = 64; // owner chains are short; a cycle must not hang

// True when `hwnd` is `owner` or owned by it, through its owners.
inline bool ownedBy(HWND hwnd, HWND owner) {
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

} // namespace sdui
