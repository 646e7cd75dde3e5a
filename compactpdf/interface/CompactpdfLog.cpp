#include "compactpdf/interface/CompactpdfLog.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <ostream>
#include <streambuf>

namespace kqlog {
namespace {

struct LogState {
    std::mutex lock;
    std::ofstream file;
    int level = 0;
};

LogState& state() {
    static LogState s;
    return s;
}

void raw(const std::string& text) {
    LogState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.file.is_open()) {
        s.file << text;
        s.file.flush();
    }
}

std::string stamp_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::strftime(text, sizeof text, "(%Y.%m.%d. %H:%M:%S)", &local);
    return text;
}

} // namespace

bool open(const std::string& path) {
    LogState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.file.is_open()) {
        s.file.close();
    }
    s.file.open(path, std::ios::out | std::ios::app | std::ios::binary);
    return s.file.is_open();
}

void close() {
    LogState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.file.is_open()) {
        s.file.close();
    }
}

void set_level(int levelIn) {
    state().level = levelIn;
}
int level() {
    return state().level;
}

void stamp() {
    raw(stamp_text());
}
void write(const std::string& text) {
    raw(text);
}
// The log keeps the line ends of the system it was made for.
void end_line() {
    raw("\r\n");
}

void line(const std::string& text) {
    if (level() >= 1) {
        raw(stamp_text() + text + "\r\n");
    }
}

void detail_line(const std::string& text) {
    if (level() >= 2) {
        raw(stamp_text() + text + "\r\n");
    }
}

namespace {

/// Collects what is streamed into it and writes each finished line as a stamped log line (level 1 or
/// more); below that level the text is dropped.
class LogLineBuffer : public std::streambuf {
protected:
    int overflow(int c) override {
        if (c != traits_type::eof()) {
            take(static_cast<char>(c));
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize n) override {
        for (std::streamsize k = 0; k < n; ++k) {
            take(text[k]);
        }
        return n;
    }

private:
    void take(char c) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (c != '\n') {
            m_pending.push_back(c);
            return;
        }
        std::string text;
        text.swap(m_pending);
        line(text);
    }

    std::mutex m_lock;
    std::string m_pending;
};

} // namespace

std::ostream& report_stream() {
    // Made by the first caller; the exports make it at load, so that it outlives the job finished at unload.
    static LogLineBuffer buffer;
    static std::ostream stream(&buffer);
    return stream;
}

std::string result_name(int32_t code) {
    switch (code) {
    case 0:
        return "";
    case 1:
        return "CANCELED";
    case 256:
        return "INIT_CANCEL_ERROR";
    case 4097:
        return "UNSUPPORT_PARAM";
    case 4098:
        return "NO_DIRECTORY";
    case 4099:
        return "DIRECTORY_OTHER";
    case 4100:
        return "INVALID_C_SPACE";
    case 4101:
        return "INVALID_NUM_P";
    case 4102:
        return "INVALID_BITS";
    case 4103:
        return "INVALID_INTLV";
    case 8192:
        return "INVALID_FORMAT";
    case 8193:
        return "INVALID_FILE";
    case 8196:
        return "UNSUPPORTED_C_SPACE";
    case 8197:
        return "UNSUPPORTED_BITS";
    case 8200:
        return "UNSUPPORTED_COMPRESS";
    case -1:
        return "ETC_ERROR";
    case -2:
        return "SEQUENCE_ERROR";
    case -3:
        return "FILE_CANNOT_OPEN";
    case -4:
        return "FILE_IO_ERROR";
    case -5:
        return "FILE_W_OPEN_ERROR";
    default: {
        char text[48];
        std::snprintf(text, sizeof text, "Unknown error - %d", code);
        return text;
    }
    }
}

void log_result(const std::string& operation, int32_t code, const std::string& detail) {
    if (level() == 0 || code == 0) {
        return;
    }
    raw(stamp_text() + operation + ": " + result_name(code) + " " + detail + "\r\n");
}

} // namespace kqlog
