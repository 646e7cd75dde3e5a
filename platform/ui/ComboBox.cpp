// Combo boxes: a drop-down list under an edit or a fixed box, opened and walked by keys and mouse.

#include "platform/ui/Controls_internal.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

namespace sdui {

namespace {

constexpr int kComboPageStep = 8; // the entries Page Up and Page Down step

int comboCount(HWND combo) {
    return static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
}

int comboSelection(HWND combo) {
    return static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
}

// Moves the selection as the person asked, telling the parent when it changed.
void comboSelect(HWND combo, int index) {
    if (index < 0 || index >= comboCount(combo) || index == comboSelection(combo))
        return;
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    sdui::notifyParent(combo, CBN_SELCHANGE);
}

// Closes the dropped list: `accept` keeps the selection (CBN_SELENDOK), else the selection goes
// back to what it was when the list opened (CBN_SELENDCANCEL).
void closeComboList(HWND combo, bool accept) {
    if (!accept) {
        const int before = withWindow(combo, -1, [](Window& w) { return w.control.dropStartSel; });
        if (before != comboSelection(combo)) {
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(before), 0);
            sdui::notifyParent(combo, CBN_SELCHANGE);
        }
    }
    if (IsWindow(combo))
        SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    if (IsWindow(combo))
        sdui::notifyParent(combo, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
}

// The keyboard of a combo box: F4 and Alt with an arrow open and close the list; arrows, Home,
// End and the page keys step the selection, open or not; Enter takes the choice of an open list,
// Escape drops it.
void comboKey(HWND combo, UINT key, bool alt) {
    if ((styleOf(combo) & 0x3) == CBS_SIMPLE)
        return;
    const bool dropped = SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0;
    if ((key == VK_F4 && !alt) || (alt && (key == VK_DOWN || key == VK_UP))) {
        if (dropped)
            closeComboList(combo, true);
        else
            SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
        return;
    }
    if (alt)
        return;
    switch (key) {
    case VK_DOWN:
    case VK_UP:
    case VK_HOME:
    case VK_END:
    case VK_NEXT:
    case VK_PRIOR:
        comboSelect(combo, steppedEntry(key, comboSelection(combo), comboCount(combo), kComboPageStep));
        break;
    case VK_RETURN:
        if (dropped)
            closeComboList(combo, true);
        break;
    case VK_ESCAPE:
        if (dropped)
            closeComboList(combo, false);
        break;
    default:
        break;
    }
}

} // namespace

LRESULT comboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    DWORD style = styleOf(hwnd);
    bool sorted = (style & CBS_SORT) != 0;
    bool listOnly = (style & 0x3) == CBS_DROPDOWNLIST;
    switch (msg) {
    case CB_ADDSTRING:
        return listOperation(hwnd, ListOp::Add, wParam, lParam, sorted, listOnly);
    case CB_INSERTSTRING:
        return listOperation(hwnd, ListOp::Insert, wParam, lParam, sorted, listOnly);
    case CB_DELETESTRING:
        return listOperation(hwnd, ListOp::Delete, wParam, lParam, sorted, listOnly);
    case CB_RESETCONTENT:
        return listOperation(hwnd, ListOp::Reset, wParam, lParam, sorted, listOnly);
    case CB_GETCOUNT:
        return listOperation(hwnd, ListOp::Count, wParam, lParam, sorted, listOnly);
    case CB_GETCURSEL:
        return listOperation(hwnd, ListOp::GetCurSel, wParam, lParam, sorted, listOnly);
    case CB_SETCURSEL:
        return listOperation(hwnd, ListOp::SetCurSel, wParam, lParam, sorted, listOnly);
    case CB_GETLBTEXT:
        return listOperation(hwnd, ListOp::GetText, wParam, lParam, sorted, listOnly);
    case CB_GETLBTEXTLEN:
        return listOperation(hwnd, ListOp::GetTextLen, wParam, lParam, sorted, listOnly);
    case CB_FINDSTRING:
        return listOperation(hwnd, ListOp::Find, wParam, lParam, sorted, listOnly);
    case CB_FINDSTRINGEXACT:
        return listOperation(hwnd, ListOp::FindExact, wParam, lParam, sorted, listOnly);
    case CB_SELECTSTRING:
        return listOperation(hwnd, ListOp::Select, wParam, lParam, sorted, listOnly);
    case CB_GETITEMDATA:
        return listOperation(hwnd, ListOp::GetData, wParam, lParam, sorted, listOnly);
    case CB_SETITEMDATA:
        return listOperation(hwnd, ListOp::SetData, wParam, lParam, sorted, listOnly);
    case CB_SHOWDROPDOWN: {
        bool changed = withWindow(hwnd, false, [&](Window& w) {
            bool was = w.control.droppedDown;
            w.control.droppedDown = wParam != 0;
            if (wParam != 0 && !was)
                w.control.dropStartSel = w.control.curSel;
            markChanged(w, /*invalidate=*/true);
            return was != (wParam != 0);
        });
        if (changed)
            notifyParent(hwnd, wParam ? CBN_DROPDOWN : CBN_CLOSEUP);
        return TRUE;
    }
    case CB_GETDROPPEDSTATE:
        return withWindow(hwnd, LRESULT{0},
                          [](Window& w) { return static_cast<LRESULT>(w.control.droppedDown); });
    case CB_LIMITTEXT:
        withWindow(hwnd, 0, [&](Window& w) {
            w.control.limit = wParam == 0 ? 0x7FFFFFFE : static_cast<size_t>(wParam);
            return 0;
        });
        return TRUE;
    case WM_SETFOCUS:
        notifyParent(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // The list does not stay open for a box that lost the keyboard. What it shows stays: the
        // parent has been told of it, and may be asking the person about it in a box of its own
        // that took the keyboard (a choice taken back behind its back would leave it out of step).
        if (SendMessageA(hwnd, CB_GETDROPPEDSTATE, 0, 0))
            closeComboList(hwnd, true);
        if (IsWindow(hwnd))
            notifyParent(hwnd, CBN_KILLFOCUS);
        return 0;
    case WM_NCHITTEST: {
        // The window holds the dropped list's room too; only the box itself takes the mouse.
        RECT r{};
        GetWindowRect(hwnd, &r);
        const int y = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)));
        if ((style & 0x3) != CBS_SIMPLE && y >= r.top + kComboBoxHeight)
            return HTTRANSPARENT;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A click on the box opens its list, a second one closes it keeping what it shows.
        if (!acceptsInput(hwnd) || (style & 0x3) == CBS_SIMPLE)
            return 0;
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        if (!IsWindow(hwnd))
            return 0;
        if (SendMessageA(hwnd, CB_GETDROPPEDSTATE, 0, 0))
            closeComboList(hwnd, true);
        else
            SendMessageA(hwnd, CB_SHOWDROPDOWN, TRUE, 0);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        comboKey(hwnd, static_cast<UINT>(wParam), msg == WM_SYSKEYDOWN);
        return msg == WM_SYSKEYDOWN ? DefWindowProcA(hwnd, msg, wParam, lParam) : 0;
    case WM_GETDLGCODE: {
        // While the list is open, Enter and Escape close it instead of ending the dialog.
        const bool dropped = SendMessageA(hwnd, CB_GETDROPPEDSTATE, 0, 0) != 0;
        return DLGC_WANTCHARS | DLGC_WANTARROWS | (dropped ? DLGC_WANTALLKEYS : 0);
    }
    case WM_COMMAND:
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

void chooseFromComboList(HWND combo, int index) {
    if (!IsWindow(combo) || index < 0 || index >= comboCount(combo))
        return;
    // The list closes on the choice before the parent hears of it: what the parent does about it
    // (a question in a box of its own) comes after the list, not under it.
    const bool changed = index != comboSelection(combo);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    closeComboList(combo, true);
    if (changed && IsWindow(combo))
        sdui::notifyParent(combo, CBN_SELCHANGE);
}

} // namespace sdui
