/*
 * Edits run-coded lines in place: it grows or shrinks runs sideways and joins lines end to end. An
 * edit that rewrites runs walks them up to the terminator, a record with a negative start, then
 * puts a new terminator behind the last run and recomputes the length. While lines are joined,
 * width doubles as the column offset, so they must be appended from left to right.
 */
#include "compactpdf/rst/ops/RstRLELineEx.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <new>

RstRLELineEx::RstRLELineEx(void* buffer, int32_t width, int32_t length)
    : RstRLELine(buffer, length), width(width), own_buffer(nullptr) {
    if (buffer != nullptr) {
        return;
    }
    const int32_t bytes = max_line_size(std::max(width, 0));
    own_buffer = new (std::nothrow) RstRLERun[static_cast<size_t>(bytes) / sizeof(RstRLERun)];
    runs = own_buffer;
    if (own_buffer == nullptr) {
        this->length = 0;
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstRLELineEx::RstRLELineEx()");
        return;
    }
    own_buffer[0] = RstRLERun{-1, -1};
}

RstRLELineEx::~RstRLELineEx() {
    delete[] own_buffer;
}

void RstRLELineEx::copy(const RstRLELineEx& other) {
    RstRLELine::copy(other);
    width = other.width;
}

void RstRLELineEx::sifht_x(int32_t n) {
    if (n <= -width || n >= width) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstRLELineEx::sifht_x()");
        return;
    }
    const int32_t last = width - 1;
    int32_t out = 0;
    bool haveKept = false;
    RstRLERun kept{0, 0};
    // Writing never overtakes reading: each input run yields at most one output run, written at or
    // before its own slot.
    for (int32_t in = 0; runs[in].start >= 0; ++in) {
        // With width 10 and n = 2, run 1..3 becomes 0..5; with n = -2 it becomes 3..1, its ends
        // crossed, and is dropped.
        const int32_t s = std::clamp(runs[in].start - n, 0, last);
        const int32_t e = std::clamp(runs[in].end + n, 0, last);
        if (e < s) {
            continue;
        }
        if (haveKept && s <= kept.end + 1) {
            kept.end = std::max(kept.end, e);
            continue;
        }
        if (haveKept) {
            runs[out++] = kept;
        }
        kept = RstRLERun{s, e};
        haveKept = true;
    }
    if (haveKept) {
        runs[out++] = kept;
    }
    runs[out] = RstRLERun{-1, -1};
    // The length is in bytes, 8 per run plus 8 for the terminator, so two runs give 24.
    length = (out + 1) * 8;
}

void RstRLELineEx::append(RstRLELineEx& other) {
    const RstRLERun* src = other.runs;
    if (src == nullptr || src[0].start < 0) {
        width += other.width;
        other.cursor = 0;
        other.length = 0;
        return;
    }
    int32_t last = 0;
    while (runs[last].start >= 0) {
        ++last;
    }
    int32_t out = last; // the terminator's slot
    int32_t in = 0;
    // With width 10, a last run 6..9 and a first run 0..2 become 6..12 instead of two touching
    // runs.
    if (last > 0 && runs[last - 1].end == width - 1 && src[0].start == 0) {
        runs[last - 1].end = src[0].end + width;
        in = 1;
    }
    for (; src[in].start >= 0; ++in) {
        runs[out++] = RstRLERun{src[in].start + width, src[in].end + width};
    }
    runs[out] = RstRLERun{-1, -1};
    length = (out + 1) * 8;
    // Grows only now, since the seam test and the shifted columns above need the old width.
    width += other.width;
    other.cursor = 0;
    other.length = 0;
}
