#pragma once

#include "compactpdf/rst/jpeg/RstHuffmanTable.h"

#include <cstdint>
#include <vector>

/// A direct lookup table of a code table: indexed by the next lookup_bits bits of the stream (most
/// significant first), a slot gives the length and symbol of the code those bits start with, or
/// {0, invalid} when they start no code.
class RstDecodeHuffmanLUT {
public:
    struct Entry {
        uint32_t length;
        int32_t symbol;
    };

    /// Builds the 2^width slots from table's codes; reports -1
    /// "RstDecodeHuffmanLUT::RstDecodeHuffmanLUT()" and leaves the entries empty when memory runs out.
    RstDecodeHuffmanLUT(unsigned width, const RstHuffmanTable& table, int32_t invalid);
    virtual ~RstDecodeHuffmanLUT() = default;

    unsigned lookup_bits;
    std::vector<Entry> entries;
};
