#pragma once
// A loopback port for tests of a refused connection.

#include "platform/inet/inet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace inettest {

/// A port on 127.0.0.1 that refuses connections: bound and never listened on, and held bound while the
/// object lives, so that no other program of a busy machine (a scan server of a test running beside this
/// one, say) can take it between its choice and the connection.
class RefusingPort {
public:
    RefusingPort() : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~RefusingPort() { ::close(m_fd); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    INTERNET_PORT port() const { return m_port; }

private:
    int m_fd;
    INTERNET_PORT m_port = 0;
};

} // namespace inettest
