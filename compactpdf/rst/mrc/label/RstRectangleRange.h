#pragma once

#include <cstdint>
#include <vector>

/// A region given row by row as horizontal extents: in row y the columns left[y]..right[y] (inclusive),
/// rows top..bottom (inclusive).
class RstRectangleRange {
public:
    /// The full range of a width x height image: every row from column 0 to width - 1. Vectors that cannot
    /// be sized report -1 "RstRectangleRange::RstRectangleRange()" and stay empty.
    RstRectangleRange(int32_t width, int32_t height);
    RstRectangleRange(const RstRectangleRange&) = default;
    RstRectangleRange& operator=(const RstRectangleRange&) = default;

    int32_t width = 0;
    int32_t height = 0;
    std::vector<int32_t> left;
    std::vector<int32_t> right;
    int32_t top = 0;
    int32_t bottom = -1;
};
