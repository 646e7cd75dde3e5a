/*
 * Sharpens a channel by subtracting weighted neighbours from a boosted centre, with table products
 * in place of multiplications. Init shapes the weights through Weight and BuildTable and resets
 * the stored rows. Apply then needs the bands in order from top to bottom, because m_rows carries
 * rows from one call to the next, so one object serves one channel of one image at a time.
 */
#include "scandesk/imgproc/CSharpness.h"

#include <algorithm>
#include <cmath>

int32_t CeilToInt(double x) {
    return static_cast<int32_t>(std::ceil(x));
}

void CSharpness::Init(int16_t amount, double radius, double softness) {
    m_amount = amount;
    m_radius = std::min(radius, kMaxRadius);
    m_softness = std::min(softness, kMaxRadius);
    m_reach = std::max(CeilToInt(m_radius), 0);
    BuildTable();
    m_rows.Reset();
}

double CSharpness::Weight(int32_t k) const {
    // c fades in the outermost tap of a fractional radius: at 1.5, distance 2 counts half. e
    // lowers the weight with distance: radius 2 and softness 1 give 1.5 / 3 = 0.5 at k = 1 and 1 /
    // 3 at k = 2.
    const double c = std::clamp(m_radius + 1 - k, 0.0, 1.0);
    const double e = m_radius > 0 ? std::min(m_softness, k * m_softness / m_radius) : 0.0;
    return c * (m_softness + 1 - e) / (m_softness + 2);
}

void CSharpness::BuildTable() {
    const int32_t r = m_reach;
    // 1. The gain that makes the side weights sum to amount / 25.
    double h = 0;
    for (int32_t k = 1; k <= r; ++k)
        h += Weight(k);
    // Amount 25 with radius and softness 1 gives h = 1/3, g = 1.5, side weight 0.5 and centre 2,
    // so the table holds 4v and 16v. A flat 100 yields 1600 - 400 - 400 = 800 eighths, which is
    // 100 again.
    const double g = h > 0 ? (m_amount / 50.0) / h : 0.0;
    // 2, 3. Side weights and the centre.
    std::vector<double> kernel(static_cast<size_t>(r) + 1);
    double s = 0;
    for (int32_t k = r; k >= 1; --k) {
        kernel[k] = g * Weight(k);
        s += 2 * kernel[k];
    }
    kernel[0] = 1 + s;
    m_kernelSum = kernel[0] - s;
    // 4. Products in eighths.
    m_table.assign((static_cast<size_t>(r) + 1) * 256, 0);
    for (int32_t k = 0; k <= r; ++k)
        for (int32_t v = 0; v < 256; ++v)
            m_table[static_cast<size_t>(k) * 256 + v] =
                static_cast<int16_t>(static_cast<int32_t>(v * kernel[k] / m_kernelSum * 8));
}

void CSharpness::Apply(const uint8_t* source, uint8_t* destination, int32_t width, int32_t rows,
                       int32_t bytesPerPixel, int32_t bytesPerRow, int last) {
    const int32_t r = m_reach;
    int32_t first, end;
    m_rows.Take(source, width, rows, bytesPerPixel, bytesPerRow, r, last != 0, &first, &end);
    const int32_t w = m_rows.Width();
    if (w <= 0)
        return;
    // The r spare cells on both sides let at[k] and at[-k] run past the row without a bounds test.
    m_line.resize(static_cast<size_t>(w) + 2 * static_cast<size_t>(r));
    const int16_t* t0 = m_table.data();
    for (int32_t y = first; y < end; ++y) {
        // Vertical pass into the line's middle.
        const uint8_t* centre = m_rows.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            int32_t n = t0[centre[x]];
            for (int32_t k = 1; k <= r; ++k) {
                const int16_t* tk = t0 + static_cast<size_t>(k) * 256;
                n -= tk[m_rows.Row(y - k)[x]] + tk[m_rows.Row(y + k)[x]];
            }
            // The second pass uses this value as a table index, so it has to be a byte already.
            m_line[r + x] = Clamp(n);
        }
        // The edge columns repeat beyond both ends.
        for (int32_t k = 0; k < r; ++k) {
            m_line[k] = m_line[r];
            m_line[r + w + k] = m_line[r + w - 1];
        }
        // Horizontal pass into the destination row.
        uint8_t* out = destination + static_cast<intptr_t>(y - first) * bytesPerRow;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* at = m_line.data() + r + x;
            int32_t n = t0[*at];
            for (int32_t k = 1; k <= r; ++k) {
                const int16_t* tk = t0 + static_cast<size_t>(k) * 256;
                n -= tk[at[k]] + tk[at[-k]];
            }
            out[static_cast<intptr_t>(x) * bytesPerPixel] = Clamp(n);
        }
    }
    // Trimming waits for the loop, which reads up to r rows above and below y.
    m_rows.Trim(r);
}
