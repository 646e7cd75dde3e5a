#include "platform/ui/WindowSystem_internal.h"

#include "platform/base/CodePage.h"
#include "platform/base/SystemInfo.h"
#include "platform/ui/GdiReads_internal.h"
#include "platform/ui/gdi.h"
#include "platform/ui/ui.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sdui {
namespace {
std::string upper(const std::string& s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}
} // namespace

namespace {
std::atomic<ShownAtOnceHook> gShownAtOnce{nullptr};
std::atomic<IdleHook> gIdle{nullptr};
std::atomic<IdleWaitHook> gIdleWait{nullptr};
std::atomic<DisplayAreaHook> gDisplayArea{nullptr};
std::atomic<bool> gPersonSees{false};

} // namespace

void readShownState(const Window& w, ShownState* out) {
    WindowSystem& system = WindowSystem::get();
    // Assigned field by field into a state kept from an earlier reading: its strings and lists
    // keep their room, so that a look at an idle window makes nothing anew.
    ShownState& s = *out;
    if (w.windowClass)
        s.className = w.windowClass->name;
    else
        s.className.clear();
    s.style = w.style;
    s.exStyle = w.exStyle;
    s.rect = ShownPlace{w.rect.left, w.rect.top, w.rect.right, w.rect.bottom};
    s.text = w.text;
    s.font = w.font;
    s.iconSmall = w.iconSmall;
    s.iconBig = w.iconBig;
    s.enabled = (w.style & WS_DISABLED) == 0;
    s.isDialog = w.isDialog;
    s.subclassed = w.windowClass != nullptr && w.proc != w.windowClass->proc;
    s.control = w.control;
    for (int bar = 0; bar < 3; ++bar)
        s.scroll[bar] = w.scroll[bar];
    s.children = w.children;
    s.childPlaces.resize(w.children.size());
    for (size_t i = 0; i < w.children.size(); ++i) {
        ShownChildPlace place;
        if (const std::shared_ptr<Window> c = system.find(w.children[i])) {
            place.rect = ShownPlace{c->rect.left, c->rect.top, c->rect.right, c->rect.bottom};
            place.visible = (c->style & WS_VISIBLE) != 0;
        }
        s.childPlaces[i] = place;
    }
    s.hwnd = w.hwnd;
    s.focused = system.focus == w.hwnd;
    // A caret shows where no selection does: an edit whose text is selected does not blink.
    s.caretOn = s.focused && strcasecmp(s.className.c_str(), "Edit") == 0 &&
                w.control.selStart == w.control.selEnd && caretPhaseOn();
    s.uiState = w.uiState;
    s.openMenuTitle = w.openMenuTitle;
    s.openMenuByKeyboard = w.openMenuByKeyboard;
    s.altHeld = w.menu != nullptr && (GetKeyState(VK_MENU) & 0x8000) != 0;
    if (w.menu != nullptr && (w.style & WS_CHILD) == 0)
        readMenuBarTitles(w.menu, &s.menuBar);
    else
        s.menuBar.clear();
    s.colours = ShownColours{};
}

ShownState shownState(const Window& w) {
    ShownState s;
    readShownState(w, &s);
    return s;
}

bool drawnInParentColours(const ShownState& s) {
    // A text static (not a picture, not owner-drawn, not given a procedure of its own), enabled:
    // a disabled one is drawn grey whatever its parent says.
    return strcasecmp(s.className.c_str(), "Static") == 0 && (s.style & SS_TYPEMASK) <= SS_RIGHT &&
           !s.subclassed && s.enabled;
}

bool askShownColours(ShownState* s, bool otherThreads, HDC scratch) {
    if (!drawnInParentColours(*s)) {
        s->colours = ShownColours{};
        return true;
    }
    const HWND parent = GetParent(s->hwnd);
    if (parent == nullptr) {
        s->colours = ShownColours{};
        return true;
    }
    if (!otherThreads && GetWindowThreadProcessId(parent, nullptr) != GetCurrentThreadId())
        return false;
    // The parent answers on a device context of its own: the text colour it sets (else black),
    // and a brush, whose colour fills the background unless it is the hollow one.
    HDC dc = scratch != nullptr ? scratch : CreateCompatibleDC(nullptr);
    if (dc == nullptr)
        return false;
    SetTextColor(dc, RGB(0, 0, 0));
    const auto brush = reinterpret_cast<HBRUSH>(SendMessageA(
        parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(s->hwnd)));
    ShownColours colours;
    colours.asked = true;
    colours.filled = brush != nullptr && sdgdi::brushColour(brush, &colours.background);
    colours.text = GetTextColor(dc);
    if (dc != scratch)
        DeleteDC(dc);
    s->colours = colours;
    return true;
}

namespace {

// What a window's state `now`, read by a look, changed against the state the last look took (the
// caller knows that something did).
ShownChange takenChange(const Window& w, ShownState& now) {
    if (w.shownChanged || now.caretOn == w.lastShown.caretOn)
        return ShownChange::Other;
    now.caretOn = !now.caretOn;
    const bool blinkOnly = now == w.lastShown;
    now.caretOn = !now.caretOn;
    return blinkOnly ? ShownChange::CaretBlink : ShownChange::Other;
}

// The state of every window of the tree, a window before the windows inside it, read into `out`
// from `used` on (the states beyond are kept for their room); the count read is returned.
size_t collectStates(WindowSystem& system, HWND hwnd, std::vector<ShownState>& out, size_t used) {
    std::shared_ptr<Window> w = system.find(hwnd);
    if (!w)
        return used;
    if (used == out.size())
        out.emplace_back();
    readShownState(*w, &out[used++]);
    for (HWND child : w->children)
        used = collectStates(system, child, out, used);
    return used;
}
} // namespace

void markChanged(Window& w, bool invalidate) {
    if (invalidate)
        w.needsPaint = true;
    w.shownChanged = true;
}

void markChanged(HWND hwnd, bool invalidate) {
    std::lock_guard<std::recursive_mutex> lock(WindowSystem::get().mutex());
    if (std::shared_ptr<Window> w = WindowSystem::get().find(hwnd))
        markChanged(*w, invalidate);
}

std::vector<HWND> takeShownChanges(HWND root) {
    WindowSystem& system = WindowSystem::get();
    // The display looks at its windows about once a second however idle they are: the states read
    // are kept from one look to the next, so a look at windows that did not change allocates nothing.
    // A parent asked for its colours could come back here: that look reads into lists of its own.
    thread_local std::vector<ShownState> kept;
    thread_local std::vector<char> keptAsked;
    thread_local bool looking = false;
    std::vector<ShownState> own;
    std::vector<char> ownAsked;
    const bool nested = looking;
    std::vector<ShownState>& states = nested ? own : kept;
    std::vector<char>& asked = nested ? ownAsked : keptAsked;
    looking = true;
    struct Done {
        bool nested;
        ~Done() {
            if (!nested)
                looking = false;
        }
    } done{nested};
    size_t count = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(system.mutex());
        count = collectStates(system, root, states, 0);
    }
    // The parents' colours are asked without the lock: their procedures answer. One device
    // context serves every answer, made when a window is first drawn in its parent's colours and
    // kept for the thread's next looks (a look from inside an answer has one of its own).
    struct Scratch {
        HDC dc = nullptr;
        ~Scratch() {
            if (dc != nullptr)
                DeleteDC(dc);
        }
    };
    thread_local Scratch keptScratch;
    Scratch ownScratch;
    Scratch& scratch = nested ? ownScratch : keptScratch;
    asked.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
        if (scratch.dc == nullptr && drawnInParentColours(states[i]))
            scratch.dc = CreateCompatibleDC(nullptr);
        asked[i] = askShownColours(&states[i], /*otherThreads=*/false, scratch.dc) ? 1 : 0;
    }
    std::vector<HWND> out;
    std::lock_guard<std::recursive_mutex> lock(system.mutex());
    for (size_t i = 0; i < count; ++i) {
        std::shared_ptr<Window> w = system.find(states[i].hwnd);
        if (!w)
            continue;
        ShownState& now = states[i];
        if (asked[i] == 0)
            now.colours = w->lastShown.colours; // a parent of another thread: as it was
        if (w->shownChanged || !(now == w->lastShown)) {
            if (takenChange(*w, now) != ShownChange::CaretBlink)
                ++w->shownRevision;
            w->shownChanged = false;
            // The state taken stays with the window; the one it had keeps its room here.
            std::swap(w->lastShown, now);
            out.push_back(w->hwnd);
        }
    }
    return out;
}

ShownChange takeShownChange(HWND hwnd) {
    WindowSystem& system = WindowSystem::get();
    thread_local ShownState now; // kept from one look to the next, as takeShownChanges keeps its
    std::lock_guard<std::recursive_mutex> lock(system.mutex());
    std::shared_ptr<Window> w = system.find(hwnd);
    if (!w)
        return ShownChange::None;
    readShownState(*w, &now);
    now.colours = w->lastShown.colours;
    if (!w->shownChanged && now == w->lastShown)
        return ShownChange::None;
    const ShownChange change = takenChange(*w, now);
    if (change != ShownChange::CaretBlink)
        ++w->shownRevision;
    w->shownChanged = false;
    std::swap(w->lastShown, now);
    return change;
}

uint64_t shownRevision(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> lock(WindowSystem::get().mutex());
    const std::shared_ptr<Window> w = WindowSystem::get().find(hwnd);
    return w ? w->shownRevision : 0;
}

void setShownAtOnceHook(ShownAtOnceHook hook) {
    gShownAtOnce.store(hook, std::memory_order_release);
}

void showAtOnce(HWND hwnd, bool asked) {
    if (ShownAtOnceHook hook = gShownAtOnce.load(std::memory_order_acquire))
        hook(hwnd, asked);
}

void setIdleHook(IdleHook hook) {
    gIdle.store(hook, std::memory_order_release);
}

void runIdleHook() {
    if (IdleHook hook = gIdle.load(std::memory_order_acquire))
        hook();
}

void setIdleWaitHook(IdleWaitHook hook) {
    gIdleWait.store(hook, std::memory_order_release);
}

ULONGLONG idleWaitMs() {
    IdleWaitHook hook = gIdleWait.load(std::memory_order_acquire);
    return hook != nullptr ? hook() : 20;
}

void setDisplayAreaHook(DisplayAreaHook hook) {
    gDisplayArea.store(hook, std::memory_order_release);
}

bool displayArea(RECT* screen, RECT* workArea) {
    DisplayAreaHook hook = gDisplayArea.load(std::memory_order_acquire);
    return hook != nullptr && hook(screen, workArea);
}

void setPersonSees(bool sees) {
    gPersonSees.store(sees, std::memory_order_release);
}

bool personSees() {
    return gPersonSees.load(std::memory_order_acquire);
}

WindowSystem& WindowSystem::get() {
    // Built on first use and never destroyed: windows may outlive static objects of the program.
    static WindowSystem* system = [] {
        auto* s = new WindowSystem();
        registerSystemClasses(*s);
        return s;
    }();
    return *system;
}

WindowSystem::WindowSystem() = default;

std::shared_ptr<Window> WindowSystem::find(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = windows_.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == windows_.end() ? nullptr : it->second;
}

HWND WindowSystem::add(std::shared_ptr<Window> window) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    uintptr_t value = nextHandle_;
    nextHandle_ += 2;
    window->hwnd = toHwnd(value);
    if ((window->style & WS_CHILD) == 0)
        zOrder.insert(zOrder.begin(), toHwnd(value)); // a new window opens on top
    windows_[value] = std::move(window);
    return toHwnd(value);
}

void WindowSystem::remove(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    windows_.erase(reinterpret_cast<uintptr_t>(hwnd));
    zOrder.erase(std::remove(zOrder.begin(), zOrder.end(), hwnd), zOrder.end());
    if (focus == hwnd)
        focus = nullptr;
    if (capture == hwnd)
        capture = nullptr;
    if (active == hwnd)
        active = nullptr;
}

std::vector<std::shared_ptr<Window>> WindowSystem::all() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<std::shared_ptr<Window>> out;
    out.reserve(windows_.size());
    for (auto& [value, window] : windows_)
        out.push_back(window);
    return out;
}

std::shared_ptr<WindowClass> WindowSystem::findClass(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = classes_.find(upper(name));
    return it == classes_.end() ? nullptr : it->second;
}

bool WindowSystem::addClass(std::shared_ptr<WindowClass> windowClass) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return classes_.emplace(upper(windowClass->name), std::move(windowClass)).second;
}

bool WindowSystem::removeClass(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return classes_.erase(upper(name)) > 0;
}

std::shared_ptr<ThreadQueue> WindowSystem::currentQueue() {
    DWORD id = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(queuesMutex_);
    auto& queue = queues_[id];
    if (!queue) {
        queue = std::make_shared<ThreadQueue>();
        queue->threadId = id;
    }
    return queue;
}

std::shared_ptr<ThreadQueue> WindowSystem::queueOf(DWORD threadId) {
    std::lock_guard<std::mutex> lock(queuesMutex_);
    auto it = queues_.find(threadId);
    return it == queues_.end() ? nullptr : it->second;
}

UINT WindowSystem::registerMessage(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string key = upper(name);
    auto it = registeredMessages_.find(key);
    if (it != registeredMessages_.end())
        return it->second;
    if (nextRegisteredMessage_ > 0xFFFF)
        return 0;
    UINT id = nextRegisteredMessage_++;
    registeredMessages_[key] = id;
    return id;
}

bool acceptsInput(HWND hwnd) {
    WindowSystem& system = WindowSystem::get();
    std::lock_guard<std::recursive_mutex> lock(system.mutex());
    std::shared_ptr<Window> w = system.find(hwnd);
    if (!w)
        return false;
    while (w) {
        if (w->style & WS_DISABLED)
            return false;
        if (!(w->style & WS_CHILD) || w->parent == nullptr)
            return true;
        w = system.find(w->parent);
    }
    return false;
}

RECT dialogUnitsToPixels(short x, short y, short cx, short cy, SIZE base) {
    RECT r;
    r.left = MulDiv(x, base.cx, 4);
    r.top = MulDiv(y, base.cy, 8);
    r.right = r.left + MulDiv(cx, base.cx, 4);
    r.bottom = r.top + MulDiv(cy, base.cy, 8);
    return r;
}

SIZE dialogBaseUnits(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old =
        SelectObject(dc, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE letters{};
    TEXTMETRICA tm{};
    GetTextExtentPoint32A(dc, kLetters, 52, &letters);
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    return SIZE{std::max<LONG>(1, (letters.cx / 26 + 1) / 2), std::max<LONG>(1, tm.tmHeight)};
}

HFONT dialogTemplateFont(const std::string& face, WORD pointSize) {
    if (face.empty() || pointSize == 0)
        return nullptr;
    static std::mutex mutex;
    static std::map<std::pair<std::string, WORD>, HFONT> fonts;
    std::lock_guard<std::mutex> lock(mutex);
    HFONT& font = fonts[std::make_pair(face, pointSize)];
    if (font == nullptr) {
        LOGFONTA lf{};
        lf.lfHeight = -MulDiv(pointSize, 96, 72);
        lf.lfWeight = FW_NORMAL;
        std::strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
        font = CreateFontIndirectA(&lf);
    }
    return font;
}

int copyText(const std::string& text, LPSTR buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    size_t n = SdUtf8CutLength(text, static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

} // namespace sdui
