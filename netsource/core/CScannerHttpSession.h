#pragma once
// The scan-server protocol over the request engine: every command is a form-encoded POST to the
// scan CGI program whose answer is NAME=VALUE lines. Each command is a poll: the job calls it
// again and again with the same arguments; the first call starts the request, later calls answer
// true with *status 0 while it runs, and once it has completed the call parses the answer, applies
// the retry rule and answers true with *status 200 (done) or false (failed). Whether a command the
// server wants asked again is asked again, and after which pause, is the owner's rule
// (CScanSessionOwner::AskAgain), the one every wait of a job follows.
//
// On failure *status tells the cause: 0 for a transport failure (LastError() holds the WinInet
// error), the HTTP status for an answer other than 200, and 200 for a refusal by the server
// (YResult(), YStatus(), YRecover() hold its codes) or a cancel during recovery
// (EndedByCancel()).
//
// Every value of a form body is percent-encoded (UrlEncode), so the server decodes exactly the
// text that was given, whatever bytes it holds.

#include <cstddef>
#include <string>
#include <vector>

#include "netsource/core/CHttpSessionThread.h"
#include "netsource/core/CScanSessionOwner.h"

/// The values of a BEGIN_JOB body, in the order they are sent.
struct CBeginJobFields {
    std::string client;   ///< GetClientId()
    std::string userName; ///< the log-on user name in the ANSI code page (sent as UTF-8)
    std::string password;
    int paperPlace = 0; ///< 0 platen glass, 1 document feeder
    std::string iitName;
    bool authMode = false;
    std::string authId;
    int scanFace = 0; ///< sent only with the document feeder, else 0
    int colorMode = 0;
    int resolution = 0;
    int inputMediumSize = 0;
    int imageWidth = 0;  ///< tenths of a millimetre
    int imageHeight = 0; ///< tenths of a millimetre
    int inputMediumMix = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    int sharpness = 0;
    int enableBackground = 0;
    int bleedthroughRemoval = 0;
    int photographs = 0;
    int imageMode = 0;
    int isotropic = 0;
    int edgeErase = 0; ///< millimetres
    int outputMediumSize = 0;
};

class CScannerHttpSession : public CHttpSessionThread {
public:
    static constexpr const char* kUserAgent = "QVRN-TWAIN(Ver3.0)";
    static constexpr const char* kCgiPath = "/cgi-bin/VurNetScanCGI.exe";
    static constexpr unsigned kLanguageString = 19;
    /// The most bytes of an answer's text (a whole text answer, or an image answer's lines before
    /// its data) that are read; a longer answer is malformed.
    static constexpr std::size_t kMaxAnswerBytes = 64 * 1024;
    /// Y_RESULT of READY_SCANPAGE when the feeder has no paper: with Y_RECOVER 1 the end of the
    /// feeder's stack, never asked again.
    static constexpr int kFeederEmpty = 16409;

    /// `owner` (may be null) is asked for cancel, status line and strings.
    CScannerHttpSession(CScanSessionOwner* owner, LPCSTR userAgent, LPCSTR proxy);
    ~CScannerHttpSession() override = default;

    /// Names "Y_IIT_NAME_1", "Y_IIT_NAME_2", … in key order; a name key counts only when its number
    /// is the next expected one.
    bool GetIitList(std::vector<std::string>* names, DWORD* status);
    /// *session receives Y_SESSION (-1 when the answer has none); *scanAuthentic Y_SCAN_AUTHENTIC. A
    /// session below 0 or beyond the int range fails as a transport failure with
    /// ERROR_HTTP_INVALID_SERVER_RESPONSE: no request could name it. The server has opened a job
    /// all the same; OpenedSession tells under which text.
    bool BeginJob(const CBeginJobFields& fields, int* session, int* scanAuthentic, DWORD* status);
    /// The Y_SESSION value exactly as the server wrote it, when the last BEGIN_JOB answer read
    /// opened a job: not a refusal (Y_RESULT 0), with a whole Y_SESSION line, whatever else it
    /// holds, a number no int carries included. False when no such answer has come since the last
    /// BEGIN_JOB started (none yet, a transport failure, a refusal, no Y_SESSION, the line cut off).
    bool OpenedSession(std::string* text) const;
    /// *ready receives Y_READY (0 ready, 1 or 2 not yet). An answer without a refusal that lacks
    /// Y_READY, or whose Y_READY is not one of the states the protocol has (0, 1, 2), fails as a
    /// transport failure with ERROR_HTTP_INVALID_SERVER_RESPONSE (as for ReadyScanPage).
    bool ReadyBeginJob(int session, int* ready, DWORD* status);
    /// *ready receives Y_READY (0 page ready, 1 not ready, 2 stopping), the page size in pixels; any
    /// other state fails as for ReadyBeginJob.
    /// Y_RESULT 16409 (the feeder is empty) is never retried and fails.
    bool ReadyScanPage(int session, int* ready, unsigned* width, unsigned* height, DWORD* status);
    /// *pageBytes receives Y_ROWBYTES, the byte count of the whole page; a count below 0 or beyond
    /// the int range, or an answer with no key of the protocol at all (neither Y_RESULT nor
    /// Y_ROWBYTES), fails as a transport failure with ERROR_HTTP_INVALID_SERVER_RESPONSE.
    bool BeginGetImage(int session, unsigned* pageBytes, DWORD* status);
    /// Asks for image bytes. An answer without data yet (Y_DATA_BYTE 0) is asked again as long as the
    /// owner's retry rule says so (the owner says in its window that the image is awaited). On success
    /// *dataBytes is Y_DATA_BYTE and the open request is positioned at the first image byte, to be read with
    /// ReadData; an answer that never reaches Y_IMAGE_DATA fails as a transport failure with
    /// ERROR_HTTP_INVALID_SERVER_RESPONSE, as does any answer longer than kMaxAnswerBytes, a text answer
    /// whose last line was cut off, or a Y_DATA_BYTE below 0 or beyond the int range.
    bool GetImage(int session, int plane, unsigned startByte, unsigned requiredBytes, unsigned* dataBytes,
                  DWORD* status);
    /// "X_PROTOCOL=140&X_COMMAND=<command>&X_SESSION=<session>" with no keys of its own.
    bool SendCommand(LPCSTR command, int session, DWORD* status) {
        return SendCommand(command, std::to_string(session), status);
    }
    /// The same with the session as text (encoded by UrlEncode): the commands that end a job name
    /// it as the server wrote it, even when no int carries it.
    bool SendCommand(LPCSTR command, const std::string& session, DWORD* status);
    bool BeginScanPage(int session, DWORD* status) { return SendCommand("BEGIN_SCANPAGE", session, status); }
    template <typename Session> bool CancelBeginJob(const Session& session, DWORD* status) {
        return SendCommand("CANCEL_BEGIN_JOB", session, status);
    }
    template <typename Session> bool CancelScanPage(const Session& session, DWORD* status) {
        return SendCommand("CANCEL_SCANPAGE", session, status);
    }
    template <typename Session> bool CancelGetImage(const Session& session, DWORD* status) {
        return SendCommand("CANCEL_GET_IMAGE", session, status);
    }
    template <typename Session> bool EndJob(const Session& session, DWORD* status) {
        return SendCommand("END_JOB", session, status);
    }

    int YStatus() const { return m_nYStatus; }
    int YResult() const { return m_nYResult; }
    int YRecover() const { return m_nYRecover; }
    /// True while a command has started and not yet ended.
    bool IsCommandRunning() const { return m_bCommandRunning; }
    /// True when the last command failed because the server still asked for a retry (or still had
    /// no image data) when the owner's retry rule would not ask again.
    bool RetriesRanOut() const { return m_bRetriesRanOut; }
    /// True when the last command ended because the job was cancelled while the server asked for a retry.
    bool EndedByCancel() const { return m_bEndedByCancel; }
    /// Ends a running command at once (its request is closed), so that another can start.
    void AbortCommand();

    /// Shows the text of the last server result in the owner's status line, or clears it.
    void ShowStatus(bool show);
    void ClearStatus() { ShowStatus(false); }

    /// The request header block with the language of string 19 ("Japanese" when the owner has none).
    std::string GetRequestHeaders() const;
    static std::string RequestHeaders(const std::string& language);
    /// Percent-encodes (as "%XX", upper-case hexadecimal) every byte below 0x21 or above 0x7E and
    /// "%", "&", "=", "+"; a double-byte character of the ANSI code page is encoded whole.
    static std::string UrlEncode(const std::string& text);
    /// Converts text of the ANSI code page to UTF-8 without touching any process-wide setting;
    /// empty when the text is not valid in that code page.
    static std::string ToUtf8(const std::string& text);
    /// "2-" followed by the platform ("WinNT", …), the service-pack text and "(major.minor.build)".
    static std::string GetClientId();
    /// The complete BEGIN_JOB body with every text value encoded.
    static std::string BeginJobBody(const CBeginJobFields& fields);
    /// Replaces %d by the values in turn and %% by %; other text is copied.
    static std::string FormatInts(const std::string& format, int first, int second);

    /// The pause between a refused answer and its retry (500 ms; tests shorten it).
    void SetRetryPause(DWORD milliseconds) { m_dwRetryPauseMs = milliseconds; }
    /// The status line shown while an image answer has no data yet.
    static constexpr unsigned kAwaitingImageString = 23060;

private:
    enum class Command { IitList, BeginJob, ReadyBeginJob, ReadyScanPage, BeginGetImage, GetImage, Plain };
    struct Answer {
        std::vector<std::string> names;
        int session = -1, scanAuthentic = 0, ready = -1;
        unsigned width = 0, height = 0, rowBytes = 0, dataBytes = 0;
        bool dataBytesSeen = false, imageReached = false;
        bool cutOff = false;      ///< the last line of a text answer has no line feed
        bool malformed = false;   ///< a byte count below 0 or beyond the int range, a state that is no
                                  ///< int, an overlong line
        bool readySeen = false;   ///< the answer has a Y_READY line
        bool parsed = false;      ///< the answer was read (the command's request has completed)
        bool sessionSeen = false; ///< the answer has a whole Y_SESSION line
        std::string sessionText;  ///< its value as written
        bool keySeen = false;     ///< the answer has a line with a key of the protocol for its command
    };
    static void ReadReady(const std::string& value, Answer* answer);

    bool Poll(Command command, const std::string& body, DWORD* status, Answer* answer);
    bool ParseLines(Command command, Answer* answer);
    bool ParseImageHeader(Answer* answer);
    /// Reads one line (without its line end) of at most a few KiB; false at the end of the answer
    /// and for an overlong line (m_bLineOverlong), which makes the answer malformed.
    bool ReadLine(std::string* line);
    /// One byte of the answer: from the bytes put in place of the request when there are some, else from
    /// the open request; false at the end of the answer or without a request.
    bool ReadByte(char* c);
    void ApplyCommon(const std::string& key, const std::string& value);
    void EndCommand(bool keepRequest);
    /// The owner's retry rule (without an owner: after the pause, within the default bound of asks).
    bool AskAgain(CScanSessionOwner::AskReason reason);
    bool Cancelled() const;

    CScanSessionOwner* m_pOwner;
    int m_nYStatus = 0;
    int m_nYResult = 0;
    int m_nYRecover = 0;
    bool m_bCommandRunning = false;
    bool m_bEndedByCancel = false;
    bool m_bRetriesRanOut = false;
    unsigned m_nAsked = 0;         // answers of the running command that asked for another ask
    bool m_bSessionOpened = false; // the last BEGIN_JOB answer opened a job under m_strOpenedSession
    std::string m_strOpenedSession;
    std::string m_strBody;
    std::string m_strHeaders;
    DWORD m_dwRetryPauseMs = 500;
    // Answer bytes read in place of the open request (set only by the parser's test hook).
    const std::string* m_pAnswerBytes = nullptr;
    std::size_t m_nAnswerOffset = 0;
    bool m_bLineEnded = false;    // the last line ReadLine read ended with its line feed
    bool m_bLineOverlong = false; // the last line ReadLine read went on past the bound

    // Feeds answer bytes to the parsers without a server (unit tests and the fuzz target).
    friend class CScannerHttpSessionTestHook;
};
