#pragma once
// A dialog template: the dialog's caption, style and size in dialog units and its controls
// (id, class, text, style, position, initial list entries). The resource compiler stores
// templates in a module's resource table in the byte form written by `serialize`; the window
// system reads them back with `parse`, which checks every count and length against the bytes
// it is given.
//
// Byte form (little-endian): "SDLG", u16 format version (1), u32 style, u32 extended style,
// i16 x, y, cx, cy, u16 point size, strings caption, font face, menu name, class name, u16 item
// count, then per item: u32 id, u32 style, u32 extended style, i16 x, y, cx, cy, strings class
// and text, u16 count of initial list entries and those strings. A string is a u16 byte length
// followed by that many UTF-8 bytes.

#include "platform/base/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sdui {

struct DialogItemTemplate {
    int id = 0;
    std::string className; // "BUTTON", "EDIT", "STATIC", "COMBOBOX", "LISTBOX", common-control names, …
    std::string text;
    // WS_CHILD is added by the window system. WS_VISIBLE is added by the resource compiler only: a
    // template built in code sets it on the controls it shows.
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;    // dialog units
    std::vector<std::string> initialItems; // list entries of a combo box or list box
};

struct DialogTemplate {
    std::string caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0; // dialog units
    WORD pointSize = 0;
    std::string fontName;
    std::string menuName;
    std::string className; // empty: the dialog class
    std::vector<DialogItemTemplate> items;

    /// The byte form described above. Strings longer than 65535 bytes are cut (no script has them).
    std::vector<uint8_t> serialize() const;
    /// Reads the byte form; false (and `out` unspecified) when the bytes are short, the magic or
    /// version is wrong, or a count or length runs past the end.
    static bool parse(const uint8_t* data, size_t size, DialogTemplate& out);
};

} // namespace sdui
