/*
 * Opens a WinInet session and makes HTTP connections from it. Failed opens are thrown as
 * exceptions carrying the session's context value, while SetOption reports failure by its return
 * value.
 */
#include "platform/mfc/CInternetSession.h"

#include "platform/mfc/CHttpConnection.h"
#include "platform/mfc/CInternetException.h"

CInternetSession::CInternetSession(LPCSTR agent, DWORD_PTR context, DWORD accessType, LPCSTR proxyName,
                                   LPCSTR proxyBypass, DWORD flags)
    : m_dwContext(context) {
    m_hSession = InternetOpenA(agent, accessType, proxyName, proxyBypass, flags);
    // The destructor doesn't run after this throw, and there is no handle to close.
    if (!m_hSession)
        AfxThrowInternetException(context);
}

CInternetSession::~CInternetSession() {
    // Inside a destructor this runs the class's own Close, not an override in a derived class.
    Close();
}

CHttpConnection* CInternetSession::GetHttpConnection(LPCSTR server, INTERNET_PORT port, LPCSTR userName,
                                                     LPCSTR password) {
    HINTERNET connection =
        InternetConnectA(m_hSession, server, port, userName, password, INTERNET_SERVICE_HTTP, 0, m_dwContext);
    if (!connection)
        AfxThrowInternetException(m_dwContext);
    return new CHttpConnection(this, connection, server, port);
}

BOOL CInternetSession::SetOption(DWORD option, DWORD value, DWORD /*flags*/) {
    return InternetSetOptionA(m_hSession, option, &value, sizeof value);
}

void CInternetSession::Close() {
    if (m_hSession)
        InternetCloseHandle(m_hSession);
    // Cleared so that the destructor does nothing after an explicit Close.
    m_hSession = nullptr;
}
