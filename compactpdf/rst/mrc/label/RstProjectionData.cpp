/*
 * Sizes and zeroes the per-column and per-row pixel counts of an image.
 */
#include "compactpdf/rst/mrc/label/RstProjectionData.h"

#include "compactpdf/rst/mrc/MrcReport_internal.h"

#include <algorithm>
#include <new>

bool RstProjectionData::set_dimension(int32_t w, int32_t h) {
    if (w < 0 || h < 0) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstProjectionData::set_dimension()");
        return false;
    }
    try {
        // resize zeroes only the elements it adds, so a record used before keeps its old counts
        // until clear() runs.
        column_counts.resize(static_cast<size_t>(w), 0);
        row_counts.resize(static_cast<size_t>(h), 0);
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstProjectionData::set_dimension()");
        return false;
    }
    // Stored only once both vectors are sized, so a failed call leaves width and height as they
    // were.
    width = w;
    height = h;
    return true;
}

void RstProjectionData::clear() {
    std::fill(column_counts.begin(), column_counts.end(), 0u);
    std::fill(row_counts.begin(), row_counts.end(), 0u);
}
