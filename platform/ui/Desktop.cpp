// The desktop's other processes. Each process with a top-level window listens on a Unix socket in
// the abstract namespace named after its desktop and its process id (so nothing is left behind
// when it ends); another process lists those sockets (/proc/net/unix), asks each in turn for a
// window of a class and name, and asks the one that has it to show the window or bring it forward.
// A request is a few fields ended by NUL bytes; the answer a number.

#include "platform/ui/Desktop_internal.h"

#include "platform/base/SystemInfo.h"
#include "platform/files/KnownFolders.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sdui {

namespace {

// How long a request waits for the other process's answer: its listener answers from a thread of
// its own, so only a process that is stopped keeps the asker waiting this long.
constexpr int kAnswerWaitMs = 3000;

// The desktop's name in socket names: the user, and a hash of the display, the runtime folder and
// the Windows folder.
std::string desktopName() {
    static const std::string name = [] {
        char windows[4096] = {};
        GetWindowsDirectoryA(windows, sizeof windows);
        const char* display = std::getenv("DISPLAY");
        const std::string key =
            std::string(display != nullptr ? display : "") + '\n' + SdRuntimeFolder() + '\n' + windows;
        uint64_t hash = 1469598103934665603ull; // FNV-1a
        for (unsigned char c : key) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
        char text[64];
        std::snprintf(text, sizeof text, "sdplatform-desktop-%u-%016llx-", static_cast<unsigned>(getuid()),
                      static_cast<unsigned long long>(hash));
        return std::string(text);
    }();
    return name;
}

// The abstract socket address of a process of the desktop.
socklen_t addressOf(DWORD pid, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    const std::string name = desktopName() + std::to_string(pid);
    address.sun_path[0] = '\0';
    name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// The ids of the desktop's other processes that listen, from the kernel's list of Unix sockets.
std::vector<DWORD> listeners() {
    std::vector<DWORD> out;
    std::ifstream list("/proc/net/unix");
    const std::string prefix = "@" + desktopName();
    std::string line;
    std::set<DWORD> seen;
    while (std::getline(list, line)) {
        const size_t at = line.find(prefix);
        if (at == std::string::npos)
            continue;
        const std::string digits = line.substr(at + prefix.size());
        char* end = nullptr;
        const unsigned long pid = std::strtoul(digits.c_str(), &end, 10);
        if (end == digits.c_str() || (*end != '\0' && *end != ' '))
            continue;
        if (pid != GetCurrentProcessId() && seen.insert(static_cast<DWORD>(pid)).second)
            out.push_back(static_cast<DWORD>(pid));
    }
    return out;
}

// Sends the fields to the process and answers the number it gives back; -1 when it does not answer.
long long ask(DWORD pid, const std::vector<std::string>& fields) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    const socklen_t length = addressOf(pid, address);
    long long answer = -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
        std::string request;
        for (const std::string& field : fields)
            request += field + '\0';
        bool sent = true;
        for (size_t done = 0; sent && done < request.size();) {
            const ssize_t n = send(fd, request.data() + done, request.size() - done, MSG_NOSIGNAL);
            sent = n > 0 || (n < 0 && errno == EINTR);
            done += n > 0 ? static_cast<size_t>(n) : 0;
        }
        shutdown(fd, SHUT_WR);
        std::string reply;
        char buffer[64];
        pollfd wait{fd, POLLIN, 0};
        while (sent && poll(&wait, 1, kAnswerWaitMs) > 0) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            reply.append(buffer, static_cast<size_t>(n));
        }
        if (!reply.empty())
            answer = std::strtoll(reply.c_str(), nullptr, 10);
    }
    close(fd);
    return answer;
}

struct Elsewhere {
    DWORD pid = 0;
    unsigned long long window = 0; // the handle in its own process
};

std::mutex& elsewhereLock() {
    static auto* lock = new std::mutex();
    return *lock;
}

// Handles that stand for other processes' windows: odd values, which this process's own handles
// never are.
std::map<HWND, Elsewhere>& elsewhere() {
    static auto* table = new std::map<HWND, Elsewhere>();
    return *table;
}

HWND standIn(const Elsewhere& window) {
    std::lock_guard<std::mutex> lock(elsewhereLock());
    for (const auto& [handle, known] : elsewhere()) {
        if (known.pid == window.pid && known.window == window.window)
            return handle;
    }
    const HWND handle = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7F000001u + 2 * elsewhere().size()));
    elsewhere()[handle] = window;
    return handle;
}

// A field that may be null: "-" for none, "=" before a value.
std::string optional(LPCSTR text) {
    return text == nullptr ? std::string("-") : "=" + std::string(text);
}

// One request of another process, answered on its connection.
void answer(int fd) {
    std::string request;
    char buffer[512];
    pollfd wait{fd, POLLIN, 0};
    while (request.size() < 65536 && poll(&wait, 1, kAnswerWaitMs) > 0) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        request.append(buffer, static_cast<size_t>(n));
    }
    std::vector<std::string> fields;
    for (size_t start = 0; start < request.size();) {
        const size_t end = request.find('\0', start);
        if (end == std::string::npos)
            break;
        fields.push_back(request.substr(start, end - start));
        start = end + 1;
    }
    long long result = 0;
    auto value = [](const std::string& field) -> const char* {
        return field.empty() || field[0] != '=' ? nullptr : field.c_str() + 1;
    };
    if (fields.size() == 3 && fields[0] == "find") {
        result = static_cast<long long>(
            reinterpret_cast<uintptr_t>(findLocalWindow(value(fields[1]), value(fields[2]))));
    } else if (fields.size() == 3 && fields[0] == "show") {
        const HWND hwnd =
            reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(fields[1].c_str(), nullptr, 10)));
        const int command = std::atoi(fields[2].c_str());
        // Only a top-level window of this process; its own thread shows it.
        if (IsWindow(hwnd) && !(GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD))
            result = PostMessageA(hwnd, showRequestMessage(), static_cast<WPARAM>(command), 0) ? 1 : 0;
    }
    const std::string reply = std::to_string(result);
    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
}

// The listener: a socket and a thread that answers on it while the process has a top-level window.
// It stops when the last one goes (so that a library whose windows are all gone leaves no thread
// of its own behind) and starts again with the next one.
struct Listener {
    std::mutex lock;
    bool wanted = false;  // the process has a top-level window
    bool running = false; // the thread is up (it owns fd then)
    int fd = -1;
    int wake = -1; // an eventfd that tells the thread to look at `wanted`
};

Listener& listener() {
    static auto* state = new Listener();
    return *state;
}

void serve() {
    Listener& l = listener();
    const int fd = l.fd;
    while (true) {
        pollfd waits[2] = {{fd, POLLIN, 0}, {l.wake, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            waits[0].revents = POLLERR;
        }
        const bool broken = (waits[0].revents & (POLLERR | POLLNVAL)) != 0;
        if ((waits[1].revents & POLLIN) || broken) {
            uint64_t count = 0;
            if (waits[1].revents & POLLIN)
                (void)!read(l.wake, &count, sizeof count);
            std::lock_guard<std::mutex> guard(l.lock);
            if (!l.wanted || broken) {
                close(fd);
                l.fd = -1;
                l.running = false;
                return;
            }
            continue;
        }
        if (waits[0].revents & POLLIN) {
            const int peer = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer >= 0) {
                answer(peer);
                close(peer);
            }
        }
    }
}

bool anyTopLevelWindow() {
    auto all = ws().all();
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    for (const auto& w : all) {
        if (!(w->style & WS_CHILD) && !w->destroying)
            return true;
    }
    return false;
}

} // namespace

void raiseOnDisplay(HWND hwnd) {
    // Only when the program shows its windows: the presenter's library is loaded then (its
    // windows are known by the handle's value).
    void* library = dlopen("libplatform_sdl.so", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return;
    using Activate = void (*)(uint32_t);
    if (auto activate = reinterpret_cast<Activate>(dlsym(library, "sdPresenterActivate")))
        activate(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)));
    dlclose(library);
}

UINT showRequestMessage() {
    static const UINT message = RegisterWindowMessageA("SdPlatformDesktopShowRequest");
    return message;
}

void shareWindows() {
    showRequestMessage(); // registered before a request can need it
    Listener& l = listener();
    std::lock_guard<std::mutex> guard(l.lock);
    l.wanted = true;
    if (l.running)
        return;
    if (l.wake < 0)
        l.wake = eventfd(0, EFD_CLOEXEC);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || l.wake < 0) {
        if (fd >= 0)
            close(fd);
        return;
    }
    sockaddr_un address{};
    const socklen_t length = addressOf(GetCurrentProcessId(), address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0) {
        close(fd);
        return;
    }
    l.fd = fd;
    l.running = true;
    std::thread(serve).detach();
}

void unshareWindowsWhenNoneLeft() {
    Listener& l = listener();
    std::lock_guard<std::mutex> guard(l.lock);
    if (!l.running || anyTopLevelWindow())
        return;
    l.wanted = false;
    const uint64_t one = 1;
    (void)!write(l.wake, &one, sizeof one);
}

HWND findLocalWindow(LPCSTR className, LPCSTR windowName) {
    auto all = ws().all();
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        const auto& w = *it;
        if ((w->style & WS_CHILD) || w->destroying)
            continue;
        if (className != nullptr && strcasecmp(className, w->windowClass->name.c_str()) != 0)
            continue;
        if (windowName != nullptr && w->text != windowName)
            continue;
        return w->hwnd;
    }
    return nullptr;
}

HWND findWindowElsewhere(LPCSTR className, LPCSTR windowName) {
    for (DWORD pid : listeners()) {
        const long long found = ask(pid, {"find", optional(className), optional(windowName)});
        if (found > 0)
            return standIn(Elsewhere{pid, static_cast<unsigned long long>(found)});
    }
    return nullptr;
}

bool windowElsewhere(HWND hwnd, DWORD* processId) {
    std::lock_guard<std::mutex> lock(elsewhereLock());
    const auto found = elsewhere().find(hwnd);
    if (found == elsewhere().end())
        return false;
    if (processId != nullptr)
        *processId = found->second.pid;
    return true;
}

bool showWindowElsewhere(HWND hwnd, int command) {
    Elsewhere window;
    {
        std::lock_guard<std::mutex> lock(elsewhereLock());
        const auto found = elsewhere().find(hwnd);
        if (found == elsewhere().end())
            return false;
        window = found->second;
    }
    return ask(window.pid, {"show", std::to_string(window.window), std::to_string(command)}) == 1;
}

} // namespace sdui
