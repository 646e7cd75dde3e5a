#pragma once

#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace rstops {

/// Checks a run line of count bytes before any kernel indexes by it: ascending runs inside [0, width)
/// with end >= start, separated by at least one clear pixel, and a terminator within the bytes. Answers
/// the number of runs, or -1 for a malformed line.
inline int32_t checked_runs(const uint8_t* buffer, int count, int32_t width) {
    const int32_t capacity = count / 8;
    int32_t previousEnd = -2;
    for (int32_t i = 0; i < capacity; ++i) {
        RstRLERun r;
        std::memcpy(&r, buffer + 8 * static_cast<size_t>(i), 8);
        if (r.start == -1 && r.end == -1) {
            return i;
        }
        if (r.start < 0 || r.end < r.start || r.end >= width || r.start <= previousEnd + 1) {
            return -1;
        }
        previousEnd = r.end;
    }
    return -1;
}

/// The count runs of a checked line.
inline std::vector<RstRLERun> load_runs(const uint8_t* buffer, int32_t count) {
    std::vector<RstRLERun> runs(static_cast<size_t>(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(&runs[static_cast<size_t>(i)], buffer + 8 * static_cast<size_t>(i), 8);
    }
    return runs;
}

/// Writes runs and the terminator into line; answers the bytes written.
inline int store_runs(const std::vector<RstRLERun>& runs, uint8_t* line) {
    for (size_t i = 0; i < runs.size(); ++i) {
        std::memcpy(line + 8 * i, &runs[i], 8);
    }
    const RstRLERun end{-1, -1};
    std::memcpy(line + 8 * runs.size(), &end, 8);
    return static_cast<int>(8 * (runs.size() + 1));
}

} // namespace rstops
