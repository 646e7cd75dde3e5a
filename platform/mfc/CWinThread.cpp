#include "platform/mfc/CWinThread.h"

int CWinThread::Run() {
    LONG idleCount = 0;
    MSG msg{};
    while (true) {
        while (!::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++))
                break;
        }
        if (!PumpMessage())
            return ExitInstance();
        idleCount = 0;
    }
}

BOOL CWinThread::PumpMessage() {
    MSG msg{};
    if (!::GetMessageA(&msg, nullptr, 0, 0)) {
        m_exitCode = static_cast<int>(msg.wParam);
        return FALSE;
    }
    if (msg.message == WM_NULL && msg.hwnd == nullptr)
        return TRUE;
    if (!PreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return TRUE;
}

int CWinThread::ExitInstance() {
    return m_exitCode;
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
    CWnd* main = GetMainWnd();
    HWND mainHwnd = main != nullptr ? main->m_hWnd : nullptr;
    bool reachedMain = false;
    for (HWND h = msg->hwnd; h != nullptr; h = ::GetParent(h)) {
        CWnd* w = CWnd::FromHandlePermanent(h);
        if (w != nullptr && w->PreTranslateMessage(msg))
            return TRUE;
        if (h == mainHwnd) {
            reachedMain = true;
            break;
        }
    }
    if (!reachedMain && main != nullptr && mainHwnd != nullptr)
        return main->PreTranslateMessage(msg);
    return FALSE;
}

BOOL CWinThread::ProcessMessageFilter(int code, LPMSG msg) {
    if (msg == nullptr)
        return FALSE;
    if (code == MSGF_DIALOGBOX || code == MSGF_MESSAGEBOX)
        return PreTranslateMessage(msg);
    return FALSE;
}
