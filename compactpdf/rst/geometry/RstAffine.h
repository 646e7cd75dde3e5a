#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstProcess.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <cstring>
#include <vector>

/// Base of the affine resampling nodes: maps a whole raster through a 2 x 2 matrix {a, b, c, d} in units
/// of 1/4096 (forward: (a x + b y, c x + d y) / 4096, moved into positive coordinates). The output is the
/// mapped image inside its enclosing rectangle; for every output row the covered columns are kept in an
/// edge list, each covered pixel samples the source at the inverse-mapped position, and the rest of the
/// row gets the background colour.
///
/// The node reads its whole source when it is initiated (during creation) and then lets go of it; reset
/// starts again at row 0 from the stored page. Positions that stepping carries outside the page read the
/// nearest edge pixel.
class RstAffine : public RstProcess {
public:
    void header(RstHeader& out) override { out = m_header; }
    /// Builds the edge list and reads the page; see the family for the failure texts.
    bool initiate() override;
    /// Advances by at most the rows left; reads nothing.
    int skip(int n) override;
    void reset() override { m_row = 0; }
    int line_bytes() override { return m_outputLineBytes; }

    /// True when fixed-point a x d equals b x c (the matrix cannot be inverted).
    static bool singular(const int32_t matrix[4]);
    /// True for {4096, 0, 0, 4096}.
    static bool identity(const int32_t matrix[4]);

protected:
    /// Copies matrix and background (one byte per sample; for 1-bit sources non-zero becomes 0xFF).
    RstAffine(RstRead* source, const int32_t matrix[4], const uint8_t* background, const char* initiateText,
              bool reportShortLine);

    /// The outline of the mapped image: output size, per-row covered columns and source starts.
    bool create_edge_list();

    /// Row r's covered columns [first, end) and its source start in 1/4096; false when all rows are out.
    bool next_row(uint32_t& first, uint32_t& end, int32_t& sx, int32_t& sy);

    /// Writes the next output row of whole-byte pixels of P bytes: the background outside the covered
    /// columns and, for each covered column k, gather(out, sx, sy) with out = line + k * P and (sx, sy) the
    /// source position in 1/4096, stepped along the row. Answers the line's bytes, or 0 after the last row.
    template <class Gather> int gather_byte_row(uint8_t* line, size_t P, Gather&& gather) {
        uint32_t first = 0;
        uint32_t end = 0;
        int32_t sx = 0;
        int32_t sy = 0;
        if (!next_row(first, end, sx, sy)) {
            return 0;
        }
        const uint32_t width = static_cast<uint32_t>(m_header.width);
        const uint8_t* bg = m_background.data();
        for (uint32_t k = 0; k < first; ++k) {
            std::memcpy(line + k * P, bg, P);
        }
        for (uint32_t k = first; k < end; ++k) {
            gather(line + k * P, sx, sy);
            sx += m_xStep;
            sy += m_yStep;
        }
        for (uint32_t k = std::max(first, end); k < width; ++k) {
            std::memcpy(line + k * P, bg, P);
        }
        return m_outputLineBytes;
    }

    /// As gather_byte_row, but where the source column advances by exactly one pixel per output pixel and
    /// the source row stays the same, with both columns and both rows inside the page, the whole stretch
    /// goes to run(out, sx, sy, n) for its n pixels; there the fractions are sx & 4095 falling by
    /// 4096 - x step and sy & 4095 moving by the y step, and the taps lie at (sx >> 12, sy >> 12) and one
    /// further right and down. Every other pixel goes to gather. The bytes are gather's for every pixel
    /// as long as run computes what gather would.
    template <class Gather, class Run>
    int gather_byte_row_runs(uint8_t* line, size_t P, Gather&& gather, Run&& run) {
        if (m_xStep <= 0 || m_xStep > 4096) {
            return gather_byte_row(line, P, gather);
        }
        uint32_t first = 0;
        uint32_t end = 0;
        int32_t sx = 0;
        int32_t sy = 0;
        if (!next_row(first, end, sx, sy)) {
            return 0;
        }
        const uint32_t width = static_cast<uint32_t>(m_header.width);
        const uint8_t* bg = m_background.data();
        for (uint32_t k = 0; k < first; ++k) {
            std::memcpy(line + k * P, bg, P);
        }
        const int32_t lost = 4096 - m_xStep; // column fraction lost per output pixel
        for (uint32_t k = first; k < end;) {
            const int32_t x = sx >> 12;
            const int32_t y = sy >> 12;
            if (sx < 0 || sy < 0 || x + 1 >= m_sourceWidth || y + 1 >= m_sourceHeight) {
                gather(line + k * P, sx, sy);
                sx += m_xStep;
                sy += m_yStep;
                ++k;
                continue;
            }
            const int32_t fx = sx & 4095;
            const int32_t fy = sy & 4095;
            int64_t n = std::min<int64_t>(end - k, m_sourceWidth - 1 - x);
            if (lost > 0) {
                n = std::min<int64_t>(n, fx / lost + 1);
            }
            if (m_yStep > 0) {
                n = std::min<int64_t>(n, (4095 - fy) / m_yStep + 1);
            } else if (m_yStep < 0) {
                n = std::min<int64_t>(n, fy / -static_cast<int64_t>(m_yStep) + 1);
            }
            run(line + k * P, sx, sy, static_cast<size_t>(n));
            sx += static_cast<int32_t>(n) * m_xStep;
            sy += static_cast<int32_t>(n) * m_yStep;
            k += static_cast<uint32_t>(n);
        }
        for (uint32_t k = std::max(first, end); k < width; ++k) {
            std::memcpy(line + k * P, bg, P);
        }
        return m_outputLineBytes;
    }

    const uint8_t* page_line(int32_t y) const {
        return m_page.get() + static_cast<size_t>(y) * m_sourceLineBytes;
    }

    std::unique_ptr<uint8_t[]> m_page;
    int32_t m_sourceLineBytes;
    int32_t m_outputLineBytes = 0;
    RstHeader m_header;
    int32_t m_matrix[4];
    std::vector<uint8_t> m_background;
    std::vector<uint32_t> m_edges; // first and end column per output row
    std::vector<int32_t> m_starts; // source x and y per output row, 1/4096
    int32_t m_xStep = 0;
    int32_t m_yStep = 0;
    uint32_t m_row = 0;
    bool m_readable = true;
    int32_t m_sourceWidth;
    int32_t m_sourceHeight;
    int32_t m_samples;
    const char* m_initiateText;
    bool m_reportShortLine;
};
