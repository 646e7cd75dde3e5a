#pragma once
// Text output of the PDF writer: printf-style integers and names, and reals with two decimals
// in the classic form (a point, never a locale's comma).

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "scandesk/Common/CComFile.h"

namespace pdf_text {

/// Writes the formatted text (integers and strings only) to the file.
inline void Print(CComFile& file, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void Print(CComFile& file, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0) {
        file.Write(buffer,
                   static_cast<uint32_t>(n < static_cast<int>(sizeof buffer) ? n : sizeof buffer - 1));
    }
}

inline void Text(CComFile& file, const std::string& text) {
    file.Write(text.data(), static_cast<uint32_t>(text.size()));
}

/// The value with two decimals, as "%.2f" in the C locale.
inline std::string Fixed2(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

} // namespace pdf_text
