#pragma once

#include "compactpdf/rst/framework/RstHuffmanTable.h"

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

    /// Builds the 2^width slots from table's codes and the first level. Leaves the entries empty after a
    /// report under "RstDecodeHuffmanLUT::RstDecodeHuffmanLUT()": -1 when memory runs out, -2 when the width
    /// is above 16 or a symbol (or invalid) does not fit in 16 bits.
    RstDecodeHuffmanLUT(unsigned width, const RstHuffmanTable& table, int32_t invalid);
    virtual ~RstDecodeHuffmanLUT() = default;

    /// Width of the first level: the codes of up to 9 bits, which are nearly all the codes of a page,
    /// in 2 KB that stay in the first-level data cache beside the rest of a decoding loop.
    static constexpr unsigned kFirstLevelWidth = 9;
    /// Length of a first-level slot whose windows start a code longer than kFirstLevelWidth, or start
    /// different codes: the lookup goes on to the full window in entries.
    static constexpr uint16_t kLonger = 0xFFFF;

    unsigned lookup_bits;
    std::vector<Entry> entries;
    /// 2^kFirstLevelWidth slots, indexed by the leading kFirstLevelWidth bits of a window: the entry
    /// that every window with those leading bits has in entries, when it is a code of at most
    /// min(kFirstLevelWidth, lookup_bits) bits or no code; otherwise {kLonger, 0}. Empty when entries is.
    std::vector<Entry> first_level;
};
