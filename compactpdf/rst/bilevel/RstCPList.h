#pragma once

#include "compactpdf/rst/ops/RstRLELine.h"

#include <cstdint>

/// The changing elements of a run line, as the two-dimensional coder walks them (ITU-T T.4 4.2.1.3.1,
/// T.6 2.2.2): run k = {s, e} has its element 2k at s (white to black) and 2k + 1 at e + 1 (black to
/// white). Positions past the last run, and elements beyond the line, read as the width.
///
/// The cursor holds the first element to the right of the coding position a0; since a0 only moves right
/// along a line, each element is passed once.
class RstCPList : public RstRLELine {
public:
    RstCPList(const RstRLERun* lineRuns, int32_t runCount, int32_t width)
        : RstRLELine(const_cast<RstRLERun*>(lineRuns), (runCount + 1) * 8), index(0), count(2 * runCount),
          width(width) {}

    /// Changing element i.
    int32_t at(int32_t i) const {
        if (i >= count) {
            return width;
        }
        const RstRLERun& run = runs[i >> 1];
        const int32_t x = (i & 1) ? run.end + 1 : run.start;
        return x < width ? x : width;
    }

    /// Moves the cursor to the first element beyond a0 and answers its index.
    int32_t advance_past(int32_t a0) {
        while (index < count && at(index) <= a0) {
            ++index;
        }
        return index;
    }

    int32_t index; ///< first changing element to the right of a0
    int32_t count; ///< changing elements of the line
    int32_t width; ///< pixels of the line
};
