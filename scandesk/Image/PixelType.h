#pragma once
// Pixel types of image data blocks:
//   1 bilevel, eight pixels a byte from the most significant bit, a set bit is white
//   2 4-bit grey and 4 4-bit palette index: pixel 2k in the low nibble of byte k
//   3 8-bit grey (255 white)          5 8-bit palette index
//   6 16-bit colour: red bits 14-10, green 9-5, blue 4-0
//   7 red, green, blue samples        8 one sample without colour, then red, green, blue
//   9 cyan, magenta, yellow, black (no bytes-per-row rule)

#include <cstdint>

/// Bytes of a row of `width` pixels; types outside 1..8 throw -3500.
int32_t PixelType_BytesPerRow(int32_t width, int32_t type);
/// Samples per pixel: 1 for types 1-5, 3 for 6 and 7, 4 for 8; others throw -3500.
int32_t PixelType_Samples(int32_t type);
/// Bits per sample: 1 for type 1, 4 for 2 and 4, 5 for 6, 8 for 3, 5, 7 and 8; others throw -3500.
int32_t PixelType_BitsPerSample(int32_t type);
/// 1 bilevel, 2 grey, 3 colour, -1 for anything else.
int32_t PixelType_ColorClass(int32_t type);
/// Samples per pixel without failure: 1 for types 1-5, 3 for 6 and 7, 4 for 8 and 9, else 0.
int32_t PixelType_SampleCount(int32_t type);
