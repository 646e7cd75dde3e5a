// Menus (menu bars, pop-ups, system menus) and accelerator tables.

#include "platform/ui/MenuTemplate.h"
#include "platform/ui/Mnemonics_internal.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include "platform/base/CodePage.h"
#include "platform/base/LastError.h"
#include "platform/base/WinError.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// The pop-up is held as a handle and looked up in the tables at each use, so an item may outlive
// the menu it names; the lookup then finds nothing.
struct MenuItem {
    UINT flags = 0;
    UINT id = 0;
    std::string text;
    HMENU popup = nullptr;
};

struct Menu {
    std::vector<MenuItem> items;
};

struct Accel {
    BYTE flags;
    WORD key;
    WORD command;
};

// One mutex guards all the maps and counters. It is recursive because exported functions call each
// other while holding it, as GetSystemMenu does with AppendMenuA and DestroyMenu with itself.
// Handles are counter values, not addresses, so a destroyed menu's handle is not given to the next
// new menu.
struct Tables {
    std::recursive_mutex mutex;
    std::map<uintptr_t, Menu> menus;
    uintptr_t nextMenu = 0x30000;
    std::map<uintptr_t, std::vector<Accel>> accelerators;
    uintptr_t nextAccel = 0x38000;
    std::map<HWND, HMENU> systemMenus;
};

// Allocated once and not deleted, so the tables still exist while other static objects are being
// destroyed at exit.
Tables& tables() {
    static Tables* t = new Tables();
    return *t;
}

// Call with the tables' mutex held. The pointer stays good while other menus are added or erased,
// since map nodes do not move, but ends with the menu's own entry.
Menu* findMenu(HMENU menu) {
    auto it = tables().menus.find(reinterpret_cast<uintptr_t>(menu));
    return it == tables().menus.end() ? nullptr : &it->second;
}

HMENU newMenu() {
    uintptr_t value = tables().nextMenu++;
    tables().menus[value] = Menu{};
    return reinterpret_cast<HMENU>(value);
}

// Call with the tables' mutex held. Each pop-up becomes a menu of its own, built before its item
// is added to the parent; the recursion is as deep as the template, which parse limits.
HMENU buildMenu(const std::vector<sdui::MenuItemTemplate>& items) {
    HMENU menu = newMenu();
    for (const sdui::MenuItemTemplate& t : items) {
        MenuItem item;
        item.flags = t.flags;
        item.id = t.id;
        item.text = t.text;
        if (t.flags & MF_POPUP)
            item.popup = buildMenu(t.items);
        findMenu(menu)->items.push_back(item);
    }
    return menu;
}

// The item at a position, or the first item with the command id, searching pop-ups too.
MenuItem* findItem(HMENU menu, UINT item, UINT flags, HMENU* owner = nullptr) {
    // A search by position looks at this menu alone, while one by command goes depth first in item
    // order. The owner is set to the menu that really holds the item, which may be a nested
    // pop-up. The result points into that menu's vector, so adding or removing items there makes
    // it invalid.
    Menu* m = findMenu(menu);
    if (m == nullptr)
        return nullptr;
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size())
            return nullptr;
        if (owner)
            *owner = menu;
        return &m->items[item];
    }
    for (MenuItem& it : m->items) {
        // Pop-ups and separators are passed over because their id is no command: AppendMenuA
        // leaves a pop-up's id at 0, which would otherwise answer a search for command 0.
        if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) {
            if (owner)
                *owner = menu;
            return &it;
        }
        if (it.popup != nullptr) {
            if (MenuItem* inner = findItem(it.popup, item, flags, owner))
                return inner;
        }
    }
    return nullptr;
}

// Width of a menu-bar title: the text as shown (without its & marks), 7 pixels a character, plus
// margins.
int titleWidth(const std::string& title) {
    const std::string text = sdui::parseMnemonic(title).text;
    int chars = 0;
    for (size_t at = 0; at < text.size();) {
        const SdUtf8Char c = SdDecodeUtf8(text, at);
        chars += c.valid && c.codePoint >= 0x800 ? 2 : 1; // wide characters take two cells
        at += c.length;
    }
    // "&File" shows 4 characters, so it is 4 * 7 + 12 = 40 pixels wide; two wide characters give
    // the same width.
    return chars * 7 + 12;
}

} // namespace

extern "C" {

HMENU CreateMenu() {
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    return newMenu();
}

HMENU CreatePopupMenu() {
    return CreateMenu();
}

BOOL DestroyMenu(HMENU menu) {
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    Menu* m = findMenu(menu);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // The pop-up handles are copied out first because erasing the menu frees its items. The menu
    // leaves the table before its pop-ups are destroyed, so a handle met again further down is
    // simply not found. A pop-up that is already gone does not change the result, though it sets
    // the last error.
    std::vector<HMENU> popups;
    for (const MenuItem& it : m->items) {
        if (it.popup)
            popups.push_back(it.popup);
    }
    tables().menus.erase(reinterpret_cast<uintptr_t>(menu));
    for (HMENU p : popups)
        DestroyMenu(p);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    return findMenu(menu) != nullptr ? TRUE : FALSE;
}

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
    HRSRC resource = FindResourceA(instance, name, MAKEINTRESOURCEA(4));
    if (resource == nullptr)
        return nullptr;
    HGLOBAL data = LoadResource(instance, resource);
    const void* bytes = data ? LockResource(data) : nullptr;
    sdui::MenuTemplate t;
    if (bytes == nullptr || !sdui::MenuTemplate::parse(static_cast<const uint8_t*>(bytes),
                                                       SizeofResource(instance, resource), t)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // The lock is taken only now, after the resource has been read and parsed, so a bad resource
    // adds no menu to the tables.
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    return buildMenu(t.items);
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    Menu* m = findMenu(menu);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    MenuItem item;
    // MF_BYPOSITION tells how to find a place and is no property of the item; kept, it would come
    // back from GetMenuState as part of the state.
    item.flags = flags & ~MF_BYPOSITION;
    if (flags & MF_POPUP) {
        // With MF_POPUP the argument is a menu handle instead of a command id. From here on the
        // pop-up belongs to this menu in that DestroyMenu on the parent destroys it too.
        item.popup = reinterpret_cast<HMENU>(idOrPopup);
    } else {
        item.id = static_cast<UINT>(idOrPopup);
    }
    if (!(flags & MF_SEPARATOR) && text != nullptr)
        item.text = text;
    m->items.push_back(item);
    return TRUE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    Menu* m = findMenu(menu);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // The end is the default place, used when no item has the given command id. Only this menu's
    // own items are compared; unlike findItem, the search does not enter pop-ups.
    size_t at = m->items.size();
    if (flags & MF_BYPOSITION) {
        // A position past the end is pulled back to the end, so (UINT)-1 appends: with 3 items,
        // 0xFFFFFFFF becomes 3.
        at = std::min<size_t>(position, m->items.size());
    } else {
        for (size_t i = 0; i < m->items.size(); ++i) {
            if (m->items[i].id == position)
                at = i;
        }
    }
    MenuItem item;
    item.flags = flags & ~MF_BYPOSITION;
    if (flags & MF_POPUP) {
        item.popup = reinterpret_cast<HMENU>(idOrPopup);
    } else {
        item.id = static_cast<UINT>(idOrPopup);
    }
    if (!(flags & MF_SEPARATOR) && text != nullptr)
        item.text = text;
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), item);
    return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    HMENU owner = nullptr;
    MenuItem* item = findItem(menu, position, flags, &owner);
    if (item == nullptr)
        return FALSE;
    // By command the item may sit in a nested pop-up, so it is erased from its owner and not from
    // the menu passed in. The distance from the start of the vector gives its index. A pop-up
    // hanging from the item stays alive, which is the difference from DeleteMenu.
    Menu* m = findMenu(owner);
    m->items.erase(m->items.begin() + (item - m->items.data()));
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    HMENU popup = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(tables().mutex);
        MenuItem* item = findItem(menu, position, flags);
        if (item == nullptr)
            return FALSE;
        // Read before RemoveMenu erases the item, as the handle would be lost with it. Only a
        // search by position can yield a pop-up here, since findItem passes them over by command.
        popup = item->popup;
    }
    if (!RemoveMenu(menu, position, flags))
        return FALSE;
    if (popup != nullptr)
        DestroyMenu(popup);
    return TRUE;
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    Menu* m = findMenu(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    // A negative position turns into a very large unsigned one and fails findItem's bounds check,
    // so it ends as "not found".
    MenuItem* item = findItem(menu, static_cast<UINT>(position), MF_BYPOSITION);
    if (item == nullptr || item->popup != nullptr)
        return static_cast<UINT>(-1);
    return item->id;
}

HMENU GetSubMenu(HMENU menu, int position) {
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    MenuItem* item = findItem(menu, static_cast<UINT>(position), MF_BYPOSITION);
    return item ? item->popup : nullptr;
}

int GetMenuStringA(HMENU menu, UINT position, LPSTR text, int maxCount, UINT flags) {
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    MenuItem* item = findItem(menu, position, flags);
    if (item == nullptr)
        return 0;
    // Without a usable buffer the answer is the length of the text in bytes, not in characters,
    // and without the terminating zero.
    if (text == nullptr || maxCount <= 0)
        return static_cast<int>(item->text.size());
    return sdui::copyText(item->text, text, maxCount);
}

UINT GetMenuState(HMENU menu, UINT position, UINT flags) {
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    MenuItem* item = findItem(menu, position, flags);
    // The value for a missing item has every bit set, so a caller must compare with (UINT)-1
    // before testing single flags; 0 is a valid state, that of a plain enabled item.
    return item ? item->flags : static_cast<UINT>(-1);
}

UINT EnableMenuItem(HMENU menu, UINT position, UINT enable) {
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    // The one argument carries both the way to search (MF_BYPOSITION) and the new state, which is
    // why it is passed on whole here and masked below.
    MenuItem* item = findItem(menu, position, enable);
    if (item == nullptr)
        return static_cast<UINT>(-1);
    UINT old = item->flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together and the others kept: a checked item (0x0008) given MF_GRAYED
    // becomes 0x0009, and the call returns the old bits, 0. MF_ENABLED is 0, so it clears both.
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

DWORD CheckMenuItem(HMENU menu, UINT position, UINT check) {
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    MenuItem* item = findItem(menu, position, check);
    if (item == nullptr)
        return static_cast<DWORD>(-1);
    DWORD old = item->flags & MF_CHECKED;
    // MF_UNCHECKED is 0, so passing it clears the mark; the other flags stay as they were.
    item->flags = (item->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

// Takes the window system's mutex, not the tables' one. Callers in need of both call this first
// and lock the tables afterwards, to keep the order of the two locks. A child window reports no
// menu.
HMENU GetMenu(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> lock(sdui::WindowSystem::get().mutex());
    std::shared_ptr<sdui::Window> w = sdui::WindowSystem::get().find(hwnd);
    return (w && !(w->style & WS_CHILD)) ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    std::lock_guard<std::recursive_mutex> lock(sdui::WindowSystem::get().mutex());
    std::shared_ptr<sdui::Window> w = sdui::WindowSystem::get().find(hwnd);
    if (!w || (w->style & WS_CHILD)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only the handle is stored: it is not looked up in the tables, and the menu set before is not
    // destroyed.
    w->menu = menu;
    return TRUE;
}

// The window is marked as changed under the lock, and the lock is released before the drawing
// starts.
BOOL DrawMenuBar(HWND hwnd) {
    {
        std::lock_guard<std::recursive_mutex> lock(sdui::WindowSystem::get().mutex());
        std::shared_ptr<sdui::Window> w = sdui::WindowSystem::get().find(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        markChanged(*w, /*invalidate=*/false);
    }
    // The bar is drawn again now, as the program asked, even while its loop is busy.
    sdui::showAtOnce(hwnd, /*asked=*/true);
    return TRUE;
}

BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT hilite) {
    // GetMenu locks the window system, so it is called before the tables are locked.
    if (menu == nullptr || menu != GetMenu(hwnd))
        return FALSE;
    {
        std::lock_guard<std::recursive_mutex> lock(tables().mutex);
        Menu* m = findMenu(menu);
        if (m == nullptr)
            return FALSE;
        // Only the bar's own titles: a command inside a menu below is no title.
        MenuItem* found = nullptr;
        if (hilite & MF_BYPOSITION) {
            found = item < m->items.size() ? &m->items[item] : nullptr;
        } else {
            for (MenuItem& it : m->items) {
                if (found == nullptr && !(it.flags & MF_POPUP) && it.id == item)
                    found = &it;
            }
        }
        if (found == nullptr)
            return FALSE;
        // MF_UNHILITE is 0, so without MF_HILITE in the argument the highlight is cleared. Other
        // titles are not touched; a caller moving the highlight must clear the old one itself.
        found->flags = (found->flags & ~MF_HILITE) | (hilite & MF_HILITE);
    }
    return TRUE;
}

// A window's system menu is built at the first request and kept by window handle, so later calls
// return the same menu with the program's changes. Reverting destroys that copy and returns null;
// the next plain call builds a new one. The window is examined before the tables are locked.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    if (!IsWindow(hwnd) || !(GetWindowLongA(hwnd, GWL_STYLE) & WS_SYSMENU))
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    auto it = tables().systemMenus.find(hwnd);
    if (revert) {
        if (it != tables().systemMenus.end()) {
            DestroyMenu(it->second);
            tables().systemMenus.erase(it);
        }
        return nullptr;
    }
    // The program may have destroyed the menu through its handle. Such an entry is not returned
    // but replaced by a new menu below.
    if (it != tables().systemMenus.end() && findMenu(it->second) != nullptr)
        return it->second;
    HMENU menu = newMenu();
    constexpr struct {
        UINT id;
        const char* text;
    } kItems[] = {{0xF120, "&Restore"},        {0xF010, "&Move"},     {0xF000, "&Size"},
                  {0xF020, "Mi&nimize"},       {0xF030, "Ma&ximize"}, {0, nullptr},
                  {SC_CLOSE, "&Close\tAlt+F4"}};
    for (const auto& k : kItems) {
        // The entry without text becomes the separator before Close.
        AppendMenuA(menu, k.text ? MF_STRING : MF_SEPARATOR, k.id, k.text);
    }
    tables().systemMenus[hwnd] = menu;
    return menu;
}

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, LPRECT rect) {
    if (rect == nullptr || !IsWindow(hwnd))
        return FALSE;
    if (menu != GetMenu(hwnd))
        return FALSE; // only the menu bar has a place on the screen
    // The window is read before the menus' lock is taken: that lock comes after the window
    // system's (the window's state reads its menu bar).
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    Menu* m = findMenu(menu);
    if (m == nullptr || position >= m->items.size())
        return FALSE;
    // Titles stand side by side from the client area's left edge, and the bar lies directly above
    // it. With "&File" and "&Edit", each 40 pixels wide, position 1 runs from origin.x + 40 to
    // origin.x + 80, and its bottom is origin.y.
    int left = origin.x;
    for (UINT i = 0; i < position; ++i)
        left += titleWidth(m->items[i].text);
    int height = GetSystemMetrics(SM_CYMENU);
    *rect = RECT{left, origin.y - height, left + titleWidth(m->items[position].text), origin.y};
    return TRUE;
}

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count) {
    if (entries == nullptr || count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    // The entries are copied, so the caller's array may go once the call returns.
    std::vector<Accel> table;
    for (int i = 0; i < count; ++i)
        table.push_back(Accel{entries[i].fVirt, entries[i].key, entries[i].cmd});
    uintptr_t value = tables().nextAccel++;
    tables().accelerators[value] = std::move(table);
    return reinterpret_cast<HACCEL>(value);
}

HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name) {
    HRSRC resource = FindResourceA(instance, name, MAKEINTRESOURCEA(9));
    if (resource == nullptr)
        return nullptr;
    HGLOBAL data = LoadResource(instance, resource);
    const auto* bytes = static_cast<const uint8_t*>(data ? LockResource(data) : nullptr);
    DWORD size = SizeofResource(instance, resource);
    std::vector<ACCEL> entries;
    // Entries of 8 bytes: flags, key, command, padding (16 bits each); 0x80 marks the last.
    for (DWORD at = 0; bytes != nullptr && at + 8 <= size; at += 8) {
        WORD flags = static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8));
        // The end mark is stripped from the stored flags: 0x91 is kept as 0x11, and its 0x80 bit
        // then stops the loop.
        ACCEL a{static_cast<BYTE>(flags & 0x7F), static_cast<WORD>(bytes[at + 2] | (bytes[at + 3] << 8)),
                static_cast<WORD>(bytes[at + 4] | (bytes[at + 5] << 8))};
        entries.push_back(a);
        if (flags & 0x80)
            break;
    }
    if (entries.empty()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return CreateAcceleratorTableA(entries.data(), static_cast<int>(entries.size()));
}

BOOL DestroyAcceleratorTable(HACCEL accel) {
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    return tables().accelerators.erase(reinterpret_cast<uintptr_t>(accel)) > 0 ? TRUE : FALSE;
}

int TranslateAcceleratorA(HWND hwnd, HACCEL accel, LPMSG msg) {
    if (msg == nullptr || !IsWindow(hwnd))
        return 0;
    bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!keyDown && !character)
        return 0;
    // Works on a copy so that the tables are unlocked before GetMenu takes the window system's
    // mutex and before SendMessageA runs the window's procedure, which may itself change menus or
    // destroy this table.
    std::vector<Accel> table;
    {
        std::lock_guard<std::recursive_mutex> lock(tables().mutex);
        auto it = tables().accelerators.find(reinterpret_cast<uintptr_t>(accel));
        if (it == tables().accelerators.end())
            return 0;
        table = it->second;
    }
    // The high bit of the key state tells that the key is down.
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
    for (const Accel& a : table) {
        bool virtualKey = (a.flags & FVIRTKEY) != 0;
        // Entries with FVIRTKEY answer only key-down messages and the others only character
        // messages, so one entry does not fire for both messages of a single key press.
        if (virtualKey != keyDown || a.key != msg->wParam)
            continue;
        // The modifiers must match exactly: an entry for Ctrl+S is passed over while Shift is held
        // too. Character entries skip this test.
        if (virtualKey && (((a.flags & FCONTROL) != 0) != ctrl || ((a.flags & FSHIFT) != 0) != shift ||
                           ((a.flags & FALT) != 0) != alt)) {
            continue;
        }
        // A command whose menu item is greyed is not sent.
        HMENU menu = GetMenu(hwnd);
        // The comparison with (UINT)-1 is needed because that value has the grey bits set as well;
        // a command that is in no menu is therefore still sent. For a greyed one the result is 1,
        // so the key counts as handled although nothing happens.
        if (menu != nullptr &&
            (GetMenuState(menu, a.command, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) != 0 &&
            GetMenuState(menu, a.command, MF_BYCOMMAND) != static_cast<UINT>(-1)) {
            return 1;
        }
        // The 1 in the high word tells the window that the command came from an accelerator; a
        // menu choice has 0 there. Whatever the window answers, the key counts as handled.
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.command, 1), 0);
        return 1;
    }
    return 0;
}

} // extern "C"

namespace sdui {

void readMenuBarTitles(HMENU menu, std::vector<ShownMenuTitle>* out) {
    std::lock_guard<std::recursive_mutex> lock(tables().mutex);
    const Menu* m = findMenu(menu);
    // An unknown or null menu gives an empty list, which also keeps the loop from touching the
    // null pointer. Texts and flags are copied, so the caller can use them without the lock.
    out->resize(m != nullptr ? m->items.size() : 0);
    for (size_t i = 0; i < out->size(); ++i) {
        (*out)[i].text = m->items[i].text;
        (*out)[i].state = m->items[i].flags;
    }
}

void setOpenMenuTitle(HWND hwnd, int index, bool byKeyboard) {
    std::lock_guard<std::recursive_mutex> lock(WindowSystem::get().mutex());
    if (std::shared_ptr<Window> w = WindowSystem::get().find(hwnd)) {
        w->openMenuTitle = index;
        // A negative index means that no title is open, and the keyboard mark is then cleared
        // whatever was passed.
        w->openMenuByKeyboard = index >= 0 && byKeyboard;
    }
}

int openMenuTitle(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> lock(WindowSystem::get().mutex());
    std::shared_ptr<Window> w = WindowSystem::get().find(hwnd);
    // An unknown window gives the same answer as one with no open title.
    return w ? w->openMenuTitle : -1;
}

bool openMenuByKeyboard(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> lock(WindowSystem::get().mutex());
    std::shared_ptr<Window> w = WindowSystem::get().find(hwnd);
    return w && w->openMenuTitle >= 0 && w->openMenuByKeyboard;
}

} // namespace sdui
