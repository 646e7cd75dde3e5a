// The Z order of top-level windows and the hold message boxes keep on it and on the activation.
//
// The window system keeps one order of the process's top-level windows, topmost first. A window
// opens on top, comes to the top when it is shown, activated or brought there, and the windows it
// owns stay above it. The message boxes of running modal loops then go back on top, so that a
// window the program brings forward while a box waits for its answer (a progress window) never
// covers the box; whoever shows the windows on a display stacks them in this order.

#include "platform/ui/OwnerChains_internal.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace sdui {
namespace {

bool isTopLevel(const Window& w) {
    return (w.style & WS_CHILD) == 0 && !w.destroying;
}

void moveToFront(std::vector<HWND>& order, HWND hwnd) {
    auto it = std::find(order.begin(), order.end(), hwnd);
    if (it != order.end())
        order.erase(it);
    order.insert(order.begin(), hwnd);
}

// Brings `hwnd` to the front and the windows it owns above it, keeping their order among
// themselves. Callers hold the window system's mutex.
void raiseWithOwned(std::vector<HWND>& order, HWND hwnd, int depth) {
    moveToFront(order, hwnd);
    if (depth >= kMaxOwnerDepth)
        return;
    std::vector<HWND> owned;
    for (HWND other : order) {
        std::shared_ptr<Window> w = ws().find(other);
        if (w && other != hwnd && w->owner == hwnd && isTopLevel(*w))
            owned.push_back(other);
    }
    // The lowest first: each one raised goes above the one before.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        raiseWithOwned(order, *it, depth + 1);
}

// The windows of a thread's modal loops that hold the top, outermost first: from the outermost
// loop that runs a shown message box inwards. Callers hold the window system's mutex.
std::vector<HWND> heldLoops(DWORD threadId) {
    std::map<int, std::shared_ptr<Window>> loops;
    for (const std::shared_ptr<Window>& w : ws().all()) {
        if (w->modalDepth > 0 && w->threadId == threadId && isTopLevel(*w) && (w->style & WS_VISIBLE) != 0)
            loops[w->modalDepth] = w;
    }
    std::vector<HWND> held;
    for (const auto& [depth, w] : loops) {
        if (held.empty() && !w->modalMessageBox)
            continue;
        held.push_back(w->hwnd);
    }
    return held;
}

} // namespace

std::vector<HWND> topLevelOrder() {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    std::vector<HWND> out;
    out.reserve(ws().zOrder.size());
    for (HWND hwnd : ws().zOrder) {
        std::shared_ptr<Window> w = ws().find(hwnd);
        if (w && isTopLevel(*w))
            out.push_back(hwnd);
    }
    return out;
}

void keepMessageBoxesOnTop() {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    std::vector<DWORD> threads;
    for (const std::shared_ptr<Window>& w : ws().all()) {
        if (w->modalDepth > 0 && std::find(threads.begin(), threads.end(), w->threadId) == threads.end())
            threads.push_back(w->threadId);
    }
    for (DWORD thread : threads) {
        for (HWND hwnd : heldLoops(thread))
            raiseWithOwned(ws().zOrder, hwnd, 0);
    }
}

void bringToTop(HWND hwnd) {
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        std::shared_ptr<Window> w = ws().find(hwnd);
        if (!w || !isTopLevel(*w))
            return;
        raiseWithOwned(ws().zOrder, hwnd, 0);
    }
    keepMessageBoxesOnTop();
}

void placeInZOrder(HWND hwnd, HWND insertAfter) {
    if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST) {
        bringToTop(hwnd);
        return;
    }
    if (insertAfter == HWND_NOTOPMOST)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        std::shared_ptr<Window> w = ws().find(hwnd);
        std::vector<HWND>& order = ws().zOrder;
        if (!w || !isTopLevel(*w) || hwnd == insertAfter)
            return;
        order.erase(std::remove(order.begin(), order.end(), hwnd), order.end());
        auto after = std::find(order.begin(), order.end(), insertAfter);
        if (insertAfter == HWND_BOTTOM || after == order.end())
            order.push_back(hwnd);
        else
            order.insert(after + 1, hwnd);
    }
    keepMessageBoxesOnTop();
}

void markModalLoop(HWND dialog, int depth, bool messageBox) {
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        std::shared_ptr<Window> w = ws().find(dialog);
        if (!w)
            return;
        w->modalDepth = depth;
        w->modalMessageBox = depth > 0 && messageBox;
    }
    keepMessageBoxesOnTop();
}

HWND activationHolder(HWND activated) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    std::shared_ptr<Window> w = ws().find(activated);
    if (!w)
        return nullptr;
    const std::vector<HWND> held = heldLoops(w->threadId);
    if (held.empty() || ownedBy(activated, held.back()))
        return nullptr;
    return held.back();
}

} // namespace sdui
