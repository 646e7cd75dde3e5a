// Where a person's input goes: the window under the mouse, and the keys a dialog takes for itself
// before its controls see them (Ctrl+Tab between the pages of a tab control, the arrow keys inside
// a group of controls, mnemonics).

#include "platform/ui/Mnemonics_internal.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <strings.h>

#include <cctype>
#include <string>
#include <vector>

namespace sdui {
namespace {

struct ChildInfo {
    HWND hwnd = nullptr;
    DWORD style = 0;
    RECT rect{}; // on the screen
};

// The children of `parent` in Z order (topmost first), with their styles and screen rectangles.
std::vector<ChildInfo> childrenOf(HWND parent) {
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        if (auto w = ws().find(parent))
            children = w->children;
    }
    std::vector<ChildInfo> out;
    for (HWND child : children) {
        ChildInfo info;
        info.hwnd = child;
        info.style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
        if (!GetWindowRect(child, &info.rect))
            continue;
        out.push_back(info);
    }
    return out;
}

bool contains(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool classIs(HWND hwnd, const char* name) {
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    return strcasecmp(cls, name) == 0;
}

bool usable(const ChildInfo& c) {
    return (c.style & WS_VISIBLE) && !(c.style & WS_DISABLED);
}

// ---- Dialog keys ----

// A visible tab control inside `root`, depth first; null when there is none.
HWND findTabControl(HWND root) {
    for (const ChildInfo& c : childrenOf(root)) {
        if (!(c.style & WS_VISIBLE))
            continue;
        if (classIs(c.hwnd, WC_TABCONTROLA))
            return c.hwnd;
        if (HWND inner = findTabControl(c.hwnd))
            return inner;
    }
    return nullptr;
}

// Ctrl+Tab and Ctrl+Shift+Tab step the dialog's tab control to the next or previous page, round.
bool stepTabs(HWND dialog, bool back) {
    HWND tab = findTabControl(dialog);
    if (tab == nullptr || !acceptsInput(tab))
        return false;
    const int n = static_cast<int>(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0));
    if (n <= 0)
        return false;
    const int at = static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0));
    selectTabAsUser(tab, ((at < 0 ? 0 : at) + (back ? n - 1 : 1)) % n);
    // A focus left on the page that went hides with it: the tab control takes the keyboard, so
    // that the person sees where it is and Tab goes on from there.
    HWND focus = GetFocus();
    if (IsWindow(tab) && (focus == nullptr || !IsWindowVisible(focus)))
        SetFocus(tab);
    return true;
}

bool isAutoRadio(HWND hwnd) {
    return classIs(hwnd, "Button") &&
           (static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

void giveFocus(HWND control) {
    if (GetFocus() != control)
        SetFocus(control);
    if (IsWindow(control) && (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
        SendMessageA(control, EM_SETSEL, 0, -1);
}

// The arrow keys move the focus inside the group of the control that has it (from a WS_GROUP
// control to the next one), round; a radio button reached is chosen.
bool moveInGroup(HWND focus, bool forward) {
    HWND parent = GetParent(focus);
    if (parent == nullptr)
        return false;
    const std::vector<ChildInfo> siblings = childrenOf(parent);
    size_t self = siblings.size();
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].hwnd == focus)
            self = i;
    }
    if (self == siblings.size())
        return false;
    size_t begin = self;
    while (begin > 0 && !(siblings[begin].style & WS_GROUP))
        --begin;
    size_t end = self + 1;
    while (end < siblings.size() && !(siblings[end].style & WS_GROUP))
        ++end;
    std::vector<HWND> group;
    size_t at = 0;
    for (size_t i = begin; i < end; ++i) {
        if (i == self)
            at = group.size();
        if (i == self ||
            (usable(siblings[i]) && !classIs(siblings[i].hwnd, "Static") &&
             !(classIs(siblings[i].hwnd, "Button") && (siblings[i].style & BS_TYPEMASK) == BS_GROUPBOX)))
            group.push_back(siblings[i].hwnd);
    }
    if (group.size() < 2)
        return false;
    const size_t n = group.size();
    HWND next = group[forward ? (at + 1) % n : (at + n - 1) % n];
    giveFocus(next);
    if (IsWindow(next) && isAutoRadio(next) && SendMessageA(next, BM_GETCHECK, 0, 0) != BST_CHECKED)
        SendMessageA(next, BM_CLICK, 0, 0);
    return true;
}

// The visible, enabled control inside `root` whose text marks `letter`; depth first.
HWND findMnemonic(HWND root, int letter) {
    for (const ChildInfo& c : childrenOf(root)) {
        if (!usable(c))
            continue;
        if (sdui::mnemonicLetter(windowText(c.hwnd)) == letter)
            return c.hwnd;
        if (HWND inner = findMnemonic(c.hwnd, letter))
            return inner;
    }
    return nullptr;
}

// A label's mnemonic goes to the control after it: the next visible, enabled sibling that is
// neither a label nor a group box.
HWND controlAfterLabel(HWND label) {
    const std::vector<ChildInfo> siblings = childrenOf(GetParent(label));
    bool after = false;
    for (const ChildInfo& c : siblings) {
        if (c.hwnd == label) {
            after = true;
            continue;
        }
        if (!after || !usable(c) || classIs(c.hwnd, "Static"))
            continue;
        if (classIs(c.hwnd, "Button") && (c.style & BS_TYPEMASK) == BS_GROUPBOX)
            continue;
        return c.hwnd;
    }
    return nullptr;
}

// Works the control whose mnemonic is `letter`: a button is pressed (a check box or radio button
// takes the focus first), any other control takes the focus. False when no control has it.
bool useMnemonic(HWND dialog, int letter) {
    HWND control = findMnemonic(dialog, letter);
    if (control == nullptr)
        return false;
    const DWORD style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
    const bool label =
        classIs(control, "Static") || (classIs(control, "Button") && (style & BS_TYPEMASK) == BS_GROUPBOX);
    if (label) {
        if (HWND next = controlAfterLabel(control)) {
            giveFocus(next);
            return true;
        }
        return false;
    }
    if (classIs(control, "Button")) {
        const DWORD type = style & BS_TYPEMASK;
        if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_OWNERDRAW)
            giveFocus(control);
        if (IsWindow(control))
            SendMessageA(control, BM_CLICK, 0, 0);
        return true;
    }
    giveFocus(control);
    return true;
}

} // namespace

HWND inputWindowAt(HWND top, POINT screen) {
    HWND parent = top;
    while (true) {
        HWND hit = nullptr;
        for (const ChildInfo& c : childrenOf(parent)) {
            if (!usable(c) || !contains(c.rect, screen))
                continue;
            const LRESULT part =
                SendMessageA(c.hwnd, WM_NCHITTEST, 0,
                             MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
            if (part == HTTRANSPARENT || !IsWindow(c.hwnd))
                continue;
            hit = c.hwnd;
            break;
        }
        if (hit == nullptr)
            return parent;
        parent = hit;
    }
}

bool dialogKeyboard(HWND dialog, const MSG& msg) {
    const UINT key = static_cast<UINT>(msg.wParam);
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    // A page inside the dialog (a child dialog) gets the keys first when it is modeless; its
    // Ctrl+Tab still turns the pages of the tab control of the window it lies in.
    if (msg.message == WM_KEYDOWN && key == VK_TAB && control)
        return stepTabs(GetAncestor(dialog, GA_ROOT), (GetKeyState(VK_SHIFT) & 0x8000) != 0);
    HWND focus = GetFocus();
    const LRESULT code = focus != nullptr && IsWindow(focus)
                             ? SendMessageA(focus, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg))
                             : 0;
    if (msg.message == WM_KEYDOWN && (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN)) {
        if (focus == nullptr || (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) ||
            (focus != dialog && !IsChild(dialog, focus)))
            return false;
        return moveInGroup(focus, key == VK_RIGHT || key == VK_DOWN);
    }
    if (msg.message == WM_SYSKEYDOWN && ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')))
        return useMnemonic(dialog, static_cast<int>(key));
    if (msg.message == WM_CHAR && key > ' ' && key < 0x7F && !control && !(code & DLGC_WANTCHARS) &&
        !(code & DLGC_HASSETSEL) && (code & (DLGC_BUTTON | DLGC_STATIC)))
        return useMnemonic(dialog, std::toupper(static_cast<int>(key)));
    return false;
}

} // namespace sdui
