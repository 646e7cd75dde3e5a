#pragma once

#include <cstdint>
#include <vector>

/// The coefficients of a neighbourhood filter (in units of 1/4096 for the convolution filters) or a
/// stroke pattern: width x height entries, row by row, and the anchor cell.
class RstKernel {
public:
    /// Stores a copy of the entries. No entries, a zero width or height, or an anchor outside the kernel
    /// report -2 "RstKernel::set()" and leave the kernel as it was.
    bool set(int width, int height, int anchorX, int anchorY, const int32_t* entries);

    int width = 0;
    int height = 0;
    int anchor_x = 0;
    int anchor_y = 0;
    std::vector<int32_t> entries;
};
