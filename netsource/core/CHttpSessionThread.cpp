#include "netsource/core/CHttpSessionThread.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/base/KernelObject.h"
#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/mfc/CHttpConnection.h"
#include "platform/mfc/CHttpFile.h"
#include "platform/mfc/CInternetException.h"
#include "platform/mfc/CInternetSession.h"
#include "platform/sync/sync.h"

bool SetProxyLogin(HINTERNET session, LPCSTR user, LPCSTR password) {
    std::string name = user ? user : "", secret = password ? password : "";
    return InternetSetOptionA(session, INTERNET_OPTION_PROXY_USERNAME, name.data(),
                              static_cast<DWORD>(name.size())) &&
           InternetSetOptionA(session, INTERNET_OPTION_PROXY_PASSWORD, secret.data(),
                              static_cast<DWORD>(secret.size()));
}

bool SetConnectLimit(HINTERNET session) {
    DWORD limit = CHttpSessionThread::kConnectTimeoutMs;
    return InternetSetOptionA(session, INTERNET_OPTION_CONNECT_TIMEOUT, &limit, sizeof limit) != FALSE;
}

CHttpSessionThread::CHttpSessionThread(LPCSTR userAgent, LPCSTR proxy) {
    const bool named = proxy && *proxy;
    m_pSession =
        new CInternetSession(userAgent, 1, named ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_DIRECT,
                             named ? proxy : nullptr, nullptr, 0);
    SetConnectLimit(*m_pSession);
    m_hDone = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    m_hGo = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_hStop = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    m_hArrived = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

CHttpSessionThread::~CHttpSessionThread() {
    Disconnect();
    delete m_pSession;
    CloseHandle(m_hDone);
    CloseHandle(m_hGo);
    CloseHandle(m_hStop);
    CloseHandle(m_hArrived);
}

bool CHttpSessionThread::Connect(LPCSTR server, INTERNET_PORT port, LPCSTR proxyUser, LPCSTR proxyPassword) {
    Disconnect();
    if (proxyUser != nullptr && !SetProxyLogin(*m_pSession, proxyUser, proxyPassword))
        return false;
    try {
        // The login belongs to the proxy: the server itself is asked without one.
        m_pConnection = m_pSession->GetHttpConnection(server, port, nullptr, nullptr);
        return true;
    } catch (CInternetException* e) {
        e->Delete();
        m_pConnection = nullptr;
        return false;
    }
}

bool CHttpSessionThread::StartWorker(DWORD (*routine)(LPVOID)) {
    m_bAbort = false;
    m_hWorker = CreateThread(nullptr, 0, routine, this, 0, nullptr);
    return m_hWorker != nullptr;
}

void CHttpSessionThread::JoinWorker(bool abort) {
    if (!m_hWorker)
        return;
    if (abort) {
        m_bAbort = true;
        if (CHttpFile* sending = m_pSending.load())
            sending->Close();
        if (m_bReaderWorker) {
            // A request thread owns m_pRequest until it ends; a reader only uses it, and closing it
            // makes a blocked read return.
            SetEvent(m_hStop);
            if (m_pRequest)
                m_pRequest->Close();
        }
    }
    WaitForSingleObject(m_hWorker, INFINITE);
    CloseHandle(m_hWorker);
    m_hWorker = nullptr;
}

bool CHttpSessionThread::Request(int verb, LPCSTR object, DWORD* status, LPCSTR body, LPCSTR headers) {
    *status = 0;
    if (!m_bBusy) {
        CloseRequest();
        m_bBusy = 1;
        ResetEvent(m_hDone);
        m_dwLastError = 0;
        m_nVerb = verb;
        m_strObject = object ? object : "";
        m_strHeaders = headers ? headers : "";
        m_strBody = body ? body : "";
        m_strAnswer.clear();
        m_bAnswerOverlong = false;
        m_bReaderWorker = false;
        if (!StartWorker(&CHttpSessionThread::RequestThread)) {
            m_dwLastError = ERROR_NOT_ENOUGH_MEMORY;
            SetEvent(m_hDone);
        }
        return true;
    }
    if (WaitForSingleObject(m_hDone, m_dwPollWait) != WAIT_OBJECT_0)
        return true;
    if (m_dwLastError != 0) {
        m_bBusy = 0;
        return false;
    }
    DWORD code = 0;
    if (m_pRequest)
        m_pRequest->QueryInfoStatusCode(code);
    *status = code;
    m_bBusy = 0;
    if (code != 0)
        return true;
    // Finished without an error and without an HTTP status: nothing usable came back. Report it
    // rather than leave the caller polling a request that will never answer.
    m_dwLastError = ERROR_HTTP_INVALID_SERVER_RESPONSE;
    return false;
}

DWORD CHttpSessionThread::RequestThread(LPVOID self) {
    static_cast<CHttpSessionThread*>(self)->RunRequest();
    return 0;
}

void CHttpSessionThread::RunRequest() {
    CHttpFile* file = nullptr;
    DWORD error = 0;
    if (!m_pConnection) {
        error = ERROR_INVALID_HANDLE;
    } else {
        try {
            file = m_pConnection->OpenRequest(m_nVerb, m_strObject.c_str(), nullptr, 1, nullptr, nullptr,
                                              INTERNET_FLAG_RELOAD);
            m_pSending.store(file);
            if (m_bAbort)
                file->Close();
            if (!m_strHeaders.empty() &&
                !file->AddRequestHeaders(m_strHeaders.c_str(),
                                         HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE))
                AfxThrowInternetException(1);
            if (m_strBody.empty()) {
                file->SendRequest();
            } else {
                file->SendRequestEx(static_cast<DWORD>(m_strBody.size()), HSR_INITIATE, 1);
                file->Write(m_strBody.data(), static_cast<UINT>(m_strBody.size()));
                file->EndRequest(0, nullptr, 1);
            }
            ReadAnswerPrefix(file);
        } catch (CInternetException* e) {
            char text[256];
            e->GetErrorMessage(text, sizeof text);
            error = e->m_dwError != 0 ? e->m_dwError : ERROR_INTERNET_INTERNAL_ERROR;
            e->Delete();
        }
    }
    m_pSending.store(nullptr);
    m_dwLastError = error;
    m_pRequest = file;
    SetEvent(m_hDone);
}

void CHttpSessionThread::SetAnswerPrefix(std::size_t maxBytes, std::string marker) {
    m_nPrefixMax = maxBytes;
    m_strPrefixMarker = std::move(marker);
}

void CHttpSessionThread::SetReceiveTimeout(DWORD milliseconds) {
    InternetSetOptionA(*m_pSession, INTERNET_OPTION_RECEIVE_TIMEOUT, &milliseconds, sizeof milliseconds);
}

void CHttpSessionThread::ReadAnswerPrefix(CHttpFile* file) {
    // Runs on the request thread: the caller's thread never waits on the network for an answer,
    // and closing the request (m_pSending) ends a read that a slow server holds up.
    if (m_nPrefixMax == 0)
        return;
    const std::string& marker = m_strPrefixMarker;
    auto markerEnds = [&] {
        const std::size_t n = m_strAnswer.size();
        return n >= marker.size() && m_strAnswer.compare(n - marker.size(), marker.size(), marker) == 0 &&
               (n == marker.size() || m_strAnswer[n - marker.size() - 1] == '\n');
    };
    char block[4096];
    while (m_strAnswer.size() < m_nPrefixMax) {
        // With a marker, byte by byte: not one byte past it may be taken from the open answer.
        const std::size_t want =
            marker.empty() ? std::min(sizeof block, m_nPrefixMax - m_strAnswer.size()) : 1;
        const UINT got = file->Read(block, static_cast<UINT>(want));
        m_strAnswer.append(block, got);
        if (got < want)
            return; // the answer has ended
        if (!marker.empty() && markerEnds())
            return;
    }
    // The bound is reached: the answer is overlong unless it ends exactly here.
    m_bAnswerOverlong = marker.empty() ? file->Read(block, 1) != 0 : true;
}

bool CHttpSessionThread::ReadData(void* destination, unsigned size, unsigned* copied, DWORD* status) {
    *status = 0;
    *copied = 0;
    if (!m_bBusy) {
        if (size == 0) {
            m_dwLastError = ERROR_INVALID_PARAMETER;
            return false;
        }
        JoinWorker(false);
        m_bBusy = 1;
        ResetEvent(m_hDone);
        ResetEvent(m_hGo);
        ResetEvent(m_hStop);
        ResetEvent(m_hArrived);
        m_dwLastError = 0;
        m_nChunkSize = size;
        m_bReadLimited = m_nReadLimit != 0;
        m_nReadLeft = m_nReadLimit;
        m_nReadLimit = 0;
        // Room for a whole chunk and a piece more whatever the chunk size: a reader that sleeps
        // for room always leaves a chunk's bytes to hand out.
        const std::size_t ringBytes =
            std::max<std::size_t>(kReadAheadBytes, std::size_t{size} + kReadPieceMaxBytes);
        if (m_nRingBytes != ringBytes) {
            m_pRing.reset();
            m_nRingBytes = 0;
        }
        if (!m_pRing) {
            m_pRing.reset(new (std::nothrow) BYTE[ringBytes]);
            m_nRingBytes = m_pRing ? ringBytes : 0;
        }
        m_nRingStart = 0;
        m_nRingQueued = 0;
        m_nRoomWanted = 0;
        m_bReaderEnded = false;
        m_bArrivalTold = false;
        m_nNetworkReads = 0;
        m_nChunkLength = 0;
        m_nChunkOffset = 0;
        m_bChunkReady = false;
        m_bReaderWorker = true;
        if (!m_pRing || !StartWorker(&CHttpSessionThread::ReaderThread)) {
            m_dwLastError = ERROR_NOT_ENOUGH_MEMORY;
            m_bReaderEnded = true;
            SetEvent(m_hDone);
        }
        return true;
    }
    std::lock_guard<std::mutex> lock(m_AheadLock);
    if (!m_bChunkReady) {
        if (m_nRingQueued >= m_nChunkSize) {
            m_nChunkLength = m_nChunkSize;
        } else if (m_bReaderEnded) {
            if (m_dwLastError != 0) {
                // Bytes short of a chunk before a failure are not handed out: the read failed.
                *status = 200;
                m_bBusy = 0;
                return false;
            }
            m_nChunkLength = static_cast<unsigned>(m_nRingQueued); // the last chunk
        } else {
            return true; // the next chunk is on its way
        }
        m_bChunkReady = true;
        m_nChunkOffset = 0;
    }
    *status = 200;
    const unsigned n = std::min(m_nChunkLength - m_nChunkOffset, size);
    if (n > 0) {
        // The queued bytes may wrap at the ring's end: at most two copies.
        const std::size_t first = std::min<std::size_t>(n, m_nRingBytes - m_nRingStart);
        auto* out = static_cast<BYTE*>(destination);
        std::memcpy(out, m_pRing.get() + m_nRingStart, first);
        std::memcpy(out + first, m_pRing.get(), n - first);
        m_nRingStart = (m_nRingStart + n) % m_nRingBytes;
        m_nRingQueued -= n;
        if (m_nRoomWanted != 0 && m_nRingBytes - m_nRingQueued >= m_nRoomWanted) {
            // The reader sleeps until a whole piece fits: it is woken once, not for every chunk.
            m_nRoomWanted = 0;
            SetEvent(m_hGo);
        }
    }
    m_nChunkOffset += n;
    *copied = n;
    if (m_nChunkOffset < m_nChunkLength)
        return true; // the rest goes out with the next poll

    m_bChunkReady = false;
    if (m_nChunkLength < m_nChunkSize) {
        m_bBusy = 0;
        return true;
    }
    // The done event tells whether the next chunk is there already.
    if (m_nRingQueued < m_nChunkSize && !m_bReaderEnded)
        ResetEvent(m_hDone);
    return true;
}

unsigned CHttpSessionThread::ArrivingBytes() {
    std::lock_guard<std::mutex> lock(m_AheadLock);
    // The bytes told now are news no more: the arrival event waits for the next ones.
    m_bArrivalTold = false;
    ResetEvent(m_hArrived);
    if (m_bChunkReady)
        return 0;
    return static_cast<unsigned>(std::min<std::size_t>(m_nRingQueued, m_nChunkSize));
}

DWORD CHttpSessionThread::ReaderThread(LPVOID self) {
    static_cast<CHttpSessionThread*>(self)->RunReader();
    return 0;
}

DWORD CHttpSessionThread::ReadNetwork(void* buffer, unsigned size, unsigned* got) {
    ++m_nNetworkReads;
    *got = 0;
    // Through the handle rather than CHttpFile::Read, whose exception drops the count: the bytes
    // that came before a failure are kept, so the whole chunks before it are still handed out.
    const HINTERNET handle = *m_pRequest;
    DWORD available = 0;
    DWORD read = 0;
    // What has come, not `size`: a read that waited for a whole piece would hold back the bytes of
    // an answer that slows down until the piece is full, for minutes at a slow network's pace.
    bool ok = handle != nullptr && InternetQueryDataAvailable(handle, &available, 0, 0);
    if (ok && available != 0) {
        ok = InternetReadFile(handle, buffer, std::min<DWORD>(available, size), &read);
        *got = static_cast<unsigned>(read);
    }
    if (ok)
        return 0;
    const DWORD error = handle != nullptr ? GetLastError() : ERROR_INTERNET_OPERATION_CANCELLED;
    // A close from another thread makes the handle unknown: it is the cancel it stands for.
    if (error == ERROR_INVALID_HANDLE)
        return ERROR_INTERNET_OPERATION_CANCELLED;
    return error != 0 ? error : ERROR_INTERNET_INTERNAL_ERROR;
}

void CHttpSessionThread::RunReader() {
    auto end = [this](DWORD error) {
        std::lock_guard<std::mutex> lock(m_AheadLock);
        if (error != 0)
            m_dwLastError = error;
        m_bReaderEnded = true;
        SetEvent(m_hDone);
        SetEvent(m_hArrived);
    };
    if (!m_pRequest) {
        end(ERROR_INVALID_HANDLE);
        return;
    }
    for (;;) {
        // With a limit, the reader never asks for more than the caller expects: a server that
        // holds the answer open after the data must not hold the last chunk back, nor does a full
        // ring hold back the end of a read that has all its bytes.
        if (m_bReadLimited && m_nReadLeft == 0)
            break;
        unsigned piece = kReadPieceMaxBytes;
        if (m_bReadLimited)
            piece = std::min(piece, m_nReadLeft);
        BYTE* at = nullptr;
        unsigned want = 0;
        {
            std::lock_guard<std::mutex> lock(m_AheadLock);
            if (m_nRingBytes - m_nRingQueued < piece) {
                m_nRoomWanted = piece;
            } else {
                // The piece goes where the queued bytes end, up to the ring's end: a piece that
                // would wrap is cut there, once a turn of the ring.
                const std::size_t pos = (m_nRingStart + m_nRingQueued) % m_nRingBytes;
                want = static_cast<unsigned>(std::min<std::size_t>(piece, m_nRingBytes - pos));
                at = m_pRing.get() + pos;
            }
        }
        if (at == nullptr) {
            // The caller is behind: the reader sleeps until a whole piece fits, or until the stop.
            const HANDLE events[2] = {m_hStop, m_hGo};
            if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
                break;
            continue;
        }
        // Up to a piece, and whatever has come of it: a fast answer fills whole pieces, a slow
        // one's bytes are queued (and counted) as they come. A piece may cross the caller's
        // chunks: a failure keeps the bytes that came before it.
        unsigned read = 0;
        const DWORD error = ReadNetwork(at, want, &read);
        read = std::min(read, want);
        if (m_bReadLimited)
            m_nReadLeft -= read;
        if (read != 0) {
            std::lock_guard<std::mutex> lock(m_AheadLock);
            m_nRingQueued += read;
            if (m_nRingQueued >= m_nChunkSize)
                SetEvent(m_hDone);
            if (!m_bArrivalTold) {
                // Once until the caller counts them: a trickle's every byte wakes no one.
                m_bArrivalTold = true;
                SetEvent(m_hArrived);
            }
        }
        if (error != 0) {
            end(error);
            return;
        }
        if (read == 0)
            break; // the answer has ended
    }
    end(0);
}

void CHttpSessionThread::StopRead() {
    // No byte of the answer is wanted any more: a reader blocked in the network is not waited for,
    // the close makes its read return.
    SetEvent(m_hStop);
    JoinWorker(true);
    if (m_pRequest)
        m_pRequest->Close();
    m_bBusy = 0;
    m_bChunkReady = false;
    m_nRingStart = 0;
    m_nRingQueued = 0;
    m_nChunkLength = 0;
    m_nChunkOffset = 0;
}

void CHttpSessionThread::CloseRequest() {
    JoinWorker(true);
    if (m_pRequest) {
        m_pRequest->Close();
        delete m_pRequest;
        m_pRequest = nullptr;
    }
    m_bBusy = 0;
    m_bChunkReady = false;
    m_pRing.reset();
    m_nRingBytes = 0;
    m_nRingStart = 0;
    m_nRingQueued = 0;
    m_nChunkLength = 0;
    m_nChunkOffset = 0;
}

void CHttpSessionThread::Disconnect() {
    CloseRequest();
    if (m_pConnection) {
        m_pConnection->Close();
        delete m_pConnection;
        m_pConnection = nullptr;
    }
}
