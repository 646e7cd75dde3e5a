#pragma once
// The example tables of ITU-T T.81 Annex K: quantisation tables K.1 (luminance) and K.2
// (chrominance), 64 values in natural order, and the typical Huffman tables K.3 to K.6 in the
// library's 273-byte definition layout (a reserved 0, BITS[16], HUFFVAL[256]).

#include <cstdint>

extern const uint16_t kJpegLuminanceQuant[64];
extern const uint16_t kJpegChrominanceQuant[64];
extern const uint8_t kJpegDcLuminance[273];
extern const uint8_t kJpegAcLuminance[273];
extern const uint8_t kJpegDcChrominance[273];
extern const uint8_t kJpegAcChrominance[273];
