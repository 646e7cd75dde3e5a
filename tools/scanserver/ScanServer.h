#pragma once
// A scan-server simulator for tests and the demo: an HTTP/1.x listener on 127.0.0.1 that answers
// the scan CGI program and the web-path file the way a scan server does, with scriptable answers.
//
// Answers are NAME=VALUE lines ended by "\n". Each connection carries one request and is closed
// after the answer. Every request (method, path, version, headers, body) is kept in a log.

#include "tools/scanserver/Page.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace scanserver {

/// How an answer is cut short.
enum class Cut {
    None,
    ShortBody,   ///< Content-Length is honest, but the body holds only `cutAfter` bytes of image data
    DropMidBody, ///< Content-Length announces the full answer; the connection closes after `cutAfter` body
                 ///< bytes
    DropBeforeAnswer,  ///< the connection closes without any answer
    ResetBeforeAnswer, ///< the connection is reset (RST) without any answer
};

/// One scripted answer of a command; queued per command and used in order, then the default answer.
struct Reply {
    int result = 0;  ///< Y_RESULT
    int status = 0;  ///< Y_STATUS
    int recover = 0; ///< Y_RECOVER
    int httpStatus = 200;
    int delayMs = 0;       ///< wait before answering
    bool hang = false;     ///< never answer (until the server stops)
    bool notReady = false; ///< READY_*: Y_READY=1; GET_IMAGE: Y_DATA_BYTE=0 without data
    int ready = -1;        ///< READY_*: explicit Y_READY value (-1: the default)
    bool repeat = false;   ///< stays at the head of its queue: every later request gets it too
    Cut cut = Cut::None;
    std::size_t cutAfter = 0;
    int holdOpenMs = 0;           ///< with a cut answer: keep the connection open this long before closing
    int trickleMs = 0;            ///< send the answer one byte at a time, this many ms apart (0: at once)
    bool trickleBodyOnly = false; ///< with trickleMs: the status line and headers go out at once
    std::size_t trickleAfter = 0; ///< with trickleMs: this many bytes of the body (the page's bytes
                                  ///< included) go out at once before the trickle
    std::size_t overAnnounce = 0; ///< Content-Length announces this many bytes more than are sent
    std::size_t chunkBytes = 0;   ///< the body (and image) in chunks of this size ("Transfer-Encoding:
                                  ///< chunked", no Content-Length); 0 sends it whole
    int chunkGapMs = 0;           ///< with chunkBytes: a pause between two chunks
    std::string statusLine;       ///< replaces "HTTP/1.1 <status> <reason>" when not empty
    bool noHead = false;          ///< the body alone, without status line and headers (as HTTP/0.9)
    int interimMs = 0;        ///< before the answer, an interim "102 Processing" answer every this many ms
    int headerLineMs = 0;     ///< after the status line, a header line every this many ms
    int slowHeadMs = 0;       ///< with interimMs or headerLineMs: how long the slow head goes on before
                              ///< the rest of the answer (0: until the server stops)
    std::size_t padBytes = 0; ///< a header line of this many bytes in the head, in each interim answer and
                              ///< in each slow header line
    std::vector<std::string> omit;    ///< keys left out of the answer
    std::vector<std::string> extra;   ///< lines appended to the answer (before the image data)
    std::vector<std::string> headers; ///< header lines added to the head ("Content-Encoding: gzip")
    bool useRaw = false;
    std::string raw; ///< with useRaw: the whole answer body, sent as is
};

/// A reply whose head takes its time: interim answers every `interimMs` or a header line every
/// `headerLineMs` for `forMs` (0: until the server stops), with `padBytes` of padding in each.
inline Reply slowHead(int interimMs, int headerLineMs, int forMs, std::size_t padBytes = 0) {
    Reply r;
    r.interimMs = interimMs;
    r.headerLineMs = headerLineMs;
    r.slowHeadMs = forMs;
    r.padBytes = padBytes;
    return r;
}

/// A request as received.
struct LoggedRequest {
    std::string method;
    std::string path;
    std::string version; ///< "HTTP/1.0" or "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::steady_clock::time_point received; ///< when its last byte had come

    /// Value of the first header of that name (case-insensitive), or "" when absent.
    std::string header(const std::string& name) const;
    /// Value of form field `name` of the body, percent-decoded; false when absent.
    bool field(const std::string& name, std::string* value) const;
    /// The X_COMMAND field of the body, or "" (a GET of a file has none).
    std::string command() const;
};

class ScanServer {
public:
    ScanServer();
    ~ScanServer();
    ScanServer(const ScanServer&) = delete;
    ScanServer& operator=(const ScanServer&) = delete;

    /// Listens on 127.0.0.1:`port` (0 = any free port) and starts serving. False when the socket
    /// cannot be bound; `error` then says why.
    bool start(uint16_t port, std::string* error = nullptr);
    /// Stops serving, ends hanging answers and joins every connection thread.
    void stop();
    uint16_t port() const { return port_; }

    /// Scanner names answered by GET_IIT_LIST.
    void setScanners(std::vector<std::string> names);
    /// Pages on the platen (served again in every job) and in the feeder (each served once).
    void addPlatenPage(Page page);
    void addFeederPage(Page page);
    /// First line of "KQ_WebPath.txt" (default "CGI_PATH=/cgi-bin/VurNetScanCGI.exe").
    void setWebPath(std::string firstLine);
    /// Queues a scripted answer for `command` (a protocol command word, or "KQ_WebPath.txt").
    void script(const std::string& command, Reply reply);
    /// Y_SCAN_AUTHENTIC of BEGIN_JOB answers.
    void setScanAuthentic(int value);
    /// Sends the bytes of page images at no more than this many bytes a second, as a scanner
    /// on a network does (0, the default: as fast as the connection takes them).
    void setImagePace(std::size_t bytesPerSecond);
    /// Reads a script file: lines "platen FILE", "feeder FILE", "scanner NAME", "webpath LINE",
    /// "authentic N", "dpi N" (the resolution of the pages named after it; 0 unknown), or "COMMAND key=value
    /// ..." with keys result, status, recover, http, delay, hang, notready, ready, repeat, hold, cut
    /// (short|drop|close|reset), after, omit (KEY), extra (KEY=VALUE), trickle (ms a byte), tricklebody,
    /// trickleafter (bytes of the body at once),
    /// overannounce (bytes), chunked (bytes a chunk), chunkgap (ms), nohead, interim (ms), headerline (ms),
    /// slowhead (ms), headpad (bytes). Relative file names are taken beside the script. False with `error`
    /// set on a bad line.
    bool loadScript(const std::string& path, std::string* error);

    /// Every request received so far, in arrival order.
    std::vector<LoggedRequest> requests() const;
    /// Requests whose X_COMMAND is `command`.
    std::vector<LoggedRequest> requests(const std::string& command) const;
    /// Appends each request to this file as text, besides keeping it in memory.
    void setLogFile(std::string path);
    /// Waits up to `timeoutMs` until `count` requests of `command` have arrived.
    bool waitFor(const std::string& command, std::size_t count, int timeoutMs) const;
    /// Milliseconds that slow answers (trickled or paced) have waited between their bytes so far,
    /// each wait counted as long as it was meant to be. The server's own clock: a machine that
    /// stalls the process or starves it runs the wall clock ahead of a slow answer, never this.
    long long answerWaitedMs() const;

private:
    struct Answer {
        int httpStatus = 200;
        std::string body;
        // A page's bytes [imageStart, imageStart + imageBytes) follow the body; they are made as
        // they are sent, so a large page starts going out at once.
        std::shared_ptr<const JobPage> image;
        std::size_t imageStart = 0;
        std::size_t imageBytes = 0;
        std::size_t announced = 0; // Content-Length
        std::size_t sendBytes = 0; // bytes of the body and the page actually sent
        Cut cut = Cut::None;
        int holdOpenMs = 0;
        int trickleMs = 0;
        bool trickleBodyOnly = false;
        std::size_t trickleAfter = 0;
        std::string statusLine;
        bool noHead = false;
        int interimMs = 0;
        int headerLineMs = 0;
        int slowHeadMs = 0;
        std::size_t padBytes = 0;
        std::size_t chunkBytes = 0;
        int chunkGapMs = 0;
        std::string headers; // further header lines, each ending in CRLF
    };

    void acceptLoop();
    void serve(int fd);
    Answer answer(const LoggedRequest& request);
    Answer answerCgi(const LoggedRequest& request, const std::string& command, Reply reply);
    /// The page as this job delivers it: the custom or standard paper size asked for cut from its
    /// top-left corner, then resampled to the job's resolution, in the job's colour mode.
    std::shared_ptr<const JobPage> jobPage(const std::shared_ptr<const Page>& source) const;
    /// Sends the answer's page bytes after its body; false when the connection fails.
    bool sendImage(int fd, const Answer& a);
    /// Sends the status line and headers, the body and the page bytes one byte at a time.
    bool sendTrickled(int fd, const std::string& head, const Answer& a);
    /// Sends the status line and headers, then the body and the page bytes in chunks; an answer
    /// cut in the middle goes without its last chunk.
    bool sendChunked(int fd, const std::string& status, const Answer& a);
    /// Sends the head of the answer: at once, or after interim answers, or a line at a time.
    bool sendHead(int fd, const std::string& status, const std::string& rest, const Answer& a);
    bool takeReply(const std::string& command, Reply* reply);
    void logRequest(const LoggedRequest& request);
    bool sleepUnlessStopped(int ms);
    /// sleepUnlessStopped between two pieces of a slow answer, counted in answerWaitedMs.
    bool waitInAnswer(int ms);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    bool stopping_ = false;
    std::thread acceptThread_;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::vector<Worker> workers_;
    std::vector<int> openFds_;

    std::vector<std::string> scanners_{"Scanner-1"};
    // Pages are shared, never copied, by the jobs that serve them.
    std::vector<std::shared_ptr<const Page>> platen_;
    std::vector<std::shared_ptr<const Page>> feeder_;
    std::string webPath_ = "CGI_PATH=/cgi-bin/VurNetScanCGI.exe";
    int authentic_ = 0;
    std::size_t imagePace_ = 0; ///< bytes a second of page images; 0 unpaced
    long long answerWaitedMs_ = 0;
    std::map<std::string, std::deque<Reply>> replies_;
    std::vector<LoggedRequest> log_;
    std::string logFile_;

    // The one server job of the simulator.
    int session_ = 0;
    int colourMode_ = 0;
    unsigned jobDpi_ = 0;       ///< the resolution asked for; 0 when the job named none
    int inputSize_ = 0;         ///< X_INPUTMEDIUMSIZE: 2 a custom size, 3 to 28 standard paper sizes
    unsigned customWidth_ = 0;  ///< X_IMAGE_WIDTH, tenths of a millimetre
    unsigned customHeight_ = 0; ///< X_IMAGE_HEIGHT
    std::deque<std::shared_ptr<const Page>> jobStack_;
    bool hasCurrentPage_ = false;
    std::shared_ptr<const JobPage> currentPage_;
};

} // namespace scanserver
