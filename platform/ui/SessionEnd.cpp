// The end of a session from outside the program (see SessionEnd.h).

#include "platform/ui/SessionEnd.h"

#include "platform/base/SystemInfo.h"
#include "platform/ui/ui.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace sdui {
namespace {

// The pipe's write end, which a signal handler may use at any moment: set once, never closed.
std::atomic<int> requestPipe{-1};
std::atomic<int> takenCause{0};
std::atomic<HWND> endWindow{nullptr};
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction before[3];
bool handling = false;

const char* programName() {
    return program_invocation_short_name != nullptr ? program_invocation_short_name : "program";
}

void say(int cause) {
    if (cause == kEndDisplayLost) {
        std::fprintf(stderr, "%s: the display went away: ending as the main window's close does\n",
                     programName());
    } else {
        std::fprintf(stderr, "%s: %s (signal %d): ending as the main window's close does\n", programName(),
                     strsignal(cause), cause);
    }
    std::fflush(stderr);
}

// Takes the requests from the pipe; the first one is posted as the close of the window named, or,
// before there is one, kept for setWindow to post.
void takeRequests(int readEnd) {
    for (;;) {
        int cause = 0;
        const ssize_t n = read(readEnd, &cause, sizeof cause);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != static_cast<ssize_t>(sizeof cause))
            return;
        int none = 0;
        if (cause == 0 || !takenCause.compare_exchange_strong(none, cause))
            continue;
        say(cause);
        if (const HWND window = endWindow.load(); window != nullptr && IsWindow(window))
            PostMessageA(window, WM_CLOSE, 0, 0);
    }
}

// Makes the pipe and its reader once. Never called from a signal handler: the handlers are put in
// place only after it ran.
void startReader() {
    static std::once_flag once;
    std::call_once(once, [] {
        int ends[2] = {-1, -1};
        if (pipe2(ends, O_CLOEXEC) != 0) {
            std::fprintf(stderr, "%s: no pipe for the session's end: %s\n", programName(),
                         std::strerror(errno));
            return;
        }
        // A handler never waits: a pipe too full to take a request holds one already.
        fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
        std::thread(takeRequests, ends[0]).detach();
        requestPipe.store(ends[1]);
    });
}

// Writes the request into the pipe, nothing more (up to PIPE_BUF bytes go in whole).
void writeRequest(int cause) {
    const int fd = requestPipe.load();
    if (fd < 0)
        return;
    const int saved = errno;
    (void)!write(fd, &cause, sizeof cause);
    errno = saved;
}

extern "C" void onEndSignal(int signal) {
    writeRequest(signal);
}

} // namespace

void SessionEnd::handleSignals() {
    startReader();
    // Without the pipe a handler would have nowhere to write: the signals keep their own way.
    if (handling || requestPipe.load() < 0)
        return;
    for (int i = 0; i < 3; ++i) {
        // A signal the program was started to ignore (nohup, a shell's background job for SIGINT)
        // stays ignored.
        if (sigaction(kEndSignals[i], nullptr, &before[i]) != 0 || before[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(kEndSignals[i], &action, nullptr);
    }
    handling = true;
}

void SessionEnd::stopHandlingSignals() {
    if (!handling)
        return;
    for (int i = 0; i < 3; ++i)
        sigaction(kEndSignals[i], &before[i], nullptr);
    handling = false;
}

void SessionEnd::setWindow(HWND window) {
    endWindow.store(window);
    // A request taken before there was a window to close (the thread's loop may not have been
    // there to end either) is posted to the window now; a second close changes nothing.
    if (window != nullptr && takenCause.load() != 0)
        PostMessageA(window, WM_CLOSE, 0, 0);
}

void SessionEnd::request(int cause) {
    if (requestPipe.load() < 0)
        startReader();
    writeRequest(cause);
}

int SessionEnd::cause() {
    return takenCause.load();
}

int SessionEnd::exitStatus(int code) {
    const int cause = takenCause.load();
    if (cause == 0)
        return code;
    return cause == kEndDisplayLost ? 1 : 128 + cause;
}

} // namespace sdui
