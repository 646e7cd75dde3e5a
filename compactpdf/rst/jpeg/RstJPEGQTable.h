#pragma once

#include "compactpdf/rst/jpeg/RstBlock.h"

#include <cstdint>

/// One 8 x 8 quantisation table: 64 steps in natural (row-major) order.
class RstJPEGQTable : public RstBlock<unsigned, 8> {
public:
    RstJPEGQTable() = default;
    /// The 64 values of `values`, natural order.
    explicit RstJPEGQTable(const int32_t* values) {
        for (int k = 0; k < 64; ++k) {
            data[k] = static_cast<unsigned>(values[k]);
        }
    }
};
