#pragma once
// Ordered dither to one bit: each pixel's grey value is compared with a threshold matrix tiled
// over the image from its origin, so bands and blocks that start anywhere line up.

#include "scandesk/Image/CDither.h"

class COrderedDither : public CDither {
public:
    static constexpr int32_t kMaxSide = 16;

    /// Kinds 1-5, 8 and 9 have a matrix; kinds 6 and 7 have none and reduce by the plain
    /// threshold 128 (grey >= 128 is light).
    COrderedDither(int16_t levels, int32_t kind);

    /// Scales the matrix to 0..255: v becomes trunc(v x 256 / (largest + 1) + 0.5).
    void Prepare() override;
    /// Pixel types 3, 5, 7, 8: 0 where the grey value is below the matrix value, else 1.
    void ToBilevel(CImageData* block, int32_t newRowBytes) override;
    /// Ordered dithers reduce to one bit only.
    void ToPalette(CImageData*, int32_t, const uint8_t*, PaletteRecord*) override {}

    int32_t MatrixWidth() const { return m_width; }
    int32_t MatrixHeight() const { return m_height; }
    int32_t MatrixValue(int32_t row, int32_t column) const { return m_matrix[row][column]; }

private:
    int16_t m_levels;
    int32_t m_largest = 0;
    int32_t m_matrix[kMaxSide][kMaxSide] = {};
    int32_t m_width = 0;
    int32_t m_height = 0;
};
