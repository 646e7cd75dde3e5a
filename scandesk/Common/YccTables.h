#pragma once
// Shared fixed-point colour tables (16.16) for grey values and RGB/YCbCr conversion, after the
// JFIF conversion (ITU-T T.871, clause 7): one process-wide set, reference-counted.
//   Y  =  0.29900 R + 0.58700 G + 0.11400 B
//   Cb = -0.16874 R - 0.33126 G + 0.50000 B + 128
//   Cr =  0.50000 R - 0.41869 G - 0.08131 B + 128
// The grey value of a colour is Y = (19595 R + 38470 G + 7471 B + 32768) >> 16.

#include <cstdint>

struct YccTableSet {
    // Forward tables, entry i of each.
    int32_t redY[256], greenY[256], blueY[256];
    int32_t redCb[256], greenCb[256], blueCb[256];
    int32_t redCr[256], greenCr[256], blueCr[256];
    // Reverse tables, x = i - 128.
    int32_t crRed[256];   // (91882 x + 32768) >> 16
    int32_t cbBlue[256];  // (116130 x + 32768) >> 16
    int32_t crGreen[256]; // -46802 x, unshifted
    int32_t cbGreen[256]; // -22554 x + 32768, unshifted
};

/// Builds the tables on the first call and counts a reference; 1, or 0 when out of memory.
int YccTables_Acquire();
/// Drops a reference; the last one frees the tables.
void YccTables_Release();
/// The tables while a reference is held, else null.
const YccTableSet* YccTables_Get();

/// Grey value of a colour through the tables (a reference must be held).
inline uint8_t YccTables_Grey(const YccTableSet* t, uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint8_t>((t->redY[r] + t->greenY[g] + t->blueY[b]) >> 16);
}

/// In place over `count` samples of three planes: red, green, blue become Y, Cb, Cr.
void YccTables_RgbToYcc(uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint32_t count);
/// As RgbToYcc for planes holding inverted samples (each is complemented first); a fourth
/// plane is not touched.
void YccTables_CmykToYcck(uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint32_t count);
/// In place: Y, Cb, Cr become red, green, blue, each limited to 0..255.
void YccTables_YccToRgb(uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint32_t count);
/// As YccToRgb, each result then complemented.
void YccTables_YcckToCmyk(uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint32_t count);
/// Copies plane 1 into planes 2 and 3.
void YccTables_GreyToPlanes(const uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint32_t count);
/// Writes the grey value of (s[0], s[offset], s[2 offset]) for count pixels `step` bytes apart.
void YccTables_GreyOfRow(const uint8_t* samples, uint32_t count, uint32_t step, uint32_t sampleOffset,
                         uint8_t* out);
