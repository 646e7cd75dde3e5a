#include "platform/mfc/CWnd.h"

#include "platform/mfc/CDataExchange.h"
#include "platform/mfc/CWinApp.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct HandleMaps {
    std::recursive_mutex mutex;
    std::map<HWND, CWnd*> permanent;
    std::map<HWND, std::unique_ptr<CWnd>> temporary;
};

HandleMaps& maps() {
    static HandleMaps* m = new HandleMaps();
    return *m;
}

struct CurrentMessage {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
thread_local std::vector<CurrentMessage> tMessages;

// The object being created on this thread: the creation hook attaches it to the first window.
thread_local CWnd* tWndInit = nullptr;
thread_local HHOOK tCreateHook = nullptr;

LRESULT AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (wnd == nullptr)
        return ::DefWindowProcA(hwnd, msg, wParam, lParam);
    return wnd->WindowProc(msg, wParam, lParam);
}

LRESULT createHook(int code, WPARAM wParam, LPARAM) {
    if (code == HCBT_CREATEWND && tWndInit != nullptr) {
        CWnd* wnd = tWndInit;
        tWndInit = nullptr;
        wnd->SubclassWindow(reinterpret_cast<HWND>(wParam));
    }
    return 0;
}

// Drops stand-in objects whose windows are gone.
void sweepTemporaries() {
    auto& m = maps();
    for (auto it = m.temporary.begin(); it != m.temporary.end();) {
        if (!::IsWindow(it->first)) {
            it = m.temporary.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

namespace afx_internal {
void hookWindowCreate(CWnd* wnd) {
    if (tCreateHook == nullptr)
        tCreateHook = ::SetWindowsHookExA(WH_CBT, createHook, nullptr, 0);
    tWndInit = wnd;
}
void unhookWindowCreate() {
    tWndInit = nullptr;
}
} // namespace afx_internal

LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    static std::mutex mutex;
    static auto* names = new std::map<std::string, std::string>();
    char key[96];
    std::snprintf(key, sizeof key, "Afx:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
                  static_cast<void*>(background), static_cast<void*>(icon));
    std::lock_guard<std::mutex> lock(mutex);
    auto it = names->find(key);
    if (it != names->end())
        return it->second.c_str();
    WNDCLASSA wc{};
    wc.style = classStyle;
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = key;
    ::RegisterClassA(&wc);
    return (*names)[key] = key, (*names)[key].c_str();
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd() {
    if (m_hWnd != nullptr) {
        HWND hwnd = m_hWnd;
        if (CWnd::FromHandlePermanent(hwnd) == this && ::IsWindow(hwnd)) {
            // A C++ object going before its window: the window forgets the object and goes too.
            if (m_pfnSuper != nullptr)
                ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
            Detach();
            ::DestroyWindow(hwnd);
        } else {
            Detach();
        }
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    if (hwnd == nullptr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(maps().mutex);
    auto it = maps().permanent.find(hwnd);
    return it == maps().permanent.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    if (hwnd == nullptr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(maps().mutex);
    if (CWnd* w = FromHandlePermanent(hwnd))
        return w;
    sweepTemporaries();
    auto& slot = maps().temporary[hwnd];
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = hwnd;
    }
    return slot.get();
}

BOOL CWnd::Attach(HWND hwnd) {
    if (hwnd == nullptr || m_hWnd != nullptr)
        return FALSE;
    std::lock_guard<std::recursive_mutex> lock(maps().mutex);
    if (maps().permanent.count(hwnd) != 0)
        return FALSE;
    maps().permanent[hwnd] = this;
    maps().temporary.erase(hwnd);
    m_hWnd = hwnd;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    if (hwnd != nullptr) {
        std::lock_guard<std::recursive_mutex> lock(maps().mutex);
        auto it = maps().permanent.find(hwnd);
        if (it != maps().permanent.end() && it->second == this)
            maps().permanent.erase(it);
    }
    m_hWnd = nullptr;
    return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!Attach(hwnd))
        return FALSE;
    auto old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    if (old != &AfxWndProc)
        m_pfnSuper = old;
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (parent == nullptr)
        return FALSE;
    HWND control = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
    return control != nullptr && SubclassWindow(control);
}

HWND CWnd::UnsubclassWindow() {
    if (m_pfnSuper != nullptr)
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menuOrId, LPVOID param) {
    if (className == nullptr) {
        static const char* kClass = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = ::DefWindowProcA;
            wc.lpszClassName = "AfxWnd";
            ::RegisterClassA(&wc);
            return "AfxWnd";
        }();
        className = kClass;
    }
    afx_internal::hookWindowCreate(this);
    HWND hwnd = ::CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent,
                                  menuOrId, nullptr, param);
    afx_internal::unhookWindowCreate();
    if (hwnd == nullptr) {
        if (m_hWnd != nullptr)
            Detach();
        return FALSE;
    }
    return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  LPVOID param) {
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, param);
}

BOOL CWnd::DestroyWindow() {
    if (m_hWnd == nullptr)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    tMessages.push_back(CurrentMessage{msg, wParam, lParam});
    LRESULT result = 0;
    if (!OnWndMsg(msg, wParam, lParam, &result))
        result = DefWindowProc(msg, wParam, lParam);
    // A window whose class handles the mouse buttons itself takes its clicks, though the control
    // it is made from (a static) would let them through.
    if (msg == WM_NCHITTEST && result == HTTRANSPARENT &&
        (FindEntry(WM_LBUTTONDOWN, 0, 0) != nullptr || FindEntry(WM_RBUTTONDOWN, 0, 0) != nullptr))
        result = HTCLIENT;
    tMessages.pop_back();
    if (msg == WM_NCDESTROY)
        OnNcDestroyInternal();
    return result;
}

void CWnd::OnNcDestroyInternal() {
    WNDPROC super = m_pfnSuper;
    HWND hwnd = m_hWnd;
    if (super != nullptr && hwnd != nullptr)
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
    Detach();
    PostNcDestroy();
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper != nullptr)
        return ::CallWindowProcA(m_pfnSuper, m_hWnd, msg, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, msg, wParam, lParam);
}

LRESULT CWnd::Default() {
    if (tMessages.empty())
        return 0;
    CurrentMessage m = tMessages.back();
    return DefWindowProc(m.msg, m.wParam, m.lParam);
}

BOOL CWnd::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *result = 0;
            return TRUE;
        }
        return FALSE;
    }
    if (msg == WM_NOTIFY) {
        LRESULT r = 0;
        if (OnNotify(wParam, lParam, &r)) {
            *result = r;
            return TRUE;
        }
        return FALSE;
    }
    if (msg == WM_DRAWITEM && lParam != 0) {
        // Owner-drawn controls draw themselves.
        CWnd* control = FromHandlePermanent(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)->hwndItem);
        LRESULT r = 0;
        if (control != nullptr && control->OnChildNotify(msg, wParam, lParam, &r)) {
            *result = TRUE;
            return TRUE;
        }
    }
    if (msg >= WM_CTLCOLOREDIT && msg <= WM_CTLCOLORSTATIC && lParam != 0) {
        // The control's own colours come first; a null brush leaves the answer to this window.
        CWnd* control = FromHandlePermanent(reinterpret_cast<HWND>(lParam));
        const AFX_MSGMAP_ENTRY* reflect =
            control != nullptr ? control->FindEntry(WM_REFLECT_CTLCOLOR, 0, 0) : nullptr;
        LRESULT brush = 0;
        if (reflect != nullptr && reflect->pfn(control, wParam, msg - WM_CTLCOLOREDIT + 1, &brush) &&
            brush != 0) {
            *result = brush;
            return TRUE;
        }
    }
    const AFX_MSGMAP_ENTRY* e = FindEntry(msg, 0, 0);
    if (e == nullptr)
        return FALSE;
    return e->pfn(this, wParam, lParam, result);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam);
    int code = HIWORD(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    if (control != nullptr) {
        CWnd* child = FromHandlePermanent(control);
        if (child != nullptr && child->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr))
            return TRUE;
    } else {
        code = 0; // a menu (0) or an accelerator (1): both reach the ON_COMMAND entries
    }
    return OnCmdMsg(id, code);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr == nullptr)
        return FALSE;
    CWnd* child = FromHandlePermanent(hdr->hwndFrom);
    if (child != nullptr && child->OnChildNotify(WM_NOTIFY, hdr->idFrom, lParam, result))
        return TRUE;
    const AFX_MSGMAP_ENTRY* e = FindEntry(WM_NOTIFY, hdr->code, static_cast<UINT>(hdr->idFrom));
    if (e == nullptr)
        return FALSE;
    return e->pfn(this, hdr->idFrom, lParam, result);
}

BOOL CWnd::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    LRESULT local = 0;
    if (result == nullptr)
        result = &local;
    if (msg == WM_COMMAND) {
        const AFX_MSGMAP_ENTRY* e = FindEntry(WM_REFLECT_COMMAND, HIWORD(wParam), 0);
        return e != nullptr && e->pfn(this, wParam, lParam, result);
    }
    if (msg == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        const AFX_MSGMAP_ENTRY* e = FindEntry(WM_REFLECT_NOTIFY, hdr->code, 0);
        return e != nullptr && e->pfn(this, wParam, lParam, result);
    }
    return FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
    for (HWND h = msg->hwnd; h != nullptr; h = ::GetParent(h)) {
        CWnd* w = FromHandlePermanent(h);
        if (w != nullptr && w->PreTranslateMessage(msg))
            return TRUE;
        if (h == stop)
            break;
    }
    return FALSE;
}

CWnd* CWnd::GetTopLevelParent() const {
    return FromHandle(::GetAncestor(m_hWnd, GA_ROOT));
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
    DWORD style = GetStyle();
    DWORD next = (style & ~remove) | add;
    if (next == style)
        return FALSE;
    ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(next));
    if (flags != 0)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

void CWnd::GetWindowText(CString& text) const {
    int n = GetWindowTextLength();
    char* p = text.GetBufferSetLength(n);
    ::GetWindowTextA(m_hWnd, p, n + 1);
    text.ReleaseBuffer();
}

int CWnd::GetDlgItemText(int id, CString& text) const {
    HWND item = ::GetDlgItem(m_hWnd, id);
    if (item == nullptr) {
        text.Empty();
        return 0;
    }
    FromHandle(item)->GetWindowText(text);
    return text.GetLength();
}

void CWnd::ClientToScreen(LPRECT r) const {
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}

void CWnd::ScreenToClient(LPRECT r) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
    const bool child = (GetStyle() & WS_CHILD) != 0;
    HWND over = alternateOwner ? alternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
    if (child)
        over = ::GetParent(m_hWnd);
    // A top-level window is centred over its owner while that shows (else in the work area) and
    // kept on the work area; a child in its parent's client area.
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT area = work;
    if (child) {
        ::GetClientRect(over, &area);
    } else if (over != nullptr && over != ::GetDesktopWindow() && ::IsWindowVisible(over) &&
               !::IsIconic(over)) {
        ::GetWindowRect(over, &area);
    }
    RECT mine{};
    ::GetWindowRect(m_hWnd, &mine);
    const int w = mine.right - mine.left;
    const int h = mine.bottom - mine.top;
    int x = area.left + ((area.right - area.left) - w) / 2;
    int y = area.top + ((area.bottom - area.top) - h) / 2;
    if (!child) {
        x = std::max<int>(work.left, std::min<int>(x, work.right - w));
        y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        dx.RollBack();
        return FALSE;
    }
    return TRUE;
}
