#pragma once

#include "compactpdf/rst/framework/RstHuffmanTable.h"

#include <cstdint>
#include <vector>

/// Smallest and largest code of each length of a canonical table (the JPEG form of RstHuffmanTable), for
/// decoding codes longer than a lookup table's width. Tables built code by code (the CCITT tables) carry
/// no per-length counts, so theirs stays empty.
class RstHuffmanMinMaxCodeTable {
public:
    struct MinMax {
        int32_t min_code;
        int32_t max_code;
    };

    RstHuffmanMinMaxCodeTable() = default;
    /// One pair per length of table's counts ({0, -1} for a length without codes); empty when the table
    /// has no counts or no per-length symbols. Reports -1
    /// "RstHuffmanMinMaxCodeTable::RstHuffmanMinMaxCodeTable()" when memory runs out.
    explicit RstHuffmanMinMaxCodeTable(const RstHuffmanTable& table);

    std::vector<MinMax> min_max;
};
