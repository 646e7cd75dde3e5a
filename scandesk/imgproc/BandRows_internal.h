#pragma once
// The rows a neighbourhood kernel carries from band to band. Bands of one channel arrive top to
// bottom; each band's samples are copied (so that source and destination may be one block), and
// the kernel may emit every output row whose neighbourhood is complete: all rows up to `delay`
// above the newest, or, on the last band, every row still owed. Rows above the image repeat the
// first row; on the last band rows below the image repeat the last row.

#include <cstdint>
#include <cstring>
#include <vector>

namespace kernel_internal {

class BandRows {
public:
    void Reset() {
        m_data.clear();
        m_firstRow = 0;
        m_rowsSeen = 0;
        m_nextOutput = 0;
        m_width = 0;
    }
    /// Takes one band of `rows` rows and gives the image rows [*first, *end) that can be made now.
    void Take(const uint8_t* source, int32_t width, int32_t rows, int32_t bytesPerPixel, int32_t bytesPerRow,
              int32_t delay, bool last, int32_t* first, int32_t* end) {
        if (m_rowsSeen == 0)
            m_width = width;
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t* in = source + static_cast<intptr_t>(y) * bytesPerRow;
            for (int32_t x = 0; x < m_width; ++x)
                m_data.push_back(x < width ? in[static_cast<intptr_t>(x) * bytesPerPixel] : 0);
        }
        m_rowsSeen += rows;
        *first = m_nextOutput;
        *end = last ? m_rowsSeen : m_rowsSeen - delay;
        if (*end < *first)
            *end = *first;
        m_nextOutput = *end;
    }
    /// Drops the rows no later output can need (those more than `delay` above the next output).
    void Trim(int32_t delay) {
        const int32_t keepFrom = m_nextOutput - delay > m_firstRow ? m_nextOutput - delay : m_firstRow;
        const auto drop = static_cast<size_t>(keepFrom - m_firstRow) * static_cast<size_t>(m_width);
        m_data.erase(m_data.begin(), m_data.begin() + static_cast<std::ptrdiff_t>(drop));
        m_firstRow = keepFrom;
    }
    /// Image row y, clamped into the rows the image has delivered.
    const uint8_t* Row(int32_t y) const {
        if (y >= m_rowsSeen)
            y = m_rowsSeen - 1;
        if (y < m_firstRow)
            y = m_firstRow; // above the image: the first row (still held for the first outputs)
        return m_data.data() + static_cast<size_t>(y - m_firstRow) * static_cast<size_t>(m_width);
    }
    int32_t Width() const { return m_width; }
    bool Started() const { return m_rowsSeen > 0; }

private:
    std::vector<uint8_t> m_data;
    int32_t m_width = 0;
    int32_t m_firstRow = 0;
    int32_t m_rowsSeen = 0;
    int32_t m_nextOutput = 0;
};

} // namespace kernel_internal
