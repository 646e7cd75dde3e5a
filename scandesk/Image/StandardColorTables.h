#pragma once
// The two built-in 256-colour tables of the display, as Windows palette entries (flags 0):
//   kind 0: the 6 x 6 x 6 cube of the levels 255, 204, 153, 102, 51, 0 (red slowest) without
//           black, ten-step ramps of red, green, blue and grey (238, 221, 187, 170, 136, 119,
//           85, 68, 34, 17), then black;
//   kind 1: a system-style palette: the twenty fixed colours of the system palette at the two
//           ends, distinct colours between them.
// Any kind other than 1 selects table 0.

#include <cstdint>

#include "platform/base/WinGdiTypes.h"

struct PaletteRecord;

/// The table of the kind (256 entries, valid for the life of the process).
const PALETTEENTRY* StandardColorTable(int32_t kind);
/// A palette record {256; the table's red, green, blue triplets}; the caller frees it. Throws 8.
PaletteRecord* StandardPaletteRecord(int32_t kind);
