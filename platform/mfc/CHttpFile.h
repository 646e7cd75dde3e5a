#pragma once
// The class library's HTTP request file: made by CHttpConnection::OpenRequest, owned by the
// caller. Sending and reading throw CInternetException* on failure. Close may be called from
// another thread than a blocked Read: the read then returns by throwing
// ERROR_INTERNET_OPERATION_CANCELLED.

#include <atomic>
#include <cstddef>
#include <string>

#include "platform/base/WinTypes.h"
#include "platform/inet/inet.h"

class CHttpConnection;

class CHttpFile {
public:
    /// Takes ownership of an open request handle.
    CHttpFile(HINTERNET request, CHttpConnection* connection, LPCSTR object, LPCSTR verb, DWORD_PTR context);
    virtual ~CHttpFile();
    CHttpFile(const CHttpFile&) = delete;
    CHttpFile& operator=(const CHttpFile&) = delete;

    /// Adds CR LF separated header lines; `length` -1 means a terminated string. FALSE on failure.
    BOOL AddRequestHeaders(LPCSTR headers, DWORD flags = HTTP_ADDREQ_FLAG_ADD_IF_NEW, int length = -1);
    /// Sends the request with an optional body and waits for the answer's headers.
    BOOL SendRequest(LPCSTR headers = nullptr, DWORD headersLength = 0, LPVOID optional = nullptr,
                     DWORD optionalLength = 0);
    /// Starts a request whose body of `totalLength` bytes follows by Write.
    BOOL SendRequestEx(DWORD totalLength, DWORD flags = HSR_INITIATE, DWORD_PTR context = 1);
    void Write(const void* buffer, UINT count);
    /// Ends a request started by SendRequestEx and waits for the answer's headers.
    BOOL EndRequest(DWORD flags = 0, LPINTERNET_BUFFERSA buffersOut = nullptr, DWORD_PTR context = 1);

    /// The answer's status code; FALSE before an answer has arrived.
    BOOL QueryInfoStatusCode(DWORD& statusCode) const;
    BOOL QueryInfo(DWORD infoLevel, LPSTR buffer, LPDWORD length, LPDWORD index = nullptr) const;

    /// Reads up to `count` bytes; fewer only at the end of the answer (0 there).
    UINT Read(void* buffer, UINT count);
    /// Reads one line into `buffer` with its line feed, cut to `maxChars` - 1 characters; null at
    /// the end of the answer.
    LPSTR ReadString(LPSTR buffer, UINT maxChars);
    /// Reads one line as ReadLine does; FALSE at the end of the answer. An overlong line throws
    /// ERROR_HTTP_INVALID_SERVER_RESPONSE, so an answer never costs more than the bound.
    BOOL ReadString(std::string& line, std::size_t maxChars = kMaxLineChars);

    /// The longest line ReadString takes by default.
    static constexpr std::size_t kMaxLineChars = 4096;

    /// How ReadLine stopped.
    enum class LineEnd {
        LineFeed,    ///< the line ended with its line feed
        AnswerEnded, ///< the answer ended inside the line (a last line without a line feed)
        Nothing,     ///< the answer had ended before the line: no byte was read
        Overlong,    ///< the line went on past the bound; `line` is emptied
    };
    /// The one rule for the lines of an answer: bytes up to "\n" taken one at a time from `next`
    /// (a callable `bool(char*)`, false at the end of the answer), without the line end ("\n" or
    /// "\r\n"). A line longer than `maxChars` is not read on: it is no line of an answer, and the
    /// caller fails the answer as malformed; at most `maxChars` + 2 bytes are taken.
    template <class NextByte>
    static LineEnd ReadLine(NextByte&& next, std::string& line, std::size_t maxChars) {
        line.clear();
        bool any = false;
        char c;
        LineEnd end = LineEnd::AnswerEnded;
        while (next(&c)) {
            any = true;
            if (c == '\n') {
                end = LineEnd::LineFeed;
                break;
            }
            // One byte past the bound is room for the "\r" of a line end.
            if (line.size() > maxChars) {
                line.clear();
                return LineEnd::Overlong;
            }
            line += c;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > maxChars) {
            line.clear();
            return LineEnd::Overlong;
        }
        return any ? end : LineEnd::Nothing;
    }

    virtual void Close();

    const std::string& GetObject() const { return m_strObject; }
    const std::string& GetVerb() const { return m_strVerb; }
    CHttpConnection* GetConnection() const { return m_pConnection; }
    operator HINTERNET() const { return m_hFile.load(); }

private:
    std::atomic<HINTERNET> m_hFile;
    CHttpConnection* m_pConnection;
    std::string m_strObject;
    std::string m_strVerb;
    DWORD_PTR m_dwContext;
};
