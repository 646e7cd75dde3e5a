// The presenter (see Presenter.h): real windows for the top-level windows of the thread that
// first goes idle with the switch on, and the person's input posted to the window system as the
// messages of mouse and keyboard. It runs on that thread, from its message loops' idle points.

#include "platform/ui/Presenter.h"

#include "platform/ui/Mnemonics_internal.h"
#include "platform/ui/PresenterSdl.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/gdi.h"
#include "platform/ui/ui.h"

#include "platform/base/CodePage.h"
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
#include <string_view>
#include <thread>
#include <vector>

namespace sdui {
namespace presenting {

// Pictures: a window is drawn again when something in it changed (see takeShownChanges), no
// sooner than kRefreshMs after its last picture, and, drawn whole, no later than
// kLongestChangingGapMs after it while what it shows keeps changing.
constexpr ULONGLONG kRefreshMs = 40;
constexpr ULONGLONG kLongestChangingGapMs = 200;
// A change a busy program makes (a bar's position, a text) shows once it has stood this long, so
// that a picture taken in the middle of a group of changes (a new page's number before its empty
// bar) does not stay on the screen while the program works on.
constexpr ULONGLONG kSettleMs = 25;
constexpr char kMenuClass[] = "SdPresenterMenu";

bool inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool takesDoubleClicks(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    std::shared_ptr<Window> w = ws().find(hwnd);
    return w && w->windowClass && (w->windowClass->style & CS_DBLCLKS) != 0;
}

struct Library {
    int (*start)() = nullptr;
    int (*create)(uint32_t, const char*, int, int, int, int, int) = nullptr;
    void (*setTitle)(uint32_t, const char*) = nullptr;
    void (*place)(uint32_t, int, int, int, int) = nullptr;
    void (*show)(uint32_t, const uint32_t*, int, int) = nullptr;
    void (*hide)(uint32_t) = nullptr;
    void (*raise)(uint32_t) = nullptr;
    void (*focus)(uint32_t) = nullptr;
    void (*destroy)(uint32_t) = nullptr;
    int (*poll)(SdPresenterEvent*) = nullptr;
    void (*activate)(uint32_t) = nullptr;
    void (*stop)() = nullptr;
    int (*wakeOnInput)(void (*)(void*), void*) = nullptr;                                // optional
    void (*showPart)(uint32_t, const uint32_t*, int, int, int, int, int, int) = nullptr; // optional
};

/// What a real window shows now.
struct Shown {
    RECT rect{};
    std::string title;
    bool visible = false;
    WindowPicture picture;
    ULONGLONG drawnAt = 0; // when its picture was last drawn
    ULONGLONG costMs = 0;  // how long that took
    bool changing = false; // that picture differed from the one before
    bool changed = false;  // the program changed it since, not yet drawn (see shownAtOnce)
    HWND owner = nullptr;  // its owner, kept for when the window system has forgotten the window
    ULONGLONG changedAt = 0;
};

struct State {
    // The owner thread is picked under `pick`; `picked` then tells every thread, without the lock,
    // that `thread` is set. The program's end (stop) lets the display go: `running` turns false
    // while other threads may still ask whether windows are shown, so it is read and written as
    // an atomic.
    std::mutex pick;
    std::atomic<bool> picked{false};
    std::atomic<bool> running{false};
    std::thread::id thread;
    Library lib;
    std::map<HWND, Shown> shown;
    bool busy = false;  // pictures are being drawn: none is drawn from inside another
    UINT buttons = 0;   // MK_LBUTTON, MK_RBUTTON, MK_MBUTTON held
    UINT swallowed = 0; // buttons whose press only closed a list: their release goes nowhere
    HWND menu = nullptr;
    HWND litBar = nullptr;    // the window whose menu bar the keyboard lit, no menu open
    int litTitle = -1;        // the title lit on it
    HWND activated = nullptr; // the window last given the keyboard
    bool altAlone = false;    // Alt is down and no other key came since
    // The text of the key last pressed is not typed: the key was a command (pressed with Alt or
    // Ctrl) or the menus kept it. It holds until that key goes up or another key goes down, so
    // that text that comes with no key of its own (an input method's) is typed whatever came
    // before it.
    bool textKept = false;
    bool createFailed = false; // a real window could not be made (said once)
    // The windows on the display in the order it stacks them, the topmost first: a window comes
    // to the top as it is shown and when it is raised or activated.
    std::vector<HWND> stacked;
    // The display's input wakes the owner thread's loop (see idleWait).
    bool wokenByInput = false;
    DWORD threadId = 0;
    ULONGLONG activeAt = 0;    // when input was last handled or a picture drawn
    bool picturesWait = false; // a change waits for its window's next turn
};

State& state() {
    static State* s = new State();
    return *s;
}

uint32_t idOf(HWND hwnd) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
}

HWND hwndOf(uint32_t id) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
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

bool start(State& s) {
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
    return true;
}

std::vector<uint32_t> codePoints(const char* text) {
    std::vector<uint32_t> out;
    const std::string_view utf8(text);
    for (size_t at = 0; at < utf8.size();) {
        const SdUtf8Char c = SdDecodeUtf8(utf8, at);
        if (c.length == 0)
            break;
        if (c.valid) // a byte that starts no character types nothing
            out.push_back(static_cast<uint32_t>(c.codePoint));
        at += c.length;
    }
    return out;
}

bool isClass(HWND hwnd, const char* name) {
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    return strcasecmp(cls, name) == 0;
}

// What shows of a window: a combo box's rectangle holds its dropped list too, which shows only
// when it is open.
RECT shownRect(HWND hwnd, RECT r) {
    if (isClass(hwnd, "ComboBox"))
        r.bottom = std::min<LONG>(r.bottom, r.top + kComboBoxHeight);
    return r;
}

UINT keyState() {
    UINT keys = state().buttons;
    if (GetKeyState(VK_SHIFT) & 0x8000)
        keys |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) & 0x8000)
        keys |= MK_CONTROL;
    return keys;
}

// ---- Pop-up lists: the menus of the menu bar and the lists of drop-down combo boxes ----

struct PopupItem {
    std::string text; // the label, then a tab and the accelerator's text
    bool separator = false;
    bool usable = true;
    UINT id = 0;
};

/// An open pop-up list: a menu of `owner`'s menu bar, or the list of the combo box `combo`.
struct PopupRun {
    HWND owner = nullptr;
    HWND combo = nullptr;
    int menuIndex = -1;      // the menu's place in the owner's menu bar
    int comboSelection = -1; // the combo box's selection as the list last showed it
    std::vector<PopupItem> items;
    int hover = -1;
};

constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 8;
constexpr UINT kChoose = WM_USER + 1; // to the pop-up: wParam is the item chosen

int itemTop(const PopupRun& run, int index) {
    int y = 2;
    for (int i = 0; i < index && i < static_cast<int>(run.items.size()); ++i)
        y += run.items[static_cast<size_t>(i)].separator ? kSeparatorHeight : kItemHeight;
    return y;
}

int itemAt(const PopupRun& run, int y) {
    for (int i = 0; i < static_cast<int>(run.items.size()); ++i) {
        const int top = itemTop(run, i);
        const bool separator = run.items[static_cast<size_t>(i)].separator;
        if (y >= top && y < top + (separator ? kSeparatorHeight : kItemHeight))
            return separator ? -1 : i;
    }
    return -1;
}

bool itemUsable(const PopupRun& run, int index) {
    return index >= 0 && index < static_cast<int>(run.items.size()) &&
           !run.items[static_cast<size_t>(index)].separator && run.items[static_cast<size_t>(index)].usable;
}

PopupRun* runOf(HWND popup) {
    return reinterpret_cast<PopupRun*>(GetWindowLongPtrA(popup, GWLP_USERDATA));
}

void closePopup() {
    HWND popup = state().menu;
    state().menu = nullptr;
    if (popup != nullptr && IsWindow(popup))
        DestroyWindow(popup);
}

LRESULT CALLBACK popupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    PopupRun* run = runOf(hwnd);
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client{};
        GetClientRect(hwnd, &client);
        HBRUSH face = CreateSolidBrush(RGB(250, 250, 250));
        FillRect(dc, &client, face);
        DeleteObject(face);
        for (int i = 0; run != nullptr && i < static_cast<int>(run->items.size()); ++i) {
            const PopupItem& item = run->items[static_cast<size_t>(i)];
            const int top = itemTop(*run, i);
            if (item.separator) {
                RECT line{4, top + kSeparatorHeight / 2, client.right - 4, top + kSeparatorHeight / 2 + 1};
                HBRUSH grey = CreateSolidBrush(RGB(160, 160, 160));
                FillRect(dc, &line, grey);
                DeleteObject(grey);
                continue;
            }
            const bool lit = i == run->hover && item.usable;
            if (lit) {
                RECT band{1, top, client.right - 1, top + kItemHeight};
                HBRUSH blue = CreateSolidBrush(RGB(0, 90, 170));
                FillRect(dc, &band, blue);
                DeleteObject(blue);
            }
            std::string label = item.text, accel;
            if (const size_t tab = label.find('\t'); tab != std::string::npos) {
                accel = label.substr(tab + 1);
                label.resize(tab);
            }
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, !item.usable ? RGB(128, 128, 128) : lit ? RGB(255, 255, 255) : RGB(0, 0, 0));
            RECT r{run->combo != nullptr ? 4 : 20, top, client.right - 8, top + kItemHeight};
            const UINT prefix = run->combo != nullptr ? DT_NOPREFIX : 0;
            DrawTextA(dc, label.c_str(), -1, &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER | prefix);
            DrawTextA(dc, accel.c_str(), -1, &r, DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (run != nullptr) {
            const int hover = itemAt(*run, static_cast<short>(HIWORD(lParam)));
            if (hover != run->hover) {
                run->hover = hover;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (run != nullptr)
            PostMessageA(hwnd, kChoose, static_cast<WPARAM>(itemAt(*run, static_cast<short>(HIWORD(lParam)))),
                         0);
        return 0;
    case kChoose: {
        // Runs from the loop, not from the presenter: what the choice starts may run modal loops.
        const int index = static_cast<int>(wParam);
        if (run == nullptr || !itemUsable(*run, index))
            return 0;
        const HWND owner = run->owner;
        const HWND combo = run->combo;
        const UINT id = run->items[static_cast<size_t>(index)].id;
        if (combo != nullptr) {
            // The box takes the choice and closes its list; the list's window follows it.
            chooseFromComboList(combo, index);
            return 0;
        }
        if (state().menu == hwnd)
            closePopup();
        else
            DestroyWindow(hwnd);
        if (IsWindow(owner))
            SendMessageA(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
        return 0;
    }
    case WM_NCDESTROY:
        // The title of a menu that closes is no longer pressed.
        if (run != nullptr && run->combo == nullptr && run->menuIndex >= 0 &&
            sdui::openMenuTitle(run->owner) == run->menuIndex)
            sdui::setOpenMenuTitle(run->owner, -1);
        delete run;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Shows the pop-up list at a screen point, at least `minWidth` wide; `title` names its real window.
void openPopup(PopupRun* run, POINT at, int minWidth, const std::string& title) {
    closePopup();
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = popupProc;
        wc.lpszClassName = kMenuClass;
        registered = RegisterClassA(&wc) != 0;
    }
    HDC probe = CreateCompatibleDC(nullptr);
    int width = std::max(minWidth, 60);
    for (const PopupItem& item : run->items) {
        std::string text = item.text;
        std::replace(text.begin(), text.end(), '\t', ' ');
        SIZE extent{};
        GetTextExtentPoint32A(probe, text.c_str(), static_cast<int>(text.size()), &extent);
        width = std::max<int>(width, extent.cx + (run->combo != nullptr ? 12 : 60));
    }
    DeleteDC(probe);
    const int height = itemTop(*run, static_cast<int>(run->items.size())) + 4;
    HWND popup = CreateWindowExA(WS_EX_TOPMOST, kMenuClass, title.c_str(), WS_POPUP | WS_BORDER, at.x, at.y,
                                 width, height, run->owner, nullptr, nullptr, nullptr);
    if (popup == nullptr) {
        delete run;
        return;
    }
    SetWindowLongPtrA(popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(run));
    ShowWindow(popup, SW_SHOWNOACTIVATE);
    state().menu = popup;
}

// Opens the menu of item `index` of the window's menu bar below its title. A menu opened by the
// keyboard lights its first item, so that Enter chooses it.
void openMenu(HWND owner, int index, bool byKeyboard) {
    HMENU bar = GetMenu(owner);
    HMENU menu = bar != nullptr ? GetSubMenu(bar, index) : nullptr;
    RECT title{};
    if (menu == nullptr || !GetMenuItemRect(owner, bar, static_cast<UINT>(index), &title))
        return;
    SendMessageA(owner, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), index);
    auto* run = new PopupRun;
    run->owner = owner;
    run->menuIndex = index;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        PopupItem item;
        const UINT st = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        char text[256] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        item.text = text;
        item.separator = (st & MF_SEPARATOR) != 0;
        item.usable = (st & (MF_GRAYED | MF_DISABLED | MF_POPUP)) == 0;
        item.id = GetMenuItemID(menu, i);
        run->items.push_back(item);
    }
    for (int i = 0; byKeyboard && run->hover < 0 && i < static_cast<int>(run->items.size()); ++i) {
        if (itemUsable(*run, i))
            run->hover = i;
    }
    char name[256] = {};
    GetMenuStringA(bar, static_cast<UINT>(index), name, sizeof name, MF_BYPOSITION);
    openPopup(run, POINT{title.left, title.bottom}, 0, ScriptedUser::shownText(name));
    if (state().menu != nullptr && runOf(state().menu) == run) // its title shows pressed while it is open
        sdui::setOpenMenuTitle(owner, index, byKeyboard);
}

// Opens the list of a drop-down combo box below it, its selection lit.
void openList(HWND combo) {
    RECT r{};
    GetWindowRect(combo, &r);
    r = shownRect(combo, r);
    auto* run = new PopupRun;
    run->owner = GetAncestor(combo, GA_ROOT);
    run->combo = combo;
    const int n = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[512] = {};
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        PopupItem item;
        item.text = text;
        run->items.push_back(item);
    }
    run->hover = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
    run->comboSelection = run->hover;
    // The real window is named as the box reads: its text, else the entry chosen.
    std::string name = windowText(combo);
    if (name.empty() && run->hover >= 0 && run->hover < static_cast<int>(run->items.size()))
        name = run->items[static_cast<size_t>(run->hover)].text;
    openPopup(run, POINT{r.left, r.bottom}, r.right - r.left, name);
}

// The title of the window's menu bar whose mnemonic is `letter`; -1 when none.
int menuTitleOf(HWND owner, int letter) {
    HMENU bar = GetMenu(owner);
    for (int i = 0; bar != nullptr && i < GetMenuItemCount(bar); ++i) {
        char text[256] = {};
        GetMenuStringA(bar, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        if (sdui::mnemonicLetter(text) == letter)
            return i;
    }
    return -1;
}

bool isLetterKey(UINT key) {
    return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
}

// ---- The menu bar lit from the keyboard ----
// Alt or F10 pressed alone lights the first title of the bar without opening its menu, as the
// system does; Left and Right move along the bar, Down, Up and Enter open the lit title's menu, a
// letter opens the menu it marks, and Escape, Alt, F10, any other key or a click leave the bar.

void unlightBar() {
    State& s = state();
    if (s.litBar != nullptr && IsWindow(s.litBar))
        HiliteMenuItem(s.litBar, GetMenu(s.litBar), static_cast<UINT>(s.litTitle),
                       MF_BYPOSITION | MF_UNHILITE);
    s.litBar = nullptr;
    s.litTitle = -1;
}

void lightTitle(HWND owner, int index) {
    unlightBar();
    if (HiliteMenuItem(owner, GetMenu(owner), static_cast<UINT>(index), MF_BYPOSITION | MF_HILITE)) {
        state().litBar = owner;
        state().litTitle = index;
    }
}

// A key while the bar is lit; every key is the bar's then.
void litBarKey(UINT key, bool down) {
    State& s = state();
    if (!down || key == VK_CONTROL || key == VK_SHIFT)
        return;
    const HWND owner = s.litBar;
    HMENU bar = GetMenu(owner);
    const int titles = bar != nullptr ? GetMenuItemCount(bar) : 0;
    if (!IsWindow(owner) || titles <= 0) {
        unlightBar();
    } else if (key == VK_LEFT || key == VK_RIGHT) {
        lightTitle(owner, (s.litTitle + (key == VK_RIGHT ? 1 : titles - 1)) % titles);
    } else if (key == VK_DOWN || key == VK_UP || key == VK_RETURN) {
        const int title = s.litTitle;
        unlightBar();
        openMenu(owner, title, true);
    } else if (isLetterKey(key)) {
        const int title = menuTitleOf(owner, static_cast<int>(key));
        if (title >= 0) {
            unlightBar();
            openMenu(owner, title, true);
        }
    } else {
        unlightBar();
    }
}

// Keys while a menu is open: up and down move the highlight, left and right go to the menu
// beside, a letter chooses the item it marks, Enter chooses the highlighted item, Escape, Alt and
// F10 close the menu.
void menuKey(UINT key) {
    HWND popup = state().menu;
    PopupRun* run = runOf(popup);
    if (run == nullptr)
        return;
    const int n = static_cast<int>(run->items.size());
    if (key == VK_ESCAPE || key == VK_MENU || key == VK_F10) {
        closePopup();
    } else if (key == VK_RETURN) {
        PostMessageA(popup, kChoose, static_cast<WPARAM>(run->hover), 0);
    } else if ((key == VK_LEFT || key == VK_RIGHT) && run->combo == nullptr && run->menuIndex >= 0) {
        HMENU bar = GetMenu(run->owner);
        const int titles = bar != nullptr ? GetMenuItemCount(bar) : 0;
        if (titles > 1)
            openMenu(run->owner, (run->menuIndex + (key == VK_RIGHT ? 1 : titles - 1)) % titles, true);
    } else if (isLetterKey(key)) {
        for (int i = 0; i < n; ++i) {
            if (itemUsable(*run, i) &&
                sdui::mnemonicLetter(run->items[static_cast<size_t>(i)].text) == static_cast<int>(key)) {
                PostMessageA(popup, kChoose, static_cast<WPARAM>(i), 0);
                break;
            }
        }
    } else if ((key == VK_DOWN || key == VK_UP) && n > 0) {
        int i = run->hover;
        for (int k = 0; k < n; ++k) {
            i = key == VK_DOWN ? (i + 1) % n : (i <= 0 ? n - 1 : i - 1);
            if (itemUsable(*run, i))
                break;
        }
        run->hover = i;
        InvalidateRect(popup, nullptr, TRUE);
    }
}

HWND comboOfPopup() {
    PopupRun* run = state().menu != nullptr ? runOf(state().menu) : nullptr;
    return run != nullptr ? run->combo : nullptr;
}

// The list of a drop-down combo box shows while the box is dropped (by a click, F4, Alt+Down or
// the program) and follows its selection; the box stays the one truth.
void followComboList() {
    State& s = state();
    PopupRun* run = s.menu != nullptr ? runOf(s.menu) : nullptr;
    if (run != nullptr && run->combo != nullptr) {
        if (!IsWindow(run->combo) || !SendMessageA(run->combo, CB_GETDROPPEDSTATE, 0, 0)) {
            closePopup();
            return;
        }
        const int selection = static_cast<int>(SendMessageA(run->combo, CB_GETCURSEL, 0, 0));
        if (selection != run->comboSelection) {
            run->comboSelection = selection;
            run->hover = selection;
            InvalidateRect(s.menu, nullptr, TRUE);
        }
        return;
    }
    if (run != nullptr)
        return; // a menu is open
    HWND focus = GetFocus();
    if (focus != nullptr && isClass(focus, "ComboBox") && SendMessageA(focus, CB_GETDROPPEDSTATE, 0, 0) &&
        IsWindowVisible(focus) && s.shown.count(GetAncestor(focus, GA_ROOT)) != 0)
        openList(focus);
}

// ---- Input ----

// The window under a point of a real window, in the window system's terms.
struct Target {
    HWND top = nullptr;
    HWND window = nullptr;
    POINT screen{};
    bool client = false; // the point is in the top-level window's client area
};

Target locate(HWND top, int x, int y) {
    Target t;
    t.top = top;
    RECT outer{};
    GetWindowRect(top, &outer);
    t.screen = POINT{outer.left + x, outer.top + y};
    RECT client{};
    GetClientRect(top, &client);
    POINT at{0, 0};
    ClientToScreen(top, &at);
    client = RECT{client.left + at.x, client.top + at.y, client.right + at.x, client.bottom + at.y};
    t.client = inside(client, t.screen);
    t.window = t.client ? inputWindowAt(top, t.screen) : top;
    return t;
}

void postMouse(HWND window, UINT msg, UINT keys, POINT screen) {
    POINT client = screen;
    ScreenToClient(window, &client);
    PostMessageA(window, msg, keys, MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y)));
}

// Notes that the display stacks `hwnd` on top now.
void noteOnTop(State& s, HWND hwnd) {
    s.stacked.erase(std::remove(s.stacked.begin(), s.stacked.end(), hwnd), s.stacked.end());
    s.stacked.insert(s.stacked.begin(), hwnd);
}

// The innermost modal dialog of the thread, raised when the person clicks a window it disables.
void raiseModal() {
    std::shared_ptr<ThreadQueue> q = ws().currentQueue();
    for (auto it = q->modalLoops.rbegin(); it != q->modalLoops.rend(); ++it) {
        if (it->dialog != nullptr && IsWindow(it->dialog)) {
            state().lib.raise(idOf(it->dialog));
            noteOnTop(state(), it->dialog);
            return;
        }
    }
}

void onButton(const SdPresenterEvent& e, HWND top) {
    State& s = state();
    const bool down = e.kind == SD_PRESENTER_BUTTON_DOWN;
    const UINT bit = e.button == 1 ? MK_LBUTTON : e.button == 2 ? MK_MBUTTON : MK_RBUTTON;
    if (down)
        s.buttons |= bit;
    else
        s.buttons &= ~bit;
    Target t = locate(top, e.x, e.y);
    if (!down && (s.swallowed & bit) != 0) {
        s.swallowed &= ~bit;
        SetCursorPos(t.screen.x, t.screen.y);
        return;
    }
    if (down)
        unlightBar();
    if (down && s.menu != nullptr && top != s.menu) {
        // A press elsewhere closes the open pop-up: a combo box's list is dropped as Escape does,
        // unless the press is on the box itself, which closes its list on its own. The press that
        // drops a list does nothing more, as with the system's lists: the box may have gone back
        // to its earlier entry, and a button pressed with it (OK) would take a value the person
        // has not seen.
        HWND combo = comboOfPopup();
        if (combo == nullptr) {
            closePopup();
        } else if (t.window != combo && IsWindow(combo)) {
            SendMessageA(combo, WM_KEYDOWN, VK_ESCAPE, 0);
            s.swallowed |= bit;
            SetCursorPos(t.screen.x, t.screen.y);
            return;
        }
    }
    SetCursorPos(t.screen.x, t.screen.y);
    HWND capture = GetCapture();
    HWND target = capture != nullptr ? capture : t.window;
    if (capture == nullptr && !t.client) {
        // The frame: a click on a title of the menu bar opens its menu.
        HMENU bar = GetMenu(top);
        if (down && e.button == 1 && bar != nullptr && acceptsInput(top)) {
            for (int i = 0; i < GetMenuItemCount(bar); ++i) {
                RECT r{};
                if (GetMenuItemRect(top, bar, static_cast<UINT>(i), &r) && inside(r, t.screen)) {
                    if (GetActiveWindow() != top)
                        SetActiveWindow(top);
                    openMenu(top, i, false);
                    break;
                }
            }
        }
        return;
    }
    if (!acceptsInput(target)) {
        if (down && !acceptsInput(top))
            raiseModal();
        return;
    }
    if (down && top != s.menu && GetActiveWindow() != top)
        SetActiveWindow(top);
    if (e.button == 1 && down && capture == nullptr) {
        // The scroll bars beside a window's client area work as the window's own.
        const LRESULT part =
            SendMessageA(target, WM_NCHITTEST, 0,
                         MAKELPARAM(static_cast<WORD>(t.screen.x), static_cast<WORD>(t.screen.y)));
        if (part == HTVSCROLL || part == HTHSCROLL) {
            // The window system works the bar until the release, which reaches it through the
            // capture it takes.
            PostMessageA(target, WM_NCLBUTTONDOWN, static_cast<WPARAM>(part),
                         MAKELPARAM(static_cast<WORD>(t.screen.x), static_cast<WORD>(t.screen.y)));
            return;
        }
    }
    UINT msg = 0;
    if (e.button == 1)
        msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    else if (e.button == 3)
        msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    else
        msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    if (down && e.clicks == 2 && takesDoubleClicks(target))
        msg = e.button == 1 ? WM_LBUTTONDBLCLK : e.button == 3 ? WM_RBUTTONDBLCLK : WM_MBUTTONDBLCLK;
    postMouse(target, msg, keyState(), t.screen);
}

void onMove(const SdPresenterEvent& e, HWND top) {
    Target t = locate(top, e.x, e.y);
    SetCursorPos(t.screen.x, t.screen.y);
    HWND capture = GetCapture();
    HWND target = capture != nullptr ? capture : t.client ? t.window : nullptr;
    if (target == nullptr || !acceptsInput(target))
        return;
    postMouse(target, WM_MOUSEMOVE, keyState(), t.screen);
}

void onWheel(const SdPresenterEvent& e, HWND top) {
    Target t = locate(top, e.x, e.y);
    HWND target = GetCapture() != nullptr ? GetCapture() : t.window;
    if (!acceptsInput(target))
        return;
    const short delta = static_cast<short>(e.wheel * WHEEL_DELTA);
    PostMessageA(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(keyState()), static_cast<WORD>(delta)),
                 MAKELPARAM(static_cast<WORD>(t.screen.x), static_cast<WORD>(t.screen.y)));
}

// True when the top-level window takes keys now: shown, enabled, of this thread, and not a dialog
// that has ended (its loop is about to let it go; a key for it would reach a dialog whose program
// is done with it).
bool takesKeys(HWND root) {
    if (root == nullptr || !IsWindowVisible(root) || !acceptsInput(root) ||
        GetWindowThreadProcessId(root, nullptr) != GetCurrentThreadId())
        return false;
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    std::shared_ptr<Window> w = ws().find(root);
    return w && !w->dialogEnded;
}

// Keys go to the window with the focus: the window system's focus is the one truth, whichever real
// window the display names for the key. The display names the window it gave its keyboard, or,
// for a key sent to a window as an event of its own (on-screen keyboards and automation tools send
// them), that window; neither need be the one the person works in (a dialog whose real window is
// not up yet, a transfer window the display left the keyboard with while a save dialog runs over
// it). A key goes to one window only, so it is worked once. Only without a focus that takes keys
// does it go to the window the display names, and to none when that one takes none either.
HWND keyTarget(HWND top) {
    HWND focus = GetFocus();
    if (focus != nullptr && takesKeys(GetAncestor(focus, GA_ROOT)))
        return focus;
    return takesKeys(top) ? top : nullptr;
}

// The menu bar by the keyboard: Alt with the letter of a title opens its menu; F10, or Alt
// pressed and released alone, lights the bar. True when the key was taken for the menu.
bool menuBarKey(const SdPresenterEvent& e, HWND top) {
    State& s = state();
    const bool down = e.kind == SD_PRESENTER_KEY_DOWN;
    const UINT key = e.virtualKey;
    if (key == VK_MENU) {
        if (down)
            s.altAlone = true;
        else if (s.altAlone && GetMenu(top) != nullptr && acceptsInput(top)) {
            s.altAlone = false;
            lightTitle(top, 0);
            return true;
        }
        return false;
    }
    if (down)
        s.altAlone = false;
    if (!down || GetMenu(top) == nullptr || !acceptsInput(top))
        return false;
    if (key == VK_F10 && (e.modifiers & ~SD_PRESENTER_SHIFT) == 0) {
        lightTitle(top, 0);
        return true;
    }
    if ((e.modifiers & SD_PRESENTER_ALT) && !(e.modifiers & SD_PRESENTER_CONTROL) && isLetterKey(key)) {
        const int title = menuTitleOf(top, static_cast<int>(key));
        if (title >= 0) {
            openMenu(top, title, true);
            return true;
        }
    }
    return false;
}

// Hands a key to the window it belongs to; false when the menu bar, an open menu or a disabled
// window keeps it.
bool passKey(const SdPresenterEvent& e, HWND top) {
    State& s = state();
    const bool down = e.kind == SD_PRESENTER_KEY_DOWN;
    if (s.menu != nullptr && comboOfPopup() == nullptr) {
        if (down)
            menuKey(e.virtualKey);
        if (e.virtualKey == VK_MENU)
            s.altAlone = false;
        return false;
    }
    // Keys from another window, or a bar whose window no longer takes input, leave the lit bar.
    if (s.litBar != nullptr && (s.litBar != top || !acceptsInput(s.litBar)))
        unlightBar();
    if (s.litBar != nullptr) {
        litBarKey(e.virtualKey, down);
        s.altAlone = false;
        return false;
    }
    if (s.menu == nullptr && menuBarKey(e, top))
        return false;
    HWND target = keyTarget(top);
    if (!acceptsInput(target))
        return false;
    const bool alt = (e.modifiers & SD_PRESENTER_ALT) != 0 && e.virtualKey != VK_MENU;
    const UINT msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    PostMessageA(target, msg, e.virtualKey, down ? 1 : static_cast<LPARAM>(0xC0000001u));
    return true;
}

bool isModifierKey(UINT key) {
    return key == VK_MENU || key == VK_CONTROL || key == VK_SHIFT;
}

void onKey(const SdPresenterEvent& e, HWND top) {
    State& s = state();
    const bool down = e.kind == SD_PRESENTER_KEY_DOWN;
    // The display hands a key's text over after the key goes down and before it comes up: the
    // text belongs to the key last pressed, and only while it is held.
    if (!isModifierKey(e.virtualKey)) {
        // A key pressed with Alt or Ctrl is a command: the text it would type is not typed.
        s.textKept = down && (e.modifiers & (SD_PRESENTER_ALT | SD_PRESENTER_CONTROL)) != 0;
    }
    // A key kept from the windows still moves the thread's key state, as the menu's own loop
    // takes it from the queue: an Alt let go while a menu is open is up again for the
    // accelerators that follow.
    if (!passKey(e, top)) {
        noteKeyKept(e.virtualKey, down);
        // Nor is the text of a key the menus kept (the letter that chose an item): it would reach
        // the window the choice opens, as the text comes after the key.
        if (down && !isModifierKey(e.virtualKey))
            s.textKept = true;
    }
}

void onText(const SdPresenterEvent& e, HWND top) {
    if ((state().menu != nullptr && comboOfPopup() == nullptr) || state().litBar != nullptr ||
        state().textKept)
        return;
    HWND target = keyTarget(top);
    if (!acceptsInput(target))
        return;
    for (uint32_t cp : codePoints(e.text)) {
        // The space comes as WM_CHAR from the key itself when the loop translates it.
        if (cp != ' ')
            PostMessageA(target, WM_CHAR, cp, 1);
    }
}

// Keys typed while a pop-up has the display's keyboard belong to the window that opened it.
HWND keyboardOwner(HWND top) {
    PopupRun* run = top == state().menu ? runOf(top) : nullptr;
    return run != nullptr && IsWindow(run->owner) ? run->owner : top;
}

void handle(const SdPresenterEvent& e) {
    HWND top = hwndOf(e.window);
    if (!IsWindow(top)) {
        // A key let go on a window that went (the dialog its press closed) reaches no window but
        // still moves the key state: an Alt held through Alt+F4 is up again for the accelerators.
        if (e.kind == SD_PRESENTER_KEY_DOWN || e.kind == SD_PRESENTER_KEY_UP)
            noteKeyKept(e.virtualKey, e.kind == SD_PRESENTER_KEY_DOWN);
        return;
    }
    switch (e.kind) {
    case SD_PRESENTER_MOUSE_MOVE:
        onMove(e, top);
        break;
    case SD_PRESENTER_BUTTON_DOWN:
    case SD_PRESENTER_BUTTON_UP:
        onButton(e, top);
        break;
    case SD_PRESENTER_WHEEL:
        onWheel(e, top);
        break;
    case SD_PRESENTER_KEY_DOWN:
    case SD_PRESENTER_KEY_UP:
        onKey(e, keyboardOwner(top));
        break;
    case SD_PRESENTER_TEXT:
        onText(e, keyboardOwner(top));
        break;
    case SD_PRESENTER_CLOSE:
        // The close box of the real window is the close box of the caption.
        if (acceptsInput(top))
            PostMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            raiseModal();
        break;
    case SD_PRESENTER_FOCUS:
        if (acceptsInput(top) && top != state().menu && GetActiveWindow() != top)
            SetActiveWindow(top);
        break;
    case SD_PRESENTER_MOVED: {
        // The desktop moved the real window: the window system's window moves with it.
        RECT r{};
        GetWindowRect(top, &r);
        if (state().shown.count(top) != 0 && (r.left != e.x || r.top != e.y)) {
            SetWindowPos(top, nullptr, e.x, e.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            GetWindowRect(top, &state().shown[top].rect);
        }
        break;
    }
    default:
        break;
    }
}

// ---- Pictures ----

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

// The window the display's keyboard goes to when `leaving` goes (a menu, a list, a dialog): the
// active window, or when none is active (the dialog's owner is disabled while its program works
// on) the nearest owner on the display, which is where the person clicks next. Without a desktop
// the display hands the keyboard to no window, and keys the person types after that click, before
// the busy program takes the click, would be lost.
HWND keyboardHeir(const State& s, HWND leaving) {
    auto onDisplay = [&s](HWND hwnd) {
        const auto found = s.shown.find(hwnd);
        return hwnd != nullptr && found != s.shown.end() && found->second.visible;
    };
    const HWND active = GetActiveWindow();
    if (active != leaving && onDisplay(active))
        return active;
    const auto found = s.shown.find(leaving);
    for (HWND owner = found != s.shown.end() ? found->second.owner : nullptr; owner != nullptr;
         owner = GetWindow(owner, GW_OWNER)) {
        if (onDisplay(owner))
            return owner;
    }
    return nullptr;
}

// Real windows of windows gone from the window system go at once, not at the pictures' pace: a
// closed pop-up must not keep the display's keyboard.
void dropGone(State& s) {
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

// Draws the changed windows into the picture that shows, each alone (see drawnAlone), and
// answers the part of the picture redrawn; false (nothing drawn) when one of them must be drawn
// with the whole window.
bool drawChanges(HWND root, const std::vector<HWND>& changes, WindowPicture& picture, RECT* redrawn) {
    for (HWND changed : changes) {
        if (!drawnAlone(changed, root))
            return false;
    }
    RECT outer{};
    GetWindowRect(root, &outer);
    bool any = false;
    for (HWND changed : changes) {
        WindowPicture piece;
        RECT place{};
        if (!GetWindowRect(changed, &place) || !drawWindowPicture(changed, &piece))
            return false;
        const LONG left = place.left - outer.left, top = place.top - outer.top;
        for (int y = 0; y < piece.height; ++y) {
            const LONG row = top + y;
            if (row < 0 || row >= picture.height)
                continue;
            for (int x = 0; x < piece.width; ++x) {
                const LONG column = left + x;
                if (column >= 0 && column < picture.width)
                    picture.pixels[static_cast<size_t>(row) * static_cast<size_t>(picture.width) +
                                   static_cast<size_t>(column)] = piece.at(x, y);
            }
        }
        const RECT part{left, top, left + piece.width, top + piece.height};
        *redrawn = any ? RECT{std::min(redrawn->left, part.left), std::min(redrawn->top, part.top),
                              std::max(redrawn->right, part.right), std::max(redrawn->bottom, part.bottom)}
                       : part;
        any = true;
    }
    return true;
}

// Brings one top-level window of this thread onto the display as the window system has it: made,
// named, placed, its picture drawn and shown when it differs from what shows, or hidden. With
// `changes` (the windows in it that changed) only those are drawn again where that is cheaper.
void present(State& s, HWND hwnd, bool visible, const std::vector<HWND>* changes = nullptr) {
    auto found = s.shown.find(hwnd);
    if (!visible) {
        if (found != s.shown.end() && found->second.visible) {
            // The keyboard goes on (see keyboardHeir) before this window goes, as when a window
            // is destroyed (dropGone): the display hands it to no window when the one holding it
            // is hidden.
            const HWND heir = keyboardHeir(s, hwnd);
            if (heir != nullptr && s.activated == hwnd)
                s.lib.focus(idOf(heir));
            s.lib.hide(idOf(hwnd));
            s.stacked.erase(std::remove(s.stacked.begin(), s.stacked.end(), hwnd), s.stacked.end());
            found->second.visible = false;
            if (s.activated == hwnd)
                s.activated = nullptr;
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
            if (!s.createFailed)
                std::fprintf(stderr, "windows cannot be shown: the display refused the window \"%s\"\n",
                             title.c_str());
            s.createFailed = true;
            return;
        }
        Shown fresh;
        fresh.rect = rect;
        fresh.title = title;
        fresh.owner = GetWindow(hwnd, GW_OWNER);
        found = s.shown.emplace(hwnd, std::move(fresh)).first;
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
    // Without a desktop, a framed window the display shows takes its keyboard: followActivation
    // gives it back to the active window when that is another (a progress dialog that shows
    // while the dialog the person works stays active). A pop-up's owner keeps it.
    if (appearing && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION)
        s.activated = hwnd;
}

size_t windowsShown(const State& s) {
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
bool pictureDue(State& s, HWND hwnd, bool visible, ULONGLONG now, size_t windowsShown,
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
        s.picturesWait = true; // a change made now waits for this turn
        return false;
    }
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    *changes = takeShownChanges(hwnd);
    if (changes->empty())
        return !sameRect(rect, shown.rect);
    if (std::all_of(changes->begin(), changes->end(),
                    [hwnd](HWND changed) { return drawnAlone(changed, hwnd); }))
        return true;
    // The whole window is drawn no more often than its share of the time allows; the changes stay
    // marked for its turn.
    if (now - shown.drawnAt >= pictureGap(shown, windowsShown, /*changing=*/true))
        return true;
    for (HWND changed : *changes)
        markChanged(changed, /*invalidate=*/false);
    changes->clear();
    s.picturesWait = true;
    return false;
}

// The window the window system makes active gets the keyboard on the display too: a dialog as
// it opens, its owner again when it ends.
void followActivation(State& s) {
    const HWND active = GetActiveWindow();
    const auto activeShown = s.shown.find(active);
    if (active != s.activated && activeShown != s.shown.end() && activeShown->second.visible) {
        s.lib.activate(idOf(active));
        noteOnTop(s, active);
        s.activated = active;
    }
}

// The display shows the windows as the window system has them: the active one has its keyboard,
// and they are stacked in the window system's Z order (the windows a window owns above it, the
// message boxes of the program above every other window). The activation goes first: the display
// must not hand its keyboard to a window a box took the activation back from (its report of that
// would come later than the move back). Those stacked out of order are raised, the lowest first,
// and the keyboard stays with the active window.
void followWindowSystem(State& s) {
    followActivation(s);
    std::vector<HWND> wanted;
    for (HWND hwnd : topLevelOrder()) {
        const auto found = s.shown.find(hwnd);
        if (found != s.shown.end() && found->second.visible)
            wanted.push_back(hwnd);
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
    const auto active = s.shown.find(s.activated);
    if (active != s.shown.end() && active->second.visible)
        s.lib.focus(idOf(s.activated));
}

// Draws the pictures that are due, the quickest first: a window slow to draw delays the others'
// pictures by no more than its own.
void refresh(State& s) {
    dropGone(s);
    const ULONGLONG now = GetTickCount64();
    struct Due {
        HWND hwnd;
        bool visible;
        std::vector<HWND> changes;
        bool whole; // shown or hidden: drawn whole
    };
    std::vector<Due> due;
    const size_t count = windowsShown(s);
    s.picturesWait = false;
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
        s.activeAt = GetTickCount64();
    followWindowSystem(s);
}

// A window the program changed in a way that shows at once (see showAtOnce), even though the
// program is busy and its loop takes no messages (a scan job reading a page, the job's progress
// dialog counting): its top-level window, when it is on the display, is drawn now when the
// program asked for the repaint (UpdateWindow), else once the change has stood kSettleMs and the
// window's changing pace allows. A change that waits is drawn by a later change or the loop.
void shownAtOnce(HWND hwnd, bool asked) {
    State& s = state();
    if (!s.picked.load(std::memory_order_acquire) || s.thread != std::this_thread::get_id() || !s.running ||
        s.busy)
        return;
    // A window on the display closed or hidden leaves it now: a program that works on without
    // pausing for its messages (a dialog made only to be measured, a dialog whose job then starts)
    // would leave it standing on the screen, in front of the windows that come next.
    const auto leaving = s.shown.find(hwnd);
    if (leaving != s.shown.end() && leaving->second.visible && (!IsWindow(hwnd) || !IsWindowVisible(hwnd))) {
        s.busy = true;
        dropGone(s);
        if (IsWindow(hwnd))
            present(s, hwnd, false);
        followWindowSystem(s);
        s.busy = false;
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
    s.busy = true;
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
    s.busy = false;
}

// True when this thread's queue holds posted messages not yet taken.
bool messagesWaiting() {
    std::shared_ptr<ThreadQueue> q = ws().currentQueue();
    std::lock_guard<std::mutex> lock(q->mutex);
    return !q->posted.empty();
}

// The display has input for the owner thread: its loop wakes to take it.
void wakeForInput(void*) {
    PostThreadMessageA(state().threadId, WM_NULL, 0, 0);
}

// How long the owner thread's idle loop sleeps when no message comes. While the display's input
// wakes it, the loop sleeps until the next thing it must draw: the caret's next blink, or a change
// waiting for its window's turn; shortly after input or a picture, and while a person's scripted
// stand-in plays, it looks every 20 ms as it always did.
ULONGLONG idleWait() {
    constexpr ULONGLONG kShortMs = 20;
    constexpr ULONGLONG kLongestMs = 1000;
    constexpr ULONGLONG kLivelyMs = 250;
    State& s = state();
    if (!s.picked.load(std::memory_order_acquire) || s.thread != std::this_thread::get_id() || !s.running ||
        !s.wokenByInput || s.picturesWait || s.menu != nullptr || s.buttons != 0 ||
        GetTickCount64() - s.activeAt < kLivelyMs || !ScriptedUser::personAtScreen())
        return kShortMs;
    const ULONGLONG blink = caretPhaseLeftMs();
    return blink > 0 ? std::clamp<ULONGLONG>(blink + 1, kShortMs, kLongestMs) : kLongestMs;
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

} // namespace presenting

void Presenter::handIn() {
    setIdleHook(&Presenter::idle);
    setDisplayAreaHook(&Presenter::displayArea);
}

bool Presenter::wanted() {
    static const bool on = presenting::switchedOn() && presenting::displayNamed();
    return on;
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
        int (*query)(int*, int*, int*, int*, int*, int*, int*, int*) = nullptr;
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
    presenting::State& s = presenting::state();
    if (s.menu != nullptr && !IsWindow(s.menu))
        s.menu = nullptr;
    presenting::handle(event);
}

void Presenter::stop() {
    presenting::State& s = presenting::state();
    if (!s.picked.load(std::memory_order_acquire) || s.thread != std::this_thread::get_id())
        return;
    std::lock_guard<std::mutex> lock(s.pick);
    if (s.running)
        s.lib.stop();
    s.running = false;
    s.wokenByInput = false;
    s.shown.clear();
    s.menu = nullptr;
    s.litBar = nullptr;
    s.litTitle = -1;
    s.activated = nullptr;
    s.stacked.clear();
    s.buttons = 0;
    s.swallowed = 0;
    s.altAlone = false;
    s.textKept = false;
    s.picked.store(false, std::memory_order_release);
}

bool Presenter::active() {
    if (!wanted())
        return false;
    presenting::State& s = presenting::state();
    return s.picked.load(std::memory_order_acquire) && s.running;
}

void Presenter::idle() {
    if (!wanted())
        return;
    presenting::State& s = presenting::state();
    if (!s.picked.load(std::memory_order_acquire)) {
        // The presenter belongs to the first thread that goes idle with a window shown: the
        // program's user-interface thread, not a worker that pumps messages first. Two threads
        // going idle at once pick one owner between them.
        const std::vector<std::pair<HWND, bool>> own = presenting::topLevelWindows();
        if (std::none_of(own.begin(), own.end(), [](const std::pair<HWND, bool>& w) { return w.second; }))
            return;
        std::lock_guard<std::mutex> lock(s.pick);
        if (!s.picked.load(std::memory_order_relaxed)) {
            s.thread = std::this_thread::get_id();
            s.running = presenting::start(s);
            if (!s.running) {
                // Asked to show its windows on a display it cannot reach, the program ends as a
                // program of the desktop does, rather than run on with nothing to see; it has shown
                // nothing yet.
                std::fflush(stderr);
                std::_Exit(1);
            }
            s.picked.store(true, std::memory_order_release);
            setShownAtOnceHook(presenting::shownAtOnce);
            setPersonSees(true);
            s.threadId = GetCurrentThreadId();
            s.wokenByInput =
                s.lib.wakeOnInput != nullptr && s.lib.wakeOnInput(presenting::wakeForInput, nullptr);
            setIdleWaitHook(presenting::idleWait);
        }
    }
    if (!s.running || s.thread != std::this_thread::get_id())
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
        s.activeAt = GetTickCount64();
        if (presenting::messagesWaiting())
            break;
    }
    if (s.menu != nullptr && !IsWindow(s.menu))
        s.menu = nullptr;
    presenting::followComboList();
    // Pictures are redrawn at a modest pace, each window at its own (see pictureGap); a window
    // that opens or closes waits for no turn: the person waits for it (a menu, a dialog).
    if (!s.busy) {
        s.busy = true;
        presenting::refresh(s);
        s.busy = false;
    }
}

} // namespace sdui
