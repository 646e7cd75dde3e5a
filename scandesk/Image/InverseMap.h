#pragma once
// Inverse colour map: the palette index nearest to each cell of the colour cube quantised to
// 4 bits a channel; the cell of (r, g, b) is (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4).

#include <cstdint>

struct PaletteRecord;

constexpr uint32_t kInverseMapCells = 4096;

/// Cell index of a colour.
inline uint32_t InverseMap_Cell(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint32_t>((r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
}

/// A ComMem block of 4096 indices: each cell takes the entry nearest (squared distance) to the
/// cell centre ((cell << 4) + 8 per channel); on equal distances the earlier entry keeps the
/// cell. Only the first `maxEntries` entries are considered. Throws 8.
uint8_t* InverseMap_Build(const PaletteRecord* palette, int32_t maxEntries = 256);
