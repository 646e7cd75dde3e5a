#pragma once

#include "compactpdf/rst/bilevel/RstDecodeHuffmanLUT.h"
#include "compactpdf/rst/bilevel/RstHuffmanMinMaxCodeTable.h"
#include "compactpdf/rst/framework/RstHuffmanTable.h"

/// A code table extended for decoding: a copy sharing the code list, with a direct lookup table and the
/// per-length code ranges.
class RstDecodeHuffmanTable : public RstHuffmanTable {
public:
    /// Copies table, builds its code ranges, then create_lut(width, invalid).
    RstDecodeHuffmanTable(const RstHuffmanTable& table, int width, int invalid);
    ~RstDecodeHuffmanTable() override;

    RstDecodeHuffmanTable(const RstDecodeHuffmanTable&) = delete;
    RstDecodeHuffmanTable& operator=(const RstDecodeHuffmanTable&) = delete;

    /// Replaces the lookup table by one of width bits. A width of 0 or above 16 reports -2
    /// "RstDecodeHuffmanTable::create_lut()" and answers false with the table unchanged; a failed
    /// allocation reports -1 with the same text and answers false.
    bool create_lut(int width, int invalid);

    RstDecodeHuffmanLUT* lookup_table = nullptr;
    bool lookup_table_borrowed = false;
    RstHuffmanMinMaxCodeTable min_max;
};
