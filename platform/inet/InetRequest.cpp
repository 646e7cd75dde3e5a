/*
 * Carries one HTTP exchange over libcurl on the thread of the caller that is waiting. send() sets
 * up an easy handle, adds it to the request's own multi handle and pumps until the head of the
 * answer is complete. read() and available() then serve buffered body bytes and, when the buffer
 * runs dry, drive the transfer on through awaitMore(). The curl callbacks run inside those calls
 * and share state with them: they fill the header text and the body buffer and update the activity
 * marks from which the time limits are judged. Headers and body have to be given before send(),
 * and the body can be read once the head is in.
 */
#include "platform/inet/InetRequest.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <curl/curl.h>

namespace {

// Both defaults apply when neither the request, its connection nor its session has a timeout set;
// effectiveTimeout() does the search.
constexpr DWORD kDefaultConnectTimeoutMs = 60000;
constexpr DWORD kDefaultReceiveTimeoutMs = 60000;
// onBody() tests this before it appends, so the unread part can end up above it: with 1048575
// bytes unread, one more chunk is still taken whole.
constexpr std::size_t kReadWindowBytes = 1 << 20; // unread bytes held before the transfer pauses
// The longest the thread sleeps in one wait on the connection. It wakes for the socket, for curl's
// own timers, for a close from another thread and for the next time limit: a silent server costs
// no wake-up until one of those is due. The bound only keeps one wait from being endless.
constexpr long kLongestPollMs = 30000;

// The size test comes first because std::equal is given no end for b and would otherwise read past
// a shorter one. The casts are needed because tolower is undefined for negative char values.
bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Only spaces and tabs go from the front, while CR and LF also go from the back, where splitting a
// header block at LF leaves the CR.
std::string trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// A list of permitted characters, so that '/', '?', '@' or a space in the server name cannot shift
// the parts of the URL that url() builds around it. Colons and brackets are there for IPv6
// literals, and 253 is the longest DNS name in text form.
bool validHost(const std::string& host) {
    if (host.empty() || host.size() > 253)
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == ':' ||
               c == '[' || c == ']';
    });
}

} // namespace

// The multi handle is made here and not in send(), so abort() has something to wake as soon as the
// request exists. If curl cannot make one, send() refuses to start.
InetRequest::InetRequest(std::shared_ptr<InetConnection> connection, std::string verb, std::string object,
                         bool http10)
    : InetObject(Kind::Request), connection_(std::move(connection)), verb_(std::move(verb)),
      object_(std::move(object)), http10_(http10) {
    multi_ = curl_multi_init();
}

// The order matters to curl: the easy handle leaves the multi handle before it is cleaned up, the
// header list is freed after the easy handle that points to it, and the multi handle goes last.
InetRequest::~InetRequest() {
    if (easy_) {
        // started_ is set only after the easy handle was added, so a request whose send() failed
        // earlier skips the removal.
        if (started_)
            curl_multi_remove_handle(multi_, easy_);
        curl_easy_cleanup(easy_);
    }
    if (headerList_)
        curl_slist_free_all(static_cast<curl_slist*>(headerList_));
    if (multi_)
        curl_multi_cleanup(multi_);
}

void InetRequest::abort() {
    // The flag is set before the wake-up, so a pump() that wakes finds it. A wake-up sent while no
    // poll is running makes the next poll return at once, which covers a close that lands between
    // pump()'s last check and its wait.
    closed_ = true;
    // Safe from any thread: a call polling this multi handle returns at once and sees the close.
    if (multi_)
        curl_multi_wakeup(multi_);
}

// Splits the text at LF and stores each line as a name and value pair. Lines ahead of a malformed
// one stay added: "A: 1\r\nbad" stores A and then returns false. The pairs reach curl when send()
// builds its list.
bool InetRequest::addHeaders(const std::string& text, DWORD modifiers) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = trim(text.substr(start, end - start));
        // After a last line without LF this is one past the size, which ends the loop.
        start = end + 1;
        if (line.empty())
            continue;
        // The line is already trimmed, so a colon at 0 means that the name is empty.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            return false;
        const std::string name = trim(line.substr(0, colon));
        const std::string value = trim(line.substr(colon + 1));
        auto it = std::find_if(headers_.begin(), headers_.end(),
                               [&](const auto& h) { return equalsNoCase(h.first, name); });
        // Without either flag a repeated name becomes a second header next to the first. Replace
        // is tested before add-if-new and so wins if both are given; it changes the first match
        // only, and a name not yet present is added whatever the flags say.
        if (it != headers_.end()) {
            if (modifiers & HTTP_ADDREQ_FLAG_REPLACE) {
                it->second = value;
                continue;
            }
            if (modifiers & HTTP_ADDREQ_FLAG_ADD_IF_NEW)
                continue;
        }
        headers_.emplace_back(name, value);
    }
    return true;
}

// Takes a pointer to member so that one search serves every kind of timeout. The nearest object
// wins: with 5000 on the session and 2000 on the request the result is 2000. Being set is what
// counts, not the value, so an explicit 0 is returned as 0 and does not fall through.
DWORD InetRequest::effectiveTimeout(std::optional<DWORD> InetObject::*which, DWORD fallback) const {
    if (this->*which)
        return *(this->*which);
    if ((*connection_).*which)
        return *((*connection_).*which);
    if ((*connection_->session).*which)
        return *((*connection_->session).*which);
    return fallback;
}

std::string InetRequest::url(DWORD* error) const {
    if (!validHost(connection_->server)) {
        *error = ERROR_INTERNET_INVALID_URL;
        return {};
    }
    // Both an empty object and one without a leading slash get one: "" becomes "/" and "a.txt"
    // becomes "/a.txt".
    std::string path = object_.empty() || object_[0] != '/' ? "/" + object_ : object_;
    std::string escaped;
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : path) {
        // Control bytes, the space and everything from 0x7F up are escaped byte by byte: in "/a b"
        // the space is 0x20, so hex[2] and hex[0] give "/a%20b". A '%' passes unchanged, so
        // escapes the caller already made are not escaped twice.
        if (c <= 0x20 || c >= 0x7F) {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        } else {
            escaped += static_cast<char>(c);
        }
    }
    std::string host = connection_->server;
    // A bare IPv6 literal needs brackets, or its colons would run into the one before the port:
    // "::1" becomes "[::1]". front() is valid because validHost() has refused an empty name.
    if (host.find(':') != std::string::npos && host.front() != '[')
        host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(connection_->port) + escaped;
}

// curl calls this once per complete header line, the status line and the closing blank line among
// them. A return value other than the size given makes curl fail the transfer.
std::size_t InetRequest::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* r = static_cast<InetRequest*>(self);
    const std::string line(data, size * count);
    r->lastActivity_ = std::chrono::steady_clock::now();
    r->bytesReceived_ += line.size();
    if (!r->headersDone_) {
        // This count is not reset by a new status line, unlike rawHeaders_, so interim answers add
        // up. A total of 65536 bytes still passes and 65537 ends the transfer; headTooLarge_ then
        // tells transferError() why.
        r->headBytes_ += line.size();
        if (r->headBytes_ > kMaxHeadBytes) {
            r->headTooLarge_ = true;
            return 0; // ends the transfer
        }
    }
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new status line (after an interim 1xx answer) starts the header block again.
        r->rawHeaders_.clear();
        // For "HTTP/1.1 404 Not Found" the first space is at 8 and the second at 12: atoi reads
        // 404 from position 9 and the text is "Not Found". A line without a reason phrase leaves
        // the text empty.
        const std::size_t sp = line.find(' ');
        r->status_ = sp == std::string::npos ? 0 : std::atoi(line.c_str() + sp + 1);
        const std::size_t sp2 = sp == std::string::npos ? std::string::npos : line.find(' ', sp + 1);
        r->statusText_ = sp2 == std::string::npos ? std::string() : trim(line.substr(sp2 + 1));
    }
    r->rawHeaders_ += line;
    // The blank line after an interim answer does not complete the head: with status 100 the flag
    // stays false and send() goes on waiting for the real answer.
    if ((line == "\r\n" || line == "\n") && r->status_ >= 200)
        r->headersDone_ = true;
    return size * count;
}

// Buffers body bytes for read() and available(), which take them from receivedPos_ onwards.
std::size_t InetRequest::onBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* r = static_cast<InetRequest*>(self);
    if (r->received_.size() - r->receivedPos_ >= kReadWindowBytes) {
        // curl keeps the refused chunk and delivers it again after the transfer resumes, so it is
        // neither counted nor appended here.
        r->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    r->lastActivity_ = std::chrono::steady_clock::now();
    r->bytesReceived_ += size * count;
    r->received_.append(data, size * count);
    return size * count;
}

// Feeds curl the collected body piece by piece. Returning 0 once everything is sent tells curl
// that the body has ended. Sending counts as activity too, so a long upload is not taken for
// silence.
std::size_t InetRequest::onReadBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* r = static_cast<InetRequest*>(self);
    const std::size_t n = std::min(size * count, r->body_.size() - r->bodySent_);
    std::memcpy(data, r->body_.data() + r->bodySent_, n);
    r->bodySent_ += n;
    r->lastActivity_ = std::chrono::steady_clock::now();
    return n;
}

// Works once per request. It returns when the head of the answer is in, while the body may still
// be on its way; later calls to read() or available() drive the rest.
bool InetRequest::send(DWORD* error) {
    if (closed_) {
        *error = ERROR_INTERNET_OPERATION_CANCELLED;
        return false;
    }
    // A second send is refused here, as is a request whose multi handle could not be made.
    if (started_ || !multi_) {
        *error = ERROR_INTERNET_INCORRECT_HANDLE_STATE;
        return false;
    }
    const std::string target = url(error);
    if (target.empty())
        return false;
    easy_ = curl_easy_init();
    if (!easy_) {
        *error = ERROR_INTERNET_INTERNAL_ERROR;
        return false;
    }
    const InetSession& session = *connection_->session;
    // curl copies string options, so target and the temporary strings below need not outlive their
    // calls.
    curl_easy_setopt(easy_, CURLOPT_URL, target.c_str());
    // Keeps curl from using signals for its timeouts, which would not suit a process with several
    // threads.
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, http10_ ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    // The connection cache belongs to the multi handle and each request has its own, so a
    // connection kept open would serve no other request.
    curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
    if (!session.agent.empty())
        curl_easy_setopt(easy_, CURLOPT_USERAGENT, session.agent.c_str());
    // The preconfigured access type matches neither branch, which leaves curl to look for a proxy
    // in the environment.
    if (session.accessType == INTERNET_OPEN_TYPE_PROXY) {
        curl_easy_setopt(easy_, CURLOPT_PROXY, ("http://" + session.proxy).c_str());
    } else if (session.accessType == INTERNET_OPEN_TYPE_DIRECT) {
        curl_easy_setopt(easy_, CURLOPT_PROXY, ""); // ignore proxies named by the environment
    }
    // The user of the connection is offered to the server and, behind a proxy, to the proxy as
    // well. The block after this one must stay second: it overwrites the proxy part when the
    // session has proxy credentials of its own.
    if (connection_->hasUser) {
        curl_easy_setopt(easy_, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(easy_, CURLOPT_USERNAME, connection_->user.c_str());
        curl_easy_setopt(easy_, CURLOPT_PASSWORD, connection_->password.c_str());
        if (session.accessType == INTERNET_OPEN_TYPE_PROXY) {
            curl_easy_setopt(easy_, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(easy_, CURLOPT_PROXYUSERNAME, connection_->user.c_str());
            curl_easy_setopt(easy_, CURLOPT_PROXYPASSWORD, connection_->password.c_str());
        }
    }
    if (session.hasProxyUser && session.accessType == INTERNET_OPEN_TYPE_PROXY) {
        curl_easy_setopt(easy_, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(easy_, CURLOPT_PROXYUSERNAME, session.proxyUser.c_str());
        curl_easy_setopt(easy_, CURLOPT_PROXYPASSWORD, session.proxyPassword.c_str());
    }
    curl_easy_setopt(
        easy_, CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(effectiveTimeout(&InetObject::connectTimeoutMs, kDefaultConnectTimeoutMs)));

    // POST and PUT count as having a body even when it is empty, so that they state a length of 0.
    // An announced size does the same, even if it is 0.
    const bool hasBody = announcedSet_ || !body_.empty() || verb_ == "POST" || verb_ == "PUT";
    if (verb_ == "GET" && !hasBody) {
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    } else if (verb_ == "HEAD") {
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    } else {
        // With no post data set, curl pulls the body through onReadBody(). A GET with a body also
        // comes here.
        curl_easy_setopt(easy_, CURLOPT_POST, 1L);
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(announcedSet_ ? announced_ : body_.size()));
        curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &InetRequest::onReadBody);
        curl_easy_setopt(easy_, CURLOPT_READDATA, this);
        // Changes just the verb in the request line; curl still handles the transfer as a post
        // with a body.
        if (verb_ != "POST")
            curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, verb_.c_str());
    }

    // Only the headers the caller gave: no "Accept" and no "Expect: 100-continue" of curl's own.
    curl_slist* list = nullptr;
    list = curl_slist_append(list, "Accept:");
    list = curl_slist_append(list, "Expect:");
    // In curl's list "Name:" removes a header, while "Name;" sends it with an empty value. A
    // stored name X with no value therefore goes in as "X;" and is sent as "X:".
    for (const auto& [name, value] : headers_)
        list = curl_slist_append(list, (name + (value.empty() ? ";" : ": " + value)).c_str());
    // curl keeps a pointer to the list and does not copy it, so it has to live as long as the easy
    // handle; the destructor frees it.
    headerList_ = list;
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &InetRequest::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &InetRequest::onBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);

    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
        *error = ERROR_INTERNET_INTERNAL_ERROR;
        return false;
    }
    started_ = true;
    // Starts the silence clock. Left at its initial value, it could make the first check in pump()
    // see a silence far longer than the timeout.
    lastActivity_ = std::chrono::steady_clock::now();
    if (!pump([this] { return headersDone_; }, error))
        return false;
    // pump() also returns true when the transfer ended before the head was complete. If curl calls
    // that a success, the answer is still unusable and gets an error of its own.
    if (!headersDone_) {
        *error = transferError();
        if (*error == 0)
            *error = ERROR_HTTP_INVALID_SERVER_RESPONSE;
        return false;
    }
    return true;
}

// Each round lets curl work, collects its result, checks the limits and then sleeps. The callbacks
// that make ready() true run inside curl_multi_perform. True can also mean that the transfer
// ended, even badly, so callers must look at transferDone_ or transferError() afterwards.
template <class Ready> bool InetRequest::pump(Ready ready, DWORD* error) {
    const DWORD receiveTimeout = effectiveTimeout(&InetObject::receiveTimeoutMs, kDefaultReceiveTimeoutMs);
    while (!ready() && !transferDone_) {
        if (closed_) {
            *error = ERROR_INTERNET_OPERATION_CANCELLED;
            return false;
        }
        int running = 0;
        curl_multi_perform(multi_, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
                transferDone_ = true;
                curlResult_ = msg->data.result;
                long osErrno = 0;
                curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &osErrno);
                osErrno_ = osErrno;
                long port = 0;
                curl_easy_getinfo(easy_, CURLINFO_LOCAL_PORT, &port);
                // A short exchange can connect and finish within a single perform, and the loop
                // then ends before the later port check, so the connection has to be noted here
                // too.
                connected_ = connected_ || port != 0 || bytesReceived_ != 0;
            }
        }
        // Looked at before the time limits and the close, so data that came in during this round
        // counts even if a limit has just passed.
        if (ready() || transferDone_)
            break;
        // The connect phase has curl's own time limit; after it, silence longer than the receive
        // timeout ends the request.
        long connectedPort = 0;
        // A local port other than 0 is taken as the sign that the connection stands.
        curl_easy_getinfo(easy_, CURLINFO_LOCAL_PORT, &connectedPort);
        connected_ = connected_ || connectedPort != 0;
        const auto now = std::chrono::steady_clock::now();
        // Recorded once, so that later rounds cannot push back the deadline for the head.
        if (connectedPort != 0 && !connectSeen_) {
            connectSeen_ = true;
            connectedAt_ = now;
        }
        if (connectedPort != 0 && now - lastActivity_ > std::chrono::milliseconds(receiveTimeout)) {
            *error = ERROR_INTERNET_TIMEOUT;
            return false;
        }
        // The head has the receive timeout in all, however busy the server keeps the line.
        if (connectSeen_ && !headersDone_ && now - connectedAt_ > std::chrono::milliseconds(receiveTimeout)) {
            *error = ERROR_INTERNET_TIMEOUT;
            return false;
        }
        if (closed_) {
            *error = ERROR_INTERNET_OPERATION_CANCELLED;
            return false;
        }
        // The sleep is measured, because the poll can return early for socket traffic or a
        // wake-up, and only real waiting may count towards the low-speed period.
        const auto sliceStart = std::chrono::steady_clock::now();
        curl_multi_poll(multi_, nullptr, 0, static_cast<int>(pollMs(now, connectedPort != 0, receiveTimeout)),
                        nullptr);
        if (connectedPort != 0 &&
            !lowSpeedCheck(std::chrono::steady_clock::now() - sliceStart, receiveTimeout)) {
            *error = ERROR_INTERNET_TIMEOUT;
            return false;
        }
    }
    return true;
}

// The nearest of several deadlines wins. With a timeout of 60000, the head complete, the last
// activity 10000 ago, 45000 already waited and no curl timer, the candidates are 30000, 50000 and
// 15000, so the wait is 15000.
long InetRequest::pollMs(std::chrono::steady_clock::time_point now, bool connected,
                         DWORD receiveTimeout) const {
    using std::chrono::milliseconds;
    long wait = kLongestPollMs;
    // curl reports -1 when it has no timer running, and that must not win the minimum.
    long curlWants = -1;
    if (curl_multi_timeout(multi_, &curlWants) == CURLM_OK && curlWants >= 0)
        wait = std::min(wait, curlWants);
    auto until = [&](std::chrono::steady_clock::time_point deadline) {
        // Rounded up, so that the wait does not end a fraction of a millisecond before the
        // deadline. One already past counts as 0.
        const auto left = std::chrono::ceil<milliseconds>(deadline - now).count();
        return std::max<long>(0, static_cast<long>(left));
    };
    const milliseconds period(receiveTimeout);
    if (connected) {
        wait = std::min(wait, until(lastActivity_ + period));
        // The low-speed period counts the time waited: it ends after the rest of it.
        wait = std::min(wait, static_cast<long>(std::chrono::ceil<milliseconds>(period - waited_).count()));
    }
    if (connectSeen_ && !headersDone_)
        wait = std::min(wait, until(connectedAt_ + period));
    // A timer that is due gives 0; waiting at least 1 ms keeps pump() from spinning.
    return std::max<long>(wait, 1);
}

// Judges whole periods only. With a period of 60000, waits of 25000 and 25000 pass unexamined; a
// further 10000 completes it, and if bytesReceived_ has grown from 5000 to 5900 in that time, 900
// is under 1024 and the result is false. Each new period starts from the current count, so a
// surplus is not carried over.
bool InetRequest::lowSpeedCheck(std::chrono::steady_clock::duration waited, DWORD periodMs) {
    waited_ += waited;
    if (waited_ < std::chrono::milliseconds(periodMs))
        return true;
    const bool enough = bytesReceived_ - windowStartBytes_ >= kLowSpeedBytes;
    waited_ = {};
    windowStartBytes_ = bytesReceived_;
    return enough;
}

// Turns curl's result into a WinInet code; 0 stands for a good end or a transfer still running.
DWORD InetRequest::transferError() const {
    if (!transferDone_)
        return 0;
    // Tested first because curl sees onHeader()'s refusal as a write error, which the switch would
    // turn into an internal error.
    if (headTooLarge_)
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    // curl's own code does not say why a socket failed; the errno saved by pump() tells a reset by
    // the peer from other breaks.
    const bool reset = osErrno_ == ECONNRESET || osErrno_ == EPIPE;
    switch (static_cast<CURLcode>(curlResult_)) {
    case CURLE_OK:
        return 0;
    case CURLE_COULDNT_RESOLVE_HOST:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ERROR_INTERNET_NOT_PROXY_REQUEST;
    case CURLE_COULDNT_CONNECT:
        return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
    case CURLE_URL_MALFORMAT:
        return ERROR_INTERNET_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL:
        // Our URLs are always http: once a connection stood, this is curl refusing an answer
        // without a valid status line (HTTP/0.9 or garbage), a fault of the answer, not the address.
        return connected_ ? ERROR_HTTP_INVALID_SERVER_RESPONSE : ERROR_INTERNET_INVALID_URL;
    case CURLE_INTERFACE_FAILED:
        return ERROR_INTERNET_NO_DIRECT_ACCESS;
    case CURLE_WEIRD_SERVER_REPLY:
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return reset ? ERROR_INTERNET_CONNECTION_RESET : ERROR_INTERNET_CONNECTION_ABORTED;
    // The connection ended with no answer at all, or before the whole body had come.
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return reset ? ERROR_INTERNET_CONNECTION_RESET : ERROR_INTERNET_CONNECTION_ABORTED;
    default:
        return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

// Copies from the buffer and waits for more until size bytes are there. At a good end of the
// answer it returns true with fewer bytes, possibly 0.
bool InetRequest::read(char* buffer, std::size_t size, std::size_t* got, DWORD* error) {
    *got = 0;
    if (closed_) {
        *error = ERROR_INTERNET_OPERATION_CANCELLED;
        return false;
    }
    if (!started_ || !headersDone_) {
        *error = ERROR_INTERNET_INCORRECT_HANDLE_STATE;
        return false;
    }
    while (*got < size) {
        const std::size_t n = std::min(size - *got, received_.size() - receivedPos_);
        std::memcpy(buffer + *got, received_.data() + receivedPos_, n);
        receivedPos_ += n;
        *got += n;
        // Used bytes stay at the front until more than a window of them has gathered, so that many
        // small reads do not each shift the rest of the buffer.
        if (receivedPos_ > kReadWindowBytes) {
            received_.erase(0, receivedPos_);
            receivedPos_ = 0;
        }
        if (*got == size)
            break;
        // A failed transfer fails the read at once: the caller must not take a cut answer for a
        // short one. *got still tells how many bytes were copied.
        bool result = false;
        if (!awaitMore(error, &result))
            return result;
    }
    return true;
}

// The buffer is looked at before the state of the transfer, so bytes that came ahead of a failure
// are still offered and the failure shows once they have been read. Nothing is consumed here.
bool InetRequest::available(std::size_t* count, DWORD* error) {
    *count = 0;
    if (closed_) {
        *error = ERROR_INTERNET_OPERATION_CANCELLED;
        return false;
    }
    if (!started_ || !headersDone_) {
        *error = ERROR_INTERNET_INCORRECT_HANDLE_STATE;
        return false;
    }
    for (;;) {
        if (received_.size() > receivedPos_) {
            *count = received_.size() - receivedPos_;
            return true;
        }
        bool result = false;
        if (!awaitMore(error, &result))
            return result;
    }
}

// Both callers come here with every buffered byte used up. After true they look at the buffer
// again, since a resumed transfer may not have brought anything yet.
bool InetRequest::awaitMore(DWORD* error, bool* result) {
    if (transferDone_) {
        *error = transferError();
        *result = *error == 0;
        return false;
    }
    if (paused_) {
        // Nothing unread is left: the transfer goes on, and may hand over what it held at once.
        paused_ = false;
        // paused_ is cleared before this call because onBody() can run inside it and set the flag
        // again.
        curl_easy_pause(easy_, CURLPAUSE_CONT);
        return true;
    }
    const std::size_t before = received_.size();
    // A pause ends the wait as well, since a paused transfer brings nothing more until it is
    // resumed.
    if (!pump([&] { return received_.size() > before || paused_; }, error)) {
        *result = false;
        return false;
    }
    return true;
}

// The first match wins. rawHeaders_ is emptied at each status line, so headers of interim answers
// are not found; lines without a colon, such as the usual status line, are passed over.
bool InetRequest::responseHeader(const std::string& name, std::string* value) const {
    std::size_t start = 0;
    while (start < rawHeaders_.size()) {
        std::size_t end = rawHeaders_.find('\n', start);
        if (end == std::string::npos)
            end = rawHeaders_.size();
        const std::string line = rawHeaders_.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && equalsNoCase(trim(line.substr(0, colon)), name)) {
            *value = trim(line.substr(colon + 1));
            return true;
        }
    }
    return false;
}
