/*
 * Runs a simulated scan server over HTTP on the loopback address. An accept thread gives each
 * connection its own thread, where serve reads one request, logs it, has answer build the reply
 * and sends it in the manner the Answer asks for. Replies queued per command, by script or
 * loadScript, alter result values, timing and framing. The job state belongs to the server, not to
 * a connection, so a client's commands build on each other across connections. mutex_ guards that
 * state, the queues, the log and the open descriptors; changed_ wakes both those waiting for a
 * logged request and answers that sleep or hang when stop is called.
 */
#include "tools/scanserver/ScanServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace scanserver {
namespace {

constexpr const char* kCgiPath = "/cgi-bin/VurNetScanCGI.exe";
constexpr const char* kWebPathFile = "/KQ_WebPath.txt";
// This limit is applied only while the blank line ending the headers has not been found; the body
// limit is tested against the announced Content-Length before the body is awaited.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

bool equalsNoCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Gives -1 for anything but a hexadecimal digit, which formDecode uses to recognise a broken
// escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// application/x-www-form-urlencoded decoding: "+" is a space, "%XX" a byte.
std::string formDecode(const std::string& text) {
    // A "%" without two hexadecimal digits after it is kept as it stands, so "100%" decodes to
    // itself.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, the character "/".
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            // Skips the two digits; the loop's own step skips the "%".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The whole text has to be a number that fits an int: "12x", an empty text and an overflow all
// give the fallback.
int toInt(const std::string& text, int fallback) {
    try {
        std::size_t used = 0;
        const int v = std::stoi(text, &used);
        return used == text.size() ? v : fallback;
    } catch (...) {
        return fallback;
    }
}

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// send may take just part of the data, so the rest is offered again until everything is gone.
// MSG_NOSIGNAL turns a client that has closed into an error return instead of a SIGPIPE that would
// end the process.
bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// The first header of that name wins, whatever its case. A missing header and an empty one look
// the same to the caller.
std::string LoggedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (equalsNoCase(key, name))
            return value;
    }
    return {};
}

// Leaves `value` untouched when the field is absent, and takes the first of several fields with
// the same name.
bool LoggedRequest::field(const std::string& name, std::string* value) const {
    std::size_t start = 0;
    // The test is <= so that an empty body or last pair still gets its pass; start then becomes
    // size + 1 and ends the loop.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        // The pair is split before it is decoded, so an encoded "&" or "=" inside a value does not
        // cut it.
        if (eq != std::string::npos && formDecode(pair.substr(0, eq)) == name) {
            *value = formDecode(pair.substr(eq + 1));
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::string LoggedRequest::command() const {
    std::string value;
    return field("X_COMMAND", &value) ? value : std::string();
}

ScanServer::ScanServer() = default;

// The threads must be joined before the members go: destroying a joinable std::thread ends the
// process.
ScanServer::~ScanServer() {
    stop();
}

// With port 0 the system picks a free port, which is read back into port_ once the socket is
// bound. On failure the socket is closed again and `error`, which may be null, tells the reason.
bool ScanServer::start(uint16_t port, std::string* error) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        if (error)
            *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // Lets a restarted server bind its port again while connections of the previous run are still
    // in TIME_WAIT.
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 64) != 0) {
        if (error)
            *error = "127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Has to be reset before the thread starts, or a server started again after stop() would leave
    // acceptLoop at once.
    stopping_ = false;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

// Stops in a fixed order: wake everything, join the accept thread, join the connection threads,
// close the listening socket. A second call, or one without a start, returns early.
void ScanServer::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (listenFd_ < 0 && !acceptThread_.joinable())
            return;
        stopping_ = true;
        // Shutting a socket down wakes a thread blocked in recv or send on it; closing stays with
        // serve, which owns the descriptor.
        for (int fd : openFds_)
            ::shutdown(fd, SHUT_RDWR);
    }
    changed_.notify_all();
    // Joined before the workers are collected, so that no new worker can be added after the swap.
    if (acceptThread_.joinable())
        acceptThread_.join();
    std::vector<Worker> workers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The list is taken under the lock but joined without it: serve needs mutex_ to take its
        // descriptor off openFds_, and joining with the lock held would deadlock.
        workers.swap(workers_);
    }
    for (auto& w : workers)
        w.thread.join();
    // Closed last because acceptLoop polls this descriptor until it is joined.
    if (listenFd_ >= 0)
        ::close(listenFd_);
    listenFd_ = -1;
}

void ScanServer::acceptLoop() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                return;
        }
        pollfd p{listenFd_, POLLIN, 0};
        // The 50 ms limit makes the loop look at stopping_ regularly even when nobody connects.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> lock(mutex_);
        // stop() may have run since the test at the top of the loop. A descriptor registered now
        // would have missed its shutdown, so it is closed here instead.
        if (stopping_) {
            ::close(fd);
            return;
        }
        // Threads of answered connections are joined here, so a long run does not pile them up.
        for (auto it = workers_.begin(); it != workers_.end();) {
            // The flag is the last thing a connection thread sets, after its final use of mutex_,
            // so joining with the lock held cannot deadlock and hardly waits.
            if (it->finished->load()) {
                it->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
        // Registered under the lock before the thread exists; serve needs the same lock to remove
        // the entry, so it cannot do so too early.
        openFds_.push_back(fd);
        // Owned by both the thread and its Worker entry, so the flag stays valid while the vector
        // moves or erases entries.
        auto finished = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::thread([this, fd, finished] {
                                serve(fd);
                                finished->store(true);
                            }),
                            finished});
    }
}

// True when the full time has passed, false when the server is stopping. The predicate matters
// because logRequest also notifies changed_ and would otherwise cut the sleep short. It takes
// mutex_ itself, so the caller must not hold it.
bool ScanServer::sleepUnlessStopped(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

// Adds only waits that ran their full time to the total that answerWaitedMs reports; a wait cut
// off by stop() is not counted.
bool ScanServer::waitInAnswer(int ms) {
    if (!sleepUnlessStopped(ms))
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    answerWaitedMs_ += ms;
    return true;
}

long long ScanServer::answerWaitedMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answerWaitedMs_;
}

// Sends the image part of an answer after its text. False means that the client went away or the
// server is stopping.
bool ScanServer::sendImage(int fd, const Answer& a) {
    if (!a.image || a.sendBytes <= a.body.size())
        return true;
    // A few rows at a time: the first bytes leave before the rest of the page is made.
    constexpr std::size_t kPieceBytes = 256 * 1024;
    // sendBytes counts from the start of the text, so the text's share comes off first: with 100
    // bytes of text and sendBytes 150, 50 image bytes go out.
    std::size_t left = std::min(a.imageBytes, a.sendBytes - a.body.size());
    std::size_t offset = a.imageStart;
    std::size_t pace = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Read once, so a change made by setImagePace holds from the next image on.
        pace = imagePace_;
    }
    // A piece holds at least one row, so that an unpaced image never has to cut a row in two
    // because of the buffer's size.
    std::size_t pieceBytes = std::max(kPieceBytes, a.image->rowBytes());
    if (pace > 0) // some twenty pieces a second, so that even a small page comes at the pace
        pieceBytes = std::max<std::size_t>(1, std::min(pieceBytes, pace / 20));
    std::vector<uint8_t> piece(std::min(left, pieceBytes));
    const auto started = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    while (left > 0) {
        const std::size_t rowBytes = std::max<std::size_t>(1, a.image->rowBytes());
        // Whole rows where the piece allows, so that no row is made twice.
        std::size_t n = std::min(left, piece.size());
        const std::size_t end = offset + n;
        // Shortens the piece to end on a row boundary: with 100-byte rows, offset 130 and a
        // 250-byte piece, the end moves back from 380 to 300 and n becomes 170. The next piece
        // then starts on a fresh row.
        if (n > rowBytes && end % rowBytes != 0 && end - end % rowBytes > offset)
            n = end - end % rowBytes - offset;
        a.image->bytes(offset, n, piece.data());
        if (!sendAll(fd, reinterpret_cast<const char*>(piece.data()), n))
            return false;
        offset += n;
        left -= n;
        sent += n;
        if (pace > 0 && left > 0) {
            // The due time is reckoned from the start and everything sent so far, so slow sends do
            // not add up: at 100000 bytes a second, the first 5000 bytes are due to last 50 ms.
            const auto due = started + std::chrono::milliseconds(sent * 1000 / pace);
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
            if (wait.count() > 0 && !sleepUnlessStopped(static_cast<int>(wait.count())))
                return false;
        }
    }
    return true;
}

// Sends the answer with chunked framing and no Content-Length. The payload is put together in full
// first, so this way does not deliver rows as they are made. chunkBytes must be above zero, or the
// loop would not advance.
bool ScanServer::sendChunked(int fd, const std::string& status, const Answer& a) {
    const std::string head = status + "\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n" +
                             a.headers + "Connection: close\r\n\r\n";
    std::string payload = a.body.substr(0, std::min(a.sendBytes, a.body.size()));
    if (a.image && a.sendBytes > a.body.size()) {
        std::vector<uint8_t> image(std::min(a.imageBytes, a.sendBytes - a.body.size()));
        a.image->bytes(a.imageStart, image.size(), image.data());
        payload.append(reinterpret_cast<const char*>(image.data()), image.size());
    }
    if (!sendAll(fd, head.data(), head.size()))
        return false;
    for (std::size_t at = 0; at < payload.size(); at += a.chunkBytes) {
        // The gap comes between chunks, not before the first, and ends the answer when the server
        // stops.
        if (at != 0 && a.chunkGapMs > 0 && !waitInAnswer(a.chunkGapMs))
            return false;
        const std::size_t n = std::min(a.chunkBytes, payload.size() - at);
        char size[32];
        // Chunk sizes are hexadecimal: 4096 bytes are announced as "1000".
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        const std::string chunk = size + payload.substr(at, n) + "\r\n";
        if (!sendAll(fd, chunk.data(), chunk.size()))
            return false;
    }
    // A dropped body or an overannounced length makes announced larger than sendBytes. Leaving out
    // the zero-length chunk then shows the client that the body is incomplete.
    if (a.sendBytes < a.announced)
        return true; // cut: the answer never ends properly
    static const char kLastChunk[] = "0\r\n\r\n";
    return sendAll(fd, kLastChunk, sizeof kLastChunk - 1);
}

// Sends a first part at once and the rest one byte at a time, trickleMs apart. `head` is empty
// when the answer has none.
bool ScanServer::sendTrickled(int fd, const std::string& head, const Answer& a) {
    std::string bytes = head + a.body.substr(0, std::min(a.sendBytes, a.body.size()));
    if (a.image && a.sendBytes > a.body.size()) {
        std::vector<uint8_t> image(std::min(a.imageBytes, a.sendBytes - a.body.size()));
        a.image->bytes(a.imageStart, image.size(), image.data());
        bytes.append(image.begin(), image.end());
    }
    // trickleAfter counts from the start of the body with trickleBodyOnly, otherwise from the
    // start of the head: with a 120-byte head and trickleAfter 10, the first part is 130 or 10
    // bytes.
    std::size_t sent = std::min(bytes.size(), (a.trickleBodyOnly ? head.size() : 0) + a.trickleAfter);
    if (!sendAll(fd, bytes.data(), sent))
        return false;
    for (; sent < bytes.size(); ++sent) {
        if (!waitInAnswer(a.trickleMs) || !sendAll(fd, bytes.data() + sent, 1))
            return false;
    }
    return true;
}

// Draws out the head before `rest` closes it with a blank line: first whole interim answers, then
// filler header lines after the status line.
bool ScanServer::sendHead(int fd, const std::string& status, const std::string& rest, const Answer& a) {
    const std::string pad =
        a.padBytes == 0 ? std::string() : "X-Pad: " + std::string(a.padBytes, 'p') + "\r\n";
    const auto start = std::chrono::steady_clock::now();
    // Both loops share this one time span, so interim answers can use it up before any filler line
    // is sent. With slowHeadMs 0 there is no limit, and a loop ends only when sending fails or the
    // server stops.
    auto going = [&] {
        return a.slowHeadMs == 0 ||
               std::chrono::steady_clock::now() - start < std::chrono::milliseconds(a.slowHeadMs);
    };
    if (a.interimMs > 0) {
        // Each interim answer is complete with its own blank line, so the final status line can
        // follow it.
        const std::string interim = "HTTP/1.1 102 Processing\r\n" + pad + "\r\n";
        while (going()) {
            if (!sendAll(fd, interim.data(), interim.size()) || !waitInAnswer(a.interimMs))
                return false;
        }
    }
    // From here the header section stays open: the filler lines below are ordinary headers of the
    // final answer.
    std::string first = status + "\r\n" + pad;
    if (!sendAll(fd, first.data(), first.size()))
        return false;
    if (a.headerLineMs > 0) {
        for (int n = 1; going(); ++n) {
            if (!waitInAnswer(a.headerLineMs))
                return false;
            const std::string line =
                "X-Wait: " + std::to_string(n) + " " + std::string(a.padBytes, 'p') + "\r\n";
            if (!sendAll(fd, line.data(), line.size()))
                return false;
        }
    }
    return sendAll(fd, rest.data(), rest.size());
}

// Handles one request on the connection and then closes it. A request that is too large, breaks
// off or stalls is closed without an answer or a log entry.
void ScanServer::serve(int fd) {
    // A recv that gets nothing for 5 seconds fails and ends the reading loop, so a silent client
    // cannot hold the thread for good.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string data;
    char buffer[4096];
    std::size_t headerEnd = std::string::npos, separator = 0;
    LoggedRequest request;
    bool complete = false;
    std::size_t contentLength = 0;
    for (;;) {
        if (headerEnd == std::string::npos) {
            std::size_t crlf = data.find("\r\n\r\n"), lf = data.find("\n\n");
            // Accepts blank lines made of CRLF or bare LF, whichever comes first; separator
            // remembers how many bytes to skip to reach the body.
            if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf)) {
                headerEnd = crlf;
                separator = 4;
            } else if (lf != std::string::npos) {
                headerEnd = lf;
                separator = 2;
            }
            if (headerEnd != std::string::npos) {
                std::istringstream lines(data.substr(0, headerEnd));
                std::string line;
                std::getline(lines, line);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                std::istringstream first(line);
                first >> request.method >> request.path >> request.version;
                while (std::getline(lines, line)) {
                    if (!line.empty() && line.back() == '\r')
                        line.pop_back();
                    const std::size_t colon = line.find(':');
                    if (colon == std::string::npos)
                        continue;
                    std::string value = line.substr(colon + 1);
                    // With nothing but blanks the search gives npos, and erase then empties the
                    // value.
                    value.erase(0, value.find_first_not_of(" \t"));
                    request.headers.emplace_back(line.substr(0, colon), value);
                }
                // A missing, unreadable or negative length counts as 0, so such a request is
                // complete once its headers are.
                contentLength = static_cast<std::size_t>(std::max(
                    0,
                    toInt(request.header("Content-Length").empty() ? "0" : request.header("Content-Length"),
                          -1)));
                if (contentLength > kMaxBodyBytes)
                    break;
            } else if (data.size() > kMaxHeaderBytes) {
                break;
            }
        }
        // The blank line has been found inside data, so the subtraction cannot wrap. Bytes beyond
        // contentLength are dropped.
        if (headerEnd != std::string::npos && data.size() - headerEnd - separator >= contentLength) {
            request.body = data.substr(headerEnd + separator, contentLength);
            complete = true;
            break;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }

    if (complete) {
        request.received = std::chrono::steady_clock::now();
        // Logged before the answer is worked out, so waitFor can see a request whose answer is
        // delayed or hangs.
        logRequest(request);
        Answer a = answer(request);
        if (a.cut == Cut::ResetBeforeAnswer) {
            // Lingering for zero seconds makes the close below send a reset instead of an orderly
            // end.
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        } else if (a.cut != Cut::DropBeforeAnswer) {
            const std::string status = !a.statusLine.empty() ? a.statusLine
                                                             : "HTTP/1.1 " + std::to_string(a.httpStatus) +
                                                                   " " + reason(a.httpStatus);
            // Content-Length carries the announced size, which may differ on purpose from the
            // bytes that are sent.
            const std::string rest =
                "Content-Type: text/plain\r\nContent-Length: " + std::to_string(a.announced) + "\r\n" +
                a.headers + "Connection: close\r\n\r\n";
            const std::string head = a.noHead ? std::string() : status + "\r\n" + rest;
            const bool slowHead = !a.noHead && (a.interimMs > 0 || a.headerLineMs > 0 || a.padBytes > 0);
            // The ways of sending exclude each other, in this order: chunked, trickled, slow head,
            // plain. A reply that asks for chunks therefore ignores trickleMs, and either of those
            // ignores the interim and filler settings.
            if (a.chunkBytes > 0 && !a.noHead)
                sendChunked(fd, status, a);
            else if (a.trickleMs > 0)
                sendTrickled(fd, head, a);
            else if (slowHead) {
                if (sendHead(fd, status, rest, a) &&
                    sendAll(fd, a.body.data(), std::min(a.sendBytes, a.body.size())))
                    sendImage(fd, a);
            } else if (sendAll(fd, head.data(), head.size()) &&
                       sendAll(fd, a.body.data(), std::min(a.sendBytes, a.body.size())))
                sendImage(fd, a);
            // Keeps the connection open after the last byte, so a client that reads until the end
            // of the stream has to wait.
            if (a.holdOpenMs > 0)
                sleepUnlessStopped(a.holdOpenMs);
            ::shutdown(fd, SHUT_WR);
            // Let the client read the answer before the socket goes.
            pollfd p{fd, POLLIN, 0};
            // Waits up to 2 seconds for the client to send something or close, with the sending
            // side already shut down.
            if (::poll(&p, 1, 2000) > 0)
                ::recv(fd, buffer, sizeof buffer, 0);
        }
    }
    {
        // Taken off the list before the close: the system may reuse the number at once, and stop()
        // would then shut down another connection's socket.
        std::lock_guard<std::mutex> lock(mutex_);
        openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
    }
    ::close(fd);
}

void ScanServer::logRequest(const LoggedRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(request);
    // The file is opened for appending and closed again for each request, so an entry is complete
    // on disk before its answer starts.
    if (!logFile_.empty()) {
        std::ofstream out(logFile_, std::ios::app | std::ios::binary);
        out << request.method << ' ' << request.path << ' ' << request.version << '\n';
        for (const auto& [key, value] : request.headers)
            out << key << ": " << value << '\n';
        out << '\n' << request.body << "\n----\n";
    }
    changed_.notify_all();
}

// Hands out the scripted replies of a command in the order they were queued. False leaves `reply`
// as it was, which for answer means the defaults.
bool ScanServer::takeReply(const std::string& command, Reply* reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = replies_.find(command);
    if (it == replies_.end() || it->second.empty())
        return false;
    *reply = it->second.front();
    // A repeating reply stays at the front, so it serves all later requests for the command and
    // those queued behind it are not reached.
    if (!reply->repeat)
        it->second.pop_front();
    return true;
}

// Turns a request into an Answer: takes the scripted reply, waits if told to, builds the regular
// answer and then lays the scripted changes over it.
ScanServer::Answer ScanServer::answer(const LoggedRequest& request) {
    std::string path = request.path.substr(0, request.path.find('?'));
    // A request through a proxy names the whole URL; route it by its path.
    if (path.compare(0, 7, "http://") == 0) {
        const std::size_t slash = path.find('/', 7);
        path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    // The web path file has no X_COMMAND, so its replies are queued under the file's name.
    const std::string command = path == kWebPathFile ? std::string("KQ_WebPath.txt") : request.command();
    Reply reply;
    const bool scripted = takeReply(command, &reply);
    if (reply.hang) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The wait gives up the lock, so other connections go on; it ends only when the server
        // stops, and the connection then closes without an answer.
        changed_.wait(lock, [this] { return stopping_; });
        Answer a;
        a.cut = Cut::DropBeforeAnswer;
        return a;
    }
    if (reply.delayMs > 0 && !sleepUnlessStopped(reply.delayMs)) {
        Answer a;
        a.cut = Cut::DropBeforeAnswer;
        return a;
    }

    Answer a;
    if (path == kWebPathFile && request.method == "GET") {
        std::lock_guard<std::mutex> lock(mutex_);
        a.body = webPath_ + "\n";
    } else if (path == kCgiPath && request.method == "POST" && !command.empty()) {
        a = answerCgi(request, command, reply);
    } else {
        a.httpStatus = 404;
        a.body = "not found\n";
    }
    // An announced size of 0 means that no size was set yet, as for the web path and the 404
    // answer; answerCgi sets its own.
    if (a.announced == 0)
        a.announced = a.sendBytes = a.body.size();
    if (scripted) {
        if (reply.httpStatus != 200)
            a.httpStatus = reply.httpStatus;
        // A raw body replaces text and image alike, so the sizes that answerCgi worked out are set
        // anew.
        if (reply.useRaw) {
            a.image.reset();
            a.body = reply.raw;
            a.announced = a.body.size();
            a.sendBytes =
                reply.cut == Cut::DropMidBody ? std::min(reply.cutAfter, a.body.size()) : a.body.size();
        }
        // serve itself looks at just these two cuts; the short and dropped bodies work through the
        // byte counts.
        if (reply.cut == Cut::DropBeforeAnswer || reply.cut == Cut::ResetBeforeAnswer)
            a.cut = reply.cut;
        a.holdOpenMs = reply.holdOpenMs;
        a.trickleMs = reply.trickleMs;
        a.trickleBodyOnly = reply.trickleBodyOnly;
        a.trickleAfter = reply.trickleAfter;
        a.chunkBytes = reply.chunkBytes;
        a.chunkGapMs = reply.chunkGapMs;
        a.statusLine = reply.statusLine;
        a.noHead = reply.noHead;
        a.interimMs = reply.interimMs;
        a.headerLineMs = reply.headerLineMs;
        a.slowHeadMs = reply.slowHeadMs;
        a.padBytes = reply.padBytes;
        for (const std::string& line : reply.headers)
            a.headers += line + "\r\n";
        // Raises only the promise, not sendBytes: a 100-byte body with overAnnounce 20 is
        // announced as 120 and the client waits for bytes that do not come.
        a.announced += reply.overAnnounce;
    }
    return a;
}

// Carries out one command on the job state and writes its "key=value" lines. The lock is held
// throughout, so a command's changes are seen whole; nothing called from here may lock mutex_
// again. The reply is a copy because some commands change its result.
ScanServer::Answer ScanServer::answerCgi(const LoggedRequest& request, const std::string& command,
                                         Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<std::string, std::string>> keys;
    std::shared_ptr<const JobPage> image;
    std::size_t imageStart = 0, imageCount = 0;
    auto field = [&](const char* name, int fallback) {
        std::string v;
        return request.field(name, &v) ? toInt(v, fallback) : fallback;
    };
    // A scripted failure of BEGIN_JOB, READY_SCANPAGE or GET_IMAGE leaves the job state as it was,
    // so the client can try the command again.
    const bool ok = reply.result == 0;

    if (command == "GET_IIT_LIST") {
        keys.emplace_back("Y_IIT_NUMBER", std::to_string(scanners_.size()));
        for (std::size_t i = 0; i < scanners_.size(); ++i)
            keys.emplace_back("Y_IIT_NAME_" + std::to_string(i + 1), scanners_[i]);
    } else if (command == "BEGIN_JOB") {
        if (ok) {
            ++session_;
            colourMode_ = field("X_COLOR_MODE", 0);
            // Resolution codes: 0 200 dpi, 1 300, 3 600, any other 400.
            const int code = field("X_RESOLUTION", -1);
            // Without a resolution field the job's dpi is 0, which JobPage takes as no resampling.
            jobDpi_ = code < 0 ? 0 : code == 0 ? 200 : code == 1 ? 300 : code == 3 ? 600 : 400;
            inputSize_ = field("X_INPUTMEDIUMSIZE", 0);
            customWidth_ = static_cast<unsigned>(std::max(0, field("X_IMAGE_WIDTH", 0)));
            customHeight_ = static_cast<unsigned>(std::max(0, field("X_IMAGE_HEIGHT", 0)));
            // Copies the shared pointers, not the pixels: taking pages off the job's list leaves
            // the loaded pages ready for the next job.
            const auto& source = field("X_PAPER_PLACE", 0) != 0 ? feeder_ : platen_;
            jobStack_.assign(source.begin(), source.end());
            hasCurrentPage_ = false;
        }
        keys.emplace_back("Y_SESSION", std::to_string(session_));
        keys.emplace_back("Y_SCAN_AUTHENTIC", std::to_string(authentic_));
        keys.emplace_back("Y_DADF", "1");
    } else if (command == "READY_BEGIN_JOB") {
        keys.emplace_back("Y_READY", std::to_string(reply.ready >= 0 ? reply.ready : reply.notReady ? 1 : 0));
    } else if (command == "READY_SCANPAGE") {
        // An explicit ready value goes before notReady.
        int ready = reply.ready >= 0 ? reply.ready : reply.notReady ? 1 : 0;
        // A page that is still current is not replaced, so asking again before its image was
        // fetched does not skip a page.
        if (ok && ready == 0 && !hasCurrentPage_) {
            if (jobStack_.empty()) {
                // Running out of pages is how a job ends, for platen pages as well as feeder
                // pages.
                reply.result = 16409; // the feeder is empty
                reply.recover = 1;
                ready = 1;
            } else {
                // Only the page's size is worked out here; its rows are made as GET_IMAGE sends them.
                currentPage_ = jobPage(jobStack_.front());
                jobStack_.pop_front();
                hasCurrentPage_ = true;
            }
        }
        keys.emplace_back("Y_READY", std::to_string(ready));
        keys.emplace_back("Y_COLOR_MODE", std::to_string(colourMode_));
        keys.emplace_back("Y_PIXEL_WIDTH", std::to_string(hasCurrentPage_ ? currentPage_->width() : 0));
        keys.emplace_back("Y_PIXEL_HEIGHT", std::to_string(hasCurrentPage_ ? currentPage_->height() : 0));
    } else if (command == "BEGIN_GET_IMAGE") {
        // The value is the byte count of the whole page, not of one row.
        keys.emplace_back("Y_ROWBYTES", std::to_string(hasCurrentPage_ ? currentPage_->size() : 0));
    } else if (command == "GET_IMAGE") {
        if (ok && !reply.notReady && hasCurrentPage_) {
            const std::size_t size = currentPage_->size();
            // Keeps the start within 0 and the page's size. For a page of 1000 bytes, start 900
            // and required 300 leave 100 bytes; a required count of 0 or less asks for everything
            // to the end.
            imageStart = std::min<std::size_t>(std::max(0, field("X_START_BYTE", 0)), size);
            const int required = field("X_REQUIRE_BYTE", 0);
            imageCount = size - imageStart;
            if (required > 0)
                imageCount = std::min<std::size_t>(imageCount, static_cast<std::size_t>(required));
            // Shares the page with the answer, which is sent after the lock is gone and possibly
            // after the next page has become current.
            image = currentPage_;
            // A page whose bytes did not all go out stays current, so it can be asked for again.
            if (imageStart + imageCount >= size && reply.cut == Cut::None)
                hasCurrentPage_ = false;
        }
        keys.emplace_back("Y_DATA_BYTE", std::to_string(imageCount));
    } else if (command == "END_JOB" || command == "CANCEL_BEGIN_JOB") {
        jobStack_.clear();
        hasCurrentPage_ = false;
    } else if (command == "CANCEL_SCANPAGE" || command == "CANCEL_GET_IMAGE") {
        hasCurrentPage_ = false;
    } else if (command == "BEGIN_SCANPAGE" || command == "HEART_BEAT_JOB") {
        // nothing beyond the result keys
    } else {
        reply.result = 32769; // parameter error
    }

    // Put in front only now, because the branches above may have changed result and recover.
    keys.insert(keys.begin(), {{"Y_RESULT", std::to_string(reply.result)},
                               {"Y_STATUS", std::to_string(reply.status)},
                               {"Y_RECOVER", std::to_string(reply.recover)}});
    std::string body;
    for (const auto& [key, value] : keys) {
        // Compares whole keys, so even Y_RESULT can be left out; Y_IMAGE_DATA is added later and
        // is not affected.
        if (std::find(reply.omit.begin(), reply.omit.end(), key) != reply.omit.end())
            continue;
        body += key + "=" + value + "\n";
    }
    for (const auto& line : reply.extra)
        body += line + "\n";

    Answer a;
    a.cut = reply.cut;
    if (image) {
        // The image comes last because its raw bytes follow the equals sign up to the end of the
        // body.
        body += "Y_IMAGE_DATA=";
        const std::size_t prefix = body.size();
        a.body = body;
        a.image = image;
        a.imageStart = imageStart;
        // A short body is announced as short, though Y_DATA_BYTE still gives the full count; a
        // dropped one is announced in full and breaks off. With a 60-byte prefix, 1000 image bytes
        // and cutAfter 200, both send 260 bytes, but the first announces 260 and the second 1060.
        a.imageBytes = reply.cut == Cut::ShortBody ? std::min(reply.cutAfter, imageCount) : imageCount;
        a.announced = prefix + a.imageBytes;
        a.sendBytes =
            reply.cut == Cut::DropMidBody ? std::min(prefix + reply.cutAfter, a.announced) : a.announced;
    } else {
        a.body = body;
        a.announced = a.body.size();
        // Without an image, cutAfter counts from the start of the text.
        a.sendBytes = reply.cut == Cut::DropMidBody ? std::min(reply.cutAfter, a.body.size()) : a.body.size();
    }
    return a;
}

namespace {

/// Width and height, in tenths of a millimetre, of the standard paper sizes of input size codes 3
/// to 28, in code order: A3, A4 and A5 landscape and portrait, A6, B4, B5, B6, postcard, 16K, 8K,
/// photo L and 2L, letter, 8.5 x 13, legal and 11 x 17 inches.
constexpr unsigned kPaperTenths[26][2] = {
    {2970, 4200}, {2970, 2100}, {2100, 2970}, {2100, 1480}, {1480, 2100}, {1480, 1050}, {1050, 1480},
    {2570, 3640}, {2570, 1820}, {1820, 2570}, {1820, 1280}, {1280, 1820}, {1480, 1000}, {1000, 1480},
    {2700, 1950}, {1950, 2700}, {2700, 3900}, {1270, 890},  {890, 1270},  {1780, 1270}, {1270, 1780},
    {2794, 2159}, {2159, 2794}, {2159, 3302}, {2159, 3556}, {2794, 4318},
};

} // namespace

// Works out the crop for the job's paper size in the source's pixels, before any resampling. It
// reads job state without locking, so the caller must hold mutex_.
std::shared_ptr<const JobPage> ScanServer::jobPage(const std::shared_ptr<const Page>& page) const {
    const Page& source = *page;
    // A page of unknown resolution is measured as if it were made at the job's.
    const unsigned dpi = source.dpi != 0 ? source.dpi : jobDpi_;
    // The size the job asks for: a custom size (code 2) or a standard paper size (3 to 28); 0 and
    // 1 leave it to the scanner, which then delivers the whole page.
    unsigned widthTenths = 0, heightTenths = 0;
    // Sizes are in tenths of a millimetre. A code outside the table leaves both at 0, which
    // delivers the whole page, as does a custom size with a side of 0.
    if (inputSize_ == 2) {
        widthTenths = customWidth_;
        heightTenths = customHeight_;
    } else if (inputSize_ >= 3 && inputSize_ < 3 + static_cast<int>(std::size(kPaperTenths))) {
        widthTenths = kPaperTenths[inputSize_ - 3][0];
        heightTenths = kPaperTenths[inputSize_ - 3][1];
    }
    if (widthTenths == 0 || heightTenths == 0 || dpi == 0)
        return std::make_shared<const JobPage>(page, source.width, source.height, jobDpi_, colourMode_);
    auto pixels = [dpi](unsigned tenths) {
        // An inch is 254 tenths of a millimetre and 127 rounds to nearest: 2100 tenths at 300 dpi
        // give (630000 + 127) / 254 = 2480 pixels. JobPage keeps the result to the source's size.
        return static_cast<unsigned>((static_cast<uint64_t>(tenths) * dpi + 127) / 254);
    };
    return std::make_shared<const JobPage>(page, pixels(widthTenths), pixels(heightTenths), jobDpi_,
                                           colourMode_);
}

void ScanServer::setScanners(std::vector<std::string> names) {
    std::lock_guard<std::mutex> lock(mutex_);
    scanners_ = std::move(names);
}

void ScanServer::addPlatenPage(Page page) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored as a shared constant page, so that jobs can use it without copying. A job that has
    // already begun keeps its own list and does not see the new page.
    platen_.push_back(std::make_shared<const Page>(std::move(page)));
}

void ScanServer::addFeederPage(Page page) {
    std::lock_guard<std::mutex> lock(mutex_);
    feeder_.push_back(std::make_shared<const Page>(std::move(page)));
}

void ScanServer::setWebPath(std::string firstLine) {
    std::lock_guard<std::mutex> lock(mutex_);
    webPath_ = std::move(firstLine);
}

void ScanServer::setScanAuthentic(int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    authentic_ = value;
}

void ScanServer::setImagePace(std::size_t bytesPerSecond) {
    std::lock_guard<std::mutex> lock(mutex_);
    imagePace_ = bytesPerSecond;
}

// Replies for the same command are used up in the order they were added.
void ScanServer::script(const std::string& command, Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[command].push_back(std::move(reply));
}

void ScanServer::setLogFile(std::string path) {
    std::lock_guard<std::mutex> lock(mutex_);
    logFile_ = std::move(path);
}

// Returns a copy, since connection threads may add to the log as soon as the lock is released.
std::vector<LoggedRequest> ScanServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

std::vector<LoggedRequest> ScanServer::requests(const std::string& command) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<LoggedRequest> out;
    for (const auto& r : log_) {
        if (r.command() == command)
            out.push_back(r);
    }
    return out;
}

// Counts all logged requests for the command, including those from before the call, so `count` is
// a running total. logRequest wakes the wait after each request; the result is false when the time
// runs out first.
bool ScanServer::waitFor(const std::string& command, std::size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return static_cast<std::size_t>(std::count_if(log_.begin(), log_.end(), [&](const LoggedRequest& r) {
                   return r.command() == command;
               })) >= count;
    });
}

// Applies a script file line by line. When a line fails, `error` names the file and line, and the
// lines before it stay in force.
bool ScanServer::loadScript(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = path + ": cannot open";
        return false;
    }
    const std::size_t slash = path.find_last_of('/');
    // Keeps the trailing slash, so a relative image name can be appended to find it beside the
    // script.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string line;
    int number = 0;
    // Holds for the page lines that follow, until the next "dpi" line; a value that is negative or
    // not a number means unknown.
    unsigned pageDpi = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string where = path + ":" + std::to_string(number) + ": ";
        std::istringstream words(line);
        std::string head;
        if (!(words >> head) || head[0] == '#')
            continue;
        std::string rest;
        std::getline(words, rest);
        // The remainder is kept as one text, so scanner names, paths and the web path may contain
        // spaces.
        rest.erase(0, rest.find_first_not_of(" \t"));
        if (head == "dpi") {
            pageDpi = static_cast<unsigned>(std::max(0, toInt(rest, 0)));
        } else if (head == "platen" || head == "feeder") {
            Page page;
            const std::string file = !rest.empty() && rest[0] == '/' ? rest : folder + rest;
            if (!readPnm(file, &page, error)) {
                *error = where + *error;
                return false;
            }
            page.dpi = pageDpi;
            head == "platen" ? addPlatenPage(std::move(page)) : addFeederPage(std::move(page));
        } else if (head == "scanner") {
            std::lock_guard<std::mutex> lock(mutex_);
            // A list with nothing but "Scanner-1" is replaced by the first name given; further
            // names are added to it.
            if (scanners_ == std::vector<std::string>{"Scanner-1"})
                scanners_.clear();
            scanners_.push_back(rest);
        } else if (head == "webpath") {
            setWebPath(rest);
        } else if (head == "authentic") {
            setScanAuthentic(toInt(rest, 0));
        } else {
            // A first word that is none of the settings above is taken as the command whose reply
            // is described. Items are separated by white space, so their values cannot contain
            // any.
            Reply reply;
            std::istringstream items(rest);
            std::string item;
            while (items >> item) {
                // Splits at the first "=", so "extra=Y_FOO=1" adds the line "Y_FOO=1". An item
                // without "=" is all key with an empty value, which suits flags such as hang and
                // repeat.
                const std::size_t eq = item.find('=');
                const std::string key = item.substr(0, eq);
                const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
                // A value that is not a number counts as 0; keys that take text or are flags do
                // not use n.
                const int n = toInt(value, 0);
                if (key == "result")
                    reply.result = n;
                else if (key == "status")
                    reply.status = n;
                else if (key == "recover")
                    reply.recover = n;
                else if (key == "http")
                    reply.httpStatus = n;
                else if (key == "delay")
                    reply.delayMs = n;
                else if (key == "hang")
                    reply.hang = true;
                else if (key == "notready")
                    reply.notReady = true;
                else if (key == "ready")
                    reply.ready = n;
                else if (key == "repeat")
                    reply.repeat = true;
                else if (key == "hold")
                    reply.holdOpenMs = n;
                else if (key == "after")
                    reply.cutAfter = static_cast<std::size_t>(std::max(0, n));
                else if (key == "trickle")
                    reply.trickleMs = n;
                else if (key == "chunked")
                    reply.chunkBytes = static_cast<std::size_t>(n);
                else if (key == "chunkgap")
                    reply.chunkGapMs = n;
                else if (key == "nohead")
                    reply.noHead = true;
                else if (key == "tricklebody")
                    reply.trickleBodyOnly = true;
                else if (key == "trickleafter")
                    reply.trickleAfter = static_cast<std::size_t>(std::max(0, n));
                else if (key == "interim")
                    reply.interimMs = n;
                else if (key == "headerline")
                    reply.headerLineMs = n;
                else if (key == "slowhead")
                    reply.slowHeadMs = n;
                else if (key == "headpad")
                    reply.padBytes = static_cast<std::size_t>(std::max(0, n));
                else if (key == "overannounce")
                    reply.overAnnounce = static_cast<std::size_t>(std::max(0, n));
                else if (key == "omit")
                    reply.omit.push_back(value);
                else if (key == "extra")
                    reply.extra.push_back(value);
                else if (key == "cut" && value == "short")
                    reply.cut = Cut::ShortBody;
                else if (key == "cut" && value == "drop")
                    reply.cut = Cut::DropMidBody;
                else if (key == "cut" && value == "close")
                    reply.cut = Cut::DropBeforeAnswer;
                else if (key == "cut" && value == "reset")
                    reply.cut = Cut::ResetBeforeAnswer;
                else {
                    *error = where + "unknown item \"" + item + "\"";
                    return false;
                }
            }
            // Each such line queues one reply, so several lines for one command describe its
            // successive answers.
            script(head, std::move(reply));
        }
    }
    return true;
}

} // namespace scanserver
