#pragma once
// Objects behind HINTERNET handles and their table. A handle names a shared object: a call in
// progress holds its own reference, so closing a handle from another thread never frees an
// object under a running call; it marks the object closed and wakes the call instead.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/inet/inet.h"

class InetObject {
public:
    enum class Kind { Session, Connection, Request };
    explicit InetObject(Kind kind) : kind_(kind) {}
    virtual ~InetObject() = default;
    InetObject(const InetObject&) = delete;
    InetObject& operator=(const InetObject&) = delete;

    Kind kind() const { return kind_; }
    /// Called when the handle is closed, possibly from another thread than a running call.
    virtual void abort() { closed_ = true; }
    bool closed() const { return closed_; }

    std::optional<DWORD> connectTimeoutMs, receiveTimeoutMs, sendTimeoutMs;

protected:
    std::atomic<bool> closed_{false};

private:
    Kind kind_;
};

struct InetSession : InetObject {
    InetSession() : InetObject(Kind::Session) {}
    std::string agent;
    DWORD accessType = INTERNET_OPEN_TYPE_DIRECT;
    std::string proxy;                    // "host:port" for a named proxy
    std::string proxyUser, proxyPassword; // the proxy's own login, never sent to the server
    bool hasProxyUser = false;
};

struct InetConnection : InetObject {
    InetConnection() : InetObject(Kind::Connection) {}
    std::shared_ptr<InetSession> session;
    std::string server;
    INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
    std::string user, password;
    bool hasUser = false;
};

/// The process-wide table of HINTERNET handles.
class InetHandles {
public:
    static HINTERNET add(std::shared_ptr<InetObject> object);
    /// The object of an open handle of that kind, or null with the last error set
    /// (ERROR_INVALID_HANDLE or ERROR_INTERNET_INCORRECT_HANDLE_TYPE).
    static std::shared_ptr<InetObject> find(HINTERNET handle, InetObject::Kind kind);
    /// Removes a handle and answers its object, or null when it was not open.
    static std::shared_ptr<InetObject> remove(HINTERNET handle);
};
