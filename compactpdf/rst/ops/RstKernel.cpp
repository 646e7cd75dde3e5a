/*
 * Validates a kernel's shape and anchor before storing anything.
 */
#include "compactpdf/rst/ops/RstKernel.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

bool RstKernel::set(int w, int h, int ax, int ay, const int32_t* values) {
    if (values == nullptr || w <= 0 || h <= 0 || ax < 0 || ax >= w || ay < 0 || ay >= h) {
        RstEnvironment::instance()->report(this, INVALID_PARAM, "RstKernel::set()");
        return false;
    }
    // values must hold w x h entries. Copying comes first, so a failed allocation throws before
    // size and anchor change.
    entries.assign(values, values + static_cast<size_t>(w) * static_cast<size_t>(h));
    width = w;
    height = h;
    anchor_x = ax;
    anchor_y = ay;
    return true;
}
