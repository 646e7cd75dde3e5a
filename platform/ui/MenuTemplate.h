#pragma once
// A menu template: a tree of items (text, command id, flags; pop-ups with their items). The
// resource compiler stores menus in this byte form; LoadMenuA reads it back.
//
// Byte form (little-endian): "SMNU", u16 format version (1), then the top-level item list. An
// item list is a u16 count followed by the items; an item is u16 flags (MF_* values), u32
// command id, a string (u16 byte length and UTF-8 bytes) and, for MF_POPUP, its own item list.
// Nesting is limited to 16 levels.

#include "platform/base/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sdui {

struct MenuItemTemplate {
    UINT flags = 0; // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED, …
    UINT id = 0;
    std::string text;
    std::vector<MenuItemTemplate> items; // of a pop-up
};

struct MenuTemplate {
    std::vector<MenuItemTemplate> items;

    std::vector<uint8_t> serialize() const;
    /// False (out unspecified) when the bytes are short, the magic or version is wrong, a count
    /// runs past the end or the nesting is deeper than 16.
    static bool parse(const uint8_t* data, size_t size, MenuTemplate& out);
};

// Menu item flags of the Windows API.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_UNHILITE = 0x0000;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_HELP = 0x4000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;

} // namespace sdui

using sdui::MF_BYCOMMAND;
using sdui::MF_BYPOSITION;
using sdui::MF_CHECKED;
using sdui::MF_DISABLED;
using sdui::MF_ENABLED;
using sdui::MF_GRAYED;
using sdui::MF_HELP;
using sdui::MF_HILITE;
using sdui::MF_MENUBARBREAK;
using sdui::MF_MENUBREAK;
using sdui::MF_OWNERDRAW;
using sdui::MF_POPUP;
using sdui::MF_SEPARATOR;
using sdui::MF_STRING;
using sdui::MF_UNCHECKED;
using sdui::MF_UNHILITE;
