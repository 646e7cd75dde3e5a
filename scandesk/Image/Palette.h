#pragma once
// Palettes: a ComMem block holding a signed 16-bit colour count n followed by n entries of
// red, green, blue bytes (entry i at byte 2 + 3i).

#include <cstdint>

#include "platform/base/WinGdiTypes.h"

struct PaletteRecord;

/// A palette block for `count` entries, all black. Throws 8.
PaletteRecord* Palette_Create(int16_t count);
/// The colour count (0 for null).
int16_t Palette_Count(const PaletteRecord* palette);
/// Address of entry i's red byte (green and blue follow). No range check.
uint8_t* Palette_Entry(PaletteRecord* palette, int32_t index);
const uint8_t* Palette_Entry(const PaletteRecord* palette, int32_t index);
/// Entry i as red, green, blue; black for an index outside the palette or a null palette.
void Palette_Color(const PaletteRecord* palette, int32_t index, uint8_t rgb[3]);
/// 256 entries (i, i, i). Throws 8.
PaletteRecord* Palette_CreateGrayRamp();
/// The process-wide grey ramp shared by conversions, made on first use and never freed.
PaletteRecord* Palette_SharedGrayRamp();
/// The standard 256-colour palette number 0 (StandardPaletteRecord(0)). Throws 8.
PaletteRecord* Palette_CreateDefault();
/// 1 when the palette equals the standard palette number 0.
int Palette_IsDefault(const PaletteRecord* palette);
/// Complements every colour byte in place.
void Palette_Invert(PaletteRecord* palette);
/// 1 when both are present with equal counts and entries.
int Palette_IsEqual(const PaletteRecord* first, const PaletteRecord* second);
/// 1 for a 256-entry palette whose entry i is (i, i, i).
int Palette_IsGrayRamp(const PaletteRecord* palette);
/// Writes the count into biClrUsed and biClrImportant and the entries after the header as RGBQUADs.
void Palette_ToRGBQuads(const PaletteRecord* palette, BITMAPINFOHEADER* header);
/// A palette of the header's colour count from its RGBQUAD table; null when the count is 0 or
/// less. Throws 8.
PaletteRecord* Palette_FromBitmapInfo(const BITMAPINFO* info);
