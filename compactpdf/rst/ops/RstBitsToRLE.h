#pragma once

#include <cstdint>

/// Converts packed 1-bit lines (most significant bit first, bit value 1 = set) of one width into run lines
/// (coding 15).
///
/// The line is scanned a 64-bit word at a time: a blank word inside white and a solid word inside a run
/// are passed over with one compare, and inside mixed words each transition is found with one
/// count-leading-zeros. Bits of the last byte beyond the width count as 0; the caller's line is never
/// written.
class RstBitsToRLE {
public:
    RstBitsToRLE() { set_width(0); }
    explicit RstBitsToRLE(int32_t width) { set_width(width); }

    /// Fixes the width of the lines to convert.
    void set_width(int32_t width);

    /// Writes the maximal runs of set pixels of line into runs (room for max_line_size() bytes), then the
    /// terminator, and answers the bytes written, 8 * (runs + 1).
    int32_t convert(const uint8_t* line, void* runs) const;

    /// Largest run line of the width: ((width + 1) / 2) * 8 + 8 bytes.
    int32_t max_line_size() const { return ((width + 1) / 2) * 8 + 8; }

    int32_t width = 0;          ///< pixels per line
    int32_t word_bits = 0;      ///< bits in the whole 32-bit words of the packed line
    int32_t tail_bits = 0;      ///< width mod 8
    int32_t leftover_bytes = 0; ///< bytes after the whole 32-bit words
    uint8_t last_byte_mask = 0; ///< valid bits of the last byte
    int32_t last_byte_index = -1;
};
