#pragma once

#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstdint>
#include <memory>

/// The changing elements of a reference line as the two-dimensional decoder walks them (ITU-T T.4
/// 4.2.1.3.1, T.6 2.2.2), in one array: run k = {s, e} gives element 2k at s (white to black) and 2k + 1 at
/// e + 1 (black to white), each limited to the width. Three elements equal to the width follow the last,
/// so that the walk needs no bounds check: while a0 lies inside the line, b1 and the element after it are
/// at most two past the first element beyond a0, and that one is at most the first of the three.
class RstChangingElements {
public:
    /// Room for the elements of lines of at most maxRuns runs; false when it cannot be had.
    bool reserve(int32_t maxRuns);
    /// Takes the elements of runCount runs (ascending, separated by white, at most the reserved number) of a
    /// line of width pixels; nothing before reserve.
    void assign(const RstRLERun* runs, int32_t runCount, int32_t width);

    /// The elements, then three equal to the width: while a0 lies inside the line, the first element
    /// beyond it and the two after that are there.
    const int32_t* elements() const { return m_elements.get(); }

private:
    std::unique_ptr<int32_t[]> m_elements;
    int32_t m_capacity = 0;
};
