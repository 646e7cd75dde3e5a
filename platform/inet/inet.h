#pragma once
// The WinInet HTTP client of the stand-in platform, over libcurl: sessions with a user agent and
// an optional named proxy "host:port", connections with a user name and password, requests with
// extra headers and a body announced by length, HTTP/1.0 and 1.1, the status code, and answers
// read in any chunk size. Calls are synchronous; InternetCloseHandle from another thread makes a
// blocked call on that handle return with ERROR_INTERNET_OPERATION_CANCELLED.
//
// Handles (HINTERNET) live in their own table, apart from kernel handles. Failures answer FALSE or
// null and set the thread's last error to one of the ERROR_INTERNET_* codes below.

#include <cstdint>

#include "platform/base/WinTypes.h"

typedef void* HINTERNET;
typedef HINTERNET* LPHINTERNET;
typedef uint16_t INTERNET_PORT;

constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;

// InternetOpenA access types.
constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0; ///< the environment's proxy settings
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

constexpr DWORD INTERNET_SERVICE_HTTP = 3;

// Request flags (accepted; the client keeps no cache, so every request goes to the server).
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
constexpr DWORD INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100;
constexpr DWORD INTERNET_FLAG_EXISTING_CONNECT = 0x20000000;

// HttpAddRequestHeadersA modifiers.
constexpr DWORD HTTP_ADDREQ_FLAG_ADD_IF_NEW = 0x10000000;
constexpr DWORD HTTP_ADDREQ_FLAG_ADD = 0x20000000;
constexpr DWORD HTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

constexpr DWORD HSR_INITIATE = 0x00000008;

// HttpQueryInfoA levels.
constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_STATUS_TEXT = 20;
constexpr DWORD HTTP_QUERY_RAW_HEADERS_CRLF = 22;
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// InternetSetOptionA options (values are DWORD milliseconds).
constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
constexpr DWORD INTERNET_OPTION_SEND_TIMEOUT = 5;
constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
// Text options (buffer: the characters, length: their count): the login a named proxy asks for.
// They go to the proxy only, never to the server.
constexpr DWORD INTERNET_OPTION_PROXY_USERNAME = 43;
constexpr DWORD INTERNET_OPTION_PROXY_PASSWORD = 44;

// Error codes.
constexpr DWORD INTERNET_ERROR_BASE = 12000;
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
constexpr DWORD ERROR_INTERNET_NOT_PROXY_REQUEST = 12020;
constexpr DWORD ERROR_INTERNET_NO_DIRECT_ACCESS = 12023;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;

/// Body buffers of HttpSendRequestExA; only dwBufferTotal (the announced body length) and an
/// optional first part of the body in lpvBuffer/dwBufferLength are used.
struct INTERNET_BUFFERSA {
    DWORD dwStructSize;
    INTERNET_BUFFERSA* Next;
    LPCSTR lpcszHeader;
    DWORD dwHeadersLength;
    DWORD dwHeadersTotal;
    LPVOID lpvBuffer;
    DWORD dwBufferLength;
    DWORD dwBufferTotal;
    DWORD dwOffsetLow;
    DWORD dwOffsetHigh;
};
typedef INTERNET_BUFFERSA* LPINTERNET_BUFFERSA;

extern "C" {

/// Opens a session. `proxy` is "host:port" (or "http=host:port") for INTERNET_OPEN_TYPE_PROXY;
/// DIRECT ignores proxies of the environment. Null with ERROR_INVALID_PARAMETER for an unknown
/// access type or a PROXY session without a proxy.
HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags);

/// Opens an HTTP connection description (no network traffic yet). `port` 0 means 80. The user
/// name and password are sent as basic authorisation, to the proxy as well when there is one.
/// Null with ERROR_INTERNET_INVALID_URL for an empty or malformed server name.
HINTERNET InternetConnectA(HINTERNET session, LPCSTR server, INTERNET_PORT port, LPCSTR user, LPCSTR password,
                           DWORD service, DWORD flags, DWORD_PTR context);

/// Prepares a request; `verb` null means "GET", `version` null or "HTTP/1.1" means 1.1 and
/// "HTTP/1.0" 1.0. An object without a leading "/" gets one.
HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR version, LPCSTR referrer,
                           LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context);

/// Adds "Name: value" lines separated by CR LF; `length` (DWORD)-1 means a terminated string.
/// REPLACE replaces a header of the same name (case-insensitive), ADD_IF_NEW keeps an existing one.
BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers, DWORD length, DWORD modifiers);

/// Sends the request with an optional body and waits for the answer's headers.
BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength);

/// Starts a request whose body (`in->dwBufferTotal` bytes) follows by InternetWriteFile.
BOOL HttpSendRequestExA(HINTERNET request, LPINTERNET_BUFFERSA in, LPINTERNET_BUFFERSA out, DWORD flags,
                        DWORD_PTR context);

/// Writes body bytes of a request started by HttpSendRequestExA.
BOOL InternetWriteFile(HINTERNET request, LPCVOID buffer, DWORD size, LPDWORD written);

/// Ends a request started by HttpSendRequestExA: sends it and waits for the answer's headers.
/// FALSE with ERROR_INVALID_PARAMETER when the body written differs from the announced length.
BOOL HttpEndRequestA(HINTERNET request, LPINTERNET_BUFFERSA out, DWORD flags, DWORD_PTR context);

/// Answers a header value of the answer. With HTTP_QUERY_FLAG_NUMBER the buffer receives a DWORD;
/// otherwise text with its length (without the terminator) in *length. ERROR_INSUFFICIENT_BUFFER
/// gives the needed size in *length; ERROR_HTTP_HEADER_NOT_FOUND before the answer has arrived.
BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD length, LPDWORD index);

/// Reads answer bytes: blocks until `size` bytes are read or the answer ends (then fewer, 0 at
/// the end). A transport failure (a dropped connection, a timeout, a close from another thread)
/// answers FALSE even when some bytes were copied; *read tells how many.
BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD size, LPDWORD read);

/// Answers in *available how many answer bytes a read can take at once without waiting: blocks
/// until at least one has come or the answer has ended (then 0). A transport failure answers FALSE,
/// but only once the bytes that came before it are read. `flags` and `context` must be 0.
BOOL InternetQueryDataAvailable(HINTERNET request, LPDWORD available, DWORD flags, DWORD_PTR context);

/// Closes a handle; a call blocked on it from another thread returns. FALSE with
/// ERROR_INVALID_HANDLE when the handle is not open.
BOOL InternetCloseHandle(HINTERNET handle);

/// Sets a timeout option (a DWORD of milliseconds) on a session, connection or request; requests
/// take the nearest one set (defaults: 60 s each). The connect timeout limits the connection, the
/// receive timeout any silence after it; the send timeout is kept, as sending is covered by the
/// receive timeout. FALSE with ERROR_INVALID_PARAMETER for other options or sizes.
BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length);

} // extern "C"

/// The text of an ERROR_INTERNET_* code ("The operation timed out", …), or null for other codes.
const char* SdInternetErrorText(DWORD error);
