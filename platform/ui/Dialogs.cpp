// Dialogs from templates: creation, modal loops, the dialog procedure's defaults, keyboard
// navigation and the item helpers.

#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/icons.h"
#include "platform/ui/ui.h"

#include "platform/base/LastError.h"
#include "platform/base/SystemInfo.h"
#include "platform/base/WinError.h"
#include "platform/modules/modules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

using sdui::Window;
using sdui::WindowSystem;
using sdui::ws;

namespace {

// The Win32 resource type number for dialogs, given to FindResourceA as an integer type.
constexpr WORD kRtDialog = 5;

// For these messages the dialog procedure's own return value is the answer (a brush, an icon, the
// choice of focus). For the others it only says whether the message was handled, and DefDlgProcA
// takes the answer from DWLP_MSGRESULT. The range test relies on the WM_CTLCOLOR messages from
// EDIT to STATIC having consecutive numbers.
bool returnsValueDirectly(UINT msg) {
    return msg == WM_INITDIALOG || msg == WM_QUERYDRAGICON ||
           (msg >= WM_CTLCOLOREDIT && msg <= WM_CTLCOLORSTATIC);
}

// Returns a copy taken under the lock, so callers can send messages while walking it without
// holding the lock or being upset by changes to the list. An unknown window gives an empty list.
std::vector<HWND> childrenOf(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    std::shared_ptr<Window> w = ws().find(hwnd);
    return w ? w->children : std::vector<HWND>{};
}

// Looks at the control's own style bits and not at its parents', so controls of a dialog that is
// still hidden count. createDialog needs this to find the first tab stop before the dialog is
// shown.
bool canTakeFocus(HWND hwnd) {
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// A child that holds controls of the dialog it lies in (a page): the keyboard goes through its
// controls as through the dialog's own.
bool isControlParent(HWND hwnd) {
    const auto style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE));
    // Both bits are needed: a top-level dialog with WS_EX_CONTROLPARENT is not a page, and the
    // walk in keyboardDialog ends there.
    return (style & WS_CHILD) && (exStyle & WS_EX_CONTROLPARENT);
}

// The tab stops of `parent` in the order Tab visits them: its children in turn, and in place of
// a visible, enabled control parent the tab stops inside it.
void collectTabStops(HWND parent, std::vector<HWND>& stops) {
    for (HWND child : childrenOf(parent)) {
        // A control parent is not a stop itself, even with WS_TABSTOP. When it is hidden or
        // disabled, everything inside it is passed over, whatever the styles of its controls.
        if (isControlParent(child)) {
            const auto style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
            if ((style & WS_VISIBLE) && !(style & WS_DISABLED))
                collectTabStops(child, stops);
        } else if (canTakeFocus(child)) {
            stops.push_back(child);
        }
    }
}

// The dialog whose keyboard a dialog shares: a page that is a control parent goes with the
// dialog it lies in, up to the first one that is not.
HWND keyboardDialog(HWND dialog) {
    HWND outer = dialog;
    while (isControlParent(outer)) {
        HWND parent = GetParent(outer);
        if (parent == nullptr)
            break;
        outer = parent;
    }
    return outer;
}

// Moves the focus as keyboard navigation does: a control that reports DLGC_HASSETSEL gets its
// whole text selected, so that typing replaces it. Null is accepted because GetNextDlgTabItem
// returns it for a dialog without tab stops.
void focusControl(HWND control) {
    if (control == nullptr)
        return;
    SetFocus(control);
    if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageA(control, EM_SETSEL, 0, -1);
}

// Builds a dialog in a fixed order: hidden frame, dialog procedure, font, controls, default
// button, WM_INITDIALOG, focus, final position. Only a modeless dialog is shown here; a modal one
// is left hidden for DialogBoxIndirectParamA, which disables the owner first. Returns null when a
// window cannot be made or when the dialog is destroyed while it initialises.
HWND createDialog(HINSTANCE instance, const sdui::DialogTemplate& t, HWND parent, DLGPROC dialogProc,
                  LPARAM initParam, bool modal) {
    // The template's font sets the dialog's units and is every control's font.
    HFONT font = sdui::dialogTemplateFont(t.fontName, t.pointSize);
    const SIZE base = sdui::dialogBaseUnits(font);
    RECT px = sdui::dialogUnitsToPixels(t.x, t.y, t.cx, t.cy, base);
    // The window is created hidden so that nobody sees it half filled. The template's own
    // WS_VISIBLE is read again from `t.style` at the end.
    DWORD style = t.style & ~WS_VISIBLE;
    bool child = (style & WS_CHILD) != 0;
    // A dialog made to lie in another (a page) shares that dialog's keyboard.
    const DWORD exStyle = t.exStyle | ((style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0);
    // The template gives the size of the client area, and the frame is added around it. If a 200
    // by 100 client area has borders of 3 and a caption of 20, the rectangle becomes -3, -23, 203,
    // 103 and the window 206 by 126.
    RECT frame{0, 0, px.right - px.left, px.bottom - px.top};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    int x = px.left;
    int y = px.top;
    if (!child) {
        const RECT r = sdui::placeDialog(t.style, parent, px.left, px.top, width, height,
                                         modal ? sdui::DialogRun::Modal : sdui::DialogRun::Modeless);
        x = r.left;
        y = r.top;
    }
    const char* className = t.className.empty() ? "#32770" : t.className.c_str();
    HWND dialog = CreateWindowExA(exStyle, className, t.caption.c_str(), style, x, y, width, height, parent,
                                  nullptr, instance, reinterpret_cast<LPVOID>(initParam));
    if (dialog == nullptr)
        return nullptr;
    {
        // Also set on WM_NCCREATE in DefDlgProcA. Setting it here covers a template class whose
        // window procedure does not pass that message on.
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        if (auto w = ws().find(dialog))
            w->isDialog = true;
    }
    // Until this point DefDlgProcA finds no procedure, so messages sent during the frame's
    // creation get the default handling only. The procedure sees WM_SETFONT and what follows.
    SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(dialogProc));
    if (font != nullptr)
        SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // A dialog hides its focus frame and mnemonics until the keyboard is used in it; the
    // controls made next take its state. A dialog inside another (a page) keeps its parent's.
    if (!child)
        SendMessageA(dialog, WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, UISF_HIDEFOCUS | UISF_HIDEACCEL),
                     0);

    // IDOK stands unless a button with the BS_DEFPUSHBUTTON style brings another id. Once such an
    // id is stored, later default buttons no longer change it.
    int defaultId = IDOK;
    for (const sdui::DialogItemTemplate& item : t.items) {
        RECT r = sdui::dialogUnitsToPixels(item.x, item.y, item.cx, item.cy, base);
        HWND control =
            CreateWindowExA(item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD,
                            r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), instance, nullptr);
        if (control == nullptr) {
            // One control that cannot be created fails the whole dialog. The error is saved first
            // because DestroyWindow may set its own.
            DWORD error = GetLastError();
            DestroyWindow(dialog);
            SetLastError(error);
            return nullptr;
        }
        if (font != nullptr)
            SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // Zero means that the class takes no list entries, and any that the template holds are
        // then skipped. Window class names are compared without regard to case.
        UINT addMessage = 0;
        if (strcasecmp(item.className.c_str(), "ComboBox") == 0)
            addMessage = CB_ADDSTRING;
        if (strcasecmp(item.className.c_str(), "ListBox") == 0)
            addMessage = LB_ADDSTRING;
        for (const std::string& entry : item.initialItems) {
            if (addMessage != 0)
                SendMessageA(control, addMessage, 0, reinterpret_cast<LPARAM>(entry.c_str()));
        }
        if (strcasecmp(item.className.c_str(), "Button") == 0 &&
            (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && defaultId == IDOK) {
            defaultId = item.id;
        }
    }
    {
        // Stored before WM_INITDIALOG, so the procedure can already ask for the default id or
        // replace it with DM_SETDEFID.
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        if (auto w = ws().find(dialog))
            w->defaultId = defaultId;
    }

    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    LRESULT setFocus = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
    // The procedure may have destroyed the dialog while initialising, and the handle must not be
    // used after that.
    if (!IsWindow(dialog))
        return nullptr;
    // TRUE asks for the first tab stop as initialisation left the controls (it may have disabled
    // or hidden the one handed in wParam).
    if (setFocus)
        focusControl(GetNextDlgTabItem(dialog, nullptr, FALSE));
    // A dialog that grew while it initialised (a layout that adds a row) may now reach past the
    // edge of the work area it was placed on: it is moved back before it shows.
    if (!child) {
        // GetWindowRect gives screen coordinates, which suit only a top-level dialog. A child is
        // placed relative to its parent and stays where the template put it.
        RECT now{};
        GetWindowRect(dialog, &now);
        const RECT kept = sdui::keepOnWorkArea(now);
        if (kept.left != now.left || kept.top != now.top)
            SetWindowPos(dialog, nullptr, kept.left, kept.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if ((t.style & WS_VISIBLE) && !modal) {
        ShowWindow(dialog, SW_SHOWNORMAL);
        // The caption is read after initialisation, so a title set in WM_INITDIALOG is the one
        // recorded. `flags` is 0 for a modeless dialog and 1 for a modal one, and no answer is
        // filled in later for this entry.
        sdui::TranscriptEntry entry;
        entry.kind = sdui::TranscriptEntry::Kind::Dialog;
        char caption[512];
        GetWindowTextA(dialog, caption, sizeof caption);
        entry.caption = caption;
        entry.flags = 0;
        entry.answer = -1;
        sdui::ScriptedUser::record(entry);
    }
    return dialog;
}

} // namespace

namespace sdui {

// Chooses the top left corner by the first case that applies: a modal dialog at 0,0 goes over its
// owner, even with DS_CENTER; then DS_CENTER, DS_CENTERMOUSE, and an offset from the owner. With
// no owner and neither style, x and y stay screen coordinates. The result passes through
// keepOnWorkArea in each case.
RECT placeDialog(DWORD style, HWND owner, int x, int y, int width, int height, DialogRun run) {
    RECT r{x, y, x + width, y + height};
    RECT over{};
    if (run == DialogRun::Modal && x == 0 && y == 0 && !(style & DS_CENTERMOUSE) && owner != nullptr &&
        IsWindow(owner) && GetWindowRect(owner, &over)) {
        r = centredIn(over, width, height); // over the middle of the owner
    } else if (style & DS_CENTER) {
        r = centredIn(workArea(), width, height);
    } else if (style & DS_CENTERMOUSE) {
        POINT mouse{};
        GetCursorPos(&mouse);
        // With the mouse at 500,300, a dialog of 200 by 100 gets its corner at 400,250.
        r.left = mouse.x - width / 2;
        r.top = mouse.y - height / 2;
    } else if (owner != nullptr && IsWindow(owner)) {
        // The template's place counts from the owner's client area.
        POINT origin{0, 0};
        // If the owner's client area begins at 50,80 on the screen, a template place of 10,20
        // becomes 60,100.
        ClientToScreen(owner, &origin);
        r.left = origin.x + x;
        r.top = origin.y + y;
    }
    // The mouse and owner cases move only the left and top edges, so the other two are worked out
    // again from the size.
    r.right = r.left + width;
    r.bottom = r.top + height;
    return keepOnWorkArea(r);
}

// Gives activation and keyboard back to the owner once a dialog is gone. An owner that is null or
// was destroyed meanwhile is skipped.
void returnToOwner(HWND owner) {
    if (owner == nullptr || !IsWindow(owner))
        return;
    SetActiveWindow(owner);
    // The owner may have stayed active (a dialog that ended before it was shown): it still takes
    // the keyboard back.
    HWND focus = GetFocus();
    // A focus already on the owner or on one of its controls is left alone.
    if (focus != owner && !IsChild(owner, focus))
        SendMessageA(owner, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
}

// The program's dialog procedure is not the window procedure: it is called from DefDlgProcA, which
// this forwards to.
LRESULT dialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefDlgProcA(hwnd, msg, wParam, lParam);
}

// Runs messages until `dialogEnded` is set, the dialog is gone or WM_QUIT arrives. It neither
// shows nor destroys the dialog, which is the caller's work. The result is the one given to
// EndDialog, or IDCANCEL when the loop stopped without it.
INT_PTR runModalLoop(HWND dialog, bool messageBox, UINT messageBoxFlags) {
    std::shared_ptr<ThreadQueue> q = ws().currentQueue();
    // The loops form a stack on the thread's queue: a dialog opened from this loop pushes its own
    // entry and removes it before control returns here. EndDialog searches this list.
    q->modalLoops.push_back(ModalLoop{dialog, messageBox, messageBoxFlags});
    markModalLoop(dialog, static_cast<int>(q->modalLoops.size()), messageBox);
    // A box takes the activation when its loop begins, whatever its program activated meanwhile;
    // so does a dialog opened from a box's loop, which the box would otherwise keep.
    const HWND active = GetActiveWindow();
    const HWND holder = active != nullptr ? activationHolder(active) : nullptr;
    if (holder != nullptr && holder != active)
        SetActiveWindow(holder);
    // The lock is held only for the test, not while waiting or dispatching. A window that can no
    // longer be found counts as ended.
    auto ended = [&] {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        std::shared_ptr<Window> w = ws().find(dialog);
        return !w || w->dialogEnded;
    };
    // Tested before the first wait, so a dialog that ended during WM_INITDIALOG leaves at once
    // without needing a message.
    while (!ended()) {
        MSG msg{};
        if (!waitNext(msg)) {
            // WM_QUIT ends the modal loop and is left for the loop outside.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // A WM_NULL without a window carries no work; going round again just repeats the test
        // above.
        if (msg.message == WM_NULL && msg.hwnd == nullptr)
            continue;
        // Message filter hooks see the message first, and a nonzero answer means that it has been
        // dealt with.
        if (CallMsgFilterA(&msg, messageBox ? MSGF_MESSAGEBOX : MSGF_DIALOGBOX))
            continue;
        // IsDialogMessageA dispatches what belongs to the dialog and its children. Messages for
        // the thread's other windows come back FALSE and are dispatched here, so those windows
        // keep working.
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    q->modalLoops.pop_back();
    markModalLoop(dialog, 0, false);
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    std::shared_ptr<Window> w = ws().find(dialog);
    // Both fallbacks give IDCANCEL: the window was destroyed without EndDialog, or WM_QUIT stopped
    // the loop while the dialog was still open.
    if (!w)
        return IDCANCEL;
    return w->dialogEnded ? w->dialogResult : IDCANCEL;
}

} // namespace sdui

extern "C" {

// Finds the dialog resource and parses it into `*out`. The resource size bounds what `parse` may
// read, and bytes it refuses are reported like missing data, as ERROR_RESOURCE_DATA_NOT_FOUND.
BOOL SdLoadDialogTemplate(HINSTANCE instance, LPCSTR templateName, sdui::DialogTemplate* out) {
    if (out == nullptr)
        return FALSE;
    HRSRC resource = FindResourceA(instance, templateName, MAKEINTRESOURCEA(kRtDialog));
    if (resource == nullptr)
        return FALSE;
    HGLOBAL data = LoadResource(instance, resource);
    const void* bytes = data ? LockResource(data) : nullptr;
    DWORD size = SizeofResource(instance, resource);
    if (bytes == nullptr || !sdui::DialogTemplate::parse(static_cast<const uint8_t*>(bytes), size, *out)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

// Makes a modeless dialog and returns without running a loop. The program's own loop has to pass
// messages to IsDialogMessageA for Tab, Enter and Escape to work.
HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND parent,
                                DLGPROC dialogProc, LPARAM initParam) {
    if (dialogTemplate == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return createDialog(instance, *dialogTemplate, parent, dialogProc, initParam, false);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc,
                        LPARAM initParam) {
    sdui::DialogTemplate t;
    if (!SdLoadDialogTemplate(instance, templateName, &t))
        return nullptr;
    return createDialog(instance, t, parent, dialogProc, initParam, false);
}

// Creates the dialog, disables the owner, runs the modal loop, then undoes this in the opposite
// order. Returns -1 when no dialog could be made, otherwise the result of the loop.
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND parent,
                                DLGPROC dialogProc, LPARAM initParam) {
    if (dialogTemplate == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The owner is the top-level window around `parent`: given a button, the whole window holding
    // it is disabled, not just the button.
    HWND owner = parent != nullptr ? GetAncestor(parent, GA_ROOT) : nullptr;
    HWND dialog = createDialog(instance, *dialogTemplate, owner, dialogProc, initParam, true);
    if (dialog == nullptr)
        return -1;
    sdui::TranscriptEntry entry;
    entry.kind = sdui::TranscriptEntry::Kind::Dialog;
    char caption[512];
    GetWindowTextA(dialog, caption, sizeof caption);
    entry.caption = caption;
    entry.flags = 1;
    entry.answer = -1;
    // Recorded before the loop runs, so the entry comes ahead of those of dialogs opened from
    // within it. The index lets the answer be filled in at the end.
    size_t index = sdui::ScriptedUser::record(entry);

    // An owner that was already disabled, perhaps by another modal dialog, is not enabled
    // afterwards. The test comes after creation, so WM_INITDIALOG ran with the owner as the
    // program left it.
    bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    bool endedEarly = false;
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        auto w = ws().find(dialog);
        // EndDialog may have been called during WM_INITDIALOG. Such a dialog is not shown, and the
        // loop below returns its result straight away.
        endedEarly = !w || w->dialogEnded;
    }
    if (!endedEarly)
        ShowWindow(dialog, SW_SHOWNORMAL);
    INT_PTR result = sdui::runModalLoop(dialog, false, 0);
    // The owner comes back before the dialog goes, so that it can take the activation.
    if (ownerWasEnabled && IsWindow(owner))
        EnableWindow(owner, TRUE);
    if (IsWindow(dialog))
        DestroyWindow(dialog);
    sdui::returnToOwner(owner);
    sdui::ScriptedUser::setAnswer(index, result);
    return result;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc,
                        LPARAM initParam) {
    sdui::DialogTemplate t;
    if (!SdLoadDialogTemplate(instance, templateName, &t))
        return -1;
    return DialogBoxIndirectParamA(instance, &t, parent, dialogProc, initParam);
}

// Only stores the result and marks the dialog as ended; the window is not destroyed here.
// runModalLoop sees the mark on its next test, and DialogBoxIndirectParamA then destroys the
// window.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    bool inModalLoop = false;
    {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        std::shared_ptr<Window> w = ws().find(dialog);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        w->dialogEnded = true;
        w->dialogResult = result;
        std::shared_ptr<sdui::ThreadQueue> q = ws().queueOf(w->threadId);
        // The list of loops is read only on the thread that owns it.
        if (q && q->threadId == GetCurrentThreadId()) {
            for (const sdui::ModalLoop& loop : q->modalLoops)
                inModalLoop = inModalLoop || loop.dialog == dialog;
        }
    }
    // A dialog without a running loop found here is hidden at once: a modeless one, one still in
    // WM_INITDIALOG, or one ended from another thread.
    if (!inModalLoop)
        ShowWindow(dialog, SW_HIDE);
    // Wakes the dialog's thread when it waits for input.
    PostMessageA(dialog, WM_NULL, 0, 0);
    return TRUE;
}

// Searches direct children only, so controls inside a page are not found through the outer dialog.
// Of several children with the same id, the first in child order is returned.
HWND GetDlgItem(HWND dialog, int id) {
    for (HWND child : childrenOf(dialog)) {
        if (GetDlgCtrlID(child) == id)
            return child;
    }
    SetLastError(IsWindow(dialog) ? ERROR_CONTROL_ID_NOT_FOUND : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    return static_cast<int>(GetWindowLongPtrA(hwnd, GWLP_ID));
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount) {
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) {
        // A missing control leaves an empty string, so the caller does not read an uninitialised
        // buffer.
        if (text != nullptr && maxCount > 0)
            text[0] = '\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(item, text, maxCount));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // The longest text, "-2147483648", takes 12 bytes with its terminator. The value 0xFFFFFFFF is
    // written as "-1" when signed and "4294967295" when not.
    char text[16];
    if (isSigned) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    } else {
        std::snprintf(text, sizeof text, "%u", value);
    }
    return SetDlgItemTextA(dialog, id, text);
}

// Returns 0 both for a control that holds 0 and for text that is no number; `translated` tells
// them apart. It is set to FALSE first, so each early return reports failure.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated != nullptr)
        *translated = FALSE;
    char text[64];
    if (GetDlgItem(dialog, id) == nullptr)
        return 0;
    GetDlgItemTextA(dialog, id, text, sizeof text);
    char* p = text;
    while (*p == ' ')
        ++p;
    if (*p == '\0')
        return 0;
    char* end = nullptr;
    // Parsed in 64 bits so that values outside 32 bits can be seen and refused: "3000000000" fails
    // as signed and passes as unsigned.
    long long v = isSigned ? std::strtoll(p, &end, 10) : static_cast<long long>(std::strtoull(p, &end, 10));
    while (end != nullptr && *end == ' ')
        ++end;
    // Only spaces may follow the digits: " 42 " gives 42, while "12a" fails. The minus test is
    // needed because strtoull accepts "-5" and wraps it round.
    if (end == nullptr || *end != '\0' || (!isSigned && *p == '-'))
        return 0;
    // An unsigned value too large for `long long` turns negative in the cast above, which the `v <
    // 0` test catches.
    if (isSigned ? (v < INT32_MIN || v > INT32_MAX) : (v < 0 || v > static_cast<long long>(UINT32_MAX)))
        return 0;
    if (translated != nullptr)
        *translated = TRUE;
    // A negative number comes back as its bit pattern, -5 as 0xFFFFFFFB, and the caller casts it
    // to int.
    return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr)
        return FALSE;
    SendMessageA(item, BM_SETCHECK, check, 0);
    return TRUE;
}

// A missing control gives 0, the same answer as an unchecked button.
UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(SendMessageA(item, BM_GETCHECK, 0, 0)) : 0;
}

// Visits the ids from `first` to `last` inclusive and skips those without a control. A `check`
// outside that range clears the whole group.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    if (!IsWindow(dialog))
        return FALSE;
    for (int id = first; id <= last; ++id) {
        if (HWND item = GetDlgItem(dialog, id))
            SendMessageA(item, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessageA(item, msg, wParam, lParam) : 0;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    if (rect == nullptr || !IsWindow(dialog))
        return FALSE;
    // Uses the font that the dialog reports, so the result matches the units createDialog used for
    // the controls as long as that font has not been changed.
    const SIZE base = sdui::dialogBaseUnits(reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
    RECT r = sdui::dialogUnitsToPixels(static_cast<short>(rect->left), static_cast<short>(rect->top),
                                       static_cast<short>(rect->right - rect->left),
                                       static_cast<short>(rect->bottom - rect->top), base);
    *rect = r;
    return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> stops;
    collectTabStops(dialog, stops);
    if (stops.empty())
        return nullptr;
    auto it = std::find(stops.begin(), stops.end(), control);
    // A control that is null, hidden, disabled or otherwise no tab stop has no place in the order,
    // so the search starts at one end.
    if (it == stops.end())
        return previous ? stops.back() : stops.front();
    size_t i = static_cast<size_t>(it - stops.begin());
    size_t n = stops.size();
    // Wraps at both ends. With 3 stops, going back from index 0 gives (0 + 3 - 1) % 3 = 2, and
    // adding `n` first keeps the unsigned index from going below zero.
    return stops[previous ? (i + n - 1) % n : (i + 1) % n];
}

// TRUE means that the message has been used up, either as navigation or by dispatching it here, so
// the caller must not dispatch it again. Messages for windows outside the dialog are left to the
// caller.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
    if (msg == nullptr || !IsWindow(dialog))
        return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))
        return FALSE;
    // Keys that move about the dialog show the focus frame from now on; Alt shows the mnemonics
    // too.
    if (msg->message == WM_SYSKEYDOWN || (msg->message == WM_KEYDOWN && msg->wParam == VK_MENU)) {
        SendMessageA(dialog, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
    } else if (msg->message == WM_KEYDOWN &&
               (msg->wParam == VK_TAB || msg->wParam == VK_LEFT || msg->wParam == VK_RIGHT ||
                msg->wParam == VK_UP || msg->wParam == VK_DOWN)) {
        SendMessageA(dialog, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    }
    if (sdui::dialogKeyboard(dialog, *msg))
        return TRUE;
    if (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) {
        // The control is asked about this very key, with the message in lParam, so it can claim
        // some keys and not others. The window is tested first because the calls above may have
        // destroyed it.
        LRESULT code = IsWindow(msg->hwnd) ? SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam,
                                                          reinterpret_cast<LPARAM>(msg))
                                           : 0;
        UINT key = static_cast<UINT>(msg->wParam);
        bool wantsAll = (code & DLGC_WANTALLKEYS) != 0;
        // Tab, Enter and Escape work the dialog a page lies in, as one dialog with the page's
        // controls.
        HWND outer = keyboardDialog(dialog);
        if (msg->message == WM_KEYDOWN) {
            if (key == VK_TAB && !(code & DLGC_WANTTAB) && !wantsAll) {
                const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
                focusControl(GetNextDlgTabItem(outer, GetFocus(), back ? TRUE : FALSE));
                return TRUE;
            }
            if (key == VK_RETURN && !wantsAll) {
                // A push button with the focus is the one Enter presses; else the default one.
                HWND focus = GetFocus();
                HWND button = nullptr;
                int id = 0;
                // `code` came from the window the message was sent to; the focus must also lie
                // inside the outer dialog before its id is used.
                if (focus != nullptr && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) &&
                    IsChild(outer, focus)) {
                    button = focus;
                    id = GetDlgCtrlID(focus);
                } else {
                    // The low word of the answer is the id; the high word holds the DC_HASDEFID
                    // flag.
                    id = LOWORD(static_cast<DWORD_PTR>(SendMessageA(outer, DM_GETDEFID, 0, 0)));
                    button = GetDlgItem(outer, id);
                }
                // The command goes to the button's own parent, so a page's procedure hears about
                // the page's buttons. Without a button, the outer dialog still gets WM_COMMAND
                // with the default id and a null handle.
                HWND commandTo = button != nullptr ? GetParent(button) : outer;
                if (button != nullptr && !IsWindowEnabled(button)) {
                    MessageBeep(0);
                } else {
                    SendMessageA(commandTo, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                                 reinterpret_cast<LPARAM>(button));
                }
                return TRUE;
            }
            if (key == VK_ESCAPE && !wantsAll) {
                // A disabled cancel button blocks Escape. A dialog with no such button still gets
                // the IDCANCEL command, with a null handle.
                HWND button = GetDlgItem(outer, IDCANCEL);
                if (button == nullptr || IsWindowEnabled(button)) {
                    SendMessageA(outer, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(button));
                }
                return TRUE;
            }
        } else if ((key == '\r' || key == 0x1B || key == '\t') && !wantsAll) {
            return TRUE; // the key was handled as navigation
        }
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

// Offers each message to the program's dialog procedure first and applies the dialog defaults only
// when that returns 0.
LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
    if (proc != nullptr) {
        // Cleared before each call, so a procedure that returns TRUE without setting a result
        // answers 0 and not the result of an earlier message.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        INT_PTR handled = proc(dialog, msg, wParam, lParam);
        if (handled)
            return returnsValueDirectly(msg) ? handled : GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
        if (msg == WM_INITDIALOG)
            return FALSE; // the procedure chose the focus itself
        // The procedure may have destroyed the dialog, and the defaults below need a live window.
        if (!IsWindow(dialog))
            return 0;
    }
    switch (msg) {
    case WM_NCCREATE: {
        LRESULT r = DefWindowProcA(dialog, msg, wParam, lParam);
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        if (auto w = ws().find(dialog))
            w->isDialog = true;
        return r;
    }
    case WM_CLOSE: {
        // Closing is turned into the cancel command and does not destroy the window, so the
        // procedure decides what happens. The command is posted, so it runs after WM_CLOSE has
        // returned. A disabled cancel button blocks closing too.
        HWND button = GetDlgItem(dialog, IDCANCEL);
        if (button == nullptr || IsWindowEnabled(button)) {
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
        }
        return 0;
    }
    case DM_GETDEFID: {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        auto w = ws().find(dialog);
        return w ? MAKELONG(static_cast<WORD>(w->defaultId), DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        if (auto w = ws().find(dialog))
            w->defaultId = static_cast<int>(wParam);
        return TRUE;
    }
    case WM_NEXTDLGCTL:
        // A nonzero lParam means that wParam is the control to focus; otherwise wParam gives the
        // direction, nonzero for the previous tab stop.
        if (lParam) {
            focusControl(reinterpret_cast<HWND>(wParam));
        } else {
            focusControl(GetNextDlgTabItem(dialog, GetFocus(), wParam ? TRUE : FALSE));
        }
        return 0;
    case WM_SETFOCUS:
        // A page given the keyboard (shown by its tab) hands it to its first control, where the
        // person sees it and from where Tab goes on through the page.
        if (GetFocus() == dialog && isControlParent(dialog))
            focusControl(GetNextDlgTabItem(dialog, nullptr, FALSE));
        return 0;
    // Reached only without a dialog procedure; TRUE makes createDialog focus the first tab stop.
    case WM_INITDIALOG:
        return TRUE;
    default:
        return DefWindowProcA(dialog, msg, wParam, lParam);
    }
}

} // extern "C"
