#pragma once

#include <cstdint>

namespace formatchain {

/// One channel of a packed pixel: (p AND mask) >> rightShift gives the field, which is then widened or
/// narrowed to 8 bits (a field of 5 bits v becomes v x 8; one of more than 8 bits keeps its top 8).
struct ChannelMask {
    explicit ChannelMask(uint32_t m) : mask(m) {
        if (m == 0)
            return;
        while (((m >> rightShift) & 1u) == 0)
            ++rightShift;
        int high = 31;
        while (((m >> high) & 1u) == 0)
            --high;
        width = high - rightShift + 1;
    }
    uint8_t extract(uint32_t p) const {
        const uint32_t field = (p & mask) >> rightShift;
        return static_cast<uint8_t>(width <= 8 ? field << (8 - width) : field >> (width - 8));
    }
    uint32_t mask;
    int rightShift = 0;
    int width = 0;
};

} // namespace formatchain
