#include "compactpdf/interface/CompactpdfLog.h"

#include "compactpdf/interface/KQMRCPDF.h"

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
    case KQ_SUCCESS:
        return "";
    case KQ_CANCELED:
        return "CANCELED";
    case KQ_INIT_CANCEL_ERROR:
        return "INIT_CANCEL_ERROR";
    case KQ_UNSUPPORT_PARAM:
        return "UNSUPPORT_PARAM";
    case KQ_NO_DIRECTORY:
        return "NO_DIRECTORY";
    case KQ_DIRECTORY_OTHER:
        return "DIRECTORY_OTHER";
    case KQ_INVALID_C_SPACE:
        return "INVALID_C_SPACE";
    case KQ_INVALID_NUM_P:
        return "INVALID_NUM_P";
    case KQ_INVALID_BITS:
        return "INVALID_BITS";
    case KQ_INVALID_INTLV:
        return "INVALID_INTLV";
    case KQ_INVALID_FORMAT:
        return "INVALID_FORMAT";
    case KQ_INVALID_FILE:
        return "INVALID_FILE";
    case KQ_UNSUPPORTED_C_SPACE:
        return "UNSUPPORTED_C_SPACE";
    case KQ_UNSUPPORTED_BITS:
        return "UNSUPPORTED_BITS";
    case KQ_UNSUPPORTED_COMPRESS:
        return "UNSUPPORTED_COMPRESS";
    case KQ_ETC_ERROR:
        return "ETC_ERROR";
    case KQ_SEQUENCE_ERROR:
        return "SEQUENCE_ERROR";
    case KQ_FILE_CANNOT_OPEN:
        return "FILE_CANNOT_OPEN";
    case KQ_FILE_IO_ERROR:
        return "FILE_IO_ERROR";
    case KQ_FILE_W_OPEN_ERROR:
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
