/*
 * Sets up row extents that cover a whole image: width 5 and height 3 give columns 0..4 in rows
 * 0..2.
 */
#include "compactpdf/rst/mrc/label/RstRectangleRange.h"

#include "compactpdf/rst/mrc/MrcReport_internal.h"

#include <new>

RstRectangleRange::RstRectangleRange(int32_t w, int32_t h) : width(w), height(h), top(0), bottom(h - 1) {
    if (w < 0 || h < 0) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstRectangleRange::RstRectangleRange()");
        return;
    }
    try {
        left.assign(static_cast<size_t>(h), 0);
        right.assign(static_cast<size_t>(h), w - 1);
    } catch (const std::bad_alloc&) {
        // Empties both vectors even if only the second failed. bottom still holds h - 1, so users
        // must check the vector size before indexing a row.
        left.clear();
        right.clear();
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstRectangleRange::RstRectangleRange()");
    }
}
