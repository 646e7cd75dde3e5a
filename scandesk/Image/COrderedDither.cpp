/*
 * Reduces grey or colour blocks to one bit a pixel by comparing each pixel's grey value with a
 * threshold that repeats across the image. The constructor copies the chosen table of small ranks
 * into m_matrix, Prepare scales them in place to the grey range, and ToBilevel reads the result.
 * For a kind with a matrix, Prepare has to run exactly once before the first ToBilevel, because a
 * second run would scale values that are already scaled.
 */
#include "scandesk/Image/COrderedDither.h"

#include <cstring>
#include <vector>

#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/Dither_internal.h"

namespace {

// Threshold matrices by kind, in row order.
constexpr int32_t kOrderedKind1[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
constexpr int32_t kOrderedKind2[16] = {10, 4, 6, 8, 12, 0, 2, 14, 7, 9, 11, 5, 3, 15, 13, 1};
constexpr int32_t kOrderedKind3[16] = {13, 7, 6, 12, 8, 1, 0, 5, 9, 2, 3, 4, 14, 10, 11, 15};
constexpr int32_t kOrderedKind4[16] = {15, 4, 8, 12, 11, 0, 1, 5, 7, 3, 2, 9, 14, 10, 6, 13};
// Ranks run from 1 to 16 here, not from 0 to 15 as in the other 4 x 4 tables, so the constructor
// sets m_largest for this kind itself.
constexpr int32_t kOrderedKind5[16] = {1, 7, 10, 16, 12, 14, 3, 5, 8, 2, 15, 9, 13, 11, 6, 4};
// Kind 8: the first eight rows; rows 8-15 are these with their halves exchanged.
constexpr int32_t kOrderedKind8Top[8][16] = {
    {31, 27, 23, 17, 17, 23, 27, 31, 34, 38, 42, 46, 46, 42, 38, 34},
    {29, 21, 13, 9, 9, 13, 21, 29, 36, 43, 49, 54, 54, 49, 43, 36},
    {24, 15, 7, 3, 3, 7, 15, 24, 40, 51, 58, 60, 60, 58, 51, 40},
    {18, 10, 4, 2, 0, 4, 10, 18, 45, 53, 59, 63, 63, 59, 53, 45},
    {20, 12, 6, 2, 1, 6, 12, 20, 47, 55, 61, 63, 63, 61, 55, 47},
    {26, 16, 8, 5, 5, 8, 16, 26, 39, 52, 57, 62, 62, 57, 52, 39},
    {30, 22, 14, 11, 11, 14, 22, 30, 35, 44, 50, 56, 56, 50, 44, 35},
    {32, 28, 25, 19, 19, 25, 28, 32, 33, 37, 41, 48, 48, 41, 37, 33},
};
constexpr int32_t kOrderedKind9[64] = {
    24, 16, 8,  30, 34, 44, 52, 36, 10, 0,  2,  22, 50, 62, 60, 46, 18, 6,  4,  14, 42, 56,
    58, 54, 26, 12, 20, 28, 32, 48, 40, 38, 35, 43, 53, 37, 25, 17, 9,  31, 51, 63, 61, 47,
    11, 1,  3,  23, 43, 57, 59, 55, 19, 7,  5,  15, 33, 49, 41, 39, 27, 13, 21, 29,
};

} // namespace

COrderedDither::COrderedDither(int16_t levels, int32_t kind) : m_levels(levels) {
    const int32_t* square = nullptr;
    int32_t side = 0;
    switch (kind) {
    case 1:
        square = kOrderedKind1;
        break;
    case 2:
        square = kOrderedKind2;
        break;
    case 3:
        square = kOrderedKind3;
        break;
    case 4:
        square = kOrderedKind4;
        break;
    case 5:
        square = kOrderedKind5;
        m_largest = 16;
        break;
    case 8:
        for (int32_t r = 0; r < 8; ++r) {
            for (int32_t c = 0; c < 16; ++c) {
                m_matrix[r][c] = kOrderedKind8Top[r][c];
                // The column shift wraps within the 16 columns: the 31 at row 0, column 0 also
                // lands at row 8, column 8.
                m_matrix[r + 8][(c + 8) % 16] = kOrderedKind8Top[r][c];
            }
        }
        m_width = m_height = 16;
        m_largest = 63;
        return;
    case 9:
        square = kOrderedKind9;
        side = 8;
        m_largest = 63;
        break;
    default:
        // m_width stays 0, which leaves Prepare nothing to scale and sends ToBilevel to its fixed
        // threshold. Unknown kinds end here too.
        return; // kinds 6 and 7: no matrix
    }
    if (side == 0) {
        side = 4;
        // Kind 5 has already stored 16, which must survive.
        if (m_largest == 0)
            m_largest = 15;
    }
    for (int32_t r = 0; r < side; ++r) {
        for (int32_t c = 0; c < side; ++c)
            m_matrix[r][c] = square[r * side + c];
    }
    m_width = m_height = side;
}

void COrderedDither::Prepare() {
    for (int32_t r = 0; r < m_height; ++r) {
        for (int32_t c = 0; c < m_width; ++c) {
            // Dividing by m_largest + 1 keeps the top threshold below 256: rank 15 of 15 gives
            // 240, 63 of 63 gives 252, and kind 5's 16 gives 240.94 + 0.5, cut to 241.
            m_matrix[r][c] =
                static_cast<int32_t>(static_cast<double>(m_matrix[r][c]) * 256.0 / (m_largest + 1) + 0.5);
        }
    }
}

void COrderedDither::ToBilevel(CImageData* block, int32_t newRowBytes) {
    ImageFormat f;
    block->GetFormat(&f);
    if (f.pixelType != 3 && f.pixelType != 5 && f.pixelType != 7 && f.pixelType != 8)
        return;
    ImageBounds bounds;
    block->GetBounds(&bounds);
    const int32_t width = block->Width();
    DitherOutput output(block, newRowBytes);
    std::vector<uint8_t> grey;
    for (int32_t y = 0; y < block->Rows(); ++y) {
        Dither_RowGrey(*block, y, grey);
        uint8_t* out = output.Row(y);
        // The loops below only set bits for light pixels, so dark pixels and the padding rely on
        // this clearing.
        std::memset(out, 0, static_cast<size_t>(newRowBytes));
        if (m_width == 0) {
            for (int32_t x = 0; x < width; ++x) {
                // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1.
                if (grey[static_cast<size_t>(x)] >= 128)
                    out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
            continue;
        }
        // The matrix is tiled from the image's origin; blocks may start at negative positions.
        const int32_t* thresholds = m_matrix[((bounds.top + y) % m_height + m_height) % m_height];
        // The % operator keeps the sign of a negative position, hence the added width: left = -3
        // with width 4 gives -3, then column 1.
        int32_t column = (bounds.left % m_width + m_width) % m_width;
        for (int32_t x = 0; x < width; ++x) {
            if (grey[static_cast<size_t>(x)] >= thresholds[column])
                out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            if (++column == m_width)
                column = 0;
        }
    }
    output.Commit(ImageFormat{1, newRowBytes, 1, 1, f.palette});
}
