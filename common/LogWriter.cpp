#include "common/LogWriter.h"

#include "platform/files/WinFiles.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

namespace {

constexpr size_t kLineBuffer = 1024;

// Process-wide state of the log writer.
struct LogState {
    std::mutex lock;
    char path[MAX_PATH] = {};
    bool enabled = false;
    HANDLE file = INVALID_HANDLE_VALUE;
};

LogState& logState() {
    // Built in static storage and never destroyed: logging may run late, during static
    // destruction, and a module unloaded while the process goes on leaves no heap block behind.
    alignas(LogState) static unsigned char storage[sizeof(LogState)];
    static LogState* state = new (storage) LogState;
    return *state;
}

HANDLE createLogFile(const char* path) {
    return CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

bool writeAll(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

} // namespace

void WriteLog(const char* format, ...) {
    if (format == nullptr)
        return;
    char text[kLineBuffer];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n <= 0)
        return;
    // Room for "\r\n" and the terminator; a longer line is cut on a character boundary.
    size_t length = SdUtf8CutLength(
        std::string_view(text, std::min<size_t>(static_cast<size_t>(n), sizeof text - 1)), sizeof text - 3);
    if (length == 0)
        return;
    std::memcpy(text + length, "\r\n", 3);
    WriteLogLine(logState().path, text);
}

void WriteLogLine(const char* logPath, const char* text) {
    if (logPath == nullptr || text == nullptr)
        return;
    LogState& state = logState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.enabled || state.file == INVALID_HANDLE_VALUE)
        return;

    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "(%d.%02d.%02d %02d:%02d:%02d)", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    SetFilePointer(state.file, 0, nullptr, FILE_END);
    writeAll(state.file, std::string(stamp) + text);

    DWORD high = 0;
    DWORD low = GetFileSize(state.file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return;
    if (high == 0 && low <= kLogRolloverBytes)
        return;

    CloseHandle(state.file);
    state.file = INVALID_HANDLE_VALUE;
    const std::string backup = std::string(logPath) + ".bak";
    MoveFileExA(logPath, backup.c_str(), MOVEFILE_REPLACE_EXISTING);
    state.file = createLogFile(logPath);
    if (state.file == INVALID_HANDLE_VALUE)
        state.enabled = false;
}

// Closes the open log, if any; the caller holds the state's lock.
static void closeLogLocked(LogState& state) {
    if (state.file != INVALID_HANDLE_VALUE)
        CloseHandle(state.file);
    state.file = INVALID_HANDLE_VALUE;
    state.enabled = false;
}

bool OpenLogFile(const char* path) {
    LogState& state = logState();
    std::lock_guard<std::mutex> guard(state.lock);
    closeLogLocked(state);
    state.path[0] = '\0';
    if (path == nullptr || std::strlen(path) >= sizeof state.path)
        return false;
    HANDLE file = createLogFile(path);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::strcpy(state.path, path);
    state.file = file;
    state.enabled = true;
    return true;
}

void CloseLogFile() {
    LogState& state = logState();
    std::lock_guard<std::mutex> guard(state.lock);
    closeLogLocked(state);
}

bool IsLogEnabled() {
    LogState& state = logState();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.enabled && state.file != INVALID_HANDLE_VALUE;
}
