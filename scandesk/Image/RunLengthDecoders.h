#pragma once
// Run-length decoders of the image toolkit: the BMP RLE4 and RLE8 row decoders and two PackBits
// decoders.
//
// BMP run-length data is a sequence of two-byte tokens. A count byte n > 0 repeats the next
// byte's pixel (RLE8) or pixel pair (RLE4, high nibble first) n times. A count byte 0 is an
// escape: 0 0 ends a row, 0 1 ends the bitmap, and 0 n (n >= 2) starts an absolute run of n
// pixels padded to a 16-bit boundary. The escape 0 2 (a delta in some writers) is not moved
// over: Rle8DecodeRow ends the row at it and the other decoders take it as an absolute run of
// two pixels.
//
// Every decoder is bounded on both sides: it reads no byte at or after `end` (a run cut by the end
// of the data is decoded as far as it goes and decoding stops there) and writes only inside the
// output it is given, whatever counts the data declares.

#include <cstdint>

enum : int { kRleKind4 = 1, kRleKind8 = 2 };

/// The position after the row's end-of-row or end-of-bitmap escape, or `end` when the data ends
/// first. Any kind other than kRleKind4 and kRleKind8 does not move.
const uint8_t* RleSkipRow(const uint8_t* data, const uint8_t* end, int kind);
/// RleSkipRow `rows` times.
const uint8_t* RleSkipRows(const uint8_t* data, const uint8_t* end, int32_t rows, int kind);
/// Whether the token just before `position` (a result of the functions above) is the end-of-bitmap
/// escape 0 1.
bool RleEndsBitmap(const uint8_t* data, const uint8_t* position);

/// Decodes one row of `width` 4-bit pixels into `out` ((width + 1) / 2 bytes, first pixel in the
/// high nibble); pixels past the width are dropped, pixels the row does not give are 0. Answers
/// the position after the row.
const uint8_t* Rle4DecodeRow(const uint8_t* data, const uint8_t* end, uint8_t* out, int32_t width);
/// Decodes one row, storing pixels skip ... skip + count - 1 only, each at its nibble position
/// counted from the byte that holds pixel skip (an odd skip puts the first pixel in the low nibble
/// of out[0]); `out` holds (count + (skip & 1) + 1) / 2 bytes, cleared first.
const uint8_t* Rle4DecodeRowWindow(const uint8_t* data, const uint8_t* end, uint8_t* out, int32_t skip,
                                   int32_t count);
/// Decodes one row of `width` 8-bit pixels; pixels past the width are dropped.
const uint8_t* Rle8DecodeRow(const uint8_t* data, const uint8_t* end, uint8_t* out, int32_t width);
/// Decodes one row, storing pixels skip ... skip + count - 1 only into out[0 ... count - 1].
const uint8_t* Rle8DecodeRowWindow(const uint8_t* data, const uint8_t* end, uint8_t* out, int32_t skip,
                                   int32_t count);

/// PackBits (TIFF 6.0, section 9): produces up to `count` bytes at *out. A header byte n from 0 to
/// 127 copies the next n + 1 bytes, a negative n repeats the next byte 1 - n times (129 times for
/// -128). A run that would pass `count` is cut; a run cut by the end of the input stops decoding.
/// Both cursors are left after what was used; answers the bytes produced.
int32_t PackBitsDecode(const uint8_t** in, const uint8_t* end, uint8_t** out, int32_t count);
/// PackBitsDecode of `length` bytes into `out`; answers the bytes produced.
int32_t PackBitsDecodeRows(const uint8_t* data, const uint8_t* end, uint8_t* out, int32_t length);
