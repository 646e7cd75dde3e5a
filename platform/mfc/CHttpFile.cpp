/*
 * Wraps one request handle from sending to reading the answer. A request goes out either whole by
 * SendRequest, or as SendRequestEx, then Write for the body, then EndRequest; after that the
 * status and the body can be read. Both ReadString forms fetch their bytes through Read, so its
 * exceptions pass through them. The handle is atomic because Close may take it away while another
 * thread reads.
 */
#include "platform/mfc/CHttpFile.h"

#include <cstring>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/mfc/CInternetException.h"

CHttpFile::CHttpFile(HINTERNET request, CHttpConnection* connection, LPCSTR object, LPCSTR verb,
                     DWORD_PTR context)
    : m_hFile(request), m_pConnection(connection), m_strObject(object ? object : ""),
      m_strVerb(verb ? verb : ""), m_dwContext(context) {}

CHttpFile::~CHttpFile() {
    Close();
}

BOOL CHttpFile::AddRequestHeaders(LPCSTR headers, DWORD flags, int length) {
    return HttpAddRequestHeadersA(m_hFile.load(), headers, static_cast<DWORD>(length), flags);
}

BOOL CHttpFile::SendRequest(LPCSTR headers, DWORD headersLength, LPVOID optional, DWORD optionalLength) {
    // Headers given with length 0 are sent as length -1, which has the terminated string measured.
    if (!HttpSendRequestA(m_hFile.load(), headers,
                          headers && headersLength == 0 ? static_cast<DWORD>(-1) : headersLength, optional,
                          optionalLength))
        AfxThrowInternetException(m_dwContext);
    return TRUE;
}

BOOL CHttpFile::SendRequestEx(DWORD totalLength, DWORD flags, DWORD_PTR context) {
    INTERNET_BUFFERSA in{};
    in.dwStructSize = sizeof in;
    in.dwBufferTotal = totalLength;
    if (!HttpSendRequestExA(m_hFile.load(), &in, nullptr, flags, context))
        AfxThrowInternetException(context);
    return TRUE;
}

void CHttpFile::Write(const void* buffer, UINT count) {
    DWORD written = 0;
    if (!InternetWriteFile(m_hFile.load(), buffer, count, &written))
        AfxThrowInternetException(m_dwContext);
}

BOOL CHttpFile::EndRequest(DWORD flags, LPINTERNET_BUFFERSA buffersOut, DWORD_PTR context) {
    if (!HttpEndRequestA(m_hFile.load(), buffersOut, flags, context))
        AfxThrowInternetException(context);
    return TRUE;
}

BOOL CHttpFile::QueryInfoStatusCode(DWORD& statusCode) const {
    DWORD length = sizeof statusCode;
    statusCode = 0;
    // The number flag has the status stored as a binary DWORD instead of text, so the variable
    // itself serves as the buffer.
    return HttpQueryInfoA(m_hFile.load(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &statusCode,
                          &length, nullptr);
}

BOOL CHttpFile::QueryInfo(DWORD infoLevel, LPSTR buffer, LPDWORD length, LPDWORD index) const {
    return HttpQueryInfoA(m_hFile.load(), infoLevel, buffer, length, index);
}

UINT CHttpFile::Read(void* buffer, UINT count) {
    // Loaded once, so the null check and the read see the same handle even if Close runs between
    // them.
    HINTERNET handle = m_hFile.load();
    if (!handle)
        AfxThrowInternetException(m_dwContext, ERROR_INTERNET_OPERATION_CANCELLED);
    DWORD got = 0;
    if (!InternetReadFile(handle, buffer, count, &got)) {
        // A close from another thread makes the handle unknown; report it as the cancel it is.
        const DWORD error = GetLastError();
        AfxThrowInternetException(m_dwContext,
                                  error == ERROR_INVALID_HANDLE ? ERROR_INTERNET_OPERATION_CANCELLED : error);
    }
    return got;
}

LPSTR CHttpFile::ReadString(LPSTR buffer, UINT maxChars) {
    if (!buffer || maxChars == 0)
        return nullptr;
    UINT used = 0;
    // One place is kept for the terminator: with maxChars 5, "abcdef" gives "abcd" and the next
    // call goes on at "e".
    while (used + 1 < maxChars) {
        char c;
        if (Read(&c, 1) == 0)
            break;
        buffer[used++] = c;
        if (c == '\n')
            break;
    }
    buffer[used] = '\0';
    return used == 0 ? nullptr : buffer;
}

BOOL CHttpFile::ReadString(std::string& line, std::size_t maxChars) {
    const LineEnd end = ReadLine([this](char* c) { return Read(c, 1) == 1; }, line, maxChars);
    if (end == LineEnd::Overlong)
        AfxThrowInternetException(m_dwContext, ERROR_HTTP_INVALID_SERVER_RESPONSE);
    // An empty line also answers TRUE, with `line` empty; only an answer with no byte left gives
    // FALSE.
    return end != LineEnd::Nothing ? TRUE : FALSE;
}

void CHttpFile::Close() {
    // The exchange hands the handle to a single caller, so two threads closing at once, or the
    // destructor after Close, cannot close it twice.
    HINTERNET handle = m_hFile.exchange(nullptr);
    if (handle)
        InternetCloseHandle(handle);
}
