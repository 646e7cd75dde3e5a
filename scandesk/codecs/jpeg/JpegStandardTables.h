#pragma once
// The example tables of ITU-T T.81 Annex K as the JPEG library takes them: quantisation tables K.1
// (luminance) and K.2 (chrominance), 64 values in natural order, and the typical Huffman tables K.3 to
// K.6 in the library's 273-byte definition layout (a reserved 0, BITS[16], HUFFVAL[256]). The values are
// those of common/jpeg/JpegStandardTables.h.

#include <cstdint>

#include "common/jpeg/JpegStandardTables.h"

namespace jpeg_standard_tables {

inline constexpr jpeg_t81::Table<uint16_t, 64> kLuminanceQuant =
    jpeg_t81::widened<uint16_t>(jpeg_t81::kLuminanceQuant);
inline constexpr jpeg_t81::Table<uint16_t, 64> kChrominanceQuant =
    jpeg_t81::widened<uint16_t>(jpeg_t81::kChrominanceQuant);
inline constexpr jpeg_t81::Table<uint8_t, 273> kDcLuminance =
    jpeg_t81::huffman_definition(jpeg_t81::kDcLuminanceBits, jpeg_t81::kDcValues);
inline constexpr jpeg_t81::Table<uint8_t, 273> kAcLuminance =
    jpeg_t81::huffman_definition(jpeg_t81::kAcLuminanceBits, jpeg_t81::kAcLuminanceValues);
inline constexpr jpeg_t81::Table<uint8_t, 273> kDcChrominance =
    jpeg_t81::huffman_definition(jpeg_t81::kDcChrominanceBits, jpeg_t81::kDcValues);
inline constexpr jpeg_t81::Table<uint8_t, 273> kAcChrominance =
    jpeg_t81::huffman_definition(jpeg_t81::kAcChrominanceBits, jpeg_t81::kAcChrominanceValues);

} // namespace jpeg_standard_tables

inline constexpr const uint16_t (&kJpegLuminanceQuant)[64] = jpeg_standard_tables::kLuminanceQuant.values;
inline constexpr const uint16_t (&kJpegChrominanceQuant)[64] = jpeg_standard_tables::kChrominanceQuant.values;
inline constexpr const uint8_t (&kJpegDcLuminance)[273] = jpeg_standard_tables::kDcLuminance.values;
inline constexpr const uint8_t (&kJpegAcLuminance)[273] = jpeg_standard_tables::kAcLuminance.values;
inline constexpr const uint8_t (&kJpegDcChrominance)[273] = jpeg_standard_tables::kDcChrominance.values;
inline constexpr const uint8_t (&kJpegAcChrominance)[273] = jpeg_standard_tables::kAcChrominance.values;
