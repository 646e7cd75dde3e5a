#pragma once
// The class library's internet session over the platform's WinInet calls.

#include "platform/base/WinTypes.h"
#include "platform/inet/inet.h"

class CHttpConnection;

class CInternetSession {
public:
    /// Opens a session; throws CInternetException* when it cannot be opened.
    explicit CInternetSession(LPCSTR agent = nullptr, DWORD_PTR context = 1,
                              DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG, LPCSTR proxyName = nullptr,
                              LPCSTR proxyBypass = nullptr, DWORD flags = 0);
    virtual ~CInternetSession();
    CInternetSession(const CInternetSession&) = delete;
    CInternetSession& operator=(const CInternetSession&) = delete;

    /// Opens an HTTP connection owned by the caller; throws CInternetException* on failure.
    CHttpConnection* GetHttpConnection(LPCSTR server, INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER,
                                       LPCSTR userName = nullptr, LPCSTR password = nullptr);
    /// Sets a DWORD option (a timeout in milliseconds) for the session's requests; FALSE on failure.
    BOOL SetOption(DWORD option, DWORD value, DWORD flags = 0);
    /// Closes the session handle; connections made from it stay usable until closed.
    virtual void Close();

    DWORD_PTR GetContext() const { return m_dwContext; }
    operator HINTERNET() const { return m_hSession; }

private:
    HINTERNET m_hSession = nullptr;
    DWORD_PTR m_dwContext;
};
