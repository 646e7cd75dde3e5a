#pragma once

// Line kernels shared by the run-length nodes of this folder: expanding runs into packed bits, the gaps
// of a run line, and the 1-to-8-bit expansion table. Each works on one line in the caller's buffers and
// allocates nothing.

#include "compactpdf/rst/ops/RstRLELine.h"

#include <cstdint>
#include <cstring>

namespace rst_run_kernels {

/// Clears lineBytes bytes of line and sets the pixels of the runs (most significant bit first, set pixel
/// = 1), up to the terminator. Runs must ascend, not overlap and lie inside the line; whole bytes between
/// the ends of a run are filled in one block.
inline void expand_runs(const RstRLERun* runs, uint8_t* line, int32_t lineBytes) {
    std::memset(line, 0, static_cast<size_t>(lineBytes));
    for (const RstRLERun* run = runs; run->start >= 0; ++run) {
        const int32_t s = run->start;
        const int32_t e = run->end;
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
        line[last] = tail;  // no earlier run reaches beyond this run's first byte
    }
}

/// Writes the gaps between the runs of a line (the inverted line) into out and answers its byte size.
/// The input runs must be maximal (separated by at least one clear pixel) and lastColumn = width - 1.
inline int32_t invert_runs(const RstRLERun* runs, RstRLERun* out, int32_t lastColumn) {
    int32_t n = 0;
    int32_t next = 0;  // first column not yet covered
    for (const RstRLERun* run = runs; run->start >= 0; ++run) {
        if (run->start > next) {
            out[n++] = RstRLERun{next, run->start - 1};
        }
        next = run->end + 1;
    }
    if (next <= lastColumn) {
        out[n++] = RstRLERun{next, lastColumn};
    }
    out[n] = RstRLERun{-1, -1};
    return 8 * (n + 1);
}

}  // namespace rst_run_kernels
