#pragma once
// A loopback HTTP peer that answers every request with fixed bytes of its own, for answers the scan
// server simulator cannot make: no status line at all, or a body made as it is sent (a line of
// megabytes without a line feed). It counts the body bytes the socket took, so a test can tell how
// much of the answer the client read before it gave up.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace inettest {

class RawAnswerServer {
public:
    /// Answers with `head` (sent as is) and then `fillBytes` bytes of `fill`.
    RawAnswerServer(std::string head, std::size_t fillBytes, char fill = 'a')
        : head_(std::move(head)), fillBytes_(fillBytes), fill_(fill) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 8) != 0)
            return;
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~RawAnswerServer() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    RawAnswerServer(const RawAnswerServer&) = delete;
    RawAnswerServer& operator=(const RawAnswerServer&) = delete;

    uint16_t port() const { return port_; }
    /// Body bytes the socket took so far.
    std::size_t fillSent() const { return sent_; }
    /// True once the answer of the last connection has ended (all sent, or the peer went).
    bool answered() const { return answered_; }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            answered_ = false;
            serve(client);
            ::close(client);
            answered_ = true;
        }
    }

    void serve(int client) {
        // A small send buffer keeps what the kernel holds for an absent reader small.
        const int sendBuffer = 64 * 1024;
        ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        // The request: its headers and the body its Content-Length announces.
        std::string request;
        char buffer[4096];
        for (;;) {
            const std::size_t end = request.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::size_t at = request.find("Content-Length:");
                const std::size_t body = at == std::string::npos || at > end
                                             ? 0
                                             : std::strtoul(request.c_str() + at + 15, nullptr, 10);
                if (request.size() >= end + 4 + body)
                    break;
            }
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                break;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        if (!sendAll(client, head_.data(), head_.size()))
            return;
        const std::vector<char> piece(64 * 1024, fill_);
        while (sent_ < fillBytes_ && !stop_) {
            const std::size_t n = std::min(piece.size(), fillBytes_ - sent_);
            if (!sendAll(client, piece.data(), n))
                return;
            sent_ += n;
        }
    }

    bool sendAll(int client, const char* data, std::size_t size) {
        while (size > 0 && !stop_) {
            pollfd p{client, POLLOUT, 0};
            if (::poll(&p, 1, 50) == 0)
                continue;
            const ssize_t n = ::send(client, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return size == 0;
    }

    std::string head_;
    std::size_t fillBytes_;
    char fill_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> sent_{0};
    std::atomic<bool> answered_{false};
};

} // namespace inettest
