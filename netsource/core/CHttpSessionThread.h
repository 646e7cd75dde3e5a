#pragma once
// Runs the HTTP requests of the scan-server protocol without blocking the caller's thread: each
// request is sent by a worker thread of its own and the bytes of a long answer are read ahead by a
// reader thread (up to kReadAheadBytes before the caller takes them), while the caller polls and
// dispatches window messages between polls: the answer's bytes come as fast as the network gives
// them, not a chunk per look of the caller.
//
// The bytes read ahead live in a ring the reader reads the network straight into, in pieces of up
// to kReadPieceMaxBytes whatever the chunk size the caller takes them in; the caller copies its
// chunks out of the ring. Each read of the network takes what has come, up to the piece: a fast
// answer fills whole pieces, and a slow one's bytes are in the ring (and counted) as they come,
// never held back until a piece is full. A reader that finds the ring full sleeps until the caller
// has freed room for a whole piece, so a caller taking small chunks wakes it once a piece, not once
// a chunk.
//
// Hand-over is by events: the caller resets the done event before it starts a worker and reads the
// shared members (last error, request) only once the done event is signalled; the ring's bounds
// are shared under a lock, and each side touches only its own part of the ring outside it (the
// reader the free room it was given, the caller nothing).
// A worker never outlives the object: starting the next one, closing the request, stopping a read
// and destruction all wait for the previous worker to end, after closing its request when it might
// be blocked on the network.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"
#include "platform/inet/inet.h"

class CInternetSession;
class CHttpConnection;

/// Gives the session's proxy its login (the server never sees it); false when refused.
bool SetProxyLogin(HINTERNET session, LPCSTR user, LPCSTR password);
/// Gives the session the source's own connect limit (CHttpSessionThread::kConnectTimeoutMs).
bool SetConnectLimit(HINTERNET session);
class CHttpFile;

class CHttpSessionThread {
public:
    /// How long a connection to the scan server (or the proxy) may take to stand. A scanner on the
    /// local network answers a connection in milliseconds; this allows for two lost attempts, and
    /// an address that drops them fails the request in seconds, not in the platform's minute.
    static constexpr DWORD kConnectTimeoutMs = 5000;
    /// The most answer bytes the reader holds that the caller has not taken yet (more only for a
    /// chunk size near it or past it: then a chunk and a piece).
    static constexpr std::size_t kReadAheadBytes = 1 << 20;
    /// The most bytes the reader takes from the network at once (a fast answer's).
    static constexpr unsigned kReadPieceMaxBytes = 64 * 1024;

    /// Opens an internet session with the user agent; a named proxy ("host:port") when `proxy` is
    /// given and not empty, else a direct one. Throws CInternetException* when no session can be had.
    CHttpSessionThread(LPCSTR userAgent, LPCSTR proxy);
    virtual ~CHttpSessionThread();
    CHttpSessionThread(const CHttpSessionThread&) = delete;
    CHttpSessionThread& operator=(const CHttpSessionThread&) = delete;

    /// Opens the HTTP connection (replacing an earlier one); false when the class library reports
    /// an internet error (the error is dropped). A non-null `proxyUser` with its password is the
    /// login of the session's proxy; the server is never sent it.
    bool Connect(LPCSTR server, INTERNET_PORT port, LPCSTR proxyUser, LPCSTR proxyPassword);

    /// Starts a request (when none runs) or polls the running one. Answers true with *status 0 while
    /// it runs, true with the answer's HTTP status once it has one, false when it failed (the WinInet
    /// error is kept in LastError(); the possibly partial request stays open until CloseRequest).
    bool Request(int verb, LPCSTR object, DWORD* status, LPCSTR body, LPCSTR headers);

    /// Starts (when no read runs) or polls a chunked read of the open answer. The chunk size is fixed
    /// by the call that starts the read. Answers true with *status 0 while the next chunk is on its
    /// way; true with *status 200 and *copied bytes written to `destination` for a chunk (a chunk
    /// shorter than the chunk size, possibly 0 bytes, is the last); false with *status 200 when the
    /// read failed (LastError() tells why; 6 when no request is open). A chunk larger than the room
    /// `size` offered is handed out over several polls. The chunks read ahead are handed out poll
    /// after poll without a wait; a failure is told once the whole chunks before it are out.
    bool ReadData(void* destination, unsigned size, unsigned* copied, DWORD* status);
    /// Bytes of the chunk on its way that have come so far (0 when none is on its way): a slow
    /// answer's bytes can be shown as they come, before their chunk is whole. Resets ArrivalEvent.
    unsigned ArrivingBytes();
    /// Signalled (manual reset) once answer bytes have come, or the read has ended, since the last
    /// ArrivingBytes: a caller that shows a slow answer's bytes sleeps on it instead of looking again
    /// and again at a count that has not changed.
    HANDLE ArrivalEvent() const { return m_hArrived; }
    /// How many times the reader of the running (or last) read has asked the network for bytes.
    unsigned NetworkReads() const { return m_nNetworkReads.load(); }

    /// Ends a read in progress: signals the reader to stop and closes the request at once, so that a
    /// reader blocked in the network returns; the reader has ended on return.
    void StopRead();
    /// Makes the reader of the next read stop after `bytes` answer bytes (the data the caller
    /// expects), so that it never waits on a server that holds the answer open past them. The
    /// limit holds for one read; 0 means none.
    void LimitNextRead(unsigned bytes) { m_nReadLimit = bytes; }

    /// Makes every later request read the start of its answer on the request thread before it
    /// counts as done: up to its end, or, with a `marker`, up to a line that begins with it (the
    /// rest of the answer stays on the open request). At most `maxBytes` are read; an answer that
    /// goes on past them is cut there and AnswerOverlong() tells so. 0 reads nothing.
    void SetAnswerPrefix(std::size_t maxBytes, std::string marker);
    /// The answer bytes read on the request thread by the last request.
    const std::string& AnswerText() const { return m_strAnswer; }
    /// True when the last request's answer went on past the prefix bound.
    bool AnswerOverlong() const { return m_bAnswerOverlong; }
    /// Milliseconds of silence (or of a trickle too slow to finish) after which a request of this
    /// session fails with ERROR_INTERNET_TIMEOUT; the platform's default when never set.
    void SetReceiveTimeout(DWORD milliseconds);
    /// Closes and deletes the open request and frees the chunk buffer.
    void CloseRequest();
    /// CloseRequest, then closes and deletes the connection.
    void Disconnect();

    /// The open request (for reading the answer's lines), or null.
    CHttpFile* GetRequest() const { return m_pRequest; }
    CInternetSession* GetInternetSession() const { return m_pSession; }
    /// WinInet error of the last failed step, 0 when none.
    DWORD LastError() const { return m_dwLastError; }
    bool IsBusy() const { return m_bBusy != 0; }
    /// Signalled while no request or read step runs and as soon as the running one has ended: the
    /// caller waits on it (with its message queue) between polls instead of looking again and again.
    HANDLE DoneEvent() const { return m_hDone; }

protected:
    /// Keeps a failure found by the protocol layer while parsing an answer.
    void SetLastError(DWORD error) { m_dwLastError = error; }

private:
    static DWORD RequestThread(LPVOID self);
    static DWORD ReaderThread(LPVOID self);
    void RunRequest();
    void RunReader();
    /// Reads the answer's start into m_strAnswer as SetAnswerPrefix asked (request thread only).
    void ReadAnswerPrefix(CHttpFile* file);
    /// The reader's one way to the network: up to `size` bytes of the open answer into `buffer`,
    /// those that have come, waiting only until one has come or the answer has ended (*got 0).
    /// *got tells the bytes written; answers the WinInet error, 0 when none.
    DWORD ReadNetwork(void* buffer, unsigned size, unsigned* got);
    bool StartWorker(DWORD (*routine)(LPVOID));
    /// Waits for the last worker to end and releases its handle; with `abort`, first closes the
    /// request the worker may be blocked on.
    void JoinWorker(bool abort);

    CInternetSession* m_pSession = nullptr;
    CHttpConnection* m_pConnection = nullptr;
    CHttpFile* m_pRequest = nullptr;
    int m_nVerb = 0;
    std::string m_strObject, m_strHeaders, m_strBody;
    unsigned m_nChunkSize = 0;
    unsigned m_nChunkLength = 0;
    unsigned m_nChunkOffset = 0; // bytes of the chunk already handed out
    bool m_bChunkReady = false;  // a chunk is being handed out (caller's thread only)
    // The ring of bytes read ahead: m_nRingQueued bytes from m_nRingStart on (wrapping at
    // m_nRingBytes) are read and not yet handed out, the rest is the reader's room. The bounds,
    // m_nRoomWanted, m_bArrivalTold and m_bReaderEnded (the answer ended, the read's limit was
    // reached or the read failed) are under the lock; the ring itself is made and freed only while
    // no reader runs.
    mutable std::mutex m_AheadLock;
    std::unique_ptr<BYTE[]> m_pRing;
    std::size_t m_nRingBytes = 0;
    std::size_t m_nRingStart = 0;
    std::size_t m_nRingQueued = 0;
    std::size_t m_nRoomWanted = 0; // room the reader sleeps until it has (0: it does not sleep)
    bool m_bReaderEnded = false;
    bool m_bArrivalTold = false; // the arrival event is set for bytes the caller has not counted
    std::atomic<unsigned> m_nNetworkReads{0};
    int m_bBusy = 0;
    HANDLE m_hDone = nullptr;    // manual reset, created signalled; in a read: a chunk (or the end) is there
    HANDLE m_hGo = nullptr;      // auto reset, created non-signalled; in a read: the room wanted is free
    HANDLE m_hStop = nullptr;    // auto reset, created signalled
    HANDLE m_hArrived = nullptr; // manual reset: bytes have come since the caller last counted them
    std::atomic<DWORD> m_dwLastError{0};
    DWORD m_dwPollWait = 0;

    unsigned m_nReadLimit = 0;    // bytes the next read may take, 0 for all
    unsigned m_nReadLeft = 0;     // bytes the running read may still take (with a limit)
    bool m_bReadLimited = false;  // the running read has a limit
    std::size_t m_nPrefixMax = 0; // answer bytes read on the request thread, 0 none
    std::string m_strPrefixMarker;
    std::string m_strAnswer;
    bool m_bAnswerOverlong = false;

    HANDLE m_hWorker = nullptr;
    bool m_bReaderWorker = false; // the last worker started is a reader (else a request thread)
    // The request a worker is sending, published so that an abort can close it.
    std::atomic<CHttpFile*> m_pSending{nullptr};
    std::atomic<bool> m_bAbort{false};
};
