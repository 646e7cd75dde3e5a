/*
 * Convolves one channel band by band. SetKernel stores the weights and resets the kept rows; Apply
 * adds its band to them, computes the output rows from first up to end, then trims the rows kept
 * for the next band.
 */
#include "scandesk/imgproc/CConvolution.h"

#include <algorithm>

void CConvolution::SetKernel(const double* values, KernelSize size) {
    // Negative sizes become 0, so the element count below cannot wrap to a huge size_t.
    m_size = KernelSize{std::max<int16_t>(size.rows, 0), std::max<int16_t>(size.columns, 0)};
    m_kernel.assign(values, values + static_cast<size_t>(m_size.rows) * m_size.columns);
    m_rows.Reset();
    KernelChanged();
}

void CConvolution::Apply(const uint8_t* source, uint8_t* destination, int32_t width, int32_t rows,
                         int32_t bytesPerPixel, int32_t bytesPerRow, int last) {
    const int32_t dy = m_size.rows / 2, dx = m_size.columns / 2;
    int32_t first, end;
    m_rows.Take(source, width, rows, bytesPerPixel, bytesPerRow, dy, last != 0, &first, &end);
    const int32_t w = m_rows.Width();
    if (w <= 0)
        return;
    std::vector<const uint8_t*> window(static_cast<size_t>(m_size.rows));
    for (int32_t y = first; y < end; ++y) {
        for (int32_t r = 0; r < m_size.rows; ++r)
            window[r] = m_rows.Row(y - dy + r);
        // Output starts at the destination's top: row y = first goes to row 0.
        uint8_t* out = destination + static_cast<intptr_t>(y - first) * bytesPerRow;
        for (int32_t x = 0; x < w; ++x) {
            double sum = 0.0;
            const double* k = m_kernel.data();
            // Columns past an edge reuse the edge sample: with 3 columns, x = 0 reads columns 0, 0
            // and 1.
            for (int32_t r = 0; r < m_size.rows; ++r)
                for (int32_t c = 0; c < m_size.columns; ++c)
                    sum += *k++ * window[r][std::clamp(x - dx + c, 0, w - 1)];
            out[static_cast<intptr_t>(x) * bytesPerPixel] = static_cast<uint8_t>(std::clamp(sum, 0.0, 255.0));
        }
    }
    m_rows.Trim(dy);
}
