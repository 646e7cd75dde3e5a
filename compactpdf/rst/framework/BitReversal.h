#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/// Bit order reversal of a byte, for TIFF FillOrder 2 (TIFF 6.0, section 8, FillOrder):
/// entry b is b with bit 0 as bit 7 and so on (0x01 -> 0x80, 0x03 -> 0xC0).
inline constexpr std::array<uint8_t, 256> kBitReversal = [] {
    std::array<uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        int r = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if (b & (1 << bit))
                r |= 0x80 >> bit;
        }
        table[static_cast<std::size_t>(b)] = static_cast<uint8_t>(r);
    }
    return table;
}();
