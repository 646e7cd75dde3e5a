/*
 * Reduces a band to one bit or to palette indices by error diffusion. Both reductions unpack the
 * whole band into integer working values, add the errors carried over from the band above, then
 * visit pixels left to right and top to bottom, passing each pixel's error on to pixels not yet
 * visited. Errors that fall below the band go to the carry, which the next call picks up. The
 * object therefore holds state between calls, and the order within a call is fixed: StartBand,
 * fill the working values, LoadCarry, then Spread.
 */
#include "scandesk/Image/CErrorDiffusionDither.h"

#include <cstring>

#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/Dither_internal.h"
#include "scandesk/Image/Palette.h"

namespace {

// Each divisor equals the sum of its kernel's weights (7 + 3 + 5 + 1 = 16 for the first), so away
// from the edges the whole error is passed on, apart from rounding.
struct DiffusionKernel {
    int32_t halfWidth, depth, divisor;
    uint8_t cells[3][5]; // current row, then the rows below; columns -2 .. 2
};

// Floyd-Steinberg, Jarvis-Judice-Ninke and Stucki; the pixel itself is the current row's centre.
constexpr DiffusionKernel kDiffusionKernels[3] = {
    {1, 1, 16, {{0, 0, 0, 7, 0}, {0, 3, 5, 1, 0}, {0, 0, 0, 0, 0}}},
    {2, 2, 48, {{0, 0, 0, 7, 5}, {3, 5, 7, 5, 3}, {1, 3, 5, 3, 1}}},
    {2, 2, 42, {{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}}},
};

inline uint8_t DiffusionClamp(int32_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

// An unknown kind falls back to the first kernel. With 256 levels the largest level is 255 and the
// threshold 127.5, so 127 turns dark and 128 light.
CErrorDiffusionDither::CErrorDiffusionDither(int16_t levels, int32_t kind)
    : m_levels(levels), m_largest(levels - 1.0), m_threshold((levels - 1.0) / 2) {
    const DiffusionKernel& k = kDiffusionKernels[kind >= 100 && kind <= 102 ? kind - 100 : 0];
    std::memcpy(m_kernel, k.cells, sizeof m_kernel);
    m_halfWidth = k.halfWidth;
    m_depth = k.depth;
    m_divisor = k.divisor;
    for (const auto& row : m_kernel) {
        for (uint8_t w : row)
            m_largestWeight = w > m_largestWeight ? w : m_largestWeight;
    }
    // One row a magnitude, one entry a cell.
    m_distribution.resize(256 * 15);
    // The table holds shares for positive errors; ToBilevel puts the sign back. Division
    // truncates: an error of 100 in the first kernel gives 43, 18, 31 and 6, together 98, and the
    // remaining 2 are lost.
    for (int32_t e = 0; e < 256; ++e) {
        for (int32_t i = 0; i < 3; ++i) {
            for (int32_t c = 0; c < 5; ++c)
                m_distribution[static_cast<size_t>(e * 15 + i * 5 + c)] = m_kernel[i][c] * e / m_divisor;
        }
    }
}

// Sizes the carry and the working values for this band. The carry survives from the previous call
// unless a new image starts, so one object must not alternate between images.
void CErrorDiffusionDither::StartBand(const CImageData& block, int32_t channels) {
    ImageBounds bounds;
    block.GetBounds(&bounds);
    const int32_t width = block.Width();
    // A band at the top starts a new image; so does a change of width or channels.
    if (bounds.top == 0 || width != m_carryWidth || channels != m_carryChannels) {
        m_carry.assign(static_cast<size_t>(m_depth) * width * channels, 0);
        m_carryWidth = width;
        m_carryChannels = channels;
    }
    m_work.assign(static_cast<size_t>(block.Rows()) * width * channels, 0);
}

// Adds the carried errors to the band's first rows. Carried rows that lie beyond a short band
// move up in the carry for the band after it.
void CErrorDiffusionDither::LoadCarry(int32_t width, int32_t rows, int32_t channels) {
    // Must run after the samples are stored, because they are assigned and would overwrite the
    // errors, and before the first Spread, which adds new errors to the carry.
    const size_t rowValues = static_cast<size_t>(width) * channels;
    const int32_t used = rows < m_depth ? rows : m_depth;
    for (int32_t i = 0; i < used; ++i) {
        for (size_t v = 0; v < rowValues; ++v)
            m_work[i * rowValues + v] += m_carry[i * rowValues + v];
    }
    // With depth 2 and a band of one row, carry row 0 is used up and row 1 becomes row 0 for the
    // next band; the freed row starts at zero. A band of at least depth rows leaves the carry
    // empty.
    std::vector<int32_t> rest(m_carry.size(), 0);
    for (int32_t i = used; i < m_depth; ++i) {
        std::memcpy(&rest[(i - used) * rowValues], &m_carry[i * rowValues], rowValues * sizeof(int32_t));
    }
    m_carry.swap(rest);
}

template <typename Amount>
void CErrorDiffusionDither::Spread(int32_t x, int32_t y, int32_t ch, int32_t width, int32_t rows,
                                   int32_t channels, Amount amount) {
    // Values are interleaved by channel, so a column step is `channels` values. Shares that would
    // fall outside the left or right edge are dropped, not given to other cells.
    const size_t rowValues = static_cast<size_t>(width) * channels;
    // Near the left edge the window starts at the pixel itself.
    const int32_t firstOffset = x < m_halfWidth ? 0 : -m_halfWidth;
    for (int32_t i = 0; i <= m_depth; ++i) {
        const int32_t row = y + i;
        // A row past the band's end lands in the carry: from the last row, i = 1 reaches carry row
        // 0 and i = 2 carry row 1.
        int32_t* target = row < rows ? &m_work[row * rowValues]
                                     : (row - rows < m_depth ? &m_carry[(row - rows) * rowValues] : nullptr);
        if (target == nullptr)
            continue;
        // In the current row the window starts one to the right, since the pixel itself and those
        // before it are already decided.
        for (int32_t k = (i == 0 ? 1 : firstOffset); k <= m_halfWidth; ++k) {
            const int32_t column = x + k;
            if (column >= width)
                break;
            const int32_t weight = Weight(i, k);
            if (weight != 0)
                target[static_cast<size_t>(column) * channels + ch] += amount(i, k + 2, weight);
        }
    }
}

// Other pixel types return before anything changes, so the block keeps its format. The band is
// read completely before output starts, which lets the output overwrite the source.
void CErrorDiffusionDither::ToBilevel(CImageData* block, int32_t newRowBytes) {
    ImageFormat f;
    block->GetFormat(&f);
    if (f.pixelType != 3 && f.pixelType != 5 && f.pixelType != 7 && f.pixelType != 8)
        return;
    const int32_t width = block->Width();
    const int32_t rows = block->Rows();
    StartBand(*block, 1);
    std::vector<uint8_t> grey;
    for (int32_t y = 0; y < rows; ++y) {
        Dither_RowGrey(*block, y, grey);
        for (int32_t x = 0; x < width; ++x)
            m_work[static_cast<size_t>(y) * width + x] = grey[static_cast<size_t>(x)];
    }
    LoadCarry(width, rows, 1);
    DitherOutput output(block, newRowBytes);
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* out = output.Row(y);
        std::memset(out, 0, static_cast<size_t>(newRowBytes));
        for (int32_t x = 0; x < width; ++x) {
            // Example with the first kernel and a row of 100s: the first pixel gives level 0 and
            // error 100, passing 43 to the right; the next is 143, gives 255 and error -112, and
            // passes -49 on.
            const int32_t v = m_work[static_cast<size_t>(y) * width + x];
            const int32_t level = v > m_threshold ? static_cast<int32_t>(m_largest) : 0;
            const int32_t e = v - level;
            // |e| stays within the largest level; the clamp only guards the table.
            const int32_t magnitude = e < 0 ? (-e > 255 ? 255 : -e) : (e > 255 ? 255 : e);
            const int32_t* row = &m_distribution[static_cast<size_t>(magnitude) * 15];
            Spread(x, y, 0, width, rows, 1, [&](int32_t i, int32_t c, int32_t) {
                const int32_t share = row[i * 5 + c];
                return e > 0 ? share : -share;
            });
            // Bits are only ever set here, so the row has to be cleared first.
            if (level >= 128)
                out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
    output.Commit(ImageFormat{1, newRowBytes, 1, 1, f.palette});
}

void CErrorDiffusionDither::ToPalette(CImageData* block, int32_t newRowBytes, const uint8_t* inverseMap,
                                      PaletteRecord* palette) {
    ImageFormat f;
    block->GetFormat(&f);
    if (f.pixelType != 3 && f.pixelType != 5 && f.pixelType != 7 && f.pixelType != 8)
        return;
    const int32_t width = block->Width();
    const int32_t rows = block->Rows();
    StartBand(*block, 3);
    std::vector<uint8_t> rgb;
    const size_t rowValues = static_cast<size_t>(width) * 3;
    for (int32_t y = 0; y < rows; ++y) {
        Dither_RowColors(*block, y, rgb);
        for (size_t v = 0; v < rowValues; ++v)
            m_work[y * rowValues + v] = rgb[v];
    }
    LoadCarry(width, rows, 3);
    DitherOutput output(block, newRowBytes);
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* out = output.Row(y);
        std::memset(out, 0, static_cast<size_t>(newRowBytes));
        for (int32_t x = 0; x < width; ++x) {
            // The row pointer stays valid during Spread, which adds to m_work without resizing it.
            const int32_t* w = &m_work[y * rowValues + static_cast<size_t>(x) * 3];
            // Errors are measured from the clamped colour, so a sum of 300 counts as 255 and the
            // excess 45 is dropped. This keeps errors within -255 to 255 and stops them piling up
            // where the palette has no close colour.
            const uint8_t r = DiffusionClamp(w[0]), g = DiffusionClamp(w[1]), b = DiffusionClamp(w[2]);
            // The map has 16 steps a channel: colour (200, 100, 50) gives 12 * 256 + 6 * 16 + 3 =
            // 3171.
            const uint8_t index = inverseMap[(r >> 4) * 256 + (g >> 4) * 16 + (b >> 4)];
            uint8_t entry[3];
            Palette_Color(palette, index, entry);
            const int32_t errors[3] = {r - entry[0], g - entry[1], b - entry[2]};
            for (int32_t ch = 0; ch < 3; ++ch) {
                const int32_t e = errors[ch];
                // The signed error is multiplied directly; division truncates towards zero, so
                // positive and negative errors of one size give shares of one size.
                Spread(x, y, ch, width, rows, 3,
                       [&](int32_t, int32_t, int32_t weight) { return weight * e / m_divisor; });
            }
            out[x] = index;
        }
    }
    output.Commit(ImageFormat{5, newRowBytes, 1, 1, palette});
}
