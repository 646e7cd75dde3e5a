/*
 * Reduces image blocks to one bit or to palette indices by ordered dithering. Prepare fills the
 * tables that both reductions read, so it has to run before either of them. Each reduction goes
 * through the block row by row, writes into a DitherOutput and commits that with the new format at
 * the end.
 */
#include "scandesk/Image/CColorDither.h"

#include <cstring>
#include <vector>

#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/Dither_internal.h"

namespace {
constexpr int32_t kColorDitherBase[4][4] = {{0, 14, 3, 13}, {11, 5, 8, 6}, {12, 2, 15, 1}, {7, 9, 4, 10}};
} // namespace

CColorDither::CColorDither(int32_t levels, int32_t mode) : m_levels(levels < 2 ? 2 : levels), m_mode(mode) {}

void CColorDither::Prepare() {
    // The gap between two levels. With 16 levels it is 17, so sample 100 gets level 5 and
    // remainder 15, and becomes level 6 wherever the threshold is below 15.
    const double step = 255.0 / (m_levels - 1);
    if (m_mode == 0) {
        m_levels2 = m_levels * m_levels;
        m_levels3 = m_levels2 * m_levels;
    }
    for (int32_t v = 0; v < 256; ++v) {
        m_level[v] = static_cast<uint8_t>(static_cast<int32_t>(v / step));
        m_remainder[v] = v - static_cast<int32_t>(step * m_level[v]);
    }
    for (int32_t u = 0; u < 4; ++u) {
        for (int32_t w = 0; w < 4; ++w) {
            for (int32_t p = 0; p < 4; ++p) {
                for (int32_t q = 0; q < 4; ++q) {
                    // u and w choose the place inside a 4 x 4 tile and weigh 16 times as much as p
                    // and q, which choose the tile, so neighbouring pixels get widely spread
                    // thresholds.
                    m_matrix[u + 4 * p][w + 4 * q] =
                        static_cast<int32_t>((step - 1) / 16 * kColorDitherBase[p][q] / 16 +
                                             kColorDitherBase[u][w] * (step - 1) / 16 + 0.5);
                }
            }
        }
    }
}

void CColorDither::ToBilevel(CImageData* block, int32_t newRowBytes) {
    ImageFormat f;
    block->GetFormat(&f);
    ImageBounds bounds;
    block->GetBounds(&bounds);
    const int32_t width = block->Width();
    const int32_t step = f.bytesPerPixel > 0 ? f.bytesPerPixel : 1;
    DitherOutput output(block, newRowBytes);
    std::vector<uint8_t> samples(static_cast<size_t>(width > 0 ? width : 0));
    for (int32_t y = 0; y < block->Rows(); ++y) {
        const uint8_t* row = block->Row(y);
        for (int32_t x = 0; x < width; ++x)
            samples[static_cast<size_t>(x)] = row[static_cast<size_t>(x) * step];
        uint8_t* out = output.Row(y);
        std::memset(out, 0, static_cast<size_t>(newRowBytes));
        // Rows count from the image's top, not the block's, so the pattern continues across blocks
        // stacked vertically. Columns count from the block's left edge.
        const int32_t* thresholds = m_matrix[(bounds.top + y) & 15];
        for (int32_t x = 0; x < width; ++x) {
            if (Quantize(samples[static_cast<size_t>(x)], thresholds[x & 15]) >= m_levels / 2)
                out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
    output.Commit(ImageFormat{1, newRowBytes, 1, 1, f.palette});
}

void CColorDither::ToPalette(CImageData* block, int32_t newRowBytes, const uint8_t* inverseMap,
                             PaletteRecord* palette) {
    ImageFormat f;
    block->GetFormat(&f);
    // Other pixel types return here, before any output is made.
    if (f.pixelType != 3 && f.pixelType != 5 && f.pixelType != 7 && f.pixelType != 8)
        return;
    ImageBounds bounds;
    block->GetBounds(&bounds);
    const int32_t width = block->Width();
    DitherOutput output(block, newRowBytes);
    std::vector<uint8_t> rgb;
    for (int32_t y = 0; y < block->Rows(); ++y) {
        Dither_RowColors(*block, y, rgb);
        uint8_t* out = output.Row(y);
        std::memset(out, 0, static_cast<size_t>(newRowBytes));
        const int32_t* thresholds = m_matrix[(bounds.top + y) & 15];
        for (int32_t x = 0; x < width; ++x) {
            const int32_t t = thresholds[x & 15];
            const uint8_t* c = &rgb[static_cast<size_t>(x) * 3];
            const int32_t cell =
                m_levels2 * Quantize(c[0], t) + m_levels * Quantize(c[1], t) + Quantize(c[2], t);
            // With 16 levels the largest cell is 15 x 256 + 15 x 16 + 15 = 4095, so the cap acts
            // only for more levels. m_levels2 is set in mode 0 alone.
            out[x] = inverseMap[cell < 4096 ? cell : 4095];
        }
    }
    output.Commit(ImageFormat{5, newRowBytes, 1, 1, palette});
}
