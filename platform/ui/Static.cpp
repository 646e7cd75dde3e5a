// Statics: text, icons and owner-drawn labels.

#include "platform/ui/Controls_internal.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <string>

namespace sdui {

namespace {

// Fills the static with the brush its parent answers to WM_CTLCOLORSTATIC (no answer: the
// button face); the parent may also set the text colours on `hdc`.
void fillBackground(HWND hwnd, HWND parent, HDC hdc, const RECT& client) {
    HBRUSH brush =
        parent != nullptr
            ? reinterpret_cast<HBRUSH>(SendMessageA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc),
                                                    reinterpret_cast<LPARAM>(hwnd)))
            : nullptr;
    FillRect(hdc, &client, brush != nullptr ? brush : GetSysColorBrush(COLOR_BTNFACE));
}

// Paints a static: owner-drawn ones ask their parent (WM_DRAWITEM); text ones take their
// colours and background brush from the parent's WM_CTLCOLORSTATIC answer (no answer: the
// button face) and draw their text in their font.
void paintStatic(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr)
        return;
    DWORD type = styleOf(hwnd) & SS_TYPEMASK;
    HWND parent = GetParent(hwnd);
    RECT client{};
    GetClientRect(hwnd, &client);
    if (type == SS_OWNERDRAW) {
        if (parent != nullptr) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_STATIC;
            dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            dis.itemAction = ODA_DRAWENTIRE;
            dis.hwndItem = hwnd;
            dis.hDC = hdc;
            dis.rcItem = client;
            SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        }
    } else if (type <= SS_RIGHT) {
        fillBackground(hwnd, parent, hdc, client);
        HFONT font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
        if (font != nullptr)
            SelectObject(hdc, font);
        std::string text = withWindow(hwnd, std::string(), [](Window& w) { return w.text; });
        UINT align = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
        // An ampersand marks the mnemonic (underlined once the keyboard cues show) unless the
        // style says the text has none.
        const UINT prefix = (styleOf(hwnd) & SS_NOPREFIX) ? DT_NOPREFIX
                            : (SendMessageA(hwnd, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) != 0
                                ? DT_HIDEPREFIX
                                : 0;
        // Wrapped at spaces, and inside a word longer than a line.
        DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &client, align | DT_WORDBREAK | prefix);
    } else if (type == SS_ICON) {
        // The icon at its own size in the corner, on the parent's background.
        fillBackground(hwnd, parent, hdc, client);
        auto icon = static_cast<HICON>(withWindow(hwnd, HANDLE{}, [](Window& w) { return w.control.image; }));
        if (icon != nullptr)
            DrawIconEx(hdc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    }
    EndPaint(hwnd, &ps);
}

} // namespace

LRESULT staticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT:
        paintStatic(hwnd);
        return 0;
    case STM_SETIMAGE:
    case STM_SETICON:
        return withWindow(hwnd, LRESULT{0}, [&](Window& w) {
            HANDLE old = w.control.image;
            w.control.image =
                reinterpret_cast<HANDLE>(msg == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
            markChanged(w, /*invalidate=*/true);
            return reinterpret_cast<LRESULT>(old);
        });
    case STM_GETIMAGE:
    case STM_GETICON:
        return withWindow(hwnd, LRESULT{0},
                          [](Window& w) { return reinterpret_cast<LRESULT>(w.control.image); });
    case WM_LBUTTONUP:
        if (styleOf(hwnd) & SS_NOTIFY)
            notifyParent(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (styleOf(hwnd) & SS_NOTIFY)
            notifyParent(hwnd, STN_DBLCLK);
        return 0;
    case WM_NCHITTEST:
        // A static that does not notify is a label or a picture: the mouse passes through it.
        return (styleOf(hwnd) & SS_NOTIFY) ? DefWindowProcA(hwnd, msg, wParam, lParam) : HTTRANSPARENT;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace sdui
