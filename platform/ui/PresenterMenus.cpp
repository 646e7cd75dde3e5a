// The presenter's pop-up lists (the menus of a window's menu bar and the lists of drop-down combo
// boxes, drawn by the window system as windows of their own) and the menu bar lit from the
// keyboard.
#include "platform/ui/Presenter_internal.h"

#include "platform/ui/Presenter.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"
#include "platform/ui/Mnemonics_internal.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/gdi.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sdui {
namespace presenting {
namespace {

constexpr char kMenuClass[] = "SdPresenterMenu";
constexpr int kSeparatorHeight = 8;
constexpr UINT kChoose = WM_USER + 1; // to the pop-up: wParam is the item chosen

// The menu bar the keyboard lit, no menu open (see lightTitle).
struct MenuState {
    HWND litBar = nullptr; // the window whose menu bar is lit
    int litTitle = -1;     // the title lit on it
};

MenuState& menuState() {
    static MenuState* s = new MenuState();
    return *s;
}

// What shows of a window: a combo box's rectangle holds its dropped list too, which shows only
// when it is open.
RECT shownRect(HWND hwnd, RECT r) {
    if (isClass(hwnd, "ComboBox"))
        r.bottom = std::min<LONG>(r.bottom, r.top + kComboBoxHeight);
    return r;
}

} // namespace

// ---- Pop-up lists: the menus of the menu bar and the lists of drop-down combo boxes ----

int itemTop(const PopupRun& run, int index) {
    int y = 2;
    for (int i = 0; i < index && i < static_cast<int>(run.items.size()); ++i)
        y += run.items[static_cast<size_t>(i)].separator ? kSeparatorHeight : kItemHeight;
    return y;
}

namespace {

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

} // namespace

PopupRun* runOf(HWND popup) {
    return reinterpret_cast<PopupRun*>(GetWindowLongPtrA(popup, GWLP_USERDATA));
}

void closePopup() {
    HWND popup = sharedState().menu;
    sharedState().menu = nullptr;
    if (popup != nullptr && IsWindow(popup))
        DestroyWindow(popup);
}

namespace {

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
        const HWND owner = run->commandTarget != nullptr ? run->commandTarget : run->owner;
        const HWND combo = run->combo;
        const UINT id = run->items[static_cast<size_t>(index)].id;
        if (combo != nullptr) {
            // The box takes the choice and closes its list; the list's window follows it.
            chooseFromComboList(combo, index);
            return 0;
        }
        if (sharedState().menu == hwnd)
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
    sharedState().menu = popup;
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

} // namespace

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
    // Its title shows pressed while it is open.
    if (sharedState().menu != nullptr && runOf(sharedState().menu) == run)
        sdui::setOpenMenuTitle(owner, index, byKeyboard);
}

// Opens a context menu of `target` at a screen point; its choice goes to `target` as WM_COMMAND
// with the item's id. The menu belongs to the target's top-level window, whose keys it takes while
// it is open: Escape closes it and goes no further. Opened from the keyboard, its first usable item
// is lit.
void openContextMenu(HWND target, POINT screen, const std::vector<PopupItem>& items, bool byKeyboard) {
    unlightBar();
    auto* run = new PopupRun;
    run->owner = GetAncestor(target, GA_ROOT);
    run->commandTarget = target;
    run->items = items;
    for (int i = 0; byKeyboard && run->hover < 0 && i < static_cast<int>(run->items.size()); ++i) {
        if (itemUsable(*run, i))
            run->hover = i;
    }
    openPopup(run, screen, 0, sdui::japaneseUi() ? "コンテキスト メニュー" : "Context menu");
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

HWND litBar() {
    return menuState().litBar;
}

void unlightBar() {
    MenuState& s = menuState();
    if (s.litBar != nullptr && IsWindow(s.litBar))
        HiliteMenuItem(s.litBar, GetMenu(s.litBar), static_cast<UINT>(s.litTitle),
                       MF_BYPOSITION | MF_UNHILITE);
    s.litBar = nullptr;
    s.litTitle = -1;
}

void lightTitle(HWND owner, int index) {
    unlightBar();
    if (HiliteMenuItem(owner, GetMenu(owner), static_cast<UINT>(index), MF_BYPOSITION | MF_HILITE)) {
        menuState().litBar = owner;
        menuState().litTitle = index;
    }
}

// A key while the bar is lit; every key is the bar's then.
void litBarKey(UINT key, bool down) {
    const MenuState& s = menuState();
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
    HWND popup = sharedState().menu;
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
    PopupRun* run = sharedState().menu != nullptr ? runOf(sharedState().menu) : nullptr;
    return run != nullptr ? run->combo : nullptr;
}

// The list of a drop-down combo box shows while the box is dropped (by a click, F4, Alt+Down or
// the program) and follows its selection; the box stays the one truth.
void followComboList() {
    const SharedState& s = sharedState();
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

void forgetLitBar() {
    MenuState& s = menuState();
    s.litBar = nullptr;
    s.litTitle = -1;
}

} // namespace presenting
} // namespace sdui
