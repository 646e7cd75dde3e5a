#pragma once
// Byte-order copies of 16- and 32-bit units, used for file values in a foreign byte order.

#include <cstdint>

/// Copies length / 2 units from source to destination, reversing the bytes of each. In place
/// and overlapping copies (destination starting inside the source) are safe.
void SwapCopy16(const void* source, void* destination, uint32_t byteLength);
/// The same for length / 4 units of 32 bits.
void SwapCopy32(const void* source, void* destination, uint32_t byteLength);
