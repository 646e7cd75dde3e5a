// The presenter (see Presenter.h): real windows for the top-level windows of the thread that
// first goes idle with the switch on, and the person's input posted to the window system as the
// messages of mouse and keyboard. It runs on that thread, from its message loops' idle points.

#include "platform/ui/Presenter.h"
#include "platform/ui/Presenter_internal.h"

#include "platform/ui/Mnemonics_internal.h"
#include "platform/ui/OwnerChains_internal.h"
#include "platform/ui/PresenterSdl.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/SessionEnd.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/gdi.h"
#include "platform/ui/ui.h"

#include "platform/base/SystemInfo.h"

#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sdui {
namespace presenting {

bool isClass(HWND hwnd, const char* name) {
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    return strcasecmp(cls, name) == 0;
}

void noteOnTop(SharedState& s, HWND hwnd) {
    s.stacked.erase(std::remove(s.stacked.begin(), s.stacked.end(), hwnd), s.stacked.end());
    s.stacked.insert(s.stacked.begin(), hwnd);
}

namespace {

// Pictures: a window is drawn again when something in it changed (see takeShownChanges), no
// sooner than kRefreshMs after its last picture, and, drawn whole, no later than
// kLongestChangingGapMs after it while what it shows keeps changing.
constexpr ULONGLONG kRefreshMs = 40;
constexpr ULONGLONG kLongestChangingGapMs = 200;
// A change a busy program makes (a bar's position, a text) shows once it has stood this long, so
// that a picture taken in the middle of a group of changes (a new page's number before its empty
// bar) does not stay on the screen while the program works on.
constexpr ULONGLONG kSettleMs = 25;

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

template <typename F> bool bind(void* handle, const char* name, F*& out) {
    out = reinterpret_cast<F*>(dlsym(handle, name));
    return out != nullptr;
}

// The library beside libplatform.so, else wherever the loader finds it.
void* openLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Presenter::idle), &info) != 0 && info.dli_fname != nullptr) {
        std::string path(info.dli_fname);
        const size_t slash = path.rfind('/');
        path =
            (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "libplatform_sdl.so";
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
    }
    return dlopen("libplatform_sdl.so", RTLD_NOW | RTLD_LOCAL);
}

bool start(SharedState& s) {
    void* handle = openLibrary();
    if (handle == nullptr) {
        std::fprintf(stderr, "windows cannot be shown: %s\n", dlerror());
        return false;
    }
    Library& l = s.lib;
    if (!bind(handle, "sdPresenterStart", l.start) || !bind(handle, "sdPresenterCreate", l.create) ||
        !bind(handle, "sdPresenterSetTitle", l.setTitle) || !bind(handle, "sdPresenterPlace", l.place) ||
        !bind(handle, "sdPresenterShow", l.show) || !bind(handle, "sdPresenterHide", l.hide) ||
        !bind(handle, "sdPresenterRaise", l.raise) || !bind(handle, "sdPresenterFocus", l.focus) ||
        !bind(handle, "sdPresenterDestroy", l.destroy) || !bind(handle, "sdPresenterPoll", l.poll) ||
        !bind(handle, "sdPresenterActivate", l.activate) || !bind(handle, "sdPresenterStop", l.stop)) {
        std::fprintf(stderr, "windows cannot be shown: libplatform_sdl.so lacks its calls\n");
        return false;
    }
    if (!l.start()) {
        std::fprintf(stderr, "windows cannot be shown: the display cannot be opened\n");
        return false;
    }
    bind(handle, "sdPresenterWakeOnInput", l.wakeOnInput);
    bind(handle, "sdPresenterShowPart", l.showPart);
    bind(handle, "sdPresenterSetOwner", l.setOwner);
    bind(handle, "sdPresenterViewable", l.viewable);
    bind(handle, "sdPresenterStackBelow", l.stackBelow);
    bind(handle, "sdPresenterLost", l.lost);
    return true;
}

// ---- Pictures ----

} // namespace

// Top-level windows of this thread, visible or not, in creation order.
std::vector<std::pair<HWND, bool>> topLevelWindows() {
    std::vector<std::pair<HWND, bool>> out;
    const DWORD thread = GetCurrentThreadId();
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    for (const auto& w : ws().all()) {
        if ((w->style & WS_CHILD) || w->destroying || w->threadId != thread)
            continue;
        out.emplace_back(w->hwnd, (w->style & WS_VISIBLE) != 0);
    }
    return out;
}

namespace {

// The window the display's keyboard goes to when `leaving` goes (a menu, a list, a dialog): the
// active window, or when none is active (the dialog's owner is disabled while its program works
// on) the nearest owner on the display, which is where the person clicks next. Without a desktop
// the display hands the keyboard to no window, and keys the person types after that click, before
// the busy program takes the click, would be lost.
HWND keyboardHeir(const SharedState& s, HWND leaving) {
    auto onDisplay = [&s](HWND hwnd) {
        const auto found = s.shown.find(hwnd);
        return hwnd != nullptr && found != s.shown.end() && found->second.visible;
    };
    const HWND active = GetActiveWindow();
    if (active != leaving && onDisplay(active))
        return active;
    const auto found = s.shown.find(leaving);
    return firstUpOwners(found != s.shown.end() ? found->second.owner : nullptr, onDisplay);
}

// Real windows of windows gone from the window system go at once, not at the pictures' pace: a
// closed pop-up must not keep the display's keyboard.
void dropGone(SharedState& s) {
    const std::vector<std::pair<HWND, bool>> windows = topLevelWindows();
    std::vector<HWND> gone;
    for (const auto& entry : s.shown) {
        const HWND hwnd = entry.first;
        if (std::none_of(windows.begin(), windows.end(),
                         [hwnd](const std::pair<HWND, bool>& w) { return w.first == hwnd; }))
            gone.push_back(hwnd);
    }
    if (gone.empty())
        return;
    // The keyboard goes back to the active window when a window goes (a menu or a list that had
    // it): without a desktop to hand it on, the keys would reach no window. It goes before the
    // window does: keys typed between the two would otherwise be lost with nobody holding it.
    for (HWND hwnd : gone) {
        const HWND heir = keyboardHeir(s, hwnd);
        if (heir != nullptr && std::find(gone.begin(), gone.end(), heir) == gone.end()) {
            s.lib.focus(idOf(heir));
            break;
        }
    }
    // Windows gone from the window system go from the display.
    for (HWND hwnd : gone) {
        s.lib.destroy(idOf(hwnd));
        s.shown.erase(hwnd);
        s.stacked.erase(std::remove(s.stacked.begin(), s.stacked.end(), hwnd), s.stacked.end());
    }
}

// A changed window that can be drawn alone into the picture that shows: an edit, which fills its
// whole place, inside its parent's client area with no visible sibling over it or under it, its
// parents shown. What lies under any other window (a label over a picture, a group's frame)
// shows through it, so that window is drawn with the whole window.
bool drawnAlone(HWND hwnd, HWND root) {
    if (hwnd == root || !isClass(hwnd, "Edit") || !IsWindowVisible(hwnd))
        return false;
    const HWND parent = GetParent(hwnd);
    if (parent == nullptr || GetAncestor(hwnd, GA_ROOT) != root)
        return false;
    RECT place{}, area{};
    GetWindowRect(hwnd, &place);
    GetClientRect(parent, &area);
    MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&area), 2);
    if (place.left < area.left || place.top < area.top || place.right > area.right ||
        place.bottom > area.bottom)
        return false;
    for (HWND sibling = GetWindow(parent, GW_CHILD); sibling != nullptr;
         sibling = GetWindow(sibling, GW_HWNDNEXT)) {
        RECT other{};
        if (sibling == hwnd || !IsWindowVisible(sibling) || !GetWindowRect(sibling, &other))
            continue;
        if (std::max(place.left, other.left) < std::min(place.right, other.right) &&
            std::max(place.top, other.top) < std::min(place.bottom, other.bottom))
            return false;
    }
    return true;
}

} // namespace

// The edit with the keyboard, in the window shown: its caret blinks. Where the edit cannot be
// drawn alone (it lies in a group's frame, beside a spin button), its blink still changes only the
// caret's pixels, which are the edit's own (see drawChanges).
bool caretBlinksIn(HWND hwnd, HWND root) {
    return hwnd != root && GetFocus() == hwnd && isClass(hwnd, "Edit") && IsWindowVisible(hwnd) &&
           GetAncestor(hwnd, GA_ROOT) == root;
}

namespace {

// The smallest rectangle of `picture` (picture coordinates) holding every pixel where `piece`,
// placed at (left, top), differs from it; empty when none does.
RECT differing(const WindowPicture& picture, const WindowPicture& piece, LONG left, LONG top) {
    RECT box{0, 0, 0, 0};
    bool any = false;
    for (int y = 0; y < piece.height; ++y) {
        const LONG row = top + y;
        if (row < 0 || row >= picture.height)
            continue;
        for (int x = 0; x < piece.width; ++x) {
            const LONG column = left + x;
            if (column < 0 || column >= picture.width ||
                picture.pixels[static_cast<size_t>(row) * static_cast<size_t>(picture.width) +
                               static_cast<size_t>(column)] == piece.at(x, y))
                continue;
            box = any ? RECT{std::min(box.left, column), std::min(box.top, row),
                             std::max(box.right, column + 1), std::max(box.bottom, row + 1)}
                      : RECT{column, row, column + 1, row + 1};
            any = true;
        }
    }
    return box;
}

} // namespace

// Draws the changed windows into the picture that shows, each alone (see drawnAlone), and
// answers the part of the picture redrawn: only the pixels that differ from what shows, so that a
// caret's blink sends the display the caret's rectangle and not the whole edit. An edit with the
// keyboard that cannot be drawn alone gives the picture its caret's pixels alone, when they are all
// that changed in it. False (nothing drawn) when one of them must be drawn with the whole window.
bool drawChanges(HWND root, const std::vector<HWND>& changes, WindowPicture& picture, RECT* redrawn) {
    std::vector<bool> alone;
    for (HWND changed : changes) {
        alone.push_back(drawnAlone(changed, root));
        if (!alone.back() && !caretBlinksIn(changed, root))
            return false;
    }
    RECT outer{};
    GetWindowRect(root, &outer);
    struct Piece {
        WindowPicture picture;
        LONG left = 0, top = 0;
        RECT changed{};
    };
    std::vector<Piece> pieces;
    for (size_t i = 0; i < changes.size(); ++i) {
        Piece piece;
        RECT place{};
        if (!GetWindowRect(changes[i], &place) || !drawWindowPicture(changes[i], &piece.picture))
            return false;
        piece.left = place.left - outer.left;
        piece.top = place.top - outer.top;
        piece.changed = differing(picture, piece.picture, piece.left, piece.top);
        // A caret is a line a pixel wide: more changed than that in an edit that is not drawn alone
        // (its text, or a window over it), and the whole window is drawn.
        if (!alone[i] && piece.changed.right - piece.changed.left > 2)
            return false;
        pieces.push_back(std::move(piece));
    }
    *redrawn = RECT{0, 0, 0, 0};
    for (const Piece& piece : pieces) {
        const RECT& part = piece.changed;
        if (part.right <= part.left || part.bottom <= part.top)
            continue;
        for (LONG row = part.top; row < part.bottom; ++row) {
            for (LONG column = part.left; column < part.right; ++column)
                picture.pixels[static_cast<size_t>(row) * static_cast<size_t>(picture.width) +
                               static_cast<size_t>(column)] =
                    piece.picture.at(static_cast<int>(column - piece.left),
                                     static_cast<int>(row - piece.top));
        }
        const bool none = redrawn->right <= redrawn->left;
        *redrawn = none ? part
                        : RECT{std::min(redrawn->left, part.left), std::min(redrawn->top, part.top),
                               std::max(redrawn->right, part.right), std::max(redrawn->bottom, part.bottom)};
    }
    return true;
}

namespace {

// Tells the display whom a window belongs to, when that changed: its nearest owner on the display,
// and whether that owner is disabled while the window is up (a modal dialog). A desktop then keeps
// the window above its owner, out of the task list, and with the owner when that is minimised.
void tellOwner(SharedState& s, HWND hwnd) {
    const auto found = s.shown.find(hwnd);
    if (s.lib.setOwner == nullptr || found == s.shown.end() || !IsWindow(hwnd))
        return;
    const HWND owner =
        firstUpOwners(GetWindow(hwnd, GW_OWNER), [&s](HWND w) { return s.shown.count(w) != 0; });
    const bool modal = owner != nullptr && !IsWindowEnabled(owner);
    Shown& shown = found->second;
    if (shown.ownerTold && owner == shown.ownerSaid && modal == shown.modalSaid)
        return;
    shown.ownerTold = true;
    shown.ownerSaid = owner;
    shown.modalSaid = modal;
    s.lib.setOwner(idOf(hwnd), owner != nullptr ? idOf(owner) : 0, modal ? 1 : 0);
}

// True when the window the modal dialog in front covers is kept under the thread's modal dialogs
// (see modalChain): not one of them, nor a window one of them owns (a list the save dialog
// dropped stays over it).
bool keptUnderChain(HWND hwnd, const std::vector<HWND>& chain) {
    if (!coveredByModal(hwnd))
        return false;
    const auto inChain = [&chain](HWND w) { return std::find(chain.begin(), chain.end(), w) != chain.end(); };
    return firstUpOwners(hwnd, inChain) == nullptr;
}

// Brings one top-level window of this thread onto the display as the window system has it: made,
// named, placed, its picture drawn and shown when it differs from what shows, or hidden. With
// `changes` (the windows in it that changed) only those are drawn again where that is cheaper.
void present(SharedState& s, HWND hwnd, bool visible, const std::vector<HWND>* changes = nullptr) {
    PresenterState& p = presenterState();
    auto found = s.shown.find(hwnd);
    if (!visible) {
        if (found != s.shown.end() && found->second.visible) {
            // The keyboard goes on (see keyboardHeir) before this window goes, as when a window
            // is destroyed (dropGone): the display hands it to no window when the one holding it
            // is hidden.
            const HWND heir = keyboardHeir(s, hwnd);
            if (heir != nullptr && p.activated == hwnd)
                s.lib.focus(idOf(heir));
            s.lib.hide(idOf(hwnd));
            s.stacked.erase(std::remove(s.stacked.begin(), s.stacked.end(), hwnd), s.stacked.end());
            found->second.visible = false;
            if (p.activated == hwnd)
                p.activated = nullptr;
        }
        return;
    }
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    if (rect.left < 0 || rect.top < 0) {
        // A window placed off the top or left of the screen could not be reached: it comes onto
        // the screen, as a desktop keeps it.
        SetWindowPos(hwnd, nullptr, std::max<LONG>(0, rect.left), std::max<LONG>(0, rect.top), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        GetWindowRect(hwnd, &rect);
    }
    const std::string title = windowText(hwnd);
    if (found == s.shown.end()) {
        const bool framed = (GetWindowLongA(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
        if (!s.lib.create(idOf(hwnd), title.c_str(), rect.left, rect.top, rect.right - rect.left,
                          rect.bottom - rect.top, framed ? 1 : 0)) {
            // Said once: the next pictures try again.
            if (!p.createFailed)
                std::fprintf(stderr, "windows cannot be shown: the display refused the window \"%s\"\n",
                             title.c_str());
            p.createFailed = true;
            return;
        }
        Shown fresh;
        fresh.rect = rect;
        fresh.title = title;
        fresh.owner = GetWindow(hwnd, GW_OWNER);
        found = s.shown.emplace(hwnd, std::move(fresh)).first;
        tellOwner(s, hwnd); // before the window maps: a desktop reads it then
    }
    Shown& shown = found->second;
    if (title != shown.title) {
        s.lib.setTitle(idOf(hwnd), title.c_str());
        shown.title = title;
    }
    const bool sized = rect.right - rect.left != shown.rect.right - shown.rect.left ||
                       rect.bottom - rect.top != shown.rect.bottom - shown.rect.top;
    if (!sameRect(rect, shown.rect)) {
        s.lib.place(idOf(hwnd), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        shown.rect = rect;
    }
    RECT redrawn{};
    if (changes != nullptr && shown.visible && !sized && !shown.picture.pixels.empty() &&
        drawChanges(hwnd, *changes, shown.picture, &redrawn)) {
        takeShownChanges(hwnd);
        if (redrawn.right > redrawn.left && redrawn.bottom > redrawn.top) {
            const WindowPicture& p = shown.picture;
            if (s.lib.showPart != nullptr)
                s.lib.showPart(idOf(hwnd), p.pixels.data(), p.width, p.height, redrawn.left, redrawn.top,
                               redrawn.right, redrawn.bottom);
            else
                s.lib.show(idOf(hwnd), p.pixels.data(), p.width, p.height);
        }
        shown.changed = false;
        shown.drawnAt = GetTickCount64();
        return;
    }
    const ULONGLONG start = GetTickCount64();
    WindowPicture picture;
    const bool drawn = drawWindowPicture(hwnd, &picture);
    // What changed in the window is in the picture, and so is what the drawing marked itself
    // (windows that paint themselves are asked to paint).
    takeShownChanges(hwnd);
    shown.changed = false;
    shown.drawnAt = GetTickCount64();
    shown.costMs = shown.drawnAt - start;
    if (!drawn)
        return;
    const bool same = shown.visible && picture.width == shown.picture.width &&
                      picture.height == shown.picture.height && picture.pixels == shown.picture.pixels;
    shown.changing = !same;
    if (same)
        return;
    const bool appearing = !shown.visible;
    s.lib.show(idOf(hwnd), picture.pixels.data(), picture.width, picture.height);
    shown.picture = std::move(picture);
    shown.visible = true;
    if (appearing)
        noteOnTop(s, hwnd); // a window mapped comes to the top of the display
    // A window the modal dialog in front covers, mapped anew while the dialog is up (the source
    // shows its transfer window again under a save dialog), goes under the modal dialogs as it
    // maps: a desktop puts it on top, and may keep it there through the dialog's own raise, which
    // it takes for a program's wish and weighs against its rules for the owners' windows.
    // Pop-ups and windows kept on top (a menu, a list) stay where they show.
    const bool framed = (GetWindowLongA(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION &&
                        !(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    if (appearing && framed && s.lib.stackBelow != nullptr) {
        const std::vector<HWND> chain = modalChain();
        if (keptUnderChain(hwnd, chain)) {
            // Under the lowest of the modal dialogs on the display.
            const auto bottom =
                std::find_first_of(s.stacked.rbegin(), s.stacked.rend(), chain.begin(), chain.end());
            if (bottom != s.stacked.rend()) {
                const HWND under = *bottom;
                s.lib.stackBelow(idOf(hwnd), idOf(under));
                s.stacked.erase(std::remove(s.stacked.begin(), s.stacked.end(), hwnd), s.stacked.end());
                s.stacked.insert(std::find(s.stacked.begin(), s.stacked.end(), under) + 1, hwnd);
            }
        }
    }
    // Without a desktop, a framed window the display shows takes its keyboard: followActivation
    // gives it back to the active window when that is another (a progress dialog that shows
    // while the dialog the person works stays active). A pop-up's owner keeps it.
    if (appearing && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION)
        p.activated = hwnd;
}

size_t windowsShown(const SharedState& s) {
    return static_cast<size_t>(std::count_if(s.shown.begin(), s.shown.end(),
                                             [](const auto& entry) { return entry.second.visible; }));
}

// How long a shown window's picture waits after the last one. Each window goes at its own pace,
// so that a big window slow to draw holds back no other: the window's drawing takes no more than
// a share of the time (a third over all windows shown), and a window whose picture keeps changing
// (a progress bar) is drawn again soon whatever the others cost.
ULONGLONG pictureGap(const Shown& shown, size_t windowsShown, bool changing) {
    const ULONGLONG share = 3 * std::max<ULONGLONG>(1, windowsShown) * shown.costMs;
    return changing ? std::clamp<ULONGLONG>(share, kRefreshMs, kLongestChangingGapMs) : kRefreshMs;
}

// True when the window's picture is due: it is to be shown or hidden (the person waits for it: a
// menu, a dialog), or something in it changed (`changes`, taken from the window system), and no
// picture of it was drawn in the last kRefreshMs (a window that keeps changing, a progress bar,
// is drawn at that pace; its changes wait in the window system for the next turn).
bool pictureDue(const SharedState& s, HWND hwnd, bool visible, ULONGLONG now, size_t windowsShown,
                std::vector<HWND>* changes) {
    const auto found = s.shown.find(hwnd);
    if (found == s.shown.end())
        return visible;
    const Shown& shown = found->second;
    if (visible != shown.visible)
        return true;
    if (!visible)
        return false;
    if (now - shown.drawnAt < kRefreshMs) {
        presenterState().picturesWait = true; // a change made now waits for this turn
        return false;
    }
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    *changes = takeShownChanges(hwnd);
    if (changes->empty())
        return !sameRect(rect, shown.rect);
    if (std::all_of(changes->begin(), changes->end(), [hwnd](HWND changed) {
            return drawnAlone(changed, hwnd) || caretBlinksIn(changed, hwnd);
        }))
        return true;
    // The whole window is drawn no more often than its share of the time allows; the changes stay
    // marked for its turn.
    if (now - shown.drawnAt >= pictureGap(shown, windowsShown, /*changing=*/true))
        return true;
    for (HWND changed : *changes)
        markChanged(changed, /*invalidate=*/false);
    changes->clear();
    presenterState().picturesWait = true;
    return false;
}

// The window the window system makes active gets the keyboard on the display too: a dialog as
// it opens, its owner again when it ends.
void followActivation(SharedState& s) {
    PresenterState& p = presenterState();
    const HWND active = GetActiveWindow();
    const auto activeShown = s.shown.find(active);
    if (active != p.activated && activeShown != s.shown.end() && activeShown->second.visible) {
        s.lib.activate(idOf(active));
        noteOnTop(s, active);
        p.activated = active;
    }
}

// The display shows the windows as the window system has them: the active one has its keyboard,
// and they are stacked in the window system's Z order (the windows a window owns above it, the
// message boxes of the program above every other window). The activation goes first: the display
// must not hand its keyboard to a window a box took the activation back from (its report of that
// would come later than the move back). Those stacked out of order are raised, the lowest first,
// and the keyboard stays with the active window.
void followWindowSystem(SharedState& s) {
    followActivation(s);
    std::vector<HWND> wanted;
    for (HWND hwnd : topLevelOrder()) {
        const auto found = s.shown.find(hwnd);
        if (found != s.shown.end() && found->second.visible)
            wanted.push_back(hwnd);
    }
    // A window the modal dialog in front covers (the source's transfer window under a save
    // dialog, shown or brought up after the dialog opened) stays under the modal dialogs, whatever
    // the order the windows were shown in: the person sees the dialogs the keys go to in front,
    // the save dialog under a message box over it too.
    const std::vector<HWND> chain = modalChain();
    auto bottomAt = wanted.end(); // the lowest of the modal dialogs
    for (auto it = wanted.begin(); it != wanted.end(); ++it) {
        if (std::find(chain.begin(), chain.end(), *it) != chain.end())
            bottomAt = it;
    }
    std::vector<HWND> covered;
    HWND bottom = nullptr;
    if (frontModal() != nullptr && bottomAt != wanted.end()) {
        bottom = *bottomAt;
        std::vector<HWND> above;
        for (auto it = wanted.begin(); it != bottomAt; ++it)
            (keptUnderChain(*it, chain) ? covered : above).push_back(*it);
        if (!covered.empty()) {
            std::vector<HWND> order = above;
            order.insert(order.end(), bottomAt, bottomAt + 1);
            order.insert(order.end(), covered.begin(), covered.end());
            order.insert(order.end(), bottomAt + 1, wanted.end());
            wanted = std::move(order);
        }
    }
    std::vector<HWND> stacked;
    for (HWND hwnd : s.stacked) {
        if (std::find(wanted.begin(), wanted.end(), hwnd) != wanted.end())
            stacked.push_back(hwnd);
    }
    // The windows at the bottom already stacked as wanted stay where they are.
    size_t settled = 0;
    while (settled < wanted.size() && settled < stacked.size() &&
           wanted[wanted.size() - 1 - settled] == stacked[stacked.size() - 1 - settled])
        ++settled;
    if (settled == wanted.size())
        return;
    for (size_t i = wanted.size() - settled; i-- > 0;) {
        s.lib.raise(idOf(wanted[i]));
        noteOnTop(s, wanted[i]);
    }
    // A desktop may keep the raise of the modal dialogs from putting them above the covered
    // windows (a window of another owner's it mapped anew last): those are stacked under the
    // lowest dialog, the highest last, as a pager would ask.
    if (!covered.empty() && s.lib.stackBelow != nullptr) {
        for (auto it = covered.rbegin(); it != covered.rend(); ++it)
            s.lib.stackBelow(idOf(*it), idOf(bottom));
    }
    const HWND activated = presenterState().activated;
    const auto active = s.shown.find(activated);
    if (active != s.shown.end() && active->second.visible)
        s.lib.focus(idOf(activated));
}

// Draws the pictures that are due, the quickest first: a window slow to draw delays the others'
// pictures by no more than its own.
void refresh(SharedState& s) {
    PresenterState& p = presenterState();
    const ULONGLONG now = GetTickCount64();
    // A wake that brought nothing before the next blink or look is due (the display's answer to
    // the last picture): nothing is to be drawn.
    if (p.lookedAt != 0 && now < p.nextDueAt && messagesTaken() == p.takenAtLook && quietLoop() &&
        std::none_of(s.shown.begin(), s.shown.end(), [](const auto& entry) { return entry.second.changed; }))
        return;
    dropGone(s);
    if (blinkAlone(s, now)) {
        p.nextDueAt = nextDue(now);
        return;
    }
    struct Due {
        HWND hwnd;
        bool visible;
        std::vector<HWND> changes;
        bool whole; // shown or hidden: drawn whole
    };
    std::vector<Due> due;
    const size_t count = windowsShown(s);
    p.picturesWait = false;
    for (const auto& [hwnd, visible] : topLevelWindows()) {
        std::vector<HWND> changes;
        const auto found = s.shown.find(hwnd);
        const bool whole = found == s.shown.end() || found->second.visible != visible;
        if (pictureDue(s, hwnd, visible, now, count, &changes))
            due.push_back(Due{hwnd, visible, std::move(changes), whole});
    }
    auto cost = [&s](HWND hwnd) {
        const auto found = s.shown.find(hwnd);
        return found == s.shown.end() ? ULONGLONG{0} : found->second.costMs;
    };
    std::stable_sort(due.begin(), due.end(),
                     [&](const Due& a, const Due& b) { return cost(a.hwnd) < cost(b.hwnd); });
    for (const Due& d : due) {
        if (IsWindow(d.hwnd))
            present(s, d.hwnd, d.visible, d.whole ? nullptr : &d.changes);
    }
    // Windows drawn whole (shown, changed around) may bring the display's answers (a window
    // mapped, the keyboard moved); an edit drawn alone (a caret's blink) brings none.
    if (std::any_of(due.begin(), due.end(), [](const Due& d) { return d.whole; }))
        p.activeAt = GetTickCount64();
    for (const auto& [hwnd, shown] : s.shown)
        tellOwner(s, hwnd);
    followWindowSystem(s);
    p.lookedAt = now;
    p.takenAtLook = messagesTaken();
    p.nextDueAt = nextDue(now);
}

// A window the program changed in a way that shows at once (see showAtOnce), even though the
// program is busy and its loop takes no messages (a scan job reading a page, the job's progress
// dialog counting): its top-level window, when it is on the display, is drawn now when the
// program asked for the repaint (UpdateWindow), else once the change has stood kSettleMs and the
// window's changing pace allows. A change that waits is drawn by a later change or the loop.
void shownAtOnce(HWND hwnd, bool asked) {
    PresenterState& p = presenterState();
    if (!p.picked.load(std::memory_order_acquire) || p.thread != std::this_thread::get_id() || !p.running ||
        p.busy)
        return;
    SharedState& s = sharedState();
    // A window on the display closed or hidden leaves it now: a program that works on without
    // pausing for its messages (a dialog made only to be measured, a dialog whose job then starts)
    // would leave it standing on the screen, in front of the windows that come next.
    const auto leaving = s.shown.find(hwnd);
    if (leaving != s.shown.end() && leaving->second.visible && (!IsWindow(hwnd) || !IsWindowVisible(hwnd))) {
        p.busy = true;
        dropGone(s);
        if (IsWindow(hwnd))
            present(s, hwnd, false);
        followWindowSystem(s);
        p.busy = false;
        return;
    }
    const HWND top = GetAncestor(hwnd, GA_ROOT);
    const auto found = top != nullptr ? s.shown.find(top) : s.shown.end();
    if (found == s.shown.end() || !found->second.visible || !IsWindowVisible(top))
        return;
    Shown& shown = found->second;
    const ULONGLONG now = GetTickCount64();
    if (!asked) {
        if (!shown.changed) {
            shown.changed = true;
            shown.changedAt = now;
            return;
        }
        if (now - shown.changedAt < kSettleMs ||
            now - shown.drawnAt < pictureGap(shown, windowsShown(s), /*changing=*/true))
            return;
    }
    p.busy = true;
    // Windows closed or hidden since the loop last paused go from the display first: the dialog
    // that started the work (a save dialog) must not stay in front of what the work shows.
    dropGone(s);
    for (const auto& [window, visible] : topLevelWindows()) {
        if (!visible)
            present(s, window, false);
    }
    if (IsWindow(top))
        present(s, top, true);
    followWindowSystem(s);
    p.busy = false;
}

// Nothing shown on the display is kept: the presenter runs no more, until it is started again.
void forgetDisplay(PresenterState& p, SharedState& s) {
    p.running = false;
    p.wokenByInput = false;
    s.shown.clear();
    s.menu = nullptr;
    forgetLitBar();
    p.activated = nullptr;
    s.stacked.clear();
    forgetInput();
}

// The display went away (its server ended, the connection dropped): the windows stay the window
// system's, shown nowhere, and no person answers them any more. The owner thread keeps the
// presenter, not running, so that no start is made again on a display that is gone; the program
// is asked to end as the close of its main window asks it, on its own loop, outside every lock.
void displayWent(PresenterState& p, SharedState& s) {
    forgetDisplay(p, s);
    setPersonSees(false);
    SessionEnd::request(kEndDisplayLost);
}

// True when this thread's queue holds posted messages not yet taken.
bool messagesWaiting() {
    std::shared_ptr<ThreadQueue> q = ws().currentQueue();
    std::lock_guard<std::mutex> lock(q->mutex);
    return !q->posted.empty();
}

// The display has input for the owner thread: its loop wakes to take it.
void wakeForInput(void*) {
    PostThreadMessageA(presenterState().threadId, WM_NULL, 0, 0);
}

bool switchedOn() {
    const char* show = std::getenv("SD_SHOW");
    return show != nullptr && *show != '\0' && std::strcmp(show, "0") != 0;
}

bool displayNamed() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

// What the environment asks, read once, at the first look: the switch, and whether a display is
// named for it.
struct Asked {
    bool show = false;
    bool named = false;
};

const Asked& asked() {
    static const Asked a{switchedOn(), displayNamed()};
    return a;
}

// True for the thread that is to show the program's windows: the first one that goes idle with a
// window of its own visible (the program's user-interface thread, not a worker that pumps messages
// first).
bool showsAWindow() {
    const std::vector<std::pair<HWND, bool>> own = topLevelWindows();
    return std::any_of(own.begin(), own.end(), [](const std::pair<HWND, bool>& w) { return w.second; });
}

// Asked to show its windows on a display it cannot reach, the program ends as a program of the
// desktop does, rather than run on with nothing to see; it has shown nothing yet, and has said why.
[[noreturn]] void endUnshown() {
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace
} // namespace presenting

void Presenter::handIn() {
    setIdleHook(&Presenter::idle);
    setDisplayAreaHook(&Presenter::displayArea);
}

bool Presenter::wanted() {
    const presenting::Asked& asked = presenting::asked();
    return asked.show && asked.named;
}

bool Presenter::displayArea(RECT* screen, RECT* workArea) {
    struct Area {
        bool known = false;
        RECT screen{};
        RECT work{};
    };
    static const Area area = [] {
        Area a;
        if (!wanted())
            return a;
        void* handle = presenting::openLibrary();
        decltype(&sdPresenterDisplayArea) query = nullptr;
        int v[8] = {};
        if (handle == nullptr || !presenting::bind(handle, "sdPresenterDisplayArea", query) ||
            !query(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]))
            return a;
        a.known = true;
        a.screen = RECT{v[0], v[1], v[0] + v[2], v[1] + v[3]};
        a.work = RECT{v[4], v[5], v[4] + v[6], v[5] + v[7]};
        return a;
    }();
    if (!area.known)
        return false;
    if (screen != nullptr)
        *screen = area.screen;
    if (workArea != nullptr)
        *workArea = area.work;
    return true;
}

void Presenter::input(const SdPresenterEvent& event) {
    presenting::SharedState& s = presenting::sharedState();
    if (s.menu != nullptr && !IsWindow(s.menu))
        s.menu = nullptr;
    presenting::handle(event);
}

void Presenter::stop() {
    presenting::PresenterState& p = presenting::presenterState();
    if (!p.picked.load(std::memory_order_acquire) || p.thread != std::this_thread::get_id())
        return;
    presenting::SharedState& s = presenting::sharedState();
    std::lock_guard<std::mutex> lock(p.pick);
    if (p.running)
        s.lib.stop();
    presenting::forgetDisplay(p, s);
    p.picked.store(false, std::memory_order_release);
}

bool Presenter::active() {
    if (!wanted())
        return false;
    const presenting::PresenterState& p = presenting::presenterState();
    return p.picked.load(std::memory_order_acquire) && p.running;
}

void Presenter::idle() {
    if (!wanted()) {
        // Asked for windows with no display named, the program ends as for a display it cannot
        // open, once it has a window to show: a person who started it from a console would see
        // nothing at all, not even that it runs.
        if (presenting::asked().show && presenting::showsAWindow()) {
            std::fprintf(stderr, "windows cannot be shown: no display is named (neither DISPLAY nor "
                                 "WAYLAND_DISPLAY is set)\n");
            presenting::endUnshown();
        }
        return;
    }
    presenting::PresenterState& p = presenting::presenterState();
    presenting::SharedState& s = presenting::sharedState();
    if (!p.picked.load(std::memory_order_acquire)) {
        // The presenter belongs to the first thread that goes idle with a window shown: the
        // program's user-interface thread, not a worker that pumps messages first. Two threads
        // going idle at once pick one owner between them.
        if (!presenting::showsAWindow())
            return;
        std::lock_guard<std::mutex> lock(p.pick);
        if (!p.picked.load(std::memory_order_relaxed)) {
            p.thread = std::this_thread::get_id();
            p.running = presenting::start(s);
            if (!p.running)
                presenting::endUnshown();
            p.picked.store(true, std::memory_order_release);
            setShownAtOnceHook(presenting::shownAtOnce);
            setPersonSees(true);
            p.threadId = GetCurrentThreadId();
            p.wokenByInput =
                s.lib.wakeOnInput != nullptr && s.lib.wakeOnInput(presenting::wakeForInput, nullptr);
            setIdleWaitHook(presenting::idleWait);
        }
    }
    if (!p.running || p.thread != std::this_thread::get_id())
        return;
    // Input is taken in nested loops too (what a click starts may run a modal loop of its own);
    // only the pictures are not redrawn from inside a redraw.
    // The person's input is handed over one event at a time, in the order given: the loop takes
    // the messages of one event before the next is read, so that a key typed after a click goes
    // where the click left the focus (or to the dialog it opened), a key is translated into its
    // character in order, and a button's window can take the capture before the moves that follow.
    SdPresenterEvent e{};
    while (s.lib.poll(&e)) {
        presenting::handle(e);
        p.activeAt = GetTickCount64();
        if (presenting::messagesWaiting())
            break;
    }
    if (s.lib.lost != nullptr && s.lib.lost()) {
        presenting::displayWent(p, s);
        return;
    }
    if (s.menu != nullptr && !IsWindow(s.menu))
        s.menu = nullptr;
    presenting::followComboList();
    // Pictures are redrawn at a modest pace, each window at its own (see pictureGap); a window
    // that opens or closes waits for no turn: the person waits for it (a menu, a dialog).
    if (!p.busy) {
        p.busy = true;
        presenting::refresh(s);
        p.busy = false;
    }
}

} // namespace sdui
