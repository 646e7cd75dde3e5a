/*
 * Posts periodic heartbeats for one server job from a background thread. Start resets the stop
 * state and launches Run, which opens its own session, fetches the path once and then alternates
 * between posting and waiting. Stop reaches the thread in two ways: m_hStop ends the wait between
 * posts, and closing m_pActive under m_activeMutex ends a blocked request. m_strPath has no lock
 * and is handed over by joining the thread.
 */
#include "netsource/core/CHeartBeatHttpSession.h"

#include <memory>

#include "netsource/core/CHttpSessionThread.h"
#include "platform/base/KernelObject.h"
#include "platform/mfc/CHttpConnection.h"
#include "platform/mfc/CHttpFile.h"
#include "platform/mfc/CInternetException.h"
#include "platform/mfc/CInternetSession.h"
#include "platform/sync/sync.h"

CHeartBeatHttpSession::CHeartBeatHttpSession(std::string userAgent, std::string proxy, std::string server,
                                             INTERNET_PORT port, std::string user, std::string password,
                                             std::string headers)
    : m_strUserAgent(std::move(userAgent)), m_strProxy(std::move(proxy)), m_strServer(std::move(server)),
      m_nPort(port), m_strUser(std::move(user)), m_strPassword(std::move(password)),
      m_strHeaders(std::move(headers)) {
    m_hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

CHeartBeatHttpSession::~CHeartBeatHttpSession() {
    // The join comes first because the thread still uses m_hStop and the other members.
    Stop();
    CloseHandle(m_hStop);
}

// Ties a request's registration to a scope: the destructor body withdraws the pointer before file_
// deletes the request, also when an exception leaves the scope.
class CHeartBeatHttpSession::TrackedRequest {
public:
    TrackedRequest(CHeartBeatHttpSession& owner, CHttpFile* file) : owner_(owner), file_(file) {
        owner_.Track(file);
    }
    ~TrackedRequest() { owner_.Track(nullptr); }
    TrackedRequest(const TrackedRequest&) = delete;
    TrackedRequest& operator=(const TrackedRequest&) = delete;
    CHttpFile* operator->() const { return file_.get(); }

private:
    CHeartBeatHttpSession& owner_;
    std::unique_ptr<CHttpFile> file_;
};

void CHeartBeatHttpSession::Start(int serverJob) {
    if (m_bRunning)
        return;
    if (m_hThread) { // a thread that ended by itself (after a network failure)
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    m_bRunning = 1;
    m_nServerJob = serverJob;
    {
        // Must precede CreateThread: with the flag left over from an earlier Stop, Track would
        // close the new run's first request.
        std::lock_guard<std::mutex> lock(m_activeMutex);
        m_bStopping = false;
    }
    // Manual reset keeps the event signalled after a Stop, which would end the new run after one
    // post.
    ResetEvent(m_hStop);
    m_hThread = CreateThread(nullptr, 0, &CHeartBeatHttpSession::ThreadMain, this, 0, nullptr);
    if (!m_hThread)
        m_bRunning = 0;
}

void CHeartBeatHttpSession::Stop() {
    SetEvent(m_hStop);
    m_bRunning = 0;
    {
        // Flag and close share one lock, so a request is either registered already and closed
        // here, or registered later and closed by Track. The lock is released before the join,
        // since the thread needs it to withdraw its request.
        std::lock_guard<std::mutex> lock(m_activeMutex);
        m_bStopping = true;
        if (m_pActive)
            m_pActive->Close(); // a request blocked on the network returns at once
    }
    if (!m_hThread)
        return;
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
}

std::string CHeartBeatHttpSession::Path() const {
    // The handle stays set until Stop or the next Start joins the thread, so the path reads as
    // empty until then, even if the thread has ended by itself.
    return m_hThread ? std::string() : m_strPath;
}

DWORD CHeartBeatHttpSession::ThreadMain(LPVOID self) {
    static_cast<CHeartBeatHttpSession*>(self)->Run();
    return 0;
}

void CHeartBeatHttpSession::Track(CHttpFile* file) {
    std::lock_guard<std::mutex> lock(m_activeMutex);
    m_pActive = file;
    if (file && m_bStopping)
        file->Close();
}

void CHeartBeatHttpSession::Run() {
    std::unique_ptr<CInternetSession> session;
    std::unique_ptr<CHttpConnection> connection;
    m_strPath.clear();
    try {
        const bool proxy = !m_strProxy.empty();
        session = std::make_unique<CInternetSession>(
            m_strUserAgent.c_str(), 1, proxy ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_DIRECT,
            proxy ? m_strProxy.c_str() : nullptr, nullptr, 0);
        SetConnectLimit(*session);
        if (!m_strUser.empty() && !SetProxyLogin(*session, m_strUser.c_str(), m_strPassword.c_str())) {
            m_bRunning = 0;
            return;
        }
        connection.reset(session->GetHttpConnection(m_strServer.c_str(), m_nPort, nullptr, nullptr));
        {
            TrackedRequest file(*this,
                                connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, "KQ_WebPath.txt",
                                                        nullptr, 1, nullptr, nullptr, INTERNET_FLAG_RELOAD));
            file->AddRequestHeaders(m_strHeaders.c_str(), HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
            file->SendRequest();
            std::string line;
            try {
                file->ReadString(line, kMaxPathLineBytes);
            } catch (CInternetException* e) {
                // A first line longer than any path is not a web-path file: the heartbeat goes on
                // without its path, as with any other first line. A broken connection ends it.
                if (e->m_dwError != ERROR_HTTP_INVALID_SERVER_RESPONSE)
                    throw;
                e->Delete();
                // Drops whatever part of the overlong line was stored, so it cannot be parsed as a
                // path.
                line.clear();
            }
            // Splits at the first equals sign only: "CGI_PATH=/a?b=c" gives "/a?b=c".
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos && line.substr(0, eq) == "CGI_PATH")
                m_strPath = line.substr(eq + 1);
        }
        const std::string body =
            "X_PROTOCOL=140&X_COMMAND=HEART_BEAT_JOB&X_SESSION=" + std::to_string(m_nServerJob);
        for (;;) {
            {
                // The inner scope deletes the request before the wait, so between posts Stop has
                // only the event to signal.
                TrackedRequest file(*this, connection->OpenRequest(CHttpConnection::HTTP_VERB_POST,
                                                                   m_strPath.c_str(), nullptr, 1, nullptr,
                                                                   "HTTP/1.0", INTERNET_FLAG_RELOAD));
                file->AddRequestHeaders(m_strHeaders.c_str(),
                                        HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
                file->SendRequestEx(static_cast<DWORD>(body.size()), HSR_INITIATE, 1);
                file->Write(body.data(), static_cast<UINT>(body.size()));
                file->EndRequest(0, nullptr, 1);
            }
            // Only a full interval without a signal leads to another post; a stop or a failed wait
            // leaves the loop.
            if (WaitForSingleObject(m_hStop, m_dwIntervalMs) != WAIT_TIMEOUT)
                break;
        }
    } catch (CInternetException* e) {
        // Any internet failure ends the heartbeat; the scan goes on without it.
        e->Delete();
    }
    // The connection goes before the session it was opened from, and both before m_bRunning drops,
    // rather than at scope exit after it.
    connection.reset();
    session.reset();
    m_bRunning = 0;
}
