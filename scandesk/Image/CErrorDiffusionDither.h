#pragma once
// Error diffusion to one bit or to a palette, with the Floyd-Steinberg (kind 100),
// Jarvis-Judice-Ninke (101) or Stucki (102) kernel. Each pixel's quantisation error is spread to
// its right-hand neighbours and to the rows below; the errors that fall below a band are carried
// into the next band, so the bands of one image must come in order (a band starting at row 0
// begins a new image).

#include <cstdint>
#include <vector>

#include "scandesk/Image/CDither.h"

class CErrorDiffusionDither : public CDither {
public:
    CErrorDiffusionDither(int16_t levels, int32_t kind);

    void Prepare() override {}
    /// Grey values against the threshold (largest level / 2); 1 where the level is 128 or above.
    void ToBilevel(CImageData* block, int32_t newRowBytes) override;
    /// Colours through the inverse map; the error against the chosen entry is spread per channel.
    void ToPalette(CImageData* block, int32_t newRowBytes, const uint8_t* inverseMap,
                   PaletteRecord* palette) override;

    int32_t HalfWidth() const { return m_halfWidth; }
    int32_t Depth() const { return m_depth; }

private:
    // Kernel cell (row i, column offset k) for i = 0 .. depth, k = -r .. r.
    int32_t Weight(int32_t i, int32_t k) const { return m_kernel[i][k + 2]; }
    void StartBand(const CImageData& block, int32_t channels);
    void LoadCarry(int32_t width, int32_t rows, int32_t channels);
    // Adds `amount(weight)` to every kernel cell of pixel (x, y) and channel ch.
    template <typename Amount>
    void Spread(int32_t x, int32_t y, int32_t ch, int32_t width, int32_t rows, int32_t channels,
                Amount amount);

    int16_t m_levels;
    double m_largest;
    double m_threshold;
    uint8_t m_kernel[3][5] = {};
    int32_t m_divisor = 1;
    int32_t m_halfWidth = 1;
    int32_t m_depth = 1;
    int32_t m_largestWeight = 0;
    // Errors for the rows below the band (depth rows of width x channels values).
    std::vector<int32_t> m_carry;
    int32_t m_carryWidth = 0;
    int32_t m_carryChannels = 0;
    // The band being reduced (rows x width x channels values).
    std::vector<int32_t> m_work;
    // Error spread per magnitude 0..255 and kernel cell: weight x e / divisor.
    std::vector<int32_t> m_distribution;
};
