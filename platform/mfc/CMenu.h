/*
 * Owns a menu handle and forwards menu operations to the Win32 calls of the same names. Loading
 * and creating go through Attach, and the destructor destroys whatever handle is still held.
 * Detach gives that ownership up, and FromHandle wraps menus that belong to someone else.
 */
#pragma once
// The class library's menu: a C++ object over a menu handle.

#include "platform/mfc/CString.h"
#include "platform/ui/ui.h"

class CMenu {
public:
    CMenu() = default;
    virtual ~CMenu() { DestroyMenu(); }
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; } // NOLINT

    /// A stand-in object for a menu made elsewhere; it lives as long as the process and never
    /// destroys the menu.
    static CMenu* FromHandle(HMENU menu);
    // Accepts a handle only while the object is empty, so a menu already held is never
    // overwritten. A null handle is refused too, which is how failed creation calls come back as
    // FALSE.
    BOOL Attach(HMENU menu) {
        if (m_hMenu != nullptr || menu == nullptr)
            return FALSE;
        m_hMenu = menu;
        return TRUE;
    }
    HMENU Detach() {
        HMENU m = m_hMenu;
        m_hMenu = nullptr;
        return m;
    }
    BOOL LoadMenu(UINT id);
    BOOL CreateMenu() { return Attach(::CreateMenu()); }
    BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
    BOOL DestroyMenu() {
        if (m_hMenu == nullptr)
            return FALSE;
        BOOL ok = ::DestroyMenu(m_hMenu);
        m_hMenu = nullptr;
        return ok;
    }
    // With MF_POPUP, idOrPopup is a popup's handle, and this menu then destroys that popup along
    // with itself. A CMenu that still holds the popup should Detach it.
    BOOL AppendMenu(UINT flags, UINT_PTR idOrPopup = 0, LPCSTR text = nullptr) {
        return ::AppendMenuA(m_hMenu, flags, idOrPopup, text);
    }
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCSTR text = nullptr) {
        return ::InsertMenuA(m_hMenu, position, flags, idOrPopup, text);
    }
    // Also destroys a popup opened by the item, whereas RemoveMenu only unhooks the popup and
    // leaves its handle valid.
    BOOL DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
    BOOL RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
    UINT GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
    // An item that opens a submenu has no id and gives -1, seen here as 0xFFFFFFFF.
    UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
    UINT GetMenuState(UINT id, UINT flags) const { return ::GetMenuState(m_hMenu, id, flags); }
    int GetMenuString(UINT id, CString& text, UINT flags) const;
    CMenu* GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }
    UINT EnableMenuItem(UINT id, UINT enable) { return ::EnableMenuItem(m_hMenu, id, enable); }
    UINT CheckMenuItem(UINT id, UINT check) { return static_cast<UINT>(::CheckMenuItem(m_hMenu, id, check)); }
};
