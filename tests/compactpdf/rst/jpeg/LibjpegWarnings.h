#pragma once

// libjpeg as the oracle of damaged JPEG data: a whole decode of a stream in memory through an error
// manager that counts the library's warnings ("Corrupt JPEG data: ...") and turns its errors into an
// answer instead of an exit.

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>
// jmorecfg.h defines TRUE and FALSE as macros; the platform's constants of those names
// (platform/base/WinTypes.h) may follow in one unity batch, so they are undefined here.
#undef TRUE
#undef FALSE

namespace jpegtest {

/// What libjpeg made of a stream: it failed (an error stopped it), or it decoded every line with this many
/// warnings; the text of the first message.
struct LibjpegVerdict {
    bool failed = false;
    int warnings = 0;
    std::string first_message;
    /// libjpeg says the data is damaged.
    bool damaged() const { return failed || warnings > 0; }
};

namespace libjpeg_detail {

struct CountingErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    LibjpegVerdict* verdict;
};

inline void note_message(j_common_ptr info) {
    auto* errors = reinterpret_cast<CountingErrors*>(info->err);
    if (errors->verdict->first_message.empty()) {
        char text[JMSG_LENGTH_MAX];
        (*info->err->format_message)(info, text);
        errors->verdict->first_message = text;
    }
}

inline void count_message(j_common_ptr info, int level) {
    // Level -1 is a warning (corrupt data); levels 0 and above are trace messages.
    if (level < 0) {
        ++reinterpret_cast<CountingErrors*>(info->err)->verdict->warnings;
        note_message(info);
    }
}

[[noreturn]] inline void stop(j_common_ptr info) {
    auto* errors = reinterpret_cast<CountingErrors*>(info->err);
    errors->verdict->failed = true;
    note_message(info);
    std::longjmp(errors->jump, 1);
}

/// The decode itself, apart from the caller's objects: nothing with a destructor lives across the jump.
inline void run(const uint8_t* bytes, size_t size, LibjpegVerdict* verdict, JSAMPLE* line, size_t lineSize) {
    jpeg_decompress_struct info;
    CountingErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.emit_message = count_message;
    errors.base.error_exit = stop;
    errors.verdict = verdict;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, true);
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    const size_t needed =
        static_cast<size_t>(info.output_width) * static_cast<size_t>(info.output_components);
    if (needed > lineSize) {
        verdict->failed = true;
        verdict->first_message = "line too long for the test";
        jpeg_destroy_decompress(&info);
        return;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = line;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

} // namespace libjpeg_detail

/// libjpeg's verdict on a whole decode of bytes (every line read, then the end of the image).
inline LibjpegVerdict libjpeg_verdict(const std::vector<uint8_t>& bytes) {
    LibjpegVerdict verdict;
    std::vector<JSAMPLE> line(3u * 65536u);
    libjpeg_detail::run(bytes.data(), bytes.size(), &verdict, line.data(), line.size());
    return verdict;
}

inline LibjpegVerdict libjpeg_verdict(const std::string& bytes) {
    return libjpeg_verdict(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

} // namespace jpegtest
