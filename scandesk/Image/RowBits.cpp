/*
 * Reverses or shifts the pixels of a one-bit-per-pixel row in place. Reversal swaps single bits
 * through GetBit and PutBit, while shifting moves whole bytes first and then the remaining bits.
 */
#include "scandesk/Image/RowBits.h"

#include <cstring>

namespace {

bool GetBit(const uint8_t* row, int32_t i) {
    return (row[i >> 3] >> (7 - (i & 7))) & 1;
}

void PutBit(uint8_t* row, int32_t i, bool on) {
    const auto mask = static_cast<uint8_t>(0x80 >> (i & 7));
    if (on) {
        row[i >> 3] |= mask;
    } else {
        row[i >> 3] &= static_cast<uint8_t>(~mask);
    }
}

} // namespace

// Swaps from both ends towards the middle, reading both bits before writing either. A middle bit
// stays put, as do the bits from bitCount on.
void Row_ReverseBits(uint8_t* row, int32_t bitCount) {
    for (int32_t i = 0, j = bitCount - 1; i < j; ++i, --j) {
        const bool a = GetBit(row, i);
        const bool b = GetBit(row, j);
        PutBit(row, i, b);
        PutBit(row, j, a);
    }
}

void Row_ShiftBits(uint8_t* row, int32_t byteLength, int32_t bitShift) {
    if (row == nullptr || bitShift == 0 || byteLength <= 0)
        return;
    const int32_t magnitude = bitShift < 0 ? -bitShift : bitShift;
    // Beyond this test fewer than byteLength whole bytes are moved, so the lengths below stay
    // positive.
    if (magnitude >= byteLength * 8) {
        std::memset(row, 0, static_cast<size_t>(byteLength));
        return;
    }
    // A shift of 11 splits into 1 byte and 3 bits.
    const int32_t bytes = magnitude / 8;
    const int32_t bits = magnitude % 8;
    if (bitShift > 0) {
        // Whole bytes first, then the remaining bits, carrying across byte boundaries.
        std::memmove(row + bytes, row, static_cast<size_t>(byteLength - bytes));
        std::memset(row, 0, static_cast<size_t>(bytes));
        if (bits != 0) {
            // Runs backwards so that row[k - 1] is still unshifted when its low bits are carried.
            // Shifting 0x81 0x00 by 3 gives 0x10 0x20.
            for (int32_t k = byteLength - 1; k >= 0; --k) {
                const uint8_t carry = k > 0 ? static_cast<uint8_t>(row[k - 1] << (8 - bits)) : 0;
                row[k] = static_cast<uint8_t>((row[k] >> bits) | carry);
            }
        }
    } else {
        std::memmove(row, row + bytes, static_cast<size_t>(byteLength - bytes));
        std::memset(row + byteLength - bytes, 0, static_cast<size_t>(bytes));
        if (bits != 0) {
            // Runs forwards, since here the carry comes from the still unshifted next byte: 0x10
            // 0x20 by -3 gives 0x81 0x00.
            for (int32_t k = 0; k < byteLength; ++k) {
                const uint8_t carry = k + 1 < byteLength ? static_cast<uint8_t>(row[k + 1] >> (8 - bits)) : 0;
                row[k] = static_cast<uint8_t>((row[k] << bits) | carry);
            }
        }
    }
}
