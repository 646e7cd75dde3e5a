/*
 * Flattens the runs of a reference line into one array of positions, ended by three entries equal
 * to the width.
 */
#include "compactpdf/rst/bilevel/RstChangingElements.h"

#include <new>

bool RstChangingElements::reserve(int32_t maxRuns) {
    m_capacity = 2 * maxRuns + 3;
    m_elements.reset(new (std::nothrow) int32_t[static_cast<size_t>(m_capacity)]);
    return m_elements != nullptr;
}

void RstChangingElements::assign(const RstRLERun* runs, int32_t runCount, int32_t width) {
    int32_t* out = m_elements.get();
    if (out == nullptr) {
        return; // before reserve
    }
    // In a line of width 8, run {6, 7} gives 6 and 8, its inclusive end becoming the next white
    // pixel.
    for (int32_t k = 0; k < runCount; ++k) {
        const int32_t start = runs[k].start;
        const int32_t end = runs[k].end + 1;
        out[2 * k] = start < width ? start : width;
        out[2 * k + 1] = end < width ? end : width;
    }
    for (int32_t i = 2 * runCount; i < 2 * runCount + 3; ++i) {
        out[i] = width;
    }
}
