#pragma once
// Bit operations on bilevel rows (bit 0 of a row is the most significant bit of its first byte).

#include <cstdint>

/// Reverses the order of the first bitCount bits of the row in place.
void Row_ReverseBits(uint8_t* row, int32_t bitCount);
/// Moves the pixels of a row of byteLength bytes by bitShift bits in place: positive shifts
/// towards the end of the row, negative towards its start. Vacated bits become 0. Nothing for
/// a null row or a shift of 0.
void Row_ShiftBits(uint8_t* row, int32_t byteLength, int32_t bitShift);
