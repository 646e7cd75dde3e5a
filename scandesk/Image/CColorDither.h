#pragma once
// Ordered colour dither: every sample is quantised to n levels per channel with a 16 x 16
// threshold matrix (a 4 x 4 base matrix recursed into itself) deciding whether the remainder
// above a level rounds up. With n = 16 (mode 0) the three level indices address the 4096 cells
// of an inverse colour map; with n = 2 (mode 1) a sample becomes one bit.

#include <cstdint>

#include "scandesk/Image/CDither.h"

class CColorDither : public CDither {
public:
    /// `levels` per channel (at least 2); mode 0 reduces to a palette, mode 1 to one bit.
    CColorDither(int32_t levels, int32_t mode);

    /// Builds the level, remainder and threshold tables.
    void Prepare() override;
    /// The pixel's first byte quantised at the matrix position; the bit is 1 from n / 2 up.
    void ToBilevel(CImageData* block, int32_t newRowBytes) override;
    /// Each channel of the pixel's colour quantised; the index is the inverse map's at
    /// n x n x R + n x G + B.
    void ToPalette(CImageData* block, int32_t newRowBytes, const uint8_t* inverseMap,
                   PaletteRecord* palette) override;

    /// The level of sample v at threshold t: level + 1 when t is below the remainder.
    int32_t Quantize(uint8_t v, int32_t threshold) const {
        return threshold < m_remainder[v] ? m_level[v] + 1 : m_level[v];
    }
    int32_t Threshold(int32_t row, int32_t column) const { return m_matrix[row & 15][column & 15]; }

private:
    int32_t m_levels;
    int32_t m_levels2 = 0;
    int32_t m_levels3 = 0;
    int32_t m_mode;
    uint8_t m_level[256] = {};
    int32_t m_remainder[256] = {};
    int32_t m_matrix[16][16] = {};
};
