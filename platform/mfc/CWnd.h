#pragma once
// The class library's window: a C++ object attached to a window handle.
//
// A window created through Create/CreateEx (or a dialog through CDialog) is attached before its
// first message and its procedure replaced by the class library's, which hands every message
// to WindowProc: the message map first, then DefWindowProc (the window's original procedure).
// Notifications that controls send to their parent are first offered back to the control's own
// object (reflection). Objects for windows made elsewhere come from FromHandle and last as
// long as the window.

#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CPoint.h"
#include "platform/mfc/CRect.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/ModuleIdentity.h"
#include "platform/ui/ui.h"

class CDataExchange;
class CDC;
class CScrollBar;

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;

    HWND m_hWnd = nullptr;
    WNDPROC m_pfnSuper = nullptr; // the window's procedure before the class library took it

    operator HWND() const { return m_hWnd; } // NOLINT: implicit as in the class library
    /// The attached window's handle, or null. A call through a null pointer is undefined behaviour
    /// (optimisers drop a `this == nullptr` test): callers test the pointer themselves.
    HWND GetSafeHwnd() const { return m_hWnd; }

    /// The object of a window: the attached one, else a shared stand-in that lives as long as
    /// the window. Null for a null handle.
    static CWnd* FromHandle(HWND hwnd);
    /// The attached object of a window, or null.
    static CWnd* FromHandlePermanent(HWND hwnd);
    /// Attaches the object to a window (no subclassing); FALSE when either is taken.
    BOOL Attach(HWND hwnd);
    HWND Detach();
    /// Attaches and routes the window's messages through this object.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    /// Creates the window with this object attached from its first message on. FALSE on failure.
    virtual BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                          int width, int height, HWND parent, HMENU menuOrId, LPVOID param = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, LPVOID param = nullptr);
    virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, LPVOID param = nullptr);
    virtual BOOL DestroyWindow();

    // Messages.
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageA(m_hWnd, msg, wParam, lParam);
    }
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::PostMessageA(m_hWnd, msg, wParam, lParam);
    }
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    /// The default handling of the message being handled now.
    LRESULT Default();
    virtual BOOL PreTranslateMessage(MSG* msg);
    /// Walks from the message's window up to `stop`, offering it to each attached object's
    /// PreTranslateMessage; TRUE when one took it.
    static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
        return ::SetTimer(m_hWnd, id, elapseMs, proc);
    }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

    // Tree and state.
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CWnd* GetTopLevelParent() const;
    CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    CWnd* GetWindow(UINT relation) const { return FromHandle(::GetWindow(m_hWnd, relation)); }
    BOOL IsChild(const CWnd* wnd) const { return wnd != nullptr && ::IsChild(m_hWnd, wnd->m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
    CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
    CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
    CMenu* GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
    BOOL SetMenu(CMenu* menu) { return ::SetMenu(m_hWnd, menu ? menu->m_hMenu : nullptr); }
    CMenu* GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }
    void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
    /// Sets the window's font (WM_SETFONT); the caller keeps the font alive while it is used.
    void SetFont(HFONT font, BOOL redraw = TRUE) {
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
    }
    HFONT GetFontHandle() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
    /// Turns the window's redrawing off or on (WM_SETREDRAW).
    void SetRedraw(BOOL redraw = TRUE) { SendMessage(WM_SETREDRAW, redraw); }
    BOOL SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw = TRUE) {
        ::SetScrollInfo(m_hWnd, bar, info, redraw);
        return TRUE;
    }
    BOOL GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask = SIF_ALL) const {
        info->cbSize = sizeof(SCROLLINFO);
        info->fMask = mask;
        return ::GetScrollInfo(m_hWnd, bar, info);
    }
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE) {
        return ::SetScrollPos(m_hWnd, bar, pos, redraw);
    }
    int GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
    void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE) {
        ::SetScrollRange(m_hWnd, bar, minPos, maxPos, redraw);
    }
    void GetScrollRange(int bar, LPINT minPos, LPINT maxPos) const {
        ::GetScrollRange(m_hWnd, bar, minPos, maxPos);
    }
    void ShowScrollBar(UINT bar, BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, static_cast<int>(bar), show); }
    /// Enables or disables the window's own bar (SB_HORZ, SB_VERT or SB_BOTH).
    void EnableScrollBarCtrl(int bar, BOOL enable = TRUE) {
        ::EnableScrollBar(m_hWnd, static_cast<UINT>(bar), enable ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
    }
    void ScrollWindow(int dx, int dy, LPCRECT rect = nullptr, LPCRECT clip = nullptr) {
        ::ScrollWindow(m_hWnd, dx, dy, rect, clip);
    }
    HICON GetIcon(BOOL big) const {
        return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, WM_GETICON, big ? ICON_BIG : ICON_SMALL, 0));
    }
    HICON SetIcon(HICON icon, BOOL big) {
        return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big, reinterpret_cast<LPARAM>(icon)));
    }

    // Texts.
    void SetWindowText(LPCSTR text) { ::SetWindowTextA(m_hWnd, text); }
    int GetWindowText(LPSTR text, int maxCount) const { return ::GetWindowTextA(m_hWnd, text, maxCount); }
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
    void SetDlgItemText(int id, LPCSTR text) { ::SetDlgItemTextA(m_hWnd, id, text); }
    int GetDlgItemText(int id, CString& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE) {
        ::SetDlgItemInt(m_hWnd, id, value, isSigned);
    }
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const {
        return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
    }
    void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    void CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
    LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendDlgItemMessageA(m_hWnd, id, msg, wParam, lParam);
    }
    int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK) {
        return ::MessageBoxA(m_hWnd, text, caption, type);
    }

    // Geometry.
    void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
    void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
    void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
    void ClientToScreen(LPRECT r) const;
    void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
    void ScreenToClient(LPRECT r) const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
        ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE) {
        MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
    }
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    /// Centres the window over `alternateOwner`, its owner, or the screen.
    void CenterWindow(CWnd* alternateOwner = nullptr);
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    BOOL RedrawWindow(LPCRECT rect = nullptr, HRGN region = nullptr, UINT flags = 0) {
        return ::RedrawWindow(m_hWnd, rect, region, flags);
    }

    // Dialog data exchange.
    /// Runs DoDataExchange: TRUE moves control values into the members, FALSE the members into the
    /// controls. A failed exchange (a DDX/DDV check) answers FALSE and leaves every member as it was.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

protected:
    virtual void DoDataExchange(CDataExchange* dx);
    virtual BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    /// A notification this control sent to its parent; TRUE when the control's map handled it.
    virtual BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    /// Called after the last message of the window; the object may delete itself here.
    virtual void PostNcDestroy() {}
    /// Called when the object has just been attached to its window by subclassing (also at creation).
    virtual void PreSubclassWindow() {}

    // Default handlers, reached through ON_WM_* entries of derived maps.
    int OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
    void OnDestroy() { Default(); }
    void OnClose() { Default(); }
    void OnPaint() { Default(); }
    void OnActivate(UINT, CWnd*, BOOL) { Default(); }
    HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
    void OnSysCommand(UINT, LPARAM) { Default(); }
    void OnTimer(UINT_PTR) { Default(); }
    void OnSize(UINT, int, int) { Default(); }
    void OnMove(int, int) { Default(); }
    void OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
    BOOL OnQueryEndSession() { return static_cast<BOOL>(Default()); }
    BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
    void OnChar(UINT, UINT, UINT) { Default(); }
    void OnKeyDown(UINT, UINT, UINT) { Default(); }
    void OnKeyUp(UINT, UINT, UINT) { Default(); }
    void OnLButtonDown(UINT, CPoint) { Default(); }
    void OnLButtonUp(UINT, CPoint) { Default(); }
    void OnLButtonDblClk(UINT, CPoint) { Default(); }
    void OnRButtonDown(UINT, CPoint) { Default(); }
    void OnRButtonUp(UINT, CPoint) { Default(); }
    void OnMouseMove(UINT, CPoint) { Default(); }
    void OnCaptureChanged(CWnd*) { Default(); }
    void OnSetFocus(CWnd*) { Default(); }
    void OnKillFocus(CWnd*) { Default(); }
    void OnShowWindow(BOOL, UINT) { Default(); }
    void OnEnable(BOOL) { Default(); }
    void OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
    void OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
    BOOL OnEraseBkgnd(HDC) { return static_cast<BOOL>(Default()); }

    DECLARE_MESSAGE_MAP()

private:
    void OnNcDestroyInternal();
};

class CScrollBar : public CWnd {};

// Adapters of the ON_WM_* entries: they unpack the message as the class library does.
namespace afx_thunk {
template <class T, auto Fn> BOOL onCreate(CCmdTarget* t, WPARAM, LPARAM l, LRESULT* r) {
    *r = (static_cast<T*>(t)->*Fn)(reinterpret_cast<LPCREATESTRUCT>(l));
    return TRUE;
}
template <class T, auto Fn> BOOL onActivate(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT* r) {
    (static_cast<T*>(t)->*Fn)(LOWORD(w), CWnd::FromHandle(reinterpret_cast<HWND>(l)), HIWORD(w) != 0);
    *r = 0;
    return TRUE;
}
template <class T, auto Fn> BOOL onQueryDragIcon(CCmdTarget* t, WPARAM, LPARAM, LRESULT* r) {
    *r = reinterpret_cast<LRESULT>((static_cast<T*>(t)->*Fn)());
    return TRUE;
}
template <class T, auto Fn> BOOL onSysCommand(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT* r) {
    (static_cast<T*>(t)->*Fn)(static_cast<UINT>(w), l);
    *r = 0;
    return TRUE;
}
template <class T, auto Fn> BOOL onTimer(CCmdTarget* t, WPARAM w, LPARAM, LRESULT* r) {
    (static_cast<T*>(t)->*Fn)(static_cast<UINT_PTR>(w));
    *r = 0;
    return TRUE;
}
template <class T, auto Fn> BOOL onSize(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT* r) {
    (static_cast<T*>(t)->*Fn)(static_cast<UINT>(w), static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(l))),
                              static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(l))));
    *r = 0;
    return TRUE;
}
template <class T, auto Fn> BOOL onMove(CCmdTarget* t, WPARAM, LPARAM l, LRESULT* r) {
    (static_cast<T*>(t)->*Fn)(static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(l))),
                              static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(l))));
    *r = 0;
    return TRUE;
}
template <class T, auto Fn> BOOL onGetMinMaxInfo(CCmdTarget* t, WPARAM, LPARAM l, LRESULT* r) {
    (static_cast<T*>(t)->*Fn)(reinterpret_cast<MINMAXINFO*>(l));
    *r = 0;
    return TRUE;
}
template <class T, auto Fn> BOOL onQueryEndSession(CCmdTarget* t, WPARAM, LPARAM, LRESULT* r) {
    *r = (static_cast<T*>(t)->*Fn)();
    return TRUE;
}
template <class T, auto Fn> BOOL onSetCursor(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT* r) {
    *r = (static_cast<T*>(t)->*Fn)(CWnd::FromHandle(reinterpret_cast<HWND>(w)),
                                   LOWORD(static_cast<DWORD_PTR>(l)), HIWORD(static_cast<DWORD_PTR>(l)));
    return TRUE;
}
template <class T, auto Fn> BOOL onKey(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT* r) {
    (static_cast<T*>(t)->*Fn)(static_cast<UINT>(w), LOWORD(static_cast<DWORD_PTR>(l)),
                              HIWORD(static_cast<DWORD_PTR>(l)));
    *r = 0;
    return TRUE;
}
template <class T, auto Fn> BOOL onMouse(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT* r) {
    (static_cast<T*>(t)->*Fn)(static_cast<UINT>(w), CPoint(l));
    *r = 0;
    return TRUE;
}
template <class T, auto Fn> BOOL onFocus(CCmdTarget* t, WPARAM w, LPARAM, LRESULT* r) {
    (static_cast<T*>(t)->*Fn)(CWnd::FromHandle(reinterpret_cast<HWND>(w)));
    *r = 0;
    return TRUE;
}
template <class T, auto Fn> BOOL onCaptureChanged(CCmdTarget* t, WPARAM, LPARAM l, LRESULT* r) {
    (static_cast<T*>(t)->*Fn)(CWnd::FromHandle(reinterpret_cast<HWND>(l)));
    *r = 0;
    return TRUE;
}
template <class T, auto Fn> BOOL onShowWindow(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT* r) {
    (static_cast<T*>(t)->*Fn)(static_cast<BOOL>(w), static_cast<UINT>(l));
    *r = 0;
    return TRUE;
}
template <class T, auto Fn> BOOL onEnable(CCmdTarget* t, WPARAM w, LPARAM, LRESULT* r) {
    (static_cast<T*>(t)->*Fn)(static_cast<BOOL>(w));
    *r = 0;
    return TRUE;
}
template <class T, auto Fn> BOOL onScroll(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT* r) {
    (static_cast<T*>(t)->*Fn)(LOWORD(w), HIWORD(w),
                              static_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(l))));
    *r = 0;
    return TRUE;
}
/// The DC of a colour message; defined with CDC.
CDC* afxDcFromHandle(HDC hdc);
template <class T, auto Fn> BOOL onCtlColorReflect(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT* r) {
    *r = reinterpret_cast<LRESULT>(
        (static_cast<T*>(t)->*Fn)(afxDcFromHandle(reinterpret_cast<HDC>(w)), static_cast<UINT>(l)));
    return TRUE;
}
template <class T, auto Fn> BOOL onCtlColor(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT* r) {
    *r = reinterpret_cast<LRESULT>((static_cast<T*>(t)->*Fn)(afxDcFromHandle(reinterpret_cast<HDC>(w)),
                                                             CWnd::FromHandle(reinterpret_cast<HWND>(l)), 0));
    return TRUE;
}
template <class T, auto Fn> BOOL onEraseBkgnd(CCmdTarget* t, WPARAM w, LPARAM, LRESULT* r) {
    *r = (static_cast<T*>(t)->*Fn)(reinterpret_cast<HDC>(w));
    return TRUE;
}
} // namespace afx_thunk

#define AFX_WM_ENTRY(message, thunk) {message, 0, 0, 0, nullptr, &thunk},
#define ON_WM_CREATE() AFX_WM_ENTRY(WM_CREATE, (afx_thunk::onCreate<ThisClass, &ThisClass::OnCreate>))
#define ON_WM_DESTROY() AFX_WM_ENTRY(WM_DESTROY, (afx_thunk::call_v<ThisClass, &ThisClass::OnDestroy>))
#define ON_WM_CLOSE() AFX_WM_ENTRY(WM_CLOSE, (afx_thunk::call_v<ThisClass, &ThisClass::OnClose>))
#define ON_WM_PAINT() AFX_WM_ENTRY(WM_PAINT, (afx_thunk::call_v<ThisClass, &ThisClass::OnPaint>))
#define ON_WM_ACTIVATE() AFX_WM_ENTRY(WM_ACTIVATE, (afx_thunk::onActivate<ThisClass, &ThisClass::OnActivate>))
#define ON_WM_QUERYDRAGICON()                                                                                \
    AFX_WM_ENTRY(WM_QUERYDRAGICON, (afx_thunk::onQueryDragIcon<ThisClass, &ThisClass::OnQueryDragIcon>))
#define ON_WM_SYSCOMMAND()                                                                                   \
    AFX_WM_ENTRY(WM_SYSCOMMAND, (afx_thunk::onSysCommand<ThisClass, &ThisClass::OnSysCommand>))
#define ON_WM_TIMER() AFX_WM_ENTRY(WM_TIMER, (afx_thunk::onTimer<ThisClass, &ThisClass::OnTimer>))
#define ON_WM_SIZE() AFX_WM_ENTRY(WM_SIZE, (afx_thunk::onSize<ThisClass, &ThisClass::OnSize>))
#define ON_WM_MOVE() AFX_WM_ENTRY(WM_MOVE, (afx_thunk::onMove<ThisClass, &ThisClass::OnMove>))
#define ON_WM_GETMINMAXINFO()                                                                                \
    AFX_WM_ENTRY(WM_GETMINMAXINFO, (afx_thunk::onGetMinMaxInfo<ThisClass, &ThisClass::OnGetMinMaxInfo>))
#define ON_WM_QUERYENDSESSION()                                                                              \
    AFX_WM_ENTRY(WM_QUERYENDSESSION, (afx_thunk::onQueryEndSession<ThisClass, &ThisClass::OnQueryEndSession>))
#define ON_WM_SETCURSOR()                                                                                    \
    AFX_WM_ENTRY(WM_SETCURSOR, (afx_thunk::onSetCursor<ThisClass, &ThisClass::OnSetCursor>))
#define ON_WM_CHAR() AFX_WM_ENTRY(WM_CHAR, (afx_thunk::onKey<ThisClass, &ThisClass::OnChar>))
#define ON_WM_KEYDOWN() AFX_WM_ENTRY(WM_KEYDOWN, (afx_thunk::onKey<ThisClass, &ThisClass::OnKeyDown>))
#define ON_WM_KEYUP() AFX_WM_ENTRY(WM_KEYUP, (afx_thunk::onKey<ThisClass, &ThisClass::OnKeyUp>))
#define ON_WM_LBUTTONDOWN()                                                                                  \
    AFX_WM_ENTRY(WM_LBUTTONDOWN, (afx_thunk::onMouse<ThisClass, &ThisClass::OnLButtonDown>))
#define ON_WM_LBUTTONUP() AFX_WM_ENTRY(WM_LBUTTONUP, (afx_thunk::onMouse<ThisClass, &ThisClass::OnLButtonUp>))
#define ON_WM_LBUTTONDBLCLK()                                                                                \
    AFX_WM_ENTRY(WM_LBUTTONDBLCLK, (afx_thunk::onMouse<ThisClass, &ThisClass::OnLButtonDblClk>))
#define ON_WM_RBUTTONDOWN()                                                                                  \
    AFX_WM_ENTRY(WM_RBUTTONDOWN, (afx_thunk::onMouse<ThisClass, &ThisClass::OnRButtonDown>))
#define ON_WM_RBUTTONUP() AFX_WM_ENTRY(WM_RBUTTONUP, (afx_thunk::onMouse<ThisClass, &ThisClass::OnRButtonUp>))
#define ON_WM_MOUSEMOVE() AFX_WM_ENTRY(WM_MOUSEMOVE, (afx_thunk::onMouse<ThisClass, &ThisClass::OnMouseMove>))
/// void OnCaptureChanged(CWnd* window): the window that takes the capture, or null.
#define ON_WM_CAPTURECHANGED()                                                                               \
    AFX_WM_ENTRY(WM_CAPTURECHANGED, (afx_thunk::onCaptureChanged<ThisClass, &ThisClass::OnCaptureChanged>))
#define ON_WM_SETFOCUS() AFX_WM_ENTRY(WM_SETFOCUS, (afx_thunk::onFocus<ThisClass, &ThisClass::OnSetFocus>))
#define ON_WM_KILLFOCUS() AFX_WM_ENTRY(WM_KILLFOCUS, (afx_thunk::onFocus<ThisClass, &ThisClass::OnKillFocus>))
#define ON_WM_SHOWWINDOW()                                                                                   \
    AFX_WM_ENTRY(WM_SHOWWINDOW, (afx_thunk::onShowWindow<ThisClass, &ThisClass::OnShowWindow>))
#define ON_WM_ENABLE() AFX_WM_ENTRY(WM_ENABLE, (afx_thunk::onEnable<ThisClass, &ThisClass::OnEnable>))
#define ON_WM_HSCROLL() AFX_WM_ENTRY(WM_HSCROLL, (afx_thunk::onScroll<ThisClass, &ThisClass::OnHScroll>))
#define ON_WM_VSCROLL() AFX_WM_ENTRY(WM_VSCROLL, (afx_thunk::onScroll<ThisClass, &ThisClass::OnVScroll>))
/// A control's own colours: HBRUSH CtlColor(CDC* dc, UINT ctlColor); a null brush lets the
/// parent's answer stand.
#define ON_WM_CTLCOLOR_REFLECT()                                                                             \
    {WM_REFLECT_CTLCOLOR, 0, 0, 0, nullptr, &afx_thunk::onCtlColorReflect<ThisClass, &ThisClass::CtlColor>},
/// The parent's answer: HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor).
#define ON_WM_CTLCOLOR()                                                                                     \
    AFX_WM_ENTRY(WM_CTLCOLORSTATIC, (afx_thunk::onCtlColor<ThisClass, &ThisClass::OnCtlColor>))
#define ON_WM_ERASEBKGND()                                                                                   \
    AFX_WM_ENTRY(WM_ERASEBKGND, (afx_thunk::onEraseBkgnd<ThisClass, &ThisClass::OnEraseBkgnd>))

namespace afx_module {
/// The main window of the application object of the module `moduleTag` names; a module whose
/// object has no main window lends the program's.
CWnd* mainWndOf(const void* moduleTag);
} // namespace afx_module

/// The main window of the calling module's application object, else the program's, or null.
AFX_MODULE_LOCAL inline CWnd* AfxGetMainWnd() {
    return afx_module::mainWndOf(afx_module::current());
}
/// The name of a window class with these settings, registered on first use (procedure
/// DefWindowProcA); the same settings give the same name.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);
