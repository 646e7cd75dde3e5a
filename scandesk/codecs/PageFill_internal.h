#pragma once
// The rows a page cut short never got, for the writers whose file declares the page's height
// before its rows (a JPEG frame header, a PDF image dictionary): they are written as white paper,
// so that the file holds as many rows as it says.

#include <cstdint>
#include <cstring>

namespace page_fill {

/// Hands `write(bytes, count)` `missing` bytes of 0xFF, a white sample in every colour kind the
/// writers take (bilevel rows arrive with 1 bits for white).
template <class Write> void WriteWhite(int64_t missing, Write write) {
    uint8_t white[4096];
    std::memset(white, 0xFF, sizeof white);
    while (missing > 0) {
        const uint32_t n = missing < static_cast<int64_t>(sizeof white) ? static_cast<uint32_t>(missing)
                                                                        : static_cast<uint32_t>(sizeof white);
        write(white, n);
        missing -= n;
    }
}

} // namespace page_fill
