/*
 * Turns an open connection handle into request files: both OpenRequest forms end in
 * HttpOpenRequestA, and a failure leaves as a thrown exception rather than a null result. The new
 * file gets the request handle and a pointer back to this connection.
 */
#include "platform/mfc/CHttpConnection.h"

#include "platform/base/WinError.h"
#include "platform/mfc/CHttpFile.h"
#include "platform/mfc/CInternetException.h"

namespace {
// Indexed by the HTTP_VERB_ numbers, so the order must follow that enum: 1 gives "GET", 6 gives
// "UNLINK".
constexpr LPCSTR kVerbs[] = {"POST", "GET", "HEAD", "PUT", "LINK", "DELETE", "UNLINK"};
}

CHttpConnection::CHttpConnection(CInternetSession* session, HINTERNET connection, LPCSTR server,
                                 INTERNET_PORT port)
    : m_pSession(session), m_hConnection(connection), m_strServer(server ? server : ""), m_nPort(port) {}

CHttpConnection::~CHttpConnection() {
    Close();
}

CHttpFile* CHttpConnection::OpenRequest(int verb, LPCSTR objectName, LPCSTR referer, DWORD_PTR context,
                                        LPCSTR* acceptTypes, LPCSTR version, DWORD flags) {
    if (verb < HTTP_VERB_MIN || verb > HTTP_VERB_MAX)
        AfxThrowInternetException(context, ERROR_INVALID_PARAMETER);
    return OpenRequest(kVerbs[verb], objectName, referer, context, acceptTypes, version, flags);
}

CHttpFile* CHttpConnection::OpenRequest(LPCSTR verb, LPCSTR objectName, LPCSTR referer, DWORD_PTR context,
                                        LPCSTR* acceptTypes, LPCSTR version, DWORD flags) {
    HINTERNET request =
        HttpOpenRequestA(m_hConnection, verb, objectName, version, referer, acceptTypes, flags, context);
    if (!request)
        AfxThrowInternetException(context);
    return new CHttpFile(request, this, objectName, verb, context);
}

void CHttpConnection::Close() {
    if (m_hConnection)
        InternetCloseHandle(m_hConnection);
    // Cleared so that the destructor's Close does nothing after an explicit one.
    m_hConnection = nullptr;
}
