#pragma once

// Line kernels shared by the run-length nodes (the run-line inverter here, the run-line decoder of
// rst/ops): expanding runs into packed bits, the gaps of a run line, and the 1-to-8-bit expansion
// table. Each works on one line in the caller's buffers and allocates nothing.

#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstdint>
#include <cstring>

namespace rst_run_kernels {

/// ORs the big-endian 64-bit mask into the 8 bytes at p (pixel 0 of the word is its top bit).
inline void or_word(uint8_t* p, uint64_t mask) {
    uint64_t word;
    std::memcpy(&word, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word |= __builtin_bswap64(mask);
#else
    word |= mask;
#endif
    std::memcpy(p, &word, 8);
}

/// Clears lineBytes bytes of line and sets the pixels of up to maxRuns runs (most significant bit first,
/// set pixel = 1), stopping at the terminator. Runs may touch or overlap; parts beyond the width are cut
/// off and runs outside the line are ignored, so a malformed run line can never write outside the line.
/// A run works a 64-bit word at a time: one masked OR for the word of each end, whole words between
/// filled in one block; the bytes after the last whole word of the line go byte by byte.
inline void expand_runs(const RstRLERun* runs, int32_t maxRuns, int32_t width, uint8_t* line,
                        int32_t lineBytes) {
    std::memset(line, 0, static_cast<size_t>(lineBytes));
    const int32_t lastColumn = width < lineBytes * 8 ? width - 1 : lineBytes * 8 - 1;
    const int32_t lastWordBit = (lineBytes / 8) * 64 - 1; // the last pixel inside whole words
    for (int32_t i = 0; i < maxRuns && runs[i].start >= 0; ++i) {
        const int32_t s = runs[i].start;
        const int32_t e = runs[i].end < lastColumn ? runs[i].end : lastColumn;
        if (e < s) {
            continue;
        }
        if (e <= lastWordBit) {
            const int32_t first = s >> 6;
            const int32_t last = e >> 6;
            uint64_t head = ~uint64_t{0} >> (s & 63);
            uint64_t tail = ~uint64_t{0} << (63 - (e & 63));
            // A run inside one word ORs it twice with the same mask: no branch on where a short run lies.
            const uint64_t same = first == last ? ~uint64_t{0} : 0;
            head &= tail | ~same;
            tail &= head | ~same;
            or_word(line + 8 * first, head);
            if (last - first > 1) {
                std::memset(line + 8 * (first + 1), 0xFF, static_cast<size_t>(8 * (last - first - 1)));
            }
            or_word(line + 8 * last, tail);
            continue;
        }
        const int32_t first = s >> 3;
        const int32_t last = e >> 3;
        const uint8_t head = static_cast<uint8_t>(0xFF >> (s & 7));
        const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - (e & 7)));
        if (first == last) {
            line[first] |= static_cast<uint8_t>(head & tail);
            continue;
        }
        line[first] |= head;
        if (last - first > 1) {
            std::memset(line + first + 1, 0xFF, static_cast<size_t>(last - first - 1));
        }
        line[last] |= tail;
    }
}

/// Writes the gaps between up to maxRuns runs of a line (the inverted line) into out and answers its byte
/// size; lastColumn = width - 1. Gaps are disjoint and each is followed by a set pixel, so out needs room
/// for at most (width + 1) / 2 runs and the terminator whatever the input; touching, overlapping and
/// out-of-range runs are taken as the pixels they cover inside the line.
inline int32_t invert_runs(const RstRLERun* runs, int32_t maxRuns, RstRLERun* out, int32_t lastColumn) {
    int32_t n = 0;
    int32_t next = 0; // first column not yet covered
    for (int32_t i = 0; i < maxRuns && runs[i].start >= 0 && next <= lastColumn; ++i) {
        const int32_t s = runs[i].start;
        const int32_t e = runs[i].end < lastColumn ? runs[i].end : lastColumn;
        if (e < s || e < next) {
            continue;
        }
        if (s > next) {
            out[n++] = RstRLERun{next, s - 1};
        }
        next = e + 1;
    }
    if (next <= lastColumn) {
        out[n++] = RstRLERun{next, lastColumn};
    }
    out[n] = RstRLERun{-1, -1};
    return 8 * (n + 1);
}

} // namespace rst_run_kernels
