#pragma once
// The class library's HTTP connection: made by CInternetSession::GetHttpConnection, owned by the
// caller, and the maker of request files.

#include <string>

#include "platform/base/WinTypes.h"
#include "platform/inet/inet.h"

class CHttpFile;
class CInternetSession;

class CHttpConnection {
public:
    /// Verbs of OpenRequest by number.
    enum {
        HTTP_VERB_MIN = 0,
        HTTP_VERB_POST = 0,
        HTTP_VERB_GET = 1,
        HTTP_VERB_HEAD = 2,
        HTTP_VERB_PUT = 3,
        HTTP_VERB_LINK = 4,
        HTTP_VERB_DELETE = 5,
        HTTP_VERB_UNLINK = 6,
        HTTP_VERB_MAX = 6
    };

    /// Takes ownership of an open connection handle.
    CHttpConnection(CInternetSession* session, HINTERNET connection, LPCSTR server, INTERNET_PORT port);
    virtual ~CHttpConnection();
    CHttpConnection(const CHttpConnection&) = delete;
    CHttpConnection& operator=(const CHttpConnection&) = delete;

    /// Prepares a request owned by the caller; throws CInternetException* on failure (a verb number
    /// outside the table gives ERROR_INVALID_PARAMETER).
    CHttpFile* OpenRequest(int verb, LPCSTR objectName, LPCSTR referer = nullptr, DWORD_PTR context = 1,
                           LPCSTR* acceptTypes = nullptr, LPCSTR version = nullptr,
                           DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);
    CHttpFile* OpenRequest(LPCSTR verb, LPCSTR objectName, LPCSTR referer = nullptr, DWORD_PTR context = 1,
                           LPCSTR* acceptTypes = nullptr, LPCSTR version = nullptr,
                           DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);
    virtual void Close();

    CInternetSession* GetSession() const { return m_pSession; }
    operator HINTERNET() const { return m_hConnection; }

private:
    CInternetSession* m_pSession;
    HINTERNET m_hConnection;
    std::string m_strServer;
    INTERNET_PORT m_nPort;
};
