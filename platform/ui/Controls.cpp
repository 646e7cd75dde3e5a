// The built-in control classes of the window system and what they share: the class table, and
// the WM_COMMAND and WM_NOTIFY messages by which a control tells its parent about user changes,
// as the system's dialogs expect. Each control keeps its state in the window's ControlState and
// has a file of its own (Button.cpp, Edit.cpp, Static.cpp, ListBox.cpp, ComboBox.cpp,
// Progress.cpp, TabControl.cpp, UpDown.cpp, ScrollBars.cpp, TreeView.cpp).

#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <memory>

namespace sdui {

void notifyParent(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (parent == nullptr || !IsWindow(parent))
        return;
    int id = GetDlgCtrlID(control);
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code),
                 reinterpret_cast<LPARAM>(control));
}

LRESULT notifyParentNmhdr(HWND control, UINT code) {
    HWND parent = GetParent(control);
    if (parent == nullptr || !IsWindow(parent))
        return 0;
    NMHDR hdr{control, static_cast<UINT_PTR>(GetDlgCtrlID(control)), code};
    return SendMessageA(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

LRESULT genericControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void registerSystemClasses(WindowSystem& system) {
    struct Entry {
        const char* name;
        WNDPROC proc;
    };
    const Entry entries[] = {
        {"Button", buttonProc},
        {"Edit", editProc},
        {"Static", staticProc},
        {"ComboBox", comboBoxProc},
        {"ListBox", listBoxProc},
        {"ScrollBar", scrollBarProc},
        {UPDOWN_CLASSA, upDownProc},
        {PROGRESS_CLASSA, progressProc},
        {WC_TABCONTROLA, tabProc},
        {WC_TREEVIEWA, treeViewProc},
        {"SysListView32", genericControlProc},
        {"msctls_trackbar32", genericControlProc},
        {"#32770", dialogClassProc},
    };
    for (const Entry& e : entries) {
        auto c = std::make_shared<WindowClass>();
        c->name = e.name;
        c->proc = e.proc;
        if (e.proc == editProc || e.proc == listBoxProc)
            c->style = CS_DBLCLKS; // a double click selects a word, or opens a list's entry
        system.addClass(c);
    }
}

} // namespace sdui
