#pragma once
// The class library's user-interface thread: its main window and its message loop.

#include "platform/mfc/CWnd.h"

class CWinThread : public CCmdTarget {
public:
    CWinThread() = default;
    ~CWinThread() override = default;

    CWnd* m_pMainWnd = nullptr;

    virtual BOOL InitInstance() { return FALSE; }
    /// The message loop: takes each message, offers it to PreTranslateMessage, else translates and
    /// dispatches it; runs OnIdle while the queue is empty. Ends with WM_QUIT and answers ExitInstance().
    virtual int Run();
    virtual int ExitInstance();
    /// Offers a message to the windows from its target up to the main window, then to the main
    /// window itself when it was not on that path; TRUE when one of them took it.
    virtual BOOL PreTranslateMessage(MSG* msg);
    /// Called for every message of the modal loops of dialog boxes and message boxes.
    virtual BOOL ProcessMessageFilter(int code, LPMSG msg);
    /// Takes and handles one message; FALSE on WM_QUIT.
    virtual BOOL PumpMessage();
    /// Idle-time work; answers TRUE to be called again before the next message.
    virtual BOOL OnIdle(LONG count) {
        (void)count;
        return FALSE;
    }
    virtual CWnd* GetMainWnd() { return m_pMainWnd; }

protected:
    int m_exitCode = 0;
};
