#pragma once

#include <cstdint>

/// One run of set pixels of a 1-bit line: first and last column, both inclusive.
struct RstRLERun {
    int32_t start;
    int32_t end;
};
static_assert(sizeof(RstRLERun) == 8, "a run pair is two 32-bit integers");

/// A view of one run line of a 1-bit image (coding 15).
///
/// Layout of a line: pairs {first set column, last set column}, ascending and not overlapping, ended by
/// the pair {-1, -1}. A line of n runs takes 8 * (n + 1) bytes; columns outside every run are 0. The
/// buffer belongs to the caller; the view never frees it.
class RstRLELine {
public:
    /// Views length bytes of runs (terminator included) at buffer; the read position starts at 0.
    RstRLELine(void* buffer, int32_t length)
        : runs(static_cast<RstRLERun*>(buffer)), cursor(0), length(length) {}
    virtual ~RstRLELine() = default;

    /// Takes other's read position and length and copies its length bytes of runs into this line's
    /// buffer, which must hold them.
    virtual void copy(const RstRLELine& other);

    /// Largest run line of a width: at most (width + 1) / 2 maximal runs plus the terminator.
    static constexpr int32_t max_line_size(int32_t width) { return ((width + 1) / 2) * 8 + 8; }

    RstRLERun* runs; ///< run buffer (not owned)
    int32_t cursor;  ///< byte offset of the next run to visit (a multiple of 8)
    int32_t length;  ///< bytes in use, terminator included
};
