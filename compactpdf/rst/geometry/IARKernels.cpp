/*
 * Averages n source rows into one output row in two steps, adding each row into a sum buffer and
 * then dividing with rounding, in a 32-bit form that divides and a 16-bit form that multiplies and
 * shifts.
 */
#include "compactpdf/rst/geometry/IARKernels_internal.h"

#include "compactpdf/rst/framework/KernelDispatch.h"

namespace rst_iar {

void add_row_plain(uint32_t* sum, const uint8_t* row, size_t n, bool first) {
    if (first) {
        for (size_t k = 0; k < n; ++k) {
            sum[k] = row[k];
        }
    } else {
        for (size_t k = 0; k < n; ++k) {
            sum[k] += row[k];
        }
    }
}

void mean_plain(uint8_t* out, const uint32_t* sum, size_t n, uint32_t factor) {
    const uint32_t half = factor / 2;
    for (size_t k = 0; k < n; ++k) {
        out[k] = static_cast<uint8_t>((half + sum[k]) / factor);
    }
}

RST_KERNEL_CLONES void add_row_fast(uint16_t* __restrict sum, const uint8_t* __restrict row, size_t n,
                                    bool first) {
    if (first) {
        for (size_t k = 0; k < n; ++k) {
            sum[k] = row[k];
        }
    } else {
        for (size_t k = 0; k < n; ++k) {
            sum[k] = static_cast<uint16_t>(sum[k] + row[k]);
        }
    }
}

RST_KERNEL_CLONES void mean_fast(uint8_t* __restrict out, const uint16_t* __restrict sum, size_t n,
                                 uint32_t factor) {
    const uint32_t half = factor / 2;
    // The reciprocal has to be rounded up: for factor 3 it is 5592406, and a sum of 5 gives (1 +
    // 5) x 5592406 = 33554436, which shifts down to 2, while 5592405 would give 1.
    const uint32_t multiplier = ((1u << 24) + factor - 1) / factor;
    for (size_t k = 0; k < n; ++k) {
        out[k] = static_cast<uint8_t>(((half + sum[k]) * multiplier) >> 24);
    }
}

} // namespace rst_iar
