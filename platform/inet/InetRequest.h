#pragma once
// One HTTP request of the WinInet stand-in, carried by a libcurl easy handle driven through a
// multi handle on the calling thread. The body is collected first and sent when the request
// starts; the answer's headers are awaited by the send call, its body is buffered as it arrives
// (the transfer pauses while more than a window of unread bytes is held) and handed out by read.
//
// Two limits end a request that no longer moves: silence longer than the receive timeout, and an
// answer that trickles in more slowly than kLowSpeedBytes per receive-timeout period (counted only
// while a call waits on the network, so a caller that reads slowly is never blamed on the server).
// Both fail with ERROR_INTERNET_TIMEOUT.
//
// The head of the answer (status line and headers, with every interim 1xx answer before it) has a
// deadline of its own, the receive timeout from the moment the connection stands, and a size bound,
// kMaxHeadBytes: a server that trickles header lines or interim answers for ever is neither silent
// nor slow, yet never answers. Past the deadline the request fails with ERROR_INTERNET_TIMEOUT,
// past the bound with ERROR_HTTP_INVALID_SERVER_RESPONSE.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/inet/InetObjects_internal.h"

typedef void CURL;
typedef void CURLM;

class InetRequest : public InetObject {
public:
    /// Fewest answer bytes (status line, headers and body) that must arrive in each receive-timeout
    /// period of waiting while the answer is not complete.
    static constexpr std::size_t kLowSpeedBytes = 1024;
    /// The most bytes the head of an answer may take, interim answers included.
    static constexpr std::size_t kMaxHeadBytes = 64 * 1024;

    InetRequest(std::shared_ptr<InetConnection> connection, std::string verb, std::string object,
                bool http10);
    ~InetRequest() override;

    void abort() override;

    /// Adds CR LF separated header lines with WinInet modifiers; false on a malformed line.
    bool addHeaders(const std::string& text, DWORD modifiers);
    /// Keeps body bytes to send.
    void appendBody(const void* data, std::size_t size) {
        body_.append(static_cast<const char*>(data), size);
    }
    void announceBody(std::size_t size) {
        announced_ = size;
        announcedSet_ = true;
    }
    bool announced() const { return announcedSet_; }
    std::size_t announcedSize() const { return announced_; }
    std::size_t bodySize() const { return body_.size(); }

    /// Starts the transfer and waits for the answer's headers; false with *error set.
    bool send(DWORD* error);
    /// Reads up to `size` bytes, blocking until that many or the end; false with *error set.
    bool read(char* buffer, std::size_t size, std::size_t* got, DWORD* error);
    /// The bytes a read can take without waiting: waits until there is one or the answer has
    /// ended (0); false with *error set on a failure that no unread byte is left before.
    bool available(std::size_t* count, DWORD* error);

    bool headersReceived() const { return headersDone_; }
    int status() const { return status_; }
    const std::string& statusText() const { return statusText_; }
    const std::string& rawHeaders() const { return rawHeaders_; }
    /// The value of a response header (case-insensitive name); false when absent.
    bool responseHeader(const std::string& name, std::string* value) const;

private:
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onReadBody(char* data, std::size_t size, std::size_t count, void* self);

    /// Drives the transfer until `ready()` holds or the transfer ends; false with *error on a
    /// close, a timeout or a curl failure before `ready()`.
    template <class Ready> bool pump(Ready ready, DWORD* error);
    DWORD transferError() const;
    /// One step of waiting for more of the body: resumes a paused transfer or drives it until more
    /// has come. False when the caller must stop and return *result: the transfer has ended
    /// (*error from the transfer, *result true when it ended well) or waiting failed (*error set).
    bool awaitMore(DWORD* error, bool* result);
    /// Adds `waited` to the current low-speed period; false when a whole period has passed with
    /// fewer than kLowSpeedBytes received.
    bool lowSpeedCheck(std::chrono::steady_clock::duration waited, DWORD periodMs);
    /// How long the next wait on the connection may last: to the nearest of curl's timers and
    /// the time limits, at most a second.
    long pollMs(std::chrono::steady_clock::time_point now, bool connected, DWORD receiveTimeout) const;
    DWORD effectiveTimeout(std::optional<DWORD> InetObject::*which, DWORD fallback) const;
    std::string url(DWORD* error) const;

    std::shared_ptr<InetConnection> connection_;
    std::string verb_, object_;
    bool http10_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string body_;
    std::size_t bodySent_ = 0;
    std::size_t announced_ = 0;
    bool announcedSet_ = false;

    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    void* headerList_ = nullptr; // curl_slist*
    bool started_ = false;
    bool headersDone_ = false;
    bool transferDone_ = false;
    int curlResult_ = 0;
    bool connected_ = false; // a connection to the server (or proxy) stood
    long osErrno_ = 0;
    int status_ = 0;
    std::string statusText_;
    std::string rawHeaders_;
    std::string received_;
    std::size_t receivedPos_ = 0;
    bool paused_ = false;
    std::chrono::steady_clock::time_point lastActivity_;
    std::chrono::steady_clock::time_point connectedAt_; // when the connection was first seen standing
    bool connectSeen_ = false;
    std::size_t headBytes_ = 0; // bytes of the head so far, interim answers included
    bool headTooLarge_ = false;
    std::size_t bytesReceived_ = 0;                // every answer byte so far, headers included
    std::size_t windowStartBytes_ = 0;             // bytesReceived_ when the low-speed period began
    std::chrono::steady_clock::duration waited_{}; // time spent waiting in this low-speed period
};
