#pragma once

// Line kernels shared by the run-length nodes of this folder: expanding runs into packed bits, the gaps
// of a run line, and the 1-to-8-bit expansion table. Each works on one line in the caller's buffers and
// allocates nothing.

#include "compactpdf/rst/ops/RstRLELine.h"

#include <cstdint>
#include <cstring>

namespace rst_run_kernels {

/// Clears lineBytes bytes of line and sets the pixels of up to maxRuns runs (most significant bit first,
/// set pixel = 1), stopping at the terminator. Runs may touch or overlap; parts beyond the width are cut
/// off and runs outside the line are ignored, so a malformed run line can never write outside the line.
/// Whole bytes between the ends of a run are filled in one block.
inline void expand_runs(const RstRLERun* runs, int32_t maxRuns, int32_t width, uint8_t* line, int32_t lineBytes) {
    std::memset(line, 0, static_cast<size_t>(lineBytes));
    const int32_t lastColumn = width < lineBytes * 8 ? width - 1 : lineBytes * 8 - 1;
    for (int32_t i = 0; i < maxRuns && runs[i].start >= 0; ++i) {
        const int32_t s = runs[i].start;
        const int32_t e = runs[i].end < lastColumn ? runs[i].end : lastColumn;
        if (e < s) {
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
    int32_t next = 0;  // first column not yet covered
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

}  // namespace rst_run_kernels
