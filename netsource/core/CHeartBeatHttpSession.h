#pragma once
// Keeps a server job alive while its pages are read: a thread with its own internet session and
// connection reads the CGI path from the server's "KQ_WebPath.txt", then posts HEART_BEAT_JOB at
// once and again every interval until it is stopped. Stop waits for the thread, so no heartbeat
// request runs once Stop has returned and the object may go.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/WinTypes.h"
#include "platform/inet/inet.h"

class CHttpFile;

class CHeartBeatHttpSession {
public:
    static constexpr DWORD kIntervalMs = 55000;
    /// The longest first line of the web-path file taken ("CGI_PATH=" and a path).
    static constexpr std::size_t kMaxPathLineBytes = 1024;

    /// `proxy` is "name:port" or empty for a direct connection; empty user and password are
    /// passed as none. `headers` is the request header block of the scan-server protocol.
    CHeartBeatHttpSession(std::string userAgent, std::string proxy, std::string server, INTERNET_PORT port,
                          std::string user, std::string password, std::string headers);
    virtual ~CHeartBeatHttpSession();
    CHeartBeatHttpSession(const CHeartBeatHttpSession&) = delete;
    CHeartBeatHttpSession& operator=(const CHeartBeatHttpSession&) = delete;

    /// Starts the heartbeat for a server job; nothing when it already runs.
    void Start(int serverJob);
    /// Ends the heartbeat: wakes the thread, closes a request it is blocked on and waits for it.
    void Stop();
    bool IsRunning() const { return m_bRunning != 0; }
    /// The heartbeat path read from the web-path file by the last run ("" when none was found).
    std::string Path() const;

    /// Test hook: the wait between two heartbeats (kIntervalMs unless changed).
    void SetInterval(DWORD milliseconds) { m_dwIntervalMs = milliseconds; }

private:
    static DWORD ThreadMain(LPVOID self);
    void Run();
    /// Makes `file` the request Stop may close (closing it at once when Stop has begun), or with
    /// null withdraws it; the thread withdraws a request before it deletes it.
    void Track(CHttpFile* file);
    /// Opens a request on the thread's connection that Stop can close while it is in use.
    class TrackedRequest;

    std::atomic<int> m_bRunning{0};
    HANDLE m_hStop = nullptr; // manual reset, created non-signalled
    int m_nServerJob = 0;
    std::string m_strUserAgent, m_strProxy, m_strServer;
    INTERNET_PORT m_nPort;
    std::string m_strUser, m_strPassword, m_strHeaders;

    HANDLE m_hThread = nullptr;
    std::atomic<DWORD> m_dwIntervalMs{kIntervalMs};
    std::mutex m_activeMutex; // guards m_pActive against its deletion while Stop closes it
    CHttpFile* m_pActive = nullptr;
    bool m_bStopping = false;
    std::string m_strPath; // written by the thread, read after it has ended
};
