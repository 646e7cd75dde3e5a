// Window creation, destruction, tree, geometry, texts and state.

#include "platform/ui/Desktop_internal.h"
#include "platform/ui/OwnerChains_internal.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/scrollbars.h"
#include "platform/ui/ui.h"

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/base/SystemInfo.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <strings.h>

using sdui::Window;
using sdui::WindowSystem;
using sdui::ws;

namespace {

// Fallback screen size, used when no test size is set and displayArea gives none.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// Taken off the bottom of a test screen and of the fallback screen; a work area reported by
// displayArea is used as it comes.
constexpr int kTaskbarHeight = 40;
// Shared by nonClient and the SM_CYCAPTION metric, so sizes a program computes from the metrics
// match those GetClientRect reports. kMenuHeight is shared with SM_CYMENU for the same reason.
constexpr int kCaptionHeight = 23;
constexpr int kMenuHeight = 20;

// Looks a handle up and leaves ERROR_INVALID_WINDOW_HANDLE behind when it is unknown. It takes no
// lock itself, so callers that go on to change the window's fields hold ws().mutex() around it.
// The shared pointer keeps the Window readable even after ws().remove, which DestroyWindow relies
// on.
std::shared_ptr<Window> findOrFail(HWND hwnd) {
    std::shared_ptr<Window> w = ws().find(hwnd);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Decides which link of a window counts: a child uses `parent` and coordinates in the parent's
// client area, a top-level window uses `owner` and screen coordinates.
bool isChildStyle(DWORD style) {
    return (style & WS_CHILD) != 0;
}

// Non-client sizes of a window of this style: frame on each side, caption, menu bar.
void nonClient(DWORD style, bool hasMenu, int& frame, int& top) {
    frame = 0;
    // Tested from the thickest frame down, since styles combine: WS_CAPTION contains the WS_BORDER
    // and WS_DLGFRAME bits, so a plain captioned window gets 3 here, and 4 once WS_THICKFRAME is
    // added.
    if (style & WS_THICKFRAME) {
        frame = 4;
    } else if (style & WS_DLGFRAME) {
        frame = 3;
    } else if (style & WS_BORDER) {
        frame = 1;
    }
    // `top` holds the upper frame as well as caption and menu bar. A captioned window with a thick
    // frame and a menu has frame 4 and top 4 + 23 + 20 = 47.
    top = frame;
    // Both bits must be set; WS_BORDER alone is a part of WS_CAPTION and would pass a plain
    // non-zero test.
    if ((style & WS_CAPTION) == WS_CAPTION)
        top += kCaptionHeight;
    // A child has no menu bar: CreateWindowExA reads its menu argument as the control's id.
    if (hasMenu && !isChildStyle(style))
        top += kMenuHeight;
}

// Screen position of the window's top-left corner.
POINT screenOrigin(const std::shared_ptr<Window>& w) {
    // A child's rect is relative to its parent's client area, so the parent's client origin is
    // added. ClientToScreen calls back here for the parent, and the two climb together to the
    // top-level window. A child at (10, 20) in a captioned parent at (100, 100) with frame 3 and
    // top 26 lands at (113, 146).
    POINT p{w->rect.left, w->rect.top};
    if (isChildStyle(w->style) && w->parent != nullptr) {
        POINT client{0, 0};
        ClientToScreen(w->parent, &client);
        p.x += client.x;
        p.y += client.y;
    }
    return p;
}

// Appends the window and then its descendants, parents before their children. DestroyWindow needs
// that order, and EnumChildWindows counts on the window itself being entry 0. An unknown handle is
// still appended, with nothing under it.
void collectTree(HWND hwnd, std::vector<HWND>& out) {
    out.push_back(hwnd);
    // The list is copied under the lock and walked without it, so the recursion does not depend on
    // a vector that another call may change.
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        if (auto w = ws().find(hwnd))
            children = w->children;
    }
    for (HWND child : children)
        collectTree(child, out);
}

// Takes a destroyed window's posted messages and timers out of the current thread's queue.
// DestroyWindow refuses a window of another thread before it gets here, so the current queue is
// that of the window it was called for.
void dropQueued(HWND hwnd) {
    std::shared_ptr<sdui::ThreadQueue> q = ws().currentQueue();
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        q->posted.erase(
            std::remove_if(q->posted.begin(), q->posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
            q->posted.end());
    }
    q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(),
                                   [&](const sdui::Timer& t) { return t.hwnd == hwnd; }),
                    q->timers.end());
}

// Climbs from a child to the first window that is not one; owners are not followed. A parent that
// can't be found ends the climb at the last window reached, and an unknown handle gives null.
std::shared_ptr<Window> topLevelOf(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    std::shared_ptr<Window> w = ws().find(hwnd);
    while (w && isChildStyle(w->style) && w->parent != nullptr) {
        std::shared_ptr<Window> up = ws().find(w->parent);
        if (!up)
            break;
        w = up;
    }
    return w;
}

// The active window went (destroyed or hidden): its owner becomes active and takes the keyboard
// back, as the system activates another window when the active one goes.
void activateOwnerAfter(HWND gone, HWND owner, bool wasActive) {
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        // Either sign is enough. DestroyWindow notes the activation before it sends its messages,
        // which may change it, and passes that in; ShowWindow passes false and relies on `active`
        // still naming the hidden window.
        if (!wasActive && ws().active != gone)
            return;
        // Cleared only if it still names the gone window, so that a window activated meanwhile by
        // a message handler isn't forgotten.
        if (ws().active == gone)
            ws().active = nullptr;
    }
    // Done with the lock released, because SetActiveWindow sends messages. A hidden or disabled
    // owner is passed over, which leaves the activation as it is.
    if (owner != nullptr && IsWindow(owner) && IsWindowVisible(owner) && IsWindowEnabled(owner))
        SetActiveWindow(owner);
}

// The keyboard of a window that went while it had it goes where a window manager would hand it:
// to the program's active window, else to the gone window's owner. Left with no window, the keys
// typed next would reach none.
void focusHeirAfter(HWND owner) {
    if (GetFocus() != nullptr)
        return; // the activation handed it on already
    HWND heir = GetActiveWindow();
    // The owner is considered only when there is no usable active window, and must be visible and
    // enabled to get the keys.
    if (heir == nullptr || !IsWindow(heir))
        heir = owner != nullptr && IsWindow(owner) && IsWindowVisible(owner) && IsWindowEnabled(owner)
                   ? owner
                   : nullptr;
    // Focus is handed only to a window of the calling thread. A window of another process yields
    // thread id 0 here, so it fails the comparison.
    if (heir != nullptr && GetWindowThreadProcessId(heir, nullptr) == GetCurrentThreadId())
        SetFocus(heir);
}

// Screen size set through setScreenSize. Zero in either one means that no test size applies.
std::atomic<int> g_testScreenWidth{0};
std::atomic<int> g_testScreenHeight{0};

} // namespace

namespace sdui {

// Three sources in order: the test size, then the display, then the built-in size. workArea
// follows the same order, so the two describe the same screen.
RECT screenRect() {
    const int width = g_testScreenWidth.load();
    const int height = g_testScreenHeight.load();
    if (width > 0 && height > 0)
        return RECT{0, 0, width, height};
    RECT screen{};
    if (displayArea(&screen, nullptr))
        return screen;
    return RECT{0, 0, kScreenWidth, kScreenHeight};
}

RECT workArea() {
    const int width = g_testScreenWidth.load();
    const int height = g_testScreenHeight.load();
    // At least one pixel is kept: a test height of 30 would otherwise give 30 - 40 = -10 and a
    // rectangle turned upside down.
    if (width > 0 && height > 0)
        return RECT{0, 0, width, std::max(1, height - kTaskbarHeight)};
    RECT work{};
    if (displayArea(nullptr, &work))
        return work;
    return RECT{0, 0, kScreenWidth, kScreenHeight - kTaskbarHeight};
}

// Both sizes must be above zero to take effect; negative values are stored as 0. Passing zeros
// therefore returns screenRect and workArea to the real display.
void setScreenSize(int width, int height) {
    g_testScreenWidth.store(std::max(0, width));
    g_testScreenHeight.store(std::max(0, height));
}

// Moves a rectangle into the work area without resizing it. With an area from 0 to 1920, a window
// 400 wide at x 1700 is moved to 1520.
RECT keepOnWorkArea(RECT r) {
    const RECT area = workArea();
    const LONG width = r.right - r.left;
    const LONG height = r.bottom - r.top;
    // The near edge is applied last and so wins when the window is too large: a width of 2000
    // gives a limit of -80, which becomes 0, and the excess hangs over the right side where the
    // caption's start stays reachable.
    LONG x = std::max<LONG>(area.left, std::min<LONG>(r.left, area.right - width));
    LONG y = std::max<LONG>(area.top, std::min<LONG>(r.top, area.bottom - height));
    return RECT{x, y, x + width, y + height};
}

// Centres a size within an area: 400 in a width of 1920 starts 760 from the left edge. Nothing is
// clamped, so a size larger than the area starts before its edge; keepOnWorkArea can bring such a
// result back.
RECT centredIn(const RECT& area, LONG width, LONG height) {
    const LONG x = area.left + ((area.right - area.left) - width) / 2;
    const LONG y = area.top + ((area.bottom - area.top) - height) / 2;
    return RECT{x, y, x + width, y + height};
}

// Compares the primary language alone, so the regional sublanguage makes no difference.
bool japaneseUi() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

// Sends WM_PAINT if the window is marked as needing it. TRUE means that the window exists, not
// that it was painted.
BOOL paintInvalid(HWND hwnd) {
    bool paint = false;
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        auto w = findOrFail(hwnd);
        if (!w)
            return FALSE;
        paint = w->needsPaint;
        // Cleared before the message goes out, so a window procedure that invalidates its window
        // while painting can leave the mark set for the next round.
        w->needsPaint = false;
    }
    // Sent outside the lock, since the window procedure runs program code.
    if (paint)
        SendMessageA(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

} // namespace sdui

extern "C" {

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    // A class needs a name to be found by and a procedure for its windows' messages; without
    // either nothing is registered.
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto c = std::make_shared<sdui::WindowClass>();
    c->name = windowClass->lpszClassName;
    c->proc = windowClass->lpfnWndProc;
    c->style = windowClass->style;
    c->windowExtraBytes = windowClass->cbWndExtra;
    c->instance = windowClass->hInstance;
    c->icon = windowClass->hIcon;
    c->cursor = windowClass->hCursor;
    c->background = windowClass->hbrBackground;
    // addClass refuses the class when the name is taken, and the existing one is left in place.
    if (!ws().addClass(c)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // Atoms are handed out in sequence after a successful registration, so a refused one uses up
    // no number. The counter is advanced under the window lock because threads share it.
    static ATOM nextAtom = 0xC100;
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    return nextAtom++;
}

// Classes are looked up by name alone; the instance is ignored here and in GetClassInfoA.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    if (className == nullptr || !ws().removeClass(className)) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, LPWNDCLASSA out) {
    std::shared_ptr<sdui::WindowClass> c = className ? ws().findClass(className) : nullptr;
    if (!c || out == nullptr) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Zeroed first because the class keeps no menu name and no class extra bytes: those fields are
    // reported as null and 0 whatever was registered.
    std::memset(out, 0, sizeof(*out));
    out->style = c->style;
    out->lpfnWndProc = c->proc;
    out->cbWndExtra = c->windowExtraBytes;
    out->hInstance = c->instance;
    out->hIcon = c->icon;
    out->hCursor = c->cursor;
    out->hbrBackground = c->background;
    // Points into the class's own string instead of a copy, so the caller must not free it or use
    // it once the class is gone.
    out->lpszClassName = c->name.c_str();
    return TRUE;
}

int GetClassNameA(HWND hwnd, LPSTR className, int maxCount) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = findOrFail(hwnd);
    if (!w)
        return 0;
    return sdui::copyText(w->windowClass->name, className, maxCount);
}

// Registers the window first and then sends its opening messages: creation hooks, WM_NCCREATE,
// WM_CREATE, WM_SIZE, WM_MOVE and, for a visible window, WM_SHOWWINDOW and activation. A refusal
// by a hook or by either creation message destroys the window again and returns null.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    std::shared_ptr<sdui::WindowClass> c = className ? ws().findClass(className) : nullptr;
    if (!c) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // A child must have an existing parent. For a top-level window, below, the parent is optional,
    // but a handle that is given must be valid.
    if (isChildStyle(style) && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (!isChildStyle(style) && parent != nullptr && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // x alone decides: with CW_USEDEFAULT there, the y passed in is dropped too. Width does the
    // same for height.
    if (x == CW_USEDEFAULT)
        x = y = 0;
    if (width == CW_USEDEFAULT) {
        width = 320;
        height = 240;
    }
    auto w = std::make_shared<Window>();
    w->threadId = GetCurrentThreadId();
    w->windowClass = c;
    w->proc = c->proc;
    w->style = style;
    w->exStyle = exStyle;
    // Negative sizes are stored as zero, so right and bottom do not fall before left and top.
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->instance = instance;
    // The menu argument has two meanings: the control id for a child, the menu handle for a
    // top-level window.
    if (isChildStyle(style)) {
        w->parent = parent;
        w->id = reinterpret_cast<UINT_PTR>(menu);
    } else {
        w->menu = menu;
        if (parent != nullptr) {
            // An owner is raised to its top-level window: a dialog created with a button as its
            // parent is owned by the window that holds the button.
            std::shared_ptr<Window> top = topLevelOf(parent);
            w->owner = top ? top->hwnd : parent;
        }
    }
    // The handle must be known before the first message, since the hooks and the window procedure
    // call back into functions that look it up.
    HWND hwnd = ws().add(w);
    if (!isChildStyle(style))
        sdui::shareWindows();
    // The new child goes to the end of its parent's list, which is the bottom of the siblings'
    // order. It starts with the parent's keyboard cue state, so it matches the controls already
    // there.
    if (isChildStyle(style)) {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        if (auto p = ws().find(parent)) {
            p->children.push_back(hwnd);
            w->uiState = p->uiState;
        }
    }

    CREATESTRUCTA cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    // The parent as the caller gave it, not the top-level owner worked out from it.
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;

    // Hooks of the class library see the window before its first message.
    std::shared_ptr<sdui::ThreadQueue> q = ws().currentQueue();
    // A copy, because a hook may add or remove hooks while it runs and would upset a walk over the
    // queue's own list.
    std::vector<sdui::Hook> hooks = q->hooks;
    for (const sdui::Hook& hook : hooks) {
        if (hook.kind != WH_CBT)
            continue;
        CBT_CREATEWNDA cbt{&cs, nullptr};
        // A non-zero answer forbids the creation.
        if (hook.proc(HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&cbt)) != 0) {
            DestroyWindow(hwnd);
            // Set after DestroyWindow, whose own calls could otherwise replace the error the
            // caller is to see.
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    // DefWindowProcA answers this message by storing the window's text and returning TRUE. A
    // procedure that handles it without passing it on leaves the text unset.
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The window procedure may have destroyed the window while it handled the message; there is
    // then nothing to clean up, and a dead handle must not be returned.
    if (!IsWindow(hwnd))
        return nullptr;
    // Here -1 refuses the window, while 0 lets it live, unlike WM_NCCREATE where 0 is the refusal.
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!IsWindow(hwnd))
        return nullptr;
    // WM_SIZE carries the client size, not the size passed in: a captioned window of 300 by 200
    // without menu reports 294 by 171.
    RECT client{};
    GetClientRect(hwnd, &client);
    SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    // The visible bit has been in the style since the start, so ShowWindow would see no change;
    // the message and the activation are done directly.
    if (style & WS_VISIBLE) {
        SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
        if (!isChildStyle(style))
            SetActiveWindow(hwnd);
    }
    return hwnd;
}

HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                   HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return CreateWindowExA(0, className, windowName, style, x, y, width, height, parent, menu, instance,
                           param);
}

// Takes down owned windows first, then this window with its descendants. It clears shared state,
// sends WM_DESTROY and WM_NCDESTROY, removes the entries, and last hands activation and keyboard
// on. Later steps read the kept shared pointer, as the handle itself can no longer be found by
// then.
BOOL DestroyWindow(HWND hwnd) {
    std::shared_ptr<Window> w = findOrFail(hwnd);
    if (!w)
        return FALSE;
    // Messages, timers and focus belong to the creating thread, so no other thread may destroy the
    // window.
    if (w->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return FALSE;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        // A handler of WM_DESTROY may call DestroyWindow again for the same window. That call
        // reports success and leaves the work to the one in progress.
        if (w->destroying)
            return TRUE;
        w->destroying = true;
    }
    // Owned pop-ups go first, as their owner disappears.
    std::vector<HWND> owned;
    // The owned windows are gathered before any is destroyed, because destroying one changes the
    // list being read. Those already on their way out are skipped.
    for (auto& other : ws().all()) {
        if (other->owner == hwnd && !other->destroying)
            owned.push_back(other->hwnd);
    }
    for (HWND o : owned)
        DestroyWindow(o);

    // Taken after the owned windows are gone, since their handlers may have changed the tree.
    std::vector<HWND> tree;
    collectTree(hwnd, tree);
    bool wasActive = false;
    bool hadFocus = false;
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        // Descendants are marked too, so a handler that destroys a control of this window doesn't
        // start a second pass over it.
        for (HWND h : tree) {
            if (auto t = ws().find(h))
                t->destroying = true;
        }
        // From here IsWindowVisible is false for the window and the children under it, which also
        // keeps it from being chosen as an heir to the activation.
        w->style &= ~WS_VISIBLE;
        // Noted before the messages, whose handlers may move the activation.
        wasActive = ws().active == hwnd;
        hadFocus = std::find(tree.begin(), tree.end(), ws().focus) != tree.end();
        // Cleared directly, so a control being destroyed gets no WM_KILLFOCUS from here. The
        // capture below is dropped as quietly, without WM_CAPTURECHANGED.
        if (hadFocus)
            ws().focus = nullptr;
        if (std::find(tree.begin(), tree.end(), ws().capture) != tree.end())
            ws().capture = nullptr;
    }
    // WM_DESTROY goes from parent to children, so a parent can still read its controls. Handles
    // are checked again because a handler may have changed the tree.
    for (HWND h : tree) {
        if (IsWindow(h))
            SendMessageA(h, WM_DESTROY, 0, 0);
    }
    // The reverse order: children get their last message before their parent does.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        if (IsWindow(*it))
            SendMessageA(*it, WM_NCDESTROY, 0, 0);
    }
    // Entries are removed once both rounds of messages are over, so handlers can still ask for
    // texts, parents and user data.
    for (HWND h : tree) {
        dropQueued(h);
        ws().remove(h);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        // Only the link from the parent that survives needs cutting; the links inside the tree go
        // with its windows.
        if (w->parent != nullptr) {
            if (auto p = ws().find(w->parent)) {
                p->children.erase(std::remove(p->children.begin(), p->children.end(), hwnd),
                                  p->children.end());
            }
        }
    }
    sdui::ScriptedUser::windowDestroyed(hwnd);
    activateOwnerAfter(hwnd, w->owner, wasActive);
    // After the activation, which may already have given the keyboard to a window. focusHeirAfter
    // does nothing in that case.
    if (hadFocus)
        focusHeirAfter(w->owner);
    if (!isChildStyle(w->style)) {
        sdui::showAtOnce(hwnd, false); // it leaves the display now, whatever its program does next
        sdui::unshareWindowsWhenNoneLeft();
    }
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    return hwnd != nullptr && ws().find(hwnd) != nullptr ? TRUE : FALSE;
}

// Looks at the window's own flag: a control in a disabled dialog still counts as enabled. An
// unknown handle counts as disabled.
BOOL IsWindowEnabled(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = ws().find(hwnd);
    return w && (w->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

// A window is visible when it and its parents up to the top-level window have WS_VISIBLE. Owners
// play no part. A parent that can't be found makes the answer FALSE.
BOOL IsWindowVisible(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = ws().find(hwnd);
    while (w) {
        if ((w->style & WS_VISIBLE) == 0)
            return FALSE;
        if (!isChildStyle(w->style) || w->parent == nullptr)
            return TRUE;
        w = ws().find(w->parent);
    }
    return FALSE;
}

// Returns whether the window was disabled before, not whether the call succeeded.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool wasDisabled = false;
    bool changed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        auto w = findOrFail(hwnd);
        if (!w)
            return FALSE;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // True when the state flips: a disabled window being enabled compares true with true, an
        // enabled one being disabled false with false. A repeated call therefore sends no
        // WM_ENABLE.
        changed = wasDisabled == (enable != FALSE);
        if (enable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
        }
    }
    if (changed) {
        if (!enable) {
            // The keyboard is taken from a disabled window and the controls in it before
            // WM_ENABLE, so the handler already sees no focus there.
            HWND f = GetFocus();
            if (f == hwnd || IsChild(hwnd, f))
                SetFocus(nullptr);
        }
        SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    }
    return wasDisabled ? TRUE : FALSE;
}

// Returns whether the window's own WS_VISIBLE bit was set before, even if a hidden parent kept it
// from being seen. A window of another process is passed on before any local lookup, which would
// not know it.
BOOL ShowWindow(HWND hwnd, int command) {
    if (sdui::windowElsewhere(hwnd))
        return sdui::showWindowElsewhere(hwnd, command) ? TRUE : FALSE;
    bool wasVisible = false;
    // Commands other than SW_HIDE make the window visible, the minimising ones included.
    bool show = command != SW_HIDE;
    bool child = false;
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        auto w = findOrFail(hwnd);
        if (!w)
            return FALSE;
        wasVisible = (w->style & WS_VISIBLE) != 0;
        child = isChildStyle(w->style);
        if (show) {
            w->style |= WS_VISIBLE;
        } else {
            w->style &= ~WS_VISIBLE;
        }
        // The minimised state is just a style bit; the rectangle is left alone, so restoring needs
        // no saved position.
        if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE) {
            w->style |= WS_MINIMIZE;
        } else if (command == SW_RESTORE || command == SW_SHOWNORMAL) {
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        }
    }
    if (wasVisible != show)
        SendMessageA(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!show) {
        // Hiding takes the keyboard away first. The activation of the owner that follows can then
        // give it to one of the owner's controls.
        HWND f = GetFocus();
        if (f == hwnd || IsChild(hwnd, f))
            SetFocus(nullptr);
        if (!child && wasVisible) {
            // Passes false because no earlier note of the activation exists: the owner is
            // activated only if the hidden window is still the active one.
            activateOwnerAfter(hwnd, GetWindow(hwnd, GW_OWNER), false);
            sdui::showAtOnce(hwnd, false); // it leaves the display now, whatever its program does next
        }
    }
    // A window shown comes to the top, activated or not (a window a job shows as it starts).
    if (show && !child && !wasVisible)
        sdui::bringToTop(hwnd);
    // These three commands show a window without taking the activation from the one in use.
    if (show && !child && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
        command != SW_SHOWMINNOACTIVE) {
        SetActiveWindow(hwnd);
    }
    return wasVisible ? TRUE : FALSE;
}

// Changes the rectangle and the order of children under the lock, then sends the messages without
// it. Position is relative to the parent's client area for a child and to the screen otherwise.
// WM_SIZE and WM_MOVE go out only for a real change.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    bool moved = false;
    bool sized = false;
    bool restacked = false; // a top-level window's place in the Z order changes
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        auto w = findOrFail(hwnd);
        if (!w)
            return FALSE;
        RECT r = w->rect;
        if (!(flags & SWP_NOMOVE)) {
            moved = r.left != x || r.top != y;
            // Right and bottom shift by the same distance, which keeps the size. This must come
            // before left and top are overwritten: moving left from 10 to 30 takes a right edge of
            // 110 to 130.
            r.right += x - r.left;
            r.bottom += y - r.top;
            r.left = x;
            r.top = y;
        }
        if (!(flags & SWP_NOSIZE)) {
            cx = std::max(cx, 0);
            cy = std::max(cy, 0);
            // Compared and set after the move, so the size is measured from the new corner.
            sized = (r.right - r.left) != cx || (r.bottom - r.top) != cy;
            r.right = r.left + cx;
            r.bottom = r.top + cy;
        }
        w->rect = r;
        // The order of top-level windows is kept elsewhere and is changed through placeInZOrder
        // once the lock is released; children are ordered in their parent's list, whose front is
        // the top.
        restacked = !(flags & SWP_NOZORDER) && !isChildStyle(w->style);
        if (!(flags & SWP_NOZORDER) && isChildStyle(w->style) && w->parent != nullptr) {
            if (auto p = ws().find(w->parent)) {
                auto& kids = p->children;
                // The window is taken out before its neighbour is looked up, or the erase would
                // invalidate the position found. It also prevents a duplicate entry.
                kids.erase(std::remove(kids.begin(), kids.end(), hwnd), kids.end());
                if (insertAfter == HWND_BOTTOM) {
                    kids.push_back(hwnd);
                } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST) {
                    kids.insert(kids.begin(), hwnd);
                } else {
                    // Placed just behind the named sibling: with A, B, C, putting C after A gives
                    // A, C, B. A handle that is no sibling puts the window at the end.
                    auto at = std::find(kids.begin(), kids.end(), insertAfter);
                    kids.insert(at == kids.end() ? kids.end() : at + 1, hwnd);
                }
            }
        }
    }
    if (restacked)
        sdui::placeInZOrder(hwnd, insertAfter);
    // Shown or hidden once the new rectangle is stored, so handlers of WM_SHOWWINDOW read the
    // final geometry.
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    if (sized) {
        RECT client{};
        GetClientRect(hwnd, &client);
        SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED,
                     MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    }
    if (moved)
        SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    // The stacking order is kept, so the null passed as neighbour has no effect. The repaint
    // argument is ignored.
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = findOrFail(hwnd);
    if (!w || rect == nullptr)
        return FALSE;
    // The corner comes from screenOrigin, as a child's stored rectangle is relative to its parent;
    // the size is taken straight from that rectangle.
    POINT o = screenOrigin(w);
    rect->left = o.x;
    rect->top = o.y;
    rect->right = o.x + (w->rect.right - w->rect.left);
    rect->bottom = o.y + (w->rect.bottom - w->rect.top);
    return TRUE;
}

// Gives the size left inside frame, caption, menu bar and shown scroll bars, with the origin at 0,
// 0. A window of 300 by 200 with frame 3 and top 26 gives 294 by 171, or 277 by 171 with a
// vertical bar 17 wide.
BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = findOrFail(hwnd);
    if (!w || rect == nullptr)
        return FALSE;
    int frame = 0, top = 0;
    nonClient(w->style, w->menu != nullptr, frame, top);
    rect->left = 0;
    rect->top = 0;
    // Shown scroll bars take their room at the right and the bottom of the client area.
    const int vertical = w->scroll[SB_VERT].visible ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    const int horizontal = w->scroll[SB_HORZ].visible ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    // `top` already holds the upper frame, so the height loses `frame` once while the width loses
    // it twice. A window smaller than its borders gives 0, not a negative size.
    rect->right = std::max<LONG>(0, (w->rect.right - w->rect.left) - 2 * frame - vertical);
    rect->bottom = std::max<LONG>(0, (w->rect.bottom - w->rect.top) - top - frame - horizontal);
    return TRUE;
}

// The reverse of GetClientRect: a client area of 294 by 171 at 0, 0 with frame 3 and top 26
// becomes -3, -26, 297, 174, which is 300 by 200. Scroll bars are not counted; the caller must add
// room for them.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD) {
    if (rect == nullptr)
        return FALSE;
    int frame = 0, top = 0;
    nonClient(style, menu != FALSE, frame, top);
    rect->left -= frame;
    rect->right += frame;
    rect->top -= top;
    rect->bottom += frame;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
    return AdjustWindowRectEx(rect, style, menu, 0);
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = findOrFail(hwnd);
    if (!w || point == nullptr)
        return FALSE;
    POINT o = screenOrigin(w);
    int frame = 0, top = 0;
    nonClient(w->style, w->menu != nullptr, frame, top);
    // Adds to the point in place; passing 0, 0 therefore yields the client area's screen origin,
    // which is how screenOrigin and ScreenToClient use it.
    point->x += o.x + frame;
    point->y += o.y + top;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    if (point == nullptr)
        return FALSE;
    // Uses the origin from ClientToScreen, so the two conversions stay exact inverses.
    POINT origin{0, 0};
    if (!ClientToScreen(hwnd, &origin))
        return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

// Converts by one offset, the difference of the two client origins. A null window stands for the
// screen, whose origin is 0, 0.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    POINT a{0, 0}, b{0, 0};
    if (from != nullptr)
        ClientToScreen(from, &a);
    if (to != nullptr)
        ClientToScreen(to, &b);
    int dx = a.x - b.x;
    int dy = a.y - b.y;
    for (UINT i = 0; i < count && points != nullptr; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The offset is returned with x in the low word and y in the high word, even when there were
    // no points to convert.
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Sent as a message, not written to the window, so that a control or a replaced window
    // procedure can react to its new text. A null text is sent as an empty one.
    const LRESULT set = SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
    // A label's new text shows at once, as the system's labels repaint when their text is set.
    sdui::showAtOnce(hwnd, false);
    return set ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR text, int maxCount) {
    // Emptied first, so the caller has a valid string even when the window is unknown or its
    // procedure writes nothing.
    if (text != nullptr && maxCount > 0)
        text[0] = '\0';
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(std::max(maxCount, 0)),
                                         reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthA(HWND hwnd) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// For a window without WS_CHILD the result is its owner. Code that must not mistake an owner for a
// parent checks the style first, as uiStateMessage does.
HWND GetParent(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = findOrFail(hwnd);
    if (!w)
        return nullptr;
    return isChildStyle(w->style) ? w->parent : w->owner;
}

namespace {

// True when `candidate` is `hwnd` itself or a window under it in the tree of child windows: the
// walk goes up from `candidate`, whose chain of parents ends (SetParent makes no loop of them).
bool selfOrDescendant(HWND hwnd, HWND candidate) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    // Starts with the candidate itself, so giving a window itself as parent is caught as well.
    std::shared_ptr<Window> w = ws().find(candidate);
    while (w) {
        if (w->hwnd == hwnd)
            return true;
        if (!isChildStyle(w->style) || w->parent == nullptr)
            return false;
        w = ws().find(w->parent);
    }
    return false;
}

} // namespace

// Returns the former parent or owner. Null may also mean success, for a top-level window that had
// no owner.
HWND SetParent(HWND child, HWND newParent) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = findOrFail(child);
    if (!w)
        return nullptr;
    // A window under itself would make a loop of parents, which every walk up them (the window's
    // top level, its visibility, IsChild, the dialog the keyboard works in) would go round for
    // ever: the call fails and nothing changes.
    if (newParent != nullptr && selfOrDescendant(child, newParent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HWND old = isChildStyle(w->style) ? w->parent : w->owner;
    if (isChildStyle(w->style)) {
        // The new parent is found before the old one's list is touched, so a failed call leaves
        // the tree whole.
        auto np = ws().find(newParent);
        if (!np) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (auto p = ws().find(w->parent)) {
            p->children.erase(std::remove(p->children.begin(), p->children.end(), child), p->children.end());
        }
        // The stored rectangle isn't converted: the child keeps its coordinates, now counted from
        // the new parent, and so may move on the screen.
        w->parent = newParent;
        np->children.push_back(child);
    } else {
        // Without WS_CHILD only the owner changes; the window stays top-level and enters no list
        // of children.
        w->owner = newParent;
    }
    return old;
}

HWND GetWindow(HWND hwnd, UINT relation) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = findOrFail(hwnd);
    if (!w)
        return nullptr;
    if (relation == GW_OWNER)
        return isChildStyle(w->style) ? nullptr : w->owner;
    // The front of the list is the top of the order, so this is the topmost child.
    if (relation == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    // Siblings are the parent's children for a child window, and the top-level windows in Z order
    // for the others.
    std::vector<HWND> siblings;
    if (isChildStyle(w->style) && w->parent != nullptr) {
        if (auto p = ws().find(w->parent))
            siblings = p->children;
    } else {
        siblings = sdui::topLevelOrder();
    }
    if (siblings.empty())
        return nullptr;
    // If the window isn't in the list, the next and previous relations give null, while first and
    // last still answer.
    auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    switch (relation) {
    case GW_HWNDFIRST:
        return siblings.front();
    case GW_HWNDLAST:
        return siblings.back();
    case GW_HWNDNEXT:
        return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return (it == siblings.end() || it == siblings.begin()) ? nullptr : *(it - 1);
    default:
        return nullptr;
    }
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = findOrFail(hwnd);
    if (!w)
        return nullptr;
    // Unlike GetParent, this does not give an owner: a top-level window's parent is the desktop.
    if (flags == GA_PARENT)
        return isChildStyle(w->style) ? w->parent : GetDesktopWindow();
    std::shared_ptr<Window> top = topLevelOf(hwnd);
    if (flags == GA_ROOTOWNER) {
        // The climb over owners has a fixed limit because owners can be set freely through
        // GWLP_HWNDPARENT, and a ring of them would have no end.
        for (int depth = 0; depth < sdui::kMaxOwnerDepth && top && top->owner != nullptr; ++depth) {
            auto up = ws().find(top->owner);
            if (!up)
                break;
            top = up;
        }
    }
    return top ? top->hwnd : nullptr;
}

HWND GetTopWindow(HWND hwnd) {
    if (hwnd == nullptr) {
        auto all = ws().all();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (!isChildStyle((*it)->style))
                return (*it)->hwnd;
        }
        return nullptr;
    }
    return GetWindow(hwnd, GW_CHILD);
}

// A window is not its own child, which is why callers test for equality separately. Owned windows
// don't count, since the climb stops at the first window without WS_CHILD.
BOOL IsChild(HWND parent, HWND hwnd) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = ws().find(hwnd);
    while (w && isChildStyle(w->style) && w->parent != nullptr) {
        if (w->parent == parent)
            return TRUE;
        w = ws().find(w->parent);
    }
    return FALSE;
}

// The same handle on each call, without a lookup in the window system.
HWND GetDesktopWindow() {
    return sdui::toHwnd(0x10000);
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = findOrFail(hwnd);
    if (!w)
        return 0;
    switch (index) {
    case GWL_STYLE:
        // Passes through the signed LONG, so a style with its top bit set, such as WS_POPUP, comes
        // back negative as a 32-bit value does.
        return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(isChildStyle(w->style) ? w->parent : w->owner);
    case GWLP_ID:
        return static_cast<LONG_PTR>(w->id);
    case GWLP_USERDATA:
        return w->userData;
    default: {
        // Other indexes are looked up in a map of values stored by SetWindowLongPtrA; one that was
        // not set reads as 0.
        auto it = w->extra.find(index);
        return it == w->extra.end() ? 0 : it->second;
    }
    }
}

// Stores one attribute and returns its former value. A returned 0 may be that value or a failure.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = findOrFail(hwnd);
    if (!w)
        return 0;
    // Read before the switch overwrites it. The nested call locks again, which the recursive mutex
    // allows.
    LONG_PTR old = GetWindowLongPtrA(hwnd, index);
    switch (index) {
    case GWL_STYLE:
        // Just the bits are replaced: no message is sent and neither focus nor activation moves.
        // EnableWindow and ShowWindow take care of those.
        w->style = static_cast<DWORD>(value);
        break;
    case GWL_EXSTYLE:
        w->exStyle = static_cast<DWORD>(value);
        break;
    case GWLP_WNDPROC:
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_HINSTANCE:
        w->instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWLP_HWNDPARENT:
        // Ignored for a child, whose parent is also listed in that parent's children; SetParent
        // changes both sides together.
        if (!isChildStyle(w->style))
            w->owner = reinterpret_cast<HWND>(value);
        break;
    case GWLP_ID:
        w->id = static_cast<UINT_PTR>(value);
        break;
    case GWLP_USERDATA:
        w->userData = value;
        break;
    default:
        // Negative indexes are reserved for the named attributes, so an unknown one fails. The
        // others are kept in the map under their index.
        if (index < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        w->extra[index] = value;
    }
    return old;
}

LONG GetWindowLongA(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}
// The value and the result are narrowed to LONG, which suits styles and ids; pointers such as a
// window procedure go through the Ptr form.
LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    if (DWORD other = 0; sdui::windowElsewhere(hwnd, &other)) {
        if (processId != nullptr)
            *processId = other;
        return 0; // its thread is one of the other process
    }
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = findOrFail(hwnd);
    if (!w)
        return 0;
    if (processId != nullptr)
        *processId = GetCurrentProcessId();
    return w->threadId;
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM param) {
    if (callback == nullptr)
        return FALSE;
    // In Z order, the topmost first.
    for (HWND hwnd : sdui::topLevelOrder()) {
        // Checked again at its turn, because an earlier callback may have destroyed this window. A
        // callback that returns FALSE ends the walk and makes the result FALSE.
        if (IsWindow(hwnd) && !callback(hwnd, param))
            return FALSE;
    }
    return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM param) {
    if (callback == nullptr)
        return FALSE;
    std::vector<HWND> tree;
    collectTree(parent, tree);
    // Starts at 1 to leave out the parent itself. The list holds grandchildren and deeper windows
    // too, gathered before the first callback.
    for (size_t i = 1; i < tree.size(); ++i) {
        if (IsWindow(tree[i]) && !callback(tree[i], param))
            return FALSE;
    }
    return TRUE;
}

// A window of this process first; else one of another process of the desktop (a program started
// a second time finds the first one's main window).
HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    if (HWND own = sdui::findLocalWindow(className, windowName))
        return own;
    return sdui::findWindowElsewhere(className, windowName);
}

HWND GetFocus() {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    return ws().focus;
}

// Moves the keyboard and returns the window that had it. Null takes it from everyone; an unknown
// handle changes nothing.
HWND SetFocus(HWND hwnd) {
    HWND old = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        if (hwnd != nullptr && !ws().find(hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        old = ws().focus;
        // Setting the focus where it is already sends no messages.
        if (old == hwnd)
            return old;
        // Changed before the messages go out, so a handler of WM_KILLFOCUS that calls GetFocus
        // sees the new window.
        ws().focus = hwnd;
        // The top-level window remembers it, to give it back when it is made active again.
        if (std::shared_ptr<Window> top = hwnd != nullptr ? topLevelOf(hwnd) : nullptr)
            top->savedFocus = hwnd;
    }
    if (old != nullptr && IsWindow(old))
        SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // Checked again, since the handler of WM_KILLFOCUS may have destroyed the window that was to
    // get the keyboard.
    if (hwnd != nullptr && IsWindow(hwnd))
        SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetCapture() {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    return ws().capture;
}

HWND SetCapture(HWND hwnd) {
    HWND old = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        old = ws().capture;
        // An unknown or null handle ends the capture.
        ws().capture = IsWindow(hwnd) ? hwnd : nullptr;
    }
    if (old != nullptr && old != hwnd && IsWindow(old)) {
        SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    }
    return old;
}

BOOL ReleaseCapture() {
    HWND old = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        old = ws().capture;
        // Cleared before the message, so a handler of WM_CAPTURECHANGED that releases again finds
        // no capture and the calls don't repeat.
        ws().capture = nullptr;
    }
    if (old != nullptr && IsWindow(old))
        SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetActiveWindow() {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    return ws().active;
}

// Activates the top-level window of the handle given and returns the one active before. State and
// order change under the lock; the old window then learns of it first, the new one second.
// Activating the window that is already active does nothing, not even restacking it.
HWND SetActiveWindow(HWND hwnd) {
    HWND old = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        std::shared_ptr<Window> top = topLevelOf(hwnd);
        if (!top)
            return nullptr;
        hwnd = top->hwnd;
        old = ws().active;
        if (old == hwnd)
            return old;
        ws().active = hwnd;
        sdui::bringToTop(hwnd);
        // The window that owns the new active one (at the top of its owners) remembers it.
        std::shared_ptr<Window> rootOwner = top;
        // Climbs to the last owner: if a main window owns a dialog that owns a message box,
        // activating the box records it in the main window, where GetLastActivePopup looks for it.
        for (int depth = 0; depth < sdui::kMaxOwnerDepth && rootOwner->owner != nullptr; ++depth) {
            std::shared_ptr<Window> up = ws().find(rootOwner->owner);
            if (!up)
                break;
            rootOwner = up;
        }
        rootOwner->lastActivePopup = hwnd;
    }
    if (old != nullptr && IsWindow(old)) {
        SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
    }
    // The high word tells whether the window is minimised; DefWindowProcA then leaves the keyboard
    // where it is.
    SendMessageA(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(hwnd) ? 1 : 0),
                 reinterpret_cast<LPARAM>(old));
    // A message box waiting for its answer takes the activation back from a window its program
    // brought forward behind it (see activationHolder).
    const HWND holder = sdui::activationHolder(hwnd);
    // Only while this window is still active: a handler of the messages above may have activated
    // another, which is then left alone.
    if (holder != nullptr && holder != hwnd && GetActiveWindow() == hwnd)
        SetActiveWindow(holder);
    return old;
}

HWND GetLastActivePopup(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    std::shared_ptr<Window> w = ws().find(hwnd);
    if (!w)
        return nullptr;
    // The popup active last, while it is still shown and still owned (through its owners) by hwnd.
    std::shared_ptr<Window> popup = ws().find(w->lastActivePopup);
    // The recorded popup may since have been destroyed or hidden; the window itself is the answer
    // then.
    if (!popup || popup->hwnd == hwnd || (popup->style & WS_VISIBLE) == 0)
        return hwnd;
    std::shared_ptr<Window> up = popup;
    // Owners can change after the popup was recorded, so its chain is followed afresh until it
    // meets hwnd. The limit ends the walk should the owners form a ring.
    for (int depth = 0; depth < sdui::kMaxOwnerDepth && up && up->owner != nullptr; ++depth) {
        if (up->owner == hwnd)
            return popup->hwnd;
        up = ws().find(up->owner);
    }
    return hwnd;
}

HWND GetForegroundWindow() {
    // The active window of this process stands in for the foreground one, whatever other programs
    // show.
    return GetActiveWindow();
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (sdui::windowElsewhere(hwnd))
        return sdui::showWindowElsewhere(hwnd, sdui::kBringForward) ? TRUE : FALSE;
    if (!IsWindow(hwnd))
        return FALSE;
    SetActiveWindow(hwnd);
    return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) {
    if (!IsWindow(hwnd))
        return FALSE;
    if (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) {
        // A child is raised among its siblings and not activated; the flags make the zero
        // coordinates count for nothing.
        return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    // A disabled window takes no keyboard: it comes to the top without being made active, so that
    // the window the person works (a dialog the program opened meanwhile) keeps the keys.
    sdui::bringToTop(hwnd);
    if (IsWindowEnabled(hwnd))
        SetActiveWindow(hwnd);
    return TRUE;
}

BOOL IsIconic(HWND hwnd) {
    // An unknown handle has style 0 here and so counts as not minimised, and IsZoomed likewise as
    // not maximised.
    return (GetWindowLongA(hwnd, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE;
}
BOOL IsZoomed(HWND hwnd) {
    return (GetWindowLongA(hwnd, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE;
}

// Marks the whole window, whatever rectangle is passed. A null window is accepted and marks
// nothing.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    if (hwnd == nullptr)
        return TRUE;
    auto w = findOrFail(hwnd);
    if (!w)
        return FALSE;
    markChanged(*w, /*invalidate=*/true);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    auto w = findOrFail(hwnd);
    if (!w)
        return FALSE;
    // Validation, too, covers the whole window: the mark is a single flag, not a region.
    w->needsPaint = false;
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    if (!sdui::paintInvalid(hwnd))
        return FALSE;
    // What the program asks to be painted now is shown now, not at its loop's next pause.
    sdui::showAtOnce(hwnd, true);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT) {
    if (!InvalidateRect(hwnd, rect, TRUE))
        return FALSE;
    // The flags and region are ignored: the window is invalidated and painted at once. With no
    // window there is nothing to paint.
    return hwnd == nullptr ? TRUE : UpdateWindow(hwnd);
}

} // extern "C"

namespace {

// The part of a window under a screen point: its shown scroll bars, else the window itself.
LRESULT ncHitTest(HWND hwnd, LPARAM lParam) {
    // Coordinates are read as signed 16-bit values, as points left of or above the origin are
    // negative: 0xFFF6 means -10, not 65526.
    const POINT p{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                  static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
    RECT client{};
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    const int thickness = GetSystemMetrics(SM_CXVSCROLL);
    const LONG x = p.x - origin.x, y = p.y - origin.y;
    // The bars lie just outside the client rectangle, which GetClientRect has already shortened
    // for them. With a client width of 277, the vertical bar covers x from 277 to 293. The corner
    // where two bars meet belongs to neither.
    if (SdIsScrollBarShown(hwnd, SB_VERT) && x >= client.right && x < client.right + thickness && y >= 0 &&
        y < client.bottom)
        return HTVSCROLL;
    if (SdIsScrollBarShown(hwnd, SB_HORZ) && y >= client.bottom && y < client.bottom + thickness && x >= 0 &&
        x < client.right)
        return HTHSCROLL;
    return 1; // HTCLIENT
}

// Another process of the desktop asked for this window (a second start of the program): bring it
// forward, or show it as `command` says.
LRESULT answerShowRequest(HWND hwnd, WPARAM wParam) {
    const int command = static_cast<int>(static_cast<LONG_PTR>(wParam));
    if (command == sdui::kBringForward) {
        const BOOL done = SetForegroundWindow(hwnd);
        // The active window is asked for again because a waiting message box may have taken the
        // activation back from hwnd; that one is then raised on the display.
        if (done)
            sdui::raiseOnDisplay(GetActiveWindow() != nullptr ? GetActiveWindow() : hwnd);
        return done;
    }
    return ShowWindow(hwnd, command);
}

// The window's text, kept in the window system.
std::optional<LRESULT> textMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // An empty optional means that the message isn't one of this group, so DefWindowProcA tries
    // the next. A plain 0 could not say so, being a valid answer. The other groups below follow
    // the same rule.
    switch (msg) {
    case WM_NCCREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        if (auto w = ws().find(hwnd))
            w->text = (cs && cs->lpszName) ? cs->lpszName : "";
        // TRUE lets CreateWindowExA carry on.
        return TRUE;
    }
    case WM_SETTEXT: {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        auto w = ws().find(hwnd);
        if (!w)
            return FALSE;
        const char* text = reinterpret_cast<const char*>(lParam);
        w->text = text ? text : "";
        return TRUE;
    }
    case WM_GETTEXT: {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        auto w = ws().find(hwnd);
        if (!w)
            return 0;
        return sdui::copyText(w->text, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        auto w = ws().find(hwnd);
        // The length leaves out the terminating zero, so a caller needs a buffer one larger.
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    default:
        return std::nullopt;
    }
}

// The keyboard cues (focus rectangles, underlined access keys): changed, handed down, read.
std::optional<LRESULT> uiStateMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CHANGEUISTATE: {
        // A child passes the change up; the top-level window hands it down when it changes
        // anything.
        const WORD action = LOWORD(wParam);
        const WORD flags = HIWORD(wParam) & (UISF_HIDEFOCUS | UISF_HIDEACCEL | UISF_ACTIVE);
        // Unknown actions and requests without a known cue flag are dropped before they travel up
        // the tree.
        if (action < UIS_SET || action > UIS_INITIALIZE || flags == 0)
            return 0;
        // The style is tested first because GetParent would give the owner of a dialog, and the
        // request would leave the dialog for the window behind it.
        const HWND parent = (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
        if (parent != nullptr)
            return SendMessageA(parent, WM_CHANGEUISTATE, wParam, lParam);
        // Initialising follows the last input: after a key the cues show from the start (a
        // dialog opened from the keyboard), after a click they wait for the keyboard.
        const bool clear = action == UIS_CLEAR || (action == UIS_INITIALIZE && sdui::lastInputWasKeyboard());
        const WORD now = static_cast<WORD>(SendMessageA(hwnd, WM_QUERYUISTATE, 0, 0));
        // A set bit hides its cue. With both hide flags on, 1 | 2 = 3, clearing UISF_HIDEFOCUS
        // leaves 2: focus rectangles show and access keys stay hidden.
        const WORD next = clear ? (now & ~flags) : (now | flags);
        // Initialising is sent down even if this window's own state stays the same, since the
        // controls below may differ. It goes out as a plain set or clear, so the last input is
        // looked at once for the whole tree.
        if (next != now || action == UIS_INITIALIZE)
            SendMessageA(hwnd, WM_UPDATEUISTATE, MAKEWPARAM(clear ? UIS_CLEAR : UIS_SET, flags), lParam);
        return 0;
    }
    case WM_UPDATEUISTATE: {
        const WORD action = LOWORD(wParam);
        const WORD flags = HIWORD(wParam) & (UISF_HIDEFOCUS | UISF_HIDEACCEL | UISF_ACTIVE);
        std::vector<HWND> children;
        {
            std::lock_guard<std::recursive_mutex> lock(ws().mutex());
            auto w = ws().find(hwnd);
            if (!w)
                return 0;
            if (action == UIS_CLEAR)
                w->uiState = static_cast<WORD>(w->uiState & ~flags);
            else if (action == UIS_SET || action == UIS_INITIALIZE)
                w->uiState = static_cast<WORD>(w->uiState | flags);
            markChanged(*w, /*invalidate=*/true);
            // Copied, so that the messages to the children go out without the lock; each child
            // passes the change to its own children in the same way.
            children = w->children;
        }
        for (HWND child : children)
            SendMessageA(child, WM_UPDATEUISTATE, wParam, lParam);
        return 0;
    }
    case WM_QUERYUISTATE: {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        auto w = ws().find(hwnd);
        return w ? static_cast<LRESULT>(w->uiState) : 0;
    }
    default:
        return std::nullopt;
    }
}

// Closing: the window's close, its system menu's Close, Alt+F4 and the end of the session.
std::optional<LRESULT> closeMessage(HWND hwnd, UINT msg, WPARAM wParam) {
    switch (msg) {
    case WM_CLOSE:
        // Closing destroys the window unless its procedure handles WM_CLOSE itself, for example to
        // ask first.
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are used by the system itself and must be masked
        // off before the comparison.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessageA(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the top-level window the key was typed in when it has a system menu, as its
        // menu's Close does; a window manager, where there is one, takes the key before it comes here.
        if (wParam == VK_F4) {
            HWND top = GetAncestor(hwnd, GA_ROOT);
            // Posted, not sent, so the window isn't destroyed while the key's message is still
            // being handled by one of its controls. A disabled window, such as one behind a modal
            // dialog, is left open.
            if (top != nullptr && (GetWindowLongA(top, GWL_STYLE) & WS_SYSMENU) != 0 && IsWindowEnabled(top))
                PostMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_QUERYENDSESSION:
        // Agrees to the end of the session; a program with unsaved work answers the message
        // itself.
        return TRUE;
    default:
        return std::nullopt;
    }
}

// The window's icons and font.
std::optional<LRESULT> attributeMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETICON: {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        auto w = ws().find(hwnd);
        if (!w)
            return 0;
        // A non-zero wParam selects the big icon. The replaced handle is returned and not
        // destroyed, so it stays the caller's to free.
        HICON& slot = wParam ? w->iconBig : w->iconSmall;
        HICON old = slot;
        slot = reinterpret_cast<HICON>(lParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        auto w = ws().find(hwnd);
        if (!w)
            return 0;
        return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
    }
    case WM_SETFONT: {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        if (auto w = ws().find(hwnd)) {
            // Only the handle is kept: the caller goes on owning the font. No repaint follows from
            // here.
            w->font = reinterpret_cast<HFONT>(wParam);
        }
        return 0;
    }
    case WM_GETFONT: {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        auto w = ws().find(hwnd);
        return w ? reinterpret_cast<LRESULT>(w->font) : 0;
    }
    default:
        return std::nullopt;
    }
}

// Painting, and the colours a parent hands its controls.
std::optional<LRESULT> paintMessage(HWND hwnd, UINT msg, WPARAM wParam) {
    switch (msg) {
    case WM_PAINT: {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        // Nothing is drawn by default; clearing the mark keeps the window from being asked to
        // paint again for the same change.
        if (auto w = ws().find(hwnd))
            w->needsPaint = false;
        return 0;
    }
    case WM_ERASEBKGND:
        return TRUE;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC: {
        // The system's colours: window colours for edits, the button face for everything else.
        bool edit = msg == WM_CTLCOLOREDIT;
        HDC hdc = reinterpret_cast<HDC>(wParam);
        SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(hdc, GetSysColor(edit ? COLOR_WINDOW : COLOR_BTNFACE));
        // The brush matches the background colour set on the device context, so the area behind
        // the text and the rest of the control look alike.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(edit ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    default:
        return std::nullopt;
    }
}

} // namespace

extern "C" {

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Compared outside the switch because its number comes from a function call and can't be a
    // case label.
    if (msg == sdui::showRequestMessage())
        return answerShowRequest(hwnd, wParam);
    if (std::optional<LRESULT> r = textMessage(hwnd, msg, wParam, lParam))
        return *r;
    if (std::optional<LRESULT> r = uiStateMessage(hwnd, msg, wParam, lParam))
        return *r;
    if (std::optional<LRESULT> r = attributeMessage(hwnd, msg, wParam, lParam))
        return *r;
    if (std::optional<LRESULT> r = closeMessage(hwnd, msg, wParam))
        return *r;
    if (std::optional<LRESULT> r = paintMessage(hwnd, msg, wParam))
        return *r;
    switch (msg) {
    case WM_NCLBUTTONDOWN:
        // A press on a shown scroll bar works it until the button is let go.
        if (wParam == static_cast<WPARAM>(HTVSCROLL) || wParam == static_cast<WPARAM>(HTHSCROLL)) {
            const POINT at{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                           static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
            const int bar = wParam == static_cast<WPARAM>(HTVSCROLL) ? SB_VERT : SB_HORZ;
            // The bar must be enabled and the window must accept input; otherwise the press is
            // swallowed without effect.
            if (SdIsScrollBarEnabled(hwnd, bar) && sdui::acceptsInput(hwnd))
                sdui::trackScrollBar(hwnd, bar, at);
        }
        return 0;
    case WM_MOUSEACTIVATE:
        // MA_ACTIVATE: the click activates the window and is still delivered.
        return 1;
    case WM_ACTIVATE: {
        // A window made active takes the keyboard unless a window inside it holds it already.
        if (LOWORD(wParam) == WA_INACTIVE || HIWORD(wParam) != 0)
            return 0;
        HWND focus = GetFocus();
        if (focus == hwnd || IsChild(hwnd, focus))
            return 0;
        // The control that had it before the window lost the activation, else (a dialog) its first
        // tab stop, else the window itself.
        HWND saved = nullptr;
        bool dialog = false;
        {
            std::lock_guard<std::recursive_mutex> lock(ws().mutex());
            if (auto w = ws().find(hwnd)) {
                saved = w->savedFocus;
                dialog = w->isDialog;
            }
        }
        // In a dialog an edit given the keyboard back has its text selected, as one reached by Tab:
        // what the person types next replaces it (a name refused by a message box, typed again).
        HWND target = nullptr;
        // The remembered control may have been destroyed, moved to another window, hidden or
        // disabled since, so each is checked before it gets the keyboard back.
        if (saved != nullptr && IsChild(hwnd, saved) && IsWindowVisible(saved) && sdui::acceptsInput(saved))
            target = saved;
        else if (dialog)
            target = GetNextDlgTabItem(hwnd, nullptr, FALSE);
        if (target != nullptr) {
            SetFocus(target);
            // Asked and selected after the focus has moved. The range 0 to -1 means the whole
            // text; controls that don't report DLGC_HASSETSEL are left alone.
            if (dialog && (SendMessageA(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
                SendMessageA(target, EM_SETSEL, 0, -1);
        } else {
            SetFocus(hwnd);
        }
        return 0;
    }
    case WM_NCHITTEST:
        return ncHitTest(hwnd, lParam);
    default:
        return 0;
    }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (proc == nullptr)
        return 0;
    return proc(hwnd, msg, wParam, lParam);
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
        return sdui::screenRect().right - sdui::screenRect().left;
    case SM_CYSCREEN:
        return sdui::screenRect().bottom - sdui::screenRect().top;
    case SM_CYCAPTION:
        return kCaptionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    // These widths repeat the frames in nonClient: 1 for a border, 3 for a dialog frame, 4 for a
    // sizing frame. Both places must change together, or programs will lay out their windows
    // wrongly.
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CYMENU:
        return kMenuHeight;
    case SM_CXFULLSCREEN:
        return sdui::workArea().right - sdui::workArea().left;
    case SM_CYFULLSCREEN:
        // The work area less a caption: with the built-in screen 1040 - 23 = 1017.
        return sdui::workArea().bottom - sdui::workArea().top - kCaptionHeight;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    // GetClientRect reserves this much for a shown bar and ncHitTest looks for the bar in the same
    // strip. The latter uses the vertical bar's width for both, so the values must stay equal.
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
        return 17;
    default:
        // An index without a value here gives 0, and no error is set.
        return 0;
    }
}

BOOL SystemParametersInfoA(UINT action, UINT, PVOID data, UINT) {
    // The work area is the one setting answered; other actions fail with an error, so callers fall
    // back on their own defaults.
    if (action == SPI_GETWORKAREA && data != nullptr) {
        *static_cast<RECT*>(data) = sdui::workArea();
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

} // extern "C"
