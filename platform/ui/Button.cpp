// Buttons: push buttons, check boxes, radio buttons, group boxes and owner-drawn buttons.

#include "platform/ui/Controls_internal.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace sdui {

namespace {

DWORD buttonType(HWND hwnd) {
    return styleOf(hwnd) & BS_TYPEMASK;
}

bool isRadio(DWORD type) {
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// The auto radio buttons of the group around `hwnd`: siblings from the group start (WS_GROUP)
// to the next group start.
std::vector<HWND> radioGroup(HWND hwnd) {
    // Holds a copy of the parent's child list, so the walks below do not depend on the list
    // staying unchanged.
    std::vector<HWND> siblings;
    HWND parent = GetParent(hwnd);
    withWindow(parent, 0, [&](Window& p) {
        siblings = p.children;
        return 0;
    });
    std::vector<HWND> group;
    auto self = std::find(siblings.begin(), siblings.end(), hwnd);
    // A button that is not found among its parent's children forms a group of its own.
    if (self == siblings.end())
        return {hwnd};
    auto begin = self;
    // Stops at `hwnd` itself when it carries WS_GROUP, and at the first child when no sibling
    // before it does. For A (WS_GROUP), B, C, D (WS_GROUP), starting from C gives A, B and C.
    while (begin != siblings.begin() && !(styleOf(*begin) & WS_GROUP))
        --begin;
    for (auto it = begin; it != siblings.end(); ++it) {
        if (it != begin && (styleOf(*it) & WS_GROUP))
            break;
        // Other controls inside the range, plain BS_RADIOBUTTON ones included, are passed over
        // without ending the group.
        if (buttonType(*it) == BS_AUTORADIOBUTTON)
            group.push_back(*it);
    }
    return group;
}

// Asks the parent of an owner-drawn button to draw it (WM_DRAWITEM) on the button's surface.
void requestDraw(HWND hwnd, UINT action) {
    // Does nothing for other button types, so the message handlers call it without testing the
    // type first.
    if (buttonType(hwnd) != BS_OWNERDRAW)
        return;
    HWND parent = GetParent(hwnd);
    if (parent == nullptr)
        return;
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    dis.itemAction = action;
    withWindow(hwnd, 0, [&](Window& w) {
        if (w.control.pushed)
            dis.itemState |= ODS_SELECTED;
        if (w.style & WS_DISABLED)
            dis.itemState |= ODS_DISABLED;
        if (ws().focus == hwnd)
            dis.itemState |= ODS_FOCUS;
        if (w.uiState & UISF_HIDEFOCUS)
            dis.itemState |= ODS_NOFOCUSRECT;
        if (w.uiState & UISF_HIDEACCEL)
            dis.itemState |= ODS_NOACCEL;
        return 0;
    });
    dis.hwndItem = hwnd;
    GetClientRect(hwnd, &dis.rcItem);
    dis.hDC = GetDC(hwnd);
    // SendMessageA returns only after the parent has handled the message, which is why `dis` can
    // live on the stack and the device context can be released right after.
    SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    ReleaseDC(hwnd, dis.hDC);
}

// Applies the automatic state change of the type, then tells the parent. The notification comes
// last so that a handler asking for BM_GETCHECK sees the new state. Types without "auto" only
// notify and leave the check to the parent.
void buttonClicked(HWND hwnd) {
    DWORD type = buttonType(hwnd);
    if (type == BS_AUTOCHECKBOX) {
        WPARAM check = static_cast<WPARAM>(SendMessageA(hwnd, BM_GETCHECK, 0, 0));
        SendMessageA(hwnd, BM_SETCHECK, check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    } else if (type == BS_AUTO3STATE) {
        WPARAM check = static_cast<WPARAM>(SendMessageA(hwnd, BM_GETCHECK, 0, 0));
        // Cycles 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
        SendMessageA(hwnd, BM_SETCHECK, (check + 1) % 3, 0);
    } else if (type == BS_AUTORADIOBUTTON) {
        // The others are cleared before this one is set, so the group does not pass through a
        // state with two checked buttons.
        for (HWND other : radioGroup(hwnd)) {
            if (other != hwnd)
                SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        SendMessageA(hwnd, BM_SETCHECK, BST_CHECKED, 0);
    }
    sdui::notifyParent(hwnd, BN_CLICKED);
}

} // namespace

LRESULT buttonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case BM_GETCHECK:
        return withWindow(hwnd, LRESULT{0}, [](Window& w) { return static_cast<LRESULT>(w.control.check); });
    case BM_SETCHECK:
        withWindow(hwnd, 0, [&](Window& w) {
            DWORD type = w.style & BS_TYPEMASK;
            if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW ||
                type == BS_GROUPBOX)
                return 0;
            // Three-state types clamp large values, so 7 becomes BST_INDETERMINATE (2). For the
            // rest only BST_CHECKED checks the button; a 2 leaves it unchecked.
            w.control.check = (type == BS_3STATE || type == BS_AUTO3STATE)
                                  ? std::min<WPARAM>(wParam, BST_INDETERMINATE)
                                  : (wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED);
            // Tab reaches the checked radio button of a group, and only that one.
            if (isRadio(type)) {
                if (w.control.check == BST_CHECKED)
                    w.style |= WS_TABSTOP;
                else
                    w.style &= ~WS_TABSTOP;
            }
            markChanged(w, /*invalidate=*/true);
            return 0;
        });
        return 0;
    case BM_GETSTATE:
        return withWindow(hwnd, LRESULT{0}, [&](Window& w) {
            // The check value fills the low two bits and the flags are added above it: checked,
            // pushed and focused gives 1 | 4 | 8 = 13.
            LRESULT s = static_cast<LRESULT>(w.control.check);
            if (w.control.pushed)
                s |= BST_PUSHED;
            if (ws().focus == hwnd)
                s |= BST_FOCUS;
            return s;
        });
    case BM_SETSTATE: {
        // Reports whether the flag really flipped, so that repeating the same state does not make
        // the parent draw again.
        bool changed = withWindow(hwnd, false, [&](Window& w) {
            bool was = w.control.pushed;
            w.control.pushed = wParam != 0;
            return was != w.control.pushed;
        });
        if (changed)
            requestDraw(hwnd, ODA_SELECT);
        return 0;
    }
    case BM_SETSTYLE:
        withWindow(hwnd, 0, [&](Window& w) {
            // Replaces only the low 16 bits, where the BS_ styles are. The upper half, with
            // WS_DISABLED, WS_GROUP and WS_TABSTOP, survives.
            w.style = (w.style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFFu);
            return 0;
        });
        return 0;
    case BM_SETIMAGE:
        return withWindow(hwnd, LRESULT{0}, [&](Window& w) {
            // The previous handle goes back to the sender, and this code does not release it.
            HANDLE old = w.control.image;
            w.control.image = reinterpret_cast<HANDLE>(lParam);
            return reinterpret_cast<LRESULT>(old);
        });
    case BM_GETIMAGE:
        return withWindow(hwnd, LRESULT{0},
                          [](Window& w) { return reinterpret_cast<LRESULT>(w.control.image); });
    case BM_CLICK:
        if (!acceptsInput(hwnd))
            return 0;
        // Plays a full press and release, so a click from code or the space bar takes the same
        // path as the mouse: focus, drawing, state change, BN_CLICKED.
        SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageA(hwnd, WM_LBUTTONUP, 0, 0);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (buttonType(hwnd) == BS_GROUPBOX || !acceptsInput(hwnd))
            return 0;
        withWindow(hwnd, 0, [](Window& w) {
            w.control.pushed = true;
            return 0;
        });
        // Radio buttons are named apart because BM_SETCHECK takes WS_TABSTOP away from unchecked
        // ones, which would otherwise not get the focus when clicked.
        if ((styleOf(hwnd) & WS_TABSTOP) || isRadio(buttonType(hwnd)))
            SetFocus(hwnd);
        requestDraw(hwnd, ODA_SELECT);
        return 0;
    case WM_LBUTTONUP: {
        // Reads and clears the flag in one step. A release without an earlier press does nothing,
        // and the button is already up when the parent handles BN_CLICKED.
        bool wasPushed = withWindow(hwnd, false, [](Window& w) {
            bool p = w.control.pushed;
            w.control.pushed = false;
            return p;
        });
        if (wasPushed) {
            requestDraw(hwnd, ODA_SELECT);
            buttonClicked(hwnd);
        }
        return 0;
    }
    case WM_PAINT:
        // Default painting runs first, so what an owner-drawn button's parent draws lands on top
        // of it.
        DefWindowProcA(hwnd, msg, wParam, lParam);
        requestDraw(hwnd, ODA_DRAWENTIRE);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE)
            SendMessageA(hwnd, BM_CLICK, 0, 0);
        return 0;
    case WM_NCHITTEST:
        // A group box only frames the controls inside it: the mouse goes to what lies below.
        return buttonType(hwnd) == BS_GROUPBOX ? HTTRANSPARENT : DefWindowProcA(hwnd, msg, wParam, lParam);
    // Tells the dialog code how to treat the button: which one is the default push button, which
    // are radio buttons, and that a group box is mere decoration.
    case WM_GETDLGCODE: {
        DWORD type = buttonType(hwnd);
        if (type == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW)
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (isRadio(type))
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type == BS_GROUPBOX)
            return DLGC_STATIC;
        return DLGC_BUTTON;
    }
    case WM_SETFOCUS:
        // Focus changes are reported only to parents that asked for them with BS_NOTIFY;
        // BN_CLICKED is sent without it.
        if (styleOf(hwnd) & BS_NOTIFY)
            notifyParent(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (styleOf(hwnd) & BS_NOTIFY)
            notifyParent(hwnd, BN_KILLFOCUS);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace sdui
