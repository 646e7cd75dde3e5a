#pragma once

#include "compactpdf/rst/jpeg/RstHuffmanTable.h"

#include <cstdint>
#include <vector>

/// A direct lookup table of a code table: indexed by the next lookup_bits bits of the stream (most
/// significant first), a slot gives the length and symbol of the code those bits start with, or
/// {0, invalid} when they start no code.
class RstDecodeHuffmanLUT {
public:
    /// Four bytes a slot, so that the 12- and 13-bit run tables of a CCITT decoder stay small enough to
    /// share the first-level data cache with the rest of the decoding loop.
    struct Entry {
        uint16_t length;
        int16_t symbol;
    };

    /// Builds the 2^width slots from table's codes; reports -1
    /// "RstDecodeHuffmanLUT::RstDecodeHuffmanLUT()" and leaves the entries empty when memory runs out or
    /// when a symbol (or invalid) does not fit in 16 bits.
    RstDecodeHuffmanLUT(unsigned width, const RstHuffmanTable& table, int32_t invalid);
    virtual ~RstDecodeHuffmanLUT() = default;

    unsigned lookup_bits;
    std::vector<Entry> entries;
};
