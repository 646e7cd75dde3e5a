// The WinInet calls of the stand-in platform: argument checks, the handle table and the hand-over
// to InetRequest, which carries the HTTP exchange.

#include "platform/inet/inet.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include <curl/curl.h>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/inet/InetObjects_internal.h"
#include "platform/inet/InetRequest.h"

namespace {

// One lock guards both the map and the counter below. It is held just for the table work, not
// during a transfer, so one thread can close a handle while another is blocked in a read on it.
// The function-local statics are built on first use, which makes them independent of the order in
// which static objects are set up.
std::mutex& tableMutex() {
    static std::mutex m;
    return m;
}

// The table holds one reference to each open object. Calls in progress hold their own, so removing
// an entry does not destroy an object that is still in use.
std::map<uintptr_t, std::shared_ptr<InetObject>>& table() {
    static std::map<uintptr_t, std::shared_ptr<InetObject>> t;
    return t;
}

// Counts upwards and does not take back closed values, so a stale handle is reported as invalid
// and does not reach a newer object. Callers must hold tableMutex().
uintptr_t& nextHandle() {
    static uintptr_t next = 0xCC0001;
    return next;
}

// Global set-up of curl has to happen before other use of it and should not run twice at the same
// time; call_once makes a second thread wait for the first. Doing it when a session is opened is
// early enough, because connections and requests need a session handle first.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lets a call set the last error and return FALSE in one statement.
BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The cast is valid because find() has compared the kind. On null the last error is already set,
// so callers just return FALSE.
std::shared_ptr<InetRequest> findRequest(HINTERNET handle) {
    return std::static_pointer_cast<InetRequest>(InetHandles::find(handle, InetObject::Kind::Request));
}

} // namespace

HINTERNET InetHandles::add(std::shared_ptr<InetObject> object) {
    std::lock_guard<std::mutex> lock(tableMutex());
    const uintptr_t value = nextHandle()++;
    table()[value] = std::move(object);
    return reinterpret_cast<HINTERNET>(value);
}

// Returns a reference of the caller's own, which keeps the object alive after the lock is released
// even if another thread closes the handle. An unknown handle and one of the wrong kind get
// different errors.
std::shared_ptr<InetObject> InetHandles::find(HINTERNET handle, InetObject::Kind kind) {
    std::lock_guard<std::mutex> lock(tableMutex());
    auto it = table().find(reinterpret_cast<uintptr_t>(handle));
    if (it == table().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (it->second->kind() != kind) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return it->second;
}

// Accepts a handle of any kind and, unlike find(), leaves the last error alone when there is none.
std::shared_ptr<InetObject> InetHandles::remove(HINTERNET handle) {
    std::lock_guard<std::mutex> lock(tableMutex());
    auto it = table().find(reinterpret_cast<uintptr_t>(handle));
    if (it == table().end())
        return nullptr;
    // Moved out and handed back, so that if this was the last reference, the destructor with its
    // curl clean-up runs in the caller, after the lock is released.
    std::shared_ptr<InetObject> object = std::move(it->second);
    table().erase(it);
    return object;
}

extern "C" {

// Records the settings without touching the network; they take effect when a request is sent.
HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR /*proxyBypass*/,
                        DWORD /*flags*/) {
    initCurlOnce();
    auto session = std::make_shared<InetSession>();
    session->agent = agent ? agent : "";
    if (accessType != INTERNET_OPEN_TYPE_DIRECT && accessType != INTERNET_OPEN_TYPE_PROXY &&
        accessType != INTERNET_OPEN_TYPE_PRECONFIG) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    session->accessType = accessType;
    if (accessType == INTERNET_OPEN_TYPE_PROXY) {
        // Accepts the form that names the protocol: "http=proxy:8080" becomes "proxy:8080". A bare
        // "http=" ends up empty and is refused like a missing name.
        std::string name = proxy ? proxy : "";
        if (name.compare(0, 5, "http=") == 0)
            name.erase(0, 5);
        if (name.empty()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        session->proxy = name;
    }
    return InetHandles::add(std::move(session));
}

// No connection is made here. A name that does not resolve or a server that does not answer shows
// up when a request is sent.
HINTERNET InternetConnectA(HINTERNET sessionHandle, LPCSTR server, INTERNET_PORT port, LPCSTR user,
                           LPCSTR password, DWORD service, DWORD /*flags*/, DWORD_PTR /*context*/) {
    auto session =
        std::static_pointer_cast<InetSession>(InetHandles::find(sessionHandle, InetObject::Kind::Session));
    if (!session)
        return nullptr;
    if (service != INTERNET_SERVICE_HTTP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Refuses characters that would end the host part of a URL or break the request line.
    // InetRequest::url() later applies its narrower list of permitted characters.
    if (!server || !*server || std::strpbrk(server, " /\\?#@\t\r\n")) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    auto connection = std::make_shared<InetConnection>();
    // The connection shares ownership of the session, so its settings stay readable after the
    // session handle is closed.
    connection->session = std::move(session);
    connection->server = server;
    connection->port = port == INTERNET_INVALID_PORT_NUMBER ? INTERNET_DEFAULT_HTTP_PORT : port;
    // An empty user name counts as no credentials, and a password given with it is ignored.
    if (user && *user) {
        connection->hasUser = true;
        connection->user = user;
        connection->password = password ? password : "";
    }
    return InetHandles::add(std::move(connection));
}

// Creates the request without sending it. A null or empty version means HTTP/1.1, and apart from
// that only the two exact spellings are accepted. A missing verb becomes GET, and a missing object
// ends up as "/" in the URL.
HINTERNET HttpOpenRequestA(HINTERNET connectionHandle, LPCSTR verb, LPCSTR object, LPCSTR version,
                           LPCSTR /*referrer*/, LPCSTR* /*acceptTypes*/, DWORD /*flags*/,
                           DWORD_PTR /*context*/) {
    auto connection = std::static_pointer_cast<InetConnection>(
        InetHandles::find(connectionHandle, InetObject::Kind::Connection));
    if (!connection)
        return nullptr;
    const bool http10 = version && std::strcmp(version, "HTTP/1.0") == 0;
    if (version && *version && !http10 && std::strcmp(version, "HTTP/1.1") != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return InetHandles::add(std::make_shared<InetRequest>(std::move(connection), verb && *verb ? verb : "GET",
                                                          object ? object : "", http10));
}

BOOL HttpAddRequestHeadersA(HINTERNET handle, LPCSTR headers, DWORD length, DWORD modifiers) {
    auto request = findRequest(handle);
    if (!request)
        return FALSE;
    if (!headers)
        return fail(ERROR_INVALID_PARAMETER);
    // A length of -1 means that the text ends at its null. Any other length is taken as it stands,
    // so the text then needs no terminator.
    const std::string text =
        length == static_cast<DWORD>(-1) ? std::string(headers) : std::string(headers, length);
    if (!request->addHeaders(text, modifiers))
        return fail(ERROR_INVALID_PARAMETER);
    return TRUE;
}

// Sends everything in one call and blocks until the head of the answer is in or the request has
// failed. The body is left for InternetReadFile.
BOOL HttpSendRequestA(HINTERNET handle, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength) {
    auto request = findRequest(handle);
    if (!request)
        return FALSE;
    if (headers) {
        const std::string text = headersLength == static_cast<DWORD>(-1)
                                     ? std::string(headers)
                                     : std::string(headers, headersLength);
        // The add flag neither replaces nor skips: a name that HttpAddRequestHeadersA has already
        // stored is sent a second time.
        if (!request->addHeaders(text, HTTP_ADDREQ_FLAG_ADD))
            return fail(ERROR_INVALID_PARAMETER);
    }
    if (optional && optionalLength)
        request->appendBody(optional, optionalLength);
    DWORD error = 0;
    if (!request->send(&error))
        return fail(error);
    return TRUE;
}

// First step of a send in parts: this call fixes the total size, InternetWriteFile supplies the
// bytes, and HttpEndRequestA starts the transfer. Up to that last call everything is just
// collected in memory.
BOOL HttpSendRequestExA(HINTERNET handle, LPINTERNET_BUFFERSA in, LPINTERNET_BUFFERSA /*out*/,
                        DWORD /*flags*/, DWORD_PTR /*context*/) {
    auto request = findRequest(handle);
    if (!request)
        return FALSE;
    if (request->closed())
        return fail(ERROR_INTERNET_OPERATION_CANCELLED);
    // The size can be announced once per request; a second call is refused.
    if (request->announced())
        return fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    // Without a buffer structure the announced size is 0, so HttpEndRequestA sends an empty body.
    request->announceBody(in ? in->dwBufferTotal : 0);
    if (in && in->lpcszHeader) {
        const std::string text = in->dwHeadersLength == static_cast<DWORD>(-1)
                                     ? std::string(in->lpcszHeader)
                                     : std::string(in->lpcszHeader, in->dwHeadersLength);
        if (!request->addHeaders(text, HTTP_ADDREQ_FLAG_ADD))
            return fail(ERROR_INVALID_PARAMETER);
    }
    // Bytes given here count towards the total: with 100 announced and 30 given, 70 are left for
    // InternetWriteFile.
    if (in && in->lpvBuffer && in->dwBufferLength)
        request->appendBody(in->lpvBuffer, in->dwBufferLength);
    return TRUE;
}

// Valid between HttpSendRequestExA and the arrival of the answer's head. The bytes are copied into
// the request, so success says nothing yet about the network.
BOOL InternetWriteFile(HINTERNET handle, LPCVOID buffer, DWORD size, LPDWORD written) {
    if (written)
        *written = 0;
    auto request = findRequest(handle);
    if (!request)
        return FALSE;
    if (request->closed())
        return fail(ERROR_INTERNET_OPERATION_CANCELLED);
    if (!request->announced() || request->headersReceived())
        return fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (size && !buffer)
        return fail(ERROR_INVALID_PARAMETER);
    // A write that would pass the announced size is refused whole: with 100 announced and 80 held,
    // 30 more would make 110, and none of them is kept.
    if (request->bodySize() + size > request->announcedSize())
        return fail(ERROR_INVALID_PARAMETER);
    request->appendBody(buffer, size);
    if (written)
        *written = size;
    return TRUE;
}

// Starts the exchange that was prepared and waits for the head of the answer.
BOOL HttpEndRequestA(HINTERNET handle, LPINTERNET_BUFFERSA /*out*/, DWORD /*flags*/, DWORD_PTR /*context*/) {
    auto request = findRequest(handle);
    if (!request)
        return FALSE;
    if (!request->announced())
        return fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    // The announced size is what the server is told to expect, so a short body would leave it
    // waiting for the rest. The refusal comes before anything is sent; the caller can write what
    // is missing and call again.
    if (request->bodySize() != request->announcedSize())
        return fail(ERROR_INVALID_PARAMETER);
    DWORD error = 0;
    if (!request->send(&error))
        return fail(error);
    return TRUE;
}

// Answers from the head that send() collected, so it does not wait for the network. Before the
// head is in, each query fails as if the header were absent.
BOOL HttpQueryInfoA(HINTERNET handle, DWORD infoLevel, LPVOID buffer, LPDWORD length, LPDWORD /*index*/) {
    auto request = findRequest(handle);
    if (!request)
        return FALSE;
    if (!length)
        return fail(ERROR_INVALID_PARAMETER);
    if (!request->headersReceived())
        return fail(ERROR_HTTP_HEADER_NOT_FOUND);
    // The low 16 bits name the item asked for; the flags that change how it is returned sit above
    // them.
    const DWORD level = infoLevel & 0xFFFF;
    std::string text;
    switch (level) {
    case HTTP_QUERY_STATUS_CODE:
        text = std::to_string(request->status());
        break;
    case HTTP_QUERY_STATUS_TEXT:
        text = request->statusText();
        break;
    case HTTP_QUERY_RAW_HEADERS_CRLF:
        text = request->rawHeaders();
        break;
    case HTTP_QUERY_CONTENT_LENGTH:
        if (!request->responseHeader("Content-Length", &text))
            return fail(ERROR_HTTP_HEADER_NOT_FOUND);
        break;
    default:
        return fail(ERROR_HTTP_HEADER_NOT_FOUND);
    }
    // The number form always needs room for one DWORD. The text is read as decimal, "404" giving
    // 404, and text that does not start with a number gives 0.
    if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
        if (*length < sizeof(DWORD) || !buffer) {
            *length = sizeof(DWORD);
            return fail(ERROR_INSUFFICIENT_BUFFER);
        }
        const DWORD value = static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10));
        std::memcpy(buffer, &value, sizeof value);
        *length = sizeof(DWORD);
        return TRUE;
    }
    // A caller can ask for the size first. For "200" a null buffer sets *length to 4, terminator
    // included, and fails; the call that succeeds then sets it to 3, without the terminator.
    if (!buffer || *length < text.size() + 1) {
        *length = static_cast<DWORD>(text.size() + 1);
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *length = static_cast<DWORD>(text.size());
    return TRUE;
}

// TRUE with 0 bytes read, when some were asked for, means the end of the body. The call blocks
// until size bytes are there or the answer has ended.
BOOL InternetReadFile(HINTERNET handle, LPVOID buffer, DWORD size, LPDWORD read) {
    if (read)
        *read = 0;
    auto request = findRequest(handle);
    if (!request)
        return FALSE;
    if (!read || (size && !buffer))
        return fail(ERROR_INVALID_PARAMETER);
    std::size_t got = 0;
    DWORD error = 0;
    // The count is handed over even when the read fails, so the caller learns how many bytes were
    // copied before the failure.
    const bool ok = request->read(static_cast<char*>(buffer), size, &got, &error);
    *read = static_cast<DWORD>(got);
    return ok ? TRUE : fail(error);
}

// May block until at least one byte is there. TRUE with 0 means that the answer has ended, and the
// bytes counted stay in place for the next InternetReadFile.
BOOL InternetQueryDataAvailable(HINTERNET handle, LPDWORD available, DWORD flags, DWORD_PTR context) {
    if (available)
        *available = 0;
    auto request = findRequest(handle);
    if (!request)
        return FALSE;
    if (!available || flags != 0 || context != 0)
        return fail(ERROR_INVALID_PARAMETER);
    std::size_t count = 0;
    DWORD error = 0;
    if (!request->available(&count, &error))
        return fail(error);
    *available = static_cast<DWORD>(std::min<std::size_t>(count, 0xFFFFFFFFu));
    return TRUE;
}

BOOL InternetCloseHandle(HINTERNET handle) {
    // Removed from the table before the abort, so that no new call can find the object while a
    // blocked one is being woken. The woken call holds its own reference, and the object goes when
    // the last one does.
    std::shared_ptr<InetObject> object = InetHandles::remove(handle);
    if (!object)
        return fail(ERROR_INVALID_HANDLE);
    object->abort();
    return TRUE;
}

BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length) {
    std::shared_ptr<InetObject> object;
    // find() checks for one kind at a time, so each is tried in turn. For an unknown handle the
    // last try has already set the error, and FALSE alone is enough.
    for (auto kind : {InetObject::Kind::Session, InetObject::Kind::Connection, InetObject::Kind::Request}) {
        object = InetHandles::find(handle, kind);
        if (object)
            break;
    }
    if (!object)
        return FALSE;
    // Handled ahead of the rest because these two values are text of any length, while the options
    // below must be exactly one DWORD.
    if (option == INTERNET_OPTION_PROXY_USERNAME || option == INTERNET_OPTION_PROXY_PASSWORD) {
        if (object->kind() != InetObject::Kind::Session)
            return fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        if (!buffer && length != 0)
            return fail(ERROR_INVALID_PARAMETER);
        auto* session = static_cast<InetSession*>(object.get());
        // The length is used as given and no terminator is looked for; a null buffer with length 0
        // stores an empty text.
        std::string text = buffer ? std::string(static_cast<const char*>(buffer), length) : std::string();
        if (option == INTERNET_OPTION_PROXY_USERNAME) {
            session->proxyUser = std::move(text);
            // This flag, and not the password, makes send() use the proxy credentials of the
            // session, so a password alone has no effect until a user name is set.
            session->hasProxyUser = true;
        } else {
            session->proxyPassword = std::move(text);
        }
        return TRUE;
    }
    if (!buffer || length != sizeof(DWORD))
        return fail(ERROR_INVALID_PARAMETER);
    DWORD value = 0;
    // Copied bytewise because the caller's buffer need not be aligned for a DWORD.
    std::memcpy(&value, buffer, sizeof value);
    // The value is stored on the object of this handle. A timeout on a session or connection thus
    // reaches the requests below it that have none nearer. The connect timeout is read when the
    // request is sent, the receive timeout at the start of each wait for the network.
    switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
        object->connectTimeoutMs = value;
        return TRUE;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
        object->receiveTimeoutMs = value;
        return TRUE;
    case INTERNET_OPTION_SEND_TIMEOUT:
        object->sendTimeoutMs = value;
        return TRUE;
    default:
        return fail(ERROR_INVALID_PARAMETER);
    }
}

} // extern "C"

// The texts are string literals, so the caller must not free them. A code outside this list, such
// as ERROR_INVALID_HANDLE, gives null, which callers have to check for.
const char* SdInternetErrorText(DWORD error) {
    switch (error) {
    case ERROR_INTERNET_TIMEOUT:
        return "The operation timed out";
    case ERROR_INTERNET_INTERNAL_ERROR:
        return "An internal error occurred";
    case ERROR_INTERNET_INVALID_URL:
        return "The URL is invalid";
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
        return "The server name or address could not be resolved";
    case ERROR_INTERNET_OPERATION_CANCELLED:
        return "The operation was canceled";
    case ERROR_INTERNET_INCORRECT_HANDLE_TYPE:
        return "The type of handle supplied is incorrect for this operation";
    case ERROR_INTERNET_INCORRECT_HANDLE_STATE:
        return "The requested operation cannot be carried out because the handle supplied is not in the "
               "correct state";
    case ERROR_INTERNET_NOT_PROXY_REQUEST:
        return "The request cannot be made via a proxy";
    case ERROR_INTERNET_NO_DIRECT_ACCESS:
        return "Direct network access cannot be made at this time";
    case ERROR_INTERNET_CANNOT_CONNECT:
        return "A connection with the server could not be established";
    case ERROR_INTERNET_CONNECTION_ABORTED:
        return "The connection with the server was terminated abnormally";
    case ERROR_INTERNET_CONNECTION_RESET:
        return "The connection with the server was reset";
    case ERROR_HTTP_HEADER_NOT_FOUND:
        return "The requested header could not be located";
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
        return "The server response could not be parsed";
    default:
        return nullptr;
    }
}
