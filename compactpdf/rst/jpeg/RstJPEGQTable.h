#pragma once

#include "compactpdf/rst/jpeg/RstBlock.h"

#include <cstdint>

/// One 8 x 8 quantisation table: 64 steps in natural (row-major) order.
class RstJPEGQTable : public RstBlock<unsigned, 8> {
public:
    RstJPEGQTable() = default;
    /// The 64 values of `values`, natural order.
    explicit RstJPEGQTable(const int32_t* values);
    /// 64 8-bit values; with `zigzag` value k goes to the natural position of zig-zag position k
    /// (ITU-T T.81 Figure A.6), else to position k.
    RstJPEGQTable(const uint8_t* values, bool zigzag);
    /// The same with 16-bit values.
    RstJPEGQTable(const uint16_t* values, bool zigzag);
};
