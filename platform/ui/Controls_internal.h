#pragma once
// Helpers that the built-in controls share: the locked look-up of a control's record, its style,
// and the item list behind list boxes and combo boxes.

#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <memory>
#include <mutex>

namespace sdui {

// Runs `fn` on the control's record under the window-system lock; answers `fallback` when
// the window is gone.
template <typename Fn, typename R> R withWindow(HWND hwnd, R fallback, Fn fn) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    std::shared_ptr<Window> w = ws().find(hwnd);
    if (!w)
        return fallback;
    return fn(*w);
}

inline DWORD styleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
}

// Messages that list boxes and combo boxes share, with the list-box numbering.
enum class ListOp {
    Add,
    Insert,
    Delete,
    Reset,
    Count,
    GetCurSel,
    SetCurSel,
    GetText,
    GetTextLen,
    Find,
    FindExact,
    Select,
    GetData,
    SetData
};

// Carries out one list operation on a list box, or on a combo box's list (`comboText`: the
// combo's edit follows the selection); `sorted` inserts additions in order.
LRESULT listOperation(HWND hwnd, ListOp op, WPARAM wParam, LPARAM lParam, bool sorted, bool comboText);

// The entry a key moves the selection of a list of `count` entries to, from `selected`: Up and
// Down one entry, Page Up and Page Down `pageStep` entries, Home and End the ends, always within
// the list; with nothing selected any of them takes the first entry (End the last). -1 for any
// other key and for an empty list.
int steppedEntry(UINT key, int selected, int count, int pageStep);

} // namespace sdui
