// A stand-in for the compression library that records the calls the application makes into
// the file named by SD_COMPACTPDF_RECORD, one line a call, and answers what SD_COMPACTPDF_FAIL
// says ("init", "file" or "end" fail with 4097, -3 and 1; "refuse" makes Init answer 4098 before it
// touches its output, as the library refuses a missing configuration folder; "kill" ends the
// process with SIGKILL in the middle of KQMRCPDFFile, as a logout or a power cut may). Otherwise
// KQMRCPDFInit creates its output file and KQMRCPDFFile writes into it, as the library does, so a
// failure leaves a partial PDF. While it writes, KQMRCPDFFile records what it sees under each of
// the paths SD_COMPACTPDF_WATCH names (separated by "|"): "Sees <path> absent", or the file's text
// with its line breaks written as "\n".

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>

#include "compactpdf/interface/KQMRCPDF.h"

namespace {

std::FILE* gOutput = nullptr;

void record(const std::string& line) {
    const char* path = std::getenv("SD_COMPACTPDF_RECORD");
    if (path == nullptr)
        return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// One line a watched path: what the application left there while the conversion writes.
void recordWatched() {
    const char* watch = std::getenv("SD_COMPACTPDF_WATCH");
    if (watch == nullptr)
        return;
    const std::string paths(watch);
    size_t start = 0;
    while (start <= paths.size()) {
        const size_t end = std::min(paths.find('|', start), paths.size());
        const std::string path = paths.substr(start, end - start);
        start = end + 1;
        if (path.empty())
            continue;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) {
            record("Sees " + path + " absent");
            continue;
        }
        std::string text;
        for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f))
            text += c == '\n' ? std::string("\\n") : std::string(1, static_cast<char>(c));
        std::fclose(f);
        record("Sees " + path + " " + text);
    }
}

bool failing(const char* step) {
    const char* fail = std::getenv("SD_COMPACTPDF_FAIL");
    return fail != nullptr && std::string(fail) == step;
}

} // namespace

extern "C" int KQMRCPDFInit(const char* path, int format, ...) {
    std::string line = "Init " + std::string(path) + " " + std::to_string(format);
    va_list args;
    va_start(args, format);
    while (const int* kind = va_arg(args, const int*)) {
        if (*kind == 1) {
            const auto* h = reinterpret_cast<const KQPDFHeader*>(kind);
            line += " {1,'" + std::string(h->author) + "','" + h->keywords + "','" + h->title + "','" +
                    h->creator + "'," + std::to_string(h->fit_window) + "," + std::to_string(h->thumbnail) +
                    "}";
        } else if (*kind == 2) {
            line += " {2,'" + std::string(reinterpret_cast<const KQCfgDirectory*>(kind)->cfg_dir) + "'}";
        } else {
            line += " {" + std::to_string(*kind) + "}";
        }
    }
    va_end(args);
    record(line);
    if (failing("refuse"))
        return 4098;
    std::string output(path);
    for (char& c : output) {
        if (c == '\\')
            c = '/';
    }
    gOutput = std::fopen(output.c_str(), "wb");
    if (gOutput != nullptr)
        std::fputs("%PDF-1.4\n", gOutput);
    return failing("init") ? 4097 : 0;
}

extern "C" int KQMRCPDFFile(const char* path, KQProgressCallback progress, ...) {
    std::string line = "File " + std::string(path) + (progress == nullptr ? " null" : " callback");
    va_list args;
    va_start(args, progress);
    while (const int* kind = va_arg(args, const int*)) {
        // The application passes one record of kind 0, laid out as the level correction's.
        const auto* r = reinterpret_cast<const KQAutoLevel*>(kind);
        line += " {" + std::to_string(r->kind);
        for (int32_t v : {r->blevel, r->wlevel, r->blstar, r->wlstar, r->method})
            line += "," + std::to_string(v);
        line += "}";
    }
    va_end(args);
    record(line);
    if (gOutput != nullptr)
        std::fputs("1 0 obj\n", gOutput);
    recordWatched();
    if (failing("kill")) {
        // Half a PDF on the disk, then the end no program sees coming.
        if (gOutput != nullptr)
            std::fflush(gOutput);
        std::raise(SIGKILL);
    }
    return failing("file") ? -3 : 0;
}

extern "C" int KQMRCPDFEnd(void) {
    record("End");
    if (gOutput != nullptr) {
        std::fputs("%%EOF\n", gOutput);
        std::fclose(gOutput);
        gOutput = nullptr;
    }
    return failing("end") ? 1 : 0;
}
